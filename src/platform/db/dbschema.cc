// wf_dbschema FILE: applies a schema file (db/schema.*.sql) to the database
// named by the settings (WF_DB_CONNECT, WF_DB_USER, WF_DB_PASSWORD[_FILE]).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/db/esql.h"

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
  if (esql_connect_default() != 0) {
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
