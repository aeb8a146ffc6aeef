// flowctl HOST TYPE INSTANCE PARTITION: starts one partition of a workflow
// instance. Binding "wf_T_I_P:flowhostT_I_P" on the host makes that host's
// activation daemon start the registered engine server; startwf then runs
// the partition there.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "flowhost/flowhost_idl.h"

namespace {

bool parse_number(const char *text, long *out) {
  char *end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || v < -2147483647L - 1 || v > 2147483647L) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  long t = 0, i = 0, p = 0;
  if (argc != 5 || !parse_number(argv[2], &t) || !parse_number(argv[3], &i) || !parse_number(argv[4], &p)) {
    std::fprintf(stderr, "usage: flowctl HOST TYPE INSTANCE PARTITION\n");
    return 1;
  }
  const char *host = argv[1];
  char name[128];
  std::snprintf(name, sizeof name, "wf_%i_%i_%i:flowhost%i_%i_%i", static_cast<int>(t), static_cast<int>(i),
                static_cast<int>(p), static_cast<int>(t), static_cast<int>(i), static_cast<int>(p));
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
  return 0;
}
