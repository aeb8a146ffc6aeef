// The process's ORB: settings calls, initialisation, the server's event loop
// and identity, the one safe way to end a server process, and the print
// operators for exceptions and managed strings.
#pragma once
#include <omniORB4/CORBA.h>
#include <ostream>

// ORB settings. Each may be called before the ORB exists (the engine makes
// two of them before main runs); each returns the previous value.
int corba_setDiagnostics(int level);       // omniORB's trace level
int corba_bindUsingIIOP(int on);           // IIOP is the only protocol; kept for callers
int corba_connectionTimeout(int seconds);  // timeout of opening a connection
int corba_maxConnectRetries(int retries);  // retries of a refused connect
int corba_useTransientPort(int on);        // servers always take an OS-chosen port

// The process's ORB, made once; the first call takes omniORB's options
// (-ORB...) off argc/argv, so what is left are the program's own arguments.
// Later calls return the same ORB and ignore their arguments. The ORB
// identifier is accepted and not used.
CORBA::ORB_ptr corba_ORB_init(int& argc, char** argv, const char* orbid);
// The same for a server that listens on a fixed port (the daemon).
CORBA::ORB_ptr corba_ORB_initAtPort(int& argc, char** argv, int port);
// The ORB, made without program arguments when it does not exist yet.
CORBA::ORB_ptr corba_orb();
// omniORB's INS POA, where every servant of the layer lives.
PortableServer::POA_ptr corba_insPOA();

// The retry rules installed for every call: true when the call is to be
// sent again. Only a call reported as not completed is ever repeated.
CORBA::Boolean corba_retryTransient(CORBA::ULong retries, const CORBA::TRANSIENT& ex);
CORBA::Boolean corba_retryCommFailure(CORBA::ULong retries, const CORBA::COMM_FAILURE& ex);

// impl_is_ready: activates the servants made so far, reports them to the
// daemon that started this server, and serves. Timeout 0 returns at once
// (requests are served from then on by the ORB's threads); a positive one
// returns after that many milliseconds; corba_INFINITE_TIMEOUT runs the
// event loop until the ORB shuts down. A non-empty server name becomes the
// implementation name unless the daemon has given one.
constexpr long corba_INFINITE_TIMEOUT = -1;
void corba_impl_is_ready(const char* server, long timeout_ms);

// The object answers a ping (_non_existent) within the time: a server that
// is gone, hangs or no longer holds the object does not.
bool corba_objectAnswers(CORBA::Object_ptr obj, unsigned long timeout_ms);

// The marker and server name that the daemon handed to this server; empty
// for a server started by hand (the server name then is the one given to
// corba_impl_is_ready).
const char* corba_myMarkerName();
const char* corba_myImplementationName();

// Ends the process from any thread, also from inside a request while the ORB
// serves others: runs the hooks of corba_atExitProcess (last first), flushes
// the standard streams and ends with _exit, so no static destructor races
// the ORB's threads.
[[noreturn]] void corba_exitProcess(int status);
void corba_atExitProcess(void (*hook)());

// The exception's identifying text: "CORBA::NAME(minor, completion)" for a
// system exception, the repository id for a user exception; a null pointer
// writes nothing. Use these, not omniORB's streamOperators.h.
std::ostream& operator<<(std::ostream& os, const CORBA::Exception* ex);
std::ostream& operator<<(std::ostream& os, const CORBA::Exception& ex);
// A managed string (struct member); null writes nothing.
std::ostream& operator<<(std::ostream& os, const CORBA::String_member& s);
