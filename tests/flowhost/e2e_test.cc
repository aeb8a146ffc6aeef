// The first workflow run end to end, with real processes on 127.0.0.1:
// omniNames, the activation daemon, a SQLite database, installoc, flowctl,
// the engine server started by the daemon and the layer's test wrapper
// server for the workflow's automatic activity.
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

#include "flowhost/flowhost_idl.h"
#include "platform/corba/naming.h"
#include "tests/platform_corba/services.h"
#include "tests/flowhost/probe.h"
#include "tests/flowhost/run.h"

namespace {

const std::string kFixture = std::string(WF_FIXTURES) + "/e2e";
const std::string kFlowhost = TEST_BIN("src/flowhost/flowhost");
const std::string kFlowctl = TEST_BIN("src/flowhost/flowctl");
const std::string kInstalloc = TEST_BIN("src/wfq_implicit/installoc");
const std::string kTestServer = TEST_BIN("tests/platform_corba/wf_test_server");

std::string substituted(const std::string &path, const std::string &home) {
  return std::regex_replace(test_readFile(path), std::regex("@HOME@"), home);
}

// The test directory holds the charts, the configuration, the worklist
// table and a command that records its arguments; the services' children
// inherit the settings that point there.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/wf_e2e_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home = tmpl;
    for (const char *f : {"E2E_AC", "E2E_SC"}) std::ofstream(home + "/" + f) << test_readFile(kFixture + "/" + f);
    std::ofstream(home + "/WF7.config") << substituted(kFixture + "/WF7.config.in", home);
    // It takes a second, so that a get can arrive while the engine's pass
    // is still inside it.
    std::ofstream(home + "/record.sh") << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done >" << home
                                       << "/args\ntouch " << home << "/running\nsleep 1\n";
    chmod((home + "/record.sh").c_str(), 0755);
    std::ofstream(home + "/queryLookup.tbl") << "WM;" << home << "/record.sh\n";
    setenv("WFCONFIG", home.c_str(), 1);
    setenv("WF_WORKLIST_QUERY_TABLE", (home + "/queryLookup.tbl").c_str(), 1);
    setenv("WF_WRAPPER_DATA_LINK", "/e2e/link", 1);
    setenv("WF_FLOWHOST_PAUSE_MS", pauseMs, 1);
    // The log manager's files go to home.
    setenv("LM_CONFIGPATH", (home + "/lm").c_str(), 1);
    mkdir((home + "/lm").c_str(), 0700);
    std::ofstream(home + "/lm/lm.cfg") << "DIRECTORY = " << home << "\n";
    setenv("WF_DB_CONNECT", ("sqlite3://db=" + home + "/wf.db timeout=5").c_str(), 1);
    RunResult schema = run_command(TEST_BIN("src/platform/db/wf_dbschema") + " " + WF_SOURCE_DIR +
                                   "/db/schema.sqlite.sql 2>&1");
    ASSERT_EQ(schema.status, 0) << schema.out;
    std::string err;
    ASSERT_TRUE(svc.start(err)) << err;
    ASSERT_EQ(0, svc.actreg({"add", "flowhost*", kFlowhost}));
    ASSERT_EQ(0, svc.actreg({"add", "WrapperTEST", kTestServer, "wrapper"}));
  }
  void TearDown() override {
    svc.stop();
    std::string cmd = "rm -rf " + home;
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
  }

  static flowhost_ptr engine(const char *server) {
    CORBA::Object_var obj = corba_nsResolveName(server);
    return flowhost::_narrow(obj);
  }
  static std::string get(flowhost_ptr e, const char *var) {
    CORBA::String_var v = e->get(var);
    return v.in();
  }
  static flowhost_ptr waitEngine(const char *server) {
    for (int k = 0; k < 500; ++k) {
      flowhost_ptr e = engine(server);
      if (!CORBA::is_nil(e)) return e;
      usleep(20000);
    }
    return flowhost::_nil();
  }
  static bool waitFile(const std::string &path) {
    for (int k = 0; k < 500 && access(path.c_str(), F_OK) != 0; ++k) usleep(20000);
    return access(path.c_str(), F_OK) == 0;
  }
  std::string waitEnd(const std::string &server) {
    std::regex ended(server + " \\(pid [0-9]+\\) ended with status ([0-9]+)");
    for (int k = 0; k < 1000; ++k) {
      std::smatch m;
      std::string log = svc.daemonLog();
      if (std::regex_search(log, m, ended)) return m[1];
      usleep(20000);
    }
    return "";
  }
  std::string home;
  TestServices svc;
  const char *pauseMs = "0";  // the engine server's pause before its event loop
};

class EndToEndWithPause : public EndToEnd {
 protected:
  EndToEndWithPause() { pauseMs = "1500"; }
};

TEST_F(EndToEnd, WorkflowRunsFromInstallocToItsExit) {
  RunResult first = run_command(kInstalloc + " 7");
  EXPECT_EQ(first.status, 20) << first.out;
  RunResult second = run_command(kInstalloc + " 7");
  ASSERT_EQ(second.status, 21) << second.out;
  EXPECT_EQ(second.out, "getting id for this instance\n21\n");

  RunResult ctl = run_command(kFlowctl + " 127.0.0.1 7 21 1 2>&1");
  ASSERT_EQ(ctl.status, 0) << ctl.out;
  const char *server = "flowhost7_21_1";

  // Placeholder and worklist activities: the table's command got the
  // target's text as one word, and its condition is set.  A get sent while
  // the command runs waits for the end of the engine's pass, so it already
  // sees the condition.
  ASSERT_TRUE(waitFile(home + "/running")) << svc.serverLog(server);
  flowhost_var during = waitEngine(server);
  ASSERT_FALSE(CORBA::is_nil(during)) << svc.serverLog(server);
  EXPECT_EQ(get(during, "WM_NOTE_ACT_DATA_WRITTEN"), "1");
  EXPECT_EQ(test_readFile(home + "/args"), "[note $(touch pwned); 'x\" `id`]\n[7]\n[21]\n[]\n[]\n[1]\n[NOTE_ACT]\n");

  // A second startwf starts no second engine thread.
  ASSERT_EQ(run_command(kFlowctl + " 127.0.0.1 7 21 1").status, 0);

  flowhost_var e = engine(server);
  ASSERT_FALSE(CORBA::is_nil(e));
  EXPECT_EQ(get(e, "COUNT"), "0");
  EXPECT_EQ(e->put("COUNT=1", "ANY"), 0);
  EXPECT_EQ(get(e, "COUNT"), "1");
  EXPECT_EQ(e->put("COUNT=5", "completed"), 0);
  EXPECT_EQ(e->put("_ENTER", "completed"), 0);
  EXPECT_EQ(get(e, "COUNT"), "1");
  EXPECT_EQ(get(e, "NO_SUCH_ITEM"), "");

  // The event starts the automatic activity: the wrapper gets the struct.
  EXPECT_EQ(e->put("_ENTER", "GO"), 0);
  EXPECT_EQ(probe_lastStart(":WrapperTEST"), "7|21|1|TEST_ACT|/e2e/link|" + probe_hostName() + "|||");

  // Its report lets the workflow reach the exit activity.
  EXPECT_EQ(e->put("_OK", "TEST"), 0);
  EXPECT_EQ(waitEnd(server), "0") << svc.daemonLog();

  std::string log = svc.serverLog(server);
  EXPECT_NE(log.find("siRegisterJava(): dummy function called"), std::string::npos);
  EXPECT_NE(log.find("startwf: the partition is already running, request refused"), std::string::npos);
  EXPECT_NE(log.find("\nFifo-Server: Sende TEST_OK=1 an WF-Engine\n"), std::string::npos);
  EXPECT_NE(log.find("activity E2E_AC:WF_EXIT_ACT started"), std::string::npos);
  EXPECT_EQ(log.find("server exiting"), std::string::npos);

  // The naming entry stays behind (a later run replaces it). The server
  // removed its name at the daemon; once it has ended, the registration
  // starts the partition again.
  CORBA::Object_var stale = corba_nsResolveName(server);
  EXPECT_FALSE(CORBA::is_nil(stale));
  EXPECT_NE(svc.daemonLog().find("flowhost7_21_1 (pid "), std::string::npos);
  EXPECT_NE(svc.daemonLog().find(") removed its name"), std::string::npos) << svc.daemonLog();
  RunResult again = run_command(kFlowctl + " 127.0.0.1 7 21 1 2>&1");
  EXPECT_EQ(again.status, 0) << again.out;
  std::string daemonLog = svc.daemonLog();
  EXPECT_NE(daemonLog.find("started flowhost7_21_1"), daemonLog.rfind("started flowhost7_21_1")) << daemonLog;
}

// A partition that the configuration does not hold: cm returns, and the
// server ends with status 1 after its messages.
TEST_F(EndToEnd, PartitionMissingFromConfigurationEndsWithStatusOne) {
  ASSERT_EQ(run_command(kFlowctl + " 127.0.0.1 7 20 9").status, 0);
  EXPECT_EQ(waitEnd("flowhost7_20_9"), "1") << svc.daemonLog();
  std::string log = svc.serverLog("flowhost7_20_9");
  EXPECT_NE(log.find("failed [didn't find myself], aborting"), std::string::npos) << log;
  EXPECT_NE(log.find("deactivating flowhost implemtation ...done\nserver exiting ... \n"), std::string::npos) << log;
}

// The ORB serves as soon as the server reported ready; startwf still waits
// for the end of the pause before the event loop.  (Partition 9 is not in
// the configuration, so the server ends once the partition starts.)
TEST_F(EndToEndWithPause, StartwfWaitsForThePause) {
  ASSERT_EQ(run_command(kFlowctl + " 127.0.0.1 7 20 9").status, 0);
  const std::string paused = "You have 30 secs time to start attach debugger\n";
  std::string log;
  for (int k = 0; k < 500 && log.find(paused) == std::string::npos; ++k) {
    usleep(20000);
    log = svc.serverLog("flowhost7_20_9");
  }
  ASSERT_NE(log.find(paused), std::string::npos) << log;
  EXPECT_EQ(log.find("Starting engine thread."), std::string::npos) << log;
  EXPECT_EQ(waitEnd("flowhost7_20_9"), "1") << svc.daemonLog();
  log = svc.serverLog("flowhost7_20_9");
  EXPECT_LT(log.find(paused), log.find("Starting engine thread.")) << log;
}

TEST(EngineServer, MissingNamingServiceEndsWithStatusOne) {
  std::string env = "WF_NAMING=127.0.0.1:" + std::to_string(test_closedPort()) + " WF_FLOWHOST_PAUSE_MS=0 ";
  RunResult r = run_command(env + kFlowhost + " 2>&1");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("failed to connect the Naming service ... exiting"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.rfind("create a thread filter\ninitializing this  workflow server process\n", 0), 0u) << r.out;
}

}  // namespace
