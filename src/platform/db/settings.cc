#include "platform/db/settings.h"

#include <cstdlib>
#include <fstream>

static const char DEFAULT_DATA_DIR[] = "/var/lib/flowhost";
static const char DEFAULT_DB_FILE[] = "flowhost.db";

static std::string env_or(const char *name, const char *fallback) {
  const char *v = std::getenv(name);
  return v && *v ? v : fallback;
}

esql_settings_t esql_read_settings() {
  esql_settings_t s;
  s.data_dir = env_or("WF_DATA_DIR", DEFAULT_DATA_DIR);
  s.connect = env_or("WF_DB_CONNECT", "");
  if (s.connect.empty()) {
    s.connect = "sqlite3://db=" + s.data_dir + "/" + DEFAULT_DB_FILE + " timeout=5";
    s.connect_is_default = true;
  }
  s.user = env_or("WF_DB_USER", "");
  std::string retry = env_or("WF_DB_RECONNECT_SECONDS", "");
  if (!retry.empty()) {
    char *end = nullptr;
    long v = std::strtol(retry.c_str(), &end, 10);
    if (end && *end == '\0' && v >= 0 && v <= 86400) s.reconnect_seconds = static_cast<int>(v);
  }
  std::string file = env_or("WF_DB_PASSWORD_FILE", "");
  if (file.empty()) {
    s.password = env_or("WF_DB_PASSWORD", "");
  } else {
    std::ifstream in(file);
    if (!in || !std::getline(in, s.password)) {
      s.password.clear();
      s.password_error = "cannot read the password file " + file;
    } else if (!s.password.empty() && s.password.back() == '\r') {
      s.password.pop_back();
    }
  }
  return s;
}
