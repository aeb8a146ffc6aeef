/*
 * Takes a start request through one run of the activity, decides when the process ends, and
 * supplies the steps that runs share. start lets one run through at a time and keeps count of the
 * starts still to be served, so that the last one ends the process. Inside a run each statement is
 * followed by wrapper_statement, which reads the global esql_status; its exception is meant to
 * reach wrapper_abort, which rolls back and informs the engine.
 */
#include "ExtApps/Wrapper/frame.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <mutex>

#include "platform/corba/naming.h"
#include "platform/db/esql.h"

namespace {

// The run's connection and the engine reports belong to one run at a time.
std::mutex runMutex;
// Guards the two below.
std::mutex endMutex;
int startsPending = 0;  // starts received whose run has not ended
bool runEnded = false;  // a run has run to its end: the process is to end
int endStatus = 0;      // the first non-zero status of the ended runs

}  // namespace

void WrapperServer::start(const i2wrapper& v, CORBA::String_out) {
  {
    // Counted before the wait for runMutex, so that a run now ending sees this start and does not
    // end the process under it. endMutex is released again before that wait; otherwise the running
    // start could not finish.
    std::lock_guard<std::mutex> lock(endMutex);
    ++startsPending;
  }
  std::lock_guard<std::mutex> run_lock(runMutex);
  int status = WRAPPER_GOES_ON;
  try {
    // A CORBA system exception leaves status at WRAPPER_GOES_ON, so such a run does not count as
    // ended.
    status = run(v);
  } catch (const CORBA::SystemException& ex) {
    std::cerr << "Corba exception occured" << std::endl << &ex << std::endl;
  }
  std::lock_guard<std::mutex> lock(endMutex);
  --startsPending;
  if (status != WRAPPER_GOES_ON) {
    runEnded = true;
    // Example: run A returns 0 while B waits, so startsPending drops from 2 to 1 and the process
    // stays. B returns 2, the count reaches 0 and the process exits with 2.
    if (endStatus == 0) endStatus = status;
  }
  // A start still waiting gets its run; the last one ends the process.
  if (runEnded && startsPending == 0) corba_exitProcess(endStatus);
}

void WrapperServer::stop() {
  std::cout << "\nWrapper: gestoppt!\n" << std::flush;
}

char* WrapperServer::get(const char*, CORBA::String_out results, const char*) {
  results = CORBA::string_dup("");
  return CORBA::string_dup("");
}

CORBA::Short WrapperServer::put(const char*, const char*) {
  return 1;
}

void WrapperServer::dbs_sql_error() {
  if (esql_status.code == ESQL_NULLFETCH) return;
  esql_rollback();
}

int wrapper_main(WrapperServer* impl, const char* server, const char* prefix) {
  std::cout << prefix << ": impl_is_ready" << std::endl;
  try {
    corba_impl_is_ready(server, corba_INFINITE_TIMEOUT);
  } catch (const CORBA::SystemException& ex) {
    std::cout << prefix << ": an error occured calling impl_is_ready()\n" << &ex << std::endl;
  }
  std::cout << "server exiting" << std::endl;
  delete impl;
  return 0;
}

long wrapper_sql(WrapperServer& self) {
  long status = esql_status.code;
  if (status < 0) self.dbs_sql_error();
  return status;
}

long wrapper_statement(WrapperServer& self) {
  long status = esql_status.code;
  if (status >= 0 || status == ESQL_NULLFETCH) return status;
  // The message is put together before the handler runs, because the rollback there overwrites
  // esql_status.
  wrapper_Failure f{WRAPPER_SQL_FAILED, "SQL error " + std::to_string(status) + " in \"" + esql_status.statement +
                                            "\": " + esql_status.message};
  self.dbs_sql_error();
  throw f;
}

void wrapper_reportable(const std::string& value) {
  if (value.find('#') == std::string::npos) return;
  throw wrapper_Failure{WRAPPER_UNREPORTABLE, "value cannot be reported, \"#\" would end it: " + value};
}

int wrapper_abort(flowhost_ptr engine, const char* report, const char* prefix, const wrapper_Failure& f) {
  // Rolled back first, so the database work is undone even if the put to the engine throws.
  esql_rollback();
  std::cout << prefix << ": " << f.text << std::endl;
  engine->put("_ABORT", report);
  std::cout << "Activity " << prefix << " aborted." << std::endl;
  return f.status;
}

bool wrapper_ok(long status) {
  return status >= 0 && status != ESQL_NOTFOUND;
}

int wrapper_number(const char* text) {
  // Null counts as the empty text and gives 0; "12abc" gives 12. Values beyond int are clamped to
  // its limits instead of being cut by the cast.
  long n = strtol(text ? text : "", nullptr, 10);
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

void wrapper_printStarted(const char* prefix, int wftype, int wfid) {
  std::cout << "\nActivity " << prefix << " started for Workflowtype " << wftype << ", WorkflowID " << wfid
            << std::endl;
}

static void no_engine() {
  std::cout << "No engine object found ... exiting " << std::endl;
}

CORBA::Object_ptr wrapper_resolveEngine(const i2wrapper& v, bool dots) {
  if (dots) std::cout << "....." << std::endl;
  // Type "3", instance "17" and engine "2" give "flowhost3_17_2".
  std::string name = std::string("flowhost") + v.WFType.in() + "_" + v.WFInst.in() + "_" + v.WFEng.in();
  std::cout << "Object Name of WF-Engine is: " << name << std::endl;
  CORBA::Object_ptr obj = corba_nsResolveName(name.c_str());
  if (CORBA::is_nil(obj)) no_engine();
  return obj;
}

flowhost_ptr wrapper_narrowEngine(CORBA::Object_ptr obj) {
  flowhost_ptr engine = flowhost::_narrow(obj);
  if (CORBA::is_nil(engine)) no_engine();
  return engine;
}

long wrapper_ticks() {
  // Read once per process. The whole text must be a number of at least 0: "12x" or "-1" falls back
  // to the clock. The result is never negative, so its remainder by a positive count is a valid
  // row index.
  static const char* fixed = getenv("WF_WRAPPER_PICK");
  if (fixed && *fixed) {
    char* end = nullptr;
    long n = strtol(fixed, &end, 10);
    if (*end == '\0' && n >= 0) return n;
  }
  clock_t c = clock();
  return c < 0 ? 0 : static_cast<long>(c);
}

std::string wrapper_urlEncode(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, since a negative char would index outside hex. Example: "/" is 0x2F, high half 2 and
  // low half 15, which gives "%2F".
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (unreserved || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string wrapper_format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  // The measuring call uses up ap, so the second call needs its own copy.
  va_copy(again, ap);
  int n = vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  // The size passed has room for the terminating zero, which falls on the string's own terminator.
  // A failed or empty measurement gives the empty string.
  if (n > 0) vsnprintf(&out[0], out.size() + 1, fmt, again);
  va_end(again);
  return out;
}
