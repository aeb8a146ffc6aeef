// The run of the three worklist wrapper servers: pick an actor of the
// activity's role, write the worklist row with its URL, report to the engine.
#pragma once
#include "ExtApps/Wrapper/frame.h"

// What sets the three programs apart: the traits of wl_Program.
enum {
  WL_DB_MESSAGES = 1 << 0,            // connect, searching and back-from-database lines
  WL_CHOSEN_IN_ADVANCE = 1 << 1,      // takes the actors of activity_tmp first
  WL_STORE_FROM_ENGINE = 1 << 2,      // asks the engine for STORE, URL with the store
  WL_COMPANY_COUNT = 1 << 3,          // "Number of actors in company" line
  WL_STATUS_TEST = 1 << 4,            // pick loop and insert only after a good fetch
  WL_FIRST_FETCH_AMONG_ALL = 1 << 5,  // all actors: one fetch, then k + 1 more
  WL_BASE_URL_LINE = 1 << 6,          // "href=" line with the base URL
};

struct wl_Program {
  const char* key;     // activity key in act2url and the worklist
  const char* report;  // activity named in the reports to the engine
  const char* prefix;  // message prefix
  unsigned traits;     // WL_ bits
  bool has(unsigned trait) const { return (traits & trait) != 0; }
};

extern const wl_Program wl_notify;
extern const wl_Program wl_order;
extern const wl_Program wl_ware;

// The whole run of start; its exit status (reported, no engine, failed
// statement). CORBA system exceptions pass to the caller.
int wl_start(const wl_Program& p, WrapperServer& self, const i2wrapper& v);
