#include "ExtApps/Wrapper/depotfinder.h"

#include <iostream>
#include <string>

#include "platform/db/esql.h"

static const char* const REPORT = "DEPOTFINDER";
static const char* const NO_STORE = "###";

static const char* const D2 =
    "select count(*)  into :b0  from ORDERS where ((WFTYPE=:b1 and WFID=:b2) and STATE='NEW')";
static const char* const D3 =
    "select distinct STORE  from ORDERS O ,PRODUCTS P where (((O.WFTYPE=:b0 and O.WFID=:b1) and "
    "O.PRODUCTID=P.ID) and O.STATE='NEW')";
static const char* const D4 =
    "update ORDERS  set state='PRO' where ((WFTYPE=:b0 and WFID=:b1) and PRODUCTID in (select ID  from "
    "PRODUCTS where STORE=:b2))";

static void commit(WrapperServer& self) {
  esql_commit();
  wrapper_sql(self);
}

void df_start(WrapperServer& self, const i2wrapper& v) {
  int wftype = wrapper_number(v.WFType);
  int wfid = wrapper_number(v.WFInst);
  wrapper_printStarted("DepotFinder", wftype, wfid);
  CORBA::Object_var obj = wrapper_resolveEngine(v, true);
  std::cout << "DepotFinder: Name Service initialized." << std::endl;
  flowhost_var engine = wrapper_narrowEngine(obj);
  std::cout << "DepotFinder: Engine bound." << std::endl;

  std::cout << "DepotFinder: Connecting to database." << std::endl;
  esql_connect_default();
  wrapper_sql(self);
  std::cout << "DepotFinder: Database connected." << std::endl;

  // A failed count is not taken for "all delivered": the run goes on to
  // look for a store.
  long count = -1;
  esql_exec(D2, {&count, wftype, wfid});
  wrapper_sql(self);
  std::cout << "DepotFinder: Items to deliver: " << count << std::endl;

  if (count == 0) {
    commit(self);
    std::cout << "DepotFinder: All items delivered." << std::endl;
    engine->put("NOTALLDELIVERED=0", REPORT);
    engine->put("ALLDELIVERED=1", REPORT);
    std::cout << "Activity DepotFinder finished. Result: ALLDELIVERED=1" << std::endl;
    engine->put("_OK", REPORT);
    corba_exitProcess(0);
  }

  esql_cursor cur;
  esql_open(cur, D3, {wftype, wfid});
  wrapper_sql(self);
  std::string chosen = NO_STORE;
  for (;;) {
    std::string store;
    esql_fetch(cur, {&store});
    long status = wrapper_sql(self);
    if (status < 0 || status == ESQL_NOTFOUND) break;
    std::cout << "DepotFinder: Store to note: " << store << std::endl;
    chosen = store;
  }
  esql_close(cur);
  std::string result = "STORE=" + chosen;

  if (chosen == NO_STORE) {
    std::cout << "DEBUG DepotFinder: Semantic failure!!!";
    commit(self);
    corba_exitProcess(8);
  }
  esql_exec(D4, {wftype, wfid, chosen});
  wrapper_sql(self);
  commit(self);
  std::cout << "DepotFinder: Not all items delivered." << std::endl;
  engine->put("ALLDELIVERED=0", REPORT);
  engine->put("NOTALLDELIVERED=1", REPORT);
  std::cout << "DepotFinder: Next store: " << chosen << std::endl;
  engine->put(result.c_str(), REPORT);
  engine->put("STOREFOUND=1", REPORT);
  std::cout << "Activity DepotFinder finished. Result: " << result << std::endl;
  engine->put("_OK", REPORT);
  corba_exitProcess(0);
}
