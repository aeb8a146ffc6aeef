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

// The database file of a SQLite connect string ("sqlite3://db=FILE ..."),
// or "" for another database.
std::string esql_sqlite_file(const std::string &connect);
// The database's name for messages: the SQLite file, else the connect string.
std::string esql_database_name(const std::string &connect);
// The schema file of the shipped ones that fits the connect string:
// "db/schema.sqlite.sql" or "db/schema.postgresql.sql".
std::string esql_schema_file(const std::string &connect);
// Makes a directory and its missing parents; false when it cannot be made.
bool esql_make_dir(const std::string &dir);

#endif
