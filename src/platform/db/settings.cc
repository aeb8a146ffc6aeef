/*
 * Turns environment variables into the settings record for a connect, and derives from a connect
 * string the SQLite file, the display name and the schema script. Reading the settings does not
 * fail outright: an unusable retry time leaves the default, and an unreadable password file is
 * reported in the record for the caller to check.
 */
#include "platform/db/settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

static const char DEFAULT_DATA_DIR[] = "/var/lib/flowhost";
static const char DEFAULT_DB_FILE[] = "flowhost.db";

// A variable set to the empty text counts as unset and gives the fallback.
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
    // The whole text must be a number from 0 to 86400: "30s" stops at the "s" and keeps the
    // default of 60, and an overflowing number fails the range test.
    if (end && *end == '\0' && v >= 0 && v <= 86400) s.reconnect_seconds = static_cast<int>(v);
  }
  std::string file = env_or("WF_DB_PASSWORD_FILE", "");
  // A named password file takes precedence even when it cannot be read; WF_DB_PASSWORD is then not
  // consulted.
  if (file.empty()) {
    s.password = env_or("WF_DB_PASSWORD", "");
  } else {
    std::ifstream in(file);
    // getline also fails on an empty file, so that is an error, while an empty first line gives an
    // empty password.
    if (!in || !std::getline(in, s.password)) {
      s.password.clear();
      s.password_error = "cannot read the password file " + file;
    } else if (!s.password.empty() && s.password.back() == '\r') {
      s.password.pop_back();
    }
  }
  return s;
}

std::string esql_sqlite_file(const std::string &connect) {
  const std::string prefix = "sqlite3://";
  if (connect.compare(0, prefix.size(), prefix) != 0) return "";
  std::istringstream words(connect.substr(prefix.size()));
  std::string w;
  while (words >> w) {
    if (w.compare(0, 3, "db=") == 0) return w.substr(3);
    if (w.compare(0, 7, "dbname=") == 0) return w.substr(7);
  }
  // SOCI takes a string without keys as the file name.
  std::string rest = connect.substr(prefix.size());
  // Options without a file key, such as "timeout=5", hold a "=" and so give "".
  return rest.find('=') == std::string::npos ? rest : "";
}

std::string esql_database_name(const std::string &connect) {
  std::string file = esql_sqlite_file(connect);
  return file.empty() ? connect : file;
}

std::string esql_schema_file(const std::string &connect) {
  return connect.compare(0, 13, "postgresql://") == 0 ? "db/schema.postgresql.sql" : "db/schema.sqlite.sql";
}

bool esql_make_dir(const std::string &dir) {
  if (dir.empty()) return true;
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::size_t slash = dir.find_last_of('/');
  // mkdir makes one level only, so parents come first: "/a/b" recurses to "/a", whose slash at
  // position 0 ends the recursion.
  if (slash != std::string::npos && slash > 0 && !esql_make_dir(dir.substr(0, slash))) return false;
  // EEXIST covers a directory that another process made since the stat, and "/a/b/", which the
  // recursion has just made as "/a/b".
  return mkdir(dir.c_str(), 0750) == 0 || errno == EEXIST;
}
