/*
 * Looks up and registers objects in the CORBA naming service. A registration first tries a plain
 * bind, and only when the name is taken does it ping the registered object to decide between
 * replacing and keeping the entry. Lookups use a one-component name on the root context and give
 * nil when that name is not found.
 */
#include "platform/corba/naming.h"

#include <omniORB4/minorCode.h>

#include "platform/corba/orb.h"

namespace {

// Dead: the object no longer exists, or nothing serves it (TRANSIENT,
// COMM_FAILURE). A slow or busy server is not dead.
bool objectIsDead(CORBA::Object_ptr obj) {
  if (CORBA::is_nil(obj)) return true;
  try {
    omniORB::setClientCallTimeout(obj, 2000);
    return obj->_non_existent();
  } catch (const CORBA::TRANSIENT& ex) {
    // A ping that ran out of its 2000 ms may have met a server that is only slow, so the object
    // counts as alive; other TRANSIENT causes count as dead.
    return ex.minor() != omni::TRANSIENT_CallTimedout;
  } catch (const CORBA::COMM_FAILURE&) {
    return true;
  } catch (const CORBA::OBJECT_NOT_EXIST&) {
    return true;
  } catch (const CORBA::SystemException&) {
    return false;
  }
}

}  // namespace

CosNaming::NamingContext_ptr corba_nameService() {
  try {
    CORBA::Object_var obj = corba_orb()->resolve_initial_references("NameService");
    return CosNaming::NamingContext::_narrow(obj);
  } catch (const CORBA::Exception&) {
    return CosNaming::NamingContext::_nil();
  }
}

CosNaming::Name corba_nsName(const char* id) {
  CosNaming::Name name;
  name.length(1);
  name[0].id = CORBA::string_dup(id ? id : "");
  name[0].kind = CORBA::string_dup("");
  return name;
}

CORBA::Object_ptr corba_nsResolveName(const char* id) {
  CosNaming::NamingContext_var ctx = corba_nameService();
  if (CORBA::is_nil(ctx)) return CORBA::Object::_nil();
  try {
    return ctx->resolve(corba_nsName(id));
  } catch (const CosNaming::NamingContext::NotFound&) {
  } catch (const CosNaming::NamingContext::CannotProceed&) {
  } catch (const CosNaming::NamingContext::InvalidName&) {
  }
  return CORBA::Object::_nil();
}

int corba_nsBind(CosNaming::NamingContext_ptr ctx, const CosNaming::Name& name, CORBA::Object_ptr obj) {
  try {
    ctx->bind(name, obj);
    return 0;
  } catch (const CosNaming::NamingContext::AlreadyBound&) {
  }
  // Stays nil when the entry vanishes between bind and resolve; objectIsDead takes nil as dead, so
  // the rebind goes ahead and the result is 1.
  CORBA::Object_var old;
  try {
    old = ctx->resolve(name);
  } catch (const CosNaming::NamingContext::NotFound&) {
  }
  if (!objectIsDead(old)) return 2;
  ctx->rebind(name, obj);
  return 1;
}
