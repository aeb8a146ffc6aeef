/*
 * Creates the process's single ORB on first use and wraps what a server does with it: settings,
 * retry rules, activation, event loop and exit. Creation goes through initLocked under orbMutex,
 * so the first caller fixes the port and options for the whole process. Settings made earlier wait
 * in file variables and are applied during that initialisation. The ORB and POA pointers handed
 * out stay owned here, so callers must not release them.
 */
#include "platform/corba/orb.h"

#include <omniORB4/minorCode.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/corba/servant.h"
#include "platform/corba/settings.h"

namespace {

std::mutex orbMutex;
// Plain pointers, never released: a static _var would be released after
// omniORB's own finalisers have run. Constant-initialised, because settings
// calls come from static constructors of other units.
CORBA::ORB_ptr theOrb = nullptr;
PortableServer::POA_ptr insPoa = nullptr;

int diagnostics = 1;
int iiopBinding = 1;
int connectTimeout = 0;  // seconds; 0: omniORB's default
int connectRetries = 0;
int transientPort = 1;
std::string implName;

std::mutex exitMutex;

// A function-local static exists from its first use, so hooks can be registered even from static
// constructors of other units.
std::vector<void (*)()>& exitHooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}

CORBA::Boolean onTransient(void*, CORBA::ULong n, const CORBA::TRANSIENT& ex) {
  return corba_retryTransient(n, ex);
}

CORBA::Boolean onCommFailure(void*, CORBA::ULong n, const CORBA::COMM_FAILURE& ex) {
  return corba_retryCommFailure(n, ex);
}

void applyConnectTimeout() {
  if (connectTimeout > 0) omniORB::setClientConnectTimeout(static_cast<CORBA::ULong>(connectTimeout) * 1000);
}

CORBA::ORB_ptr initLocked(int& argc, char** argv, int port) {
  // A fixed port counts only if nothing has made the ORB before: a server that needs one must call
  // corba_ORB_initAtPort ahead of anything that reaches corba_orb.
  if (theOrb) return theOrb;
  const corba_Settings& s = corba_settings();
  std::string endpoint = "giop:tcp:" + s.listenAddr + ":" + (port > 0 ? std::to_string(port) : "");
  std::string nameService;
  // ORB_init reads this flat list as name/value pairs, hence the two nulls that end it as one
  // empty pair. The entries point into endpoint and nameService, so both strings must stay
  // unchanged until ORB_init returns.
  std::vector<const char*> opts;
  opts.push_back("endPoint");
  opts.push_back(endpoint.c_str());
  if (!s.naming.empty()) {
    nameService = "NameService=corbaloc::" + s.naming + "/NameService";
    opts.push_back("InitRef");
    opts.push_back(nameService.c_str());
  }
  opts.push_back(nullptr);
  opts.push_back(nullptr);
  omniORB::traceLevel = static_cast<CORBA::ULong>(diagnostics < 0 ? 0 : diagnostics);
  omniORB::installTransientExceptionHandler(nullptr, onTransient);
  omniORB::installCommFailureExceptionHandler(nullptr, onCommFailure);
  theOrb = CORBA::ORB_init(argc, argv, "omniORB4",
                           reinterpret_cast<const char* (*)[2]>(opts.data()));
  applyConnectTimeout();
  CORBA::Object_var obj = theOrb->resolve_initial_references("omniINSPOA");
  insPoa = PortableServer::POA::_narrow(obj);
  return theOrb;
}

}  // namespace

// Only a call that the ORB reports as not completed is sent again, so an
// operation is never applied twice. A refused connect is retried up to the
// connect retries; any other failure (a lost connection, a stale forward)
// once.
CORBA::Boolean corba_retryTransient(CORBA::ULong n, const CORBA::TRANSIENT& ex) {
  if (ex.completed() != CORBA::COMPLETED_NO) return 0;
  if (ex.minor() == omni::TRANSIENT_ConnectFailed) {
    // n counts the retries already made: with connectRetries 2, n 0 and n 1 ask for another try
    // and n 2 gives up, three attempts in all.
    if (n >= static_cast<CORBA::ULong>(connectRetries)) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 1;
  }
  if (ex.minor() == omni::TRANSIENT_CallTimedout) return 0;
  return n < 1;
}

CORBA::Boolean corba_retryCommFailure(CORBA::ULong n, const CORBA::COMM_FAILURE& ex) {
  return ex.completed() == CORBA::COMPLETED_NO && n < 1;
}

int corba_setDiagnostics(int level) {
  int old = diagnostics;
  diagnostics = level;
  // traceLevel is unsigned, so a negative level becomes 0 for omniORB; the variable keeps the
  // value as given, for the next call to return.
  omniORB::traceLevel = static_cast<CORBA::ULong>(level < 0 ? 0 : level);
  return old;
}

int corba_bindUsingIIOP(int on) {
  int old = iiopBinding;
  iiopBinding = on;
  return old;
}

int corba_connectionTimeout(int seconds) {
  std::lock_guard<std::mutex> lock(orbMutex);
  int old = connectTimeout;
  connectTimeout = seconds;
  if (theOrb) applyConnectTimeout();
  return old;
}

int corba_maxConnectRetries(int retries) {
  int old = connectRetries;
  connectRetries = retries < 0 ? 0 : retries;
  return old;
}

int corba_useTransientPort(int on) {
  int old = transientPort;
  transientPort = on;
  return old;
}

CORBA::ORB_ptr corba_ORB_init(int& argc, char** argv, const char*) {
  std::lock_guard<std::mutex> lock(orbMutex);
  return initLocked(argc, argv, 0);
}

CORBA::ORB_ptr corba_ORB_initAtPort(int& argc, char** argv, int port) {
  std::lock_guard<std::mutex> lock(orbMutex);
  return initLocked(argc, argv, port);
}

CORBA::ORB_ptr corba_orb() {
  std::lock_guard<std::mutex> lock(orbMutex);
  int argc = 0;
  char* argv[] = {nullptr};
  return initLocked(argc, argv, 0);
}

PortableServer::POA_ptr corba_insPOA() {
  corba_orb();
  return insPoa;
}

void corba_impl_is_ready(const char* server, long timeout_ms) {
  CORBA::ORB_ptr orb = corba_orb();
  // The name becomes part of the object ids, so it must be set before the servants are activated.
  // A name from the daemon wins, then the first non-empty one given here.
  if (server && *server && corba_settings().actdServer.empty() && implName.empty()) implName = server;
  corba_activateServants();
  PortableServer::POAManager_var mgr = insPoa->the_POAManager();
  // Requests are held until the manager is active; activating it before the ready report lets
  // clients that the daemon sends here be served at once.
  mgr->activate();
  corba_reportReady();
  if (timeout_ms == 0) return;
  if (timeout_ms < 0) {
    orb->run();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
}

bool corba_objectAnswers(CORBA::Object_ptr obj, unsigned long timeout_ms) {
  if (CORBA::is_nil(obj)) return false;
  try {
    omniORB::setClientCallTimeout(obj, static_cast<CORBA::ULong>(timeout_ms));
    return !obj->_non_existent();
  } catch (const CORBA::SystemException&) {
    return false;
  }
}

const char* corba_myMarkerName() {
  return corba_settings().actdMarker.c_str();
}

const char* corba_myImplementationName() {
  const std::string& given = corba_settings().actdServer;
  return given.empty() ? implName.c_str() : given.c_str();
}

void corba_atExitProcess(void (*hook)()) {
  std::lock_guard<std::mutex> lock(exitMutex);
  exitHooks().push_back(hook);
}

void corba_exitProcess(int status) {
  std::vector<void (*)()> hooks;
  {
    std::lock_guard<std::mutex> lock(exitMutex);
    // The swap empties the shared list, so a second caller does not run the same hooks again. It
    // also lets the hooks run without exitMutex held, so one that calls corba_atExitProcess does
    // not deadlock.
    hooks.swap(exitHooks());
  }
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  _exit(status);
}

std::ostream& operator<<(std::ostream& os, const CORBA::Exception* ex) {
  if (!ex) return os;
  const CORBA::SystemException* sys = CORBA::SystemException::_downcast(ex);
  if (!sys) return os << ex->_rep_id();
  os << "CORBA::" << sys->_name() << "(";
  if (const char* minor = sys->NP_minorString()) {
    os << minor;
  } else {
    // std::hex stays set on a stream, so the flags are put back: minor 26 prints as 0x1a and later
    // numbers in their former base.
    std::ios_base::fmtflags flags = os.flags();
    os << "0x" << std::hex << sys->minor();
    os.flags(flags);
  }
  switch (sys->completed()) {
    case CORBA::COMPLETED_YES: os << ", COMPLETED_YES"; break;
    case CORBA::COMPLETED_NO: os << ", COMPLETED_NO"; break;
    default: os << ", COMPLETED_MAYBE"; break;
  }
  return os << ")";
}

std::ostream& operator<<(std::ostream& os, const CORBA::Exception& ex) {
  return os << &ex;
}

std::ostream& operator<<(std::ostream& os, const CORBA::String_member& s) {
  const char* p = s;
  if (p) os << p;
  return os;
}
