// wf_actreg: registers servers in the activation daemon's implementation
// repository, removes them and lists them.
//
//   wf_actreg [-h HOST] add [-e NAME=VALUE]... NAME|PATTERN PROGRAM [ARG...]
//   wf_actreg [-h HOST] rm NAME
//   wf_actreg [-h HOST] list
//
// add records the settings the server is started with: each -e NAME=VALUE,
// or without -e the system's own variables and every WF_ setting of this
// shell; never a password. It also records this directory as the server's
// working directory and resolves a relative PROGRAM against it (a bare name
// against PATH). The daemon takes add, rm and list only with the token of
// its state directory (WF_ACTD_DIR/token), which only its user can read.
// Exit status 0 done, 1 the daemon failed, refused or has no such
// registration, 2 usage.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/corba/actd_repo.h"
#include "platform/corba/bind.h"
#include "platform/corba/orb.h"
#include "platform/corba/settings.h"

extern char** environ;

namespace {

int usage() {
  std::cerr << "usage: wf_actreg [-h HOST] add [-e NAME=VALUE]... NAME|PATTERN PROGRAM [ARG...]\n"
               "       wf_actreg [-h HOST] rm NAME\n"
               "       wf_actreg [-h HOST] list"
            << std::endl;
  return 2;
}

bool readToken(std::string& token) {
  std::string err;
  if (actd_readToken(corba_settings().actdDir, token, err)) return true;
  std::cerr << "wf_actreg: " << err << ": only the daemon's user changes or lists its repository"
            << " (WF_ACTD_DIR names the daemon's state directory)" << std::endl;
  return false;
}

void printRegistration(const actd::Registration& r) {
  std::cout << r.pattern;
  for (CORBA::ULong a = 0; a < r.argv.length(); ++a) std::cout << ' ' << r.argv[a];
  std::cout << '\n';
  if (!r.ownSettings) {
    std::cout << "    (started with the daemon's environment less its secrets)\n";
    return;
  }
  std::cout << "    directory " << r.workdir << '\n';
  for (CORBA::ULong e = 0; e < r.env.length(); ++e) std::cout << "    " << r.env[e].name << '=' << r.env[e].value << '\n';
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
    if (cmd == "add") {
      std::vector<std::string> given;
      bool explicitList = false;
      while (i + 1 < argc && std::string(argv[i]) == "-e") {
        std::string entry = argv[i + 1];
        std::string::size_type eq = entry.find('=');
        if (eq == 0 || eq == std::string::npos) return usage();
        if (actd_isSecret(entry.substr(0, eq))) {
          std::cerr << "wf_actreg: " << entry.substr(0, eq) << " is not recorded: a password stays in the file"
                    << " named by WF_DB_PASSWORD_FILE" << std::endl;
          return 1;
        }
        given.push_back(entry);
        explicitList = true;
        i += 2;
      }
      if (argc - i < 2) return usage();
      char cwd[4096];
      if (!getcwd(cwd, sizeof cwd)) {
        std::cerr << "wf_actreg: cannot read the working directory: " << strerror(errno) << std::endl;
        return 1;
      }
      std::vector<std::string> env = explicitList ? given : actd_shellSettings(environ);
      actd::Registration reg;
      reg.pattern = static_cast<const char*>(argv[i]);
      reg.argv.length(static_cast<CORBA::ULong>(argc - i - 1));
      reg.argv[0] = actd_resolveProgram(argv[i + 1], cwd, getenv("PATH")).c_str();
      for (int j = i + 2; j < argc; ++j) reg.argv[static_cast<CORBA::ULong>(j - i - 1)] = static_cast<const char*>(argv[j]);
      reg.ownSettings = true;
      reg.workdir = static_cast<const char*>(cwd);
      reg.env.length(static_cast<CORBA::ULong>(env.size()));
      for (size_t e = 0; e < env.size(); ++e) {
        std::string::size_type eq = env[e].find('=');
        reg.env[static_cast<CORBA::ULong>(e)].name = env[e].substr(0, eq).c_str();
        reg.env[static_cast<CORBA::ULong>(e)].value = env[e].substr(eq + 1).c_str();
      }
      std::string token;
      if (!readToken(token)) return 1;
      actd::Daemon_var d = corba_bindDaemon(host.c_str());
      d->add(token.c_str(), reg);
      return 0;
    }
    if (cmd == "rm" && argc - i == 1) {
      std::string token;
      if (!readToken(token)) return 1;
      actd::Daemon_var d = corba_bindDaemon(host.c_str());
      if (d->remove(token.c_str(), argv[i])) return 0;
      std::cerr << "wf_actreg: " << argv[i] << " is not registered" << std::endl;
      return 1;
    }
    if (cmd == "list" && argc == i) {
      std::string token;
      if (!readToken(token)) return 1;
      actd::Daemon_var d = corba_bindDaemon(host.c_str());
      actd::Exclusions_var excluded;
      actd::StartedServers_var running;
      actd::Registrations_var regs = d->list(token.c_str(), excluded.out(), running.out());
      for (CORBA::ULong r = 0; r < regs->length(); ++r) printRegistration(regs[r]);
      for (CORBA::ULong x = 0; x < excluded->length(); ++x) {
        std::cout << "excluded " << excluded[x].server;
        if (excluded[x].pid == 0) std::cout << " (until it is added or removed again)\n";
        else std::cout << " (while its server, pid " << excluded[x].pid << ", runs)\n";
      }
      for (CORBA::ULong r = 0; r < running->length(); ++r)
        std::cout << "running " << running[r].server << " (pid " << running[r].pid << ")\n";
      return 0;
    }
  } catch (const CORBA::NO_PERMISSION&) {
    std::cerr << "wf_actreg: the daemon refused the request: not the token of its state directory" << std::endl;
    return 1;
  } catch (const CORBA::Exception& ex) {
    std::cerr << "wf_actreg: " << ex << std::endl;
    return 1;
  }
  return usage();
}
