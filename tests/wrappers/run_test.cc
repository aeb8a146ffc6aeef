// Whole runs of the wrapper servers against the fake engine.
#include "tests/wrappers/fixture.h"

namespace {

// Two candidates for workflow 20 stand in activity_tmp. The run must use one of them and delete
// both, and must leave the row of workflow 21 alone.
TEST_F(WrapperRun, NotifyTakesAnActorChosenInAdvanceAndDeletesThem) {
  sql("insert into act2url(activityname,href) values (:b0,:b1)", {"NOTIFY_ACT", "http://w/notify"});
  for (const char* name : {"anna", "bert"})
    sql("insert into activity_tmp(workflow_type,workflow_id,activityname,actorname) values (:b0,:b1,:b2,:b3)",
        {7, 20, "NOTIFY_ACT", name});
  sql("insert into activity_tmp(workflow_type,workflow_id,activityname,actorname) values (:b0,:b1,:b2,:b3)",
      {7, 21, "NOTIFY_ACT", "other"});
  // carl holds the role but is no candidate. The log line expected below counts 2 possible actors,
  // the rows of activity_tmp, and not the single holder of CLERK.
  actor(1, "carl", "CLERK");
  // k = 2 mod 2: the first row of the cursor.
  std::string want = test_rows(
      "select actorname  from activity_tmp where ((workflow_type=:b0 and workflow_id=:b1) and activityname=:b2)",
      {7, 20, "NOTIFY_ACT"});
  // The query has no "order by", so the test reads the order from the database and does not assume
  // it. From "anna;bert" this keeps "anna"; with no ";" the whole string stays.
  want = want.substr(0, want.find(';'));
  start("WrapperWM_NOTIFY", "7", "20", "1", "CLERK");
  ASSERT_EQ("0", test_serverEnd(svc, "WrapperWM_NOTIFY")) << svc.serverLog("WrapperWM_NOTIFY");
  EXPECT_EQ((Reports{"COUNT=1|WM_NOTIFY", "_OK|WM_NOTIFY"}), engine.reports());
  // The last field is the deadline minus the start in days, so 1.0 means that the deadline is one
  // day after the start.
  EXPECT_EQ(want + "|NOTIFY_ACT|UNKNOWN|NOTIFY_ACT|(7,20,1)|100|STARTED|http://w/notify?wftype=7&wfid=20&pid=1|1.0",
            test_rows("select username || '|' || name || '|' || customer || '|' || description || '|' || workflow || '|' "
                 "|| priority || '|' || status || '|' || href || '|' || "
                 "(julianday(deadline) - julianday(start_time)) from activity"));
  EXPECT_EQ("other", test_rows("select actorname from activity_tmp"));
  std::string log = svc.serverLog("WrapperWM_NOTIFY");
  // Each text is searched from the beginning of the log, so only the lines within one text are
  // tied to an order, not the texts among themselves.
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
  // dora and emil are given no role. They cannot be picked for CLERK and count only when the run
  // falls back to all five actors.
  actor(4, "dora", nullptr);
  actor(5, "emil", nullptr);
  std::string ofRole =
      test_rows("select name  from rollenzuordnung R ,actors A where (R.rollenname=:b0 and A.id=R.mitarbeiterid)", {"CLERK"});
  start("WrapperWM_ORDER", "7", "20", "1", "CLERK");
  ASSERT_EQ("0", test_serverEnd(svc, "WrapperWM_ORDER")) << svc.serverLog("WrapperWM_ORDER");
  // With three holders and k = 2 the pick is the last row, which is the part after the last ";".
  EXPECT_EQ(ofRole.substr(ofRole.rfind(';') + 1), test_rows("select username from activity"));
  EXPECT_EQ("http://w/order?wftype=7&wfid=20&pid=1", test_rows("select href from activity"));

  // All five, k = 2: one fetch, then k + 1 more, so the actor is row k + 2.
  std::string all = test_rows("select name  from actors");
  // The first run's row has to go, or the query after the second run would return two names.
  sql("delete from activity");
  start("WrapperWM_ORDER", "7", "20", "1", "NOBODY");
  // The daemon's log still holds the end of the first run. Without the 2 this would return at
  // once, before the second run has written its row.
  ASSERT_EQ("0", test_serverEnd(svc, "WrapperWM_ORDER", 2)) << svc.serverLog("WrapperWM_ORDER");
  std::vector<std::string> names;
  // Splits at ";". For "a;b" b is 0, then 2; the second search finds nothing, so e becomes 3, and
  // b = 4 ends the loop.
  for (size_t b = 0, e; b <= all.size(); b = e + 1) {
    e = all.find(';', b);
    if (e == std::string::npos) e = all.size();
    names.push_back(all.substr(b, e - b));
  }
  ASSERT_EQ(5u, names.size());
  // With k = 2 the actor is row 4 counted from 1, which is index 3.
  EXPECT_EQ(names[3], test_rows("select username from activity"));
  std::string log = svc.serverLog("WrapperWM_ORDER");
  EXPECT_NE(std::string::npos, log.find("WM_Order: Wrapper started.\nWM_Order: impl_is_ready\n")) << log;
  EXPECT_NE(std::string::npos, log.find("WM_Order: Number of possible actors with role NOBODY: 0\n"
                                        "WM_Order: Number of actors in company: 5\n")) << log;
  // The fake engine collects the reports of both runs, so the pair appears twice.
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
  // Two fetches after the first reach row 3 and the next one finds no row, so the name fetched
  // last stays in place.
  EXPECT_EQ(all.substr(all.rfind(';') + 1), test_rows("select username from activity"));
}

// The store comes from the engine and not from the database. The wrapper adds it to the URL as one
// more parameter after pid.
TEST_F(WrapperRun, WareAsksTheEngineForTheStoreOfItsUrl) {
  sql("insert into act2url(activityname,href) values (:b0,:b1)", {"DEMANDWARE_ACT", "http://w/ware"});
  actor(1, "anna", "STOCK");
  engine.store = "Hamburg Nord&pid=9";  // the store is one value of the query
  start("WrapperWM_WARE", "7", "20", "1", "STOCK");
  ASSERT_EQ("0", test_serverEnd(svc, "WrapperWM_WARE")) << svc.serverLog("WrapperWM_WARE");
  // The space, "&" and "=" become %20, %26 and %3D. Unescaped, "&pid=9" would be read as a second
  // pid parameter.
  EXPECT_EQ("anna|http://w/ware?wftype=7&wfid=20&pid=1&store=Hamburg%20Nord%26pid%3D9",
            test_rows("select username || '|' || href from activity"));
  EXPECT_EQ((Reports{"COUNT=1|WM_WARE", "_OK|WM_WARE"}), engine.reports());
  // The log shows the store as the engine returned it; the escaping applies to the URL only.
  EXPECT_TRUE(logHas("WrapperWM_WARE", "WM_Ware: Get next store from workflow engine.\n"
                                       "WM_Ware: Next store is Hamburg Nord&pid=9\n"));
  EXPECT_FALSE(logHas("WrapperWM_WARE", "Connect to database as"));
}

// No actor at all: nothing to write, the run still reports.
TEST_F(WrapperRun, WorklistRunWithoutActorsWritesNothingAndReports) {
  start("WrapperWM_NOTIFY", "7", "20", "1", "CLERK");
  ASSERT_EQ("0", test_serverEnd(svc, "WrapperWM_NOTIFY")) << svc.serverLog("WrapperWM_NOTIFY");
  EXPECT_EQ("", test_rows("select username from activity"));
  // COUNT=1 is reported although no row was written, so it cannot be read as the number of
  // worklist entries.
  EXPECT_EQ((Reports{"COUNT=1|WM_NOTIFY", "_OK|WM_NOTIFY"}), engine.reports());
}

// Runs the depot finder three times on the same orders. Which store comes first is left open, so
// the expectations are built from the store that the first run reports.
TEST_F(WrapperRun, DepotFinderChoosesOneStoreAndMarksItsOrders) {
  sql("insert into PRODUCTS(ID,STORE) values (:b0,:b1)", {100, "Berlin"});
  sql("insert into PRODUCTS(ID,STORE) values (:b0,:b1)", {101, "Hamburg"});
  // Only the first two orders are both NEW and of workflow 20, which gives the "Items to deliver:
  // 2" in the log. The others check that state and workflow id are respected when counting.
  struct {
    int wfid, product;
    const char* state;
  } orders[] = {{20, 100, "NEW"}, {20, 101, "NEW"}, {20, 100, "PRO"}, {20, 101, "XXX"}, {21, 100, "NEW"}};
  for (const auto& o : orders)
    sql("insert into ORDERS(WFTYPE,WFID,PRODUCTID,STATE) values (:b0,:b1,:b2,:b3)", {7, o.wfid, o.product, o.state});
  start("WrapperDEPOTFINDER", "7", "20", "1");
  ASSERT_EQ("0", test_serverEnd(svc, "WrapperDEPOTFINDER")) << svc.serverLog("WrapperDEPOTFINDER");
  Reports got = engine.reports();
  // Must stop the test on failure, since got[2] is read next.
  ASSERT_EQ(5u, got.size());
  // "STORE=" has 6 characters. In "STORE=Hamburg|DEPOTFINDER" the "|" is at 13, so 7 characters
  // from 6 on give "Hamburg".
  std::string store = got[2].substr(6, got[2].find('|') - 6);
  ASSERT_TRUE(store == "Berlin" || store == "Hamburg") << got[2];
  // The flag that is 0 is reported before the one that is 1, here and in the final run below,
  // where the two flags have changed places.
  EXPECT_EQ((Reports{"ALLDELIVERED=0|DEPOTFINDER", "NOTALLDELIVERED=1|DEPOTFINDER", "STORE=" + store + "|DEPOTFINDER",
                     "STOREFOUND=1|DEPOTFINDER", "_OK|DEPOTFINDER"}),
            got);
  int chosen = store == "Berlin" ? 100 : 101;
  // Each product has two orders in workflow 20, and both must be PRO afterwards. For Hamburg this
  // includes the one that was XXX: marking goes by the product and not by the state NEW.
  EXPECT_EQ("PRO;PRO", test_rows("select STATE from ORDERS where WFID=20 and PRODUCTID=:b0", {chosen}));
  // One NEW order is left, that of the store not chosen. It is what the second run finds.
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
  // Two runs with a store give 5 reports each and the last run gives 3, so 5 + 5 + 3 = 13. The
  // stores are at 2 and 7, and the last run starts at 10.
  ASSERT_EQ(13u, got.size());
  EXPECT_NE(got[2], got[7]);
  EXPECT_EQ((Reports{"NOTALLDELIVERED=0|DEPOTFINDER", "ALLDELIVERED=1|DEPOTFINDER", "_OK|DEPOTFINDER"}),
            Reports(got.begin() + 10, got.end()));
  EXPECT_TRUE(logHas("WrapperDEPOTFINDER", "Activity DepotFinder finished. Result: ALLDELIVERED=1\n"));
}

// A run is all or nothing: a statement that fails (here refused by a
// trigger), or a store that the engine's update would split into items of
// its own, rolls the run's work back and reports "_ABORT" alone, with the
// failure printed and a non-zero status.
TEST_F(WrapperRun, FailedRunCommitsNothingAndReportsAbort) {
  for (const char* a : {"NOTIFY_ACT", "NEWORDER_ACT"})
    sql("insert into act2url(activityname,href) values (:b0,:b1)", {a, "http://w/form"});
  actor(1, "anna", "CLERK");
  for (const char* name : {"anna", "bert"})
    sql("insert into activity_tmp(workflow_type,workflow_id,activityname,actorname) values (:b0,:b1,:b2,:b3)",
        {7, 20, "NOTIFY_ACT", name});
  sql("insert into PRODUCTS(ID,STORE) values (:b0,:b1)", {100, "Berlin"});
  sql("insert into ORDERS(WFTYPE,WFID,PRODUCTID,STATE) values (:b0,:b1,:b2,:b3)", {7, 20, 100, "NEW"});
  // raise(abort) makes the insert itself fail, so the wrapper meets the error in the middle of its
  // run. Both triggers are named refuse, so one drop statement at the end of the loop serves
  // either.
  const char* refuseInsert =
      "create trigger refuse before insert on activity begin select raise(abort, 'worklist closed'); end";
  const char* refuseUpdate =
      "create trigger refuse before update on ORDERS begin select raise(abort, 'orders locked'); end";
  // One row per failure: the server, its name in the reports, the statement that prepares the
  // failure, the expected exit status and a printed text. Status 2 goes with SQL errors and 3 with
  // a value that cannot be reported. The changed store is not undone after its case, so a later
  // depot finder case would meet it too.
  struct Case {
    const char* server;
    const char* report;
    const char* setup;
    const char* status;
    const char* printed;
  } cases[] = {
      {"WrapperWM_NOTIFY", "WM_NOTIFY", refuseInsert, "2", "WM_Notify: SQL error"},
      {"WrapperWM_ORDER", "WM_ORDER", refuseInsert, "2", "WM_Order: SQL error"},
      {"WrapperDEPOTFINDER", "DEPOTFINDER", refuseUpdate, "2", "DepotFinder: SQL error"},
      {"WrapperDEPOTFINDER", "DEPOTFINDER", "update PRODUCTS set STORE='X#WF_EXIT_ACT_DONE=1'", "3",
       "DepotFinder: value cannot be reported, \"#\" would end it: X#WF_EXIT_ACT_DONE=1\n"},
  };
  // The depot finder has two cases and its earlier end stays in the daemon's log, so the second
  // case must wait for end number 2. The other servers run once each.
  size_t depotRuns = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.server) + " " + c.setup);
    ASSERT_EQ(0, esql_exec_direct(c.setup)) << esql_status.message;
    // The trigger or the changed store has to be committed before the start, since the server
    // works on a connection of its own.
    ASSERT_EQ(0, esql_commit());
    // Reports pile up over the cases. Comparing only those from this position on shows that the
    // run sent "_ABORT" and nothing before it.
    size_t before = engine.reports().size();
    start(c.server, "7", "20", "1", "CLERK");
    size_t nth = std::string(c.server) == "WrapperDEPOTFINDER" ? ++depotRuns : 1;
    // A mismatch here does not leave the loop, so the trigger is still dropped before the next
    // case creates one of the same name.
    EXPECT_EQ(c.status, test_serverEnd(svc, c.server, nth)) << svc.serverLog(c.server);
    Reports got = engine.reports();
    EXPECT_EQ((Reports{std::string("_ABORT|") + c.report}), Reports(got.begin() + before, got.end()));
    EXPECT_TRUE(logHas(c.server, c.printed)) << svc.serverLog(c.server);
    EXPECT_TRUE(logHas(c.server, "aborted.\n")) << svc.serverLog(c.server);
    // The last case creates no trigger, hence "if exists".
    esql_exec_direct("drop trigger if exists refuse");
    ASSERT_EQ(0, esql_commit());
  }
  EXPECT_TRUE(logHas("WrapperWM_ORDER", "worklist closed")) << svc.serverLog("WrapperWM_ORDER");
  EXPECT_TRUE(logHas("WrapperDEPOTFINDER", "orders locked")) << svc.serverLog("WrapperDEPOTFINDER");
  EXPECT_EQ("", test_rows("select username from activity"));
  // Both candidates are still there, although a successful notify run deletes them: the delete is
  // part of the work that is rolled back.
  EXPECT_EQ("anna;bert", test_rows("select actorname from activity_tmp order by actorname"));
  EXPECT_EQ("NEW", test_rows("select STATE from ORDERS"));
}

// Product 999 has no row in PRODUCTS, so there is an open order but no store to choose. This ends
// with status 8 and no report at all, unlike the failures that send "_ABORT".
TEST_F(WrapperRun, DepotFinderStopsOnOrdersWithoutAStore) {
  sql("insert into ORDERS(WFTYPE,WFID,PRODUCTID,STATE) values (:b0,:b1,:b2,:b3)", {7, 20, 999, "NEW"});
  start("WrapperDEPOTFINDER", "7", "20", "1");
  EXPECT_EQ("8", test_serverEnd(svc, "WrapperDEPOTFINDER"));
  std::string log = svc.serverLog("WrapperDEPOTFINDER");
  const std::string stop = "DEBUG DepotFinder: Semantic failure!!!";  // the last text, without a line end
  // The size is checked first because the subtraction is unsigned and would wrap around for a log
  // shorter than the text.
  EXPECT_TRUE(log.size() >= stop.size() && log.compare(log.size() - stop.size(), stop.size(), stop) == 0) << log;
  EXPECT_TRUE(engine.reports().empty());
}

// Workflow 99 has no engine under its name, flowhost7_99_1. The servers look for the engine before
// they open the database, so "Database connected." must be absent from the log.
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
  // This reaches the server by its own name without a start, so the requests below meet a wrapper
  // that has no run behind it.
  Wrapper_var w = corba_bind<Wrapper>(":WrapperWM_WARE", "");
  CORBA::String_var results;
  CORBA::String_var got = w->get("STORE", results.out(), "x");
  EXPECT_STREQ("", got.in());
  EXPECT_EQ(1, w->put("COUNT=1", "x"));
  w->stop();
  EXPECT_TRUE(logHas("WrapperWM_WARE", "\nWrapper: gestoppt!\n"));

  // The reference is well formed but nothing listens on its port. The name can therefore be
  // resolved, unlike in the test of the missing engine, and the failure appears as a CORBA
  // exception.
  std::string dead = "corbaloc::127.0.0.1:" + std::to_string(test_closedPort()) + "/:flowhost7_30_1";
  CORBA::Object_var stale = corba_orb()->string_to_object(dead.c_str());
  CosNaming::NamingContext_var ctx = corba_nameService();
  corba_nsBind(ctx, corba_nsName("flowhost7_30_1"), stale);
  start("WrapperWM_WARE", "7", "30", "1");
  bool seen = false;
  // The server is expected to stay up, so there is no end to wait for. The log is polled instead,
  // at most 500 times 20 ms, about 10 s.
  for (int k = 0; k < 500 && !seen; ++k) {
    seen = logHas("WrapperWM_WARE", "Corba exception occured\nCORBA::");
    if (!seen) usleep(20000);
  }
  EXPECT_TRUE(seen) << svc.serverLog("WrapperWM_WARE");
  // An answer after the exception shows that the server still takes requests; the next line checks
  // that the daemon saw no end of it either.
  EXPECT_EQ(1, w->put("still", "there"));
  EXPECT_EQ("", waitEndBriefly("WrapperWM_WARE")) << svc.daemonLog();
}

}  // namespace
