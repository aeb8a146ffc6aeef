// Sub-chart insertion over charts built in code.
#include <gtest/gtest.h>

#include <string>

#include "builders.h"
#include "capture.h"
#include "chartlib/insert.h"
#include "chartlib/item.h"
#include "chartlib/search.h"

namespace {

// The unnamed namespace keeps this apart from the helper of the same name in the geometry tests.
void setbox(Gfx2Obj &b, double x, double y, double w, double h) {
    b.origin = {x, y};
    b.extent = {w, h};
}

// Numbers the transition from the counter of c and puts it at the front of two lists, the source's
// outgoing ones and the scope's. Both links matter: insertion renumbers by walking from the
// sources and hands over the scope list. c has to be the chart that owns the states, or the count
// goes wrong.
Transition *link(State *from, State *to, State *scope, SChart *c) {
    Transition *t = newtrans();
    t->source = from;
    t->target = to;
    t->type = TT_STATE2STATE;
    t->scope = scope;
    t->number = ++c->transcnt;
    t->nextout = from->outtrans;
    from->outtrans = t;
    t->nextscope = scope->scopetrans;
    scope->scopetrans = t;
    return t;
}

// A sub-chart SUB: DIAGRAM > ROOT > IDLE, BUSY > DEEP, with a default
// connector in ROOT and two transitions IDLE -> BUSY and BUSY -> IDLE.
struct Sub {
    SChart *c = newschart();
    State *diag, *root, *idle, *busy, *deep;
    Connector *k;
    Transition *go, *back, *deftr;
    Sub() {
        c->name = txt("SUB");
        // The layout flag is what permits rescaling; a chart without it is inserted at its old
        // size with a warning.
        c->flags = CF_LAYOUT | CF_FROMFILE;
        diag = addstate(c, nullptr, "SUBDIAG");
        root = addstate(c, diag, "ROOT");
        idle = addstate(c, root, "IDLE");
        busy = addstate(c, root, "BUSY");
        deep = addstate(c, busy, "DEEP");
        k = addconn(c, root, "D1", CN_DEFAULT);
        go = link(idle, busy, root, c);
        back = link(busy, idle, root, c);
        // Built by hand because link takes a state as source and this transition starts at a
        // connector. It does not advance transcnt; its final number comes from the insertion.
        deftr = newtrans();
        deftr->source = k;
        deftr->target = idle;
        deftr->type = TT_DEFAULT;
        deftr->scope = root;
        deftr->nextscope = root->scopetrans;
        root->scopetrans = deftr;
        k->outtrans = deftr;
        root->defaultson = idle;
        root->defaulttrans = deftr;
        // The diagram state and ROOT share one box, 400 wide and 100 high, which serves as the
        // reference when the chart is fitted into a host.
        setbox(diag->box, 10, 20, 400, 100);
        setbox(root->box, 10, 20, 400, 100);
        setbox(idle->box, 10, 20, 100, 100);
    }
};

// SLOT is the insertion point: it has no sons and a box of its own. The two transitions and the
// connector push the host's counters above zero, so a numbering that restarted at 1 would collide.
struct Host {
    SChart *c = newschart();
    State *diag, *main, *slot, *other;
    Host() {
        c->name = txt("HOSTCHART");
        diag = addstate(c, nullptr, "HOSTDIAG");
        main = addstate(c, diag, "MAIN");
        slot = addstate(c, main, "SLOT");
        other = addstate(c, main, "OTHER");
        link(other, slot, main, c);
        link(slot, other, main, c);
        addconn(c, main, "HK", CN_JUNCTION);
        setbox(slot->box, 100, 50, 200, 100);
    }
};

// SLOT takes the place of ROOT: it receives ROOT's sons, type, default, transitions and connector,
// and the two outer states of SUB stay outside the host tree. SLOT has depth 2, so IDLE lands at 3
// and DEEP at 4.
TEST(InsertSChart, SonsMoveUnderTheHostAndAreFoundByPath) {
    Sub s;
    Host h;
    ASSERT_EQ(insertschart(s.c, h.c, h.slot), 1);
    EXPECT_EQ(h.slot->son, s.idle);
    EXPECT_EQ(s.idle->parent, h.slot);
    EXPECT_EQ(s.busy->parent, h.slot);
    EXPECT_EQ(h.slot->type, ST_OR);
    EXPECT_EQ(h.slot->defaultson, s.idle);
    EXPECT_EQ(h.slot->defaulttrans, s.deftr);
    EXPECT_EQ(h.slot->subchart, s.c);
    EXPECT_EQ(s.c->hoststate, h.slot);
    EXPECT_EQ(s.go->scope, h.slot);
    EXPECT_EQ(s.root->scopetrans, nullptr);
    EXPECT_EQ(s.root->connectors, nullptr);
    EXPECT_EQ(s.idle->depth, 3);
    EXPECT_EQ(s.deep->depth, 4);
    EXPECT_EQ(s.k->parent, h.slot);
    EXPECT_EQ(s.k->depth, 3);
    EXPECT_EQ(search_state(h.c, "SLOT.BUSY.DEEP"), s.deep);
    EXPECT_EQ(search_state(h.c, ".MAIN.SLOT.IDLE"), s.idle);
    // The host chart's level of depth 3 holds the inserted states.
    int n = 0;
    // The host has no state of its own at this depth, so the two found are IDLE and BUSY.
    for (StateLevel *l = h.c->statelevels; l; l = l->next)
        if (l->depth == 3)
            for (State *st = l->first; st; st = st->nextdepth) n++;
    EXPECT_EQ(n, 2);
}

TEST(InsertSChart, TransitionsAndConnectorsContinueTheHostNumbering) {
    Sub s;
    Host h;
    // Read before the insertion, which advances both counters.
    int trans = h.c->transcnt, conns = h.c->conncnt;
    ASSERT_EQ(insertschart(s.c, h.c, h.slot), 1);
    // The root's default connector, then IDLE and BUSY in state order.
    EXPECT_EQ(s.deftr->number, trans + 1);
    EXPECT_EQ(s.go->number, trans + 2);
    EXPECT_EQ(s.back->number, trans + 3);
    EXPECT_EQ(h.c->transcnt, trans + 3);
    EXPECT_EQ(s.k->number, conns + 1);
    // The old name D1 is replaced by one made from the new number, which keeps it unique within
    // the host.
    EXPECT_STREQ(s.k->name, ("CONNECTOR#" + std::to_string(conns + 1)).c_str());
}

// The scale is the larger of 400 / 200 and 100 / 100, times 1.2, so 2.4. The width becomes 400 /
// 2.4 = 166.67, and half of the remaining 33.33 goes to each side: 100 + 16.67 = 116.67. Using the
// larger ratio makes the chart fit in both directions.
TEST(InsertSChart, RescaleCentresTheChartInTheHostBox) {
    Sub s;
    Host h;
    ASSERT_EQ(insertschart(s.c, h.c, h.slot), 1);
    // R = (10, 20, 400, 100) into H = (100, 50, 200, 100): f = 2.4.
    EXPECT_NEAR(s.diag->box.origin.x, 116.6667, 1e-3);
    EXPECT_NEAR(s.diag->box.origin.y, 79.1667, 1e-3);
    EXPECT_NEAR(s.diag->box.extent.x, 166.6667, 1e-3);
    EXPECT_NEAR(s.diag->box.extent.y, 41.6667, 1e-3);
    EXPECT_NEAR(s.idle->box.extent.x, 100 / 2.4, 1e-9);
    // Equal margins left and right.
    double left = s.diag->box.origin.x - 100;
    double right = 300 - (s.diag->box.origin.x + s.diag->box.extent.x);
    EXPECT_NEAR(left, right, 1e-9);
}

// An undefined, zero or negative size gives no usable ratio, so the chart keeps its coordinates
// and no message appears. A missing layout flag is the one case that warns. The insertion itself
// succeeds in all of them.
TEST(InsertSChart, NoRescaleWithoutUsableBoxes) {
    struct Case {
        const char *what;
        Gfx2Obj host, ref;
        int flags;
        const char *message;
    } cases[] = {
        {"host without graphics", {{GFX_UNDEF, GFX_UNDEF}, {GFX_UNDEF, GFX_UNDEF}}, {{10, 20}, {400, 100}},
         CF_LAYOUT, ""},
        {"chart read without graphics", {{100, 50}, {200, 100}}, {{1000000, 1000000}, {-2000000, -2000000}},
         CF_LAYOUT, ""},
        {"host of zero size", {{100, 50}, {0, 0}}, {{10, 20}, {400, 100}}, CF_LAYOUT, ""},
        {"chart of zero width", {{100, 50}, {200, 100}}, {{10, 20}, {0, 100}}, CF_LAYOUT, ""},
        {"no layout", {{100, 50}, {200, 100}}, {{10, 20}, {400, 100}}, 0,
         "\ninsertschart(): warning: couldn't rescale inserted chart, no layout\n"},
    };
    for (const Case &k : cases) {
        Sub s;
        Host h;
        h.slot->box = k.host;
        // ROOT keeps its usable box, so the cases with a bad chart box also show that the diagram
        // state's box is the one consulted.
        s.diag->box = k.ref;
        s.c->flags = k.flags;
        ErrCapture err;
        ASSERT_EQ(insertschart(s.c, h.c, h.slot), 1) << k.what;
        EXPECT_EQ(s.diag->box.origin.x, k.ref.origin.x) << k.what;
        EXPECT_EQ(s.idle->box.extent.x, 100) << k.what;
        EXPECT_EQ(err.text(), k.message) << k.what;
    }
}

// Both refusals come before anything is linked: MAIN already has sons, and a chart with just a
// diagram state has no root whose sons could move.
TEST(InsertSChart, RefusedInsertionsChangeNothing) {
    Sub s;
    Host h;
    ErrCapture err;
    EXPECT_EQ(insertschart(s.c, h.c, h.main), 0);
    EXPECT_EQ(h.main->son, h.slot);
    SChart *empty = newschart();
    addstate(empty, nullptr, "ONLYDIAG");
    EXPECT_EQ(insertschart(empty, h.c, h.slot), 0);
    EXPECT_EQ(h.slot->son, nullptr);
    EXPECT_EQ(err.text(), "\ninsertschart(): can't insert into nonbasic state MAIN\ninsertschart(): insert empty chart\n");
}

// A result of 0 does not by itself mean that nothing happened. Here, unlike in the refused
// insertions, the states have moved and can be found, so a caller must not insert the same chart
// again.
TEST(InsertSChart, MissingDefaultIsReportedAndTheInsertionCompleted) {
    Sub s;
    Host h;
    s.root->defaultson = nullptr;
    ErrCapture err;
    EXPECT_EQ(insertschart(s.c, h.c, h.slot), 0);
    EXPECT_EQ(err.text(), "\ninsertschart(SUB,HOSTCHART,SLOT): no default state in from chart\n");
    // The moved states still get their depths and levels.
    EXPECT_EQ(search_state(h.c, "SLOT.BUSY.DEEP"), s.deep);
    EXPECT_EQ(s.deep->depth, h.slot->depth + 2);
    EXPECT_EQ(s.k->depth, h.slot->depth + 1);
}

// The sons of an AND state are active together, so there is none to single out as default and the
// check for one must not apply.
TEST(InsertSChart, AndRootNeedsNoDefault) {
    Sub s;
    Host h;
    s.root->type = ST_AND;
    s.root->defaultson = nullptr;
    s.root->defaulttrans = nullptr;
    ErrCapture err;
    EXPECT_EQ(insertschart(s.c, h.c, h.slot), 1);
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(h.slot->type, ST_AND);
    EXPECT_EQ(h.slot->defaultson, nullptr);
    EXPECT_EQ(search_state(h.c, "SLOT.BUSY.DEEP"), s.deep);
    EXPECT_EQ(s.deep->depth, h.slot->depth + 2);
    // Needs consistent parents and depths across the seam: DEEP at depth 4 has to climb through
    // SLOT to meet OTHER, at depth 2, in MAIN.
    EXPECT_EQ(search_common_ancestor(s.deep, h.other), h.main);
}

// Puts the new binding in front, so the one added last is met first in a search.
Binding *bind(Binding *list, const char *formal, int kind, const char *actual) {
    Binding *b = newbinding();
    b->formal = txt(formal);
    b->kind = kind;
    b->actual = txt(actual);
    b->next = list;
    return b;
}

// The operands form a list: left becomes the son and right its next sibling. The next link of left
// is overwritten, so an item must not be used in two trees.
Item *op(int subtype, Item *left, Item *right) {
    Item *it = makeitem(IT_BASIC, subtype);
    it->son = left;
    left->next = right;
    return it;
}

// A binding counts only if its kind suits the function: bindstate ignores the activity binding of
// act and yields act_3, while bindvar accepts it and yields RUN. Of two bindings for busy the
// later one wins, as it stands first in the list.
TEST(InsertGeneric, BindingsRules) {
    Binding *b = bind(nullptr, "busy", PK_STATE, "first");
    b = bind(b, "busy", PK_STATE, "second");  // stands later in the file
    b = bind(b, "act", PK_ACTIVITY, "RUN");
    struct Case {
        char *(*fn)(Binding *, const char *, int);
        const char *name;
        const char *want;
    } cases[] = {
        {bindstate, "busy", "second"}, {bindstate, "act", "act_3"}, {bindact, "act", "RUN"},
        {bindact, "busy", "busy_3"},   {bindvar, "act", "RUN"},     {bindvar, "idle", "idle_3"},
    };
    for (const Case &k : cases) EXPECT_STREQ(k.fn(b, k.name, 3), k.want) << k.name;
    // Without bindings the instance number is simply appended.
    EXPECT_STREQ(bindvar(nullptr, "x", 12), "x_12");
}

TEST(InsertGeneric, TwoInstancesGetTheirOwnNamesAndBindings) {
    // The instance counter is a process global. Set to 0, it gives the first insertion the number
    // 1 and the second 2, on which the names below depend.
    _genno = 0;
    Host h;
    State *slot2 = addstate(h.c, h.main, "SLOT2");
    setbox(slot2->box, 400, 50, 200, 100);
    h.slot->bindings = bind(nullptr, "BUSY", PK_STATE, "WORKING");
    h.slot->bindings = bind(h.slot->bindings, "IDLE", PK_ACTIVITY, "NOT_A_STATE");
    // Two charts with the same names throughout; without the suffixes their states could not be
    // told apart in one host.
    Sub a, b;
    // IDLE -> BUSY on "IDLE" / x := y + 1
    Item *ea = ident("IDLE"), *eb = ident("IDLE");
    a.go->event = ea;
    b.go->event = eb;
    Item *aa = op(IST_ASSIGN, ident("x"), op(IST_PLUS, ident("y"), makeitem(IT_BASIC, IST_INTEGER)));
    a.go->action = aa;
    // The default entry (from ROOT's connector) / x := 0 and, one level
    // down, a connector of BUSY with its own labelled transition.
    Item *da = op(IST_ASSIGN, ident("x"), makeitem(IT_BASIC, IST_INTEGER));
    a.deftr->action = da;
    Connector *bk = addconn(a.c, a.busy, "BK", CN_DEFAULT);
    // Entered in no scope list, so the only way to it is through its connector. Its event is
    // renamed just if the walk visits connectors below the top level as well.
    Transition *bt = newtrans();
    bt->source = bk;
    bt->target = a.deep;
    bt->type = TT_DEFAULT;
    bt->event = ident("y");
    bk->outtrans = bt;
    // The generic insertion reports completion with 0, where insertschart returns 1.
    EXPECT_EQ(insertgenschart(a.c, h.c, h.slot), 0);
    EXPECT_EQ(insertgenschart(b.c, h.c, slot2), 0);
    EXPECT_STREQ(a.busy->name, "WORKING");
    EXPECT_STREQ(a.idle->name, "IDLE_1");       // an ACTIVITY binding is no state binding
    EXPECT_STREQ(ea->text, "NOT_A_STATE");      // but binds an identifier
    EXPECT_STREQ(aa->son->text, "x_1");
    EXPECT_STREQ(aa->son->next->son->text, "y_1");
    EXPECT_STREQ(da->son->text, "x_1");  // labels of connector transitions too
    EXPECT_STREQ(bt->event->text, "y_1");
    EXPECT_STREQ(b.busy->name, "BUSY_2");
    EXPECT_STREQ(b.idle->name, "IDLE_2");
    EXPECT_STREQ(eb->text, "IDLE_2");
    // The root takes the name of its host state, not a suffix.
    EXPECT_STREQ(a.root->name, "SLOT");
    EXPECT_STREQ(b.root->name, "SLOT2");
    EXPECT_EQ(search_state(h.c, "SLOT.WORKING.DEEP_1"), a.deep);
    EXPECT_EQ(search_state(h.c, "SLOT2.BUSY_2.DEEP_2"), b.deep);
    // Both instances draw from the host's counter, so copies of the same transition end up with
    // different numbers.
    EXPECT_NE(a.go->number, b.go->number);
}

// An unknown item does not end the walk: the second one, linked behind the first, is reported in
// the same call, and the result is still 0.
TEST(InsertGeneric, UnknownItemsAreReported) {
    Item *tm = makeitem(IT_BASIC, IST_TM_EVE);
    Item *odd = makeitem(99, 0);
    tm->next = odd;
    ErrCapture err;
    EXPECT_EQ(remapitem(nullptr, tm, 1), 0);
    EXPECT_EQ(err.text(), "\nremapitem(): #unknown subtype 32#\nremapitem(): *unknown type 99*");
}

// Activity chart GEN: DIAGRAM > GROOT > STEP (INTERNAL) > STEP_CTRL (CONTROL
// with a statechart DIAG > WAIT), and a data flow STEP -> STEP labelled "amount".
struct GenAct {
    AChart *c = newachart();
    Activity *diag, *root, *step, *ctrl;
    SChart *sc = newschart();
    State *wait;
    DataFlow *flow = newdataflow();
    GenAct() {
        c->name = txt("GEN");
        c->flags = CF_LAYOUT;
        diag = addact(c, nullptr, "GENDIAG");
        root = addact(c, diag, "GROOT");
        step = addact(c, root, "STEP");
        ctrl = addact(c, step, "STEP_CTRL", ACT_CONTROL);
        State *d = addstate(sc, nullptr, "CDIAG");
        wait = addstate(sc, d, "WAIT");
        // Hangs the statechart under the control activity, which is the way the remapping of the
        // activity chart gets to it.
        ctrl->subchart = sc;
        flow->label = txt("amount");
        flow->source = flow->target = step;
        flow->scope = root;
        // The flow is put in two lists, the outgoing ones of STEP and the scope list of GROOT;
        // insertion has to hand the second one to the host activity.
        step->outflows = flow;
        root->scopeflows = flow;
        setbox(root->box, 0, 0, 100, 100);
    }
};

// One insertion uses up two numbers, the first for the activity chart and the next for its control
// statechart. Two instances therefore take 1 and 2, then 3 and 4, and STEP_1 goes with WAIT_2.
TEST(InsertGeneric, ActivityChartInstanceNumbersItsControlStatechartApart) {
    _genno = 0;
    AChart *host = newachart();
    Activity *top = addact(host, nullptr, "HDIAG");
    Activity *h1 = addact(host, top, "H1");
    Activity *h2 = addact(host, top, "H2");
    h1->bindings = bind(nullptr, "amount", PK_DATA_ITEM, "TOTAL");
    GenAct a, b;
    insertgenachart(a.c, host, h1);
    insertgenachart(b.c, host, h2);
    EXPECT_STREQ(a.step->name, "STEP_1");
    EXPECT_STREQ(a.wait->name, "WAIT_2");
    EXPECT_STREQ(a.flow->label, "TOTAL");
    EXPECT_STREQ(b.step->name, "STEP_3");
    EXPECT_STREQ(b.wait->name, "WAIT_4");
    // H2 has no binding for amount, so the suffix is used. It appears once although the flow hangs
    // in two lists, so a flow must not be renamed on each encounter.
    EXPECT_STREQ(b.flow->label, "amount_3");
    EXPECT_STREQ(a.root->name, "H1");
    EXPECT_EQ(h1->son, a.step);
    EXPECT_EQ(a.step->parent, h1);
    EXPECT_EQ(a.step->depth, h1->depth + 1);
    EXPECT_EQ(a.ctrl->depth, h1->depth + 2);
    EXPECT_EQ(a.flow->scope, h1);
    EXPECT_EQ(h1->scopeflows, a.flow);
    EXPECT_EQ(search_activity(host, "STEP_3"), b.step);
}

// The control statecharts of an inserted chart share the host's variables.
TEST(InsertAChart, ControlStatechartsLookUpInTheHost) {
    GenAct g;
    // GenAct leaves this link unset. Insertion has to turn it from g.c to the host, or lookups
    // from the statechart would still end in the inserted chart.
    g.sc->ctrlchart = g.c;
    AChart *host = newachart();
    Activity *top = addact(host, nullptr, "HDIAG");
    Activity *h = addact(host, top, "H");
    ASSERT_EQ(insertachart(g.c, host, h), 1);
    EXPECT_EQ(g.sc->ctrlchart, host);
}

TEST(InsertGeneric, RemapControlStatechart) {
    // The number is raised before use, so a counter of 5 names the state WAIT_6 and remains at 6.
    _genno = 5;
    GenAct g;
    remapschart(nullptr, g.sc);
    EXPECT_STREQ(g.wait->name, "WAIT_6");
    EXPECT_EQ(_genno, 6);
}

// The refusal must leave the existing son in place, since hanging in the new sons would drop
// ALREADY from the tree.
TEST(InsertAChart, HostWithSonsIsRefused) {
    GenAct g;
    AChart *host = newachart();
    Activity *top = addact(host, nullptr, "HDIAG");
    Activity *h = addact(host, top, "H");
    addact(host, h, "ALREADY");
    ErrCapture err;
    EXPECT_EQ(insertachart(g.c, host, h), 0);
    EXPECT_STREQ(h->son->name, "ALREADY");
    EXPECT_EQ(err.text(), "\ninsertachart(): can't insert into nonbasic activity H\n");
}

// The same rule as for statecharts, but measured on the root activity: 100 / 60 times 1.2 gives 2.
// The box shrinks to 50, and the 10 left over are split, so it starts at 100 + 5 = 105.
TEST(InsertAChart, RescaleUsesTheRootActivityBox) {
    GenAct g;
    AChart *host = newachart();
    Activity *top = addact(host, nullptr, "HDIAG");
    Activity *h = addact(host, top, "H");
    setbox(h->box, 100, 100, 60, 60);
    setbox(g.step->box, 0, 0, 50, 50);
    ASSERT_EQ(insertachart(g.c, host, h), 1);
    // R = (0, 0, 100, 100) into (100, 100, 60, 60): f = 2.
    EXPECT_NEAR(g.root->box.extent.x, 50, 1e-9);
    EXPECT_NEAR(g.root->box.origin.x, 105, 1e-9);
    EXPECT_NEAR(g.step->box.extent.y, 25, 1e-9);
}

// Modules are replaced rather than filled: FIRST is spliced into the sibling list where SYS stood,
// between A and C, and gets TOP as parent. A sub-chart with nothing below its top module is
// refused.
TEST(InsertMChart, FirstModuleTakesTheHostsPlace) {
    MChart *host = newmchart();
    Module *top = addmod(host, nullptr, "TOP");
    Module *a = addmod(host, top, "A");
    Module *sys = addmod(host, top, "SYS");
    Module *c = addmod(host, top, "C");
    MChart *sub = newmchart();
    Module *stop = addmod(sub, nullptr, "SUBTOP");
    Module *first = addmod(sub, stop, "FIRST");
    EXPECT_EQ(insertmchart(sub, host, sys), 1);
    EXPECT_EQ(a->next, first);
    EXPECT_EQ(first->next, c);
    EXPECT_EQ(first->parent, top);
    EXPECT_EQ(host->subcharts, sub);
    ErrCapture err;
    MChart *empty = newmchart();
    addmod(empty, nullptr, "E");
    EXPECT_EQ(insertmchart(empty, host, a), 0);
    EXPECT_EQ(err.text(), "insertmchart(): insert empty chart\n");
}

// The receiving chart wins on a clash: X stays an integer and the string X is not taken over. The
// giving chart ends up with an empty list even so, and its items must not be looked up there
// afterwards.
TEST(InsertData, JoinAddsOnlyMissingItems) {
    Chart *a = newachart(), *b = newachart();
    adddata(a, "X", DK_INTEGER);
    adddata(b, "X", DK_STRING);
    adddata(b, "Y", DK_EVENT);
    movedataitems(a, b);
    EXPECT_EQ(b->dataitems, nullptr);
    ASSERT_NE(search_dataitem(a, "Y"), nullptr);
    EXPECT_EQ(search_dataitem(a, "Y")->kind, DK_EVENT);
    EXPECT_EQ(search_dataitem(a, "X")->kind, DK_INTEGER);
}

}  // namespace
