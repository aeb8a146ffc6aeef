// What the wrapper servers share: the implementation frame with the trivial
// operations and the SQL error handler, the program entry, and the steps of
// a run that every start takes (numbers of the struct, the engine lookup).
#pragma once
#include <string>

#include "ExtApps/Wrapper/Wrapper_idl.h"
#include "flowhost/flowhost_idl.h"

// Base of the four wrapper servers; each adds its start. Holds no data.
class WrapperServer : public WrapperBOAImpl {
 public:
  WrapperServer() : WrapperBOAImpl("", nullptr) {}
  // Runs the activity; a CORBA system exception on the way is printed
  // ("Corba exception occured" and its text, on standard error) and the
  // server goes on serving. host is never set.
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
  // One activity run; ends the process.
  virtual void run(const i2wrapper& v) = 0;
};

// Program entry: announces, serves under the server name until start ends
// the process; 0 when the event loop returns or fails.
int wrapper_main(WrapperServer* impl, const char* server, const char* prefix);

// The status of the statement just made (a negative one runs the handler
// first, which leaves the rollback's own status behind).
long wrapper_sql(WrapperServer& self);
// Neither an error nor "no row".
bool wrapper_ok(long status);

// Decimal value of a struct field; a text without leading digits gives 0.
int wrapper_number(const char* text);
// "\nActivity PREFIX started for Workflowtype T, WorkflowID I".
void wrapper_printStarted(const char* prefix, int wftype, int wfid);
// The engine object "flowhostT_I_P" from the naming service; when there is
// none, "No engine object found ... exiting " and the process ends with 1.
// dots: print "....." while the name is formed (the depot finder does).
CORBA::Object_ptr wrapper_resolveEngine(const i2wrapper& v, bool dots);
// The object as a flowhost; an object of another interface counts as none.
flowhost_ptr wrapper_narrowEngine(CORBA::Object_ptr obj);
// The number the random pick takes modulo the count: the process's clock
// ticks, or WF_WRAPPER_PICK when set.
long wrapper_ticks();
// Text formatted with printf conversions, of any length.
std::string wrapper_format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
