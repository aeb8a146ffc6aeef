// txlogd as a process: its progress lines and files, where it listens, and
// its ends (stopped by a signal, missing host name, unwritable log device).
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/flowhost/run.h"
#include "tests/platform_corba/services.h"

namespace {

const std::string kTxlogd = TEST_BIN("src/wfq_implicit/txlogd");

// Local addresses (as /proc/net/tcp writes them) of the process's listening
// TCP sockets, IPv6 ones prefixed "6:".
std::vector<std::string> listeningAddresses(pid_t pid) {
  std::set<std::string> inodes;
  std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
  if (DIR* d = opendir(fdDir.c_str())) {
    while (dirent* e = readdir(d)) {
      char link[128];
      ssize_t n = readlink((fdDir + "/" + e->d_name).c_str(), link, sizeof link - 1);
      if (n <= 0) continue;
      std::string target(link, static_cast<size_t>(n));
      if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
    }
    closedir(d);
  }
  std::vector<std::string> found;
  for (const char* table : {"tcp", "tcp6"}) {
    std::istringstream lines(test_readFile("/proc/" + std::to_string(pid) + "/net/" + table));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      std::istringstream f(line);
      std::string sl, local, remote, state, queues, timer, retr, uid, timeout, inode;
      f >> sl >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
      if (state == "0A" && inodes.count(inode)) found.push_back((table[3] ? "6:" : "") + local);
    }
  }
  return found;
}

class TxlogdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/wf_txlogd_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    test_kill(pid);
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) {
    }
  }

  // Starts txlogd in the directory with the environment assignments given.
  void start(const std::string& env) {
    pid = test_spawn({"sh", "-c", "cd '" + dir + "' && exec env " + env + " '" + kTxlogd + "'"}, dir + "/out");
  }
  static bool ready(void* self) {
    return static_cast<TxlogdTest*>(self)->output().find("getting ready for incoming requests\n") != std::string::npos;
  }
  std::string output() const { return test_readFile(dir + "/out"); }
  // Stops it with the signal; its exit status, -1 when it did not exit.
  int stop(int sig) {
    kill(pid, sig);
    int st = 0;
    pid_t r = waitpid(pid, &st, 0);
    pid = -1;
    return r > 0 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }

  std::string dir;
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

    std::vector<std::string> addrs = listeningAddresses(pid);
    ASSERT_FALSE(addrs.empty());
    for (const std::string& a : addrs) EXPECT_EQ(a.rfind("0100007F:", 0), 0u) << a;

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
