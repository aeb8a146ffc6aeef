// Update phase: pending values and status bits become current, with the
// change flags and deferred hooks that the next step phase sees.
#include <gtest/gtest.h>

#include <cstring>

#include "chartbuild.h"
#include "fixture.h"
#include "interpreter/driver.h"
#include "interpreter/entry.h"
#include "interpreter/hooks.h"
#include "interpreter/setters.h"
#include "interpreter/update.h"

namespace {

// Takes the update phase apart, from one status word up to whole charts. siNewStatus combines a
// current and a pending status word: an active state stays active until a pending exit, and the
// entered, exited and changed bits last for one update. The item tests write through the setters
// and update single items, comparing value and flags. Later tests use siUpdate on activity charts,
// and the recovery test calls the enter, exit, start and stop functions under different values of
// lm_recmode.
TEST(NewStatus, FollowsPendingBits) {
    struct Case {
        int status, pending, want;
    } cases[] = {
        {0, 0, 0},
        {SB_ACTIVE, 0, SB_ACTIVE},
        {0, SB_ACTIVE | SB_ENTERED, SB_ACTIVE | SB_ENTERED | SB_CHANGED},
        {SB_ACTIVE, SB_EXITED, SB_EXITED | SB_CHANGED},
        {0, SB_ACTIVE | SB_ENTERED | SB_EXITED,
         SB_ACTIVE | SB_ENTERED | SB_EXITED | SB_CHANGED},  // entered and left again
        {SB_ACTIVE | SB_ENTERED | SB_CHANGED, 0, SB_ACTIVE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(siNewStatus(c.status, c.pending), c.want) << c.status << " " << c.pending;
}

class Items : public InterpTest {
protected:
    // Items can be updated one at a time, so a statechart without states is enough here.
    void SetUp() override {
        InterpTest::SetUp();
        sc = cb_statechart("SC");
    }
    SChart *sc;
};

TEST_F(Items, EventIsPresentForExactlyOneStep) {
    Dataitem *e = cb_data(sc, "E", DK_EVENT);
    siGenerate(e);
    EXPECT_EQ(e->changed, DC_WRITTEN);
    siUpdateDataItem(e);
    EXPECT_EQ(e->value.b, 1);
    EXPECT_EQ(e->changed, DC_CHANGED);
    // Nothing was generated in between, so this update takes the event away; its going is not
    // flagged as a change.
    siUpdateDataItem(e);
    EXPECT_EQ(e->value.b, 0);
    EXPECT_EQ(e->changed, 0);
}

TEST_F(Items, ConditionChangeFlags) {
    struct Case {
        char from, to;
        int flags;
    } cases[] = {
        {0, 0, 0},
        {1, 1, 0},
        {0, 1, DC_CHANGED | DC_BECAME_TRUE},
        {1, 0, DC_CHANGED | DC_BECAME_FALSE},
        {0, 2, DC_CHANGED | DC_BECAME_FALSE},  // only 1 is true
    };
    for (const Case &c : cases) {
        // Every row adds another item named C to the same chart; the test works through the
        // pointer, so the repeated name does not matter.
        Dataitem *d = cb_data(sc, "C", DK_CONDITION);
        // Both bytes start equal, so the flags after the update stem from siSetCondition alone.
        d->value.b = d->pvalue.b = c.from;
        siSetCondition(d, c.to);
        siUpdateDataItem(d);
        EXPECT_EQ(d->value.b, c.to);
        EXPECT_EQ(d->changed, c.flags) << int(c.from) << "->" << int(c.to);
        EXPECT_EQ(d->pvalue.b, c.to);  // the pending byte stays
    }
}

TEST_F(Items, NumbersChangeOnlyWhenDifferent) {
    Dataitem *i = cb_data(sc, "I", DK_INTEGER);
    Dataitem *r = cb_data(sc, "R", DK_REAL);
    siSetInteger(i, 5);
    siSetDouble(r, 2.5);
    siUpdateDataItem(i);
    siUpdateDataItem(r);
    EXPECT_EQ(i->value.i, 5);
    EXPECT_EQ(r->value.d, 2.5);
    EXPECT_EQ(i->changed, DC_CHANGED);
    EXPECT_EQ(r->changed, DC_CHANGED);
    siSetInteger(i, 5);
    siUpdateDataItem(i);
    // r has had no second write, while i was written again with the same 5. Both cases end with no
    // flag set.
    siUpdateDataItem(r);
    EXPECT_EQ(i->changed, 0);
    EXPECT_EQ(r->changed, 0);
}

TEST_F(Items, StringSetToItsOwnTextKeepsValueAndFlags) {
    Dataitem *s = cb_data(sc, "S", DK_STRING);
    siSetString(s, "abc");
    siUpdateDataItem(s);
    char *first = s->value.s;
    EXPECT_STREQ(first, "abc");
    EXPECT_EQ(s->changed, DC_CHANGED);
    // The update leaves no pending text behind, so a further update without a write finds nothing
    // to do.
    EXPECT_EQ(s->pvalue.s, nullptr);

    siSetString(s, "abc");
    siUpdateDataItem(s);
    // Compares addresses, not texts: the value already held is kept, and the equal pending copy
    // does not take its place.
    EXPECT_EQ(s->value.s, first);
    EXPECT_EQ(s->changed, 0);

    siSetString(s, "xyz");
    siUpdateDataItem(s);
    EXPECT_STREQ(s->value.s, "xyz");
    EXPECT_EQ(s->changed, DC_CHANGED);

    siUpdateDataItem(s);  // nothing pending: value stays
    EXPECT_STREQ(s->value.s, "xyz");
    EXPECT_EQ(s->changed, 0);
}

// The -1 start values differ from the 1 and 0 that the test expects, so a hook that never ran
// cannot pass for one that did.
struct Seen {
    int calls = 0;
    int status = -1;
    char value = -1;
};
Seen seen;

// Records the status at the time of the call, which shows whether the hook runs before or after
// the new status is stored.
int seestate(void *element, int32_t) {
    seen.calls++;
    seen.status = static_cast<State *>(element)->status;
    return 0;
}

// The same for a data item: keeps the value that is current when the hook is called.
int seeitem(void *element, int32_t) {
    seen.calls++;
    seen.value = static_cast<Dataitem *>(element)->value.b;
    return 0;
}

TEST_F(Items, DeferredHooksRunWhenTheUpdateMakesTheChangeCurrent) {
    Dataitem *c = cb_data(sc, "C", DK_CONDITION);
    State *a = cb_state(sc, nullptr, "A", ST_BASIC);
    // seen is shared by the whole file, so it is reset before use.
    seen = Seen();
    ASSERT_EQ(siSetHook(sc, SIH_ITEM | SIH_DEFERRED, SIH_DATAITEM, "C", seeitem, 0), 0);
    ASSERT_EQ(siSetHook(sc, SIH_ITEM | SIH_DEFERRED, SIH_ENTER_STATE, "A", seestate, 0), 0);
    siSetCondition(c, 1);
    EXPECT_EQ(seen.calls, 0);  // not when written
    siUpdateDataItem(c);
    EXPECT_EQ(seen.calls, 1);
    // A data item's hook already finds the new value in place, unlike the state hook further down,
    // which sees the old status.
    EXPECT_EQ(seen.value, 1);
    siUpdateDataItem(c);  // unchanged: no call
    EXPECT_EQ(seen.calls, 1);

    siEnterState(a);
    EXPECT_EQ(seen.calls, 1);
    siUpdateStates(sc);
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(seen.status, 0);  // still the old status
    EXPECT_TRUE(a->status & SB_ACTIVE);
}

TEST_F(InterpTest, InactiveControlActivityKeepsItsStatechartStill) {
    AChart *ac = cb_actchart("AC");
    Activity *w = cb_activity(ac, nullptr, "W", ACT_INTERNAL);
    SChart *cs = cb_control(ac, w, "CTRL");
    State *s = cb_state(cs, nullptr, "S", ST_BASIC);
    s->pstatus = SB_ACTIVE | SB_ENTERED;  // pending, but the statechart does not run
    siUpdate(ac);
    EXPECT_EQ(s->status, 0);
    // The pending bits are kept, not dropped, so they can still take effect once the control
    // activity runs.
    EXPECT_EQ(s->pstatus, SB_ACTIVE | SB_ENTERED);

    // A pending start of the control activity is enough: the same siUpdate goes on into its
    // statechart and takes over the bits waiting in S.
    cs->ctrlactivity->pstatus = SB_ACTIVE | SB_ENTERED;
    siUpdate(ac);
    EXPECT_EQ(s->status, SB_ACTIVE | SB_ENTERED | SB_CHANGED);
}

// While recovery restores states and activities one by one (modes 2 and 4)
// nothing recurses; a sequential replay (mode 1) recurses as usual.
TEST_F(InterpTest, RecoveryRestoresElementsOneByOne) {
    for (int mode : {2, 4, 1}) {
        bool recurse = mode == 1;
        // Stays set for the whole pass; the fixture puts it back to 0 before the next test.
        lm_recmode = mode;
        SChart *sc = cb_statechart("SC");
        Dataitem *D = cb_data(sc, "D", DK_EVENT);
        State *p = cb_state(sc, nullptr, "P", ST_OR);
        State *s = cb_state(sc, p, "S", ST_BASIC);
        cb_default(p, s, cb_ident(D));
        siEnterState(p);
        EXPECT_EQ(s->pstatus != 0, recurse) << mode;
        EXPECT_EQ(D->pvalue.b, recurse ? 1 : 0) << mode;  // default action
        EXPECT_TRUE(p->pstatus & SB_ENTERED);
        // Set by hand, since in modes 2 and 4 the entry of P has not reached S.
        p->activeson = s;
        // Cleared so that bits found after siExitState can come from the exit only.
        s->pstatus = 0;
        siExitState(p);
        EXPECT_EQ(s->pstatus != 0, recurse) << mode;
        EXPECT_EQ(p->activeson == nullptr, recurse) << mode;

        AChart *ac = cb_actchart("AC");
        Activity *w = cb_activity(ac, nullptr, "W", ACT_INTERNAL);
        SChart *cs = cb_control(ac, w, "CTRL");
        State *top = cb_state(cs, nullptr, "TOP", ST_BASIC);
        siStartActivity(w);
        EXPECT_TRUE(w->pstatus & SB_ENTERED);
        EXPECT_EQ(cs->ctrlactivity->pstatus != 0, recurse) << mode;
        siStartActivity(cs->ctrlactivity);  // a control activity enters its statechart
        EXPECT_EQ(top->pstatus != 0, recurse) << mode;
        // No update runs here, so the active bits are set by hand; an inactive son would not be
        // stopped in any mode.
        w->status = cs->ctrlactivity->status = SB_ACTIVE;
        cs->ctrlactivity->pstatus = 0;
        siStopActivity(w);
        EXPECT_TRUE(w->pstatus & SB_EXITED);
        EXPECT_EQ(cs->ctrlactivity->pstatus != 0, recurse) << mode;
    }
}

TEST_F(InterpTest, StoppingAnInactiveActivityMarksItAndCounts) {
    AChart *ac = cb_actchart("AC");
    Activity *a = cb_activity(ac, nullptr, "A", ACT_BASIC);
    Activity *son = cb_activity(ac, a, "SON", ACT_BASIC);
    // The activity was never started, yet it gets a pending exit and the change is counted.
    siStopActivity(a);
    EXPECT_EQ(a->pstatus, SB_EXITED);
    EXPECT_EQ(son->pstatus, 0);  // only active sons are stopped
    EXPECT_EQ(siNumChanges, 1);
    siUpdate(ac);
    // A pending exit on a status of 0 gives the exited and changed bits without the active bit.
    EXPECT_EQ(a->status, SB_EXITED | SB_CHANGED);
}

}  // namespace
