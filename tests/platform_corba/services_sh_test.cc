// scripts/services.sh as an operator runs it: start fails plainly, stop
// leaves nothing behind (or, asked to, leaves the servers and names them).
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "flowhost/flowhost_idl.h"
#include "platform/corba/bind.h"
#include "services.h"

namespace {

const std::string kScript = std::string(WF_SOURCE_DIR) + "/scripts/services.sh";
const std::string kActreg = TEST_BIN("src/platform/corba/wf_actreg");
const std::string kServer = TEST_BIN("tests/platform_corba/wf_test_server");

// A port on which the test itself listens.
int listeningPort(int& fd) {
  // The caller owns fd and must keep it open for as long as the port is to stay taken. The port is
  // left at 0 in the address, so the kernel chooses it; the result is -1 on failure.
  fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return -1;
  return ntohs(a.sin_port);
}

// Runs the script against a directory of its own per test. The settings travel through this
// process's environment, which the script and what it starts inherit, while the two ports are
// static and outlast the single test.
class ServicesScript : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    services = dir.path + "/services";
    // The layer of this process reads the ports at its first CORBA call
    // only: every test starts the services on the same two.
    if (programNaming == 0) {
      programNaming = test_freePort();
      programActd = test_freePort();
    }
    // Also undoes the ports that a previous test set for its failing cases; the next line does the
    // same for the daemon's program.
    setPorts(programNaming, programActd);
    setenv("WF_ACTD_BIN", TEST_BIN("src/platform/corba/wf_actd").c_str(), 1);
    setenv("WF_ACTD_DIR", (services + "/actd").c_str(), 1);
    setenv("WF_TEST_OWNER", std::to_string(getpid()).c_str(), 1);
    // Puts the directory's path into the environment of what the script starts, so that
    // test_processesWith can find leftovers by it.
    setenv("WF_TEST_DIR", dir.path.c_str(), 1);
  }
  // Runs after a failed assertion too. Whatever the script's stop leaves behind is killed one by
  // one, before the destructor of dir removes the directory.
  void TearDown() override {
    test_sh("bash " + kScript + " stop " + test_quote(services));
    for (pid_t pid : test_processesWith(dir.path)) test_kill(pid);
  }
  void setPorts(int naming, int actd) {
    namingPort = naming;
    actdPort = actd;
    setenv("WF_NAMING", ("127.0.0.1:" + std::to_string(naming)).c_str(), 1);
    setenv("WF_ACTD_PORT", std::to_string(actd).c_str(), 1);
  }
  TestShell script(const std::string& args) { return test_sh("bash " + kScript + " " + args); }

  // Starts the services and two test servers through the daemon; their pids.
  std::vector<pid_t> startTwoServers() {
    TestShell started = script("start " + test_quote(services));
    // Only a port in use is worth another try, with up to five starts in all; other failures go
    // straight to the expectations below.
    for (int attempt = 1; attempt < 5 && started.status != 0 && started.out.find("is in use") != std::string::npos;
         ++attempt) {
      // Another test's process took one meanwhile: others, while the layer has not read them.
      programNaming = test_freePort();
      // Kept in the statics, so that later tests use the pair that worked.
      programActd = test_freePort();
      setPorts(programNaming, programActd);
      started = script("start " + test_quote(services));
    }
    EXPECT_EQ(0, started.status) << started.out;
    EXPECT_NE(std::string::npos, started.out.find("WF_ACTD_DIR=" + services + "/actd")) << started.out;
    // The quotes keep the shell from expanding the pattern, and this one registration covers both
    // TestHost1 and TestHost2.
    EXPECT_EQ(0, test_sh(kActreg + " add 'TestHost*' " + kServer + " flowhost").status);
    std::vector<pid_t> pids;
    for (const char* name : {"wf_1:TestHost1", "wf_2:TestHost2"}) {
      flowhost_var h = corba_bind<flowhost>(name, "");
      // The server answers with its own getpid(), so the tests compare the script's messages with
      // the real process and not with what the daemon recorded.
      CORBA::String_var pid = h->get("pid");
      pids.push_back(static_cast<pid_t>(atoi(pid.in())));
    }
    return pids;
  }

  TestDir dir;
  std::string services;
  int namingPort = 0, actdPort = 0;
  static int programNaming, programActd;
};

// 0 means not chosen yet; the first SetUp picks the ports.
int ServicesScript::programNaming = 0;
int ServicesScript::programActd = 0;

TEST_F(ServicesScript, StopEndsEveryServerTheDaemonStartedAndSaysWhatItStopped) {
  std::vector<pid_t> pids = startTwoServers();
  ASSERT_EQ(2u, pids.size());
  TestShell stopped = script("stop " + test_quote(services));
  EXPECT_EQ(0, stopped.status) << stopped.out;
  // The lines for the daemon and the naming service end at "(pid " because the test does not know
  // those two pids.
  for (const std::string& line : {"stopped TestHost1 (pid " + std::to_string(pids[0]) + ")",
                                  "stopped TestHost2 (pid " + std::to_string(pids[1]) + ")",
                                  std::string("stopped the activation daemon (pid "),
                                  std::string("stopped the naming service (pid ")})
    EXPECT_NE(std::string::npos, stopped.out.find(line)) << line << "\n" << stopped.out;
  for (pid_t pid : pids) EXPECT_FALSE(test_processExists(pid)) << pid;
  // Wider than the check on the two pids: it also covers the daemon, the naming service and any
  // helper that carries the directory in its command line or environment.
  EXPECT_TRUE(test_processesWith(dir.path).empty());
}

TEST_F(ServicesScript, StopCanLeaveTheServersRunningAndNamesThem) {
  std::vector<pid_t> pids = startTwoServers();
  ASSERT_EQ(2u, pids.size());
  TestShell left = script("stop " + test_quote(services) + " --leave-servers");
  EXPECT_EQ(0, left.status) << left.out;
  EXPECT_NE(std::string::npos, left.out.find("left running: TestHost1 (pid " + std::to_string(pids[0]) + ")"))
      << left.out;
  EXPECT_NE(std::string::npos, left.out.find("keep running")) << left.out;
  for (pid_t pid : pids) EXPECT_TRUE(test_processExists(pid)) << pid;
  // A second stop on the same directory must still find the servers that the first one left, and
  // name them.
  TestShell stopped = script("stop " + test_quote(services));
  EXPECT_NE(std::string::npos, stopped.out.find("stopped TestHost2 (pid " + std::to_string(pids[1]) + ")"))
      << stopped.out;
  EXPECT_TRUE(test_processesWith(dir.path).empty());
}

TEST_F(ServicesScript, StartFailsPlainlyAndLeavesNothingWhenAServiceCannotComeUp) {
  int fd = -1;
  // The test's own listener occupies this port through all the cases, first where the naming
  // service should go and then where the daemon should.
  int taken = listeningPort(fd);
  ASSERT_GT(taken, 0);
  struct Case {
    int naming, actd;
    const char* actdBin;  // null: the real daemon
    std::string says;
  } cases[] = {
      {taken, test_freePort(), nullptr, "port " + std::to_string(taken) + " on 127.0.0.1, meant for the naming service"},
      {test_freePort(), taken, nullptr, "port " + std::to_string(taken) + " on 127.0.0.1, meant for the activation daemon"},
      {test_freePort(), test_freePort(), "/bin/false", "the activation daemon (/bin/false) ended at its start"},
  };
  for (const Case& c : cases) {
    setPorts(c.naming, c.actd);
    // The variable stays set for the rest of the loop, so the case with its own program has to
    // come last; the earlier ones rely on the value from SetUp.
    if (c.actdBin) setenv("WF_ACTD_BIN", c.actdBin, 1);
    TestShell started = script("start " + test_quote(services));
    EXPECT_EQ(1, started.status) << started.out;
    EXPECT_NE(std::string::npos, started.out.find(c.says)) << started.out;
    // A failed start must not print settings as if there were services to use.
    EXPECT_EQ(std::string::npos, started.out.find("export ")) << started.out;
    // Checked after each case, so that a service which did come up before the other failed cannot
    // be left running or disturb the next case.
    EXPECT_TRUE(test_processesWith(dir.path).empty()) << c.says;
  }
  close(fd);
}

}  // namespace
