// The Wrapper interface family with i2wrapper: omniidl's generated code and
// what the layer adds (skeleton base, binding by
// corba_bind<Wrapper>(":WrapperNAME", host)).
#pragma once
#include "ExtApps/Wrapper/Wrapper.hh"
#include "platform/corba/bind.h"
#include "platform/corba/orb.h"
#include "platform/corba/servant.h"

typedef corba::BOAImpl<POA_Wrapper> WrapperBOAImpl;
