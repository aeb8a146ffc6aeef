// What the wrapper servers share: the implementation frame with the trivial
// operations and the SQL error handler, the program entry, and the steps of
// a run that every start takes (numbers of the struct, the engine lookup,
// the abort of a failed run).
#pragma once
#include <string>

#include "ExtApps/Wrapper/Wrapper_idl.h"
#include "flowhost/flowhost_idl.h"

// Base of the four wrapper servers; each adds its start. Holds no data.
class WrapperServer : public WrapperBOAImpl {
 public:
  WrapperServer() : WrapperBOAImpl("", nullptr) {}
  // Runs the activity, one run at a time: a start that arrives while one
  // runs waits for it. The process ends after a run that has run to its end
  // (with the first non-zero status of its runs, else 0), but only when no
  // further start waits. A CORBA system exception on the way is printed
  // ("Corba exception occured" and its text, on standard error) and ends
  // nothing. host is never set.
  void start(const i2wrapper& v, CORBA::String_out host) override;
  void stop() override;
  // No variable is served: the empty text (a CORBA reply cannot carry a
  // null string), with results empty too.
  char* get(const char* variable, CORBA::String_out results, const char* server) override;
  CORBA::Short put(const char* variable, const char* server) override;
  // Called after every SQL statement with a negative status: rolls back,
  // except for a fetched NULL (-1405). Prints nothing.
  void dbs_sql_error();

 protected:
  // One activity run: its exit status (WRAPPER_*), or WRAPPER_GOES_ON when
  // the process is to keep serving.
  virtual int run(const i2wrapper& v) = 0;
};

// Exit statuses of a run.
enum {
  WRAPPER_GOES_ON = -1,      // no end: the run left the process serving
  WRAPPER_REPORTED = 0,      // done and reported to the engine
  WRAPPER_NO_ENGINE = 1,     // the engine is not in the naming service
  WRAPPER_SQL_FAILED = 2,    // a statement failed: rolled back, "_ABORT" reported
  WRAPPER_UNREPORTABLE = 3,  // a value the engine's update cannot carry: the same
  WRAPPER_INCONSISTENT = 8,  // depot finder: new orders without a store
};

// Why a run stops before its report; thrown inside a run, caught by the run
// itself, which aborts with wrapper_abort.
struct wrapper_Failure {
  int status;        // WRAPPER_SQL_FAILED or WRAPPER_UNREPORTABLE
  std::string text;  // what is printed
};

// Program entry: announces, serves under the server name until start ends
// the process; 0 when the event loop returns or fails.
int wrapper_main(WrapperServer* impl, const char* server, const char* prefix);

// The status of the statement just made (a negative one runs the handler
// first, which leaves the rollback's own status behind).
long wrapper_sql(WrapperServer& self);
// The same inside a run, which is all or nothing: a failed statement (any
// negative status but a fetched NULL) runs the handler and throws
// wrapper_Failure with the statement's message.
long wrapper_statement(WrapperServer& self);
// Refuses a value bound for an engine update ("NAME=value"): a "#" there
// would start an item of its own, so such a value throws wrapper_Failure.
void wrapper_reportable(const std::string& value);
// Ends a failed run: rolls the run's database work back, prints the prefix,
// ": " and the failure, reports "_ABORT" for the activity and prints
// "Activity PREFIX aborted."; returns the failure's status.
int wrapper_abort(flowhost_ptr engine, const char* report, const char* prefix, const wrapper_Failure& f);
// Neither an error nor "no row".
bool wrapper_ok(long status);

// Decimal value of a struct field; a text without leading digits gives 0.
int wrapper_number(const char* text);
// "\nActivity PREFIX started for Workflowtype T, WorkflowID I".
void wrapper_printStarted(const char* prefix, int wftype, int wfid);
// The engine object "flowhostT_I_P" from the naming service; when there is
// none, "No engine object found ... exiting " and nil (the run ends with
// WRAPPER_NO_ENGINE). dots: print "....." while the name is formed (the
// depot finder does).
CORBA::Object_ptr wrapper_resolveEngine(const i2wrapper& v, bool dots);
// The object as a flowhost; an object of another interface counts as none
// (the same message and nil).
flowhost_ptr wrapper_narrowEngine(CORBA::Object_ptr obj);
// The number the random pick takes modulo the count: the process's clock
// ticks, or WF_WRAPPER_PICK when set.
long wrapper_ticks();
// The text percent-encoded for a URL's query value: every byte but letters,
// digits and "-._~" becomes "%XX".
std::string wrapper_urlEncode(const std::string& text);
// Text formatted with printf conversions, of any length.
std::string wrapper_format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
