// End-to-end loads of the workflow fixture LOAD_ROLES: a module chart whose
// module STAFF is described by the activity chart LOAD_WF, with two control
// statecharts, an embedded activity chart, an embedded statechart and a
// generic statechart used twice.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "capture.h"
#include "chartlib/activity.h"
#include "chartlib/chart.h"
#include "chartlib/insert.h"
#include "chartlib/item.h"
#include "chartlib/labelscan.h"
#include "chartlib/reader.h"
#include "chartlib/search.h"

namespace {

// The constructor does the whole load, so each test gets charts of its own. It returns early when
// a step fails and leaves the remaining pointers null, so a test must run ASSERT_LOADED before it
// follows any of them.
struct Loaded {
    MChart *roles = nullptr;
    AChart *wf = nullptr;
    SChart *ctrl1 = nullptr, *ctrl2 = nullptr;
    std::string messages;
    Loaded() {
        // This is flex's trace switch under the chart_ prefix. A scanner built with tracing writes
        // to stderr, and those lines would end up in messages.
        chart_flex_debug = 0;
        // The counter is shared by all loads in the process. Without the reset, names the tests
        // look up, such as HOLD_1 and TRIES_2, would shift with the number of generic instances
        // made before.
        _genno = 0;  // instance numbers as in a fresh process
        testing::internal::CaptureStdout();
        Chart *c;
        {
            ErrCapture err;
            c = buildchart(WF_FIXTURES "/charts/LOAD_ROLES");
            messages = err.text();
        }
        testing::internal::GetCapturedStdout();
        // The static_cast below checks nothing at run time, so the type has to be tested first.
        if (!c || c->type != CT_MODULE_CHART) return;
        roles = static_cast<MChart *>(c);
        Module *staff = search_module(roles, "STAFF");
        if (!staff || !staff->descchart) return;
        wf = staff->descchart;
        Activity *a = search_activity(wf, "ORDER_CTRL");
        if (a) ctrl1 = static_cast<SChart *>(a->subchart);
        a = search_activity(wf, "BILL_CTRL");
        if (a) ctrl2 = static_cast<SChart *>(a->subchart);
    }
    // Items are looked up in the activity chart even when a statechart label uses them, because
    // the control statecharts keep no list of their own: ctrl1->dataitems is null after the load.
    Dataitem *item(const char *name) { return search_dataitem(wf, name); }
};

// ASSERT_NE returns from the function it stands in, so this has to be a macro used directly in the
// test body; inside a helper function it would end only the helper. A non-null wf implies a
// non-null roles, since wf is reached through it.
#define ASSERT_LOADED(l)                 \
    ASSERT_NE((l).wf, nullptr);          \
    ASSERT_NE((l).ctrl1, nullptr);       \
    ASSERT_NE((l).ctrl2, nullptr)

// Gives the head of the outgoing list only. A null state gives null, so a failed search shows up
// at the next ASSERT_NE and does not crash.
Transition *transfrom(State *s) { return s ? s->outtrans : nullptr; }

// Label items in tree order.
void collect(Item *it, std::vector<Item *> &out) {
    // Recursion goes down through son while the loop runs along next, so an item comes before its
    // operands. A null root, as for a label without a condition, adds nothing.
    for (; it; it = it->next) {
        out.push_back(it);
        collect(it->son, out);
    }
}

// Transitions are reached through the scopetrans list of their scope state, not through outtrans.
// Sons are visited last, by recursion, and the loop covers the siblings, so a call with the top
// state walks the whole chart.
void labelitems(State *s, std::vector<Item *> &out, std::vector<Transition *> &trans) {
    for (; s; s = s->next) {
        for (Transition *t = s->scopetrans; t; t = t->nextscope) {
            trans.push_back(t);
            collect(t->event, out);
            collect(t->cond, out);
            collect(t->action, out);
        }
        for (StaticReaction *r = s->statreacts; r; r = r->next) {
            collect(r->event, out);
            collect(r->cond, out);
            collect(r->action, out);
        }
        labelitems(s->son, out, trans);
    }
}

// Only the subtypes listed here are expected to carry a ref; anything else, a number for instance,
// is passed over. A new subtype that names a record must be added, or expectbound() skips it
// without a word.
bool names(const Item *it) {
    if (it->type != IT_BASIC) return false;
    switch (it->subtype) {
    case IST_IDENT: case IST_ST_ACT: case IST_SP_ACT: case IST_IN_CON: case IST_ST_EVE:
    case IST_SP_EVE: case IST_EX_EVE: case IST_EN_EVE: case IST_TR_EVE: case IST_FS_EVE:
    case IST_CH_EVE: case IST_TR_ACT: case IST_FS_ACT: case IST_AC_CON: case IST_HG_CON:
        return true;
    default:
        return false;
    }
}

// Every item that names a record has its record; the number of such items.
int expectbound(const std::vector<Item *> &items) {
    // The count is returned because the check alone proves little: with an empty list no
    // expectation would run and the test would still pass. Callers compare it with a known number
    // or a lower limit.
    int named = 0;
    for (Item *it : items) {
        if (!names(it)) continue;
        named++;
        EXPECT_NE(it->ref, nullptr) << it->text;
    }
    return named;
}

// A null name counts every item. The test for it comes first, so the string comparison is not
// reached with a null name.
int countitems(Chart *c, const char *name) {
    int n = 0;
    for (Dataitem *d = c->dataitems; d; d = d->next) n += !name || std::string(d->name) == name;
    return n;
}

TEST(Load, WorkflowTreesControlChartsAndFlows) {
    Loaded l;
    ASSERT_LOADED(l);
    // Only the role pass has something to say.
    EXPECT_EQ(l.messages,
              "\nmatchactivities(): Activity CHECK_ACT is implemented by AUTO_CHECK, while its father is "
              "implemented by CLERK\n"
              "\nmatchactivities(): Activity INVOICE_ACT is implemented by WM, while its father is implemented "
              "by BOSS\n");
    Activity *ordering = search_activity(l.wf, "ORDERING");
    Activity *billing = search_activity(l.wf, "BILLING");
    ASSERT_NE(ordering, nullptr);
    ASSERT_NE(billing, nullptr);
    EXPECT_EQ(ordering->ctrlact, search_activity(l.wf, "ORDER_CTRL"));
    EXPECT_EQ(billing->ctrlact, search_activity(l.wf, "BILL_CTRL"));
    EXPECT_EQ(search_activity(l.wf, "INVOICE_ACT")->parent, billing);  // it waited for BILLING
    EXPECT_EQ(l.ctrl1->ctrlchart, l.wf);
    EXPECT_EQ(l.ctrl1->ctrlactivity, ordering->ctrlact);
    // Sub-charts newest first: the second control statechart leads.
    EXPECT_EQ(l.wf->subcharts, static_cast<Chart *>(l.ctrl2));
    EXPECT_EQ(l.ctrl2->next, static_cast<Chart *>(l.ctrl1));
    DataFlow *f = ordering->outflows;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->target, billing);
    EXPECT_EQ(f->dataitem, l.item("AMOUNT"));
    EXPECT_EQ(f->scope, l.wf->topact);
    EXPECT_EQ(search_activity(l.wf, "CHECK_ACT")->type, ACT_BASIC);
}

TEST(Load, RolesComeFromTheModuleChart) {
    Loaded l;
    ASSERT_LOADED(l);
    Module *clerk = search_module(l.roles, "CLERK"), *boss = search_module(l.roles, "BOSS");
    ASSERT_NE(clerk, nullptr);  // it waited for STAFF
    EXPECT_EQ(search_activity(l.wf, "ORDERING")->role, clerk);
    EXPECT_EQ(search_activity(l.wf, "CHECK_ACT")->role, clerk);
    EXPECT_EQ(search_activity(l.wf, "BILLING")->role, boss);
    EXPECT_EQ(search_activity(l.wf, "INVOICE_ACT")->role, boss);
    State *check = search_state(l.ctrl1, "CHECK_S");
    ASSERT_NE(check, nullptr);
    // A state has its role by way of the activity it is paired with, so the pairing is checked
    // before the role.
    EXPECT_EQ(check->activity, search_activity(l.wf, "CHECK_ACT"));
    EXPECT_EQ(check->role, clerk);
    EXPECT_EQ(search_state(l.ctrl2, "INVOICE_S")->role, boss);
    EXPECT_EQ(search_state(l.ctrl2, "BILL")->role, boss);  // AND state: its sons agree
}

TEST(Load, GenericStatechartUsedTwiceGivesTwoBoundInstances) {
    Loaded l;
    ASSERT_LOADED(l);
    State *first = search_state(l.ctrl1, "FIRSTWAIT");
    State *second = search_state(l.ctrl1, "SECONDWAIT");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // An instance's states are found under the host state's name, with the instance number added
    // to their own: HOLD becomes FIRSTWAIT.HOLD_1 in the first use and SECONDWAIT.HOLD_2 in the
    // second.
    State *hold1 = search_state(l.ctrl1, "FIRSTWAIT.HOLD_1");
    State *hold2 = search_state(l.ctrl1, "SECONDWAIT.HOLD_2");
    ASSERT_NE(hold1, nullptr);
    ASSERT_NE(hold2, nullptr);
    EXPECT_EQ(first->defaultson, hold1);
    EXPECT_EQ(second->defaultson, hold2);
    EXPECT_NE(search_state(l.ctrl1, "FIRSTWAIT.PASSED_1"), nullptr);
    EXPECT_NE(search_state(l.ctrl1, "SECONDWAIT.PASSED_2"), nullptr);

    // [FLAG] / BUMP; tries := tries + 1, after each instance's bindings.
    Transition *t1 = transfrom(hold1), *t2 = transfrom(hold2);
    ASSERT_NE(t1, nullptr);
    ASSERT_NE(t2, nullptr);
    ASSERT_NE(t1->cond, nullptr);
    // FLAG is bound in both uses, to READY in the first and to CREDIT_OK in the second. The text
    // and the ref are both checked, since a label could be renamed and still point to the wrong
    // item.
    EXPECT_STREQ(t1->cond->text, "READY");
    EXPECT_EQ(t1->cond->ref, l.item("READY"));
    EXPECT_STREQ(t2->cond->text, "CREDIT_OK");
    EXPECT_EQ(t2->cond->ref, l.item("CREDIT_OK"));
    ASSERT_NE(t1->action, nullptr);
    EXPECT_STREQ(t1->action->text, "GO");
    EXPECT_EQ(t1->action->ref, l.item("GO"));
    // BUMP is bound to GO in the first instance only. In the second it has no binding, so it gets
    // the instance number and becomes an event of its own in the activity chart.
    EXPECT_STREQ(t2->action->text, "BUMP_2");
    ASSERT_NE(l.item("BUMP_2"), nullptr);
    EXPECT_EQ(l.item("BUMP_2")->kind, DK_EVENT);
    ASSERT_NE(l.item("TRIES_1"), nullptr);
    EXPECT_EQ(l.item("TRIES_1")->kind, DK_INTEGER);
    EXPECT_NE(l.item("TRIES_2"), l.item("TRIES_1"));
    EXPECT_NE(t1->number, t2->number);
    // Each instance's default connector, renamed in the host's numbering.
    ASSERT_NE(first->connectors, nullptr);
    ASSERT_NE(second->connectors, nullptr);
    // rfind() with position 0 can match only at the start, so this is a prefix test; the number
    // after the # is left open.
    EXPECT_EQ(std::string(first->connectors->name).rfind("CONNECTOR#", 0), 0u);
    EXPECT_EQ(second->connectors->number, first->connectors->number + 1);
    EXPECT_EQ(first->defaulttrans->target, hold1);
    // The default entry's / tries := 0 clears each instance's own counter.
    ASSERT_NE(first->defaulttrans->action, nullptr);
    ASSERT_NE(second->defaulttrans->action, nullptr);
    // The action's root is the assignment and its first son the item assigned to. Were both refs
    // the same, entering one instance would reset the other's counter.
    EXPECT_EQ(first->defaulttrans->action->son->ref, l.item("TRIES_1"));
    EXPECT_EQ(second->defaulttrans->action->son->ref, l.item("TRIES_2"));
}

TEST(Load, EmbeddedStatechartIsFoundByPathAndRescaled) {
    Loaded l;
    ASSERT_LOADED(l);
    State *packing = search_state(l.ctrl1, "PACKING");
    State *pack1 = search_state(l.ctrl1, "ORD.PACKING.PACK1");
    ASSERT_NE(pack1, nullptr);
    // A state is found by its full path from the chart name down or by a shorter tail of it; both
    // spellings must lead to the same object.
    EXPECT_EQ(search_state(l.ctrl1, "LOAD_CTRL1.ORD.PACKING.PACK2"), search_state(l.ctrl1, "PACKING.PACK2"));
    // The inserted states hang directly below the host state, one level deeper, and not below the
    // embedded chart's own top state. The arrow out of PACK1 likewise has PACKING as its scope.
    EXPECT_EQ(pack1->parent, packing);
    EXPECT_EQ(pack1->depth, packing->depth + 1);
    EXPECT_EQ(packing->defaultson, pack1);
    EXPECT_EQ(packing->type, ST_OR);
    EXPECT_EQ(pack1->type, ST_BASIC);

    // R = (10, 20, 400, 100) into PACKING's (100, 50, 200, 100): f = 2.4.
    SChart *sub = static_cast<SChart *>(packing->subchart);
    // The figures fit f = 1.2 times the larger ratio: 400/200 = 2 and 100/100 = 1, so f = 2.4. The
    // scaled box is 166.67 wide and 41.67 high and is centred, which puts its corner at 100 + (200
    // - 166.67) / 2 = 116.67 and 50 + (100 - 41.67) / 2 = 79.17.
    ASSERT_NE(sub, nullptr);
    EXPECT_NEAR(sub->topstate->box.origin.x, 116.6667, 1e-3);
    EXPECT_NEAR(sub->topstate->box.origin.y, 79.1667, 1e-3);
    EXPECT_NEAR(sub->topstate->box.extent.x, 166.6667, 1e-3);
    EXPECT_NEAR(pack1->box.origin.x, 120.8333, 1e-3);
    EXPECT_NEAR(pack1->box.extent.y, 80 / 2.4, 1e-9);
    Transition *t = transfrom(pack1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->scope, packing);
    ASSERT_NE(t->bendpts, nullptr);
    // Bend points go through the same mapping as boxes: (175 - 116.67) * 2.4 + 10 = 150 is the x
    // before scaling.
    EXPECT_NEAR(t->bendpts->pt.x, 175, 1e-9);

    // The arrow [in(PACKING.PACK2)] of the host chart is bound to the
    // inserted state.
    Transition *out = transfrom(packing);
    ASSERT_NE(out, nullptr);
    ASSERT_NE(out->cond, nullptr);
    EXPECT_EQ(out->cond->ref, search_state(l.ctrl1, "PACKING.PACK2"));

    // The embedded activity chart of PACK: R = (0, 0, 100, 100) into
    // (100, 100, 60, 60), f = 2.
    Activity *pack = search_activity(l.wf, "PACK");
    Activity *wrap = search_activity(l.wf, "WRAP");
    ASSERT_NE(wrap, nullptr);
    EXPECT_EQ(wrap->parent, pack);
    EXPECT_EQ(wrap->depth, pack->depth + 1);
    // With both ratios at 100/60, f is 1.2 * 1.667 = 2. The chart shrinks to 50 by 50, leaving a
    // margin of 5 on each side of the 60, so x = 0 lands on 105.
    EXPECT_NEAR(wrap->box.origin.x, 105, 1e-9);
    EXPECT_NEAR(wrap->box.extent.x, 25, 1e-9);
    ASSERT_NE(pack->scopeflows, nullptr);
    // A flow inside the embedded chart ends up in the host activity's scope list, with its ends
    // still on the inserted activities.
    EXPECT_EQ(pack->scopeflows->source, wrap);
}

TEST(Load, EveryIdentifierIsBound) {
    Loaded l;
    ASSERT_LOADED(l);
    std::vector<Item *> items;
    std::vector<Transition *> trans;
    for (SChart *sc : {l.ctrl1, l.ctrl2}) {
        // Collected chart by chart because numbers need to be unique only within one statechart.
        // The set drops duplicates, so a repeated number makes it smaller than the list.
        std::vector<Transition *> own;
        labelitems(sc->topstate, items, own);
        std::set<int> numbers;
        for (Transition *t : own) numbers.insert(t->number);
        EXPECT_EQ(numbers.size(), own.size()) << sc->name;  // numbers stay unique
        trans.insert(trans.end(), own.begin(), own.end());
    }
    int named = expectbound(items);
    // A lower limit that keeps the check from passing on a walk that found few labels or none.
    EXPECT_GT(named, 20);
    // count, count, count and Count: one item.
    EXPECT_EQ(countitems(l.wf, "COUNT"), 1);
    EXPECT_EQ(l.item("COUNT")->kind, DK_INTEGER);
    EXPECT_EQ(l.item("PAID")->kind, DK_EVENT);
    // Names used in the control statechart are declared in the activity chart, so its own list
    // stays empty.
    EXPECT_EQ(l.ctrl1->dataitems, nullptr);
}

}  // namespace

namespace {

// A state placed late from the waiting list is instantiated like one
// placed at once.
TEST(Load, LateGenericStateIsInstantiated) {
    chart_flex_debug = 0;
    // HOLD_1 below relies on this: the late state must be the first instance counted.
    _genno = 0;
    Chart *c = buildchart(WF_FIXTURES "/charts/LOAD_LATEGEN");
    ASSERT_NE(c, nullptr);
    SChart *sc = static_cast<SChart *>(c);
    State *late = search_state(sc, "LROOT.LATE");
    ASSERT_NE(late, nullptr);
    // The flag is cleared once the body is in; a state still carrying it here was placed but not
    // instantiated.
    EXPECT_EQ(late->flags & SF_GENERIC, 0);
    State *hold = search_state(sc, "LATE.HOLD_1");
    ASSERT_NE(hold, nullptr);
    EXPECT_EQ(late->defaultson, hold);
    ASSERT_NE(transfrom(hold), nullptr);
    EXPECT_STREQ(transfrom(hold)->cond->text, "ARMED");
    Transition *in = transfrom(search_state(sc, "START"));
    ASSERT_NE(in, nullptr);
    // The instance is built in the state itself, so an arrow drawn to LATE ends at the same object
    // that now holds HOLD_1.
    EXPECT_EQ(in->target, late);
}

}  // namespace

namespace {

// The order workflow as the engine loads it: its activity chart, every
// label identifier bound, nothing declared on the spot.
TEST(Load, OrderWorkflowIsBoundWhole) {
    chart_flex_debug = 0;
    testing::internal::CaptureStdout();
    Chart *c;
    std::string messages;
    {
        ErrCapture err;
        c = buildchart(WF_FIXTURES "/charts/WF_ORDER_AC");
        messages = err.text();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "added ctrlac pointer (source=ORDER_PROCESS, target=ORDER_CTRL)\n");
    EXPECT_EQ(messages, "");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->type, CT_ACTIVITY_CHART);
    AChart *ac = static_cast<AChart *>(c);
    Activity *ctrl = search_activity(ac, "ORDER_CTRL");
    ASSERT_NE(ctrl, nullptr);
    SChart *sc = static_cast<SChart *>(ctrl->subchart);
    ASSERT_NE(sc, nullptr);
    std::vector<Item *> items;
    std::vector<Transition *> trans;
    labelitems(sc->topstate, items, trans);
    int named = expectbound(items);
    // The three labels give START and st!(NOTIFY_ACT), then NOTIFY_ACT_OK, COUNT twice and
    // st!(ORDER_ACT), then ORDER_ACT_OK and st!(WF_EXIT_ACT): 2 + 4 + 2 = 8.
    EXPECT_EQ(named, 8);
    EXPECT_EQ(search_dataitem(ac, "COUNT")->kind, DK_INTEGER);
    // The labels use only four different items, yet six are listed, because declared ones count
    // whether used or not. A misspelt name declared on the spot would raise the number.
    EXPECT_EQ(countitems(ac, nullptr), 6);
    EXPECT_EQ(search_activity(ac, "NOTIFY_ACT")->type, ACT_BASIC);
}

TEST(Load, OrderWorkflowRoles) {
    chart_flex_debug = 0;
    testing::internal::CaptureStdout();
    // Roles need the module chart as the way in; OrderWorkflowIsBoundWhole loads the activity
    // chart alone and so has no module to take them from.
    Chart *c = buildchart(WF_FIXTURES "/charts/WF_ORDER_MC");
    testing::internal::GetCapturedStdout();
    ASSERT_NE(c, nullptr);
    MChart *mc = static_cast<MChart *>(c);
    Module *clerk = search_module(mc, "CLERK");
    AChart *ac = search_module(mc, "ORDER_DEPT")->descchart;
    ASSERT_NE(ac, nullptr);
    for (const char *name : {"ORDER_PROCESS", "NOTIFY_ACT", "ORDER_ACT", "WF_EXIT_ACT"})
        EXPECT_EQ(search_activity(ac, name)->role, clerk) << name;
    SChart *sc = static_cast<SChart *>(search_activity(ac, "ORDER_CTRL")->subchart);
    // NOTIFY_S pairs with NOTIFY_ACT and takes its role.
    State *notify = search_state(sc, "NOTIFY_S");
    EXPECT_EQ(notify->activity, search_activity(ac, "NOTIFY_ACT"));
    EXPECT_EQ(notify->role, clerk);
    EXPECT_EQ(search_state(sc, "ORDER_CTRL")->role, nullptr);  // its default son IDLE_S has none
}

}  // namespace
