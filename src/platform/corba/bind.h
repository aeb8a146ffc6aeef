// Binding by "marker:server" on a host through that host's activation daemon.
#pragma once
#include <omniORB4/CORBA.h>

#include "platform/corba/actd.hh"

// The activation daemon on a host; null, empty or this machine's own name
// mean the local daemon. Raises a system exception when it cannot be reached.
actd::Daemon_ptr corba_bindDaemon(const char* host);

// The live object "marker:server" (the marker may be empty) on the host: the
// daemon starts the registered server when it is not running, and this
// process then makes sure of the server over its own connection, so that a
// oneway sent next is delivered. Failures are system exceptions:
// OBJECT_NOT_EXIST for a server name that is not registered, TRANSIENT for a
// server that cannot be started or reached, IMP_LIMIT when its registration
// already runs as many servers as the daemon allows (both with the daemon's
// reason on standard error), BAD_PARAM for a name without ":".
CORBA::Object_ptr corba_bindObject(const char* name, const char* host);

// The same, narrowed to interface T (INV_OBJREF when the object is another's).
template <class T>
typename T::_ptr_type corba_bind(const char* name, const char* host) {
  CORBA::Object_var obj = corba_bindObject(name, host);
  typename T::_ptr_type p = T::_narrow(obj);
  if (CORBA::is_nil(p)) throw CORBA::INV_OBJREF(0, CORBA::COMPLETED_NO);
  return p;
}
