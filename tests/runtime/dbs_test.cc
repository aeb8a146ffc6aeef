// The engine's database connection on each database (WF_TEST_BACKEND).
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/db/esql.h"
#include "runtime/dbs.h"
#include "tests/platform_db/testdb.h"

namespace {

// The connection's globals as a fresh process has them.
class DbsTest : public DbTest {
 protected:
  // The base class prepares the database first; only then are the connection's globals reset. They
  // outlive a single test: CommitAbortAndClose, for one, ends with dbs_open still 1.
  void SetUp() override {
    DbTest::SetUp();
    dbs_open = 0;
    communication_mode = 0;
    err_fctname.clear();
  }
};

// A row is a pair of numbers such as 7, 20. The tests change the second number to tell rows apart,
// and the row count shows which inserts lasted.
const char INS[] = "insert into WFENGINE values (:b0,:b1)";
const char COUNT[] = "select count(*)  into :b0  from WFENGINE";
const char SECRET[] = "S3cr3t-pw";

// Starts at -1, so a select that fails cannot pass for an empty table: the EXPECT only records the
// failure and the value is still returned.
long rows_now() {
  long n = -1;
  EXPECT_EQ(esql_exec(COUNT, {&n}), 0) << esql_status.message;
  return n;
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
int count_of(const std::string &text, const std::string &what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Ends the capture that the caller began with CaptureStdout. googletest allows one stdout capture
// at a time, so each must end here before the next begins.
std::string captured() {
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

TEST_P(DbsTest, SqlErrorReportsTheStatementAndRollsBack) {
  ASSERT_EQ(newopendbs(), 0);
  EXPECT_EQ(dbs_open, 1);
  // Row 20 is committed and row 21 is left pending, so a rollback must leave exactly one row.
  ASSERT_EQ(esql_exec(INS, {7, 20}), 0);
  dbs_commit();
  ASSERT_EQ(esql_exec(INS, {7, 21}), 0);
  err_fctname = "lm_seq_dbs_write_log";
  ::testing::internal::CaptureStdout();
  // WFENGINE takes two values, as INS shows, so the third makes the database itself refuse the
  // statement.
  const char bad[] = "insert into WFENGINE values (:b0,:b1,:b2)";
  ASSERT_LT(esql_exec(bad, {7, 22, 1}), 0);
  // Copied before the report runs, so that the expected text holds the status as the failing
  // statement left it.
  long code = esql_status.code;
  std::string message = esql_status.message;
  dbs_sql_error();
  std::string out = captured();
  EXPECT_EQ(out, "ERROR 40010 *** Called in lm_seq_dbs_write_log with sqlca.sqlcode=" + std::to_string(code) +
                     " and sqlca.sqlerrm.sqlerrmc=\"" + message + "\" \t\tand oraca.orastxt.orastxtc=\"" + bad +
                     "\"\n");
  EXPECT_EQ(rows_now(), 1);  // 21 was rolled back
  ASSERT_EQ(esql_exec(INS, {7, 23}), 0) << esql_status.message;  // a new transaction
  dbs_commit();
  EXPECT_EQ(rows_now(), 2);
}

// Reading a NULL into a plain string gives ESQL_NULLFETCH, a status that dbs_sql_error must let
// pass: no report and no rollback.
TEST_P(DbsTest, NullFetchPassesSilentlyWithoutRollback) {
  ASSERT_EQ(newopendbs(), 0);
  ASSERT_EQ(esql_exec("insert into WFPROCS (WFTYPE,WFID,PID,INFO) values (:b0,:b1,:b2,NULL)", {7, 20, 1}), 0);
  std::string info;
  ASSERT_EQ(esql_exec("select INFO into :b0 from WFPROCS where WFTYPE=:b1", {&info, 7}), ESQL_NULLFETCH);
  ::testing::internal::CaptureStdout();
  dbs_sql_error();
  EXPECT_EQ(captured(), "");
  // The insert above was never committed, so a rollback inside dbs_sql_error would turn this count
  // into 0.
  long n = 0;
  ASSERT_EQ(esql_exec("select count(*) into :b0 from WFPROCS", {&n}), 0);
  EXPECT_EQ(n, 1);
}

// Follows three rows: 20 is committed, 21 is taken back by the abort, 22 is still pending when the
// connection closes. The counts are therefore 1 after the abort and 2 after the close.
TEST_P(DbsTest, CommitAbortAndClose) {
  ASSERT_EQ(newopendbs(), 0);
  dbs_begin();
  ASSERT_EQ(esql_exec(INS, {7, 20}), 0);
  dbs_commit();
  // No dbs_begin comes before this insert; the abort must take it back all the same.
  ASSERT_EQ(esql_exec(INS, {7, 21}), 0);
  ::testing::internal::CaptureStdout();
  dbs_abort();
  EXPECT_EQ(count_of(captured(), "ERROR 40010"), 1);
  EXPECT_EQ(rows_now(), 1);
  ASSERT_EQ(esql_exec(INS, {7, 22}), 0);
  dbs_close_dbs();
  EXPECT_FALSE(esql_connected());
  EXPECT_EQ(dbs_open, 1);  // never cleared
  // The close dropped the connection, so the test connects by itself to look at what was stored.
  ASSERT_EQ(esql_connect(connect, user, ""), 0);
  EXPECT_EQ(rows_now(), 2);  // the close committed
}

TEST_P(DbsTest, OpenSucceedsAtTheFifthAttemptAndGivesUpAfterFive) {
  esql_rollback_release();
  // Four failures are queued, so attempts one to four each print a report and the fifth connects.
  esql_fail_connects(4, "connection refused");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(newopendbs(), 0);
  std::string out = captured();
  EXPECT_EQ(count_of(out, "ERROR 40010 *** Called in int dbs_open_dbs(void) with sqlca.sqlcode=-1 and "
                          "sqlca.sqlerrm.sqlerrmc=\"connection refused\" \t\tand oraca.orastxt.orastxtc=\"CONNECT\"\n"),
            4)
      << out;
  EXPECT_EQ(dbs_open, 1);
  EXPECT_TRUE(esql_connected());
  // Open already: no attempt at all.
  esql_fail_connects(1, "refused");
  ::testing::internal::CaptureStdout();
  // One failure is still queued. An attempt would hit it and print a report, so result 0 with no
  // output proves that none was made.
  EXPECT_EQ(dbs_open_dbs(), 0);
  EXPECT_EQ(captured(), "");

  // Both the flag and the connection have to go: with dbs_open at 1 the open would return at once,
  // as just seen.
  dbs_open = 0;
  esql_rollback_release();
  esql_fail_connects(5, "connection refused");
  ::testing::internal::CaptureStdout();
  // Five failures use up every attempt, which gives result 1 and one report for each. The flag
  // stays 0, so a later call tries again.
  EXPECT_EQ(newopendbs(), 1);
  EXPECT_EQ(count_of(captured(), "ERROR 40010"), 5);
  EXPECT_EQ(dbs_open, 0);
  EXPECT_FALSE(esql_connected());
}

TEST_P(DbsTest, ConnectReportNeverShowsThePassword) {
  esql_rollback_release();
  std::string pwfile = dir + "/pw";
  // The file ends in a newline, but the messages below hold the password without it; masking works
  // only if the newline is not taken as part of the password.
  std::ofstream(pwfile) << SECRET << "\n";
  setenv("WF_DB_PASSWORD_FILE", pwfile.c_str(), 1);
  // The database names the database it cannot open; here that name is the password.
  std::string bad = pg() ? cluster.connect(SECRET) : "sqlite3://db=" + dir + "/" + SECRET + "/no/x.db";
  setenv("WF_DB_CONNECT", bad.c_str(), 1);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(newopendbs(), 1);
  // The second run puts the password in the middle of the driver's message. With five attempts in
  // each run, the captured text holds ten reports.
  esql_fail_connects(5, std::string("password authentication failed, password=") + SECRET + " user x");
  EXPECT_EQ(newopendbs(), 1);
  std::string out = captured();
  EXPECT_EQ(count_of(out, "ERROR 40010"), 10);
  EXPECT_EQ(out.find(SECRET), std::string::npos) << out;
  // PostgreSQL's own message names the database, that is the password: masked too.
  EXPECT_GE(count_of(out, "********"), pg() ? 10 : 5) << out;
  EXPECT_EQ(DBS_Passwd, "");

  // Unreadable password file: the connect fails and says which file.
  setenv("WF_DB_PASSWORD_FILE", (dir + "/missing").c_str(), 1);
  // The good connect string is back, so only the password file can make this open fail.
  setenv("WF_DB_CONNECT", connect.c_str(), 1);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(newopendbs(), 1);
  EXPECT_EQ(count_of(captured(), "cannot read the password file " + dir + "/missing"), 5);
}

// The macro supplies the whole initialiser list. TEST_P bodies run only through an instantiation,
// once for each name in this array.
const char *backends[] = {WF_TEST_BACKEND};
INSTANTIATE_TEST_SUITE_P(Backend, DbsTest, ::testing::ValuesIn(backends), testdb_name);

}  // namespace
