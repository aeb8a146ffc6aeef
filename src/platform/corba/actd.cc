// wf_actd: the activation daemon. Starts the server registered under a
// server name when a client binds it, hands it its server name and marker,
// waits for its ready report and returns its live reference.
//
//   wf_actd [-d DIR] [-p PORT]
//
// DIR (WF_ACTD_DIR) holds the state file, the lock and the servers' output
// under logs/; PORT is WF_ACTD_PORT. SIGTERM or SIGINT end the daemon; the
// servers it started keep running and a restarted daemon finds them.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Whether the request being served came from this machine; set for each
// request on the thread that serves it.
thread_local bool peerIsLocal = false;

CORBA::Boolean notePeer(omni::omniInterceptors::serverReceiveRequest_T::info_T& info) {
  const char* peer = info.peeraddress();
  const char* mine = info.myaddress();
  peerIsLocal = peer && mine && actd_samehost(peer, mine);
  return 1;
}

// The repository holds command lines that the daemon runs: only a client on
// this machine changes it, also when the daemon listens on a public address.
void requireLocalPeer() {
  if (!peerIsLocal) throw CORBA::NO_PERMISSION(0, CORBA::COMPLETED_NO);
}

void logLine(const std::string& text) {
  std::cout << "wf_actd: " << text << std::endl;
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

// Starts one server. Everything the child needs is prepared before the
// fork: only async-signal-safe calls happen between fork and exec.
pid_t spawn(const std::vector<std::string>& argv, const std::string& server, const std::string& marker,
            std::string& err) {
  std::string program = findProgram(argv[0]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    if (strncmp(*e, "WF_ACTD_SERVER=", 15) && strncmp(*e, "WF_ACTD_MARKER=", 15) && strncmp(*e, "WF_ACTD_REF=", 12))
      envText.push_back(*e);
  }
  envText.push_back("WF_ACTD_SERVER=" + server);
  envText.push_back("WF_ACTD_MARKER=" + marker);
  envText.push_back("WF_ACTD_REF=" + selfRef);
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
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in >= 0) dup2(in, 0);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
      for (int fd = 3; fd < 4096; ++fd) close(fd);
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
      if (!r) return start(lock, reg->argv, name, mark);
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

  void ready(const char* server, CORBA::Long pid, const actd::ReadyObjects& objects) override {
    std::lock_guard<std::mutex> lock(mu_);
    // Only a server started by this daemon (or, before a restart, by its
    // earlier run: its start is on record), under the name it was started for.
    auto child = children_.find(static_cast<pid_t>(pid));
    actd_Running* r = actd_findRunning(st_, server);
    bool started = child != children_.end() && child->second == server;
    if (!r || r->pid != pid || !(started || actd_alive(*r))) {
      logLine(std::string("ignoring a ready report for ") + server + " from pid " + std::to_string(pid));
      return;
    }
    r->objects.clear();
    for (CORBA::ULong i = 0; i < objects.length(); ++i) {
      CORBA::String_var ior = corba_orb()->object_to_string(objects[i].obj);
      r->objects.emplace_back(static_cast<const char*>(objects[i].marker), static_cast<const char*>(ior));
    }
    save();
    cv_.notify_all();
  }

  void add(const char* pattern, const actd::Args& argv) override {
    requireLocalPeer();
    if (!*pattern || argv.length() == 0 || !*argv[0]) throw CORBA::BAD_PARAM(0, CORBA::COMPLETED_NO);
    std::vector<std::string> args;
    for (CORBA::ULong i = 0; i < argv.length(); ++i) args.push_back(static_cast<const char*>(argv[i]));
    std::lock_guard<std::mutex> lock(mu_);
    actd_add(st_, pattern, args);
    save();
    logLine(std::string("registered ") + pattern);
  }

  CORBA::Boolean remove(const char* server) override {
    requireLocalPeer();
    std::lock_guard<std::mutex> lock(mu_);
    bool found = actd_remove(st_, server);
    save();
    if (found) logLine(std::string("removed the registration of ") + server);
    return found;
  }

  actd::Registrations* list() override {
    std::lock_guard<std::mutex> lock(mu_);
    actd::Registrations* regs = new actd::Registrations;
    regs->length(static_cast<CORBA::ULong>(st_.regs.size()));
    for (size_t i = 0; i < st_.regs.size(); ++i) {
      (*regs)[i].pattern = st_.regs[i].pattern.c_str();
      (*regs)[i].argv.length(static_cast<CORBA::ULong>(st_.regs[i].argv.size()));
      for (size_t j = 0; j < st_.regs[i].argv.size(); ++j) (*regs)[i].argv[j] = st_.regs[i].argv[j].c_str();
    }
    return regs;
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
  CORBA::Object_ptr start(std::unique_lock<std::mutex>& lock, std::vector<std::string> argv, const std::string& name,
                          const std::string& mark) {
    starting_.insert(name);
    std::string err;
    pid_t pid = spawn(argv, name, mark, err);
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
  std::cerr << "usage: wf_actd [-d DIR] [-p PORT]" << std::endl;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const corba_Settings& s = corba_settings();
  stateDir = s.actdDir;
  int port = s.actdPort;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-d" && i + 1 < argc) stateDir = argv[++i];
    else if (a == "-p" && i + 1 < argc) port = atoi(argv[++i]);
    else return usage();
  }
  if (port <= 0) return usage();

  // Signals are taken by one thread with sigwait; every other thread,
  // the ORB's included, inherits the blocked mask.
  sigset_t sigs;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGCHLD);
  sigaddset(&sigs, SIGTERM);
  sigaddset(&sigs, SIGINT);
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);

  mkdir(stateDir.c_str(), 0755);
  mkdir((stateDir + "/logs").c_str(), 0755);
  int lockFd = open((stateDir + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lockFd < 0 || flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    std::cerr << "wf_actd: " << stateDir << " is in use by another daemon" << std::endl;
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
      for (;;) {
        int sig = 0;
        if (sigwait(&sigs, &sig) != 0) continue;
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
