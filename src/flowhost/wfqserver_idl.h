// The wfqserver interface family with engine_id and DBError: omniidl's
// generated code and what the layer adds (skeleton base, binding by
// corba_bind<wfqserver>(":wfqserver", host)).
#pragma once
#include "flowhost/wfqserver.hh"
#include "platform/corba/bind.h"
#include "platform/corba/orb.h"
#include "platform/corba/servant.h"

typedef corba::BOAImpl<POA_wfqserver> wfqserverBOAImpl;
