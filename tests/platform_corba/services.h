// Test fixture: omniNames and the activation daemon on free loopback ports,
// with the daemon's data in a fresh mkdtemp directory. The settings of the
// layer are pointed at them before the first CORBA call of the test process.
// The layer reads them only once, so omniNames runs once for all tests of
// the process (ended when it exits) and every start runs a fresh daemon on
// the same port. stop() ends the daemon and every server it started, and
// unbinds every name the test left in the naming service.
#pragma once
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

struct TestServices {
  std::string dir;      // the test's directory
  int namingPort = 0;
  int actdPort = 0;
  pid_t naming = -1;
  pid_t actd = -1;

  // Sets WF_NAMING, WF_ACTD_PORT, WF_ACTD_DIR, WF_TEST_DIR, WF_TEST_OWNER, starts the daemon and,
  // the first time, omniNames.
  bool start(std::string& err);
  bool startDaemon(std::string& err);
  void stopDaemon();
  void stop();

  // Registers a server in the daemon through wf_actreg; its exit status.
  int actreg(const std::vector<std::string>& args);
  // What a server started by the daemon wrote.
  std::string serverLog(const std::string& server) const;
  std::string daemonLog() const;
};

// A fresh mkdtemp directory, removed with its contents when the test ends,
// also when it fails.
struct TestDir {
  std::string path;
  TestDir();
  ~TestDir();
  TestDir(const TestDir&) = delete;
  TestDir& operator=(const TestDir&) = delete;
};

// A free TCP port on 127.0.0.1, outside the range the OS picks ports from.
int test_freePort();
// A port on 127.0.0.1 that refuses connections until the process ends: it is
// bound and never listened on, so no other test can take it meanwhile.
int test_closedPort();
// Starts a program in a session of its own, output appended to log.
pid_t test_spawn(const std::vector<std::string>& argv, const std::string& log);
// Waits until something accepts connections on 127.0.0.1:port.
bool test_waitPort(int port, int ms);
// The TCP sockets on which the process listens: local address (hex, as the
// kernel lists it) and port.
std::vector<std::pair<std::string, int>> test_listening(pid_t pid);
// Waits until the process itself listens on the port (not another that
// took the port first); false at once when the process ends.
bool test_waitListening(pid_t pid, int port, int ms);
// Ends a process (SIGTERM, then SIGKILL) and reaps it when it is a child.
void test_kill(pid_t pid);
bool test_processExists(pid_t pid);
std::string test_readFile(const std::string& path);
// Polls fn every 20 ms until it is true or ms have passed.
bool test_waitFor(int ms, bool (*fn)(void*), void* arg);

// A shell command line's exit status (-1 when it did not exit) and its
// output with its standard error.
struct TestShell {
  int status = -1;
  std::string out;
};
TestShell test_sh(const std::string& cmd);
// The text as one word of a shell command line.
std::string test_quote(const std::string& s);
// Processes (other than this one) whose command line or environment holds the text.
std::vector<pid_t> test_processesWith(const std::string& text);

#define TEST_BIN(rel) (std::string(WF_BINARY_DIR) + "/" rel)
