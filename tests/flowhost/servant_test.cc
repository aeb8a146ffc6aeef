// The servant's get and put over a chart built in the test, without an ORB
// event loop: report texts, pending values, texts of any length, and no
// chart at all.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "chartlib/activity.h"
#include "flowhost/servant.h"
#include "flowhost/settings.h"
#include "interpreter/engine.h"
#include "interpreter/update.h"
#include "tests/interpreter/chartbuild.h"
#include "tests/logman/lmfixture.h"

namespace {

TEST(PutMessage, ReportsBecomeUpdateMessages) {
  struct {
    const char *variable, *activity, *message;  // message null: nothing applied
  } cases[] = {
      {"_OK", "TEST", "TEST_OK=1"},   {"_ABORT", "TEST", "TEST_ABORT=1"}, {"_ENTER", "GO", "GO_ENTER"},
      {"COUNT=1", "TEST", "COUNT=1"}, {"A=1#B=x", "", "A=1#B=x"},         {"_OK", "completed", nullptr},
      {"COUNT=1", "completed", nullptr},
  };
  for (const auto &c : cases) {
    std::string message = "untouched";
    bool applied = fh_putMessage(c.variable, c.activity, message);
    EXPECT_EQ(applied, c.message != nullptr) << c.variable << " " << c.activity;
    if (c.message) {
      EXPECT_EQ(message, c.message) << c.variable << " " << c.activity;
    }
  }
}

// The activity text goes into the update message, so only a name passes.
TEST(PutActivity, OnlyANamePasses) {
  struct {
    const char *activity;
    bool name;
  } cases[] = {
      {"TEST", true},    {"WM_NOTE_7", true}, {"completed", true}, {"_", true},   {"", false},
      {"V2=77#GO", false}, {"A#B", false},    {"A B", false},      {"A=1", false}, {"A\nB", false},
      {"\xe4", false},    {"A.B", false},
  };
  for (const auto &c : cases) EXPECT_EQ(fh_activityName(c.activity), c.name) << c.activity;
}

// The engine server's command line once the ORB has taken its options.
TEST(Arguments, AtMostTheApplicationServerHost) {
  struct {
    std::vector<const char *> args;
    bool valid;
  } cases[] = {
      {{"flowhost"}, true},          {{"flowhost", "apphost"}, true},  {{"flowhost", "--help"}, false},
      {{"flowhost", "-h"}, false},   {{"flowhost", ""}, false},        {{"flowhost", "a", "b"}, false},
  };
  for (auto &c : cases) {
    std::vector<char *> argv;
    for (const char *a : c.args) argv.push_back(const_cast<char *>(a));
    argv.push_back(nullptr);
    EXPECT_EQ(fh_argumentsValid(static_cast<int>(c.args.size()), argv.data()), c.valid)
        << (c.args.size() > 1 ? c.args[1] : "(none)");
  }
}

// The pause before the event loop: 10 s unless the setting names another
// whole number of milliseconds.
TEST(StartPause, TenSecondsUnlessSet) {
  struct {
    const char *value;  // null: unset
    int ms;
  } cases[] = {{nullptr, 10000}, {"", 10000}, {"0", 0}, {"250", 250}, {"x", 10000}, {"-5", 10000}, {"5s", 10000}};
  for (const auto &c : cases) {
    if (c.value)
      setenv("WF_FLOWHOST_PAUSE_MS", c.value, 1);
    else
      unsetenv("WF_FLOWHOST_PAUSE_MS");
    EXPECT_EQ(fh_startPauseMs(), c.ms) << (c.value ? c.value : "(unset)");
  }
  unsetenv("WF_FLOWHOST_PAUSE_MS");
}

// No log manager started: a put is a step of its own that logs nothing,
// whatever a test of the running log manager left behind.
class Servant : public ::testing::Test {
 protected:
  void SetUp() override {
    lm_test_reset();
    AChart *ac = cb_actchart("AC");
    count = cb_data(ac, "COUNT", DK_INTEGER);
    ok = cb_data(ac, "TEST_OK", DK_CONDITION);
    go = cb_data(ac, "GO_ENTER", DK_EVENT);
    text = cb_data(ac, "TEXT", DK_STRING);
    chart = ac;
  }
  void TearDown() override { cmChart = nullptr; }
  std::string get(const char *var) {
    CORBA::String_var v = servant.get(var);
    return v.in();
  }

  flowhost_i servant;
  Chart *chart = nullptr;
  Dataitem *count = nullptr, *ok = nullptr, *go = nullptr, *text = nullptr;
};

TEST_F(Servant, WithoutChartGetIsEmptyAndPutAppliesNothing) {
  cmChart = nullptr;
  EXPECT_EQ(get("COUNT"), "");
  EXPECT_EQ(servant.put("COUNT=3", "X"), 0);
  cmChart = chart;
  EXPECT_EQ(get("COUNT"), "0");
}

TEST_F(Servant, PutWritesPendingValuesThatGetAnswers) {
  cmChart = chart;
  EXPECT_EQ(servant.put("_OK", "TEST"), 0);
  EXPECT_EQ(ok->pvalue.b, 1);
  EXPECT_EQ(servant.put("_ENTER", "GO"), 0);
  EXPECT_EQ(go->pvalue.b, 1);
  EXPECT_EQ(servant.put("COUNT=7", "TEST"), 0);
  EXPECT_EQ(get("COUNT"), "7");
  EXPECT_EQ(servant.put("COUNT=9", "completed"), 0);
  EXPECT_EQ(get("COUNT"), "7");
}

// A refused put applies nothing, not even the items its activity text
// would smuggle in.
TEST_F(Servant, PutWithAnActivityThatIsNoNameChangesNothing) {
  cmChart = chart;
  EXPECT_NE(servant.put("_OK", "COUNT=77#TEST"), 0);
  EXPECT_NE(servant.put("_ENTER", "COUNT=5#GO"), 0);
  EXPECT_EQ(count->pvalue.i, 0);
  EXPECT_EQ(ok->pvalue.b, 0);
  EXPECT_EQ(go->pvalue.b, 0);
  EXPECT_EQ(servant.put("_OK", "TEST"), 0);
  EXPECT_EQ(ok->pvalue.b, 1);
}

// Text puts release the values they replace, whether a step made the last
// one current or not.
TEST_F(Servant, TextPutsKeepMemoryFlat) {
  cmChart = chart;
  std::string put = "TEXT=" + std::string(100, 'p');
  auto puts = [&](int n) {
    for (int k = 0; k < n; ++k) {
      put[5] = "ab"[k % 2];
      ASSERT_EQ(servant.put(put.c_str(), "TEST"), 0);
      if (k % 10 == 0) siUpdateDataItem(text);
    }
  };
  puts(10);
  long long before = static_cast<long long>(mallinfo2().uordblks);
  puts(5000);
  EXPECT_LT(static_cast<long long>(mallinfo2().uordblks) - before, 64 << 10);
}

TEST_F(Servant, TextsOfAnyLength) {
  cmChart = chart;
  std::string longtext(5000, 'x');
  EXPECT_EQ(servant.put(("TEXT=" + longtext).c_str(), "TEST"), 0);
  EXPECT_EQ(get("TEXT"), longtext);
}

}  // namespace
