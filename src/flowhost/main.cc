// flowhost [APPSERVER] [-ORB... options]: the engine server of one workflow
// partition, started by the activation daemon when a client binds its
// server name.
#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>

#include "chartlib/error.h"
#include "flowhost/filter.h"
#include "flowhost/servant.h"
#include "flowhost/settings.h"
#include "interpreter/dispatch.h"
#include "platform/corba/naming.h"
#include "runtime/common.h"

// The ORB settings and the filter exist before main runs.
int connect_dummy = corba_maxConnectRetries(100);
int timeout_dummy = corba_connectionTimeout(120);
threadFilter threadDispatcher;

int main(int argc, char **argv) {
  // Once the ORB serves, the lower modules' fatal stops must not run the
  // process's destructors under its threads.
  chart_exit = corba_exitProcess;
  co_exit = corba_exitProcess;
  // The ORB takes its own options off the command line; what is left is the
  // engine server's.
  try {
    corba_ORB_init(argc, argv, "Orbix");
  } catch (const CORBA::Exception &ex) {
    std::cerr << "Unexpected system exception" << std::endl << &ex << std::endl;
    std::cerr << fh_USAGE << std::endl;
    return 1;
  }
  if (!fh_argumentsValid(argc, argv)) {
    std::cerr << fh_USAGE << std::endl;
    return 1;
  }
  if (argc > 1) {
    appserver = strdup(argv[1]);
    std::cout << "Application Server set to: " << appserver << std::endl;
  }
  std::cout << "initializing this  workflow server process" << std::endl;
  corba_setDiagnostics(2);
  corba_bindUsingIIOP(1);
  flowhost_i engine;
  std::cout << "my marker is " << engine._marker() << std::endl;
  try {
    corba_impl_is_ready("", 0);
    corba_useTransientPort(1);
    corba_ORB_init(argc, argv, "Orbix");
    CosNaming::NamingContext_var ctx = corba_nameService();
    if (CORBA::is_nil(ctx)) {
      std::cerr << "failed to connect the Naming service ... exiting" << std::endl;
      return 1;
    }
    const char *server = corba_myImplementationName();
    if (!*server) {
      std::cerr << "no server name to register (given by the activation daemon) ... exiting" << std::endl;
      return 1;
    }
    CosNaming::Name name = corba_nsName(server);
    std::cout << "register the workflow engine by Naming Service" << std::endl;
    CORBA::Object_var self = engine._reference();
    // An entry left by an earlier, dead run of this partition is replaced;
    // a live one belongs to another server of the same name.
    if (corba_nsBind(ctx, name, self) == 2) {
      std::cerr << "a running server is registered as " << server << " ... exiting" << std::endl;
      return 1;
    }
    std::cout << "I am about to start a new thread" << std::endl;
    std::cout << "You have 30 secs time to start attach debugger" << std::endl;
    std::this_thread::sleep_for(std::chrono::milliseconds(fh_startPauseMs()));
    threadDispatcher.eventLoopStarts();
    corba_impl_is_ready("", corba_INFINITE_TIMEOUT);
  } catch (const CORBA::Exception &ex) {
    std::cerr << "Unexpected system exception" << std::endl << &ex;
  }
  std::cout << "server exiting" << std::endl;
  return 0;
}
