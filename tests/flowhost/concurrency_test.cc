// The engine server while its ORB threads serve get and put from several
// client threads: the engine's passes and the fatal stop of a bad chart.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/flowhost/handstart.h"
#include "tests/flowhost/programsvc.h"

namespace {

const std::string kFixture = std::string(WF_FIXTURES) + "/e2e";

// The end-to-end workflow in a test directory; its statechart's labels can
// be edited first.
class Busy : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    ASSERT_NE(fh_programServices(err), nullptr) << err;
    ASSERT_FALSE(dir.path.empty());
    home = dir.path;
    std::ofstream(home + "/E2E_AC") << test_readFile(kFixture + "/E2E_AC");
    std::ofstream(home + "/WF7.config")
        << std::regex_replace(test_readFile(kFixture + "/WF7.config.in"), std::regex("@HOME@"), home);
    std::ofstream(home + "/queryLookup.tbl") << "WM;true\n";
    mkdir((home + "/lm").c_str(), 0700);
    std::ofstream(home + "/lm/lm.cfg") << "DIRECTORY = " << home << "\n";
    std::string schema = "WF_DB_CONNECT='sqlite3://db=" + home + "/wf.db timeout=5' " +
                         TEST_BIN("src/platform/db/wf_dbschema") + " " + WF_SOURCE_DIR + "/db/schema.sqlite.sql";
    ASSERT_EQ(system(schema.c_str()), 0);
    env = {"WFCONFIG=" + home, "WF_WORKLIST_QUERY_TABLE=" + home + "/queryLookup.tbl", "LM_CONFIGPATH=" + home + "/lm",
           "WF_DB_CONNECT=sqlite3://db=" + home + "/wf.db timeout=5",
           "LD_PRELOAD=" + TEST_BIN("tests/flowhost/libwf_test_exitprobe.so")};
#if defined(__SANITIZE_ADDRESS__)
    // The probe comes before the address sanitizer's runtime.
    const char *asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0");
#endif
  }
  void TearDown() override { fh_endOfTest(); }
  void writeStatechart(const std::string &from, const std::string &to) {
    std::string sc = test_readFile(kFixture + "/E2E_SC");
    size_t at = sc.find(from);
    ASSERT_NE(at, std::string::npos);
    std::ofstream(home + "/E2E_SC") << sc.replace(at, from.size(), to);
  }
  flowhost_ptr startServer(HandStarted &s, const char *server) {
    s.start(server, env, {}, home + "/server.log");
    return hand_waitRegistered(server, 10000);
  }
  // Client threads calling get (and put) until the server is gone or stop.
  void startClients(flowhost_ptr e, bool puts) {
    for (int t = 0; t < 4; ++t)
      clients.emplace_back([this, e, puts, t] {
        try {
          for (int k = 0; !stop; ++k) {
            CORBA::String_var v = e->get("COUNT");
            if (puts) e->put(("COUNT=" + std::to_string(t * 1000 + k)).c_str(), "CLIENT");
            ++calls;
          }
        } catch (const CORBA::SystemException &) {
        }
      });
  }
  void stopClients() {
    stop = true;
    for (std::thread &c : clients) c.join();
    clients.clear();
  }
  TestDir dir;
  std::string home;
  std::vector<std::string> env;
  std::vector<std::thread> clients;
  std::atomic<bool> stop{false};
  std::atomic<int> calls{0};
};

TEST_F(Busy, BadLabelEndsTheServerWithStatus1ThroughTheSafeExit) {
  writeStatechart("GO_ENTER/st!(TEST_ACT)", "GO_ENTER GO_AGAIN/st!(TEST_ACT)");
  HandStarted s;
  flowhost_var e = startServer(s, "flowhost7_50_1");
  ASSERT_FALSE(CORBA::is_nil(e)) << s.output();
  startClients(e, false);
  while (calls < 50) std::this_thread::yield();
  e->startwf(7, 50, 1);
  bool ended = s.waitEnd(20000);
  stopClients();
  ASSERT_TRUE(ended) << s.output();
  EXPECT_EQ(s.status, 1) << s.output();
  std::string out = s.output();
  EXPECT_NE(out.find("syntax error before or at 'GO_AGAIN' in line 1 while reading label"), std::string::npos) << out;
  EXPECT_EQ(out.find("exitprobe: exit() called"), std::string::npos) << out;
}

// Clients read and write while the engine runs its passes; the partition
// keeps going and a value written last is the one read back.
TEST_F(Busy, GetAndPutFromManyClientsWhileTheEngineRuns) {
  writeStatechart("GO_ENTER/st!(TEST_ACT)", "GO_ENTER/st!(TEST_ACT)");
  HandStarted s;
  flowhost_var e = startServer(s, "flowhost7_51_1");
  ASSERT_FALSE(CORBA::is_nil(e)) << s.output();
  e->startwf(7, 51, 1);
  startClients(e, true);
  while (calls < 500 && !s.waitEnd(0)) std::this_thread::yield();
  stopClients();
  ASSERT_EQ(s.pid > 0, true) << s.output();
  EXPECT_EQ(e->put("COUNT=424242", "CLIENT"), 0);
  CORBA::String_var v = e->get("COUNT");
  EXPECT_STREQ(v.in(), "424242");
}

}  // namespace
