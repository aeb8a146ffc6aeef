/*
 * Gives a test a fresh database, either a SQLite file or a private PostgreSQL server, and leaves
 * the process connected to it with the schema committed. DbTest makes a temporary directory,
 * testdb_open fills it and publishes the connection in the environment, and TearDown rolls back,
 * stops the cluster and deletes the directory in that order. The PostgreSQL programs run as child
 * processes whose output is kept in logs under the cluster's directory, and failure messages quote
 * the end of those logs. The member data doubles as the sign that there may be something to stop.
 */
#include "tests/platform_db/testdb.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/db/esql.h"

namespace {

const char PG_BIN[] = "/usr/lib/postgresql/15/bin";

// Runs a program (as postgres when we are root), output to log; exit status.
int run_as_pg(const std::vector<std::string> &args, const std::string &log) {
  std::vector<std::string> full;
  // PostgreSQL's initdb and server refuse to run as root, so root goes through runuser to the
  // postgres account.
  if (geteuid() == 0) full = {"runuser", "-u", "postgres", "--"};
  full.insert(full.end(), args.begin(), args.end());
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // The log is opened here, before exec, so a program running as postgres writes through the
    // inherited descriptor. Appending keeps the output of successive pg_ctl calls in one file.
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    std::vector<char *> argv;
    for (std::string &a : full) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Callers only test for zero: a failed fork or death by a signal (-1) and a failed exec (127)
  // count as failures like the program's own status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string free_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The port in the address is 0, so the kernel picks an unused one, which getsockname then reads
  // back.
  bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
  getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
  close(s);
  return std::to_string(ntohs(a.sin_port));
}

std::string tail(const std::string &path) {
  std::string t = testdb_read_file(path);
  // Keeps the last 1500 bytes, where the reason for a failure usually stands: a log of 2000 bytes
  // is quoted from offset 500.
  return t.size() > 1500 ? t.substr(t.size() - 1500) : t;
}

}  // namespace

std::string testdb_mkdtemp(const char *prefix) {
  std::string tmpl = std::string("/tmp/") + prefix + "XXXXXX";
  if (!mkdtemp(&tmpl[0])) return "";
  return tmpl;
}

std::string testdb_read_file(const std::string &path) {
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The watcher: a process of its own session (a signal to this process group
// does not reach it) that waits for the end of a pipe only this process
// writes, then stops the cluster and removes parent.  stop() ends it first.
void testdb_pg::watch(const std::string &parent) {
  std::string runuser = geteuid() == 0 ? "runuser -u postgres -- " : "";
  // The paths reach the shell as $0, $1 and $2, so they need no escaping inside the script. The
  // semicolon makes the removal run even when pg_ctl fails, for instance because no server was
  // started yet.
  std::vector<std::string> args = {
      "/bin/sh", "-c", runuser + "\"$0\" -D \"$1\" -m immediate -w stop >/dev/null 2>&1; rm -rf \"$2\"",
      std::string(PG_BIN) + "/pg_ctl", data, parent};
  // Built before the fork, so that the child allocates no memory and makes only plain system calls
  // until exec.
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;  // programs the tests start do not hold it
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
    // This also closes the child's own copy of the write end. With that copy open the read below
    // would never see the end of the pipe.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != fds[0]) close(fd);
    char c;
    // Nothing is ever written to the pipe, so read blocks until the last write end closes, which
    // the kernel does when the owning process dies.
    while (read(fds[0], &c, 1) != 0 && errno == EINTR) {
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[0]);
  if (pid < 0) {
    close(fds[1]);
    return;
  }
  watch_fd = fds[1];
  watch_pid = pid;
}

bool testdb_pg::start(const std::string &parent, std::string *why) {
  if (access((std::string(PG_BIN) + "/initdb").c_str(), X_OK) != 0) {
    *why = std::string("no PostgreSQL binaries in ") + PG_BIN;
    return false;
  }
  dir = parent + "/pg";
  data = dir + "/data";
  sock = dir + "/sock";
  std::filesystem::create_directories(sock);
  if (geteuid() == 0) {
    passwd *pw = getpwnam("postgres");
    if (!pw) {
      *why = "running as root without a postgres user";
      return false;
    }
    // mkdtemp creates the directory with mode 0700, which would keep postgres from reaching
    // anything below it.
    chmod(parent.c_str(), 0755);
    for (const std::string &d : {dir, sock}) {
      if (chown(d.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
        *why = "cannot hand " + d + " to postgres";
        return false;
      }
    }
  }
  // Started before initdb, so that a death during initdb or server start is cleaned up too.
  watch(parent);
  std::string log = dir + "/initdb.log";
  if (run_as_pg({std::string(PG_BIN) + "/initdb", "-D", data, "-A", "trust", "-U", "postgres", "-E",
                 "UTF8", "--locale=C", "--no-sync"},
                log) != 0) {
    *why = "initdb failed: " + tail(log);
    return false;
  }
  // The port is free only at the moment of asking and another process may take it before the
  // server binds, so each attempt picks a new one.
  for (int attempt = 0; attempt < 3; ++attempt) {
    port = free_port();
    // With fsync off, commits survive a killed server process but not a crash of the machine,
    // which is enough for a cluster that gets thrown away.
    std::string opts = "-c listen_addresses=127.0.0.1 -p " + port + " -k " + sock +
                       " -c fsync=off -c full_page_writes=off";
    log = dir + "/server.log";
    if (run_as_pg({std::string(PG_BIN) + "/pg_ctl", "-D", data, "-l", log, "-w", "-t", "60", "-o", opts,
                   "start"},
                  dir + "/pg_ctl.log") == 0) {
      running = true;
      opts_ = opts;
      log_ = log;
      return true;
    }
  }
  *why = "the server did not start: " + tail(log);
  stop();
  return false;
}

void testdb_pg::stop() {
  // Clearing data below makes a second call, such as the destructor's after an explicit stop(),
  // run no pg_ctl.
  if (!data.empty() &&
      run_as_pg({std::string(PG_BIN) + "/pg_ctl", "-D", data, "-m", "immediate", "-w", "stop"},
                dir + "/pg_ctl.log") != 0) {
    // The first line of postmaster.pid is the server's process id, used to kill it directly when
    // pg_ctl fails.
    std::ifstream pidfile(data + "/postmaster.pid");
    long pid = 0;
    if (pidfile >> pid && pid > 0) kill(static_cast<pid_t>(pid), SIGKILL);
  }
  running = false;
  data.clear();
  // The watcher must be killed and reaped before its pipe is closed: closing first would wake it
  // and it would delete the parent directory.
  if (watch_pid > 0) {
    kill(watch_pid, SIGKILL);
    while (waitpid(watch_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    close(watch_fd);
    watch_pid = watch_fd = -1;
  }
}

bool testdb_pg::restart(std::string *why) {
  if (!running) {
    *why = "not running";
    return false;
  }
  // Immediate mode skips the shutdown checkpoint, so the next start goes through crash recovery.
  run_as_pg({std::string(PG_BIN) + "/pg_ctl", "-D", data, "-m", "immediate", "-w", "stop"}, dir + "/pg_ctl.log");
  if (run_as_pg({std::string(PG_BIN) + "/pg_ctl", "-D", data, "-l", log_, "-w", "-t", "60", "-o", opts_, "start"},
                dir + "/pg_ctl.log") != 0) {
    *why = "the server did not start again: " + tail(log_);
    return false;
  }
  return true;
}

std::string testdb_pg::connect(const std::string &dbname) const {
  return "postgresql://host=127.0.0.1 port=" + port + " dbname=" + dbname;
}

bool testdb_apply_schema(const std::string &connect, const char *user, const char *file) {
  if (esql_connect(connect, user, "") != 0) return false;
  bool ok = esql_exec_script(testdb_read_file(std::string(WF_SOURCE_DIR) + "/db/" + file)) == 0;
  return esql_commit_release() == 0 && ok;
}

void testdb_open(bool pg, const std::string &dir, testdb_pg *cluster, std::string *connect, std::string *user) {
  std::string schema;
  user->clear();
  if (pg) {
    std::string why;
    if (!cluster->start(dir, &why)) {
      // FAIL and GTEST_SKIP return from this function only, so a caller with further steps must
      // check for them itself. Root gets a failure, other users a skip.
      if (geteuid() == 0) FAIL() << "PostgreSQL: " << why;
      GTEST_SKIP() << "PostgreSQL not available: " << why;
    }
    *connect = cluster->connect();
    *user = "postgres";
    schema = WF_SOURCE_DIR "/db/schema.postgresql.sql";
  } else {
    *connect = "sqlite3://db=" + dir + "/wf.db timeout=5";
    schema = WF_SOURCE_DIR "/db/schema.sqlite.sql";
  }
  setenv("WF_DB_CONNECT", connect->c_str(), 1);
  setenv("WF_DB_USER", user->c_str(), 1);
  unsetenv("WF_DB_PASSWORD");
  unsetenv("WF_DB_PASSWORD_FILE");
  esql_fail_connects(0, "");  // refusals an earlier test of the process asked for and left unused
  ASSERT_EQ(esql_connect(*connect, *user, ""), 0) << esql_status.message;
  ASSERT_EQ(esql_exec_script(testdb_read_file(schema)), 0) << esql_status.message << " in "
                                                           << esql_status.statement;
  ASSERT_EQ(esql_commit(), 0) << esql_status.message;
}

void DbTest::SetUp() {
  dir = testdb_mkdtemp("wfdb");
  ASSERT_FALSE(dir.empty());
  testdb_open(pg(), dir, &cluster, &connect, &user);
}

void DbTest::TearDown() {
  if (esql_connected()) esql_rollback_release();
  cluster.stop();
  if (!dir.empty()) {
    // The error_code overload reports a failed removal there instead of throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
}

std::string testdb_name(const ::testing::TestParamInfo<const char *> &info) {
  return std::string(info.param) == "postgresql" ? "PostgreSQL" : "SQLite";
}
