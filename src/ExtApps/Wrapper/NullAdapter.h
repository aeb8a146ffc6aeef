// The trivial implementation of Wrapper: it announces start and stop and
// serves no variable. Linked into a server of one's own; it has no program.
#pragma once
#include "ExtApps/Wrapper/Wrapper_idl.h"

class NullAdapter : public WrapperBOAImpl {
 public:
  NullAdapter() : WrapperBOAImpl("", nullptr) {}
  void start(const i2wrapper& v, CORBA::String_out host) override;
  void stop() override;
  // The empty text, as a CORBA reply cannot carry a null string.
  char* get(const char* variable, CORBA::String_out results, const char* server) override;
  CORBA::Short put(const char* variable, const char* server) override;
};
