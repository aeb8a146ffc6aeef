// Runs a command line through the shell and collects what it printed and
// its exit status.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <string>

struct RunResult {
  std::string out;  // standard output (standard error too when asked for)
  int status = -1;  // exit status, -1 when the command did not exit normally
};

inline RunResult run_command(const std::string &cmd) {
  RunResult r;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

#define TOOL_BIN(rel) (std::string(WF_BINARY_DIR) + "/" rel)
