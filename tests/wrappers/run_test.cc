// Whole runs of the wrapper servers with real processes on 127.0.0.1:
// omniNames, the activation daemon that starts the servers, a SQLite
// database from the schema, and a fake engine in this process, registered
// in the naming service, that records the reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "ExtApps/Wrapper/Wrapper_idl.h"
#include "flowhost/flowhost_idl.h"
#include "platform/corba/naming.h"
#include "platform/db/esql.h"
#include "tests/platform_corba/services.h"
#include "tests/wrappers/helpers.h"

namespace {

class FakeEngine : public flowhostBOAImpl {
 public:
  FakeEngine() : flowhostBOAImpl("", nullptr) {}
  void startwf(CORBA::Long, CORBA::Long, CORBA::Long) override {}
  char* get(const char* variable) override {
    std::lock_guard<std::mutex> lock(mu);
    gets.push_back(variable);
    return CORBA::string_dup(std::string(variable) == "STORE" ? store.c_str() : "");
  }
  CORBA::Short put(const char* variable, const char* activity) override {
    std::lock_guard<std::mutex> lock(mu);
    puts.push_back(std::string(variable) + "|" + activity);
    return 0;
  }
  std::vector<std::string> reports() {
    std::lock_guard<std::mutex> lock(mu);
    return puts;
  }
  std::mutex mu;
  std::string store = "Hamburg";
  std::vector<std::string> gets, puts;
};

const char* const kPrograms[] = {"WrapperWM_Notify", "WrapperWM_Order", "WrapperWM_Ware", "WrapperDepotFinder"};
const char* const kServers[] = {"WrapperWM_NOTIFY", "WrapperWM_ORDER", "WrapperWM_WARE", "WrapperDEPOTFINDER"};

class WrapperRun : public ::testing::Test {
 protected:
  void SetUp() override {
    home = dir.path;
    std::string connect = "sqlite3://db=" + home + "/wf.db timeout=5";
    setenv("WF_DB_CONNECT", connect.c_str(), 1);
    setenv("WF_WRAPPER_PICK", "2", 1);  // the pick's k is 2 modulo the count
    // SQLite ignores the account; the servers still name the user, never the password.
    setenv("WF_DB_USER", "wfuser", 1);
    setenv("WF_DB_PASSWORD", "sekret42", 1);
    ASSERT_EQ(0, esql_connect(connect, "", ""));
    ASSERT_EQ(0, esql_exec_script(test_readFile(std::string(WF_SOURCE_DIR) + "/db/schema.sqlite.sql")));
    ASSERT_EQ(0, esql_commit());
    std::string err;
    ASSERT_TRUE(svc.start(err)) << err;
    for (int i = 0; i < 4; ++i)
      ASSERT_EQ(0, svc.actreg({"add", kServers[i], TEST_BIN("src/ExtApps/Wrapper/") + kPrograms[i]}));
    corba_impl_is_ready("flowhost7_20_1", 0);
    CORBA::Object_var self = engine._reference();
    CosNaming::NamingContext_var ctx = corba_nameService();
    ASSERT_FALSE(CORBA::is_nil(ctx));
    corba_nsBind(ctx, corba_nsName("flowhost7_20_1"), self);
  }
  void TearDown() override {
    svc.stop();
    esql_rollback_release();
  }

  static void sql(const char* statement, esql_vars vars = {}) {
    ASSERT_EQ(0, esql_exec(statement, vars)) << esql_status.message;
  }
  static void actor(int id, const char* name, const char* role) {
    sql("insert into actors(id,name) values (:b0,:b1)", {id, name});
    if (role) sql("insert into rollenzuordnung(rollenname,mitarbeiterid) values (:b0,:b1)", {role, id});
  }

  // The engine's oneway start, with the struct alone.
  void start(const char* server, const char* type, const char* inst, const char* part, const char* role = "") {
    ASSERT_EQ(0, esql_commit());
    CORBA::Object_var obj = corba_bindObject((std::string(":") + server).c_str(), "");
    i2wrapper v;
    v.WFType = type;
    v.WFInst = inst;
    v.WFEng = part;
    v.aname = "ACT";
    v.datalink = "/link";
    v.server = "enginehost";
    v.rolle = role;
    CORBA::Request_var req = obj->_request("start");
    req->add_in_arg() <<= v;
    req->send_oneway();
    ASSERT_EQ(nullptr, req->env()->exception());
  }
  std::string waitEndBriefly(const std::string& server) {
    std::regex ended(server + " \\(pid [0-9]+\\) ended");
    usleep(200000);
    std::string log = svc.daemonLog();
    return std::regex_search(log, ended) ? "ended" : "";
  }
  bool logHas(const std::string& server, const std::string& text) {
    return svc.serverLog(server).find(text) != std::string::npos;
  }

  TestDir dir;  // removed after everything below
  std::string home;
  TestServices svc;
  FakeEngine engine;
};

using Reports = std::vector<std::string>;

TEST_F(WrapperRun, NotifyTakesAnActorChosenInAdvanceAndDeletesThem) {
  sql("insert into act2url(activityname,href) values (:b0,:b1)", {"NOTIFY_ACT", "http://w/notify"});
  for (const char* name : {"anna", "bert"})
    sql("insert into activity_tmp(workflow_type,workflow_id,activityname,actorname) values (:b0,:b1,:b2,:b3)",
        {7, 20, "NOTIFY_ACT", name});
  sql("insert into activity_tmp(workflow_type,workflow_id,activityname,actorname) values (:b0,:b1,:b2,:b3)",
      {7, 21, "NOTIFY_ACT", "other"});
  actor(1, "carl", "CLERK");
  // k = 2 mod 2: the first row of the cursor.
  std::string want = test_rows(
      "select actorname  from activity_tmp where ((workflow_type=:b0 and workflow_id=:b1) and activityname=:b2)",
      {7, 20, "NOTIFY_ACT"});
  want = want.substr(0, want.find(';'));
  start("WrapperWM_NOTIFY", "7", "20", "1", "CLERK");
  ASSERT_EQ("0", test_serverEnd(svc, "WrapperWM_NOTIFY")) << svc.serverLog("WrapperWM_NOTIFY");
  EXPECT_EQ((Reports{"COUNT=1|WM_NOTIFY", "_OK|WM_NOTIFY"}), engine.reports());
  EXPECT_EQ(want + "|NOTIFY_ACT|UNKNOWN|NOTIFY_ACT|(7,20,1)|100|STARTED|http://w/notify?wftype=7&wfid=20&pid=1|1.0",
            test_rows("select username || '|' || name || '|' || customer || '|' || description || '|' || workflow || '|' "
                 "|| priority || '|' || status || '|' || href || '|' || "
                 "(julianday(deadline) - julianday(start_time)) from activity"));
  EXPECT_EQ("other", test_rows("select actorname from activity_tmp"));
  std::string log = svc.serverLog("WrapperWM_NOTIFY");
  for (const char* line : {"WM_Notify: impl_is_ready\n", "\nActivity WM_Notify started for Workflowtype 7, WorkflowID 20\n",
                           "Object Name of WF-Engine is: flowhost7_20_1\n", "WM_Notify: Connect to database as wfuser.\n",
                           "WM_Notify: Searching URL for NOTIFY_ACT.\nWM_Notify: Back from database.\n"
                           "WM_Notify: href=http://w/notify\n",
                           "WM_Notify: Number of possible actors with role CLERK: 2\n",
                           "WM_Notify: Actor found.\nActivity WM_Notify finished. Result: COUNT=1\n"})
    EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
  EXPECT_EQ(std::string::npos, log.find("server exiting")) << log;
  EXPECT_EQ(std::string::npos, log.find("sekret42")) << log;
}

// The role's cursor gives the actor (k = 2 of three: its third row); a
// role nobody has falls back to all actors.
TEST_F(WrapperRun, OrderPicksInTheRoleOrAmongAllActors) {
  sql("insert into act2url(activityname,href) values (:b0,:b1)", {"NEWORDER_ACT", "http://w/order"});
  actor(1, "anna", "CLERK");
  actor(2, "bert", "CLERK");
  actor(3, "carl", "CLERK");
  actor(4, "dora", nullptr);
  actor(5, "emil", nullptr);
  std::string ofRole =
      test_rows("select name  from rollenzuordnung R ,actors A where (R.rollenname=:b0 and A.id=R.mitarbeiterid)", {"CLERK"});
  start("WrapperWM_ORDER", "7", "20", "1", "CLERK");
  ASSERT_EQ("0", test_serverEnd(svc, "WrapperWM_ORDER")) << svc.serverLog("WrapperWM_ORDER");
  EXPECT_EQ(ofRole.substr(ofRole.rfind(';') + 1), test_rows("select username from activity"));
  EXPECT_EQ("http://w/order?wftype=7&wfid=20&pid=1", test_rows("select href from activity"));

  // All five, k = 2: one fetch, then k + 1 more, so the actor is row k + 2.
  std::string all = test_rows("select name  from actors");
  sql("delete from activity");
  start("WrapperWM_ORDER", "7", "20", "1", "NOBODY");
  ASSERT_EQ("0", test_serverEnd(svc, "WrapperWM_ORDER", 2)) << svc.serverLog("WrapperWM_ORDER");
  std::vector<std::string> names;
  for (size_t b = 0, e; b <= all.size(); b = e + 1) {
    e = all.find(';', b);
    if (e == std::string::npos) e = all.size();
    names.push_back(all.substr(b, e - b));
  }
  ASSERT_EQ(5u, names.size());
  EXPECT_EQ(names[3], test_rows("select username from activity"));
  std::string log = svc.serverLog("WrapperWM_ORDER");
  EXPECT_NE(std::string::npos, log.find("WM_Order: Wrapper started.\nWM_Order: impl_is_ready\n")) << log;
  EXPECT_NE(std::string::npos, log.find("WM_Order: Number of possible actors with role NOBODY: 0\n"
                                        "WM_Order: Number of actors in company: 5\n")) << log;
  EXPECT_EQ((Reports{"COUNT=1|WM_ORDER", "_OK|WM_ORDER", "COUNT=1|WM_ORDER", "_OK|WM_ORDER"}), engine.reports());
  EXPECT_EQ(std::string::npos, log.find("sekret42")) << log;
}

// Three actors, k = 2: one fetch and three more, the last past the end,
// which leaves the third row's name as the actor.
TEST_F(WrapperRun, OrderAmongAllActorsKeepsTheLastRowPastTheEnd) {
  sql("insert into act2url(activityname,href) values (:b0,:b1)", {"NEWORDER_ACT", "http://w/order"});
  for (int id : {1, 2, 3}) actor(id, id == 1 ? "anna" : id == 2 ? "bert" : "carl", nullptr);
  std::string all = test_rows("select name  from actors");
  start("WrapperWM_ORDER", "7", "20", "1", "NOBODY");
  ASSERT_EQ("0", test_serverEnd(svc, "WrapperWM_ORDER")) << svc.serverLog("WrapperWM_ORDER");
  EXPECT_EQ(all.substr(all.rfind(';') + 1), test_rows("select username from activity"));
}

TEST_F(WrapperRun, WareAsksTheEngineForTheStoreOfItsUrl) {
  sql("insert into act2url(activityname,href) values (:b0,:b1)", {"DEMANDWARE_ACT", "http://w/ware"});
  actor(1, "anna", "STOCK");
  engine.store = "Hamburg Nord";
  start("WrapperWM_WARE", "7", "20", "1", "STOCK");
  ASSERT_EQ("0", test_serverEnd(svc, "WrapperWM_WARE")) << svc.serverLog("WrapperWM_WARE");
  EXPECT_EQ("anna|http://w/ware?wftype=7&wfid=20&pid=1&store=Hamburg Nord",
            test_rows("select username || '|' || href from activity"));
  EXPECT_EQ((Reports{"COUNT=1|WM_WARE", "_OK|WM_WARE"}), engine.reports());
  EXPECT_TRUE(logHas("WrapperWM_WARE", "WM_Ware: Get next store from workflow engine.\n"
                                       "WM_Ware: Next store is Hamburg Nord\n"));
  EXPECT_FALSE(logHas("WrapperWM_WARE", "Connect to database as"));
}

// No actor at all: nothing to write, the run still reports.
TEST_F(WrapperRun, WorklistRunWithoutActorsWritesNothingAndReports) {
  start("WrapperWM_NOTIFY", "7", "20", "1", "CLERK");
  ASSERT_EQ("0", test_serverEnd(svc, "WrapperWM_NOTIFY")) << svc.serverLog("WrapperWM_NOTIFY");
  EXPECT_EQ("", test_rows("select username from activity"));
  EXPECT_EQ((Reports{"COUNT=1|WM_NOTIFY", "_OK|WM_NOTIFY"}), engine.reports());
}

TEST_F(WrapperRun, DepotFinderChoosesOneStoreAndMarksItsOrders) {
  sql("insert into PRODUCTS(ID,STORE) values (:b0,:b1)", {100, "Berlin"});
  sql("insert into PRODUCTS(ID,STORE) values (:b0,:b1)", {101, "Hamburg"});
  struct {
    int wfid, product;
    const char* state;
  } orders[] = {{20, 100, "NEW"}, {20, 101, "NEW"}, {20, 100, "PRO"}, {20, 101, "XXX"}, {21, 100, "NEW"}};
  for (const auto& o : orders)
    sql("insert into ORDERS(WFTYPE,WFID,PRODUCTID,STATE) values (:b0,:b1,:b2,:b3)", {7, o.wfid, o.product, o.state});
  start("WrapperDEPOTFINDER", "7", "20", "1");
  ASSERT_EQ("0", test_serverEnd(svc, "WrapperDEPOTFINDER")) << svc.serverLog("WrapperDEPOTFINDER");
  Reports got = engine.reports();
  ASSERT_EQ(5u, got.size());
  std::string store = got[2].substr(6, got[2].find('|') - 6);
  ASSERT_TRUE(store == "Berlin" || store == "Hamburg") << got[2];
  EXPECT_EQ((Reports{"ALLDELIVERED=0|DEPOTFINDER", "NOTALLDELIVERED=1|DEPOTFINDER", "STORE=" + store + "|DEPOTFINDER",
                     "STOREFOUND=1|DEPOTFINDER", "_OK|DEPOTFINDER"}),
            got);
  int chosen = store == "Berlin" ? 100 : 101;
  EXPECT_EQ("PRO;PRO", test_rows("select STATE from ORDERS where WFID=20 and PRODUCTID=:b0", {chosen}));
  EXPECT_EQ("NEW", test_rows("select STATE from ORDERS where WFID=20 and STATE='NEW'"));
  EXPECT_EQ("NEW", test_rows("select STATE from ORDERS where WFID=21"));
  EXPECT_TRUE(logHas("WrapperDEPOTFINDER", ".....\nObject Name of WF-Engine is: flowhost7_20_1\n"
                                           "DepotFinder: Name Service initialized.\nDepotFinder: Engine bound.\n"));
  EXPECT_TRUE(logHas("WrapperDEPOTFINDER", "DepotFinder: Items to deliver: 2\n"));
  EXPECT_TRUE(logHas("WrapperDEPOTFINDER", "Activity DepotFinder finished. Result: STORE=" + store + "\n"));

  // The next run takes the other store, the one after it finds all delivered.
  start("WrapperDEPOTFINDER", "7", "20", "1");
  ASSERT_EQ("0", test_serverEnd(svc, "WrapperDEPOTFINDER", 2)) << svc.serverLog("WrapperDEPOTFINDER");
  start("WrapperDEPOTFINDER", "7", "20", "1");
  ASSERT_EQ("0", test_serverEnd(svc, "WrapperDEPOTFINDER", 3)) << svc.serverLog("WrapperDEPOTFINDER");
  got = engine.reports();
  ASSERT_EQ(13u, got.size());
  EXPECT_NE(got[2], got[7]);
  EXPECT_EQ((Reports{"NOTALLDELIVERED=0|DEPOTFINDER", "ALLDELIVERED=1|DEPOTFINDER", "_OK|DEPOTFINDER"}),
            Reports(got.begin() + 10, got.end()));
  EXPECT_TRUE(logHas("WrapperDEPOTFINDER", "Activity DepotFinder finished. Result: ALLDELIVERED=1\n"));
}

TEST_F(WrapperRun, DepotFinderStopsOnOrdersWithoutAStore) {
  sql("insert into ORDERS(WFTYPE,WFID,PRODUCTID,STATE) values (:b0,:b1,:b2,:b3)", {7, 20, 999, "NEW"});
  start("WrapperDEPOTFINDER", "7", "20", "1");
  EXPECT_EQ("8", test_serverEnd(svc, "WrapperDEPOTFINDER"));
  std::string log = svc.serverLog("WrapperDEPOTFINDER");
  const std::string stop = "DEBUG DepotFinder: Semantic failure!!!";  // the last text, without a line end
  EXPECT_TRUE(log.size() >= stop.size() && log.compare(log.size() - stop.size(), stop.size(), stop) == 0) << log;
  EXPECT_TRUE(engine.reports().empty());
}

TEST_F(WrapperRun, MissingEngineEndsTheRunWithStatusOne) {
  sql("insert into actors(id,name) values (:b0,:b1)", {1, "anna"});
  for (const char* server : {"WrapperWM_ORDER", "WrapperDEPOTFINDER"}) {
    start(server, "7", "99", "1");
    EXPECT_EQ("1", test_serverEnd(svc, server)) << svc.serverLog(server);
    EXPECT_TRUE(logHas(server, "Object Name of WF-Engine is: flowhost7_99_1\nNo engine object found ... exiting \n"))
        << svc.serverLog(server);
    EXPECT_FALSE(logHas(server, "Database connected.")) << svc.serverLog(server);
  }
  EXPECT_TRUE(engine.reports().empty());
}

// A server answers get, put and stop before its start; a start whose engine
// entry is stale meets a CORBA exception, prints it and keeps serving.
TEST_F(WrapperRun, ServerServesTrivialRequestsAndSurvivesACorbaException) {
  Wrapper_var w = corba_bind<Wrapper>(":WrapperWM_WARE", "");
  CORBA::String_var results;
  CORBA::String_var got = w->get("STORE", results.out(), "x");
  EXPECT_STREQ("", got.in());
  EXPECT_EQ(1, w->put("COUNT=1", "x"));
  w->stop();
  EXPECT_TRUE(logHas("WrapperWM_WARE", "\nWrapper: gestoppt!\n"));

  std::string dead = "corbaloc::127.0.0.1:" + std::to_string(test_closedPort()) + "/:flowhost7_30_1";
  CORBA::Object_var stale = corba_orb()->string_to_object(dead.c_str());
  CosNaming::NamingContext_var ctx = corba_nameService();
  corba_nsBind(ctx, corba_nsName("flowhost7_30_1"), stale);
  start("WrapperWM_WARE", "7", "30", "1");
  bool seen = false;
  for (int k = 0; k < 500 && !seen; ++k) {
    seen = logHas("WrapperWM_WARE", "Corba exception occured\nCORBA::");
    if (!seen) usleep(20000);
  }
  EXPECT_TRUE(seen) << svc.serverLog("WrapperWM_WARE");
  EXPECT_EQ(1, w->put("still", "there"));
  EXPECT_EQ("", waitEndBriefly("WrapperWM_WARE")) << svc.daemonLog();
}

}  // namespace
