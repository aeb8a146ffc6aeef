/*
 * Checks the lookups by name on small charts, most of them built afresh for each test. The trees
 * hold the same name in several places, and results are compared as pointers, so a test shows
 * which of the namesakes was found and thereby the search order. Misses, null arguments and items
 * without a name are covered too, along with the messages that some lookups print.
 */
#include "chartlib/search.h"

#include <gtest/gtest.h>

#include <string>

#include "builders.h"
#include "capture.h"
#include "chartlib/truncate.h"

namespace {

// TOP { A { B, X (described by chart C) }, B, W_S, (unnamed) }
class StatePaths : public testing::Test {
protected:
    // Parents come first because addstate() takes the parent's pointer. The name B is used at
    // depth 1 and at depth 2, which the path tests rely on.
    void SetUp() override {
        c = newschart();
        top = addstate(c, nullptr, "TOP");
        a = addstate(c, top, "A");
        ab = addstate(c, a, "B");
        x = addstate(c, a, "X");
        x->subchartname = txt("C");
        b = addstate(c, top, "B");
        ws = addstate(c, top, "W_S");
        unnamed = addstate(c, top, nullptr);
    }
    SChart *c;
    State *top, *a, *ab, *x, *b, *ws, *unnamed;
};

TEST_F(StatePaths, DeepestMatchWins) {
    // B alone fits two states and gives the deeper ab; TOP.B names the parent and so gives b. A
    // leading dot counts from below the top state: .B is TOP's son b, and .A.B is ab.
    const struct { const char *path; State *want; } cases[] = {
        {"B", ab},     {"A.B", ab},    {"TOP.A.B", ab}, {".A.B", ab}, {"TOP.B", b},
        {".B", b},     {"TOP", top},   {"C", x},        {"A.X", x},   {"W_S", ws},
    };
    for (auto &k : cases) EXPECT_EQ(search_state(c, k.path), k.want) << k.path;
}

// Among equally deep matches the level list decides, not the tree: a
// parent's first son goes to the front of its level.
TEST_F(StatePaths, EquallyDeepMatchesGoByLevelOrder) {
    State *bq = addstate(c, b, "Q");  // B's first son: front of depth 2
    State *aq = addstate(c, a, "Q");  // behind its elder sibling X
    // The list starts at depth 0, so two steps lead to depth 2. If bq were not in front there, the
    // next check would prove nothing about level order.
    ASSERT_EQ(c->statelevels->next->next->first, bq);
    EXPECT_EQ(search_state(c, "Q"), bq);
    EXPECT_EQ(search_state(c, "A.Q"), aq);
}

TEST_F(StatePaths, MissesGiveNull) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(search_state(c, "NONE"), nullptr);
    EXPECT_EQ(search_state(c, "B.A"), nullptr);
    EXPECT_EQ(search_state(c, nullptr), nullptr);
    EXPECT_EQ(search_state(nullptr, "A"), nullptr);
    EXPECT_EQ(search_state(c, "Z.TOP.A"), nullptr);
    // Five lookups miss but only Z.TOP.A prints, naming its unknown first part. NONE, B.A and the
    // null arguments stay silent.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Z not found!\n");
}

TEST_F(StatePaths, NoLevelsIsReported) {
    SChart *empty = newschart();
    ErrCapture cap;
    EXPECT_EQ(search_state(empty, "A"), nullptr);
    EXPECT_EQ(cap.text(), "\nsearch_state(): no statelevelroot!\n");
}

TEST_F(StatePaths, CommonAncestors) {
    // A state counts as its own ancestor: a and ab give a in either order, and b with itself gives
    // b.
    EXPECT_EQ(search_common_ancestor(a, ab), a);
    EXPECT_EQ(search_common_ancestor(ab, a), a);
    EXPECT_EQ(search_common_ancestor(ab, b), top);
    EXPECT_EQ(search_common_ancestor(ab, x), a);
    EXPECT_EQ(search_common_ancestor(b, b), b);
    EXPECT_EQ(search_common_ancestor(b, nullptr), nullptr);
    SChart *other = newschart();
    // This top state is also called TOP. The null result shows that states are compared by
    // identity, not by name.
    State *otop = addstate(other, nullptr, "TOP");
    EXPECT_EQ(search_common_ancestor(ab, addstate(other, otop, "Q")), nullptr);
}

TEST_F(StatePaths, ConnectorsByNameAndDiagramLabel) {
    Connector *k1 = addconn(c, top, "K", CN_JUNCTION);
    Connector *k2 = addconn(c, a, "K", CN_CONDITION);
    // This connector has a label and no name. search_connector() must pass over it, and
    // search_diagram() must not match the name K of the other two.
    Connector *d = addconn(c, a, nullptr, CN_DIAGRAM);
    d->diaglabel = txt("L1");
    EXPECT_EQ(search_connector(c, "K"), k2);  // deeper first
    EXPECT_EQ(search_connector(c, "L1"), nullptr);
    EXPECT_EQ(search_connector(c, nullptr), nullptr);
    EXPECT_EQ(search_diagram(c, "L1"), d);
    EXPECT_EQ(search_diagram(c, "K"), nullptr);
    (void)k1;
    ErrCapture cap;
    EXPECT_EQ(search_diagram(newschart(), "L1"), nullptr);
    EXPECT_EQ(search_connector(newschart(), "K"), nullptr);
    // Both lookups ran on charts without levels, but only search_diagram() reports it;
    // search_connector() just returns null.
    EXPECT_EQ(cap.text(), "\nsearch_diagram(): no connlevelroot\n");
}

TEST_F(StatePaths, StateFromActivityAndBack) {
    AChart *ac = newachart();
    Activity *root = addact(ac, nullptr, "ROOT");
    Activity *w = addact(ac, root, "W_ACT");
    // AB is shorter than the suffix _ACT, so there is no base name from which to form a state
    // name.
    Activity *shortname = addact(ac, root, "AB");
    EXPECT_EQ(search_state_from_activity(c, w), ws);
    EXPECT_EQ(search_activity_from_state(ac, ws), w);
    EXPECT_EQ(search_state_from_activity(c, shortname), nullptr);
    State *empty = newstate();
    empty->name = txt("");
    EXPECT_EQ(search_activity_from_state(ac, empty), nullptr);
    EXPECT_EQ(search_activity_from_state(ac, unnamed), nullptr);
}

// ROOT { P { Q, R }, CTL (control), S { Q } }
class ActivityNames : public testing::Test {
protected:
    void SetUp() override {
        // search_activity() compares other names when truncation is on, so both settings must be
        // neutral before each test.
        truncatemode = 0;
        longidents = nullptr;
        c = newachart();
        root = addact(c, nullptr, "ROOT");
        p = addact(c, root, "P");
        pq = addact(c, p, "Q");
        r = addact(c, p, "R");
        ctl = addact(c, root, "CTL", ACT_CONTROL);
        s = addact(c, root, "S");
        sq = addact(c, s, "Q");
        // A son without a name, which a search through the whole tree, such as the one for NONE,
        // has to step over.
        addact(c, s, nullptr);
    }
    AChart *c;
    Activity *root, *p, *pq, *r, *ctl, *s, *sq;
};

TEST_F(ActivityNames, DepthFirstFirstMatch) {
    EXPECT_EQ(search_activity(c, "Q"), pq);
    // The dot does not tie the name to ROOT's own sons: r is a son of P.
    EXPECT_EQ(search_activity(c, ".R"), r);
    EXPECT_EQ(search_activity(c, "ROOT"), root);
    EXPECT_EQ(search_activity(c, "NONE"), nullptr);
    EXPECT_EQ(search_activity(c, nullptr), nullptr);
    EXPECT_EQ(search_activity_down(s, "Q"), sq);
    // The downward search leaves out its starting activity; only what lies below s can match.
    EXPECT_EQ(search_activity_down(s, "S"), nullptr);
    EXPECT_EQ(search_activity_down(p, "R"), r);
}

TEST_F(ActivityNames, TruncationModeComparesShortIdentifiers) {
    LongIdent *l = newlongident();
    l->longid = txt("R");
    l->shortid = txt("IDENT7");
    longidents = l;
    EXPECT_EQ(search_activity(c, "IDENT7"), nullptr);
    // From here on r answers to IDENT7 and no longer to R, as the table pairs the two. In mode 0
    // the pair was ignored.
    truncatemode = 1;
    EXPECT_EQ(search_activity(c, "IDENT7"), r);
    EXPECT_EQ(search_activity(c, "R"), nullptr);
    EXPECT_EQ(search_activity(c, "Q"), pq);  // no pair recorded: its name
    truncatemode = 0;
}

TEST_F(ActivityNames, ConnectorsBeforeSons) {
    // Puts the new connector at the front of the activity's list.
    auto conn = [](Activity *a, const char *name) {
        ActConnector *k = newachartconn();
        k->name = txt(name);
        k->parent = a;
        k->next = a->connectors;
        a->connectors = k;
        return k;
    };
    ActConnector *deep = conn(pq, "J");
    ActConnector *high = conn(p, "J");
    conn(s, nullptr);
    EXPECT_EQ(search_achartconn(c, "J"), high);
    // Starting at pq shows that the deeper J can be found. The search from the chart stops
    // earlier, at P's own connector.
    EXPECT_EQ(sac_rek(pq, "J"), deep);
    EXPECT_EQ(search_achartconn(c, "K"), nullptr);
}

TEST_F(ActivityNames, ControlActivityAndCommonAncestor) {
    // P has no control activity among its sons, so the search has to climb from pq to ROOT's sons.
    EXPECT_EQ(search_ctrlac(pq), ctl);
    // ctl is a son of root, not a sibling, so root itself has no control activity.
    EXPECT_EQ(search_ctrlac(root), nullptr);
    EXPECT_EQ(search_common_ancestor_act(pq, r), p);
    EXPECT_EQ(search_common_ancestor_act(pq, sq), root);
    EXPECT_EQ(search_common_ancestor_act(p, pq), p);
    EXPECT_EQ(search_common_ancestor_act(nullptr, pq), nullptr);
}

TEST(DataitemNames, OwnListThenParentCharts) {
    Chart *outer = newchart();
    outer->name = txt("OUTER");
    Chart *inner = newchart();
    inner->name = txt("INNER");
    // Only the downward link is set here. G stays out of reach from inner until the parent link is
    // set below.
    outer->subcharts = inner;
    Dataitem *x = adddata(inner, "X", DK_INTEGER);
    Dataitem *g = adddata(outer, "G", DK_EVENT);
    Dataitem *nameless = adddata(inner, "Y", DK_EVENT);
    nameless->name = nullptr;
    EXPECT_EQ(search_dataitem(inner, "X"), x);
    EXPECT_EQ(search_dataitem(inner, "G"), nullptr);
    EXPECT_EQ(search_dataitem(inner, nullptr), nullptr);
    inner->parent = outer;
    EXPECT_EQ(search_dataitem(inner, "G"), g);

    // The names are writable arrays because the lookup cuts its argument at the colon, as the
    // check on missing shows.
    char full[] = "INNER:X";
    EXPECT_EQ(search_dataitem_fullname(outer, full), x);
    char alone[] = "G";
    EXPECT_EQ(search_dataitem_fullname(outer, alone), g);
    char missing[] = "NOCHART:X";
    ErrCapture cap;
    EXPECT_EQ(search_dataitem_fullname(outer, missing), nullptr);
    EXPECT_STREQ(missing, "NOCHART");
    EXPECT_EQ(cap.text(), "\nsearch_dataitem_fullname(NOCHART:X): chart not found\n");
}

TEST(ChartNames, SelfThenSubchartsThenNext) {
    Chart *a = newchart(), *b = newchart(), *sub = newchart(), *unnamed = newchart();
    a->name = txt("A");
    b->name = txt("B");
    sub->name = txt("B");
    a->subcharts = unnamed;
    unnamed->next = sub;
    a->next = b;
    EXPECT_EQ(search_chart(a, "A"), a);
    // Two charts are called B. The subchart list, including the unnamed chart before sub, is
    // searched before a's next chart b.
    EXPECT_EQ(search_chart(a, "B"), sub);
    EXPECT_EQ(search_chart(b, "B"), b);
    EXPECT_EQ(search_chart(a, "C"), nullptr);
    EXPECT_EQ(search_chart(a, nullptr), nullptr);
}

TEST(ModuleNames, FromTheTopAndBelowAModule) {
    MChart *c = newmchart();
    Module *top = addmod(c, nullptr, "TOP");
    Module *r1 = addmod(c, top, "R1");
    Module *x1 = addmod(c, r1, "X");
    Module *r2 = addmod(c, top, "R2");
    Module *x2 = addmod(c, r2, "X");
    // Both X modules lie at the same depth; R1 was added before R2, so its branch is searched
    // first.
    EXPECT_EQ(search_module(c, "X"), x1);
    EXPECT_EQ(search_module(c, "R2"), r2);
    EXPECT_EQ(search_module_down(r2, "X"), x2);
    // As with activities, the starting module is not a candidate itself.
    EXPECT_EQ(search_module_down(r2, "R2"), nullptr);
    EXPECT_EQ(search_module(c, nullptr), nullptr);
}

}  // namespace
