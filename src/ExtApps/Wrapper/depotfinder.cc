/*
 * Counts a workflow's orders in state NEW, picks a store that still has some, sets that store's
 * orders to PRO and tells the engine the outcome. df_start reads the numbers and finds the engine;
 * work then does the database part and the reports. The commit comes before the first report, so
 * the engine never hears of changes that are not yet stored, and "_OK" is put last. A
 * wrapper_Failure thrown in work ends in wrapper_abort.
 */
#include "ExtApps/Wrapper/depotfinder.h"

#include <iostream>
#include <string>

#include "platform/db/esql.h"

static const char* const REPORT = "DEPOTFINDER";
static const char* const PREFIX = "DepotFinder";
static const char* const NO_STORE = "###";

static const char* const D2 =
    "select count(*)  into :b0  from ORDERS where ((WFTYPE=:b1 and WFID=:b2) and STATE='NEW')";
static const char* const D3 =
    "select distinct STORE  from ORDERS O ,PRODUCTS P where (((O.WFTYPE=:b0 and O.WFID=:b1) and "
    "O.PRODUCTID=P.ID) and O.STATE='NEW')";
static const char* const D4 =
    "update ORDERS  set state='PRO' where ((WFTYPE=:b0 and WFID=:b1) and PRODUCTID in (select ID  from "
    "PRODUCTS where STORE=:b2))";

// The commit's own status is checked too: when it fails, the exception keeps the reports that
// follow from being sent.
static void commit(WrapperServer& self) {
  esql_commit();
  wrapper_statement(self);
}

// The run after the engine lookup; a failed statement or a store that cannot
// be reported throws wrapper_Failure before anything is committed or reported.
static int work(WrapperServer& self, flowhost_ptr engine, int wftype, int wfid) {
  std::cout << "DepotFinder: Connecting to database." << std::endl;
  esql_connect_default();
  wrapper_statement(self);
  std::cout << "DepotFinder: Database connected." << std::endl;

  long count = -1;
  esql_exec(D2, {&count, wftype, wfid});
  wrapper_statement(self);
  std::cout << "DepotFinder: Items to deliver: " << count << std::endl;

  if (count == 0) {
    commit(self);
    std::cout << "DepotFinder: All items delivered." << std::endl;
    engine->put("NOTALLDELIVERED=0", REPORT);
    engine->put("ALLDELIVERED=1", REPORT);
    std::cout << "Activity DepotFinder finished. Result: ALLDELIVERED=1" << std::endl;
    engine->put("_OK", REPORT);
    return WRAPPER_REPORTED;
  }

  esql_cursor cur;
  esql_open(cur, D3, {wftype, wfid});
  wrapper_statement(self);
  std::string chosen = NO_STORE;
  for (;;) {
    std::string store;
    esql_fetch(cur, {&store});
    if (wrapper_statement(self) == ESQL_NOTFOUND) break;
    std::cout << "DepotFinder: Store to note: " << store << std::endl;
    // Each row replaces the one before, so the last store fetched wins. D3 has no order by, so
    // which one that is depends on the database.
    chosen = store;
  }
  esql_close(cur);
  std::string result = "STORE=" + chosen;

  // The count saw new orders but the join with PRODUCTS gave no store. This test must come before
  // wrapper_reportable, which would refuse the "#" in NO_STORE and turn the case into an abort.
  if (chosen == NO_STORE) {
    std::cout << "DEBUG DepotFinder: Semantic failure!!!";
    commit(self);
    return WRAPPER_INCONSISTENT;
  }
  // Checked before the update, so that no order is marked for a store whose name the engine cannot
  // be told.
  wrapper_reportable(chosen);
  esql_exec(D4, {wftype, wfid, chosen});
  wrapper_statement(self);
  commit(self);
  std::cout << "DepotFinder: Not all items delivered." << std::endl;
  engine->put("ALLDELIVERED=0", REPORT);
  engine->put("NOTALLDELIVERED=1", REPORT);
  std::cout << "DepotFinder: Next store: " << chosen << std::endl;
  engine->put(result.c_str(), REPORT);
  engine->put("STOREFOUND=1", REPORT);
  std::cout << "Activity DepotFinder finished. Result: " << result << std::endl;
  engine->put("_OK", REPORT);
  return WRAPPER_REPORTED;
}

int df_start(WrapperServer& self, const i2wrapper& v) {
  int wftype = wrapper_number(v.WFType);
  int wfid = wrapper_number(v.WFInst);
  wrapper_printStarted(PREFIX, wftype, wfid);
  CORBA::Object_var obj = wrapper_resolveEngine(v, true);
  if (CORBA::is_nil(obj)) return WRAPPER_NO_ENGINE;
  std::cout << "DepotFinder: Name Service initialized." << std::endl;
  flowhost_var engine = wrapper_narrowEngine(obj);
  if (CORBA::is_nil(engine)) return WRAPPER_NO_ENGINE;
  std::cout << "DepotFinder: Engine bound." << std::endl;
  // Only work is covered: an abort has to be reported to the engine, so the engine must be bound
  // first.
  try {
    return work(self, engine, wftype, wfid);
  } catch (const wrapper_Failure& f) {
    return wrapper_abort(engine, REPORT, PREFIX, f);
  }
}
