// The engine server started by the test itself rather than by the daemon:
// its server name and marker come through the settings the daemon would
// hand it, its output goes to a file, and the test waits for its end.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "flowhost/flowhost_idl.h"
#include "platform/corba/naming.h"
#include "tests/platform_corba/services.h"

struct HandStarted {
  pid_t pid = -1;
  std::string log;
  int status = -1;  // exit status once ended, -2 ended by a signal

  // env: arguments of env(1) in front of the server's own settings ("-u",
  // NAME or NAME=VALUE).
  void start(const std::string &server, const std::vector<std::string> &env, const std::vector<std::string> &args,
             const std::string &logfile) {
    log = logfile;
    std::vector<std::string> argv = {"/usr/bin/env"};
    argv.insert(argv.end(), env.begin(), env.end());
    for (const char *own : {"WF_ACTD_SERVER=", "WF_ACTD_MARKER=wf_", "WF_FLOWHOST_PAUSE_MS=0"}) argv.push_back(own);
    argv[argv.size() - 3] += server;
    argv[argv.size() - 2] += server.substr(server.find_first_of("0123456789"));
    argv.push_back(TEST_BIN("src/flowhost/flowhost"));
    argv.insert(argv.end(), args.begin(), args.end());
    pid = test_spawn(argv, log);
  }
  // Waits up to ms for the end; false while it still runs.
  bool waitEnd(int ms) {
    for (int k = 0; k <= ms / 20; ++k) {
      int st = 0;
      if (waitpid(pid, &st, WNOHANG) == pid) {
        status = WIFEXITED(st) ? WEXITSTATUS(st) : -2;
        pid = -1;
        return true;
      }
      usleep(20000);
    }
    return false;
  }
  std::string output() const { return test_readFile(log); }
  ~HandStarted() { test_kill(pid); }
};

// The engine registered under the name once it answers, or nil.
inline flowhost_ptr hand_waitRegistered(const char *server, int ms) {
  for (int k = 0; k <= ms / 20; ++k) {
    try {
      CORBA::Object_var obj = corba_nsResolveName(server);
      flowhost_var e = flowhost::_narrow(obj);
      if (!CORBA::is_nil(e) && !e->_non_existent()) return e._retn();
    } catch (const CORBA::SystemException &) {
    }
    usleep(20000);
  }
  return flowhost::_nil();
}
