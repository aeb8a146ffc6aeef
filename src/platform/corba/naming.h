// Naming service helpers: the lookup the wrapper servers use and the
// registration that replaces an entry left by an earlier, dead run.
#pragma once
#include <omniORB4/CORBA.h>
#include <omniORB4/Naming.hh>

// The root naming context, or nil when "NameService" cannot be resolved.
CosNaming::NamingContext_ptr corba_nameService();

// The object bound under one name component (id, empty kind), or nil when
// the naming service has none. A naming service that cannot be reached
// raises its system exception.
CORBA::Object_ptr corba_nsResolveName(const char* id);

// Binds the name to the object. An entry that is already there is replaced
// only when its object is dead (a partition restarted after a crash meets
// the entry of its earlier run): result 0 bound, 1 a stale entry (its object
// is gone: it does not exist, or a ping meets TRANSIENT or COMM_FAILURE)
// replaced, 2 the entry belongs to an object that answers (or cannot be
// told dead) and is kept. Naming errors other than AlreadyBound and system
// exceptions are raised to the caller.
int corba_nsBind(CosNaming::NamingContext_ptr ctx, const CosNaming::Name& name, CORBA::Object_ptr obj);

// The one-component name (id, empty kind).
CosNaming::Name corba_nsName(const char* id);
