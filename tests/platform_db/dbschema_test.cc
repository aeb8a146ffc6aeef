// The schema command on a fresh SQLite file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/db/esql.h"
#include "tests/platform_db/testdb.h"

namespace {

// The macro must expand to a string literal, since the path is joined to it by literal
// concatenation at compile time.
const char TOOL[] = WF_BINARY_DIR "/src/platform/db/wf_dbschema";

// status is the tool's exit code, or -1 when it could not be started or did not exit normally; out
// holds stdout and stderr together.
struct ToolRun {
  int status;
  std::string out;
};

// env: settings before the command, such as "WF_DB_CONNECT='...'".
ToolRun run_env(const std::string &env, const std::string &file) {
  // The two settings are unset first, so that values from the caller's environment cannot reach
  // the tool; the assignments in env come later and win. The file is put in single quotes, so its
  // name must not contain one.
  std::string cmd = "env -u WF_DB_CONNECT -u WF_DATA_DIR " + env + " " + TOOL + " '" + file + "' 2>&1";
  ToolRun r{-1, ""};
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return r;
  // A longer line arrives in pieces of up to 511 characters, which the append joins again.
  char buf[512];
  while (fgets(buf, sizeof buf, p)) r.out += buf;
  int st = pclose(p);
  // pclose returns a wait status, not the exit code, so it has to be unpacked before a test can
  // compare it with 0 or 1.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

ToolRun run_tool(const std::string &connect, const std::string &file) {
  return run_env("WF_DB_CONNECT='" + connect + "'", file);
}

class DbSchemaTool : public ::testing::Test {
 protected:
  void SetUp() override { dir = testdb_mkdtemp("wfschema"); }
  void TearDown() override {
    // The connection belongs to the process and not to the fixture, so it is dropped here, before
    // its files are deleted and before the next test connects.
    esql_rollback_release();
    std::filesystem::remove_all(dir);
  }
  std::string dir;
};

TEST_F(DbSchemaTool, AppliesTheSchemaAndAgain) {
  std::string connect = "sqlite3://db=" + dir + "/wf.db";
  std::string schema = WF_SOURCE_DIR "/db/schema.sqlite.sql";
  // The second round meets the tables of the first and must still report success with the same
  // output.
  for (int round = 0; round < 2; ++round) {
    ToolRun r = run_tool(connect, schema);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "wf_dbschema: " + schema + " applied (sqlite3)\n");
  }
  ASSERT_EQ(esql_connect(connect, "", ""), 0);
  ASSERT_EQ(esql_exec("insert into WFENGINE values (:b0,:b1)", {1, 20}), 0);
  // SQLite removes the -wal file when the last connection closes, so this check needs the
  // connection above still open and written through.
  EXPECT_EQ(access((dir + "/wf.db-wal").c_str(), F_OK), 0) << "not in WAL mode";
}

TEST_F(DbSchemaTool, ReportsWhatFailed) {
  std::string connect = "sqlite3://db=" + dir + "/wf.db";
  ToolRun r = run_tool(connect, dir + "/none.sql");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "wf_dbschema: cannot read " + dir + "/none.sql\n");
  // The temporary stream is closed at the end of this statement, so the tool finds the whole file.
  // The first statement is valid and the second is not, which leaves something to undo.
  std::ofstream(dir + "/bad.sql") << "create table a (x integer);\ncreate tabel b (y integer);\n";
  r = run_tool(connect, dir + "/bad.sql");
  EXPECT_EQ(r.status, 1);
  // Only the quoted statement is looked for, as the text around it comes from the database.
  EXPECT_NE(r.out.find("in: create tabel b (y integer)"), std::string::npos) << r.out;
  // Nothing of a failed script stays.
  ASSERT_EQ(esql_connect(connect, "", ""), 0);
  // A negative status means that table a is missing: the good first statement was undone along
  // with the bad second one.
  EXPECT_LT(esql_exec("insert into a values (1)"), 0);
}

// The database file and its directories are made where the settings put
// them: the connect string's file, or flowhost.db in the data directory.
TEST_F(DbSchemaTool, MakesTheDatabaseWhereTheSettingsPutIt) {
  // In the first case the option after the blank must not become part of the file name, and a/b
  // does not exist beforehand.
  struct {
    std::string env, file;
  } cases[] = {
      {"WF_DB_CONNECT='sqlite3://db=" + dir + "/a/b/wf.db timeout=5'", dir + "/a/b/wf.db"},
      {"WF_DATA_DIR='" + dir + "/data/flowhost'", dir + "/data/flowhost/flowhost.db"},
  };
  for (const auto &c : cases) {
    ToolRun r = run_env(c.env, WF_SOURCE_DIR "/db/schema.sqlite.sql");
    EXPECT_EQ(r.status, 0) << c.env << ": " << r.out;
    ASSERT_EQ(esql_connect("sqlite3://db=" + c.file, "", ""), 0) << esql_status.message;
    // This insert is the proof of the right place, as WFENGINE exists only in a file that the tool
    // has filled.
    EXPECT_EQ(esql_exec("insert into WFENGINE values (:b0,:b1)", {1, 20}), 0) << c.file;
    esql_rollback_release();
  }
}

// A schema file written for the other database is refused before anything
// is made or connected.
TEST_F(DbSchemaTool, RefusesTheSchemaOfTheOtherDatabase) {
  // The output is compared whole below, so an error from trying to connect to this address would
  // fail the test.
  std::string pgconnect = "postgresql://host=127.0.0.1 port=1 dbname=wf";
  struct {
    std::string connect, schema, message;
  } cases[] = {
      {"sqlite3://db=" + dir + "/x/wf.db", "db/schema.postgresql.sql",
       "is the schema for PostgreSQL, but " + dir + "/x/wf.db is a SQLite database: apply db/schema.sqlite.sql\n"},
      {pgconnect, "db/schema.sqlite.sql",
       "is the schema for SQLite, but " + pgconnect + " is a PostgreSQL database: apply db/schema.postgresql.sql\n"},
  };
  for (const auto &c : cases) {
    std::string file = std::string(WF_SOURCE_DIR) + "/" + c.schema;
    ToolRun r = run_tool(c.connect, file);
    EXPECT_EQ(r.status, 1) << c.schema;
    EXPECT_EQ(r.out, "wf_dbschema: " + file + " " + c.message);
  }
  // The tool makes missing directories for a SQLite file, so the absence of x shows that the
  // refusal came first.
  EXPECT_FALSE(std::filesystem::exists(dir + "/x"));
}

}  // namespace
