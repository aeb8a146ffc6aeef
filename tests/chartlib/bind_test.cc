// Binding of label identifiers over statecharts built in code.
#include <gtest/gtest.h>

#include <string>

#include "builders.h"
#include "capture.h"
#include "chartlib/actchart.h"
#include "chartlib/bind.h"
#include "chartlib/search.h"

namespace {

// Makes a leaf item. A null text skips the assignment, so the field stays as makeitem left it.
Item *basic(int subtype, const char *text = nullptr) {
    Item *it = makeitem(IT_BASIC, subtype);
    if (text) it->text = txt(text);
    return it;
}

// Operands are not fields of their own: left becomes the first son and right hangs on left's next.
// For [n < 3] the operator's son is n, and n's next is the 3. A unary operator passes no right,
// which also ends left's list. Because left->next is overwritten, a list passed as left would lose
// its tail.
Item *op(int subtype, Item *left, Item *right = nullptr) {
    Item *it = makeitem(IT_BASIC, subtype);
    it->son = left;
    left->next = right;
    return it;
}

// Links its operands as op() does, but the node has the item type IT_AND with subtype 0 instead of
// being a basic item.
Item *andof(Item *a, Item *b) {
    Item *it = makeitem(IT_AND, 0);
    it->son = a;
    a->next = b;
    return it;
}

// A sequence such as "a; b" has no node above it: the actions are siblings and the first one
// stands for the whole. Any earlier successor of a is replaced.
Item *chain(Item *a, Item *b) {
    a->next = b;
    return a;
}

// An activity chart with one control activity whose statechart has the
// states TOP > S1, S2 and one transition S1 -> S2 scoped in TOP.
struct Workflow {
    AChart *ac = newachart();
    Activity *top, *work, *ctrl;
    SChart *sc = newschart();
    State *stop, *s1, *s2;
    Transition *t = newtrans();
    // With linked false the two charts still exist side by side, but neither can be reached from
    // the other.
    Workflow(bool linked = true) {
        top = addact(ac, nullptr, "WF");
        work = addact(ac, top, "WORK");
        // Besides adding the son, addact records this activity as the ctrlact of WORK because of
        // its type.
        ctrl = addact(ac, work, "WORK_CTRL", ACT_CONTROL);
        stop = addstate(sc, nullptr, "TOP");
        s1 = addstate(sc, stop, "S1");
        s2 = addstate(sc, stop, "S2");
        // Only the ends and the scope are set up. The transition is not entered in S1's list of
        // outgoing transitions, so binding has to reach the labels through the scopetrans list of
        // TOP.
        t->source = s1;
        t->target = s2;
        t->scope = stop;
        stop->scopetrans = t;
        // Both directions are needed. A scan of the activity chart gets to the statechart through
        // ctrl->subchart, while binding that starts at the statechart gets to the activity chart
        // through ctrlchart.
        if (linked) {
            ctrl->subchart = sc;
            sc->ctrlchart = ac;
            sc->ctrlactivity = ctrl;
        }
    }
    // Replaces all three parts at once; a null argument leaves that part of the label empty.
    void label(Item *event, Item *cond, Item *action) {
        t->event = event;
        t->cond = cond;
        t->action = action;
    }
};

Dataitem *item(Chart *c, const char *name) { return search_dataitem(c, name); }

// Walks the whole list and compares exact spellings, so it also shows a second item of the same
// name, which a single lookup could not reveal.
int count(Chart *c, const char *name) {
    int n = 0;
    for (Dataitem *d = c->dataitems; d; d = d->next) n += strcmp(d->name, name) == 0;
    return n;
}

TEST(Bind, UndeclaredNamesAreDeclaredUpperCaseInTheActivityChart) {
    Workflow w;
    Item *e = ident("e"), *c = ident("c"), *a = ident("a");
    // The position in the label decides the kind. A bare name used as an action counts as an event
    // to be generated, which is why A is expected to be an event like E.
    w.label(e, c, a);
    beMatchItems(w.sc);
    ASSERT_NE(item(w.ac, "E"), nullptr);
    EXPECT_EQ(item(w.ac, "E")->kind, DK_EVENT);
    EXPECT_EQ(item(w.ac, "C")->kind, DK_CONDITION);
    EXPECT_EQ(item(w.ac, "A")->kind, DK_EVENT);
    EXPECT_EQ(e->ref, item(w.ac, "E"));
    EXPECT_EQ(c->ref, item(w.ac, "C"));
    EXPECT_EQ(a->ref, item(w.ac, "A"));
    // With a parent activity chart linked, the statechart's own list must stay empty.
    EXPECT_EQ(w.sc->dataitems, nullptr);
}

// The mode table: which kind a name's context gives it.
TEST(Bind, ContextGivesTheKindOfADeclaredItem) {
    // The label parts are given as functions, so that every case builds its own items. A null
    // function leaves that part of the label empty.
    struct Case {
        const char *what;
        Item *(*cond)();
        Item *(*action)();
        const char *name;
        int kind;
    } cases[] = {
        {"x := y + 1", nullptr,
         [] { return op(IST_ASSIGN, ident("x"), op(IST_PLUS, ident("y"), basic(IST_INTEGER, "1"))); }, "Y",
         DK_INTEGER},
        {"x := y + 1 (left)", nullptr,
         [] { return op(IST_ASSIGN, ident("x"), op(IST_PLUS, ident("y"), basic(IST_INTEGER, "1"))); }, "X",
         DK_INTEGER},
        {"[s = \"abc\"]", [] { return op(IST_EQ, ident("s"), basic(IST_STRING, "abc")); }, nullptr, "S", DK_STRING},
        {"[x = 1]", [] { return op(IST_EQ, ident("x"), basic(IST_INTEGER, "1")); }, nullptr, "X", DK_CONDITION},
        {"[x /= (a and b)]", [] { return op(IST_NEQ, ident("x"), andof(ident("a"), ident("b"))); }, nullptr, "X",
         DK_CONDITION},
        {"[n < 3]", [] { return op(IST_LT, ident("n"), basic(IST_INTEGER, "3")); }, nullptr, "N", DK_INTEGER},
        {"[-n >= 3]", [] { return op(IST_GEQ, op(IST_NEG, ident("n")), basic(IST_INTEGER, "3")); }, nullptr, "N",
         DK_INTEGER},
        {"/tr!(t)", nullptr, [] { return basic(IST_TR_ACT, "t"); }, "T", DK_CONDITION},
        {"[ch(v)]", [] { return basic(IST_CH_EVE, "v"); }, nullptr, "V", DK_CONDITION},
        {"[a and b]", [] { return andof(ident("a"), ident("b")); }, nullptr, "B", DK_CONDITION},
        {"/a; b", nullptr, [] { return chain(ident("a"), ident("b")); }, "B", DK_EVENT},
        {"/if c then a else b end if", nullptr,
         [] {
             // op() links two sons only, so the else branch is attached by hand. The son is c, its
             // next is the IFACTION node, and the ELSEACTION node goes behind that.
             Item *ifi = op(IST_IF, ident("c"), op(IST_IFACTION, ident("a")));
             ifi->son->next->next = op(IST_ELSEACTION, ident("b"));
             return ifi;
         },
         "B", DK_EVENT},
        {"/if c then a end if (cond)", nullptr,
         [] { return op(IST_IF, ident("c"), op(IST_IFACTION, ident("a"))); }, "C", DK_CONDITION},
    };
    for (const Case &k : cases) {
        // A fresh pair of charts per case is essential because the names recur. X must become an
        // integer in "x := y + 1" but a condition in "[x = 1]"; an item left over from the earlier
        // case would be found and keep its old kind.
        Workflow w;
        w.label(nullptr, k.cond ? k.cond() : nullptr, k.action ? k.action() : nullptr);
        beMatchItems(w.sc);
        Dataitem *d = item(w.ac, k.name);
        ASSERT_NE(d, nullptr) << k.what;
        EXPECT_EQ(d->kind, k.kind) << k.what;
    }
}

TEST(Bind, ComparisonTakesTheKindOfAKnownRightOperand) {
    Workflow w;
    // Y is declared beforehand, so its kind can be passed on to x. Compare the case [x = 1] in the
    // table above, where a literal integer on the right still makes X a condition.
    adddata(w.ac, "Y", DK_INTEGER);
    w.label(nullptr, op(IST_EQ, ident("x"), ident("Y")), nullptr);
    beMatchItems(w.sc);
    ASSERT_NE(item(w.ac, "X"), nullptr);
    EXPECT_EQ(item(w.ac, "X")->kind, DK_INTEGER);
}

TEST(Bind, ComparisonOfTwoUnknownNamesDeclaresNothing) {
    Workflow w;
    // Neither side can give the other a kind, so both names stay unbound. Each one yields two
    // messages, the left operand's first.
    Item *cond = op(IST_EQ, ident("x"), ident("y"));
    w.label(nullptr, cond, nullptr);
    ErrCapture err;
    beMatchItems(w.sc);
    EXPECT_EQ(w.ac->dataitems, nullptr);
    EXPECT_EQ(cond->son->ref, nullptr);
    EXPECT_EQ(err.text(),
              "\nbeMatchItems(): don't know type of dataitem x\n\nbeMatchItems(): dataitem x not found\n"
              "\nbeMatchItems(): don't know type of dataitem y\n\nbeMatchItems(): dataitem y not found\n");
}

TEST(Bind, OneUndeclaredNameUsedTwiceGivesOneItem) {
    Workflow w;
    Item *first = ident("go"), *second = ident("go");
    // The middle use is spelled "Go". All three uses become GO in upper case, so they must end at
    // one item rather than one per spelling.
    w.label(first, nullptr, chain(ident("Go"), second));
    beMatchItems(w.sc);
    beMatchItems(w.sc);  // a second run finds what the first declared
    EXPECT_EQ(count(w.ac, "GO"), 1);
    EXPECT_EQ(first->ref, second->ref);
    EXPECT_EQ(first->ref, item(w.ac, "GO"));
}

TEST(Bind, ActivityChartItemsComeBeforeStatechartItems) {
    Workflow w;
    Dataitem *outer = adddata(w.ac, "flag", DK_CONDITION);
    // The same spelling in both charts, so only the search order can decide. The name "local"
    // exists in the statechart alone and shows that the search goes on there.
    adddata(w.sc, "flag", DK_CONDITION);
    Dataitem *own = adddata(w.sc, "local", DK_CONDITION);
    Item *a = ident("flag"), *b = ident("local");
    w.label(nullptr, andof(a, b), nullptr);
    beMatchItems(w.sc);
    EXPECT_EQ(a->ref, outer);
    EXPECT_EQ(b->ref, own);
}

// The exact spelling wins in every chart before any upper-case spelling.
TEST(Bind, ExactSpellingIsFoundBeforeTheUpperCaseOne) {
    struct Case {
        const char *what;
        const char *name;
        bool exactinac;  // the exact spelling in the activity chart, else in the statechart
        bool upperinac;
    } cases[] = {
        {"x and X in the activity chart", "x", true, true},
        {"flag in the activity chart, FLAG in the statechart", "flag", true, false},
        {"flag in the statechart, FLAG in the activity chart", "flag", false, true},
    };
    for (const Case &k : cases) {
        Workflow w;
        std::string up(k.name);
        // toupper is defined only for values of unsigned char and EOF, hence the cast before the
        // call.
        for (char &ch : up) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        // One branch is cast to the base class because pointers to two different chart classes
        // have no common type for the conditional operator.
        Dataitem *exact = adddata(k.exactinac ? static_cast<Chart *>(w.ac) : w.sc, k.name, DK_INTEGER);
        // In the third case flag is in the statechart and FLAG in the activity chart. The
        // statechart's item must win, although for equal spellings the activity chart comes first.
        adddata(k.upperinac ? static_cast<Chart *>(w.ac) : w.sc, up.c_str(), DK_STRING);
        Item *it = ident(k.name);
        w.label(nullptr, nullptr, op(IST_ASSIGN, it, basic(IST_INTEGER, "1")));
        beMatchItems(w.sc);
        EXPECT_EQ(it->ref, exact) << k.what;
    }
}

TEST(Bind, StatesAndActivitiesAreBoundByName) {
    Workflow w;
    // State names are resolved in the statechart, also when qualified as in TOP.S2, and the
    // activity name in the linked activity chart.
    Item *in = basic(IST_IN_CON, "S1"), *st = basic(IST_ST_ACT, "WORK"), *ex = basic(IST_EX_EVE, "TOP.S2");
    w.label(ex, in, st);
    ErrCapture err;
    beMatchItems(w.sc);
    EXPECT_EQ(in->ref, w.s1);
    EXPECT_EQ(ex->ref, w.s2);
    EXPECT_EQ(st->ref, w.work);
    EXPECT_EQ(err.text(), "");
}

TEST(Bind, MissingTargetsAreReported) {
    struct Case {
        bool linked;
        int subtype;
        const char *text;
        const char *message;
    } cases[] = {
        {true, IST_IN_CON, "NOSUCH", "\nbeMatchItems(): state NOSUCH not found\n"},
        {true, IST_SP_ACT, "NOSUCH", "\nbeMatchItems(): activity NOSUCH not found\n"},
        {false, IST_ST_ACT, "WORK", "\nbeMatchItems(): missing link to parent achart, can't find activity WORK\n"},
        {true, IST_TM_EVE, "e", "\nbeMatchItems(): unsupported BASIC subtype 32\n"},
    };
    for (const Case &k : cases) {
        // In the unlinked case WORK does exist in w.ac, but the statechart has no way to get
        // there, so the message speaks of the missing link and not of a missing activity.
        Workflow w(k.linked);
        Item *it = basic(k.subtype, k.text);
        // The son shows that an unsupported item is not descended into: its name must stay unbound
        // too.
        if (k.subtype == IST_TM_EVE) it->son = ident("e");
        // Every item goes into the condition, even the action subtypes, as the message depends on
        // the item's subtype.
        w.label(nullptr, it, nullptr);
        ErrCapture err;
        beMatchItems(w.sc);
        EXPECT_EQ(err.text(), k.message);
        EXPECT_EQ(it->ref, nullptr);
        if (k.subtype == IST_TM_EVE) {
            EXPECT_EQ(it->son->ref, nullptr);
        }
    }
}

TEST(Bind, StaticReactionsAndDeeperStatesAreWalked) {
    Workflow w;
    // S21 lies one level below the states that Workflow builds, and the transition has no label
    // here, so PING can only come from the static reaction.
    State *deep = addstate(w.sc, w.s2, "S21");
    StaticReaction *r = newstatreact();
    r->action = ident("ping");
    deep->statreacts = r;
    beMatchItems(w.sc);
    EXPECT_NE(r->action->ref, nullptr);
    EXPECT_EQ(item(w.ac, "PING")->kind, DK_EVENT);
}

TEST(Bind, StandaloneStatechartDeclaresInItself) {
    // Without a parent activity chart the statechart itself receives the new items, and the
    // unlinked chart must stay untouched.
    Workflow w(false);
    w.label(ident("e"), nullptr, nullptr);
    beMatchItems(w.sc);
    EXPECT_NE(item(w.sc, "E"), nullptr);
    EXPECT_EQ(w.ac->dataitems, nullptr);
}

TEST(Bind, OtherChartTypesAreRefused) {
    Workflow w;
    w.ac->name = txt("AC");
    ErrCapture err;
    beMatchItems(w.ac);
    // The statechart has no name yet, which gives the "[no name]" form; the same call is repeated
    // once it has one.
    beScanAC4Statecharts(w.sc);
    w.sc->name = txt("SC");
    beScanAC4Statecharts(w.sc);
    EXPECT_EQ(err.text(),
              "\nbeMatchItems(AC): can't handle non-statechart\n"
              "\nbeScanAC4Statecharts([no name]): not an activity chart\n"
              "\nbeScanAC4Statecharts(SC): not an activity chart\n");
}

TEST(Bind, ScanBindsEveryControlStatechart) {
    Workflow w;
    Item *e = ident("e");
    w.label(e, nullptr, nullptr);
    // This control activity goes under the top activity, as WORK already has one. It has no
    // subchart, so it is reported, while the label in WORK_CTRL's statechart is bound all the
    // same.
    Activity *lost = addact(w.ac, w.top, "LOST_CTRL", ACT_CONTROL);
    (void)lost;
    ErrCapture err;
    beScanAC4Statecharts(w.ac);
    EXPECT_EQ(e->ref, item(w.ac, "E"));
    EXPECT_EQ(err.text(), "\nbeScanAC4Statecharts(LOST_CTRL): missing subchart for control activity\n");
}

TEST(Bind, InformationFlowMembersAreBound) {
    Chart *c = newachart();
    c->name = txt("AC");
    Dataitem *amount = adddata(c, "AMOUNT", DK_INTEGER);
    Dataitem *flow = adddata(c, "ORDER", DK_INFOFLOW);
    StructItem *m1 = newstructitem(), *m2 = newstructitem();
    m1->name = txt("AMOUNT");
    // No item of this name exists. A missing member is reported and left null; unlike an
    // undeclared label name it is not declared.
    m2->name = txt("MISSING");
    m1->next = m2;
    flow->members = m1;
    ErrCapture err;
    beMatchInfoflowDataItems(c);
    EXPECT_EQ(m1->dataitem, amount);
    EXPECT_EQ(m2->dataitem, nullptr);
    EXPECT_EQ(err.text(), "\nbeMatchInfoflowDataItems(AC): dataitem MISSING not found\n");
}

}  // namespace
