/*
 * Gives an activity to one actor: finds the activity's base URL, picks an actor by a number taken
 * modulo the count, inserts the worklist row, commits and reports to the engine. wl_start finds
 * the engine and passes a Run to work, which tries up to three sources of actors in turn. The Run
 * carries the last count, status and actor between the steps, so each step depends on what the
 * previous statement left there. The traits of wl_Program switch the parts in which the programs
 * differ. A failed statement leaves work as wrapper_Failure and becomes an abort.
 */
#include "ExtApps/Wrapper/worklist.h"

#include <iostream>
#include <string>

#include "platform/db/esql.h"
#include "platform/db/settings.h"

const wl_Program wl_notify = {"NOTIFY_ACT", "WM_NOTIFY", "WM_Notify",
                              WL_DB_MESSAGES | WL_CHOSEN_IN_ADVANCE | WL_STATUS_TEST | WL_BASE_URL_LINE};
const wl_Program wl_order = {"NEWORDER_ACT", "WM_ORDER", "WM_Order",
                             WL_DB_MESSAGES | WL_COMPANY_COUNT | WL_STATUS_TEST | WL_FIRST_FETCH_AMONG_ALL};
const wl_Program wl_ware = {"DEMANDWARE_ACT", "WM_WARE", "WM_Ware", WL_STORE_FROM_ENGINE};

static const char* const URL_FORMAT = "%s?wftype=%d&wfid=%d&pid=%d";
static const char* const STORE_URL_FORMAT = "%s?wftype=%d&wfid=%d&pid=%d&store=%s";

static const char* const S2 = "select href into :b0  from act2url where activityname=:b1";
static const char* const S3 =
    "select count(*)  into :b0  from activity_tmp where ((workflow_type=:b1 and workflow_id=:b2) and "
    "activityname=:b3)";
static const char* const S4 =
    "select actorname  from activity_tmp where ((workflow_type=:b0 and workflow_id=:b1) and activityname=:b2)";
static const char* const S5 =
    "select count(*)  into :b0  from rollenzuordnung R ,actors A where (R.rollenname=:b1 and "
    "A.id=R.mitarbeiterid)";
static const char* const S6 =
    "select name  from rollenzuordnung R ,actors A where (R.rollenname=:b0 and A.id=R.mitarbeiterid)";
static const char* const S7 = "select count(*)  into :b0  from actors ";
static const char* const S8 = "select name  from actors";
static const char* const S9 =
    "insert into activity(username,name,customer,description,workflow,priority,start_time,deadline,status,href) "
    "values (:b0,:b1,'UNKNOWN',:b1,WORKFLOW_TYPE(:b3,:b4,:b5),100,SYSDATE,(SYSDATE+1),'STARTED',:b6)";
static const char* const S10 =
    "delete  from activity_tmp  where ((workflow_type=:b0 and workflow_id=:b1) and activityname=:b2)";

namespace {

// The values of one run.
struct Run {
  // The program and the server are held by reference and must outlive the run; the texts of the
  // struct are copied.
  Run(const wl_Program& prog, WrapperServer& server, const i2wrapper& v)
      : p(prog), self(server), wftype(wrapper_number(v.WFType)), wfid(wrapper_number(v.WFInst)),
        pid(wrapper_number(v.WFEng)), role(v.rolle.in()), key(prog.key) {}
  const wl_Program& p;
  WrapperServer& self;
  int wftype, wfid, pid;
  std::string role, key, base, url, actor;
  long count = -1;
  long status = 0;
};

// A missing row is no failure here: it is left in status, and the caller decides whether to go on.
void fetch(Run& r, esql_cursor& cur) {
  esql_fetch(cur, {&r.actor});
  r.status = wrapper_statement(r.self);
}

void fetchRows(Run& r, esql_cursor& cur, long n) {
  // Each fetch writes into the same actor, so only the last row counts; with n = 0 the row fetched
  // earlier stays.
  for (long i = 0; i < n; ++i) fetch(r, cur);
}

// The pick's modulo; none without a count.
bool pickIndex(const Run& r, long* k) {
  // Guards the modulo against a zero count and against the -1 set before a count is read. Example:
  // 17 ticks and 5 actors give k = 2.
  if (r.count < 1) return false;
  *k = wrapper_ticks() % r.count;
  return true;
}

// Steps 12.1 and 12.2: the URL and the worklist row. A pick that reached no
// row has no actor to give the entry to, so none is written.
void writeEntry(Run& r) {
  if (r.actor.empty()) return;
  // The program that asks the engine for a store has its URL, store included, from work already;
  // building it here would lose the store.
  if (!r.p.has(WL_STORE_FROM_ENGINE)) {
    r.url = wrapper_format(URL_FORMAT, r.base.c_str(), r.wftype, r.wfid, r.pid);
    std::cout << r.p.prefix << ": href=" << r.url << std::endl;
  }
  std::cout << r.p.prefix << ": Found actor " << r.actor << std::endl;
  // Values go by position: S9 names :b1 twice, so the key is passed twice.
  esql_exec(S9, {r.actor, r.key, r.key, r.wftype, r.wfid, r.pid, r.url});
  wrapper_statement(r.self);
}

// The cursor's first row was fetched after the open: the actor is row k + 1.
void pickFirstFetch(Run& r, esql_cursor& cur) {
  if (r.p.has(WL_STATUS_TEST) && !wrapper_ok(r.status)) return;
  long k = 0;
  if (!pickIndex(r, &k)) return;
  // Row 1 is already in actor: k = 2 fetches two more and ends on row 3, k = 0 keeps row 1.
  fetchRows(r, cur, k);
  writeEntry(r);
}

void pickAmongAll(Run& r, esql_cursor& cur) {
  long k = 0;
  if (!pickIndex(r, &k)) return;
  if (r.p.has(WL_FIRST_FETCH_AMONG_ALL)) {
    if (!wrapper_ok(r.status)) return;
    fetch(r, cur);
    if (!wrapper_ok(r.status)) return;
    fetchRows(r, cur, k + 1);
  } else {
    if (r.p.has(WL_STATUS_TEST) && !wrapper_ok(r.status)) return;
    // No row has been read yet on this path, so k = 2 needs three fetches to reach row 3.
    fetchRows(r, cur, k + 1);
  }
  writeEntry(r);
}

int finish(Run& r, flowhost_ptr engine) {
  if (r.p.has(WL_CHOSEN_IN_ADVANCE)) {
    // Deleted in the same transaction as the insert: if a later statement fails, the rollback
    // brings the prepared actors back together with the removal of the worklist row.
    esql_exec(S10, {r.wftype, r.wfid, r.key});
    wrapper_statement(r.self);
  }
  esql_commit();
  wrapper_statement(r.self);
  std::cout << r.p.prefix << ": Actor found." << std::endl;
  engine->put("COUNT=1", r.p.report);
  std::cout << "Activity " << r.p.prefix << " finished. Result: COUNT=1" << std::endl;
  engine->put("_OK", r.p.report);
  return WRAPPER_REPORTED;
}

// The run after the engine lookup; a failed statement throws wrapper_Failure.
int work(Run& r, flowhost_ptr engine) {
  const wl_Program& p = r.p;
  WrapperServer& self = r.self;
  esql_settings_t account = esql_read_settings();
  if (p.has(WL_DB_MESSAGES)) std::cout << p.prefix << ": Connect to database as " << account.user << "." << std::endl;
  esql_connect_settings(account);
  wrapper_statement(self);
  std::cout << p.prefix << ": Database connected." << std::endl;

  if (p.has(WL_DB_MESSAGES)) std::cout << p.prefix << ": Searching URL for " << r.key << "." << std::endl;
  esql_exec(S2, {&r.base, r.key});
  wrapper_statement(self);
  if (p.has(WL_DB_MESSAGES)) std::cout << p.prefix << ": Back from database." << std::endl;
  if (p.has(WL_BASE_URL_LINE)) std::cout << p.prefix << ": href=" << r.base << std::endl;

  if (p.has(WL_STORE_FROM_ENGINE)) {
    std::cout << p.prefix << ": Get next store from workflow engine." << std::endl;
    // The String_var frees the returned text; store keeps a copy of its own.
    CORBA::String_var got = engine->get("STORE");
    std::string store = got.in() ? got.in() : "";
    std::cout << p.prefix << ": Next store is " << store << std::endl;
    // The store is encoded because it becomes part of a query: "A&B" goes in as "A%26B", where a
    // bare "&" would start another parameter.
    r.url = wrapper_format(STORE_URL_FORMAT, r.base.c_str(), r.wftype, r.wfid, r.pid,
                           wrapper_urlEncode(store).c_str());
    std::cout << p.prefix << ": href=" << r.url << std::endl;
  }

  esql_cursor chosen, ofRole, all;

  if (p.has(WL_CHOSEN_IN_ADVANCE)) {
    r.count = -1;
    esql_exec(S3, {&r.count, r.wftype, r.wfid, r.key});
    wrapper_statement(self);
    std::cout << p.prefix << ": Number of possible actors with role " << r.role << ": " << r.count << std::endl;
    // Without prepared actors for this activity the run falls through to the actors of the role.
    if (r.count > 0) {
      esql_open(chosen, S4, {r.wftype, r.wfid, r.key});
      r.status = wrapper_statement(self);
      // The first row is fetched before the pick, as pickFirstFetch expects; it is also the row
      // used when k is 0.
      if (wrapper_ok(r.status)) fetch(r, chosen);
      pickFirstFetch(r, chosen);
      esql_close(chosen);
      return finish(r, engine);
    }
  }

  r.count = -1;
  esql_exec(S5, {&r.count, r.role});
  wrapper_statement(self);
  std::cout << p.prefix << ": Number of possible actors with role " << r.role << ": " << r.count << std::endl;
  esql_open(ofRole, S6, {r.role});
  r.status = wrapper_statement(self);
  if (wrapper_ok(r.status)) fetch(r, ofRole);

  // Both tests are needed, since count and cursor are separate statements: the role may have no
  // actors, or the first fetch may find no row. Either way the pick moves on to all actors.
  if (r.count < 1 || !wrapper_ok(r.status)) {
    esql_close(ofRole);
    // Clears what the role's cursor may have left, so that writeEntry sees an empty actor if the
    // next pick reaches no row.
    r.actor.clear();
    r.count = -1;
    esql_exec(S7, {&r.count});
    wrapper_statement(self);
    if (p.has(WL_COMPANY_COUNT)) std::cout << p.prefix << ": Number of actors in company: " << r.count << std::endl;
    esql_open(all, S8);
    r.status = wrapper_statement(self);
    pickAmongAll(r, all);
    esql_close(all);
  } else {
    pickFirstFetch(r, ofRole);
    esql_close(ofRole);
  }
  return finish(r, engine);
}

}  // namespace

int wl_start(const wl_Program& p, WrapperServer& self, const i2wrapper& v) {
  Run r(p, self, v);
  wrapper_printStarted(p.prefix, r.wftype, r.wfid);
  // The engine is looked up before the database is touched, so a run without an engine returns
  // with nothing to roll back. The _var holders release both references on every way out.
  CORBA::Object_var obj = wrapper_resolveEngine(v, false);
  if (CORBA::is_nil(obj)) return WRAPPER_NO_ENGINE;
  flowhost_var engine = wrapper_narrowEngine(obj);
  if (CORBA::is_nil(engine)) return WRAPPER_NO_ENGINE;
  try {
    return work(r, engine);
  } catch (const wrapper_Failure& f) {
    return wrapper_abort(engine, p.report, p.prefix, f);
  }
}
