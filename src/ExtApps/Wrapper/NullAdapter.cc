#include "ExtApps/Wrapper/NullAdapter.h"

#include <iostream>

void NullAdapter::start(const i2wrapper&, CORBA::String_out) {
  std::cout << "\nWrapper: gestartet!\n" << std::flush;
}

void NullAdapter::stop() {
  std::cout << "\nWrapper: gestoppt!\n" << std::flush;
}

char* NullAdapter::get(const char*, CORBA::String_out results, const char*) {
  results = CORBA::string_dup("");
  return CORBA::string_dup("");
}

CORBA::Short NullAdapter::put(const char*, const char*) {
  return 1;
}
