// Charts read from fixture files: the reader's records drive the interpreter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "chartlib/activity.h"
#include "chartlib/chart.h"
#include "chartlib/labelscan.h"
#include "chartlib/reader.h"
#include "chartlib/search.h"
#include "fixture.h"
#include "interpreter/driver.h"
#include "interpreter/init.h"
#include "interpreter/messages.h"

namespace {

// Runs two charts read from fixture files through the interpreter and checks what the steps leave
// behind. buildchart turns a file under WF_FIXTURES into a chart, siInit readies it and runs the
// first step, and siExecuteOnce advances it by one more. The first test compares the exact trace
// of a statechart. The workflow test feeds update messages to an activity chart and watches the
// statechart under ORDER_CTRL. What a step enters or starts reaches the status words with the
// update that opens the next step, so checks on active states follow a second siExecuteOnce.
std::string fixture(const char *name) { return std::string(WF_FIXTURES) + "/charts/" + name; }

TEST_F(InterpTest, LoadedStatechartEntersItsDefaultStates) {
    chart_flex_debug = 0;
    Chart *c = buildchart(fixture("DEFAULTS_SC").c_str());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->type, CT_STATECHART);
    auto *sc = static_cast<SChart *>(c);
    siTrace = 1;
    capture();
    // siInit itself runs step 1, where the default states are entered; the call below is step 2,
    // whose update makes those entries current.
    siInit(sc);
    siExecuteOnce(sc);
    EXPECT_EQ(out(),
              "/----------------------------\\ starting step 1\n"
              "state DEFAULTS_SC:MAIN entered\n"
              "state DEFAULTS_SC:IDLE entered\n"
              "\\____________________________/ ending   step 1\n"
              "/----------------------------\\ starting step 2\n"
              "\\____________________________/ ending   step 2\n");
    EXPECT_EQ(err(), "");
    State *main = search_state(sc, "MAIN"), *idle = search_state(sc, "IDLE"),
          *work = search_state(sc, "WORK");
    ASSERT_TRUE(main && idle && work);
    EXPECT_TRUE(main->status & SB_ACTIVE);
    EXPECT_TRUE(idle->status & SB_ACTIVE);
    // The whole word is compared, not one bit: a state that was never entered has no changed or
    // exited bit either.
    EXPECT_EQ(work->status, 0);
    EXPECT_EQ(main->activeson, idle);
}

// The order workflow as the engine runs it: its activity chart, driven by
// update messages as the wrapper servers send them.
class OrderWorkflow : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        chart_flex_debug = 0;
        // The reader's messages are captured so that a failed build can show them in the assertion
        // text.
        capture();
        Chart *c = buildchart(fixture("WF_ORDER_AC").c_str());
        stop();
        ASSERT_NE(c, nullptr) << err();
        ASSERT_EQ(c->type, CT_ACTIVITY_CHART);
        ac = static_cast<AChart *>(c);
        sc = static_cast<SChart *>(search_activity(ac, "ORDER_CTRL")->subchart);
        ASSERT_NE(sc, nullptr);
        siActivityMode = 42;  // nothing leaves the engine
        siInit(ac);
        // One more step makes the entries and starts of siInit current, so each test begins with
        // the active bits set.
        siExecuteOnce(ac);
    }
    // The handler takes a writable buffer, hence the copy of the literal.
    void put(const char *text) {
        std::string msg = text;
        _siHandleFifoUpdateMsg(ac, &msg[0]);
    }
    // The answer is allocated by the handler and freed here, after its text is copied.
    std::string get(const char *name) {
        char *r = _siHandleFifoRequestMsg(ac, name);
        std::string s = r;
        free(r);
        return s;
    }
    // Looks at the current status alone, so an entry that is still pending counts as not active.
    bool active(const char *state) { return search_state(sc, state)->status & SB_ACTIVE; }
    bool running(const char *act) { return search_activity(ac, act)->status & SB_ACTIVE; }
    AChart *ac;
    SChart *sc;
};

TEST_F(OrderWorkflow, RunsFromStartToTheExitActivity) {
    EXPECT_TRUE(running("ORDER_PROCESS"));
    EXPECT_TRUE(running("ORDER_CTRL"));
    EXPECT_TRUE(active("IDLE_S"));
    EXPECT_FALSE(running("NOTIFY_ACT"));

    capture();
    put("START");
    siExecuteOnce(ac);  // IDLE_S -> NOTIFY_S / st!(NOTIFY_ACT)
    // Nothing new is sent: this step's update turns the pending entry and start into active bits.
    siExecuteOnce(ac);
    EXPECT_TRUE(active("NOTIFY_S"));
    EXPECT_TRUE(running("NOTIFY_ACT"));
    EXPECT_EQ(get("COUNT"), "0");

    put("NOTIFY_ACT_OK=1");
    siExecuteOnce(ac);  // NOTIFY_S -> ORDER_S / COUNT := COUNT + 1; st!(ORDER_ACT)
    EXPECT_EQ(get("COUNT"), "1");  // pending until the next update
    siExecuteOnce(ac);
    EXPECT_TRUE(active("ORDER_S"));
    EXPECT_TRUE(running("ORDER_ACT"));
    // Read from the item itself, as get() would answer a pending value too.
    EXPECT_EQ(search_dataitem(ac, "COUNT")->value.i, 1);

    put("ORDER_ACT_OK=1");
    siExecuteOnce(ac);  // ORDER_S -> DONE_S / st!(WF_EXIT_ACT)
    // The next update would dispatch the exit activity, which ends the run.
    EXPECT_TRUE(search_state(sc, "DONE_S")->pstatus & SB_ENTERED);
    EXPECT_TRUE(search_activity(ac, "WF_EXIT_ACT")->pstatus & SB_ENTERED);
    // The capture has run since before START, so an unknown name in one of the three messages
    // would show up here.
    EXPECT_EQ(at(err(), "not found"), std::string::npos) << err();
}

}  // namespace
