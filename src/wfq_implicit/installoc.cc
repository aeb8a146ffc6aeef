// installoc WFTYPE: allocates the next instance number of a workflow type in
// WFENGINE, prints it and returns it as the exit status (0 when it does not
// fit the 8 bits a status carries; the printed number is the result then).
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/db/esql.h"

namespace {

const char ALLOCATE[] =
    "begin SELECT MAX ( wfid ) + 1 INTO :wfid FROM WFENGINE WHERE wftype = :wftype ; "
    "IF :wfid IS NULL THEN :wfid := 20 ; END IF ; "
    "INSERT INTO WFENGINE VALUES ( :wftype , :wfid ) ; END ;";
// The block reads the highest number before it inserts: concurrent runs must
// queue on the table. SQLite takes its write lock when the block begins;
// PostgreSQL reads committed data, so the table is locked first.
const char LOCK_PG[] = "LOCK TABLE WFENGINE IN EXCLUSIVE MODE";
const char STARS[] = "***************************************************";

[[noreturn]] void error() {
  std::printf("%s\n", STARS);
  std::printf("ERROR: DB-operation in QUORBELLAN fehlgeschlagen\n");
  std::printf("Fehlercode = %ld\n", esql_status.code);
  std::printf("%s\n", esql_status.message.c_str());
  std::printf("%s\n", STARS);
  std::fflush(stdout);
  if (esql_connected()) esql_rollback_release();
  std::exit(1);
}

int installoc(int wftype) {
  if (esql_connect_default() != 0) error();
  if (std::strcmp(esql_backend(), "postgresql") == 0 && esql_exec_direct(LOCK_PG) != 0) error();
  int wfid = 0;
  if (esql_exec(ALLOCATE, {&wfid, wftype}) != 0) error();
  std::printf("%d\n", wfid);
  if (esql_commit_release() != 0) error();
  return wfid;
}

}  // namespace

int main(int argc, char **argv) {
  int wftype = 0;
  std::from_chars_result r{};
  if (argc == 2) r = std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), wftype);
  if (argc != 2 || r.ec != std::errc() || *r.ptr != '\0') {
    std::fprintf(stderr, "usage: installoc WFTYPE\n");
    return 1;
  }
  std::printf("getting id for this instance\n");
  int wfid = installoc(wftype);
  return wfid >= 0 && wfid <= 255 ? wfid : 0;
}
