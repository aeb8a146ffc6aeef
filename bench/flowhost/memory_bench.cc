// Resident memory of the engine server under text puts: one partition of the
// sample workflow (with a text data item added) on loopback, started by hand
// beside omniNames; 100-byte texts put from one client, the server's RSS
// read after 1,000 puts and after 1,000,000 more (WF_BENCH_TEXT_PUTS to
// change the larger count).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>

#include "tests/flowhost/handstart.h"

namespace {

TestServices svc;
HandStarted *server = nullptr;
flowhost_ptr engine = flowhost::_nil();
long baselineKb = 0;

long residentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

bool setUp() {
  std::string err;
  if (!svc.start(err)) {
    std::cerr << err << std::endl;
    return false;
  }
  std::string home = svc.dir, sample = std::string(WF_SOURCE_DIR) + "/examples/sample/";
  std::string ac = std::regex_replace(test_readFile(sample + "SAMPLE_AC"), std::regex("event : GO_ENTER\n"),
                                      "data_item : TEXT\nname : TEXT\ndata_type : STRING\n"
                                      "data_structure : SINGLE\nend data_item\nevent : GO_ENTER\n");
  std::ofstream(home + "/SAMPLE_AC") << ac;
  std::ofstream(home + "/SAMPLE_SC") << test_readFile(sample + "SAMPLE_SC");
  std::ofstream(home + "/WF7.config") << std::regex_replace(test_readFile(sample + "WF7.config.in"),
                                                            std::regex("@HOME@"), home);
  std::ofstream(home + "/queryLookup.tbl") << "WM;true\n";
  mkdir((home + "/lm").c_str(), 0700);
  // Logging off: with it each put is a durable log step, whose cost (tens
  // of puts a second) hides nothing of the memory the puts keep.  Messages
  // off: fewer lines for the server's output.
  std::ofstream(home + "/lm/lm.cfg") << "DIRECTORY = " << home << "\nLOGGING = off\nMESSAGES = off\n";
  std::string db = "sqlite3://db=" + home + "/wf.db timeout=5";
  std::string schema = "WF_DB_CONNECT='" + db + "' " + TEST_BIN("src/platform/db/wf_dbschema") + " " +
                       WF_SOURCE_DIR + "/db/schema.sqlite.sql";
  if (system(schema.c_str()) != 0) return false;
  server = new HandStarted;
  server->start("flowhost7_20_1",
                {"WFCONFIG=" + home, "WF_WORKLIST_QUERY_TABLE=" + home + "/queryLookup.tbl",
                 "LM_CONFIGPATH=" + home + "/lm", "WF_DB_CONNECT=" + db},
                {}, "/dev/null");  // a few hundred bytes of trace per put
  // startwf comes from a process of its own, as from flowctl: the server's
  // ORB thread that takes it stays with it, and a connection it held would
  // be slow for the puts after it.
  int go[2];
  if (pipe(go) != 0) return false;
  pid_t starter = fork();
  if (starter == 0) {
    char c;
    if (read(go[0], &c, 1) == 1) {
      CORBA::Object_var obj = corba_nsResolveName("flowhost7_20_1");
      flowhost_var e = flowhost::_narrow(obj);
      if (!CORBA::is_nil(e)) e->startwf(7, 20, 1);
    }
    _exit(0);
  }
  engine = hand_waitRegistered("flowhost7_20_1", 10000);
  if (write(go[1], "s", 1) != 1 || CORBA::is_nil(engine)) return false;
  waitpid(starter, nullptr, 0);
  for (int i = 0; i < 500; ++i) {
    CORBA::String_var v = engine->get("WM_NOTE_ACT_DATA_WRITTEN");
    if (std::string(v.in()) == "1") return true;
    usleep(20000);
  }
  std::cerr << "the partition did not come up" << std::endl;
  return false;
}

void BM_TextPuts(benchmark::State &state) {
  std::string put = "TEXT=" + std::string(100, 'x');
  for (auto _ : state) {
    for (long k = 0; k < state.range(0); ++k) {
      put[5] = static_cast<char>('a' + k % 26);
      engine->put(put.c_str(), "BENCH");
    }
  }
  long kb = residentKb(server->pid);
  if (baselineKb == 0) baselineKb = kb;
  state.counters["puts"] = static_cast<double>(state.range(0));
  state.counters["rss_MB"] = kb / 1024.0;
  state.counters["growth_MB"] = (kb - baselineKb) / 1024.0;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

long largeCount() {
  const char *v = std::getenv("WF_BENCH_TEXT_PUTS");
  long n = v ? std::atol(v) : 0;
  return n > 0 ? n : 1000000;
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  BENCHMARK(BM_TextPuts)->Arg(1000)->Arg(largeCount())->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
  int status = 1;
  if (setUp()) {
    benchmark::RunSpecifiedBenchmarks();
    status = 0;
  }
  delete server;
  svc.stop();
  return status;
}
