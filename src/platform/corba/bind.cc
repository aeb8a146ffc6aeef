/*
 * Turns a "marker:server" name and a host into a live object reference by way of the activation
 * daemon on that host. The daemon is reached through a corbaloc reference built from the host and
 * the configured port. The object it answers with is pinged before it goes to the caller, who owns
 * the returned reference.
 */
#include "platform/corba/bind.h"

#include <unistd.h>

#include <iostream>
#include <string>

#include "platform/corba/orb.h"
#include "platform/corba/settings.h"

namespace {

// Servers listen on the configured address only, so a bind on this
// machine's own name goes to that address.
std::string daemonAddress(const char* host) {
  const corba_Settings& s = corba_settings();
  if (!host || !*host) return s.listenAddr;
  // A truncated name may come back without its terminating zero; the last byte stays out of
  // gethostname's reach and remains zero.
  char self[256] = {0};
  gethostname(self, sizeof self - 1);
  std::string h(host);
  if (h == self || h == "localhost") return s.listenAddr;
  return h;
}

}  // namespace

actd::Daemon_ptr corba_bindDaemon(const char* host) {
  std::string loc = "corbaloc::" + daemonAddress(host) + ":" + std::to_string(corba_settings().actdPort) + "/wf_actd";
  CORBA::Object_var obj = corba_orb()->string_to_object(loc.c_str());
  actd::Daemon_ptr d = actd::Daemon::_unchecked_narrow(obj);
  if (CORBA::is_nil(d)) throw CORBA::INV_OBJREF(0, CORBA::COMPLETED_NO);
  return d;
}

CORBA::Object_ptr corba_bindObject(const char* name, const char* host) {
  std::string text(name ? name : "");
  // The first colon splits: "a:b:c" gives marker "a" and server "b:c", ":b" an empty marker, while
  // "b" and "b:" are rejected.
  std::string::size_type colon = text.find(':');
  if (colon == std::string::npos || colon + 1 == text.size()) throw CORBA::BAD_PARAM(0, CORBA::COMPLETED_NO);
  std::string marker = text.substr(0, colon);
  std::string server = text.substr(colon + 1);
  // Twice at most: a server that died between the daemon's answer and our
  // check is started again by the second bind.
  for (int attempt = 0; attempt < 2; ++attempt) {
    actd::Daemon_var daemon = corba_bindDaemon(host);
    CORBA::Object_var obj;
    try {
      obj = daemon->bind(marker.c_str(), server.c_str());
    } catch (const actd::NotRegistered&) {
      throw CORBA::OBJECT_NOT_EXIST(0, CORBA::COMPLETED_NO);
    } catch (const actd::StartFailed& e) {
      std::cerr << "bind " << server << ": " << e.reason.in() << std::endl;
      throw CORBA::TRANSIENT(0, CORBA::COMPLETED_NO);
    } catch (const actd::TooManyServers& e) {
      std::cerr << "bind " << server << ": the daemon already runs " << e.limit << " servers of "
                << e.pattern.in() << " (WF_ACTD_MAX_SERVERS)" << std::endl;
      throw CORBA::IMP_LIMIT(0, CORBA::COMPLETED_NO);
    }
    try {
      // _retn takes the reference out of the _var, which would otherwise release it on return. An
      // object reported gone, or one of the three exceptions below, leads to the next attempt;
      // other exceptions leave the function at once.
      if (!obj->_non_existent()) return obj._retn();
    } catch (const CORBA::TRANSIENT&) {
    } catch (const CORBA::COMM_FAILURE&) {
    } catch (const CORBA::OBJECT_NOT_EXIST&) {
    }
  }
  throw CORBA::TRANSIENT(0, CORBA::COMPLETED_NO);
}
