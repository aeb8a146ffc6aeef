// installoc against a fresh database of each backend.
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <vector>

#include "platform/db/esql.h"
#include "tests/platform_db/testdb.h"
#include "tests/flowhost/run.h"

namespace {

const std::string INSTALLOC = TOOL_BIN("src/wfq_implicit/installoc");

class InstallocTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    esql_commit_release();  // the database is the programs' now
  }
};

TEST_P(InstallocTest, NumbersStartAt20PerType) {
  struct {
    int type;
    int number;
  } cases[] = {{7, 20}, {7, 21}, {8, 20}, {7, 22}, {-3, 20}};
  for (const auto &c : cases) {
    RunResult r = run_command(INSTALLOC + " " + std::to_string(c.type));
    EXPECT_EQ(r.out, "getting id for this instance\n" + std::to_string(c.number) + "\n") << c.type;
    EXPECT_EQ(r.status, c.number) << c.type;
  }
}

// A number above 255 does not fit an exit status: status 0, the printed
// number is the result.
TEST_P(InstallocTest, LargeNumberIsPrintedWithStatusZero) {
  ASSERT_EQ(esql_connect(connect, user, ""), 0);
  ASSERT_EQ(esql_exec("insert into WFENGINE values (:a, :b)", {5, 254}), 0) << esql_status.message;
  ASSERT_EQ(esql_commit_release(), 0);
  RunResult r = run_command(INSTALLOC + " 5");
  EXPECT_EQ(r.out, "getting id for this instance\n255\n");
  EXPECT_EQ(r.status, 255);
  r = run_command(INSTALLOC + " 5");
  EXPECT_EQ(r.out, "getting id for this instance\n256\n");
  EXPECT_EQ(r.status, 0);
}

// Concurrent runs for one type queue on the table: every number once.
TEST_P(InstallocTest, ConcurrentRunsNeverShareANumber) {
  const int RUNS = 12;
  std::string cmd = "for i in $(seq " + std::to_string(RUNS) + "); do " + INSTALLOC +
                    " 9 & done; wait";
  RunResult r = run_command(cmd);
  std::istringstream lines(r.out);
  std::string line;
  std::multiset<int> got;
  while (std::getline(lines, line))
    if (line != "getting id for this instance") got.insert(std::atoi(line.c_str()));
  std::multiset<int> want;
  for (int k = 0; k < RUNS; ++k) want.insert(20 + k);
  EXPECT_EQ(got, want) << r.out;
}

// A database without the system's tables, and a SQLite file that is not
// there: one message that names the database and the schema command; the
// missing file is not made.
TEST_P(InstallocTest, DatabaseWithoutSchemaSaysHowToMakeIt) {
  ASSERT_EQ(esql_connect(connect, user, ""), 0);
  ASSERT_EQ(esql_exec_direct("drop table WFENGINE"), 0) << esql_status.message;
  ASSERT_EQ(esql_commit_release(), 0);
  struct {
    std::string connect, database, schema;
  } cases[] = {
      {connect, pg() ? connect : dir + "/wf.db", pg() ? "db/schema.postgresql.sql" : "db/schema.sqlite.sql"},
      {"sqlite3://db=" + dir + "/none/wf.db", dir + "/none/wf.db", "db/schema.sqlite.sql"},
  };
  for (const auto &c : cases) {
    setenv("WF_DB_CONNECT", c.connect.c_str(), 1);
    RunResult r = run_command(INSTALLOC + " 7");
    EXPECT_EQ(r.status, 1) << c.connect;
    EXPECT_NE(r.out.find("\nthe database " + c.database +
                         " has no tables of the workflow system; make them with: wf_dbschema " + c.schema + "\n"),
              std::string::npos)
        << r.out;
  }
  EXPECT_NE(access((dir + "/none").c_str(), F_OK), 0);
}

INSTANTIATE_TEST_SUITE_P(Db, InstallocTest, ::testing::Values(WF_TEST_BACKEND), testdb_name);

// Cases without a database of the backend: in one of the two programs.
#ifdef WF_TEST_ARGS
TEST(InstallocArgs, MissingOrBadTypeGivesUsage) {
  for (const char *args : {"", " x", " 7 8", " 7x"}) {
    RunResult r = run_command(INSTALLOC + args + " 2>&1");
    EXPECT_EQ(r.out, "usage: installoc WFTYPE\n") << args;
    EXPECT_EQ(r.status, 1) << args;
  }
}

// A database that refuses the connection: the framed error block, status 1.
TEST(InstallocArgs, RefusedConnectionGivesErrorBlock) {
  std::string dir = testdb_mkdtemp("wfinst");
  setenv("WF_DB_CONNECT", ("sqlite3://db=" + dir + "/missing/dir/wf.db").c_str(), 1);
  setenv("WF_DB_PASSWORD", "s3cret-pw", 1);
  RunResult r = run_command(INSTALLOC + " 7");
  std::string stars(51, '*');
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("getting id for this instance\n" + stars +
                            "\nERROR: DB-operation in QUORBELLAN fehlgeschlagen\nFehlercode = -",
                        0),
            0u)
      << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - 52), stars + "\n");
  EXPECT_EQ(r.out.find("s3cret-pw"), std::string::npos);
  rmdir(dir.c_str());
}
#endif

}  // namespace
