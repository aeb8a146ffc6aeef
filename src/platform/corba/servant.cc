/*
 * Keeps the process's servants and request filters in two lists, activates the servants, reports
 * them to the activation daemon and passes incoming requests through the filters. Servants and
 * filters enter their list on construction and leave it on destruction, both under registryMutex.
 * A request taken over by a filter runs on another thread while the receiving thread waits for its
 * result or exception. Activation must come before the ready report, which lists active servants
 * only.
 */
#include "platform/corba/servant.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>
#include <vector>

#include "platform/corba/actd.hh"
#include "platform/corba/orb.h"
#include "platform/corba/settings.h"

namespace {

std::mutex registryMutex;

std::vector<corba::Servant*>& servants() {
  static std::vector<corba::Servant*> list;
  return list;
}

// The filter chain; filters are static objects made before main runs.
std::vector<corba::ThreadFilter*>& filters() {
  static std::vector<corba::ThreadFilter*> chain;
  return chain;
}

size_t reportedObjects = 0;

template <class T>
void eraseValue(std::vector<T*>& list, T* value) {
  list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

}  // namespace

namespace corba {

Servant::Servant(const char* marker) : marker_(marker ? marker : "") {
  std::lock_guard<std::mutex> lock(registryMutex);
  servants().push_back(this);
}

Servant::~Servant() {
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    eraseValue(servants(), this);
  }
  if (!active_) return;
  try {
    PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId(oid_.c_str());
    corba_insPOA()->deactivate_object(id);
  } catch (const CORBA::Exception&) {
    // The ORB is already going down.
  }
}

void Servant::_activate() {
  if (active_) return;
  // Marker "m" on server "s" gives the id "m:s". It is stored because the destructor must
  // deactivate the object under the same id, whatever the implementation name is by then.
  oid_ = marker_ + ":" + corba_myImplementationName();
  PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId(oid_.c_str());
  corba_insPOA()->activate_object_with_id(id, _servantBase());
  active_ = true;
}

CORBA::Object_ptr Servant::_reference() {
  _activate();
  PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId(oid_.c_str());
  return corba_insPOA()->id_to_reference(id);
}

CORBA::Boolean Servant::_filteredDispatch(omniCallHandle& h, const std::function<CORBA::Boolean()>& dispatch) {
  const char* op = h.operation_name();
  std::vector<ThreadFilter*> chain;
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    chain = filters();
  }
  // Operation names with a leading underscore, _non_existent among them, bypass the filters, so no
  // filter can hold up a ping.
  if (chain.empty() || op[0] == '_') return dispatch();
  Request request(op, dispatch);
  CORBA::Environment env;
  for (ThreadFilter* f : chain) {
    int r = f->inRequestPreMarshal(request, env);
    if (r == 1) continue;
    if (r == -1) {
      // The request lives on this thread's stack, so the function must not return before the other
      // thread has finished with it. Filters further down the chain are not asked.
      request.wait();
      return request.result_;
    }
    throw CORBA::NO_RESOURCES(0, CORBA::COMPLETED_NO);
  }
  return dispatch();
}

void Request::run() {
  CORBA::Boolean result = 0;
  std::exception_ptr error;
  try {
    result = dispatch_();
  } catch (...) {
    error = std::current_exception();
  }
  std::lock_guard<std::mutex> lock(mu_);
  result_ = result;
  error_ = error;
  done_ = true;
  // The notify happens under the lock: the waiter destroys the request once it has seen done_, and
  // it cannot get that far before this thread lets go of mu_.
  cv_.notify_all();
}

void Request::wait() {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [this] { return done_; });
  if (error_) std::rethrow_exception(error_);
}

ThreadFilter::ThreadFilter() {
  std::lock_guard<std::mutex> lock(registryMutex);
  filters().push_back(this);
}

ThreadFilter::~ThreadFilter() {
  std::lock_guard<std::mutex> lock(registryMutex);
  eraseValue(filters(), this);
}

}  // namespace corba

void corba_continueThreadDispatch(corba::Request& request) {
  // omniORB keeps per-thread state for upcalls; a thread it did not make
  // needs a stand-in omni_thread.
  bool dummy = omni_thread::self() == nullptr;
  if (dummy) omni_thread::create_dummy();
  request.run();
  if (dummy) omni_thread::release_dummy();
}

void corba_activateServants() {
  std::vector<corba::Servant*> list;
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    list = servants();
  }
  for (corba::Servant* s : list) s->_activate();
}

void corba_reportReady() {
  const corba_Settings& s = corba_settings();
  if (s.actdRef.empty()) return;
  actd::ReadyObjects objects;
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    for (corba::Servant* sv : servants()) {
      if (!sv->_active()) continue;
      CORBA::ULong n = objects.length();
      objects.length(n + 1);
      objects[n].marker = sv->_marker();
      // registryMutex is held here, so _reference must not take it; the servant is already active,
      // which leaves only the POA to ask. The sequence member takes over the new reference.
      objects[n].obj = sv->_reference();
    }
  }
  // An unchanged count is taken as nothing new: after a report of 3 objects, a call with 3 returns
  // here and one with 4 sends all 4.
  if (objects.length() == 0 || objects.length() == reportedObjects) return;
  // A daemon that is being restarted is not there for a moment; the one
  // that comes back knows of this server's start and waits for the report.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(s.actdStartTimeout);
  for (;;) {
    try {
      CORBA::Object_var obj = corba_orb()->string_to_object(s.actdRef.c_str());
      actd::Daemon_var daemon = actd::Daemon::_unchecked_narrow(obj);
      daemon->ready(corba_myImplementationName(), static_cast<CORBA::Long>(getpid()), s.actdToken.c_str(), objects);
      reportedObjects = objects.length();
      return;
    } catch (const CORBA::SystemException& ex) {
      // Only these three exceptions are tried again, every 200 ms until the deadline. After giving
      // up, reportedObjects is unchanged, so a later call can still send the report.
      bool away = CORBA::TRANSIENT::_downcast(&ex) || CORBA::COMM_FAILURE::_downcast(&ex) ||
                  CORBA::OBJECT_NOT_EXIST::_downcast(&ex);
      if (!away || std::chrono::steady_clock::now() >= deadline) {
        std::cerr << "impl_is_ready: no ready report to the activation daemon: " << ex << std::endl;
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}
