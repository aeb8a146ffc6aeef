// Activity-chart and module-chart assembly over records built in code.
#include <gtest/gtest.h>

#include <string>

#include "builders.h"
#include "capture.h"
#include "chartlib/actchart.h"
#include "chartlib/insert.h"
#include "chartlib/reader.h"
#include "chartlib/search.h"

namespace {

// Puts a record at the head of the waiting list. It knows its parent only by name, and
// consumeactivitylist resolves that name later; no parent pointer is set here.
Activity *waiter(AChart *c, const char *name, const char *parent, int type = ACT_INTERNAL) {
    Activity *a = newactivity();
    a->name = txt(name);
    a->type = type;
    a->parentname = txt(parent);
    a->next = c->waiting;
    c->waiting = a;
    return a;
}

// A generic activity chart: DIAGRAM > GROOT > STEP.
AChart *genchart() {
    AChart *g = newachart();
    g->name = txt("GEN");
    g->flags = CF_LAYOUT;
    Activity *d = addact(g, nullptr, "GDIAG");
    Activity *root = addact(g, d, "GROOT");
    addact(g, root, "STEP");
    return g;
}

// The first pass finds no MID, so it places nothing, returns 0 and leaves LATE waiting. Once MID
// exists the next pass returns 1, the number placed, and links LATE in both directions: its parent
// pointer and MID's son.
TEST(ActChart, WaitingActivitiesArePlacedWhenTheirParentArrives) {
    AChart *c = newachart();
    Activity *top = addact(c, nullptr, "TOP");
    Activity *late = waiter(c, "LATE", "MID");
    EXPECT_EQ(consumeactivitylist(c), 0);
    Activity *mid = addact(c, top, "MID");
    EXPECT_EQ(consumeactivitylist(c), 1);
    EXPECT_EQ(c->waiting, nullptr);
    EXPECT_EQ(late->parent, mid);
    EXPECT_EQ(late->depth, mid->depth + 1);
    EXPECT_EQ(mid->son, late);
    EXPECT_EQ(late->homechart, c);
}

// A late GENERIC activity is instantiated like one placed at once.
TEST(ActChart, LateGenericActivityIsInstantiated) {
    // A global that other tests may have changed; setting it keeps this test independent of their
    // order.
    _genno = 0;
    AChart *c = newachart();
    Activity *top = addact(c, nullptr, "TOP");
    Activity *late = waiter(c, "HOST", "MID");
    late->flags = SF_GENERIC;
    late->subchart = genchart();
    // The binding replaces the formal name STEP of the generic chart by the actual name PAY.
    Binding *b = newbinding();
    b->formal = txt("STEP");
    b->kind = PK_ACTIVITY;
    b->actual = txt("PAY");
    late->bindings = b;
    addact(c, top, "MID");
    EXPECT_EQ(consumeactivitylist(c), 1);
    // HOST's son is the instantiated STEP, already named PAY. The generic chart's two upper
    // levels, GDIAG and GROOT, do not appear below HOST. The cleared SF_GENERIC flag marks the
    // instantiation as done.
    ASSERT_NE(late->son, nullptr);
    EXPECT_STREQ(late->son->name, "PAY");
    EXPECT_EQ(late->flags & SF_GENERIC, 0);
    EXPECT_EQ(search_activity(c, "PAY"), late->son);
}

// A CONTROL activity is reached through its parent's ctrlact, and its state chart is entered in
// the subchart list of the surrounding chart. The placement must print nothing to stdout.
TEST(ActChart, LateControlActivityBecomesItsParentsControl) {
    AChart *c = newachart();
    Activity *top = addact(c, nullptr, "TOP");
    Activity *ctl = waiter(c, "MID_CTRL", "MID", ACT_CONTROL);
    SChart *sc = newschart();
    addstate(sc, nullptr, "D");
    ctl->subchart = sc;
    Activity *mid = addact(c, top, "MID");
    testing::internal::CaptureStdout();
    EXPECT_EQ(consumeactivitylist(c), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // the trace belongs to the block's end line
    EXPECT_EQ(mid->ctrlact, ctl);
    EXPECT_EQ(c->subcharts, sc);
}

// Three records that cannot be placed, each refused in its own way: a second DIAGRAM gives an
// error text, an activity with a null parent prints a line to stdout, and a waiting record without
// a parent name gives an error text and still leaves the waiting list.
TEST(ActChart, PlacementErrors) {
    AChart *c = newachart();
    c->name = txt("AC");
    addact(c, nullptr, "TOP");
    Activity *second = newactivity();
    second->type = ACT_DIAGRAM;
    Activity *orphan = newactivity();
    orphan->type = ACT_INTERNAL;
    Activity *lonely = waiter(c, "LONELY", "X");
    // In plain mode Free only counts and leaves the pointer as it was, so the name has to be set
    // to null separately.
    Free("test", &lonely->parentname, __LINE__);
    lonely->parentname = nullptr;
    ErrCapture err;
    testing::internal::CaptureStdout();
    EXPECT_EQ(add_activity(c, second), 0);
    EXPECT_EQ(add_activity(c, orphan), 0);
    EXPECT_EQ(consumeactivitylist(c), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "!NO PARENT!!!\n");
    EXPECT_EQ(c->waiting, nullptr);
    EXPECT_EQ(err.text(),
              "\nadd_activity(): more than one DIAGRAM activity\n"
              "\nconsumeactivitylist(): lonely activity 'LONELY' without parent - internal problem\n");
}

// A waiting DIAGRAM record (its type line came after its parent line)
// cannot be placed once its parent arrives: the placement says why, and the
// record leaves the list released.
// One pass over a chart with the top record TOP and, when withrecord is
// set, a waiting DIAGRAM record SECOND under TOP; the number placed.
template <class C, class R>
int latepass(C *c, R *(*make)(), int diagram, int (*consume)(C *), bool withrecord) {
    if (withrecord) {
        R *r = make();
        r->name = txt("SECOND");
        r->type = diagram;
        // The parent name resolves to TOP, so the pass gets as far as the placement and it is the
        // DIAGRAM type that is refused.
        r->parentname = txt("TOP");
        c->waiting = r;
    }
    int n = consume(c);
    // Holds with and without the record: a refused record must not stay behind to be tried again
    // by a later pass.
    EXPECT_EQ(c->waiting, nullptr);
    return n;
}

TEST(ActChart, LateRecordThatCannotBePlacedIsReleased) {
    struct Case {
        const char *what;
        // The lambdas capture nothing and so convert to plain function pointers. Each builds a new
        // chart, which lets the same case run twice without shared records.
        int (*run)(bool withrecord);
        const char *message;
    } cases[] = {
        {"state",
         [](bool withrecord) {
             SChart *c = newschart();
             addstate(c, nullptr, "TOP");
             return latepass(c, newstate, ST_DIAGRAM, consumestatelist, withrecord);
         },
         "\nadd_state(): more than one DIAGRAM state\n"},
        {"activity",
         [](bool withrecord) {
             AChart *c = newachart();
             addact(c, nullptr, "TOP");
             return latepass(c, newactivity, ACT_DIAGRAM, consumeactivitylist, withrecord);
         },
         "\nadd_activity(): more than one DIAGRAM activity\n"},
        {"module",
         [](bool withrecord) {
             MChart *c = newmchart();
             addmod(c, nullptr, "TOP");
             return latepass(c, newmodule, MT_DIAGRAM, consumemodulelist, withrecord);
         },
         "\nadd_module(): more than one DIAGRAM module\n"},
    };
    int savedstats = statistics;
    // memcnt follows allocations only while a bookkeeping mode is on; the old setting is put back
    // after the loop so that other tests are not affected.
    statistics = 1;
    for (const Case &k : cases) {
        // The same pass without the record holds what the pass keeps.
        long before = memcnt;
        EXPECT_EQ(k.run(false), 0) << k.what;
        // The chart and its TOP record stay allocated after a pass. If the second run grows memcnt
        // by the same amount, the refused record and both its name texts have been released.
        long kept = memcnt - before;
        ErrCapture err;
        before = memcnt;
        EXPECT_EQ(k.run(true), 0) << k.what;
        EXPECT_EQ(memcnt - before, kept) << k.what;
        EXPECT_EQ(err.text(), k.message) << k.what;
    }
    statistics = savedstats;
}

// Makes an arrow as the chart reader would leave it, with both ends given as names, and puts it at
// the head of the list. The start point {1, 2} is read back later to show that the graphics reach
// the flow.
Arrow *rawarrow(AChart *c, const char *src, const char *dst, const char *label) {
    Arrow *a = newarrow();
    a->source = txt(src);
    a->target = txt(dst);
    a->kind = AK_DATA_FLOW;
    if (label) a->label = txt(label);
    a->gfx.start = {1, 2};
    a->next = c->arrows;
    c->arrows = a;
    return a;
}

TEST(ActChart, ArrowsBecomeScopedDataFlows) {
    AChart *c = newachart();
    Activity *top = addact(c, nullptr, "TOP");
    Activity *p = addact(c, top, "P");
    Activity *a = addact(c, p, "A");
    Activity *b = addact(c, p, "B");
    ActConnector *k = newachartconn();
    k->name = txt("K");
    // K belongs to B, so a flow that ends at K is scoped as if it ended at B.
    k->parent = b;
    ASSERT_EQ(add_achartconn(c, k), 1);
    Dataitem *amount = adddata(c, "AMOUNT", DK_INTEGER);
    // Arrows are processed newest first.
    rawarrow(c, "A", "A", nullptr);
    rawarrow(c, "A", "K", nullptr);
    rawarrow(c, "NOWHERE", "B", nullptr);
    rawarrow(c, "A", "B", "AMOUNT");
    rawarrow(c, "B", "A", "NOSUCH");
    ErrCapture err;
    EXPECT_EQ(consumeactarrowlist(c), 1);
    EXPECT_EQ(err.text(),
              "\ncomsumeactarrowlist(): dataitem NOSUCH not found\n"
              "\nconsumeactarrowlist(): source 'NOWHERE' not found\n"
              "\nWarning: ACT2CONN dataflow A-->K should not be there\n");
    // All five arrows use up a number, although only four become flows: B->A is 1, A->B is 2, the
    // arrow from NOWHERE is 3, A->K is 4 and A->A is 5.
    EXPECT_EQ(c->flowcnt, 5);
    // A's outgoing flows, newest first: A->A, A->K, A->B.
    DataFlow *self = a->outflows;
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->type, DF_ACT2ACT);
    EXPECT_EQ(self->scope, p);  // a leaf's self-loop lives in its parent
    DataFlow *toconn = self->nextout;
    EXPECT_EQ(toconn->type, DF_ACT2CONN);
    EXPECT_EQ(toconn->target, k);
    EXPECT_EQ(toconn->scope, p);  // the connector stands for its activity B
    DataFlow *ab = toconn->nextout;
    EXPECT_EQ(ab->dataitem, amount);
    EXPECT_EQ(ab->label, nullptr);  // the label text comes from the data item
    EXPECT_EQ(ab->scope, p);
    EXPECT_EQ(ab->number, 2);
    EXPECT_DOUBLE_EQ(ab->gfx.start.y, 2);
    // An unknown data item does not stop the flow: B->A exists, but without an item.
    EXPECT_EQ(b->outflows->dataitem, nullptr);
}

TEST(ActChart, LeavesOfInternalActivitiesBecomeBasic) {
    AChart *c = newachart();
    Activity *top = addact(c, nullptr, "TOP");
    Activity *inner = addact(c, top, "INNER");
    Activity *leaf = addact(c, inner, "LEAF");
    Activity *ext = addact(c, top, "EXT", ACT_EXTERNAL);
    Activity *under = addact(c, ext, "UNDER");
    // INNER has a son and stays INTERNAL, while LEAF has none and an INTERNAL father, so it
    // becomes BASIC. UNDER is a leaf too, but its father EXT is not INTERNAL.
    makebasicactivities(c);
    EXPECT_EQ(inner->type, ACT_INTERNAL);
    EXPECT_EQ(leaf->type, ACT_BASIC);
    EXPECT_EQ(ext->type, ACT_EXTERNAL);
    EXPECT_EQ(under->type, ACT_INTERNAL);  // below a non-internal activity
}

// SYS waits for GROUP. When it is placed, the contents of its subchart take its place: FIRST hangs
// directly below GROUP, and neither SYS nor SUBTOP remains between them. The description chart of
// SYS moves to the subchart list of the receiving chart.
TEST(ActChart, ModulesWaitAndSubsystemsAreInserted) {
    MChart *c = newmchart();
    Module *top = addmod(c, nullptr, "TOP");
    Module *sys = newmodule();
    sys->name = txt("SYS");
    sys->type = MT_SUBSYSTEM;
    sys->parentname = txt("GROUP");
    c->waiting = sys;
    MChart *sub = newmchart();
    Module *stop = addmod(sub, nullptr, "SUBTOP");
    Module *first = addmod(sub, stop, "FIRST");
    sys->subchart = sub;
    AChart *desc = newachart();
    sys->descchart = desc;
    Module *group = addmod(c, top, "GROUP");
    EXPECT_EQ(consumemodulelist(c), 1);
    EXPECT_EQ(group->son, first);
    EXPECT_EQ(c->subcharts, desc);
}

// Workflow roles: module chart TOP > CLERK, BOSS; activity chart
// WF > ORDER (by CLERK) > CHECK (-), SHIP (by BOSS), ORDER_CTRL (CONTROL).
struct Roles {
    // The default initialisers of mc, ac and sc run before the constructor body, which can
    // therefore use the three charts at once.
    MChart *mc = newmchart();
    Module *clerk, *boss;
    AChart *ac = newachart();
    Activity *order, *check, *ship, *ctrl, *pay, *read;
    SChart *sc = newschart();
    State *diag, *andst, *pays, *reads, *orst, *first;
    Roles() {
        Module *top = addmod(mc, nullptr, "TOP");
        Module *staff = addmod(mc, top, "STAFF");
        clerk = addmod(mc, staff, "CLERK");
        boss = addmod(mc, staff, "BOSS");
        // This link is the way from the module chart to the activity chart; the role matching is
        // given only the module chart.
        staff->descchart = ac;
        Activity *wf = addact(ac, nullptr, "WF");
        order = addact(ac, wf, "ORDER");
        order->implementedby = txt("CLERK");
        check = addact(ac, order, "CHECK");
        ship = addact(ac, order, "SHIP");
        ship->implementedby = txt("BOSS");
        pay = addact(ac, order, "PAY_ACT");
        read = addact(ac, wf, "READ_ACT");
        read->implementedby = txt("BOSS");
        ctrl = addact(ac, order, "ORDER_CTRL", ACT_CONTROL);
        // The control activity lies below ORDER, so the states of sc are matched with ORDER's
        // activities: PAY_S goes with PAY_ACT by its name.
        ctrl->subchart = sc;
        diag = addstate(sc, nullptr, "D");
        andst = addstate(sc, diag, "BOTH");
        andst->type = ST_AND;
        pays = addstate(sc, andst, "PAY_S");
        orst = addstate(sc, andst, "CHOICE");
        // No activity PAY2_ACT exists, which leaves this state, and the OR state that has it as
        // default son, without a role.
        first = addstate(sc, orst, "PAY2_S");
        orst->defaultson = first;
    }
};

// CHECK names no implementer and takes CLERK from its father ORDER. The role then passes from the
// activity PAY_ACT to its state PAY_S and up to the AND state BOTH, whose other son CHOICE has
// none.
TEST(ActChart, RolesFollowImplementedByAndFathers) {
    Roles r;
    ErrCapture err;
    matchactivityroles(r.mc);
    EXPECT_EQ(r.order->role, r.clerk);
    EXPECT_EQ(r.check->role, r.clerk);
    EXPECT_EQ(r.ship->role, r.clerk);  // the father's role wins, with a message
    EXPECT_EQ(r.pays->activity, r.pay);
    EXPECT_EQ(r.pay->state, r.pays);
    EXPECT_EQ(r.pays->role, r.clerk);
    EXPECT_EQ(r.orst->role, nullptr);  // its default son has no activity
    EXPECT_EQ(r.andst->role, r.clerk);
    EXPECT_EQ(err.text(),
              "\nmatchactivities(): Activity SHIP is implemented by BOSS, while its father is implemented by CLERK\n"
              "\nmatchactivitystates(): corresponding activity PAY2_ACT not found for state PAY2_S\n");
}

// Sons without a role do not count, as {0, 2, 2} gives the boss. A son that disagrees does not
// clear the result: {1, 1, 2} and {1, 0, 2} both give the clerk. Without any role among the sons
// the AND state gets none.
TEST(ActChart, AndStateTakesTheRoleItsSonsAgreeOn) {
    struct Case {
        int m1, m2, m3;  // 0 none, 1 clerk, 2 boss
        int want;
    } cases[] = {{1, 1, 2, 1}, {0, 2, 2, 2}, {1, 0, 2, 1}, {0, 0, 0, 0}};
    for (const Case &k : cases) {
        // The matching writes roles into the records, so each case needs a new set.
        Roles r;
        Module *mods[] = {nullptr, r.clerk, r.boss};
        SChart *sc = newschart();
        State *d = addstate(sc, nullptr, "D");
        State *a = addstate(sc, d, "A");
        a->type = ST_AND;
        State *s1 = addstate(sc, a, "X1"), *s2 = addstate(sc, a, "X2"), *s3 = addstate(sc, a, "X3");
        s1->role = mods[k.m1];
        s2->role = mods[k.m2];
        s3->role = mods[k.m3];
        r.ctrl->subchart = sc;
        // Called directly for ORDER, without the pass that assigns activity roles, so that the
        // roles set on the sons above are the input of the case.
        matchactivitystates(r.order);
        EXPECT_EQ(a->role, mods[k.want]) << k.m1 << k.m2 << k.m3;
    }
}

// Activities go when their name begins with DESKTOP or ACTORS, whatever follows, and below the top
// level as well: A loses its only son ACTORS_X. The remaining sons A and B must be linked
// directly, since the record between them is gone.
TEST(ActChart, FormgenPatchDropsDesktopAndActors) {
    AChart *c = newachart();
    Activity *top = addact(c, nullptr, "TOP");
    addact(c, top, "DESKTOP1");
    Activity *a = addact(c, top, "A");
    addact(c, top, "ACTORS");
    Activity *b = addact(c, top, "B");
    addact(c, a, "ACTORS_X");
    beFormgenPatchAC(c);
    EXPECT_EQ(top->son, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, nullptr);
    EXPECT_EQ(a->son, nullptr);
}

}  // namespace
