// The trivial operations of the wrapper servers and of NullAdapter, the SQL
// error handler, and the helpers of a run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "ExtApps/Wrapper/NullAdapter.h"
#include "ExtApps/Wrapper/frame.h"
#include "platform/db/esql.h"

namespace {

// Checks the wrapper helpers inside the test process, with no server started. Idle supplies the
// run that WrapperServer needs, so one can be built here; its run is not called by these tests.
// The same object serves the trivial operations and stands in as the server handed to wrapper_sql.
// The last test needs a database and makes its own SQLite file in a temporary directory, which it
// removes at the end.
class Idle : public WrapperServer {
 protected:
  int run(const i2wrapper&) override { return WRAPPER_GOES_ON; }
};

// A template, so one set of expectations holds for a WrapperServer and for NullAdapter. The
// String_var objects free the strings that get returns and passes out.
template <class W>
void expectTrivialOperations(W& w) {
  testing::internal::CaptureStdout();
  w.stop();
  EXPECT_EQ("\nWrapper: gestoppt!\n", testing::internal::GetCapturedStdout());
  CORBA::String_var results;
  CORBA::String_var got = w.get("STORE", results.out(), "host");
  EXPECT_STREQ("", got.in());
  EXPECT_STREQ("", results.in());
  EXPECT_EQ(1, w.put("COUNT=1", "host"));
}

TEST(WrapperFrame, TrivialOperationsOfServersAndNullAdapter) {
  Idle server;
  expectTrivialOperations(server);
  NullAdapter null;
  expectTrivialOperations(null);
  i2wrapper v;
  CORBA::String_var host;
  testing::internal::CaptureStdout();
  null.start(v, host.out());
  EXPECT_EQ("\nWrapper: gestartet!\n", testing::internal::GetCapturedStdout());
  // start must leave the out parameter null, unlike get, which hands out an empty string.
  EXPECT_EQ(nullptr, host.in());
}

// Reading stops at the first character that is no digit, so "20abc" gives 20; text without leading
// digits and a null pointer give 0, and a value too large for an int is held at 2147483647.
TEST(WrapperFrame, StructNumbersAreDecimalPrefixes) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"7", 7}, {"20abc", 20}, {"", 0}, {"abc", 0}, {"-3", -3}, {"99999999999", 2147483647}};
  for (const Case& c : cases) EXPECT_EQ(c.value, wrapper_number(c.text)) << c.text;
  EXPECT_EQ(0, wrapper_number(nullptr));
}

TEST(WrapperFrame, FormatHasNoLengthLimit) {
  // With the 600 characters of base the result has 623, so a short fixed buffer would show as a
  // cut URL.
  std::string base(600, 'h');
  std::string url = wrapper_format("%s?wftype=%d&wfid=%d&pid=%d", base.c_str(), 7, 20, 1);
  EXPECT_EQ(base + "?wftype=7&wfid=20&pid=1", url);
}

// Encoding goes byte by byte: the two UTF-8 bytes of the umlaut become %C3%B6.
TEST(WrapperFrame, UrlValuesArePercentEncoded) {
  struct Case {
    const char* text;
    const char* encoded;
  } cases[] = {{"Berlin", "Berlin"},
               {"Hamburg Nord", "Hamburg%20Nord"},
               {"a&pid=9#x?/+%", "a%26pid%3D9%23x%3F%2F%2B%25"},
               {"K\xc3\xb6ln", "K%C3%B6ln"},
               {"A-z_0.9~", "A-z_0.9~"},
               {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(c.encoded, wrapper_urlEncode(c.text)) << c.text;
}

TEST(WrapperFrame, PickTicksComeFromTheSetting) {
  setenv("WF_WRAPPER_PICK", "5", 1);
  EXPECT_EQ(5, wrapper_ticks());
  // A second call gives the same value: the setting is not advanced by reading it.
  EXPECT_EQ(5, wrapper_ticks());
}

// The handler rolls the work of the transaction back, except after a NULL
// fetched into a variable without indicator.
TEST(WrapperFrame, SqlErrorHandlerRollsBackExceptForANullFetch) {
  char tmpl[] = "/tmp/wf_wrapframe_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(tmpl));
  std::string dir = tmpl;
  ASSERT_EQ(0, esql_connect("sqlite3://db=" + dir + "/t.db", "", ""));
  ASSERT_EQ(0, esql_exec_direct("create table actors (id integer, name text)"));
  // Committed so that the table outlives the rollback below; the inserts stay uncommitted.
  ASSERT_EQ(0, esql_commit());
  Idle server;

  ASSERT_EQ(0, esql_exec("insert into actors(id,name) values (:b0,:b1)", {1, nullptr}));
  std::string name = "kept";
  esql_exec("select name into :b0 from actors where id=1", {&name});
  long status = wrapper_sql(server);
  EXPECT_EQ(ESQL_NULLFETCH, status);
  // The failed fetch leaves the variable as it was.
  EXPECT_EQ("kept", name);
  ASSERT_EQ(0, esql_exec("insert into actors(id,name) values (:b0,:b1)", {2, "bert"}));
  esql_exec("select nosuchcolumn into :b0 from actors", {&name});
  status = wrapper_sql(server);
  EXPECT_LT(status, 0);
  EXPECT_FALSE(wrapper_ok(status));
  EXPECT_FALSE(wrapper_ok(ESQL_NOTFOUND));
  EXPECT_TRUE(wrapper_ok(0));
  // Starts at -1 so that a count never fetched cannot pass for 0. Zero means that both inserts
  // were undone.
  long count = -1;
  ASSERT_EQ(0, esql_exec("select count(*) into :b0 from actors", {&count}));
  EXPECT_EQ(0, count);
  esql_rollback_release();
  std::string cmd = "rm -rf " + dir;
  ASSERT_EQ(0, system(cmd.c_str()));
}

}  // namespace
