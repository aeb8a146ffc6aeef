// get and put round trips per second from one client against a running
// partition of the sample workflow: omniNames, the activation daemon and the
// engine server started by flowctl, on loopback.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>

#include "flowhost/flowhost_idl.h"
#include "platform/corba/naming.h"
#include "tests/platform_corba/services.h"

namespace {

// Brings up a private copy of the sample partition, times calls to it one after another, and takes
// it down again. setUp writes the charts, configuration and database into a fresh directory,
// starts the services and leaves the resolved reference in engine, which both benchmark loops use
// without checking, so main runs them only when setUp returned true. The directory's name reaches
// the clean-up in main through WFCONFIG.
TestServices svc;
flowhost_ptr engine = flowhost::_nil();

bool setUp() {
  char tmpl[] = "/tmp/wf_bench_XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  std::string home = tmpl, sample = std::string(WF_SOURCE_DIR) + "/examples/sample/";
  for (const char *f : {"SAMPLE_AC", "SAMPLE_SC"}) std::ofstream(home + "/" + f) << test_readFile(sample + f);
  std::ofstream(home + "/WF7.config") << std::regex_replace(test_readFile(sample + "WF7.config.in"),
                                                            std::regex("@HOME@"), home);
  std::ofstream(home + "/queryLookup.tbl") << "WM;true\n";
  // These are set before the schema tool and flowctl run, because processes started through
  // system() inherit this environment.
  setenv("WFCONFIG", home.c_str(), 1);
  setenv("WF_WORKLIST_QUERY_TABLE", (home + "/queryLookup.tbl").c_str(), 1);
  setenv("WF_FLOWHOST_PAUSE_MS", "0", 1);
  setenv("WF_DB_CONNECT", ("sqlite3://db=" + home + "/wf.db timeout=5").c_str(), 1);
  std::string schema = TEST_BIN("src/platform/db/wf_dbschema") + " " + WF_SOURCE_DIR + "/db/schema.sqlite.sql";
  if (system(schema.c_str()) != 0) return false;
  std::string err;
  if (!svc.start(err)) {
    std::cerr << err << std::endl;
    return false;
  }
  if (svc.actreg({"add", "flowhost*", TEST_BIN("src/flowhost/flowhost")}) != 0) return false;
  std::string ctl = TEST_BIN("src/flowhost/flowctl") + " 127.0.0.1 7 20 1";
  if (system(ctl.c_str()) != 0) return false;
  // Waits up to 500 rounds of 20 ms, about 10 s of sleep plus the time of the calls. The partition
  // counts as up once this item reads "1"; a system exception from get ends the wait at once.
  for (int i = 0; i < 500; ++i) {
    CORBA::Object_var obj = corba_nsResolveName("flowhost7_20_1");
    engine = flowhost::_narrow(obj);
    try {
      if (!CORBA::is_nil(engine)) {
        CORBA::String_var v = engine->get("WM_NOTE_ACT_DATA_WRITTEN");
        if (std::string(v.in()) == "1") return true;
      }
    } catch (const CORBA::SystemException &) {
      break;
    }
    usleep(20000);
  }
  std::cerr << "the partition did not come up: " << svc.serverLog("flowhost7_20_1") << std::endl;
  return false;
}

void BM_Get(benchmark::State &state) {
  for (auto _ : state) {
    CORBA::String_var v = engine->get("COUNT");
    benchmark::DoNotOptimize(v.in());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Put(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(engine->put("COUNT=1", "BENCH"));
  state.SetItemsProcessed(state.iterations());
}

// Real time is needed here: the client mostly waits for the server's reply, which its own CPU time
// would leave out.
BENCHMARK(BM_Get)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_Put)->MinTime(3.0)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  int status = 1;
  if (setUp()) {
    benchmark::RunSpecifiedBenchmarks();
    status = 0;
  }
  svc.stop();
  std::string rm = "rm -rf " + std::string(getenv("WFCONFIG") ? getenv("WFCONFIG") : "/nonexistent-wf");
  if (system(rm.c_str()) != 0) status = 1;
  return status;
}
