// queueprobe with real processes: omniNames, the activation daemon and the
// test queue server that the daemon starts on the bind of ":wfqserver".
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/flowhost/run.h"
#include "tests/platform_corba/services.h"

namespace {

const std::string kQueueprobe = TEST_BIN("src/wfq_implicit/queueprobe");
const std::string kQueue = TEST_BIN("tests/wfq_implicit/wf_test_queue");

struct ProbeResult {
  std::string out, err;
  int status = -1;
};

ProbeResult probe(const std::string& dir, const std::string& args) {
  std::string errFile = dir + "/probe.err";
  RunResult r = run_command(kQueueprobe + args + " 2>'" + errFile + "'");
  return {r.out, test_readFile(errFile), r.status};
}

class QueueprobeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    ASSERT_TRUE(svc.start(err)) << err;
  }
  void TearDown() override { svc.stop(); }

  void setMode(const std::string& mode) { std::ofstream(svc.dir + "/queue_mode") << mode << "\n"; }

  TestServices svc;
};

// One queue server serves every case; each case sets what its enqueue does.
TEST_F(QueueprobeTest, TransactionStepCommitsOrRollsBack) {
  ASSERT_EQ(0, svc.actreg({"add", "wfqserver", kQueue}));
  struct {
    const char* mode;
    const char* out;
    const char* err;  // the beginning of standard error
    const char* errEnd;
  } cases[] = {
      {"accept", "BOT\nCOMMIT STEP #1000\n", "", ""},
      {"dberror table full", "BOT\n", "data base error:\ntable full\nRolling back this transaction\n", ""},
      {"rolledback", "BOT\n", "Transaction rolled back by OTS\nCORBA::TRANSACTION_ROLLEDBACK(", ")\n"},
      {"system", "BOT\n", "Unexpected system exception\nCORBA::NO_RESOURCES(", ")\nRolling back this transaction\n"},
  };
  for (const auto& c : cases) {
    setMode(c.mode);
    ProbeResult r = probe(svc.dir, " 127.0.0.1 7 21 2");
    EXPECT_EQ(r.status, 0) << c.mode;
    EXPECT_EQ(r.out, c.out) << c.mode;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << c.mode << ": " << r.err;
    std::string end(c.errEnd);
    EXPECT_TRUE(r.err.size() >= end.size() && r.err.compare(r.err.size() - end.size(), end.size(), end) == 0)
        << c.mode << ": " << r.err;
  }
  // Only the accepted enqueue reached the queue, with the engine and the text.
  EXPECT_EQ(test_readFile(svc.dir + "/enqueued"), "7 21 2 probe_1000\n");
}

// No queue server registered, and a host without a daemon.
TEST_F(QueueprobeTest, FailedBindEndsWithStatusOne) {
  struct {
    const char* host;
    const char* exception;
  } cases[] = {
      {"127.0.0.1", "CORBA::OBJECT_NOT_EXIST("},
      {"127.0.0.2", "CORBA::"},
  };
  for (const auto& c : cases) {
    ProbeResult r = probe(svc.dir, std::string(" ") + c.host + " 7 21 2");
    EXPECT_EQ(r.status, 1) << c.host;
    EXPECT_EQ(r.out, "") << c.host;
    EXPECT_EQ(r.err.rfind(std::string("Unexpected system exception\n") + c.exception, 0), 0u) << r.err;
  }
}

TEST(QueueprobeArgs, MissingOrBadArgumentsGiveUsage) {
  for (const char* args : {"", " host 7 21", " host 7 x 2", " host 7 21 2x", " host 7 21 2 9"}) {
    RunResult r = run_command(kQueueprobe + args + " 2>&1");
    EXPECT_EQ(r.out, "usage: queueprobe HOST TYPE INSTANCE PROCESS\n") << args;
    EXPECT_EQ(r.status, 1) << args;
  }
}

}  // namespace
