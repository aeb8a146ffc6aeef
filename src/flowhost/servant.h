// The servant of the remote interface flowhost: startwf runs the partition
// on the engine thread; get and put read and update the running chart's data
// items under the process mutex.
//
// The engine thread holds the process mutex during the partition's start-up
// and each pass of the main loop and releases it only while it sleeps, so a
// get or put never meets the chart in the middle of a step.
#pragma once
#include <mutex>

#include "flowhost/flowhost_idl.h"

class flowhost_i : public flowhostBOAImpl {
 public:
  flowhost_i();
  ~flowhost_i() override;

  void startwf(CORBA::Long wftype, CORBA::Long wfid, CORBA::Long procid) override;
  char *get(const char *variable) override;
  CORBA::Short put(const char *variable, const char *activity) override;

 private:
  std::mutex mutex_;  // the process mutex
};

// The put of a report as an update message: activity + "_OK=1",
// activity + "_ABORT=1", the event activity + "_ENTER", or the variable text
// as an update list; false for the activity "completed" (nothing applied).
bool fh_putMessage(const std::string &variable, const std::string &activity, std::string &message);
// The activity argument of put is a name: letters, digits and "_".
bool fh_activityName(const char *activity);
