#include "platform/corba/naming.h"

#include "platform/corba/orb.h"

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
  CORBA::Object_var old;
  try {
    old = ctx->resolve(name);
  } catch (const CosNaming::NamingContext::NotFound&) {
  }
  int result = corba_objectAnswers(old, 2000) ? 2 : 1;
  ctx->rebind(name, obj);
  return result;
}
