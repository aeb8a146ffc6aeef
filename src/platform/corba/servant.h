// Servant base of the layer (the generated skeleton built with a marker) and
// the thread filter that can move one request onto a thread of its own.
#pragma once
#include <omniORB4/CORBA.h>
#include <omniORB4/callHandle.h>

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>

namespace corba {
class Request;
}
// Reads the arguments of a request handed over by a filter and calls the
// servant's operation on the calling thread. The ORB's thread that received
// the request waits meanwhile, so the request stays valid.
void corba_continueThreadDispatch(corba::Request& request);

namespace corba {

// The part of every servant that the layer keeps: its marker and its object.
// The object id is "marker:server" on omniINSPOA, so a server's object is
// also reachable as corbaloc::HOST:PORT/marker:server.
class Servant {
 public:
  explicit Servant(const char* marker);
  virtual ~Servant();
  Servant(const Servant&) = delete;
  Servant& operator=(const Servant&) = delete;

  const char* _marker() const { return marker_.c_str(); }
  // The object's reference (a new one the caller releases); activates the
  // object when it is not active yet.
  CORBA::Object_ptr _reference();

  // Layer internals: activation by corba_impl_is_ready.
  void _activate();
  bool _active() const { return active_; }

 protected:
  virtual PortableServer::ServantBase* _servantBase() = 0;
  // A request for this servant, through the filter chain.
  CORBA::Boolean _filteredDispatch(omniCallHandle& h, const std::function<CORBA::Boolean()>& dispatch);

 private:
  std::string marker_;
  std::string oid_;
  bool active_ = false;
};

// Skeleton base of a servant of interface X: corba::BOAImpl<POA_X>, named
// XBOAImpl next to the interface's generated code. Constructed with the
// marker (and a loader that is not used).
template <class Skel>
class BOAImpl : public virtual Skel, public Servant {
 public:
  explicit BOAImpl(const char* marker = "", void* loader = nullptr) : Servant(marker) { (void)loader; }

  CORBA::Boolean _dispatch(omniCallHandle& h) override {
    return _filteredDispatch(h, [this, &h]() { return Skel::_dispatch(h); });
  }

 protected:
  PortableServer::ServantBase* _servantBase() override { return this; }
};

// One incoming request as the filters see it, before its arguments are read.
class Request {
 public:
  const char* operation() const { return op_; }

 private:
  friend class Servant;
  friend void ::corba_continueThreadDispatch(Request&);
  Request(const char* op, const std::function<CORBA::Boolean()>& dispatch) : op_(op), dispatch_(dispatch) {}
  void run();
  void wait();

  const char* op_;
  const std::function<CORBA::Boolean()>& dispatch_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  CORBA::Boolean result_ = 0;
  std::exception_ptr error_;
};

// A request filter. Construction puts it into the process's filter chain;
// the ORB asks every filter about every request of a layer servant (not
// about the ORB's own operations such as _non_existent).
class ThreadFilter {
 public:
  ThreadFilter();
  virtual ~ThreadFilter();
  ThreadFilter(const ThreadFilter&) = delete;
  ThreadFilter& operator=(const ThreadFilter&) = delete;

  // 1: the dispatch goes on normally; 0: the request is not dispatched;
  // -1: the filter has handed the request to a thread of its own, which
  // must call corba_continueThreadDispatch with it.
  virtual int inRequestPreMarshal(Request& request, CORBA::Environment& env) = 0;
};

}  // namespace corba

// Layer internals used by corba_impl_is_ready.
void corba_activateServants();
void corba_reportReady();
