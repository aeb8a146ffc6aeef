/*
 * Starts, watches and ends the processes that the CORBA tests need, with helpers for ports, /proc
 * and shell commands. TestServices::start gets one omniNames running for the whole process,
 * exports the settings through the environment and only then spawns a daemon, which inherits them.
 * A service counts as up once /proc shows that its own process listens on the port. The chosen
 * ports live in the ProgramNaming singleton, so later starts reuse them. TestServices::stop kills
 * servers and daemon and unbinds the names, while omniNames stays up until an exit handler ends
 * it.
 */
#include "services.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

// When mkdtemp fails, path stays empty; the destructor then removes nothing, and a test can check
// for it.
TestDir::TestDir() {
  char tmpl[] = "/tmp/wf_corba_XXXXXX";
  if (mkdtemp(tmpl)) path = tmpl;
}

TestDir::~TestDir() {
  std::error_code ec;
  if (!path.empty()) std::filesystem::remove_all(path, ec);
}

namespace {

// Port 0 lets the kernel pick a free port, which the caller reads back with getsockname.
bool bindable(int fd, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

}  // namespace

// Below the ephemeral range: the servers of tests running side by side take
// their ports from that range, and one of them must not take the port of a
// daemon that a test stops and starts again.
int test_freePort() {
  // The file holds the lower and upper bound, and only the first is read. If it cannot be opened,
  // low keeps this default.
  int low = 32768;
  std::ifstream(std::string("/proc/sys/net/ipv4/ip_local_port_range")) >> low;
  // Process id and clock together make tests that start side by side try different ports.
  std::mt19937 random(static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(
                          std::chrono::steady_clock::now().time_since_epoch().count()));
  int port = -1;
  for (int i = 0; i < 200 && port < 0 && low > 11000; ++i) {
    // With low at 32768 the candidates run from 10000 to 32767. The loop's check on low keeps the
    // divisor above 1000.
    int candidate = 10000 + static_cast<int>(random() % static_cast<unsigned>(low - 10000));
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (bindable(fd, candidate)) port = candidate;
    // The probe gives the port up again, so another process can still take it before the caller's
    // program binds it. TestServices::start retries for that reason.
    close(fd);
  }
  if (port > 0) return port;
  // Nothing was found below the range, so the kernel picks a port; the result is -1 if that fails
  // too.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (bindable(fd, 0) && getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) port = ntohs(a.sin_port);
  close(fd);
  return port;
}

int test_closedPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (fd < 0 || !bindable(fd, 0) || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return -1;
  return ntohs(a.sin_port);  // fd stays open on purpose
}

bool test_waitPort(int port, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    // Each try needs a new socket, as one whose connect failed cannot be reused portably.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Joins two views of the kernel: the socket inodes among the descriptors of the process, and the
// rows of the TCP tables that carry those inodes. The result is empty when the descriptors cannot
// be read, for example because the process is gone.
std::vector<std::pair<std::string, int>> test_listening(pid_t pid) {
  std::set<std::string> inodes;
  std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
  if (DIR* d = opendir(fdDir.c_str())) {
    while (dirent* e = readdir(d)) {
      char link[128] = {0};
      // A link reads like "socket:[12345]": 8 characters before the number and one after it, so
      // length 14 minus 9 leaves the 5 digits. readlink adds no terminator; the zeroed buffer and
      // the size less one provide it.
      if (readlink((fdDir + "/" + e->d_name).c_str(), link, sizeof link - 1) > 0 && strncmp(link, "socket:[", 8) == 0)
        inodes.insert(std::string(link + 8, strlen(link) - 9));
    }
    closedir(d);
  }
  std::vector<std::pair<std::string, int>> found;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::istringstream lines(test_readFile(table));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      std::istringstream f(line);
      std::string sl, local, remote, state, queues, timer, retr, uid, timeout, inode;
      f >> sl >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
      std::string::size_type colon = local.rfind(':');
      // State 0A is a listening socket; connections of the same process are passed over.
      if (state != "0A" || !inodes.count(inode) || colon == std::string::npos) continue;
      // The port is hexadecimal: "0100007F:1F90" gives the address "0100007F" and port 8080.
      found.emplace_back(local.substr(0, colon), static_cast<int>(std::stol(local.substr(colon + 1), nullptr, 16)));
    }
  }
  return found;
}

bool test_waitListening(pid_t pid, int port, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // A zombie does not count as existing, so a program that fails at its start ends the wait early
  // instead of using up ms.
  while (std::chrono::steady_clock::now() < end && test_processExists(pid)) {
    for (const auto& l : test_listening(pid))
      if (l.second == port) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A pid only means that fork worked: if the program cannot be executed, the child ends with status
// 127, which the caller sees later. The result is -1 when fork fails.
pid_t test_spawn(const std::vector<std::string>& argv, const std::string& log) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    // The signal mask survives exec; a SIGTERM blocked in the test would stay blocked in the
    // program, and test_kill would have to wait for its SIGKILL.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setsid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // also when the test process dies without its TearDown
    int in = open("/dev/null", O_RDONLY);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    // Inherited sockets would keep the test's ports taken for as long as the program runs. The
    // loop serves kernels without close_range.
    if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0)
      for (int fd = 3; fd < 4096; ++fd) close(fd);
    execvp(args[0], args.data());
    // _exit skips the exit handlers and the buffered output that the child copied from the test
    // process.
    _exit(127);
  }
  return pid;
}

bool test_processExists(pid_t pid) {
  std::string stat = test_readFile("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return false;
  // The program name stands in parentheses and may itself hold spaces or a ')', so the last one
  // counts: in "12 (a) b) S 1" the state S is two characters after it.
  std::string::size_type close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

void test_kill(pid_t pid) {
  // For kill, 0 and negative numbers mean groups of processes, and -1 is the value of a pid that
  // was never set.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    // waitpid reaps a child; for a process that is not a child it fails, and /proc tells whether
    // it ended. The loop allows about two seconds before SIGKILL.
    if (waitpid(pid, nullptr, WNOHANG) == pid || !test_processExists(pid)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// A file that cannot be opened gives an empty string, which test_processExists takes as a process
// that is gone.
std::string test_readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool test_waitFor(int ms, bool (*fn)(void*), void* arg) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    if (fn(arg)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < end);
  // One last try, so that a condition met during the final sleep still counts.
  return fn(arg);
}

namespace {

// The naming service runs once for all tests of the process, and the daemon
// listens on one port for all of them: the layer of a test process reads
// where they are at its first CORBA call only, and keeps its connection to
// the naming service. Each test starts a daemon of its own on that port,
// and its stop() removes every name the test left in the naming service.
struct ProgramNaming {
  // The process that started omniNames. A forked child inherits the value and sees that it differs
  // from its own pid.
  pid_t owner = -1;
  pid_t pid = -1;
  int port = 0;
  // Stays 0 until a daemon has come up once; from then on the port is fixed for this process.
  int actdPort = 0;
  std::string dir;
};

ProgramNaming& programNaming() {
  static ProgramNaming n;
  return n;
}

void stopProgramNaming() {
  ProgramNaming& n = programNaming();
  if (n.owner != getpid()) return;  // a forked child's exit leaves it alone
  test_kill(n.pid);
  n.pid = -1;
  std::error_code ec;
  if (!n.dir.empty() && !getenv("WF_KEEP_TEST_DIR")) std::filesystem::remove_all(n.dir, ec);
}

// If omniNames has died since the last test, it is started again in a new directory but on the
// same port, because the layer does not read the address twice.
bool startProgramNaming(std::string& err) {
  ProgramNaming& n = programNaming();
  if (n.pid > 0 && test_processExists(n.pid)) return true;
  char tmpl[] = "/tmp/wf_names_XXXXXX";
  if (!mkdtemp(tmpl)) {
    err = "mkdtemp failed";
    return false;
  }
  n.dir = tmpl;
  if (n.port == 0) n.port = test_freePort();
  std::string port = std::to_string(n.port);
  n.pid = test_spawn({"omniNames", "-start", port, "-logdir", n.dir, "-ignoreport", "-ORBendPoint",
                      "giop:tcp:127.0.0.1:" + port},
                     n.dir + "/names.log");
  if (n.pid <= 0 || !test_waitListening(n.pid, n.port, 10000)) {
    err = "omniNames does not answer: " + test_readFile(n.dir + "/names.log");
    return false;
  }
  // Registered once, at the first success. The singleton was constructed before this, so it is
  // destroyed only after the handler has run.
  if (n.owner < 0) std::atexit(stopProgramNaming);
  n.owner = getpid();
  return true;
}

// Unbinds every name of the naming service's root context.
void clearNames(int port) {
  std::string clt = "nameclt -ior corbaloc::127.0.0.1:" + std::to_string(port) + "/NameService ";
  std::istringstream names(test_sh(clt + "list").out);
  std::string name;
  while (std::getline(names, name)) {
    if (name.empty()) continue;
    bool context = name.back() == '/';
    test_sh(clt + (context ? "remove_context " : "unbind ") + test_quote(name) + " >/dev/null");
  }
}

}  // namespace

bool TestServices::start(std::string& err) {
  char tmpl[] = "/tmp/wf_corba_XXXXXX";
  if (!mkdtemp(tmpl)) {
    err = "mkdtemp failed";
    return false;
  }
  dir = tmpl;
  if (!startProgramNaming(err)) return false;
  ProgramNaming& program = programNaming();
  bool first = program.actdPort == 0;
  namingPort = program.port;
  naming = program.pid;
  actdPort = first ? test_freePort() : program.actdPort;
  setenv("WF_NAMING", ("127.0.0.1:" + std::to_string(namingPort)).c_str(), 1);
  setenv("WF_ACTD_PORT", std::to_string(actdPort).c_str(), 1);
  setenv("WF_ACTD_DIR", (dir + "/actd").c_str(), 1);
  setenv("WF_TEST_DIR", dir.c_str(), 1);
  setenv("WF_TEST_OWNER", std::to_string(getpid()).c_str(), 1);
  setenv("WF_ACTD_START_TIMEOUT", "20", 1);
  unsetenv("WF_LISTEN_ADDR");
  // A port that another test's process took meanwhile: another one, as
  // long as the layer has not read it yet.
  for (int attempt = 1; attempt < 5 && !startDaemon(err); ++attempt) {
    // Also sets actd to -1, which is how the check after the loop recognises that all four
    // attempts failed.
    stopDaemon();
    if (first) {
      actdPort = test_freePort();
      setenv("WF_ACTD_PORT", std::to_string(actdPort).c_str(), 1);
    } else {
      // The port can no longer change, so the only remedy is to wait until it is released.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  if (actd <= 0) return false;
  program.actdPort = actdPort;
  return true;
}

bool TestServices::startDaemon(std::string& err) {
  actd = test_spawn({TEST_BIN("src/platform/corba/wf_actd")}, dir + "/actd.log");
  if (actd <= 0 || !test_waitListening(actd, actdPort, 10000)) {
    err = "wf_actd does not answer: " + daemonLog();
    return false;
  }
  return true;
}

void TestServices::stopDaemon() {
  test_kill(actd);
  actd = -1;
}

namespace {

// Every process whose environment names this fixture's daemon: the servers
// it started, wherever they were reparented to.
std::vector<pid_t> serversOf(int actdPort) {
  std::vector<pid_t> pids;
  std::string mark = "WF_ACTD_REF=corbaloc::127.0.0.1:" + std::to_string(actdPort) + "/wf_actd";
  DIR* d = opendir("/proc");
  if (!d) return pids;
  while (dirent* e = readdir(d)) {
    pid_t pid = static_cast<pid_t>(atoi(e->d_name));
    if (pid <= 0) continue;
    // Entries in environ are separated by NUL bytes. Framing both the text and the mark with them
    // matches whole entries only, not a variable whose name merely ends in WF_ACTD_REF.
    std::string env = '\0' + test_readFile("/proc/" + std::string(e->d_name) + "/environ") + '\0';
    if (env.find('\0' + mark + '\0') != std::string::npos) pids.push_back(pid);
  }
  closedir(d);
  return pids;
}

}  // namespace

void TestServices::stop() {
  // The servers first, so that the daemon reaps those it started.
  for (pid_t pid : serversOf(actdPort)) kill(pid, SIGKILL);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stopDaemon();
  // Catches a server that the daemon started between the first sweep and its own end.
  for (pid_t pid : serversOf(actdPort)) kill(pid, SIGKILL);
  // Names go last, when no killed server can bind them again.
  if (naming > 0) clearNames(namingPort);
  naming = -1;
  // Reaps what has already ended. Without WNOHANG this would block on omniNames, which is still
  // running.
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  if (!dir.empty() && !getenv("WF_KEEP_TEST_DIR")) {
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) {
    }
  }
}

int TestServices::actreg(const std::vector<std::string>& args) {
  std::string cmd = "'" + TEST_BIN("src/platform/corba/wf_actreg") + "'";
  // The quotes pass a pattern such as TestHost* on unexpanded; an argument must not contain a
  // single quote itself.
  for (const std::string& a : args) cmd += " '" + a + "'";
  cmd += " >>'" + dir + "/actreg.log' 2>&1";
  int st = system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string TestServices::serverLog(const std::string& server) const {
  return test_readFile(dir + "/actd/logs/" + server + ".log");
}

std::string TestServices::daemonLog() const {
  return test_readFile(dir + "/actd.log");
}

TestShell test_sh(const std::string& cmd) {
  TestShell r{-1, ""};
  // The parentheses make the redirection cover every command of the line, not just the last.
  FILE* p = popen(("(" + cmd + ") 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) r.out += buf;
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string test_quote(const std::string& s) {
  // Inside single quotes a quote cannot be escaped, so it closes the word, adds an escaped quote
  // and reopens it: don't becomes 'don'\''t'.
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::vector<pid_t> test_processesWith(const std::string& text) {
  std::vector<pid_t> pids;
  DIR* d = opendir("/proc");
  if (!d) return pids;
  while (dirent* e = readdir(d)) {
    pid_t pid = static_cast<pid_t>(atoi(e->d_name));
    if (pid <= 0 || pid == getpid() || !test_processExists(pid)) continue;
    std::string base = "/proc/" + std::string(e->d_name);
    // Arguments are separated by NUL bytes here, so a text that spans two arguments is not found
    // in the command line.
    if (test_readFile(base + "/cmdline").find(text) != std::string::npos ||
        test_readFile(base + "/environ").find(text) != std::string::npos)
      pids.push_back(pid);
  }
  closedir(d);
  return pids;
}
