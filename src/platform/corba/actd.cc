// wf_actd: the activation daemon. Starts the server registered under a
// server name when a client binds it, hands it its server name and marker,
// waits for its ready report and returns its live reference.
//
//   wf_actd [-d DIR] [-p PORT]
//   wf_actd [-d DIR] --stop-servers | --list-servers
//
// DIR (WF_ACTD_DIR) holds the state file, the lock, the daemon's token and
// the servers' output under logs/, readable by the daemon's user only; PORT
// is WF_ACTD_PORT. SIGTERM or SIGINT end the daemon; the servers it started
// keep running and a restarted daemon finds them. With the daemon stopped,
// --stop-servers ends the servers of its state and --list-servers names them.
//
// Who may do what: any client binds; the repository (add, remove, list)
// takes the token of DIR/token, so only the daemon's user changes or reads
// it; a ready report, and a server's removal of its own name, take the token
// handed to that server at its start.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <omniORB4/omniInterceptors.h>

#include "platform/corba/actd.hh"
#include "platform/corba/actd_repo.h"
#include "platform/corba/orb.h"
#include "platform/corba/settings.h"

extern char** environ;

namespace {

std::string stateDir;
std::string selfRef;
int listenPort = 0;
std::string adminToken;  // the token of DIR/token

// Whether the request being served came from this machine, and from where;
// set for each request on the thread that serves it.
thread_local bool peerIsLocal = false;
thread_local std::string peerAddress;

CORBA::Boolean notePeer(omni::omniInterceptors::serverReceiveRequest_T::info_T& info) {
  const char* peer = info.peeraddress();
  const char* mine = info.myaddress();
  peerIsLocal = peer && mine && actd_samehost(peer, mine);
  peerAddress = peer ? peer : "";
  return 1;
}

void logLine(const std::string& text) {
  std::cout << "wf_actd: " << text << std::endl;
}

// The repository holds command lines that the daemon runs with its own
// user: only that user changes or reads it, from this machine.
void requireOwner(const char* token, const char* what) {
  if (peerIsLocal && actd_tokenMatches(token ? token : "", adminToken)) return;
  logLine(std::string("refused ") + what + " from " + peerAddress + ": not the daemon's token");
  throw CORBA::NO_PERMISSION(0, CORBA::COMPLETED_NO);
}

// Log file names come from server names that clients send: keep them plain.
std::string logPath(const std::string& server) {
  std::string name;
  for (char c : server) name += (isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.') ? c : '_';
  if (name.empty() || name[0] == '.') name = "_" + name;
  return stateDir + "/logs/" + name + ".log";
}

std::string findProgram(const std::string& prog) {
  if (prog.find('/') != std::string::npos) return prog;
  const char* path = getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string cand = (end > start ? p.substr(start, end - start) : ".") + "/" + prog;
    if (access(cand.c_str(), X_OK) == 0) return cand;
    start = end + 1;
  }
  return prog;
}

// Copies the log to PATH.1 and empties it. Lines the server writes between
// the copy and the truncation are lost; the server keeps its descriptor.
bool rotateLog(const std::string& path) {
  std::string old = path + ".1";
  std::string tmp = old + ".tmp";
  int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool ok = in >= 0 && out >= 0;
  char buf[65536];
  while (ok) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = write(out, buf, static_cast<size_t>(n)) == n;
  }
  if (ok) ok = truncate(path.c_str(), 0) == 0;
  if (in >= 0) close(in);
  if (out >= 0 && close(out) != 0) ok = false;
  if (ok) ok = rename(tmp.c_str(), old.c_str()) == 0;
  if (!ok) {
    unlink(tmp.c_str());
    logLine("cannot move " + path + " to " + old + ": " + strerror(errno));
  }
  return ok;
}

// Starts one server with the settings and working directory of its
// registration. Everything the child needs is prepared before the fork:
// only async-signal-safe calls happen between fork and exec.
pid_t spawn(const actd_Registration& reg, const std::string& server, const std::string& marker,
            const std::string& token, std::string& err) {
  std::string program = findProgram(reg.argv[0]);
  std::vector<char*> args;
  for (const std::string& a : reg.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envText =
      actd_childEnv(reg, environ,
                    {"WF_ACTD_SERVER=" + server, "WF_ACTD_MARKER=" + marker, "WF_ACTD_REF=" + selfRef,
                     "WF_ACTD_TOKEN=" + token, "WF_ACTD_PORT=" + std::to_string(listenPort)});
  const char* workdir = reg.workdir.empty() ? nullptr : reg.workdir.c_str();
  std::string noDir = "wf_actd: cannot change to the working directory " + reg.workdir + "\n";
  std::vector<char*> env;
  for (const std::string& e : envText) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  std::string log = logPath(server);

  pid_t pid = fork();
  if (pid < 0) {
    err = std::string("fork: ") + strerror(errno);
    return -1;
  }
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl;
    memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) sigaction(s, &dfl, nullptr);
    setsid();
    int in = open("/dev/null", O_RDONLY);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (in >= 0) dup2(in, 0);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
      for (int fd = 3; fd < 4096; ++fd) close(fd);
    }
    if (workdir && chdir(workdir) != 0) {
      if (write(2, noDir.data(), noDir.size()) < 0) {
      }
      _exit(127);
    }
    execve(program.c_str(), args.data(), env.data());
    _exit(127);
  }
  return pid;
}

class Daemon : public POA_actd::Daemon {
 public:
  // Drops the records of servers that are gone; those still running stay,
  // so a bind after a restart of the daemon finds them instead of starting
  // a second copy.
  bool load(std::string& err) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!actd_load(stateDir, st_, err)) return false;
    std::vector<actd_Running> live;
    for (const actd_Running& r : st_.running) {
      if (actd_alive(r)) live.push_back(r);
      else logLine(r.server + " (pid " + std::to_string(r.pid) + ") ended while the daemon was down");
    }
    st_.running = live;
    st_.excluded.erase(std::remove_if(st_.excluded.begin(), st_.excluded.end(),
                                      [](const actd_Exclusion& x) { return x.pid != 0 && !actd_alive(x.pid, x.startTime); }),
                       st_.excluded.end());
    return save();
  }

  CORBA::Object_ptr bind(const char* marker, const char* server) override {
    std::string name(server), mark(marker);
    std::unique_lock<std::mutex> lock(mu_);
    // The state may change whenever the lock is given up (a ping, a start
    // by another bind): each round looks at it afresh, so two binds never
    // both start the server.
    for (;;) {
      cv_.wait(lock, [&] { return starting_.count(name) == 0; });
      const actd_Registration* reg = actd_lookup(st_, name);
      if (!reg) throw actd::NotRegistered(server);
      actd_Running* r = actd_findRunning(st_, name);
      if (!r) {
        int limit = corba_settings().actdMaxServers;
        if (actd_countRunning(st_, reg->pattern) >= limit) {
          logLine("not starting " + name + ": " + reg->pattern + " already runs " + std::to_string(limit) +
                  " servers (WF_ACTD_MAX_SERVERS)");
          throw actd::TooManyServers(reg->pattern.c_str(), limit);
        }
        return start(lock, *reg, name, mark);
      }
      if (r->objects.empty()) {
        waitReady(lock, name, r->pid);
        continue;
      }
      actd_Running rec = *r;
      CORBA::Object_var obj = pick(rec, mark);
      // Any of its objects tells whether the server is there.
      CORBA::Object_var probe = CORBA::is_nil(obj) ? pick(rec, "") : CORBA::Object::_duplicate(obj);
      lock.unlock();
      bool ok = actd_alive(rec) && corba_objectAnswers(probe, 5000);
      lock.lock();
      r = actd_findRunning(st_, name);
      if (!r || r->pid != rec.pid) continue;
      if (ok) {
        if (CORBA::is_nil(obj)) throw actd::StartFailed("the server has no object of that marker");
        return obj._retn();
      }
      logLine(name + " (pid " + std::to_string(rec.pid) + ") does not answer; starting it again");
      if (actd_alive(rec)) kill(static_cast<pid_t>(rec.pid), SIGKILL);
      actd_dropRunning(st_, rec.pid);
      save();
    }
  }

  void ready(const char* server, CORBA::Long pid, const char* token, const actd::ReadyObjects& objects) override {
    std::lock_guard<std::mutex> lock(mu_);
    // Only the process this daemon (or, before a restart, its earlier run)
    // started under that name, with the token handed to it at its start.
    actd_Running* r = actd_findRunning(st_, server);
    if (!r || r->pid != pid || !actd_tokenMatches(token, r->token) || !actd_alive(*r)) {
      logLine(std::string("refused a ready report for ") + server + " (pid " + std::to_string(pid) + ") from " +
              peerAddress + ": not the process started for it");
      throw CORBA::NO_PERMISSION(0, CORBA::COMPLETED_NO);
    }
    r->objects.clear();
    for (CORBA::ULong i = 0; i < objects.length(); ++i) {
      CORBA::String_var ior = corba_orb()->object_to_string(objects[i].obj);
      r->objects.emplace_back(static_cast<const char*>(objects[i].marker), static_cast<const char*>(ior));
    }
    save();
    cv_.notify_all();
  }

  void add(const char* token, const actd::Registration& reg) override {
    requireOwner(token, "a registration");
    const char* pattern = reg.pattern;
    if (!*pattern || reg.argv.length() == 0 || !*reg.argv[0]) throw CORBA::BAD_PARAM(0, CORBA::COMPLETED_NO);
    actd_Registration r;
    r.pattern = pattern;
    for (CORBA::ULong i = 0; i < reg.argv.length(); ++i) r.argv.push_back(static_cast<const char*>(reg.argv[i]));
    r.ownSettings = reg.ownSettings;
    r.workdir = reg.workdir.in();
    for (CORBA::ULong i = 0; i < reg.env.length(); ++i) {
      std::string name = reg.env[i].name.in();
      if (name.empty() || name.find('=') != std::string::npos || actd_isSecret(name))
        throw CORBA::BAD_PARAM(0, CORBA::COMPLETED_NO);
      r.env.push_back(name + "=" + reg.env[i].value.in());
    }
    std::lock_guard<std::mutex> lock(mu_);
    actd_add(st_, r);
    save();
    logLine(std::string("registered ") + pattern);
  }

  CORBA::Boolean remove(const char* token, const char* server) override {
    std::lock_guard<std::mutex> lock(mu_);
    actd_Running* self = actd_findRunning(st_, server);
    if (self && actd_tokenMatches(token, self->token) && peerIsLocal) {
      bool found = actd_removeSelf(st_, *self);
      save();
      logLine(std::string(server) + " (pid " + std::to_string(self->pid) + ") removed its name; " +
              "it is not started again while that process runs");
      return found;
    }
    requireOwner(token, std::string("the removal of ").append(server).c_str());
    bool found = actd_remove(st_, server);
    save();
    if (found) logLine(std::string("removed the registration of ") + server);
    return found;
  }

  actd::Registrations* list(const char* token, actd::Exclusions_out excluded,
                            actd::StartedServers_out running) override {
    requireOwner(token, "a listing");
    std::lock_guard<std::mutex> lock(mu_);
    actd::Registrations_var regs = new actd::Registrations;
    regs->length(static_cast<CORBA::ULong>(st_.regs.size()));
    for (size_t i = 0; i < st_.regs.size(); ++i) {
      const actd_Registration& r = st_.regs[i];
      actd::Registration& out = regs[static_cast<CORBA::ULong>(i)];
      out.pattern = r.pattern.c_str();
      out.argv.length(static_cast<CORBA::ULong>(r.argv.size()));
      for (size_t j = 0; j < r.argv.size(); ++j) out.argv[static_cast<CORBA::ULong>(j)] = r.argv[j].c_str();
      out.ownSettings = r.ownSettings;
      out.workdir = r.workdir.c_str();
      out.env.length(static_cast<CORBA::ULong>(r.env.size()));
      for (size_t j = 0; j < r.env.size(); ++j) {
        std::string::size_type eq = r.env[j].find('=');
        out.env[static_cast<CORBA::ULong>(j)].name = r.env[j].substr(0, eq).c_str();
        out.env[static_cast<CORBA::ULong>(j)].value = r.env[j].substr(eq + 1).c_str();
      }
    }
    excluded = new actd::Exclusions;
    excluded->length(static_cast<CORBA::ULong>(st_.excluded.size()));
    for (size_t i = 0; i < st_.excluded.size(); ++i) {
      (*excluded)[static_cast<CORBA::ULong>(i)].server = st_.excluded[i].server.c_str();
      (*excluded)[static_cast<CORBA::ULong>(i)].pid = static_cast<CORBA::Long>(st_.excluded[i].pid);
    }
    running = new actd::StartedServers;
    running->length(static_cast<CORBA::ULong>(st_.running.size()));
    for (size_t i = 0; i < st_.running.size(); ++i) {
      (*running)[static_cast<CORBA::ULong>(i)].server = st_.running[i].server.c_str();
      (*running)[static_cast<CORBA::ULong>(i)].pid = static_cast<CORBA::Long>(st_.running[i].pid);
    }
    return regs._retn();
  }

  // Moves the output log of each running server that outgrew the cap to
  // NAME.log.1 and empties it. The server appends, so its next line starts
  // the fresh file.
  void capLogs() {
    std::vector<std::string> names;
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (const actd_Running& r : st_.running) names.push_back(r.server);
    }
    long long cap = corba_settings().actdLogMaxBytes;
    for (const std::string& name : names) {
      std::string path = logPath(name);
      struct stat sb;
      if (stat(path.c_str(), &sb) != 0 || sb.st_size <= cap) continue;
      if (rotateLog(path)) logLine("moved the output of " + name + " to " + path + ".1");
    }
  }

  void childExited(pid_t pid, int status) {
    std::lock_guard<std::mutex> lock(mu_);
    auto child = children_.find(pid);
    if (child == children_.end()) return;
    std::string how = WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                        : "signal " + std::to_string(WTERMSIG(status));
    logLine(child->second + " (pid " + std::to_string(pid) + ") ended with " + how);
    // Only a start that waits for this child takes the note back.
    if (awaited_.count(pid)) exited_.insert(pid);
    children_.erase(child);
    actd_dropRunning(st_, pid);
    save();
    cv_.notify_all();
  }

 private:
  bool save() {
    std::string err;
    if (actd_save(stateDir, st_, err)) return true;
    logLine(err);
    return false;
  }

  // A server whose start an earlier run of the daemon made and which has not
  // reported yet: waits for its report. A server that is gone or does not
  // report in time is dropped (and killed).
  void waitReady(std::unique_lock<std::mutex>& lock, const std::string& name, long pid) {
    auto pending = [&] {
      actd_Running* r = actd_findRunning(st_, name);
      return r && r->pid == pid && r->objects.empty();
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(corba_settings().actdStartTimeout);
    while (pending() && actd_alive(*actd_findRunning(st_, name)) &&
           std::chrono::steady_clock::now() < deadline)
      cv_.wait_for(lock, std::chrono::milliseconds(100));
    if (!pending()) return;
    actd_Running rec = *actd_findRunning(st_, name);
    logLine(name + " (pid " + std::to_string(pid) + ") did not report ready; starting it again");
    if (actd_alive(rec)) kill(static_cast<pid_t>(pid), SIGKILL);
    actd_dropRunning(st_, pid);
    save();
  }

  // Starts the server and waits for its ready report; called with the lock held.
  CORBA::Object_ptr start(std::unique_lock<std::mutex>& lock, actd_Registration reg, const std::string& name,
                          const std::string& mark) {
    std::string token = actd_newToken();
    if (token.empty()) throw actd::StartFailed("no random token for the server's start");
    starting_.insert(name);
    std::string err;
    pid_t pid = spawn(reg, name, mark, token, err);
    if (pid < 0) {
      starting_.erase(name);
      cv_.notify_all();
      throw actd::StartFailed(err.c_str());
    }
    children_[pid] = name;
    awaited_.insert(pid);
    // On record before it reports, so that a restarted daemon waits for
    // this server instead of starting a second copy.
    actd_Running pending;
    pending.server = name;
    pending.pattern = reg.pattern;
    pending.token = token;
    pending.pid = pid;
    pending.startTime = actd_procStartTime(pid);
    st_.running.push_back(pending);
    save();
    logLine("started " + name + " (pid " + std::to_string(pid) + ")");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(corba_settings().actdStartTimeout);
    bool ready = cv_.wait_until(lock, deadline, [&] {
      actd_Running* r = actd_findRunning(st_, name);
      return (r && r->pid == pid && !r->objects.empty()) || exited_.count(pid);
    });
    starting_.erase(name);
    awaited_.erase(pid);
    cv_.notify_all();
    bool exited = exited_.erase(pid) > 0;
    actd_Running* r = actd_findRunning(st_, name);
    if (ready && r && r->pid == pid && !r->objects.empty()) {
      CORBA::Object_var obj = pick(*r, mark);
      if (CORBA::is_nil(obj)) throw actd::StartFailed("the server has no object of that marker");
      return obj._retn();
    }
    if (exited) throw actd::StartFailed("the server ended before it was ready");
    kill(pid, SIGKILL);
    actd_dropRunning(st_, pid);
    save();
    throw actd::StartFailed("no ready report from the server in time");
  }

  static CORBA::Object_ptr pick(const actd_Running& rec, const std::string& marker) {
    for (const auto& o : rec.objects) {
      if (marker.empty() || o.first == marker) return corba_orb()->string_to_object(o.second.c_str());
    }
    return CORBA::Object::_nil();
  }

  std::mutex mu_;
  std::condition_variable cv_;
  actd_State st_;
  std::set<std::string> starting_;
  std::map<pid_t, std::string> children_;
  std::set<pid_t> awaited_;  // children whose start waits for their ready report
  std::set<pid_t> exited_;   // of those, the ones that ended meanwhile
};

int usage() {
  std::cerr << "usage: wf_actd [-d DIR] [-p PORT]\n"
               "       wf_actd [-d DIR] --stop-servers | --list-servers"
            << std::endl;
  return 2;
}

// With the daemon stopped: ends (SIGTERM, then SIGKILL after 5 seconds)
// each server of the state that still runs, with the processes of its
// session, and forgets it; or only names them.
int stopServers(bool stop) {
  actd_State st;
  std::string err;
  if (!actd_load(stateDir, st, err)) {
    std::cerr << "wf_actd: " << err << std::endl;
    return 1;
  }
  std::vector<actd_Running> live;
  for (const actd_Running& r : st.running)
    if (actd_alive(r)) live.push_back(r);
  auto signal = [](const actd_Running& r, int sig) {
    pid_t pid = static_cast<pid_t>(r.pid);
    if (getpgid(pid) == pid) kill(-pid, sig);  // its session, started with setsid
    else kill(pid, sig);
  };
  for (const actd_Running& r : live) {
    std::string what = r.server + " (pid " + std::to_string(r.pid) + ")";
    if (!stop) {
      std::cout << "left running: " << what << std::endl;
      continue;
    }
    signal(r, SIGTERM);
    for (int i = 0; i < 100 && actd_alive(r); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (actd_alive(r)) signal(r, SIGKILL);
    std::cout << "stopped " << what << std::endl;
  }
  if (!stop) return 0;
  for (const actd_Running& r : std::vector<actd_Running>(st.running)) actd_dropRunning(st, r.pid);
  return actd_save(stateDir, st, err) ? 0 : (std::cerr << "wf_actd: " << err << std::endl, 1);
}

}  // namespace

int main(int argc, char** argv) {
  const corba_Settings& s = corba_settings();
  stateDir = s.actdDir;
  int port = s.actdPort;
  std::string offline;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-d" && i + 1 < argc) stateDir = argv[++i];
    else if (a == "-p" && i + 1 < argc) port = atoi(argv[++i]);
    else if (a == "--stop-servers" || a == "--list-servers") offline = a;
    else return usage();
  }
  if (port <= 0) return usage();
  listenPort = port;

  // Signals are taken by one thread with sigwait; every other thread,
  // the ORB's included, inherits the blocked mask.
  sigset_t sigs;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGCHLD);
  sigaddset(&sigs, SIGTERM);
  sigaddset(&sigs, SIGINT);
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);

  // The directory holds the token, the command lines and the servers'
  // settings and output: the daemon's user alone reads it.
  mkdir(stateDir.c_str(), 0700);
  struct stat sb;
  if (stat(stateDir.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode) || sb.st_uid != geteuid()) {
    std::cerr << "wf_actd: " << stateDir << " is not a directory of this user" << std::endl;
    return 1;
  }
  chmod(stateDir.c_str(), 0700);
  mkdir((stateDir + "/logs").c_str(), 0700);
  chmod((stateDir + "/logs").c_str(), 0700);
  int lockFd = open((stateDir + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd < 0 || flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    std::cerr << "wf_actd: " << stateDir << " is in use by another daemon" << std::endl;
    return 1;
  }
  if (!offline.empty()) return stopServers(offline == "--stop-servers");
  adminToken = actd_newToken();
  std::string tokenErr;
  if (!actd_writeToken(stateDir, adminToken, tokenErr)) {
    std::cerr << "wf_actd: " << tokenErr << std::endl;
    return 1;
  }

  Daemon* daemon = new Daemon;
  std::string err;
  if (!daemon->load(err)) {
    std::cerr << "wf_actd: " << err << std::endl;
    return 1;
  }
  try {
    int orbArgc = 1;
    CORBA::ORB_ptr orb = corba_ORB_initAtPort(orbArgc, argv, port);
    omniORB::getInterceptors()->serverReceiveRequest.add(notePeer);
    corba_maxConnectRetries(2);
    selfRef = "corbaloc::" + s.listenAddr + ":" + std::to_string(port) + "/wf_actd";
    PortableServer::POA_ptr poa = corba_insPOA();
    PortableServer::ObjectId_var oid = PortableServer::string_to_ObjectId("wf_actd");
    poa->activate_object_with_id(oid, daemon);
    PortableServer::POAManager_var mgr = poa->the_POAManager();
    mgr->activate();

    std::thread signals([orb, daemon, sigs]() {
      // The wait ends twice a second for the log cap.
      const timespec tick{0, 500 * 1000 * 1000};
      for (;;) {
        int sig = sigtimedwait(&sigs, nullptr, &tick);
        if (sig < 0) {
          daemon->capLogs();
          continue;
        }
        if (sig == SIGCHLD) {
          int status = 0;
          pid_t pid;
          while ((pid = waitpid(-1, &status, WNOHANG)) > 0) daemon->childExited(pid, status);
          continue;
        }
        orb->shutdown(0);
        return;
      }
    });
    logLine("serving on " + s.listenAddr + ":" + std::to_string(port) + ", state in " + stateDir);
    orb->run();
    signals.join();
    orb->destroy();
    daemon->_remove_ref();
  } catch (const CORBA::Exception& ex) {
    std::cerr << "wf_actd: " << ex << std::endl;
    return 1;
  }
  return 0;
}
