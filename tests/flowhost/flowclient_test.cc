// wf_flowclient against the layer's test engine server, which the daemon
// starts and which registers in the naming service as the engine does.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "flowhost/flowhost_idl.h"
#include "tests/flowhost/programsvc.h"
#include "tests/flowhost/run.h"

namespace {

// The binary paths are built from TEST_BIN, so the tests run the programs of this build. The
// daemon launches kServer, while the test runs kClient through the shell.
const std::string kServer = TEST_BIN("tests/platform_corba/wf_test_server");
const std::string kClient = TEST_BIN("src/flowhost/wf_flowclient");

class FlowclientTest : public ::testing::Test {
 protected:
  // Each test starts its own engine through the daemon of the program.
  void SetUp() override {
    std::string err;
    TestServices *svc = fh_programServices(err);
    ASSERT_NE(svc, nullptr) << err;
    // A function-local static, so the server pattern is registered once per process: the services
    // outlive each test, and later tests only check the stored result.
    static const int added = svc->actreg({"add", "flowhost7_*", kServer, "flowhost", "naming"});
    ASSERT_EQ(0, added);
    // Binding makes the daemon start the engine. The wait that follows is needed because
    // wf_flowclient looks the engine up in the naming service and would report it as not started
    // before its entry exists.
    engine = corba_bind<flowhost>("wf_7_21_2:flowhost7_21_2", "127.0.0.1");
    ASSERT_TRUE(test_waitFor(10000, named, engine.in()));
  }
  void TearDown() override { fh_endOfTest(); }

  // The pointer is borrowed from the fixture's engine member, which keeps the reference. The
  // String_var frees the reply on return.
  static bool named(void *arg) {
    CORBA::String_var v = static_cast<flowhost_ptr>(arg)->get("nsbind");
    return std::string(v.in()) != "-1";
  }
  static RunResult client(const std::string &args) { return run_command(kClient + " " + args + " 2>&1"); }
  static size_t lines(const std::string &s) { return std::count(s.begin(), s.end(), '\n'); }

  flowhost_var engine;
};

// The rows share one engine and run in order: the second row's put leaves COUNT=1|SAMPLE, which
// the third reads back. Echo 3 makes the engine reply 3, which the client turns into status 1.
TEST_F(FlowclientTest, GetPrintsTheReplyAndPutReportsARefusal) {
  struct {
    const char *args;
    int status;
    std::string out;
  } cases[] = {
      {"7 21 2 get marker", 0, "wf_7_21_2\n"},
      {"7 21 2 put COUNT=1 SAMPLE", 0, ""},
      {"7 21 2 get put", 0, "COUNT=1|SAMPLE\n"},
      {"7 21 2 put echo 0", 0, ""},
      {"7 21 2 put echo 3", 1, "wf_flowclient: the engine flowhost7_21_2 refused put echo 3 (reply 3)\n"},
      {"7 99 2 get marker", 1,
       "wf_flowclient: flowhost7_99_2 is not in the naming service: its partition has not been started\n"},
  };
  for (const auto &c : cases) {
    RunResult r = client(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
  }
}

// An engine that has ended leaves its naming entry behind; a naming service
// that does not answer: one line each and status 1, no exception dump.
TEST_F(FlowclientTest, UnreachableEngineOrNamingServiceIsOneLine) {
  // SetUp has waited for the naming entry, so the next get still finds the name and fails only on
  // reaching the ended process.
  run_command(kClient + " 7 21 2 put exit 0 >/dev/null 2>&1");
  RunResult r = client("7 21 2 get marker");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("wf_flowclient: the engine flowhost7_21_2 does not answer: it has ended or cannot be reached", 0),
            0u)
      << r.out;
  EXPECT_EQ(lines(r.out), 1u) << r.out;

  // The assignment in front of the command changes WF_NAMING for this one client, not for the test
  // process.
  r = run_command("WF_NAMING=127.0.0.1:" + std::to_string(test_closedPort()) + " " + kClient +
                  " 7 21 2 get marker 2>&1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("wf_flowclient: the naming service does not answer (WF_NAMING)", 0), 0u) << r.out;
  EXPECT_EQ(lines(r.out), 1u) << r.out;
}

TEST(FlowclientArgs, BadArgumentsGiveUsage) {
  const std::string usage =
      "usage: wf_flowclient TYPE INSTANCE PARTITION get VARIABLE\n"
      "       wf_flowclient TYPE INSTANCE PARTITION put VARIABLE ACTIVITY\n";
  // Wrong counts, a non-numeric instance and an unknown verb all end in status 2, apart from
  // status 1 for an engine that refuses or cannot be reached.
  for (const char *args : {"", "7 21 2 get", "7 x 2 get A", "7 21 2 del A", "7 21 2 put A", "7 21 2 get A B"}) {
    RunResult r = run_command(kClient + " " + args + " 2>&1");
    EXPECT_EQ(r.out, usage) << args;
    EXPECT_EQ(r.status, 2) << args;
  }
}

}  // namespace
