// The order-processing workflow end to end: the engine server started by
// flowctl dispatches its automatic activities to the real wrapper servers,
// which write the worklist, mark the orders and report back through put
// until the workflow reaches its exit.
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

#include "flowhost/flowhost_idl.h"
#include "platform/corba/naming.h"
#include "platform/db/esql.h"
#include "tests/flowhost/run.h"
#include "tests/platform_corba/services.h"
#include "tests/wrappers/helpers.h"

namespace {

// The input files are read from the source tree, and SetUp writes copies into the test's own
// directory, so a run leaves the examples unchanged.
const std::string kFixture = std::string(WF_SOURCE_DIR) + "/examples/orders";

// Each test gets its own directory, database and daemon. SetUp keeps a strict order: files and
// environment first, then schema and rows, then the commit, and only then the services, because a
// started process takes over the environment as it is at that moment.
class OrderApplication : public ::testing::Test {
 protected:
  void SetUp() override {
    home = dir.path;
    for (const char* f : {"ORDERS_AC", "ORDERS_SC"}) std::ofstream(home + "/" + f) << test_readFile(kFixture + "/" + f);
    std::ofstream(home + "/WF8.config") << std::regex_replace(test_readFile(kFixture + "/WF8.config.in"),
                                                              std::regex("@HOME@"), home);
    // The test's own connection and WF_DB_CONNECT get the same string, so both name the one wf.db
    // under home.
    std::string connect = "sqlite3://db=" + home + "/wf.db timeout=5";
    setenv("WFCONFIG", home.c_str(), 1);
    setenv("WF_FLOWHOST_PAUSE_MS", "0", 1);
    setenv("WF_DB_CONNECT", connect.c_str(), 1);
    setenv("WF_WRAPPER_PICK", "0", 1);
    // The log manager's files go to home.
    setenv("LM_CONFIGPATH", (home + "/lm").c_str(), 1);
    mkdir((home + "/lm").c_str(), 0700);
    std::ofstream(home + "/lm/lm.cfg") << "DIRECTORY = " << home << "\n";
    ASSERT_EQ(0, esql_connect(connect, "", ""));
    ASSERT_EQ(0, esql_exec_script(test_readFile(std::string(WF_SOURCE_DIR) + "/db/schema.sqlite.sql")));
    const char* urls[][2] = {{"NOTIFY_ACT", "http://w/notify"}, {"DEMANDWARE_ACT", "http://w/ware"}};
    for (auto& u : urls) ASSERT_EQ(0, esql_exec("insert into act2url(activityname,href) values (:b0,:b1)", {u[0], u[1]}));
    ASSERT_EQ(0, esql_exec("insert into actors(id,name) values (1,'anna')"));
    ASSERT_EQ(0, esql_exec("insert into rollenzuordnung(rollenname,mitarbeiterid) values ('CLERK',1)"));
    ASSERT_EQ(0, esql_exec("insert into PRODUCTS(ID,STORE) values (100,'Berlin')"));
    // Type 8 and id 20 are the values later given to flowctl. Product 100 leads to the store
    // Berlin, which the test expects in the href of DEMANDWARE_ACT.
    ASSERT_EQ(0, esql_exec("insert into ORDERS(WFTYPE,WFID,PRODUCTID,STATE) values (8,20,100,'NEW')"));
    // Other connections do not see uncommitted rows, and an open write transaction would keep them
    // from writing to the SQLite file.
    ASSERT_EQ(0, esql_commit());
    std::string err;
    ASSERT_TRUE(svc.start(err)) << err;
    ASSERT_EQ(0, svc.actreg({"add", "flowhost*", TEST_BIN("src/flowhost/flowhost")}));
    // Each entry is program:server. "WM_Notify:WM_NOTIFY" registers the server WrapperWM_NOTIFY
    // with the program WrapperWM_Notify, so the two names differ only in case.
    for (const char* p : {"WM_Notify:WM_NOTIFY", "DepotFinder:DEPOTFINDER", "WM_Ware:WM_WARE"}) {
      std::string s(p);
      std::string program = "Wrapper" + s.substr(0, s.find(':'));
      ASSERT_EQ(0, svc.actreg({"add", "Wrapper" + s.substr(s.find(':') + 1),
                               TEST_BIN("src/ExtApps/Wrapper/") + program}));
    }
  }
  // The services stop before the connection is released, and both happen before the members are
  // destroyed, so the directory still exists while they shut down.
  void TearDown() override {
    svc.stop();
    esql_rollback_release();
  }
  TestDir dir;  // removed after everything below
  std::string home;
  TestServices svc;
};

TEST_F(OrderApplication, ActivitiesRunThroughTheWrapperServersToTheExit) {
  RunResult ctl = run_command(TEST_BIN("src/flowhost/flowctl") + " 127.0.0.1 8 20 1 2>&1");
  ASSERT_EQ(ctl.status, 0) << ctl.out;
  // A zero status of flowctl does not show that the workflow is finished. This waits for the
  // engine to end, so that the rows read below are final.
  ASSERT_EQ("0", test_serverEnd(svc, "flowhost8_20_1")) << svc.daemonLog() << svc.serverLog("flowhost8_20_1");
  for (const char* server : {"WrapperWM_NOTIFY", "WrapperDEPOTFINDER", "WrapperWM_WARE"})
    EXPECT_EQ("0", test_serverEnd(svc, server)) << server;
  // Descending names put NOTIFY_ACT before DEMANDWARE_ACT; without the "order by" the order of the
  // rows would not be fixed.
  EXPECT_EQ("anna|NOTIFY_ACT|http://w/notify?wftype=8&wfid=20&pid=1;"
            "anna|DEMANDWARE_ACT|http://w/ware?wftype=8&wfid=20&pid=1&store=Berlin",
            test_rows("select username || '|' || name || '|' || href from activity order by name desc"));
  EXPECT_EQ("PRO", test_rows("select STATE from ORDERS"));
  std::string log = svc.serverLog("WrapperWM_NOTIFY");
  EXPECT_NE(log.find("WM_Notify: Number of possible actors with role CLERK: 1\n"), std::string::npos) << log;
}

// A store whose name holds an update item of its own is not reported: the
// depot finder aborts, and the workflow does not reach its exit.
TEST_F(OrderApplication, StoreNameCannotEndTheWorkflow) {
  // Reported as it stands, "STORE=X#WF_EXIT_ACT_DONE=1" would split at "#" into two items, the
  // second of which sets the exit flag.
  ASSERT_EQ(0, esql_exec("update PRODUCTS set STORE='X#WF_EXIT_ACT_DONE=1'"));
  ASSERT_EQ(0, esql_commit());
  RunResult ctl = run_command(TEST_BIN("src/flowhost/flowctl") + " 127.0.0.1 8 20 1 2>&1");
  ASSERT_EQ(ctl.status, 0) << ctl.out;
  // Waiting for status 3 also makes sure that the depot finder is done before the engine is asked
  // for its state.
  ASSERT_EQ("3", test_serverEnd(svc, "WrapperDEPOTFINDER")) << svc.serverLog("WrapperDEPOTFINDER");
  CORBA::Object_var obj = corba_nsResolveName("flowhost8_20_1");
  flowhost_var engine = flowhost::_narrow(obj);
  ASSERT_FALSE(CORBA::is_nil(engine)) << svc.daemonLog();
  // The String_var owns the returned string and frees it. "0" shows that the part after "#" never
  // reached the engine as an item.
  CORBA::String_var done = engine->get("WF_EXIT_ACT_DONE");
  EXPECT_STREQ("0", done.in()) << svc.serverLog("flowhost8_20_1");
  EXPECT_EQ("NEW", test_rows("select STATE from ORDERS"));
  EXPECT_FALSE(std::regex_search(svc.daemonLog(), std::regex("flowhost8_20_1 \\(pid [0-9]+\\) ended")))
      << svc.daemonLog();
}

}  // namespace
