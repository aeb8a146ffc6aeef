// The run of the three worklist wrapper servers: pick an actor of the
// activity's role, write the worklist row with its URL, report to the engine.
#pragma once
#include "ExtApps/Wrapper/frame.h"

// What sets the three programs apart.
struct wl_Program {
  const char* key;         // activity key in act2url and the worklist
  const char* report;      // activity named in the reports to the engine
  const char* prefix;      // message prefix
  bool dbMessages;         // connect, searching and back-from-database lines
  bool chosenInAdvance;    // takes the actors of activity_tmp first
  bool storeFromEngine;    // asks the engine for STORE, URL with the store
  bool companyCount;       // "Number of actors in company" line
  bool statusTest;         // pick loop and insert only after a good fetch
  bool firstFetchAmongAll; // all actors: one fetch, then k + 1 more
  bool baseUrlLine;        // "href=" line with the base URL
};

extern const wl_Program wl_notify;
extern const wl_Program wl_order;
extern const wl_Program wl_ware;

// The whole run of start; its exit status (reported, no engine, failed
// statement). CORBA system exceptions pass to the caller.
int wl_start(const wl_Program& p, WrapperServer& self, const i2wrapper& v);
