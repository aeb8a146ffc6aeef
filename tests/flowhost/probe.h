// What the layer's test wrapper server received, and this machine's name.
#pragma once
#include <unistd.h>

#include <string>

#include "ExtApps/Wrapper/Wrapper_idl.h"

// The fields of the last start the wrapper object got, "|"-joined; empty
// when none arrives within 5 s.
inline std::string probe_lastStart(const char *object) {
  for (int k = 0; k < 250; ++k) {
    Wrapper_var w = corba_bind<Wrapper>(object, "");
    CORBA::String_var results;
    CORBA::String_var last = w->get("last", results.out(), "");
    if (*last.in()) return last.in();
    usleep(20000);
  }
  return "";
}

inline std::string probe_hostName() {
  char h[256] = {0};
  gethostname(h, sizeof h - 1);
  return h;
}
