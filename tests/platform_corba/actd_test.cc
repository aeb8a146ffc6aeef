// The activation daemon as its clients meet it: who may change and read the
// repository, whose ready report counts, how many servers a pattern starts,
// what a started server gets from its registration, names that come back,
// and the servers' output logs.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "flowhost/flowhost_idl.h"
#include "platform/corba/bind.h"
#include "services.h"

namespace {

// Drives a real activation daemon and the servers it starts as separate processes, and judges them
// from outside: by exceptions, process ids, log texts and files in the state directory. The
// fixture starts the services and registers one name pattern and one fixed name. A bind to
// "marker:server" then makes the daemon start the matching program unless it already runs, and the
// test questions that server with get and put. An unchanged pid shows that the same copy still
// serves. Tests that need other limits or variables restart the daemon first.
const std::string kServer = TEST_BIN("tests/platform_corba/wf_test_server");
const std::string kActreg = TEST_BIN("src/platform/corba/wf_actreg");

class Actd : public ::testing::Test {
 protected:
  // A failed assertion here skips the test body, but gtest still calls TearDown, so stop() also
  // has to handle services that came up only in part.
  void SetUp() override {
    std::string err;
    ASSERT_TRUE(svc.start(err)) << err;
    ASSERT_EQ(0, svc.actreg({"add", "TestHost*", kServer, "flowhost"}));
    ASSERT_EQ(0, svc.actreg({"add", "OtherHost", kServer, "flowhost"}));
  }
  void TearDown() override { svc.stop(); }

  // The daemon again, with these settings of its own.
  void restartDaemonWith(const std::vector<std::pair<const char*, const char*>>& env) {
    // The daemon takes its settings from the environment it inherits, so the variables are set
    // just for its start. They are removed afterwards so that commands run later by the test do
    // not inherit them.
    svc.stopDaemon();
    for (const auto& e : env) setenv(e.first, e.second, 1);
    std::string err;
    ASSERT_TRUE(svc.startDaemon(err)) << err;
    for (const auto& e : env) unsetenv(e.first);
  }

  // The caller owns the returned reference; the tests hold it in a flowhost_var, which releases
  // it.
  static flowhost_ptr bindHost(const std::string& name) { return corba_bind<flowhost>(name.c_str(), ""); }
  static std::string get(flowhost_ptr h, const char* var) {
    CORBA::String_var v = h->get(var);
    return v.in();
  }
  // The server reports its own pid, so this identifies the process that really answers the call.
  static pid_t pidOf(flowhost_ptr h) { return static_cast<pid_t>(std::stoi(get(h, "pid"))); }

  // Waits until the daemon saw the process end.
  bool waitEnded(const std::string& server, pid_t pid) {
    // The text looks like "TestHost1 (pid 4711) ended". Waiting for the log line rather than for
    // the process to vanish ensures that the daemon has noticed the end and acts on it in the next
    // bind. The lambda captures nothing and gets its state through the pointer, so arg must live
    // until the wait returns.
    struct Arg {
      TestServices* svc;
      std::string text;
    } arg{&svc, server + " (pid " + std::to_string(pid) + ") ended"};
    return test_waitFor(20000, [](void* a) {
      Arg* p = static_cast<Arg*>(a);
      return p->svc->daemonLog().find(p->text) != std::string::npos;
    }, &arg);
  }

  TestShell list() { return test_sh(kActreg + " list"); }

  TestServices svc;
};

// The search moves on by one character, so overlapping matches count too: "aa" is found twice in
// "aaa".
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(Actd, AForeignReadyReportIsRefusedAndTheRealServerKeepsServing) {
  flowhost_var h = bindHost("wf_1:TestHost1");
  pid_t pid = pidOf(h);
  actd::Daemon_var daemon = corba_bindDaemon("");
  // An object of the impostor's that does not answer.
  std::string dead = "corbaloc::127.0.0.1:" + std::to_string(test_closedPort()) + "/wf_1:TestHost1";
  actd::ReadyObjects objects;
  objects.length(1);
  objects[0].marker = "wf_1";
  objects[0].obj = corba_orb()->string_to_object(dead.c_str());
  // The first two cases name the real server and its real pid with an empty and a wrong token, the
  // third adds a foreign pid, and the last uses a name that was not started. Knowing name and pid
  // is therefore not enough to report ready.
  struct Case {
    const char* server;
    long pid;
    std::string token;
  } cases[] = {
      {"TestHost1", pid, ""},
      {"TestHost1", pid, std::string(32, '0')},
      {"TestHost1", static_cast<long>(getpid()), std::string(32, '0')},
      {"TestHost2", static_cast<long>(getpid()), ""},  // a name the daemon did not start
  };
  for (const Case& c : cases) {
    EXPECT_THROW(daemon->ready(c.server, static_cast<CORBA::Long>(c.pid), c.token.c_str(), objects),
                 CORBA::NO_PERMISSION)
        << c.server << " " << c.pid << " " << c.token;
  }
  flowhost_var again = bindHost("wf_1:TestHost1");
  EXPECT_EQ(pid, pidOf(again));
  EXPECT_TRUE(test_processExists(pid));
  // One start and an unchanged pid show that the reports neither replaced nor restarted the
  // server. The log has one refusal for each of the four cases.
  EXPECT_EQ(1u, count(svc.daemonLog(), "started TestHost1")) << svc.daemonLog();
  EXPECT_EQ(4u, count(svc.daemonLog(), "refused a ready report")) << svc.daemonLog();
}

TEST_F(Actd, ARepositoryChangeWithoutTheDaemonsTokenIsRefused) {
  flowhost_var h = bindHost("wf_1:TestHost1");
  // A started server's own token is no key to the repository.
  std::string environ = test_readFile("/proc/" + std::to_string(pidOf(h)) + "/environ");
  std::string::size_type at = environ.find("WF_ACTD_TOKEN=");
  ASSERT_NE(std::string::npos, at);
  std::string serverToken = environ.substr(at + 14, environ.find('\0', at) - at - 14);
  actd::Daemon_var daemon = corba_bindDaemon("");
  // The registration is complete and names a real program, so a refusal comes from the token and
  // not from the content.
  actd::Registration evil;
  evil.pattern = "Evil";
  evil.argv.length(1);
  evil.argv[0] = "/bin/true";
  evil.ownSettings = true;
  // Tries no token, a wrong one of 32 characters, and one that the daemon itself issued, but to a
  // server.
  for (const std::string& token : {std::string(""), std::string(32, 'a'), serverToken}) {
    EXPECT_THROW(daemon->add(token.c_str(), evil), CORBA::NO_PERMISSION) << token;
    EXPECT_THROW(daemon->remove(token.c_str(), "OtherHost"), CORBA::NO_PERMISSION) << token;
    actd::Exclusions_var x;
    actd::StartedServers_var r;
    EXPECT_THROW(actd::Registrations_var(daemon->list(token.c_str(), x.out(), r.out())), CORBA::NO_PERMISSION)
        << token;
  }
  // wf_actreg without the daemon's state directory has no token to present.
  TestDir elsewhere;
  // The command is pointed at an empty state directory, so it finds no token there and has to give
  // up with status 1.
  TestShell refused = test_sh("WF_ACTD_DIR=" + test_quote(elsewhere.path) + " " + kActreg + " add Evil /bin/true");
  EXPECT_EQ(1, refused.status);
  EXPECT_NE(std::string::npos, refused.out.find("only the daemon's user")) << refused.out;
  // The refused add left nothing behind, and the refused remove did not take OtherHost away.
  EXPECT_THROW(bindHost(":Evil"), CORBA::OBJECT_NOT_EXIST);
  flowhost_var other = bindHost("wf_1:OtherHost");  // still registered
  EXPECT_EQ("OtherHost", get(other, "server"));
  struct stat sb;
  ASSERT_EQ(0, stat((svc.dir + "/actd/token").c_str(), &sb));
  // The mask drops the file type bits and leaves the permissions: just the owner may read or write
  // the token.
  EXPECT_EQ(0600u, sb.st_mode & 0777);
  ASSERT_EQ(0, stat((svc.dir + "/actd").c_str(), &sb));
  EXPECT_EQ(0700u, sb.st_mode & 0777);
}

TEST_F(Actd, ACommandRegisteredByAnotherLocalUserIsRefused) {
  if (geteuid() != 0 || !getpwnam("nobody")) GTEST_SKIP() << "needs root and the user nobody";
  chmod(svc.dir.c_str(), 0755);  // only the daemon's own directory keeps nobody out
  std::string proof = svc.dir + "/ran-as-nobody";
  std::string cmd = "runuser -u nobody -- env WF_ACTD_DIR=" + test_quote(svc.dir + "/actd") + " WF_ACTD_PORT=" +
                    std::to_string(svc.actdPort) + " " + kActreg + " ";
  // Once started, the registered command would write its user into the proof file. The bind to
  // :Evil below gives it that chance, and the empty proof shows that it did not run.
  TestShell add = test_sh(cmd + "add Evil /bin/sh -c " + test_quote("id > " + proof));
  EXPECT_NE(0, add.status) << add.out;
  TestShell listing = test_sh(cmd + "list");
  EXPECT_NE(0, listing.status);
  EXPECT_EQ(std::string::npos, listing.out.find(kServer)) << listing.out;
  EXPECT_THROW(bindHost(":Evil"), CORBA::OBJECT_NOT_EXIST);
  EXPECT_EQ("", test_readFile(proof));
  EXPECT_EQ(std::string::npos, list().out.find("Evil"));
}

TEST(ActdStateDir, TheDaemonRefusesADirectoryOfAnotherUser) {
  struct passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || !nobody) GTEST_SKIP() << "needs root and the user nobody";
  TestDir tmp;
  std::string foreign = tmp.path + "/actd";
  // The directory is open to everyone and the daemon runs as root here, so access rights do not
  // stand in its way; the refusal rests on the owner alone.
  ASSERT_EQ(0, mkdir(foreign.c_str(), 0777));
  ASSERT_EQ(0, chown(foreign.c_str(), nobody->pw_uid, nobody->pw_gid));
  TestShell run = test_sh(TEST_BIN("src/platform/corba/wf_actd") + " -p " + std::to_string(test_closedPort()) +
                          " -d " + test_quote(foreign));
  EXPECT_EQ(1, run.status);
  EXPECT_NE(std::string::npos, run.out.find("is not a directory of this user")) << run.out;
  // The refusal comes before a token is written, so no token lands in a directory that another
  // user controls.
  EXPECT_EQ("", test_readFile(foreign + "/token"));
}

TEST_F(Actd, APatternStartsNoMoreServersThanTheBoundAndConcurrentBindsKeepIt) {
  restartDaemonWith({{"WF_ACTD_MAX_SERVERS", "2"}});
  const int kBinds = 5;
  std::atomic<int> started{0}, limited{0};
  std::vector<std::thread> binds;
  for (int i = 1; i <= kBinds; ++i) {
    // The number is captured by value because the loop goes on while the threads run; the counters
    // are shared and therefore atomic. Each thread catches CORBA exceptions itself, since one that
    // left it would end the whole test process. A bind that fails for another reason enters
    // neither counter, and the sums below then do not match.
    binds.emplace_back([&, i]() {
      try {
        flowhost_var b = bindHost("wf_1:TestHost" + std::to_string(i));
        ++started;
      } catch (const CORBA::IMP_LIMIT&) {
        ++limited;
      } catch (const CORBA::Exception&) {
      }
    });
  }
  for (std::thread& t : binds) t.join();
  EXPECT_EQ(2, started.load());
  // With a bound of 2, five binds at once must give two servers and three refusals.
  EXPECT_EQ(kBinds - 2, limited.load());
  EXPECT_EQ(2u, count(svc.daemonLog(), "started TestHost")) << svc.daemonLog();
  EXPECT_NE(std::string::npos, svc.daemonLog().find("WF_ACTD_MAX_SERVERS"));
  // Another registration has a bound of its own; an ended server frees its place.
  flowhost_var other = bindHost("wf_1:OtherHost");
  TestShell listing = list();
  std::string::size_type at = listing.out.find("running TestHost");
  ASSERT_NE(std::string::npos, at) << listing.out;
  // Which two names won the race is not known beforehand, so one is taken from the listing. The
  // offset 8 skips "running ", and the name ends at the next blank.
  std::string name = listing.out.substr(at + 8, listing.out.find(' ', at + 8) - at - 8);
  flowhost_var one = bindHost("wf_1:" + name);
  pid_t pid = pidOf(one);
  kill(pid, SIGKILL);
  // The place becomes free only when the daemon has seen the end; an earlier bind to TestHost9
  // could still meet the bound.
  ASSERT_TRUE(waitEnded(name, pid)) << svc.daemonLog();
  flowhost_var more = bindHost("wf_1:TestHost9");
  EXPECT_EQ("TestHost9", get(more, "server"));
}

TEST_F(Actd, AServerIsStartedWithTheSettingsAndDirectoryOfItsRegistration) {
  // These variables belong to the daemon alone. Both passwords contain the word "secret", as does
  // the one in the shell below, so a single search finds a leak from either side.
  restartDaemonWith({{"WF_DB_PASSWORD", "daemon-secret"}, {"WFCONFIG", "/daemon/"}, {"PGPASSWORD", "pg-secret"},
                     {"WF_DAEMON_ONLY", "1"}});
  TestDir work;
  // The program is registered as ./srv, which exists only in this directory, so a start from
  // elsewhere would not find it.
  ASSERT_EQ(0, symlink(kServer.c_str(), (work.path + "/srv").c_str()));
  std::string shell = "cd " + test_quote(work.path) + " && env WFCONFIG=/shell/ LM_CONFIGPATH=/shell/lm " +
                      "WF_DB_PASSWORD=shell-secret WF_DB_PASSWORD_FILE=/shell/pw " + kActreg;
  TestShell added = test_sh(shell + " add EnvHost ./srv flowhost");
  ASSERT_EQ(0, added.status) << added.out;
  // Variables given with -e take the place of those in the shell: GivenHost gets its own WFCONFIG
  // and no LM_CONFIGPATH.
  ASSERT_EQ(0, test_sh(shell + " add -e WFCONFIG=/given/ -e WF_X=1 GivenHost ./srv flowhost").status);
  // A password is refused as a setting; the message points to the variable that names a password
  // file instead.
  TestShell secret = test_sh(shell + " add -e WF_DB_PASSWORD=x Secret ./srv flowhost");
  EXPECT_EQ(1, secret.status);
  EXPECT_NE(std::string::npos, secret.out.find("WF_DB_PASSWORD_FILE")) << secret.out;

  // An empty want means that the server must not have the variable. EnvHost gets the shell's paths
  // but neither the shell's password nor the daemon's own variables.
  struct Case {
    const char* server;
    const char* var;
    std::string want;
  } cases[] = {
      {"EnvHost", "env:WFCONFIG", "/shell/"},
      {"EnvHost", "env:LM_CONFIGPATH", "/shell/lm"},
      {"EnvHost", "env:WF_DB_PASSWORD_FILE", "/shell/pw"},
      {"EnvHost", "env:WF_DB_PASSWORD", ""},
      {"EnvHost", "env:PGPASSWORD", ""},
      {"EnvHost", "env:WF_DAEMON_ONLY", ""},
      {"EnvHost", "cwd", work.path},
      {"EnvHost", "server", "EnvHost"},
      {"GivenHost", "env:WFCONFIG", "/given/"},
      {"GivenHost", "env:WF_X", "1"},
      {"GivenHost", "env:LM_CONFIGPATH", ""},
  };
  for (const Case& c : cases) {
    flowhost_var h = bindHost(std::string("wf_1:") + c.server);
    EXPECT_EQ(c.want, get(h, c.var)) << c.server << " " << c.var;
    // Searches the complete environment of the process, which also covers variables that the cases
    // do not name.
    std::string environ = test_readFile("/proc/" + std::to_string(pidOf(h)) + "/environ");
    EXPECT_EQ(std::string::npos, environ.find("secret")) << c.server;
  }
  TestShell listing = list();
  // The relative ./srv was turned into a full path when it was registered.
  EXPECT_NE(std::string::npos, listing.out.find("EnvHost " + work.path + "/srv flowhost\n")) << listing.out;
  EXPECT_NE(std::string::npos, listing.out.find("    directory " + work.path + "\n")) << listing.out;
  EXPECT_NE(std::string::npos, listing.out.find("    WFCONFIG=/shell/\n")) << listing.out;
  EXPECT_EQ(std::string::npos, listing.out.find("secret")) << listing.out;
  EXPECT_EQ(std::string::npos, test_readFile(svc.dir + "/actd/state").find("secret"));
}

TEST_F(Actd, ANameThatRanOnceRunsAgain) {
  // The server removes its own name, as at a partition's end: no second
  // copy while it runs, a fresh start once it has ended.
  flowhost_var h = bindHost("wf_6:TestHost6");
  pid_t first = pidOf(h);
  // This removes the registration while the process runs on, which is why the next bind is refused
  // although a server exists.
  EXPECT_EQ(1, h->put("shutdown", ""));
  EXPECT_THROW(bindHost("wf_6:TestHost6"), CORBA::OBJECT_NOT_EXIST);
  EXPECT_NE(std::string::npos, list().out.find("excluded TestHost6 (while its server, pid " + std::to_string(first)))
      << list().out;
  kill(first, SIGKILL);
  ASSERT_TRUE(waitEnded("TestHost6", first)) << svc.daemonLog();
  flowhost_var again = bindHost("wf_6:TestHost6");
  pid_t second = pidOf(again);
  EXPECT_NE(first, second);
  EXPECT_EQ(std::string::npos, list().out.find("excluded TestHost6"));

  // Also when it ends while the daemon is down.
  EXPECT_EQ(1, again->put("shutdown", ""));
  // The daemon goes first, so it cannot watch the server end and has to find out after its
  // restart. The wait below therefore looks at the process and not at the daemon's log.
  svc.stopDaemon();
  kill(second, SIGKILL);
  ASSERT_TRUE(test_waitFor(20000, [](void* p) { return !test_processExists(*static_cast<pid_t*>(p)); }, &second));
  std::string err;
  ASSERT_TRUE(svc.startDaemon(err)) << err;
  flowhost_var third = bindHost("wf_6:TestHost6");
  EXPECT_NE(second, pidOf(third));

  // The operator's exclusion is listed, and removing it lets the pattern start the name.
  EXPECT_EQ(0, svc.actreg({"rm", "TestHost5"}));
  EXPECT_NE(std::string::npos, list().out.find("excluded TestHost5 (until it is added or removed again)"));
  EXPECT_THROW(bindHost("wf_5:TestHost5"), CORBA::OBJECT_NOT_EXIST);
  EXPECT_EQ(0, svc.actreg({"rm", "TestHost5"}));
  flowhost_var five = bindHost("wf_5:TestHost5");
  EXPECT_EQ("TestHost5", get(five, "server"));
}

TEST_F(Actd, AServersOutputLogIsCappedAndThePreviousOneKept) {
  restartDaemonWith({{"WF_ACTD_LOG_MAX_BYTES", "20000"}});
  flowhost_var h = bindHost("wf_1:TestHost1");
  EXPECT_EQ(0, h->put("print", "50000"));
  std::string log = svc.dir + "/actd/logs/TestHost1.log";
  // The kept file is larger than the 20000 bytes allowed because the server printed 50000 in one
  // go: the limit decides when a log is moved, not its size at that moment.
  ASSERT_TRUE(test_waitFor(10000, [](void* p) {
    return test_readFile(*static_cast<std::string*>(p) + ".1").size() > 20000;
  }, &log)) << svc.daemonLog();
  // The server was not restarted, so its output has to reach the new file without its help.
  EXPECT_EQ(0, h->put("say", "after the move"));
  std::string fresh = test_readFile(log);
  EXPECT_LE(fresh.size(), 20000u);
  EXPECT_NE(std::string::npos, fresh.find("after the move\n")) << fresh.size();
  // The next move replaces the kept file; no third file appears.
  EXPECT_EQ(0, h->put("print", "30000"));
  ASSERT_TRUE(test_waitFor(10000, [](void* p) {
    return test_readFile(*static_cast<std::string*>(p) + ".1").find("after the move") != std::string::npos;
  }, &log)) << svc.daemonLog();
  EXPECT_EQ("", test_readFile(log + ".2"));
  // The same pid at the end shows that the log was moved twice without a restart.
  EXPECT_EQ(pidOf(h), pidOf(flowhost_var(bindHost("wf_1:TestHost1"))));
}

}  // namespace
