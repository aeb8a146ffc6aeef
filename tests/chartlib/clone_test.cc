// Cloning of a loaded statechart into a new chart: same records, own
// storage.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "chartlib/activity.h"
#include "chartlib/clone.h"
#include "chartlib/item.h"
#include "chartlib/outline.h"
#include "chartlib/search.h"
#include "toolsupport.h"

namespace {

// Writes a bar before each part, so an empty part still shows. A label with only the event E gives
// "|E||", which differs from one with only the condition E, "||E|".
std::string label(Transition *t) {
    std::string s;
    for (Item *part : {t->event, t->cond, t->action}) {
        char *p = part == t->action ? action2string(part, 0) : item2string(part, 0);
        s += std::string("|") + (p ? p : "");
    }
    return s;
}

// An end is a bare pointer to either a state or a connector, and nothing in it tells which. The
// caller must derive isstate from the transition's type, or the cast reads the wrong kind of
// record.
const char *endname(void *end, bool isstate) {
    if (!end) return "-";
    return isstate ? static_cast<State *>(end)->name : static_cast<Connector *>(end)->name;
}

bool srcstate(int type) {
    // TT_OTHERWISE is a flag on top of the base type, so it is masked out before the comparison.
    int t = type & ~TT_OTHERWISE;
    return t == TT_STATE2STATE || t == TT_STATE2CONN || t == TT_TERMINATION;
}
bool tgtstate(int type) {
    int t = type & ~TT_OTHERWISE;
    // A default transition starts at a connector but ends at a state, so it counts here and not in
    // srcstate. For a termination it is the other way round.
    return t == TT_STATE2STATE || t == TT_CONN2STATE || t == TT_DEFAULT;
}

// Every record of the tree as text, with the addresses it uses.
void describe(State *s, std::string &out, std::set<const void *> &addrs) {
    // Siblings are handled by the loop and sons by the recursion, so the text also fixes the order
    // of the states. The two results are added to, never cleared.
    for (; s; s = s->next) {
        addrs.insert(s);
        // The name's address is collected as well, so that a copied state which still points to
        // the original's text is noticed.
        addrs.insert(s->name);
        out += "state " + std::string(s->name) + " t" + std::to_string(s->type) + " d" + std::to_string(s->depth) +
               " n" + std::to_string(s->number) + " p" + (s->parent ? s->parent->name : "-") + "\n";
        for (Connector *k = s->connectors; k; k = k->next) {
            addrs.insert(k);
            out += " conn " + std::string(k->name) + " t" + std::to_string(k->type) + "\n";
        }
        for (Transition *t = s->scopetrans; t; t = t->nextscope) {
            addrs.insert(t);
            // Only the top item of each label part is collected; nested items and their texts are
            // not.
            for (Item *it : {t->event, t->cond, t->action})
                if (it) addrs.insert(it);
            // Ends are written by name because their addresses must differ between a chart and its
            // copy. The transition's number is left out, as copies do not take it over.
            out += " trans t" + std::to_string(t->type) + " " + endname(t->source, srcstate(t->type)) + "->" +
                   endname(t->target, tgtstate(t->type)) + label(t) + "\n";
        }
        for (StaticReaction *r = s->statreacts; r; r = r->next) {
            addrs.insert(r);
            out += " sr" + std::string(item2string(r->event, 0)) + "\n";
        }
        describe(s->son, out, addrs);
    }
}

SChart *cloneof(SChart *c) {
    SChart *copy = newschart();
    copy->name = internal_strmove2("COPY", "test");
    // clonestate returns the state it was given and not the copy, so callers take the result from
    // copy->topstate.
    State *given = clonestate(nullptr, c->topstate, copy);
    EXPECT_EQ(given, c->topstate);
    return copy;
}

TEST(Clone, WholeStatechartGivesTheSameRecords) {
    for (const char *fixture : {"DEFAULTS_SC", "LOAD_CTRL1", "JUNCTION_SC", "STATES_SC"}) {
        SCOPED_TRACE(fixture);
        SChart *c = static_cast<SChart *>(loadfixture(fixture));
        ASSERT_NE(c, nullptr);
        SChart *copy = cloneof(c);
        ASSERT_NE(copy->topstate, nullptr);
        std::string a, b;
        std::set<const void *> aa, ba;
        describe(c->topstate, a, aa);
        describe(copy->topstate, b, ba);
        // Equal texts alone would also hold if the copy shared its records with the original. The
        // address check below rules that out.
        EXPECT_EQ(a, b);
        for (const void *p : ba) EXPECT_EQ(aa.count(p), 0u) << "shared record or text";
        // Copies are filed: the chart's own searches find them.
        State *top = copy->topstate;
        EXPECT_EQ(search_state(copy, top->son->name), top->son);
        EXPECT_EQ(top->son->homechart, copy);
    }
}

TEST(Clone, CopyIsIndependentOfTheOriginal) {
    SChart *c = static_cast<SChart *>(loadfixture("LOAD_CTRL1"));
    ASSERT_NE(c, nullptr);
    SChart *copy = cloneof(c);
    std::string before, after;
    std::set<const void *> unused;
    // Both descriptions are taken from the copy, one on each side of the damage to the original.
    // The address set is needed only for the call.
    describe(copy->topstate, before, unused);
    // Scribble over every name and label text of the original.
    struct Scribble {
        static void item(Item *it) {
            for (; it; it = it->next) {
                // Overwrites in place at the same length and keeps the terminating null, so the
                // original's texts stay valid strings.
                if (it->text) memset(it->text, 'x', strlen(it->text));
                item(it->son);
            }
        }
        static void tree(State *s) {
            for (; s; s = s->next) {
                memset(s->name, 'x', strlen(s->name));
                for (Transition *t = s->scopetrans; t; t = t->nextscope) {
                    item(t->event);
                    item(t->cond);
                    item(t->action);
                }
                tree(s->son);
            }
        }
    };
    Scribble::tree(c->topstate);
    describe(copy->topstate, after, unused);
    EXPECT_EQ(before, after);
    // Outgoing lists of the copy hold only copies.
    State *idle = search_state(copy, "IDLE");
    ASSERT_NE(idle, nullptr);
    // Without this check an empty list would let the loop below pass without testing anything.
    ASSERT_NE(idle->outtrans, nullptr);
    for (Transition *t = idle->outtrans; t; t = t->nextout) EXPECT_EQ(t->source, idle);
}

TEST(Clone, TransitionsCopyGeometryButNotNumbers) {
    SChart *c = static_cast<SChart *>(loadfixture("DEFAULTS_SC"));
    ASSERT_NE(c, nullptr);
    State *main = search_state(c, "MAIN");
    Transition *orig = main->scopetrans;
    ASSERT_NE(orig, nullptr);
    // The bend point lives on the stack and is lent to the loaded chart, which makes its address
    // easy to tell from that of a proper copy.
    GfxArrowPt bend{nullptr, {3, 4}};
    orig->bendpts = &bend;
    orig->labelpos = {1, 2};
    SChart *copy = cloneof(c);
    Transition *t = search_state(copy, "MAIN")->scopetrans;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->number, 0);
    EXPECT_EQ(t->labelpos.x, 1);
    ASSERT_NE(t->bendpts, nullptr);
    // The point must be a new record with the same coordinates. A copied pointer would equal
    // &bend.
    EXPECT_NE(t->bendpts, &bend);
    EXPECT_EQ(t->bendpts->pt.y, 4);
    EXPECT_EQ(t->scope, search_state(copy, "MAIN"));
    // Takes the local point out of the chart again before it goes out of scope.
    orig->bendpts = nullptr;
}

TEST(Clone, EndMissingInTargetChartDropsThatTransitionOnly) {
    SChart *c = static_cast<SChart *>(loadfixture("SUB_SC"));
    ASSERT_NE(c, nullptr);
    // Only the states of ROOT exist in the target chart.
    SChart *copy = newschart();
    State *top = copystate(c->topstate);
    ASSERT_TRUE(add_state(copy, top));
    State *root = search_state(c, "ROOT");
    State *s1 = copystate(search_state(c, "S1"));
    // S1 is placed directly under the copied top state. Parent and depth are set before add_state
    // files it in the chart.
    s1->parent = top;
    s1->depth = 1;
    ASSERT_TRUE(add_state(copy, s1));
    ErrCapture err;
    // The list comes from the original ROOT, but the scope given is the copied top state, which is
    // therefore where any surviving transition would appear.
    clonetrans(root->scopetrans, top, copy);
    // The default transition (from a connector) and S1 -> S2 both lack an end.
    EXPECT_EQ(top->scopetrans, nullptr);
    // Searches for a part of the message only, so the rest of its wording can vary.
    EXPECT_NE(err.text().find("source or target not found"), std::string::npos);
}

TEST(Clone, StaticReactionsAndActivities) {
    StaticReaction r2{nullptr, nullptr, nullptr, nullptr};
    r2.event = makeitem(IT_BASIC, IST_IDENT);
    r2.event->text = internal_strmove2("E2", "test");
    // The successor is the first member, so r1 leads to r2, and one call has to clone both in this
    // order.
    StaticReaction r1{&r2, nullptr, nullptr, nullptr};
    r1.event = makeitem(IT_BASIC, IST_IDENT);
    r1.event->text = internal_strmove2("E1", "test");
    StaticReaction *c = clonestatreact(&r1);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->next, nullptr);
    EXPECT_EQ(c->next->next, nullptr);
    EXPECT_STREQ(c->event->text, "E1");
    EXPECT_STREQ(c->next->event->text, "E2");
    EXPECT_NE(c->event, r1.event);
    EXPECT_NE(c->event->text, r1.event->text);

    Activity a{};
    a.name = internal_strmove2("WORK_ACT", "test");
    a.minispec = internal_strmove2("AUTO", "test");
    a.number = 4;
    a.type = ACT_BASIC;
    a.depth = 2;
    a.termination = TM_PROCEDURE_LIKE;
    Activity sib{};
    // The sibling is linked in only to show that a single activity is copied: the copy's next must
    // come out null.
    a.next = &sib;
    Activity *ca = copyactivity(&a);
    ASSERT_NE(ca, nullptr);
    EXPECT_STREQ(ca->name, "WORK_ACT");
    EXPECT_NE(ca->name, a.name);
    EXPECT_STREQ(ca->minispec, "AUTO");
    EXPECT_EQ(ca->number, 4);
    EXPECT_EQ(ca->type, ACT_BASIC);
    EXPECT_EQ(ca->depth, 2);
    EXPECT_EQ(ca->termination, TM_PROCEDURE_LIKE);
    EXPECT_EQ(ca->next, nullptr);
    EXPECT_EQ(ca->parent, nullptr);
}

}  // namespace
