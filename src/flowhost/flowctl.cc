// flowctl HOST TYPE INSTANCE PARTITION: starts one partition of a workflow
// instance. Binding "wf_T_I_P:flowhostT_I_P" on the host makes that host's
// activation daemon start the registered engine server; startwf then runs
// the partition there. On success it prints one line: where that host's
// daemon writes the server's output (WF_ACTD_DIR/logs/SERVER.log).
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "flowhost/flowhost_idl.h"
#include "platform/corba/settings.h"

// The three numbers: whole decimal numbers of the int range.
static bool parse_numbers(char **text, int *n) {
  for (int k = 0; k < 3; ++k) {
    auto r = std::from_chars(text[k], text[k] + std::strlen(text[k]), n[k]);
    if (r.ec != std::errc() || *r.ptr != '\0') return false;
  }
  return true;
}

int main(int argc, char **argv) {
  int n[3] = {0, 0, 0};
  if (argc != 5 || !parse_numbers(argv + 2, n)) {
    std::fprintf(stderr, "usage: flowctl HOST TYPE INSTANCE PARTITION\n");
    return 1;
  }
  const char *host = argv[1];
  int t = n[0], i = n[1], p = n[2];
  char name[128];
  std::snprintf(name, sizeof name, "wf_%i_%i_%i:flowhost%i_%i_%i", t, i, p, t, i, p);
  try {
    corba_connectionTimeout(120);
    corba_maxConnectRetries(100);
    flowhost_var engine = corba_bind<flowhost>(name, host);
    engine->startwf(t, i, p);
  } catch (const CORBA::SystemException &ex) {
    std::cerr << "Unexpected system exception" << std::endl << &ex << std::endl;
    return 1;
  } catch (...) {
    std::cerr << "Call to set or get failed" << std::endl << "Unexpected exception " << std::endl;
    return 1;
  }
  const std::string &dir = corba_settings().actdDir;
  std::printf("flowctl: flowhost%i_%i_%i writes its output to %s/logs/flowhost%i_%i_%i.log%s on %s\n", t, i, p,
              dir.c_str(), t, i, p, dir[0] == '/' ? "" : " (under the daemon's working directory)", host);
  return 0;
}
