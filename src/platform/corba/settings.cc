/*
 * Builds one corba_Settings from environment variables, with a default for each that is unset or
 * empty. The struct is filled on the first call of corba_settings and later calls return the same
 * object, so a change of the environment after that has no effect.
 */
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
  // The whole text must be a number from 1 to 999999: "60" gives 60, while "60s", "0" and "-5"
  // give the default.
  return (*end == '\0' && n > 0 && n < 1000000) ? static_cast<int>(n) : dflt;
}

long long envBytes(const char* name, long long dflt) {
  const char* v = std::getenv(name);
  if (!v || !*v) return dflt;
  char* end = nullptr;
  long long n = std::strtoll(v, &end, 10);
  return (*end == '\0' && n > 0) ? n : dflt;
}

corba_Settings readSettings() {
  corba_Settings s;
  s.actdPort = envInt("WF_ACTD_PORT", 7890);
  s.listenAddr = envText("WF_LISTEN_ADDR", "127.0.0.1");
  s.naming = envText("WF_NAMING", "");
  s.actdDir = envText("WF_ACTD_DIR", ".wf_actd");
  s.actdStartTimeout = envInt("WF_ACTD_START_TIMEOUT", 60);
  s.actdMaxServers = envInt("WF_ACTD_MAX_SERVERS", 32);
  s.actdLogMaxBytes = envBytes("WF_ACTD_LOG_MAX_BYTES", 10LL * 1024 * 1024);
  s.actdServer = envText("WF_ACTD_SERVER", "");
  s.actdMarker = envText("WF_ACTD_MARKER", "");
  s.actdRef = envText("WF_ACTD_REF", "");
  s.actdToken = envText("WF_ACTD_TOKEN", "");
  return s;
}

}  // namespace

const corba_Settings& corba_settings() {
  static const corba_Settings s = readSettings();
  return s;
}
