/*
 * Keeps one set of CORBA services for the whole test process. The first fh_programServices() call
 * starts them and later calls return the same outcome; an exit hook stops them. Between tests,
 * fh_endOfTest() kills the started servers and unbinds their names while the services keep
 * running.
 */
#include "tests/flowhost/programsvc.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/corba/naming.h"

namespace {

struct Program {
  TestServices svc;
  bool tried = false, started = false;
  std::string failure;
  pid_t owner = -1;
};

// Never destroyed: the exit hook still needs it.
Program &program() {
  static Program *p = new Program;
  return *p;
}

void stopAtExit() {
  Program &p = program();
  if (p.owner == getpid()) p.svc.stop();  // not from a forked child's exit
}

}  // namespace

TestServices *fh_programServices(std::string &err) {
  Program &p = program();
  if (!p.tried) {
    p.tried = true;
    p.owner = getpid();
    // Registered before the start, so the hook also runs stop() after a start that failed.
    std::atexit(stopAtExit);
    p.started = p.svc.start(p.failure);
  }
  err = p.failure;
  return p.started ? &p.svc : nullptr;
}

void fh_endOfTest() {
  Program &p = program();
  if (!p.started) return;
  // The daemon's port in the search text limits the kill to servers of this program's daemon.
  for (pid_t pid : test_processesWith("WF_ACTD_REF=corbaloc::127.0.0.1:" + std::to_string(p.svc.actdPort) + "/wf_actd"))
    test_kill(pid);
  try {
    CosNaming::NamingContext_var ctx = corba_nameService();
    if (CORBA::is_nil(ctx)) return;
    CosNaming::BindingList_var names;
    CosNaming::BindingIterator_var more;
    ctx->list(1000, names.out(), more.out());
    for (CORBA::ULong i = 0; i < names->length(); ++i) ctx->unbind(names[i].binding_name);
    if (!CORBA::is_nil(more)) more->destroy();
  } catch (const CORBA::Exception &) {
    // Not started yet by the test, or gone: nothing to empty.
  }
}
