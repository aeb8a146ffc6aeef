#include "flowhost/filter.h"

#include <cstring>
#include <iostream>
#include <system_error>
#include <thread>

threadFilter::threadFilter() { std::cout << "create a thread filter" << std::endl; }

int startThread(corba::Request *request) {
  std::cout << "starting workflow interpreter in the special thread ..." << std::flush;
  corba_continueThreadDispatch(*request);
  std::cout << " done" << std::endl;
  return 0;
}

int threadFilter::inRequestPreMarshal(corba::Request &request, CORBA::Environment &) {
  if (std::strcmp(request.operation(), "startwf") != 0) {
    std::cout << request.operation() << " called." << std::endl;
    return 1;
  }
  // One partition per process: a second engine thread would run the
  // partition again over the same chart and globals.
  if (engineStarted_.exchange(true)) {
    std::cerr << "startwf: the partition is already running, request refused" << std::endl;
    return 0;
  }
  try {
    std::thread(startThread, &request).detach();
  } catch (const std::system_error &) {
    engineStarted_ = false;
    std::cerr << "thread: creation failed" << std::endl;
    return 0;
  }
  std::cout << "Starting engine thread." << std::endl;
  return -1;
}
