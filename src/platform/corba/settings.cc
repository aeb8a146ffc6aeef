#include "platform/corba/settings.h"

#include <cstdlib>

namespace {

std::string envText(const char* name, const char* dflt) {
  const char* v = std::getenv(name);
  return (v && *v) ? v : dflt;
}

int envInt(const char* name, int dflt) {
  const char* v = std::getenv(name);
  if (!v || !*v) return dflt;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  return (*end == '\0' && n > 0 && n < 1000000) ? static_cast<int>(n) : dflt;
}

corba_Settings readSettings() {
  corba_Settings s;
  s.actdPort = envInt("WF_ACTD_PORT", 7890);
  s.listenAddr = envText("WF_LISTEN_ADDR", "127.0.0.1");
  s.naming = envText("WF_NAMING", "");
  s.actdDir = envText("WF_ACTD_DIR", ".wf_actd");
  s.actdStartTimeout = envInt("WF_ACTD_START_TIMEOUT", 60);
  s.actdServer = envText("WF_ACTD_SERVER", "");
  s.actdMarker = envText("WF_ACTD_MARKER", "");
  s.actdRef = envText("WF_ACTD_REF", "");
  return s;
}

}  // namespace

const corba_Settings& corba_settings() {
  static const corba_Settings s = readSettings();
  return s;
}
