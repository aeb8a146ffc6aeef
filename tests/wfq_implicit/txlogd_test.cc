// txlogd as a process: its progress lines and files, where it listens, and
// its ends (stopped by a signal, missing host name, unwritable log device).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/flowhost/run.h"
#include "tests/platform_corba/services.h"

namespace {

const std::string kTxlogd = TEST_BIN("src/wfq_implicit/txlogd");

class TxlogdTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(tmp.path.empty()); }
  void TearDown() override { test_kill(pid); }

  // Starts txlogd in the directory with the environment assignments given.
  void start(const std::string& env) {
    pid = test_spawn({"sh", "-c", "cd '" + dir + "' && exec env -u WF_LISTEN_ADDR " + env + " '" + kTxlogd + "'"}, dir + "/out");
  }
  static bool ready(void* self) {
    return static_cast<TxlogdTest*>(self)->output().find("getting ready for incoming requests\n") != std::string::npos;
  }
  std::string output() const { return test_readFile(dir + "/out"); }
  // Stops it with the signal; its exit status, -1 when it did not exit
  // within 10 s (TearDown then kills it).
  int stop(int sig) {
    kill(pid, sig);
    int st = 0;
    for (int i = 0; i < 500; ++i) {
      if (waitpid(pid, &st, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
      usleep(20000);
    }
    return -1;
  }

  TestDir tmp;
  const std::string& dir = tmp.path;
  pid_t pid = -1;
};

// With ZANDEL the files lie in its log folder, without it in the working
// directory's; a second run finds the log device and adds to it.
TEST_F(TxlogdTest, NamesItsFilesServesOnLoopbackAndEndsOnSignal) {
  struct {
    bool zandel;
    int sig;
  } cases[] = {{true, SIGTERM}, {false, SIGINT}, {true, SIGTERM}};
  ASSERT_EQ(mkdir((dir + "/log").c_str(), 0755), 0);
  for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
    const auto& c = cases[k];
    std::string prefix = c.zandel ? dir + "/log/wfq_ots_NODE1" : "log/wfq_ots_NODE1";
    unlink((dir + "/out").c_str());
    start(c.zandel ? "COMPUTERNAME=NODE1 ZANDEL='" + dir + "'" : "-u ZANDEL COMPUTERNAME=NODE1");
    ASSERT_TRUE(test_waitFor(10000, ready, this)) << output();

    auto listening = test_listening(pid);
    ASSERT_FALSE(listening.empty());
    for (const auto& l : listening) EXPECT_EQ(l.first, "0100007F") << l.second;

    for (const char* suffix : {".restart", ".restartmirror"}) {
      std::string restart = test_readFile(dir + "/log/wfq_ots_NODE1" + suffix);
      EXPECT_EQ(restart.rfind("server ots_logserver\nlog " + prefix + ".log\n", 0), 0u) << restart;
    }
    EXPECT_EQ(stop(c.sig), 0) << k;
    EXPECT_EQ(output(),
              "initializing OTS-Server object\n"
              "logserver coming on NODE1\n"
              "lodevice:            " + prefix + ".log ... OK\n"
              "restart1:            " + prefix + ".restart ... OK\n"
              "restart2:            " + prefix + ".restartmirror ... OK\n"
              "initializing OrbixOTS Server process\n"
              "try to avoid using of orbixd\n"
              "getting ready for incoming requests\n"
              "server exiting\n")
        << k;
  }
  // One restart record per run, all in the one log device.
  std::istringstream log(test_readFile(dir + "/log/wfq_ots_NODE1.log"));
  std::string line;
  int restarts = 0;
  while (std::getline(log, line)) restarts += line.rfind("restart ", 0) == 0 && line.find(" ots_logserver") != std::string::npos;
  EXPECT_EQ(restarts, 3);
}

TEST_F(TxlogdTest, StartUpFailuresEndWithStatusOne) {
  struct {
    const char* env;
    const char* out;  // the whole standard output
    const char* err;  // the beginning of standard error
  } cases[] = {
      {"-u COMPUTERNAME", "initializing OTS-Server object\n", "not enough memory, exiting\n"},
      {"COMPUTERNAME=", "initializing OTS-Server object\n", "not enough memory, exiting\n"},
      // No log folder under the working directory: the log device cannot be made.
      {"-u ZANDEL COMPUTERNAME=NODE1",
       "initializing OTS-Server object\n"
       "logserver coming on NODE1\n"
       "lodevice:            log/wfq_ots_NODE1.log ... OK\n"
       "restart1:            log/wfq_ots_NODE1.restart ... OK\n"
       "restart2:            log/wfq_ots_NODE1.restartmirror ... OK\n"
       "initializing OrbixOTS Server process\n",
       "Unexpected system exception\nCORBA::INITIALIZE("},
  };
  for (const auto& c : cases) {
    RunResult r = run_command("cd '" + dir + "' && env " + c.env + " '" + kTxlogd + "' 2>'" + dir + "/err'");
    std::string err = test_readFile(dir + "/err");
    EXPECT_EQ(r.status, 1) << c.env;
    EXPECT_EQ(r.out, c.out) << c.env;
    EXPECT_EQ(err.rfind(c.err, 0), 0u) << c.env << ": " << err;
  }
}

}  // namespace
