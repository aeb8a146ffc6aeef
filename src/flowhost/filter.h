// The request filter that moves startwf onto an engine thread of its own;
// every other request is served where the ORB received it.
#pragma once
#include <atomic>

#include "platform/corba/servant.h"

class threadFilter : public corba::ThreadFilter {
 public:
  threadFilter();
  int inRequestPreMarshal(corba::Request &request, CORBA::Environment &env) override;
  // main is about to enter the event loop. Requests that arrive before it
  // (the ORB's threads serve as soon as the server reported ready) wait
  // for this, so that the pause before the loop also holds back startwf.
  void eventLoopStarts();

 private:
  std::atomic<bool> engineStarted_{false};
};

// The engine thread: continues the dispatch of startwf; 0.
int startThread(corba::Request *request);
