// wf_actreg: registers servers in the activation daemon's implementation
// repository and removes them.
//
//   wf_actreg [-h HOST] add NAME|PATTERN PROGRAM [ARG...]
//   wf_actreg [-h HOST] rm NAME
//   wf_actreg [-h HOST] list
//
// Exit status 0 done, 1 the daemon failed or has no such registration, 2 usage.
// The daemon takes add and rm only from its own machine.
#include <iostream>
#include <string>

#include "platform/corba/bind.h"
#include "platform/corba/orb.h"

namespace {

int usage() {
  std::cerr << "usage: wf_actreg [-h HOST] add NAME|PATTERN PROGRAM [ARG...]\n"
               "       wf_actreg [-h HOST] rm NAME\n"
               "       wf_actreg [-h HOST] list"
            << std::endl;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  std::string host;
  if (i + 1 < argc && std::string(argv[i]) == "-h") {
    host = argv[i + 1];
    i += 2;
  }
  if (i >= argc) return usage();
  std::string cmd = argv[i++];
  try {
    if (cmd == "add" && argc - i >= 2) {
      actd::Args args;
      args.length(static_cast<CORBA::ULong>(argc - i - 1));
      for (int j = i + 1; j < argc; ++j) args[static_cast<CORBA::ULong>(j - i - 1)] = static_cast<const char*>(argv[j]);
      actd::Daemon_var d = corba_bindDaemon(host.c_str());
      d->add(argv[i], args);
      return 0;
    }
    if (cmd == "rm" && argc - i == 1) {
      actd::Daemon_var d = corba_bindDaemon(host.c_str());
      if (d->remove(argv[i])) return 0;
      std::cerr << "wf_actreg: " << argv[i] << " is not registered" << std::endl;
      return 1;
    }
    if (cmd == "list" && argc == i) {
      actd::Daemon_var d = corba_bindDaemon(host.c_str());
      actd::Registrations_var regs = d->list();
      for (CORBA::ULong r = 0; r < regs->length(); ++r) {
        std::cout << regs[r].pattern;
        for (CORBA::ULong a = 0; a < regs[r].argv.length(); ++a) std::cout << ' ' << regs[r].argv[a];
        std::cout << '\n';
      }
      return 0;
    }
  } catch (const CORBA::Exception& ex) {
    std::cerr << "wf_actreg: " << ex << std::endl;
    return 1;
  }
  return usage();
}
