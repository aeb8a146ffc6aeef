// Steps over small statecharts: what fires, in which order, and when its
// effects become visible.
#include <gtest/gtest.h>

#include "chartbuild.h"
#include "fixture.h"
#include "interpreter/driver.h"
#include "interpreter/entry.h"
#include "interpreter/hooks.h"
#include "interpreter/init.h"
#include "interpreter/setters.h"
#include "interpreter/update.h"

namespace {

// ROOT (OR): A (default) --E / F, tr!(C)--> B (OR: B1 default / D, B2);
// B1 --[C]--> B2.
class OrChart : public InterpTest {
protected:
    // siInit runs step 1, so A is entered but its entry is still pending when a test begins. The
    // first siExecuteOnce is step 2: its update makes A active, and a transition out of A can fire
    // in that same step.
    void SetUp() override {
        InterpTest::SetUp();
        sc = cb_statechart("SC");
        E = cb_data(sc, "E", DK_EVENT);
        D = cb_data(sc, "D", DK_EVENT);
        F = cb_data(sc, "F", DK_EVENT);
        C = cb_data(sc, "C", DK_CONDITION);
        root = cb_state(sc, nullptr, "ROOT", ST_OR);
        A = cb_state(sc, root, "A", ST_BASIC);
        B = cb_state(sc, root, "B", ST_OR);
        B1 = cb_state(sc, B, "B1", ST_BASIC);
        B2 = cb_state(sc, B, "B2", ST_BASIC);
        cb_default(root, A);
        cb_default(B, B1, cb_ident(D));
        cb_trans(A, B, cb_ident(E), nullptr,
                 cb_list(cb_ident(F), cb_ref(IST_TR_ACT, C, "C")));
        // There is no trigger event, so B1 is left as soon as C is currently true in a step.
        cb_trans(B1, B2, nullptr, cb_ident(C));
        siInit(sc);
    }
    SChart *sc;
    Dataitem *E, *D, *F, *C;
    State *root, *A, *B, *B1, *B2;
};

TEST_F(OrChart, PendingEventBecomesCurrentBeforeEvaluation) {
    siGenerate(E);
    EXPECT_EQ(E->value.b, 0);  // written, not yet current
    // The step opens with its update phase, which makes E and the entry of A current together;
    // only then are transitions evaluated.
    siExecuteOnce(sc);
    EXPECT_EQ(E->value.b, 1);
    EXPECT_TRUE(A->pstatus & SB_EXITED);
    // activeson is switched within the step, while the status bits wait in pstatus for the next
    // update.
    EXPECT_EQ(root->activeson, B);
}

TEST_F(OrChart, TransitionExitsEntersDefaultSonThenRunsItsActions) {
    siGenerate(E);
    siTrace = 1;
    capture();
    siExecuteOnce(sc);
    const std::string &o = out();
    size_t exitA = at(o, "state SC:A exited\n"), enterB = at(o, "state SC:B entered\n"),
           enterB1 = at(o, "state SC:B1 entered\n"), genD = at(o, "event SC:D generated\n"),
           genF = at(o, "event SC:F generated\n");
    // One check for a missing line is enough: with genF found, the chain of less-than checks below
    // fails if an earlier line is missing, since npos is the largest value.
    ASSERT_NE(genF, std::string::npos) << o;
    EXPECT_LT(exitA, enterB);
    EXPECT_LT(enterB, enterB1);
    EXPECT_LT(enterB1, genD);  // the default transition's actions ...
    EXPECT_LT(genD, genF);     // ... before the transition's own
    EXPECT_NE(at(o, "condition SC:C changed value to true\n"), std::string::npos);

    siTrace = 0;
    // Runs the update phase alone, so the pending bits become current and no further transition
    // can fire.
    siUpdate(sc);
    EXPECT_EQ(A->status & SB_ACTIVE, 0);
    // Compared as a whole word: the state is active, and the entered and changed bits mark this
    // update as the one that brought it in.
    EXPECT_EQ(B->status, SB_ACTIVE | SB_ENTERED | SB_CHANGED);
    EXPECT_EQ(B1->status, SB_ACTIVE | SB_ENTERED | SB_CHANGED);
    EXPECT_EQ(B->activeson, B1);
}

TEST_F(OrChart, ValuesWrittenInAStepAreSeenOnlyInTheNext) {
    siGenerate(E);
    siExecuteOnce(sc);  // A -> B, tr!(C) pending
    EXPECT_EQ(C->value.b, 0);
    EXPECT_EQ(B1->pstatus & SB_EXITED, 0);  // [C] did not hold yet
    // This step's update makes both C and the entry of B1 current, which is what B1 -> B2 was
    // waiting for.
    siExecuteOnce(sc);                      // C current: B1 -> B2
    EXPECT_EQ(C->value.b, 1);
    EXPECT_TRUE(B1->pstatus & SB_EXITED);
    EXPECT_EQ(B->activeson, B2);
}

TEST_F(OrChart, TwoEnabledTransitionsEndTheProcessWith88) {
    // Adds a second way from A to B on the same event. Both are enabled at once, and the same
    // target does not make the choice acceptable.
    cb_trans(A, B, cb_ident(E));
    siGenerate(E);
    // The step runs in a child process, so its exit does not end the test program. The text is a
    // regular expression matched against the error stream, hence the escaped parentheses.
    EXPECT_EXIT(siExecuteOnce(sc), ::testing::ExitedWithCode(88),
                "\nsiCheck4ND\\(A\\): non-determinism detected, can't continue execution\n");
}

// Types compare for equality: only STATE2STATE exits and enters, STATE2CONN
// only exits, any other type (also STATE2STATE with the OTHERWISE flag) only
// runs its actions.
TEST_F(InterpTest, TransitionTypeDecidesExitAndEntry) {
    // exits and enters tell whether the source should have a pending exit and the target a pending
    // entry after the step.
    struct Case {
        int type;
        bool exits, enters;
    } cases[] = {
        {TT_STATE2STATE, true, true},
        {TT_STATE2CONN, true, false},
        {TT_STATE2STATE | TT_OTHERWISE, false, false},
        {TT_DEFAULT, false, false},
    };
    for (const Case &c : cases) {
        // Each type gets a chart of its own, so bits left by one row cannot reach the next.
        SChart *sc = cb_statechart("SC");
        Dataitem *E = cb_data(sc, "E", DK_EVENT);
        Dataitem *F = cb_data(sc, "F", DK_EVENT);
        State *root = cb_state(sc, nullptr, "ROOT", ST_OR);
        State *a = cb_state(sc, root, "A", ST_BASIC);
        State *b = cb_state(sc, root, "B", ST_BASIC);
        cb_default(root, a);
        cb_trans(a, b, cb_ident(E), nullptr, cb_ident(F), c.type);
        siInit(sc);
        // Makes the entry of A current before E arrives, so the next step shows the effects of the
        // transition alone.
        siExecuteOnce(sc);
        siGenerate(E);
        siExecuteOnce(sc);
        EXPECT_EQ((a->pstatus & SB_EXITED) != 0, c.exits) << c.type;
        EXPECT_EQ((b->pstatus & SB_ENTERED) != 0, c.enters) << c.type;
        // F is looked up as pending, because the action has only just written it in this step.
        EXPECT_EQ(F->pvalue.b, 1) << c.type;  // the actions run in every case
    }
}

TEST_F(InterpTest, AndStateStepsEverySon) {
    SChart *sc = cb_statechart("SC");
    Dataitem *E = cb_data(sc, "E", DK_EVENT);
    State *top = cb_state(sc, nullptr, "P", ST_AND);
    State *from[3], *to[3];
    for (int r = 0; r < 3; r++) {
        std::string n = std::to_string(r);
        State *region = cb_state(sc, top, ("R" + n).c_str(), ST_OR);
        from[r] = cb_state(sc, region, ("X" + n).c_str(), ST_BASIC);
        to[r] = cb_state(sc, region, ("Y" + n).c_str(), ST_BASIC);
        cb_default(region, from[r]);
        // Every region waits for the same event, so one siGenerate has to move all three.
        cb_trans(from[r], to[r], cb_ident(E));
    }
    siInit(sc);
    siGenerate(E);
    // All three regions must move in this one step, since E is current for a single step.
    siExecuteOnce(sc);
    // Fires nothing more; its update turns the pending exits and entries into status bits.
    siExecuteOnce(sc);
    for (int r = 0; r < 3; r++) {
        EXPECT_EQ(from[r]->status & SB_ACTIVE, 0) << r;
        EXPECT_TRUE(to[r]->status & SB_ACTIVE) << r;
        // Each region keeps its own activeson, so the check goes through the parent of each target
        // state.
        EXPECT_EQ(to[r]->parent->activeson, to[r]) << r;
    }
}

TEST_F(InterpTest, StaticReactionsRunAfterThoseOfActiveDescendants) {
    SChart *sc = cb_statechart("SC");
    Dataitem *E = cb_data(sc, "E", DK_EVENT);
    Dataitem *PE = cb_data(sc, "PE", DK_EVENT);
    Dataitem *SE = cb_data(sc, "SE", DK_EVENT);
    State *p = cb_state(sc, nullptr, "P", ST_OR);
    State *s = cb_state(sc, p, "S", ST_BASIC);
    cb_default(p, s);
    // The reaction of P is created before that of S, so the order seen in the trace comes from the
    // nesting and not from creation.
    cb_reaction(p, cb_ident(E), nullptr, cb_ident(PE));
    cb_reaction(s, cb_ident(E), nullptr, cb_ident(SE));
    siInit(sc);
    siGenerate(E);
    siTrace = 1;
    capture();
    siExecuteOnce(sc);
    const std::string &o = out();
    // Finding PE is enough, because the comparison below also fails when SE is missing.
    ASSERT_NE(at(o, "event SC:PE generated"), std::string::npos) << o;
    EXPECT_LT(at(o, "event SC:SE generated"), at(o, "event SC:PE generated"));
}

TEST_F(InterpTest, EnteringAndExitingReactionsRunInTheUpdatePhase) {
    SChart *sc = cb_statechart("SC");
    Dataitem *E = cb_data(sc, "E", DK_EVENT);
    Dataitem *EN = cb_data(sc, "EN", DK_EVENT);
    Dataitem *EX = cb_data(sc, "EX", DK_EVENT);
    State *root = cb_state(sc, nullptr, "ROOT", ST_OR);
    State *a = cb_state(sc, root, "A", ST_BASIC);
    State *b = cb_state(sc, root, "B", ST_BASIC);
    cb_default(root, a);
    cb_trans(a, b, cb_ident(E));
    cb_trans(b, a, cb_ident(E));
    // The next two reactions are triggered by the state's own entry and exit, not by a data item.
    cb_reaction(b, cb_item(IT_BASIC, IST_ENTERING), nullptr, cb_ident(EN));
    cb_reaction(b, cb_item(IT_BASIC, IST_EXITING), nullptr, cb_ident(EX));
    siInit(sc);
    siGenerate(E);
    siTrace = 1;
    capture();
    // The entry of B is only pending at the end of this step, so the entering reaction has not
    // run.
    siExecuteOnce(sc);  // step 2: A -> B
    EXPECT_EQ(at(out(), "event SC:EN generated"), std::string::npos) << out();

    capture();
    // The update of this step makes the entry of B current and runs the reaction. It also takes E
    // away, so B -> A does not fire yet.
    siExecuteOnce(sc);  // step 3: update sees B entered
    const std::string &o = out();
    size_t en = at(o, "event SC:EN generated\n");
    ASSERT_NE(en, std::string::npos) << o;
    // The update phase comes before the step's opening trace line, so a line printed in front of
    // it belongs to the update.
    EXPECT_LT(en, at(o, "starting step 3"));
    EXPECT_EQ(o.find("event SC:EN generated", en + 1), std::string::npos);  // not in the step
    EXPECT_EQ(EN->value.b, 1);  // updated after the states, so current already
    EXPECT_EQ(at(o, "event SC:EX generated"), std::string::npos);

    // E is present for one step only, so it has to be generated again for the way back.
    siGenerate(E);
    siExecuteOnce(sc);  // step 4: B -> A
    capture();
    siExecuteOnce(sc);  // step 5: update sees B exited
    EXPECT_NE(at(out(), "event SC:EX generated"), std::string::npos) << out();
}

TEST_F(InterpTest, IfActionRunsOneBranch) {
    struct Case {
        char cond;
        int want;
    } cases[] = {{1, 1}, {0, 2}};
    for (const Case &c : cases) {
        SChart *sc = cb_statechart("SC");
        Dataitem *E = cb_data(sc, "E", DK_EVENT);
        Dataitem *C = cb_data(sc, "C", DK_CONDITION);
        Dataitem *X = cb_data(sc, "X", DK_INTEGER);
        State *a = cb_state(sc, nullptr, "A", ST_BASIC);
        cb_reaction(a, cb_ident(E), nullptr,
                    cb_if(cb_ident(C), cb_assign(X, cb_int(1)), cb_assign(X, cb_int(2))));
        siInit(sc);
        // C and E are both written before the step and become current in the same update, so the
        // branch is chosen on the new value of C.
        siSetCondition(C, c.cond);
        siGenerate(E);
        siTrace = 1;
        capture();
        siExecuteOnce(sc);
        siTrace = 0;
        const std::string &o = out();
        EXPECT_EQ(X->pvalue.i, c.want) << int(c.cond);
        // The assignment is pending only; the next update would make it current.
        EXPECT_EQ(X->value.i, 0);
        size_t first = at(o, "data item SC:X changed value");
        ASSERT_NE(first, std::string::npos) << o;
        // The value shows just the last write, so a second trace line is what would reveal that
        // both branches ran.
        EXPECT_EQ(o.find("data item SC:X changed value", first + 1), std::string::npos) << o;
    }
}

// W (INTERNAL) with CTRL (its control activity, statechart CS) and WORK.
// CS: ROOT (OR, default / st!(WORK)) with S0 --E--> termination.
class ControlledActivity : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        ac = cb_actchart("AC");
        E = cb_data(ac, "E", DK_EVENT);
        W = cb_activity(ac, nullptr, "W", ACT_INTERNAL);
        cs = cb_control(ac, W, "CTRL");
        // cb_control makes the control activity along with its statechart; it is fetched from the
        // chart here.
        ctrl = cs->ctrlactivity;
        work = cb_activity(ac, W, "WORK", ACT_BASIC);
        root = cb_state(cs, nullptr, "ROOT", ST_OR);
        s0 = cb_state(cs, root, "S0", ST_BASIC);
        cb_default(root, s0, cb_ref(IST_ST_ACT, work, "WORK"));
        // A termination transition has no target state, hence the null.
        cb_trans(s0, nullptr, cb_ident(E), nullptr, nullptr, TT_TERMINATION);
        siInit(ac);
        // siInit runs step 1 and this is step 2, whose update makes the starts current: tests
        // begin with W, CTRL, WORK and S0 active.
        siExecuteOnce(ac);
    }
    // Given to siSetHook as a plain function, so it counts in a static member. That member
    // outlives a test, and a test that reads it must zero it first.
    static int countstart(void *, int32_t) {
        starts++;
        return 0;
    }
    static int starts;
    AChart *ac;
    SChart *cs;
    Dataitem *E;
    Activity *W, *ctrl, *work;
    State *root, *s0;
};
int ControlledActivity::starts = 0;

TEST_F(ControlledActivity, InitialisationStartsTheControlActivityAndItsStatechart) {
    EXPECT_TRUE(W->status & SB_ACTIVE);
    EXPECT_TRUE(ctrl->status & SB_ACTIVE);
    EXPECT_TRUE(work->status & SB_ACTIVE);  // started by the default action
    // Starting CTRL entered its statechart along the default transition, which leads to S0.
    EXPECT_TRUE(s0->status & SB_ACTIVE);
}

TEST_F(ControlledActivity, StartingAnActiveActivityDoesNothing) {
    starts = 0;
    ASSERT_EQ(siSetHook(ac, SIH_CHART | SIH_IMMEDIATE, SIH_START_ACTIVITY, nullptr, countstart, 0),
              3);
    int before = siNumChanges;
    siStartActivity(work);
    // An activity that is already active gets no pending bits, calls no hook and counts no change.
    EXPECT_EQ(work->pstatus, 0);
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(siNumChanges, before);

    // The counterpart: a new, inactive activity gets pending bits from the same call and triggers
    // the hook once.
    Activity *idle = cb_activity(ac, W, "IDLE", ACT_BASIC);
    siStartActivity(idle);
    EXPECT_EQ(idle->pstatus, SB_ACTIVE | SB_ENTERED);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(siNumChanges, before);  // a start is not counted
}

// Control activities leave no trace lines of their own.
TEST_F(ControlledActivity, ActivityTraces) {
    AChart *other = cb_actchart("AC2");
    Activity *v = cb_activity(other, nullptr, "V", ACT_INTERNAL);
    // T is the top state of V's control statechart. Starting V starts VCTRL, and that enters T,
    // which explains the state line in the trace.
    cb_state(cb_control(other, v, "VCTRL"), nullptr, "T", ST_BASIC);
    siTrace = 1;
    capture();
    siStartActivity(v);
    // W is reported before its son WORK, and the states of CTRL leave no exit lines.
    siStopActivity(W);
    EXPECT_EQ(out(),
              "activity AC2:V started\n"
              "state VCTRL:T entered\n"
              "activity AC:W stopped\n"
              "activity AC:WORK stopped\n");
}

TEST_F(ControlledActivity, TerminationTransitionStopsTheControlledActivity) {
    siGenerate(E);
    // 1 tells that a step was made; the second call below finds the chart ended and answers 0.
    EXPECT_EQ(siStep(ac), 1);
    EXPECT_TRUE(root->pstatus & SB_EXITED);
    EXPECT_TRUE(s0->pstatus & SB_EXITED);
    EXPECT_TRUE(W->pstatus & SB_EXITED);
    EXPECT_TRUE(ctrl->pstatus & SB_EXITED);
    // WORK is a son of W, so it stops along with W although the transition does not name it.
    EXPECT_TRUE(work->pstatus & SB_EXITED);

    int steps = siStepCnt;
    capture();
    siTrace = 1;
    EXPECT_EQ(siStep(ac), 0);  // terminated: update phase only
    // Tracing is on, so even an opening step line would show; the counter check below confirms
    // that no step was counted.
    EXPECT_EQ(out(), "");
    EXPECT_EQ(siStepCnt, steps);
    EXPECT_EQ(work->status & SB_ACTIVE, 0);
    // The update has made the exit current: the active bit is gone, and the exited and changed
    // bits mark this update.
    EXPECT_EQ(W->status, SB_EXITED | SB_CHANGED);
}

TEST_F(InterpTest, TerminationWithoutControlledActivity) {
    // A statechart built on its own has no control activity, so the termination finds no activity
    // to stop.
    SChart *sc = cb_statechart("SC");
    Dataitem *E = cb_data(sc, "E", DK_EVENT);
    State *root = cb_state(sc, nullptr, "ROOT", ST_OR);
    State *s0 = cb_state(sc, root, "S0", ST_BASIC);
    cb_default(root, s0);
    cb_trans(s0, nullptr, cb_ident(E), nullptr, nullptr, TT_TERMINATION);
    siInit(sc);
    // Makes S0 active first, so that the termination starts from a settled state.
    siExecuteOnce(sc);
    siGenerate(E);
    capture();
    siExecuteOnce(sc);
    EXPECT_EQ(err(),
              "\nsiHandleTransition(): home activity not found for state S0, can't terminate\n");
    EXPECT_TRUE(root->pstatus & SB_EXITED);  // the statechart still ends
    // With its root exited, the statechart has no further step to make.
    EXPECT_EQ(siStep(sc), 0);
}

}  // namespace
