#include "flowhost/servant.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "chartlib/alloc.h"
#include "chartlib/error.h"
#include "chartlib/labelscan.h"
#include "interpreter/engine.h"
#include "interpreter/init.h"
#include "interpreter/messages.h"
#include "interpreter/workflow.h"
#include "logman/logfault.h"
#include "logman/steplog.h"
#include "runtime/cm.h"

namespace {

std::mutex *processMutex;

// The engine thread's sleeps are the only time it lets get and put in.  A
// put that could not log broke the log meanwhile: the engine then takes no
// further step and the partition stops (a restart recovers).
void releaseForSleep() { processMutex->unlock(); }
void takeAfterSleep() {
  processMutex->lock();
  if (lm_log_broken) lm_fail_stop();
}

void applyUpdate(void *text) { _siHandleFifoUpdateMsg(cmChart, static_cast<char *>(text)); }

}  // namespace

flowhost_i::flowhost_i() : flowhostBOAImpl(corba_myMarkerName(), nullptr) {
  std::cout << "set marker to " << _marker() << std::endl;
  processMutex = &mutex_;
}

flowhost_i::~flowhost_i() { std::cout << "destroying the workflow engine" << std::endl; }

void flowhost_i::startwf(CORBA::Long wftype, CORBA::Long wfid, CORBA::Long procid) {
  errfile = stderr;
  verbose = 0;
  memdebug = 0;
  siTrace = 1;
  chart_flex_debug = 0;
  cmDebug = 1;
  WorkflowType = wftype;
  WorkflowID = wfid;
  ThisProc = procid;
  std::cout << "the worklow partition is being started " << std::endl;
  mutex_.lock();
  cmSleepBegin = releaseForSleep;
  cmSleepEnd = takeAfterSleep;
  cm();
  cmSleepBegin = cmSleepEnd = nullptr;
  mutex_.unlock();
  std::cout << "deactivating flowhost implemtation ..." << std::flush;
  std::cout << "done" << std::endl;
  std::cout << "server exiting ... " << std::endl;
  corba_exitProcess(1);
}

char *flowhost_i::get(const char *variable) {
  std::cout << "Flowhost::get() started." << std::endl;
  std::string value;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::cout << "Flowhost::get() mutex locked." << std::endl;
    std::cout << "Flowhost::get() var set to " << variable << std::endl;
    // Before the chart is loaded and after it is freed there is nothing to read.
    if (cmChart) {
      char *reply = _siHandleFifoNewRequestMsg(cmChart, variable);
      if (reply) value = reply;
      std::free(reply);
    }
    std::cout << "Flowhost::get() get value " << value << std::endl;
    std::cout << "length = " << value.size() << std::endl;
  }
  std::cout << "Flowhost::get() mutex unlocked." << std::endl;
  return CORBA::string_dup(value.c_str());
}

bool fh_putMessage(const std::string &variable, const std::string &activity, std::string &message) {
  if (activity == "completed") return false;
  if (variable == "_ENTER")
    message = activity + variable;
  else if (variable == "_ABORT" || variable == "_OK")
    message = activity + variable + "=1";
  else
    message = variable;
  return true;
}

bool fh_activityName(const char *activity) {
  if (!*activity) return false;
  for (const char *p = activity; *p; ++p)
    if (!((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '_'))
      return false;
  return true;
}

CORBA::Short flowhost_i::put(const char *variable, const char *activity) {
  // The activity text goes into the update message: anything but a name
  // could add items of its own.
  if (!fh_activityName(activity)) {
    std::cerr << "Flowhost::put() refused: the activity \"" << activity << "\" is not a name" << std::endl;
    return 1;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  std::string message;
  if (!fh_putMessage(variable, activity, message) || !cmChart) return 0;
  if (std::string(variable) == "_OK") std::cout << "\nFifo-Server: Sende " << message << " an WF-Engine\n" << std::flush;
  // A log step of its own beside the engine's open one: once put has
  // returned, neither a crash nor the engine's own step can lose it.  A put
  // whose step did not commit is not acknowledged; the partition stops
  // without applying it.
  std::vector<char> text(message.begin(), message.end());
  text.push_back('\0');
  if (!lm_side_step(applyUpdate, text.data())) throw CORBA::TRANSIENT(0, CORBA::COMPLETED_NO);
  return 0;
}
