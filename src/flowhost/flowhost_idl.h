// The flowhost interface family: omniidl's generated code and what the layer
// adds (the skeleton base built with a marker; binding by
// corba_bind<flowhost>("marker:server", host)).
#pragma once
#include "flowhost/flowhost.hh"
#include "platform/corba/bind.h"
#include "platform/corba/orb.h"
#include "platform/corba/servant.h"

typedef corba::BOAImpl<POA_flowhost> flowhostBOAImpl;
