// The embedded-SQL layer against a real database; the same cases run on
// SQLite and PostgreSQL (WF_TEST_BACKEND picks the one of this binary).
#include <ctime>
#include <string>

#include "platform/db/esql.h"
#include "tests/platform_db/testdb.h"

namespace {

using EsqlTest = DbTest;

// Values are matched to placeholders by position in the braced list, here the activity name and
// then the address.
const char INS_URL[] = "insert into act2url(activityname,href) values (:b0,:b1)";
// The variable read into comes first in the list and the search key second, in the order of the
// text.
const char SEL_URL[] = "select href into :b0  from act2url where activityname=:b1";

// Takes a query with a single count read into :b0 and no inputs. On failure the -1 remains, so the
// caller's comparison fails as well.
long count_rows(const char *table_query) {
  long n = -1;
  EXPECT_EQ(esql_exec(table_query, {&n}), 0) << esql_status.message;
  return n;
}

// Reads the fields as if they were UTC, so that the difference of two texts is plain arithmetic
// without daylight-saving jumps. A text in another form gives -1.
time_t parse_time(const std::string &s) {
  std::tm tm{};
  if (!strptime(s.c_str(), "%Y-%m-%d %H:%M:%S", &tm)) return -1;
  return timegm(&tm);
}

TEST_P(EsqlTest, InsertSelectAndCursorThroughBoundVariables) {
  for (const char *key : {"NOTIFY_ACT", "NEWORDER_ACT", "DEMANDWARE_ACT"}) {
    std::string url = std::string("http://h/") + key + "?a='b'&c=:x";  // quotes and colons stay data
    ASSERT_EQ(esql_exec(INS_URL, {key, url}), 0) << esql_status.message;
  }
  // The count belongs to the last statement alone: 1, not the 3 rows of the loop.
  EXPECT_EQ(esql_status.rows, 1);
  std::string href;
  ASSERT_EQ(esql_exec(SEL_URL, {&href, "NEWORDER_ACT"}), 0) << esql_status.message;
  EXPECT_EQ(href, "http://h/NEWORDER_ACT?a='b'&c=:x");

  esql_cursor c;
  // Inputs are bound at the open and outputs are named at each fetch. The condition leaves two
  // rows, DEMANDWARE_ACT and then NEWORDER_ACT.
  ASSERT_EQ(esql_open(c, "select activityname  from act2url where activityname<>:b0 order by activityname",
                      {"NOTIFY_ACT"}),
            0)
      << esql_status.message;
  // Eight bytes hold seven characters and the terminator, so the 14 characters of DEMANDWARE_ACT
  // come back as DEMANDW with the indicator at 14.
  char name[8];
  short ind = 0;
  ASSERT_EQ(esql_fetch(c, {{name, sizeof name, &ind}}), 0);
  EXPECT_STREQ(name, "DEMANDW");  // cut to the buffer; the indicator keeps the length
  EXPECT_EQ(ind, 14);
  std::string next;
  ASSERT_EQ(esql_fetch(c, {&next}), 0);
  EXPECT_EQ(next, "NEWORDER_ACT");
  // Running out of rows leaves the cursor open; only a fetch after the close gives the
  // invalid-cursor status.
  EXPECT_EQ(esql_fetch(c, {&next}), ESQL_NOTFOUND);
  EXPECT_EQ(esql_close(c), 0);
  EXPECT_EQ(esql_fetch(c, {&next}), ESQL_INVALID_CURSOR);

  // The log table's columns, including the one named time.
  ASSERT_EQ(esql_exec("insert into WFLOG values (:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,:b8,:b9)",
                      {4102444800LL, 7, 20, 1, 1, 0, "X", "STRING", 3, "a text with blanks"}),
            0)
      << esql_status.message;
  // The time stored above, 4102444800, is beyond the signed 32-bit maximum of 2147483647, so both
  // the column and the variable must be wider.
  long long t = 0;
  std::string wert;
  ASSERT_EQ(esql_exec("select WERT , time  into :b0, :b1 from WFLOG where ((WFTYPE=:b2 and WFID=:b3) and PID=:b4)",
                      {&wert, &t, 7, 20, 1}),
            0)
      << esql_status.message;
  EXPECT_EQ(wert, "a text with blanks");
  EXPECT_EQ(t, 4102444800LL);
  double real = 0;
  // 0.1 + 0.2 is not exactly 0.3 in binary. The exact comparison below fails if the value loses
  // digits on its way in or out.
  ASSERT_EQ(esql_exec("insert into WFREALS values (:b0,:b1,:b2,:b3,:b4)", {7, 20, 1, 2, 0.1 + 0.2}), 0);
  ASSERT_EQ(esql_exec("select WERT into :b0 from WFREALS where ID=:b1", {&real, 2}), 0);
  EXPECT_EQ(real, 0.1 + 0.2);
}

TEST_P(EsqlTest, NoRowIs1403) {
  // The preset text shows that a select without a row leaves its variable alone.
  std::string href = "unchanged";
  EXPECT_EQ(esql_exec(SEL_URL, {&href, "NONE"}), ESQL_NOTFOUND);
  EXPECT_EQ(esql_status.message, "no data found");
  EXPECT_EQ(href, "unchanged");
  // An update or delete that touches no row reports the same status as an empty select, which lets
  // a caller decide to insert instead.
  EXPECT_EQ(esql_exec("update WFC_Processes  set Status=1 where ((WorkflowID=:b0 and WorkflowType=:b1) and ProcID=:b2)",
                      {20, 7, 1}),
            ESQL_NOTFOUND);
  EXPECT_EQ(esql_exec("delete  from WFC_Processes  where ((WorkflowType=:b0 and WorkflowID=:b1) and ProcID=:b2)",
                      {7, 20, 1}),
            ESQL_NOTFOUND);
  esql_cursor c;
  ASSERT_EQ(esql_open(c, "select ProcID  from WFC_Processes where WorkflowID=:b0", {20}), 0);
  int pid = 0;
  EXPECT_EQ(esql_fetch(c, {&pid}), ESQL_NOTFOUND);
  // count(*) gives one row even for an empty table, so this is success with 0 and not the no-row
  // status.
  long n = -1;
  EXPECT_EQ(esql_exec("select count(*)  into :b0  from actors ", {&n}), 0);
  EXPECT_EQ(n, 0);
}

TEST_P(EsqlTest, NullNeedsAnIndicator) {
  // '' and the empty text are NULL, as with the original database.
  ASSERT_EQ(esql_exec("insert into WFPROCS values (:b0,:b1,:b2,:b3,'',0,NULL)", {7, 20, 1, 9}), 0);
  // Here the empty text arrives as a bound value, not as a literal in the statement; the count
  // further down finds it as NULL.
  ASSERT_EQ(esql_exec("insert into WFUSERDATA values (:b0,:b1,:b2,:b3,:b4)", {7, 20, 1, 5, ""}), 0);
  std::string info = "kept";
  int mode = 0;
  // INFO is NULL and has no indicator, so the status reports it and info keeps its old text.
  EXPECT_EQ(esql_exec("select INFO ,LOGMODE into :b0,:b1  from WFPROCS where WFTYPE=:b2", {&info, &mode, 7}),
            ESQL_NULLFETCH);
  EXPECT_EQ(info, "kept");
  EXPECT_EQ(mode, 9);  // the other columns are filled
  // With an indicator the same NULL is no error: the status is 0 and the indicator turns to -1.
  short ind = 0;
  EXPECT_EQ(esql_exec("select INFO ,LOGMODE into :b0:b1,:b2  from WFPROCS where WFTYPE=:b3",
                      {{&info, &ind}, &mode, 7}),
            0)
      << esql_status.message;
  EXPECT_EQ(ind, -1);
  std::string wert;
  EXPECT_EQ(esql_exec("select WERT into :b0 from WFUSERDATA where ID=:b1", {&wert, 5}), ESQL_NULLFETCH);
  EXPECT_EQ(esql_exec("select count(*) into :b0 from WFUSERDATA where WERT IS NULL", {&mode}), 0);
  EXPECT_EQ(mode, 1);
  // A NULL input through an indicator.
  short null_ind = -1;
  // The 3 must be ignored because its indicator is -1. STEP was inserted as 0, so the count of 1
  // can only come from this update.
  int any = 3;
  ASSERT_EQ(esql_exec("update WFPROCS set STEP=:b0 where WFTYPE=:b1", {{&any, &null_ind}, 7}), 0);
  EXPECT_EQ(count_rows("select count(*) into :b0 from WFPROCS where STEP IS NULL"), 1);
}

TEST_P(EsqlTest, FailedStatementReportsItselfAndLeavesTheNextOneWorking) {
  ASSERT_EQ(esql_exec(INS_URL, {"A", "kept"}), 0);
  ASSERT_EQ(esql_commit(), 0);
  // B is inserted but not committed, so the rollback after the failure takes it away; A was
  // committed before and C comes after, which makes the two rows counted below.
  ASSERT_EQ(esql_exec(INS_URL, {"B", "lost"}), 0);
  const char bad[] = "insert into no_such_table values (:b0)";
  EXPECT_LT(esql_exec(bad, {1}), 0);
  EXPECT_FALSE(esql_status.message.empty());
  // The report carries the statement as the caller wrote it, with :b0 in it.
  EXPECT_EQ(esql_status.statement, bad);
  // PostgreSQL refuses further statements in a transaction after an error, so the rollback must
  // come before the next insert.
  ASSERT_EQ(esql_rollback(), 0);
  ASSERT_EQ(esql_exec(INS_URL, {"C", "new"}), 0) << esql_status.message;
  ASSERT_EQ(esql_commit(), 0) << esql_status.message;
  EXPECT_EQ(count_rows("select count(*) into :b0 from act2url"), 2);

  // The text has two placeholders, :b0 and :b1, but the list has one value.
  EXPECT_EQ(esql_exec("select href into :b0 from act2url where activityname=:b1", {"C"}), ESQL_NOT_BOUND);
  // The count is right here, but a literal stands where a variable to read into is needed.
  EXPECT_EQ(esql_exec(SEL_URL, {"not a variable", "C"}), ESQL_ERROR);
}

TEST_P(EsqlTest, ErrorReportShowsNeitherBoundValuesNorThePassword) {
  const char pw[] = "pw-4711";
  // Connects with a password so that the layer has one to hide in the report checked at the end.
  ASSERT_EQ(esql_connect(connect, user, pw), 0) << esql_status.message;
  // Each statement names a column that does not exist, so it fails in the database while values
  // are bound to it.
  const char *failing[] = {"insert into act2url(activityname,nocolumn) values (:b0,:b1)",
                           "update act2url set nocolumn=:b0 where activityname=:b1",
                           "select href into :b0 from act2url where nocolumn=:b1"};
  for (const char *sql : failing) {
    std::string out;
    // The select needs a variable to read into as its first entry; the other two take only inputs.
    // The first letter tells them apart.
    int rc = sql[0] == 's' ? esql_exec(sql, {&out, "bound-data"}) : esql_exec(sql, {"bound-data", "more-data"});
    EXPECT_EQ(rc, ESQL_ERROR) << sql;
    // Both bound texts end in -data, so one search finds either of them.
    EXPECT_EQ(esql_status.message.find("-data"), std::string::npos) << esql_status.message;
    EXPECT_EQ(esql_status.message.find(" while "), std::string::npos) << esql_status.message;
    EXPECT_FALSE(esql_status.message.empty());
    ASSERT_EQ(esql_rollback(), 0);
  }
  // Here the password is part of the statement text itself, and the table does not exist, so the
  // statement is sure to be reported.
  std::string text = std::string("insert into no_table values ('") + pw + "')";
  EXPECT_LT(esql_exec(text.c_str()), 0);
  // The mask has eight characters although the password has seven, so its length is not shown
  // either.
  EXPECT_EQ(esql_status.statement, "insert into no_table values ('********')");
  EXPECT_EQ(esql_status.message.find(pw), std::string::npos) << esql_status.message;
}

TEST_P(EsqlTest, CommitKeepsAndRollbackDiscards) {
  // Number 20 is rolled back, 21 is committed, and 22 is tried without a connection.
  ASSERT_EQ(esql_exec("insert into WFENGINE values (:b0,:b1)", {1, 20}), 0);
  ASSERT_EQ(esql_rollback(), 0);
  EXPECT_EQ(count_rows("select count(*) into :b0 from WFENGINE"), 0);
  ASSERT_EQ(esql_exec("insert into WFENGINE values (:b0,:b1)", {1, 21}), 0);
  // Commits and disconnects in one call; the statement after it must be refused, not connect by
  // itself.
  ASSERT_EQ(esql_commit_release(), 0);
  EXPECT_FALSE(esql_connected());
  EXPECT_EQ(esql_exec("insert into WFENGINE values (:b0,:b1)", {1, 22}), ESQL_NOT_CONNECTED);
  // A new connection sees 21 only if the release really committed it.
  ASSERT_EQ(esql_connect(connect, user, ""), 0);
  EXPECT_EQ(count_rows("select count(*) into :b0 from WFENGINE where wfid=21"), 1);
}

TEST_P(EsqlTest, WorklistInsertBuildsWorkflowAndOneDayDeadline) {
  // There are seven placeholders but :b1 stands twice, so the call passes NOTIFY_ACT twice. The
  // deadline is set to one day after SYSDATE.
  const char s9[] =
      "insert into activity(username,name,customer,description,workflow,priority,start_time,deadline,status,href) "
      "values (:b0,:b1,'UNKNOWN',:b1,WORKFLOW_TYPE(:b3,:b4,:b5),100,SYSDATE,(SYSDATE+1),'STARTED',:b6)";
  // Taken before the insert, so that it is a lower bound for the start time written by the
  // database.
  time_t before = time(nullptr);
  ASSERT_EQ(esql_exec(s9, {"anna", "NOTIFY_ACT", "NOTIFY_ACT", 7, 20, 1, "http://h/n?wftype=7&wfid=20&pid=1"}), 0)
      << esql_status.message;
  ASSERT_EQ(esql_commit(), 0);
  std::string user_, name, customer, description, workflow, start, deadline, status, href;
  int priority = 0;
  ASSERT_EQ(esql_exec("select username, name, customer, description, workflow, priority, start_time, deadline, "
                      "status, href into :a,:b,:c,:d,:e,:f,:g,:h,:i,:j from activity",
                      {&user_, &name, &customer, &description, &workflow, &priority, &start, &deadline, &status,
                       &href}),
            0)
      << esql_status.message;
  EXPECT_EQ(user_, "anna");
  EXPECT_EQ(name, "NOTIFY_ACT");
  EXPECT_EQ(customer, "UNKNOWN");
  EXPECT_EQ(description, "NOTIFY_ACT");
  // The workflow value reads as this text on both databases, though PostgreSQL stores a composite
  // value and SQLite a text.
  EXPECT_EQ(workflow, "(7,20,1)");
  EXPECT_EQ(priority, 100);
  EXPECT_EQ(status, "STARTED");
  EXPECT_EQ(href, "http://h/n?wftype=7&wfid=20&pid=1");
  EXPECT_EQ(parse_time(deadline) - parse_time(start), 86400) << start << " / " << deadline;
  // Local date and time of now.
  std::tm lt{};
  localtime_r(&before, &lt);
  // SYSDATE is local wall-clock time. Reading the local fields as UTC, just as parse_time does,
  // puts both on one scale: 14:00 local counts as 14:00 on either side.
  time_t local_before = timegm(&lt);
  EXPECT_GE(parse_time(start), local_before - 1) << start;
  // The upper bound leaves a minute for a slow run.
  EXPECT_LE(parse_time(start), local_before + 60) << start;
  if (pg()) {
    int wfid = 0;
    // A single field can be selected only from the composite type of PostgreSQL; the parentheses
    // keep workflow from being taken for a table name.
    ASSERT_EQ(esql_exec("select (workflow).wfid into :b0 from activity", {&wfid}), 0) << esql_status.message;
    EXPECT_EQ(wfid, 20);
  }
}

TEST_P(EsqlTest, InstanceAllocationGives20ThenHighestPlusOne) {
  // Variables are bound by name in the order of first use, so the list is wfid and then wftype,
  // each once. wfid is written by the SELECT, maybe again by the IF, and then read by the INSERT.
  const char block[] =
      "begin SELECT MAX ( wfid ) + 1 INTO :wfid FROM WFENGINE WHERE wftype = :wftype ; IF :wfid IS NULL THEN "
      ":wfid := 20 ; END IF ; INSERT INTO WFENGINE VALUES ( :wftype , :wfid ) ; END ;";
  // Numbers run separately for each type: type 7 gets 20, 21 and, after type 8 has started at 20,
  // goes on with 22.
  struct {
    int wftype;
    int expected;
  } cases[] = {{7, 20}, {7, 21}, {8, 20}, {7, 22}};
  for (const auto &c : cases) {
    // The odd start value must not influence the result, as the block sets wfid before it reads
    // it.
    int wfid = -5;
    ASSERT_EQ(esql_exec(block, {&wfid, c.wftype}), 0) << esql_status.message;
    EXPECT_EQ(wfid, c.expected) << "type " << c.wftype;
    ASSERT_EQ(esql_commit(), 0);
  }
  EXPECT_EQ(count_rows("select count(*) into :b0 from WFENGINE"), 4);
  // A value that is not a variable cannot be written back; a wrong count of variables is refused.
  EXPECT_EQ(esql_exec(block, {1}), ESQL_NOT_BOUND);
}

TEST_P(EsqlTest, ValuesConvertBetweenColumnsAndVariables) {
  ASSERT_EQ(esql_exec(INS_URL, {"42", "abc"}), 0);
  ASSERT_EQ(esql_exec(INS_URL, {"43", "def"}), 0);
  int n = 0;
  EXPECT_EQ(esql_exec("select activityname into :b0 from act2url where href=:b1", {&n, "abc"}), 0);
  EXPECT_EQ(n, 42);
  // The row is found, but abc is no number, so the conversion and not the search fails.
  EXPECT_EQ(esql_exec("select href into :b0 from act2url where activityname=:b1", {&n, "42"}), ESQL_INVALID_NUMBER);
  std::string text;
  double d = 0;
  ASSERT_EQ(esql_exec("insert into WFENGINE values (:b0,:b1)", {7, 20}), 0);
  // One integer column is read twice, as text and as double, to show that the variable's type
  // decides the conversion.
  EXPECT_EQ(esql_exec("select wfid, wfid into :b0, :b1 from WFENGINE", {&text, &d}), 0);
  EXPECT_EQ(text, "20");
  EXPECT_EQ(d, 20.0);
  std::string href;
  // Two rows match while the variable holds one: the status tells of the second row, yet the first
  // is stored.
  EXPECT_EQ(esql_exec("select href into :b0 from act2url order by href", {&href}), ESQL_TOO_MANY_ROWS);
  EXPECT_EQ(href, "abc");  // the first row
  // A char buffer as input ends at its terminator or at its size.
  char full[4] = {'w', 'x', 'y', 'z'};
  char shorter[8] = "ab";
  ASSERT_EQ(esql_exec(INS_URL, {{full, sizeof full}, {shorter, sizeof shorter}}), 0) << esql_status.message;
  // The key is found as wxyz, so nothing beyond the four bytes of the buffer without a terminator
  // was stored.
  ASSERT_EQ(esql_exec(SEL_URL, {&href, "wxyz"}), 0) << esql_status.message;
  EXPECT_EQ(href, "ab");
}

TEST_P(EsqlTest, SchemaHoldsEveryTableAndAppliesTwice) {
  // The other tests use the tables without making them, so they exist already and the script has
  // to cope with that.
  std::string file = std::string(WF_SOURCE_DIR) + (pg() ? "/db/schema.postgresql.sql" : "/db/schema.sqlite.sql");
  ASSERT_EQ(esql_exec_script(testdb_read_file(file)), 0) << esql_status.message;
  ASSERT_EQ(esql_commit(), 0);
  for (const char *table :
       {"WFENGINE", "WFC_Processes", "WFPROCS", "WFLOG", "WFINFO", "WFSTATES", "WFACTIVITIES", "WFEVENTS",
        "WFCONDITIONS", "WFSTRINGS", "WFINTEGERS", "WFREALS", "WFBITS", "WFTIMEOUTS", "WFUSERDATA", "act2url",
        "activity", "activity_tmp", "rollenzuordnung", "actors", "ORDERS", "PRODUCTS"}) {
    long n = -1;
    // A table name cannot be bound as a value, so it is joined into the text; the names come from
    // the fixed list above.
    std::string q = std::string("select count(*) into :b0 from ") + table;
    EXPECT_EQ(esql_exec(q.c_str(), {&n}), 0) << table << ": " << esql_status.message;
    EXPECT_EQ(n, 0) << table;
  }
  // Wide values fit: 64-bit integers and texts far beyond the original's limits.
  std::string text(5000, 'w');
  // 9000000000 does not fit in 32 bits, so a narrower column or conversion would show in the value
  // read back.
  long long big = 9000000000LL, back = 0;
  ASSERT_EQ(esql_exec("insert into WFINTEGERS values (:b0,:b1,:b2,:b3,:b4)", {7, 20, 1, 1, big}), 0)
      << esql_status.message;
  ASSERT_EQ(esql_exec("select WERT into :b0 from WFINTEGERS", {&back}), 0) << esql_status.message;
  EXPECT_EQ(back, big);
  ASSERT_EQ(esql_exec("insert into WFSTRINGS values (:b0,:b1,:b2,:b3,:b4)", {7, 20, 1, 1, text}), 0);
  std::string got;
  ASSERT_EQ(esql_exec("select WERT into :b0 from WFSTRINGS", {&got}), 0);
  EXPECT_EQ(got, text);
  // The instance key refuses a number twice.
  ASSERT_EQ(esql_exec("insert into WFENGINE values (:b0,:b1)", {7, 20}), 0);
  // The same pair of type and number breaks the key and must give a negative status.
  EXPECT_LT(esql_exec("insert into WFENGINE values (:b0,:b1)", {7, 20}), 0);
  // The failed statement works again after the rollback.
  ASSERT_EQ(esql_rollback(), 0);
  // The rollback also removed the first insert of this pair, so the insert now succeeds.
  EXPECT_EQ(esql_exec("insert into WFENGINE values (:b0,:b1)", {7, 20}), 0) << esql_status.message;
  EXPECT_EQ(esql_commit(), 0) << esql_status.message;
}

// The array has one entry, so each binary runs the cases for a single database.
const char *backends[] = {WF_TEST_BACKEND};
// testdb_name makes the last part of the test's name from the parameter.
INSTANTIATE_TEST_SUITE_P(Backend, EsqlTest, ::testing::ValuesIn(backends), testdb_name);

}  // namespace
