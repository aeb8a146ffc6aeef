// Activity hooks (replay guard, scheduler counts, user data) and the
// termination test.
#include "lmfixture.h"

#include "chartbuild.h"
#include "interpreter/init.h"
#include "logman/acthooks.h"
#include "logman/index.h"

// Checks the hooks that keep a replaying activity from repeating its work, the user data kept per
// activity, and the test for the end of a run. The fixture builds a chart with one integer and one
// activity, creates the index tables from it and then sets the init, message and log modes to 0.
// The tests set table entries and chart status by hand and read the effect back through the hooks.
class LmHooks : public LmTest {
protected:
    AChart *top = nullptr;
    Activity *a1 = nullptr;
    Dataitem *num = nullptr;

    void SetUp() override {
        LmTest::SetUp();
        top = cb_actchart("ACTIVITY#0");
        num = cb_data(top, "N", DK_INTEGER);
        a1 = cb_activity(top, top->topact, "A1", ACT_BASIC);
        capture();
        lmi_create_structs(top);
        stop();
        lm_initmode = 0;
        lm_msgmode = 0;
        lm_logmode = 0;
    }
};

TEST_F(LmHooks, ReplayingActivityRepeatsNothingUntilItCaughtUp) {
    // Id 1 is A1, because the top activity takes id 0. The reference points into the table, so the
    // checks below see what the hooks write.
    lmiActivityEntry &e = lm_activity_table[1];
    e.recschedcount = 2;  // two scheduler calls found in the log
    lm_act_recovery = 1;
    lm_seti(num, 5, "A1");
    EXPECT_EQ(num->pvalue.i, 0);  // not set while replaying
    lm_scheduler("A1");
    EXPECT_EQ(e.schedcount, 1);
    EXPECT_EQ(lm_act_recovery, 1);
    lm_scheduler("A1");
    // The second call reaches the 2 calls from the log. With that recschedcount and
    // lm_act_recovery are 0, and the same lm_seti that was ignored above takes effect.
    EXPECT_EQ(e.schedcount, 2);
    EXPECT_EQ(e.recschedcount, 0);
    EXPECT_EQ(lm_act_recovery, 0);
    lm_seti(num, 5, "A1");
    EXPECT_EQ(num->pvalue.i, 5);
    EXPECT_EQ(lm_get_sched_count("A1"), 2);
    EXPECT_EQ(lm_set_sched_count("A1", 7), 7);
    EXPECT_EQ(e.schedcount, 7);
}

TEST_F(LmHooks, DataIsUserDataNumberZero) {
    EXPECT_STREQ(lm_get_user_data("A1", 3), "");
    EXPECT_EQ(lm_get_data("A1"), 0);
    lm_set_data("A1", 42);
    EXPECT_EQ(lm_get_data("A1"), 42);
    EXPECT_STREQ(lm_get_user_data("A1", 0), "42");
    EXPECT_STREQ(lm_get_user_data_from_list(lm_udid2id("A1", 0)), "42");
}

TEST_F(LmHooks, TerminationFollowsTheTopLevelActivity) {
    lm_wfstep = 1;
    EXPECT_EQ(lm_terminated(), 0);  // never before the second step
    lm_wfstep = 2;
    top->topact->status = SB_ACTIVE;
    EXPECT_EQ(lm_top_level_activity0(), 0);
    EXPECT_EQ(lm_terminated(), 0);
    // Only the status in the chart changes, with no rebuild of the index tables, and the answer
    // turns to 1.
    top->topact->status = 0;
    EXPECT_EQ(lm_terminated(), 1);
    EXPECT_EQ(lm_top_level_activity1(), 0);
}

TEST(LmTerminated, ExitStateOrTheFirstSonOfAStatechart) {
    SChart *sc = cb_statechart("SC");
    State *run = cb_state(sc, nullptr, "RUN", ST_BASIC);
    testing::internal::CaptureStdout();
    lmi_create_structs(sc);
    testing::internal::GetCapturedStdout();
    lm_wfstep = 5;
    int32_t sid = lmi_ptr2sid(run);
    lm_state_table[sid].isin = 1;
    EXPECT_EQ(lm_terminated(), 0);
    lm_state_table[sid].isin = 0;
    EXPECT_EQ(lm_terminated(), 1);

    // The first son IDLE is not active here either, yet the run has not ended: an exit state,
    // where there is one, decides instead.
    SChart *withexit = cb_statechart("SC2");
    cb_state(withexit, nullptr, "IDLE", ST_BASIC);
    State *ex = cb_state(withexit, nullptr, "WF_EXIT_S", ST_BASIC);
    testing::internal::CaptureStdout();
    lmi_create_structs(withexit);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(lm_terminated(), 0);
    lm_state_table[lmi_ptr2sid(ex)].isin = 1;
    EXPECT_EQ(lm_terminated(), 1);
    // This test runs without the fixture, so nothing else puts the step back for the tests after
    // it.
    lm_wfstep = 0;
}
