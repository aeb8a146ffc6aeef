// Setters and hooks: pending writes, traces, change counting, registration.
#include <gtest/gtest.h>
#include <malloc.h>

#include <string>

#include "chartbuild.h"
#include "chartlib/alloc.h"
#include "fixture.h"
#include "interpreter/entry.h"
#include "interpreter/hooks.h"
#include "interpreter/setters.h"
#include "interpreter/step.h"
#include "interpreter/update.h"

namespace {

// Checks what the setters and hooks do at the moment of a write: the pending value, the written
// flag, the trace line, the change count and the hook calls. The tests call setters directly, by
// name or through actions, and mostly look before an update phase has run. The counters here are
// shared by the tests through the hook function count; SetUp zeroes calls, and each test registers
// its hooks on charts it has just built.
int calls;
int lastarg;
// lastarg keeps the argument given at registration, so hooks registered with different arguments
// show which one ran last.
int count(void *, int32_t arg) {
    calls++;
    lastarg = arg;
    return 0;
}

class Setters : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        calls = 0;
        sc = cb_statechart("SC");
        C = cb_data(sc, "C", DK_CONDITION);
        E = cb_data(sc, "E", DK_EVENT);
        I = cb_data(sc, "I", DK_INTEGER);
        R = cb_data(sc, "R", DK_REAL);
        S = cb_data(sc, "S", DK_STRING);
    }
    SChart *sc;
    Dataitem *C, *E, *I, *R, *S;
};

TEST_F(Setters, WritePendingValuesWithTraces) {
    siTrace = 1;
    capture();
    siSetCondition(C, 2);
    siGenerate(E);
    siSetInteger(I, -4);
    siSetDouble(R, 1.5);
    siSetString(S, "hello world");
    EXPECT_EQ(out(),
              "condition SC:C changed value to false\n"  // only 1 is true
              "event SC:E generated\n"
              "data item SC:I changed value to -4\n"
              "data item SC:R changed value to 1.500000\n"
              "data item SC:S changed value to 'hello world'\n");
    EXPECT_EQ(C->pvalue.b, 2);
    EXPECT_EQ(E->pvalue.b, 1);
    EXPECT_EQ(I->pvalue.i, -4);
    EXPECT_EQ(R->pvalue.d, 1.5);
    EXPECT_STREQ(S->pvalue.s, "hello world");
    for (Dataitem *d : {C, E, I, R, S}) {
        // The written flag stands alone: the changed and became flags are set by the update, which
        // has not run.
        EXPECT_EQ(d->changed, DC_WRITTEN) << d->name;
        EXPECT_EQ(d->value.i, 0) << d->name;  // nothing current yet
    }
    EXPECT_EQ(siNumChanges, 5);
}

// Each text write releases the text it replaces, pending or current, and an
// update that finds the same text again releases the pending copy: memory
// stays flat over many writes and steps, exactly so in the debug modes.
TEST_F(Setters, StringWritesReleaseWhatTheyReplace) {
    std::string text(100, 'x');
    auto writes = [&](int n) {
        for (int k = 0; k < n; k++) {
            // The first letter runs a, a, b for k = 0, 1, 2, so one round in three finds the text
            // it already has and the others replace it. The length stays 100, so the memory held
            // does not depend on the last letter.
            text[0] = "aab"[k % 3];
            // This text is still pending when the next line replaces it, which covers the release
            // of a pending copy.
            siSetString(S, "replaced in the same step");
            siSetString(S, text.c_str());
            siUpdateDataItem(S);
        }
    };
    statistics = 1;
    // A few rounds first, so that S already holds a current text when the baseline is taken.
    writes(3);
    long held = memcnt;
    writes(1000);
    EXPECT_EQ(memcnt, held);
    statistics = 0;
    writes(3);
    long long before = (long long)mallinfo2().uordblks;
    writes(10000);
    // The allocator's own count may drift a little, hence the 64 KiB margin. One lost text of 101
    // bytes per round would add about 1,010,000 bytes over 10000 rounds, far beyond it.
    EXPECT_LT((long long)mallinfo2().uordblks - before, 64 << 10);
}

TEST_F(Setters, WrongKindCountsAndCallsOnlyChartWideHooks) {
    // 3 is the answer for a chart-wide registration and 0 the one for a single item; both hooks
    // are in place after this.
    ASSERT_EQ(siSetHook(sc, SIH_CHART | SIH_IMMEDIATE, SIH_DATAITEM, nullptr, count, 7), 3);
    ASSERT_EQ(siSetHook(sc, SIH_ITEM | SIH_IMMEDIATE, SIH_DATAITEM, "C", count, 9), 0);
    capture();
    // C is a condition, so nothing is written, yet the change is counted and the chart-wide hook
    // with argument 7 runs. The item hook with argument 9 does not.
    siSetInteger(C, 5);
    EXPECT_EQ(err(), "\nsiSetInteger(C): not an integer\n");
    EXPECT_EQ(C->pvalue.b, 0);
    EXPECT_EQ(C->changed, 0);
    EXPECT_EQ(siNumChanges, 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lastarg, 7);

    siSetCondition(C, 1);  // item hook, then the chart-wide one
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(lastarg, 7);
}

TEST_F(Setters, AssignmentsByKind) {
    I->value.i = 4;
    siDoActions(cb_assign(I, cb_op(IST_MULTIPLY, cb_ident(I), cb_int(3))));
    EXPECT_EQ(I->pvalue.i, 12);
    siDoActions(cb_assign(S, cb_str("text")));
    EXPECT_STREQ(S->pvalue.s, "text");
    EXPECT_EQ(siNumChanges, 2);

    capture();
    siDoActions(cb_assign(S, cb_ident(I)));  // the string expression fails
    // A condition is refused as the target of an assignment before it is counted, so the two
    // failing actions raise the count from 2 to just 3.
    siDoActions(cb_assign(C, cb_int(1)));
    EXPECT_STREQ(S->pvalue.s, "text");  // nothing written ...
    EXPECT_EQ(siNumChanges, 3);         // ... but the change counts
    EXPECT_EQ(err(),
              "\nsiEvaluateStringExpression(): non-string dataitem\n"
              "\nsiDoAction(): unsupported dataitem type 1 in ASSIGN operator\n");
}

TEST_F(Setters, ByName) {
    siSetConditionByName(sc, "C", 1);
    EXPECT_EQ(C->pvalue.b, 1);
    capture();
    siSetConditionByName(sc, "NONE", 1);
    EXPECT_EQ(err(), "\nsiSetConditionByName(NONE): event not found\n");
}

TEST_F(Setters, StartOfWfInitActSetsItsCondition) {
    AChart *ac = cb_actchart("AC");
    Dataitem *done = cb_data(ac, "WF_INIT_S_DONE", DK_CONDITION);
    Activity *init = cb_activity(ac, nullptr, "WF_INIT_ACT", ACT_BASIC);
    // The write comes from the start itself: the chart has no statechart or action that could set
    // the condition.
    siStartActivity(init);
    EXPECT_EQ(done->pvalue.b, 1);
}

TEST_F(Setters, HookRegistrationCodes) {
    AChart *ac = cb_actchart("AC");
    cb_activity(ac, nullptr, "ACT", ACT_BASIC);
    cb_state(sc, nullptr, "A", ST_BASIC);
    const int item = SIH_ITEM | SIH_IMMEDIATE;
    // A statechart refuses activity hooks (9) and an activity chart refuses state hooks (5). An
    // unknown name gives 7 for a state, 10 for an activity and 11 for a data item. In chart mode
    // even type 999 is answered with 3.
    struct Case {
        Chart *chart;
        int mode, type;
        const char *name;
        siHookFunc fn;
        int want;
    } cases[] = {
        {nullptr, item, SIH_DATAITEM, "C", count, 4},
        {sc, item, SIH_DATAITEM, "C", nullptr, 8},
        {sc, SIH_CHART | SIH_IMMEDIATE, 999, nullptr, count, 3},
        {sc, item, SIH_DATAITEM, nullptr, count, 6},
        {ac, item, SIH_ENTER_STATE, "A", count, 5},
        {sc, item, SIH_EXIT_STATE, "NONE", count, 7},
        {sc, item, SIH_START_ACTIVITY, "ACT", count, 9},
        {ac, item, SIH_STOP_ACTIVITY, "NONE", count, 10},
        {sc, item, SIH_DATAITEM, "NONE", count, 11},
        {sc, item, 3, "C", count, 12},
        {sc, item, SIH_ENTER_STATE, "A", count, 0},
        {ac, item, SIH_START_ACTIVITY, "ACT", count, 0},
    };
    for (const Case &c : cases) {
        // Each row has its own capture, ended by err() below, so a message cannot be credited to
        // the wrong row.
        capture();
        EXPECT_EQ(siSetHook(c.chart, c.mode, c.type, c.name, c.fn, 0), c.want)
            << c.type << " " << (c.name ? c.name : "-");
        bool silent = c.want == 0 || c.want == 3;
        EXPECT_EQ(err().empty(), silent) << c.want << ": " << err();
    }
}

TEST_F(Setters, StateHooksFireAtOnceOnEntryAndExit) {
    State *a = cb_state(sc, nullptr, "A", ST_BASIC);
    ASSERT_EQ(siSetHook(sc, SIH_ITEM | SIH_IMMEDIATE, SIH_ENTER_STATE, "A", count, 1), 0);
    ASSERT_EQ(siSetHook(sc, SIH_ITEM | SIH_IMMEDIATE, SIH_EXIT_STATE, "A", count, 2), 0);
    // No update phase runs in this test, so both calls come straight from entering and leaving the
    // state.
    siEnterState(a);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lastarg, 1);
    siExitState(a);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(lastarg, 2);
}

TEST_F(Setters, DeferredStartActivityHookIsNeverCalled) {
    AChart *ac = cb_actchart("AC");
    Activity *act = cb_activity(ac, nullptr, "ACT", ACT_BASIC);
    ASSERT_EQ(siSetHook(ac, SIH_CHART | SIH_DEFERRED, SIH_START_ACTIVITY, nullptr, count, 0), 3);
    siStartActivity(act);
    EXPECT_EQ(calls, 0);
}

}  // namespace
