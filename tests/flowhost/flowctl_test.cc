// flowctl with real processes: omniNames, the activation daemon and the
// layer's test engine server started by it.
#include <gtest/gtest.h>

#include <string>

#include "flowhost/flowhost_idl.h"
#include "tests/platform_corba/services.h"
#include "tests/flowhost/run.h"

namespace {

const std::string kServer = TEST_BIN("tests/platform_corba/wf_test_server");
const std::string kFlowctl = TEST_BIN("src/flowhost/flowctl");

class FlowctlTest : public ::testing::Test {
 protected:
  // Unlike the flowclient tests, each test here starts its own services and TearDown stops them.
  void SetUp() override {
    std::string err;
    ASSERT_TRUE(svc.start(err)) << err;
    ASSERT_EQ(0, svc.actreg({"add", "flowhost7_*", kServer, "flowhost"}));
  }
  void TearDown() override { svc.stop(); }

  // The String_var owns the reply and frees it on return, so the text is copied into the result
  // first.
  static std::string get(flowhost_ptr h, const char *var) {
    CORBA::String_var v = h->get(var);
    return v.in();
  }
  // Polled by test_waitFor. The reply is stored through arg, so the caller's string holds the
  // startwf text once the wait succeeds; an empty reply means it has not arrived yet.
  static bool started(void *arg) {
    flowhost_var h = corba_bind<flowhost>("wf_7_21_2:flowhost7_21_2", "127.0.0.1");
    *static_cast<std::string *>(arg) = get(h, "startwf");
    return !static_cast<std::string *>(arg)->empty();
  }

  TestServices svc;
};

// The one line flowctl prints names the file that holds the started
// server's output.
TEST_F(FlowctlTest, BindsMarkerAndServerAndSendsStartwf) {
  RunResult r = run_command(kFlowctl + " 127.0.0.1 7 21 2 2>&1");
  EXPECT_EQ(r.status, 0);
  const std::string head = "flowctl: flowhost7_21_2 writes its output to ", tail = " on 127.0.0.1\n";
  ASSERT_EQ(r.out.rfind(head, 0), 0u) << r.out;
  // Guarantees a non-empty path between head and tail and keeps the unsigned subtraction below
  // from wrapping. Head has 45 characters and tail 14, so a line of 79 yields substr(45, 20), the
  // path alone.
  ASSERT_GT(r.out.size(), head.size() + tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
  std::string log = r.out.substr(head.size(), r.out.size() - head.size() - tail.size());
  std::string seen;
  // Seeing the startwf text first means the server is up before its log is searched for the marker
  // line.
  ASSERT_TRUE(test_waitFor(10000, started, &seen));
  EXPECT_EQ(seen, "7 21 2 engine");
  EXPECT_NE(test_readFile(log).find("my marker is wf_7_21_2"), std::string::npos) << log;
  flowhost_var h = corba_bind<flowhost>("wf_7_21_2:flowhost7_21_2", "127.0.0.1");
  EXPECT_EQ(get(h, "marker"), "wf_7_21_2");
  EXPECT_EQ(get(h, "server"), "flowhost7_21_2");
}

// A server name the daemon does not know, and a host without a daemon.
TEST_F(FlowctlTest, FailuresEndInSystemExceptionAndStatusOne) {
  // The first row asks for flowhost8_20_1, which the registered pattern flowhost7_* does not
  // match. The second has a matching name but no daemon at that host, and accepts whichever CORBA
  // system exception comes.
  struct {
    const char *args;
    const char *exception;
  } cases[] = {
      {" 127.0.0.1 8 20 1", "CORBA::OBJECT_NOT_EXIST"},
      {" 127.0.0.2 7 20 1", "CORBA::"},
  };
  for (const auto &c : cases) {
    RunResult r = run_command(kFlowctl + c.args + " 2>&1");
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.out.rfind(std::string("Unexpected system exception\n") + c.exception, 0), 0u) << r.out;
  }
}

TEST(FlowctlArgs, MissingOrBadArgumentsGiveUsage) {
  // Each entry starts with its own blank because it is appended directly to the program path. The
  // last one has five arguments where four are required.
  for (const char *args : {"", " host 7 21", " host 7 x 2", " host 7 21 2 9"}) {
    RunResult r = run_command(kFlowctl + args + " 2>&1");
    EXPECT_EQ(r.out, "usage: flowctl HOST TYPE INSTANCE PARTITION\n") << args;
    EXPECT_EQ(r.status, 1) << args;
  }
}

}  // namespace
