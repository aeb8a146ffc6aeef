// Database settings: the only reader of the WF_DB_* and WF_DATA_DIR variables.
#ifndef WF_PLATFORM_DB_SETTINGS_H
#define WF_PLATFORM_DB_SETTINGS_H

#include <string>

struct esql_settings_t {
  std::string data_dir;       // WF_DATA_DIR
  std::string connect;        // WF_DB_CONNECT, default a SQLite file in data_dir
  bool connect_is_default = false;
  std::string user;           // WF_DB_USER
  std::string password;       // WF_DB_PASSWORD_FILE's first line, else WF_DB_PASSWORD
  std::string password_error; // why the password file could not be read (no secret in it)
  int reconnect_seconds = 60; // WF_DB_RECONNECT_SECONDS: how long a lost connection is retried
};

esql_settings_t esql_read_settings();

#endif
