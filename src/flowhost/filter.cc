#include "flowhost/filter.h"

#include <condition_variable>
#include <cstring>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>

threadFilter::threadFilter() { std::cout << "create a thread filter" << std::endl; }

int startThread(corba::Request *request) {
  std::cout << "starting workflow interpreter in the special thread ..." << std::flush;
  corba_continueThreadDispatch(*request);
  std::cout << " done" << std::endl;
  return 0;
}

namespace {

// Never destroyed: a request may still wait on them while the process ends
// without reaching the event loop.
std::mutex &loopMutex = *new std::mutex;
std::condition_variable &loopStarted = *new std::condition_variable;
bool inLoop;

}  // namespace

void threadFilter::eventLoopStarts() {
  {
    std::lock_guard<std::mutex> lock(loopMutex);
    inLoop = true;
  }
  loopStarted.notify_all();
}

int threadFilter::inRequestPreMarshal(corba::Request &request, CORBA::Environment &) {
  {
    std::unique_lock<std::mutex> lock(loopMutex);
    loopStarted.wait(lock, [] { return inLoop; });
  }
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
