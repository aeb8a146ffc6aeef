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

const char TOOL[] = WF_BINARY_DIR "/src/platform/db/wf_dbschema";

struct ToolRun {
  int status;
  std::string out;
};

ToolRun run_tool(const std::string &connect, const std::string &file) {
  std::string cmd = "WF_DB_CONNECT='" + connect + "' " + TOOL + " '" + file + "' 2>&1";
  ToolRun r{-1, ""};
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) r.out += buf;
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

class DbSchemaTool : public ::testing::Test {
 protected:
  void SetUp() override { dir = testdb_mkdtemp("wfschema"); }
  void TearDown() override {
    esql_rollback_release();
    std::filesystem::remove_all(dir);
  }
  std::string dir;
};

TEST_F(DbSchemaTool, AppliesTheSchemaAndAgain) {
  std::string connect = "sqlite3://db=" + dir + "/wf.db";
  std::string schema = WF_SOURCE_DIR "/db/schema.sqlite.sql";
  for (int round = 0; round < 2; ++round) {
    ToolRun r = run_tool(connect, schema);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "wf_dbschema: " + schema + " applied (sqlite3)\n");
  }
  ASSERT_EQ(esql_connect(connect, "", ""), 0);
  ASSERT_EQ(esql_exec("insert into WFENGINE values (:b0,:b1)", {1, 20}), 0);
  EXPECT_EQ(access((dir + "/wf.db-wal").c_str(), F_OK), 0) << "not in WAL mode";
}

TEST_F(DbSchemaTool, ReportsWhatFailed) {
  std::string connect = "sqlite3://db=" + dir + "/wf.db";
  ToolRun r = run_tool(connect, dir + "/none.sql");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "wf_dbschema: cannot read " + dir + "/none.sql\n");
  std::ofstream(dir + "/bad.sql") << "create table a (x integer);\ncreate tabel b (y integer);\n";
  r = run_tool(connect, dir + "/bad.sql");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("in: create tabel b (y integer)"), std::string::npos) << r.out;
  // Nothing of a failed script stays.
  ASSERT_EQ(esql_connect(connect, "", ""), 0);
  EXPECT_LT(esql_exec("insert into a values (1)"), 0);
}

}  // namespace
