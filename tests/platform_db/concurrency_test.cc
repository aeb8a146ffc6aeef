// Two processes write one SQLite file at the same time: the busy timeout and
// the write transaction make both succeed, and the instance allocation never
// hands out a number twice.
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "platform/db/esql.h"
#include "tests/platform_db/testdb.h"

namespace {

using ConcurrencyTest = DbTest;

const char ALLOC[] =
    "begin SELECT MAX ( wfid ) + 1 INTO :wfid FROM WFENGINE WHERE wftype = :wftype ; IF :wfid IS NULL THEN "
    ":wfid := 20 ; END IF ; INSERT INTO WFENGINE VALUES ( :wftype , :wfid ) ; END ;";
const int ROUNDS = 150;

// Child: ROUNDS committed inserts and allocations; exit status = failures.
int writer(const std::string &connect, int id) {
  if (esql_connect(connect, "", "") != 0) return 100;
  int failures = 0;
  for (int k = 0; k < ROUNDS; ++k) {
    std::string href;
    // A read first, then writes: the transaction still gets the lock.
    esql_exec("select href into :b0 from act2url where activityname=:b1", {&href, "X"});
    if (esql_exec("insert into act2url(activityname,href) values (:b0,:b1)", {std::to_string(id), "u"}) != 0)
      ++failures;
    int wfid = 0;
    if (esql_exec(ALLOC, {&wfid, 7}) != 0) ++failures;
    if (esql_commit() != 0) ++failures;
  }
  esql_commit_release();
  return failures > 99 ? 99 : failures;
}

TEST_P(ConcurrencyTest, TwoWritersBothSucceed) {
  esql_commit_release();
  pid_t kids[2];
  for (int id = 0; id < 2; ++id) {
    kids[id] = fork();
    ASSERT_GE(kids[id], 0);
    if (kids[id] == 0) _exit(writer(connect, id));
  }
  for (pid_t kid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(kid, &status, 0), kid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed statements in one writer";
  }
  ASSERT_EQ(esql_connect(connect, "", ""), 0);
  long n = 0;
  ASSERT_EQ(esql_exec("select count(*) into :b0 from act2url", {&n}), 0);
  EXPECT_EQ(n, 2 * ROUNDS);
  esql_cursor c;
  ASSERT_EQ(esql_open(c, "select wfid from WFENGINE where wftype=7"), 0);
  std::set<int> seen;
  for (int wfid; esql_fetch(c, {&wfid}) == 0;) seen.insert(wfid);
  EXPECT_EQ(seen.size(), 2u * ROUNDS);
  EXPECT_EQ(*seen.begin(), 20);
  EXPECT_EQ(*seen.rbegin(), 20 + 2 * ROUNDS - 1);
}

const char *backends[] = {"sqlite3"};
INSTANTIATE_TEST_SUITE_P(Backend, ConcurrencyTest, ::testing::ValuesIn(backends), testdb_name);

}  // namespace
