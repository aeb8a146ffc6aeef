// wf_dbschema FILE: applies a schema file (db/schema.*.sql) to the database
// named by the settings (WF_DB_CONNECT, WF_DB_USER, WF_DB_PASSWORD[_FILE]).
// A SQLite database is made where the settings put it, with its directory.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/db/esql.h"
#include "platform/db/settings.h"

namespace {

// The database a schema file was written for, from its first line
// ("-- Tables of the workflow system for SQLite."), or "" when it names none.
std::string schema_database(const std::string &text) {
  const std::string head = "-- Tables of the workflow system for ";
  if (text.compare(0, head.size(), head) != 0) return "";
  std::size_t end = text.find_first_of(". \n", head.size());
  return text.substr(head.size(), end == std::string::npos ? std::string::npos : end - head.size());
}

std::string connect_database(const std::string &connect) {
  if (connect.compare(0, 10, "sqlite3://") == 0) return "SQLite";
  if (connect.compare(0, 13, "postgresql://") == 0) return "PostgreSQL";
  return "";
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wf_dbschema SCHEMA_FILE\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "wf_dbschema: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  esql_settings_t s = esql_read_settings();
  std::string written_for = schema_database(text.str());
  std::string database = connect_database(s.connect);
  if (!written_for.empty() && !database.empty() && written_for != database) {
    std::fprintf(stderr, "wf_dbschema: %s is the schema for %s, but %s is a %s database: apply %s\n", argv[1],
                 written_for.c_str(), esql_database_name(s.connect).c_str(), database.c_str(),
                 esql_schema_file(s.connect).c_str());
    return 1;
  }
  if (!s.password_error.empty()) {
    std::fprintf(stderr, "wf_dbschema: cannot connect: %s\n", s.password_error.c_str());
    return 1;
  }
  std::string file = esql_sqlite_file(s.connect);
  std::size_t slash = file.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !esql_make_dir(file.substr(0, slash))) {
    std::fprintf(stderr, "wf_dbschema: cannot make the directory %s\n", file.substr(0, slash).c_str());
    return 1;
  }
  if (esql_connect(s.connect, s.user, s.password) != 0) {
    std::fprintf(stderr, "wf_dbschema: cannot connect: %s\n", esql_status.message.c_str());
    return 1;
  }
  if (esql_exec_script(text.str()) != 0) {
    std::fprintf(stderr, "wf_dbschema: %s\nwf_dbschema: in: %s\n", esql_status.message.c_str(),
                 esql_status.statement.c_str());
    esql_rollback_release();
    return 1;
  }
  std::string backend = esql_backend();
  if (esql_commit_release() != 0) {
    std::fprintf(stderr, "wf_dbschema: commit failed: %s\n", esql_status.message.c_str());
    return 1;
  }
  std::printf("wf_dbschema: %s applied (%s)\n", argv[1], backend.c_str());
  return 0;
}
