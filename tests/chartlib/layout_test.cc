// Automatic layout: graph file and layouter runs, the fixture chart laid out
// by the real layouter command, and the chain walk and arrow rebuilding on
// hand-made layouter results.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "builders.h"
#include "capture.h"
#include "chartlib/blocks.h"
#include "chartlib/layout.h"
#include "chartlib/reader.h"
#include "chartlib/search.h"

namespace {

// Checks automatic layout from the graph file written for the layouter to the arrows rebuilt from
// its answer. A chart state or activity is written as a graph, a layouter command turns it into
// lines of nodes and edge segments, and these are read into a TmpLayout, whose segment chains are
// put in order and then made into transitions or flows. Some tests replace the command by a
// script, some run the real one, and others fill the TmpLayout by hand. The mode globals and the
// environment are shared, so tests set them first and put them back.
std::string slurp(const std::string &path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A private TMPDIR and a fake layouter that keeps a copy of its graph file.
class LayoutDir : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        // mkdtemp writes the chosen name into its argument, so this has to be a writable array and
        // not a string literal.
        char tmpl[] = "/tmp/wflayoutXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The layout code puts its temporary files here, where tmpfiles() can count them without
        // meeting those of other programs.
        setenv("TMPDIR", dir.c_str(), 1);
    }
    void TearDown() override {
        // The environment belongs to the whole test program and would otherwise point later tests
        // at a removed directory.
        unsetenv("TMPDIR");
        unsetenv("WF_VCGLAYOUT");
        std::string cmd = "rm -rf '" + dir + "'";
        (void)system(cmd.c_str());
    }
    // A layouter script: copies IN to dir/graph, then runs body.
    void fakelayouter(const std::string &body) {
        std::string path = dir + "/fake.sh";
        // The layouter gets the result file as its third argument and the graph file as its
        // fourth. The unnamed stream is closed at the end of this statement, so the script is
        // complete before it is run.
        std::ofstream(path) << "#!/bin/sh\ncp \"$4\" '" << dir << "/graph'\n" << body << "\n";
        chmod(path.c_str(), 0755);
        setenv("WF_VCGLAYOUT", path.c_str(), 1);
    }
    int tmpfiles() {
        // The count of files whose names begin with wfvcg comes back as the exit status of the
        // shell, which holds values up to 255.
        std::string cmd = "exit $(ls '" + dir + "' | grep -c '^wfvcg')";
        return WEXITSTATUS(system(cmd.c_str()));
    }
};

// Puts the new transition at the head of the scope's list, so the one added last is met first.
// Counters such as incnt are left alone.
Transition *addtrans(State *scope, void *src, void *dst, int type, int number) {
    Transition *t = newtrans();
    t->source = src;
    t->target = dst;
    t->type = type;
    t->number = number;
    t->scope = scope;
    t->nextscope = scope->scopetrans;
    scope->scopetrans = t;
    // The types are bit flags, so a type with TT_OTHERWISE added still matches. src may be cast to
    // State just for these kinds; other sources get no entry in an outgoing list.
    if (type & (TT_STATE2STATE | TT_STATE2CONN)) {
        State *s = static_cast<State *>(src);
        t->nextout = s->outtrans;
        s->outtrans = t;
    }
    return t;
}

// Three arrows, of which just number 7 from A to B belongs in the graph file: 9 from B to A
// carries TT_OTHERWISE and 8 leads to a connector.
struct SmallChart {
    SChart *c = newschart();
    State *top, *root, *a, *b;
    SmallChart() {
        c->name = txt("T_SC");
        top = addstate(c, nullptr, "T_SC");
        root = addstate(c, top, "R");
        a = addstate(c, root, "A");
        b = addstate(c, root, "B");
        // B gets a size of its own, which shows whether scalemode keeps it or replaces it by the
        // standard 430 by 237.
        b->box.extent.x = 100;
        b->box.extent.y = 50;
        Connector *k = addconn(c, root, "K", CN_JUNCTION);
        Transition *go = addtrans(root, b, a, TT_STATE2STATE | TT_OTHERWISE, 9);
        (void)go;
        addtrans(root, a, k, TT_STATE2CONN, 8);
        Transition *t = addtrans(root, a, b, TT_STATE2STATE, 7);
        t->event = ident("go");
    }
};

// The settings common to both expected graph files; the line on edge labels is not here because it
// depends on labelmode.
const char *HEAD =
    "graph: {\n\torientation: bottom_to_top\n\tportsharing: no\n\tfstraightphase: yes\n"
    "\tmanhattanedges: yes\n\txraster: 8\n\txlraster: 8\n\tyraster: 30\n\tpriorityphase: no\n"
    "\tstraightphase: no\n\tyspace: 250\n";

TEST_F(LayoutDir, GraphFileHoldsSonsAndStateToStateTransitionsOnly) {
    // With both modes 0, B keeps 100 by 50 and the label is "S7#go": the transition's number
    // between S and #, then its text. With both modes 1, B is written as 430 by 237 and the label
    // shrinks to "S7#". The number stays in either case, since the segments are matched to their
    // transition by it.
    struct Case {
        int scale, label;
        std::string body;
    } cases[] = {
        {0, 0,
         "\tdisplay_edge_labels: yes\n\tnode: {\n\t\ttitle: \"A\"\n\t\twidth: 430\n\t\theight: 237\n\t}\n"
         "\tnode: {\n\t\ttitle: \"B\"\n\t\twidth: 100\n\t\theight: 50\n\t}\n"
         "\tedge: {\n\t\tthickness: 3\n\t\tsourcename: \"A\"\n\t\ttargetname: \"B\"\n\t\tlabel: \"S7#go\"\n\t}\n}\n"},
        {1, 1,
         "\tnode: {\n\t\ttitle: \"A\"\n\t\twidth: 430\n\t\theight: 237\n\t}\n"
         "\tnode: {\n\t\ttitle: \"B\"\n\t\twidth: 430\n\t\theight: 237\n\t}\n"
         "\tedge: {\n\t\tthickness: 3\n\t\tsourcename: \"A\"\n\t\ttargetname: \"B\"\n\t\tlabel: \"S7#\"\n\t}\n}\n"},
    };
    for (const Case &k : cases) {
        SmallChart ch;
        // A has no size, so the graph file must fall back to 430 by 237 even when scalemode is 0.
        ch.a->box.extent.x = ch.a->box.extent.y = GFX_UNDEF;
        scalemode = k.scale;
        labelmode = k.label;
        // One valid node line is enough for the run to count as a success and to return a layout.
        fakelayouter("printf 'node: \"A\" 0 0 430 237 \"\"\\n' > \"$3\"");
        ErrCapture err;
        TmpLayout *l = callvcgS(ch.c, ch.root);
        ASSERT_NE(l, nullptr) << err.text();
        EXPECT_EQ(slurp(dir + "/graph"), HEAD + k.body);
        EXPECT_EQ(tmpfiles(), 0) << "both temporary files removed";
        freetmplayout(l);
    }
    // Both are globals that later tests read.
    scalemode = labelmode = 0;
}

TEST_F(LayoutDir, FailingOrMissingLayouterIsReportedAndLeavesTheInputFile) {
    // A failing layouter, a missing one, and one that writes nothing into
    // the output file made for it.
    for (std::string body : {"echo partial > \"$3\"; exit 3", "MISSING", "exit 0"}) {
        SmallChart ch;
        if (body == "MISSING")
            setenv("WF_VCGLAYOUT", (dir + "/no such layouter").c_str(), 1);
        else
            fakelayouter(body);
        ErrCapture err;
        layoutstate(ch.c, ch.root);
        EXPECT_EQ(err.text(), "\ncallvcgS(): couldn't reopen vcg file\n") << body;
        // No son was placed, so the box spans from -5 to 5 in both directions, which is the margin
        // around nothing.
        EXPECT_EQ(ch.root->box.origin.x, -5);
        EXPECT_EQ(ch.root->box.origin.y, -5);
        EXPECT_EQ(ch.root->box.extent.x, 10);
        EXPECT_EQ(ch.root->box.extent.y, 10);
        EXPECT_EQ(ch.a->box.extent.x, 430) << "basic sons keep the provisional box";
        int kept = 0;
        // The arrows must survive a failed run: numbers 7, 8 and 9 are still in the scope.
        for (Transition *t = ch.root->scopetrans; t; t = t->nextscope) kept++;
        EXPECT_EQ(kept, 3) << body;
        EXPECT_EQ(tmpfiles(), 1) << "only the input file stays";
        // The kept input file has to go before the next round, or the count there would be 2.
        std::string cmd = "rm -f '" + dir + "'/wfvcg*";
        (void)system(cmd.c_str());
    }
}

TEST_F(LayoutDir, ControlStateKeepsItsDrawingEnlarged) {
    SmallChart ch;
    // The script leaves a mark when it is run, so the missing file below proves that no layouter
    // was started.
    fakelayouter("touch '" + dir + "/ran'");
    ch.root->flags |= SF_CONTROL;
    ch.b->box.origin.x = 10;
    ch.b->box.origin.y = 20;
    layoutstate(ch.c, ch.root);
    EXPECT_EQ(access((dir + "/ran").c_str(), F_OK), -1) << "no layouter run";
    // The x values grow by 8.6, from 10 to 86 and from 100 to 860. The y value is 30 * 7.9 and not
    // 20 * 7.9, so y is not just multiplied. The factors have no exact binary form, hence the
    // tolerance.
    EXPECT_NEAR(ch.b->box.origin.x, 86, 1e-9);
    EXPECT_NEAR(ch.b->box.origin.y, 30 * 7.9, 1e-9);
    EXPECT_NEAR(ch.b->box.extent.x, 860, 1e-9);
    EXPECT_EQ(ch.root->box.extent.x, 430);
    EXPECT_EQ(ch.root->box.extent.y, 237);
}

TEST_F(LayoutDir, WholeChartWithoutStatesOrDiagram) {
    SChart *c = newschart();
    c->name = txt("E_SC");
    ErrCapture err;
    // A chart without any state is reported as lacking its DIAGRAM state. Once that state exists
    // but has no sons, the message is that the chart has no states.
    layoutschart(c);
    addstate(c, nullptr, "E_SC");
    layoutschart(c);
    EXPECT_EQ(err.text(),
              "\nlayoutschart(): missing DIAGRAM state in chart E_SC\n\nlayoutschart(): chart E_SC has no states\n");
}

TEST_F(LayoutDir, ActivityOutsideTheResultKeepsNoBoxAndDoesNotCount) {
    AChart *c = newachart();
    Activity *top = addact(c, nullptr, "X_AC"), *p = addact(c, top, "P"), *x = addact(c, p, "X");
    Activity *y = addact(c, p, "Y");
    // The result names X but leaves out Y, though both are sons of P.
    fakelayouter("echo 'node: \"X\" 20 30 100 40 \"\"' > \"$3\"");
    ErrCapture err;
    layoutactivity(c, p);
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(x->box.origin.x, 20);
    EXPECT_EQ(x->namepos.x, 30);
    EXPECT_EQ(x->namepos.y, 50);
    // Y stays undefined and must be left out of the parent's size; taken in as a number, GFX_UNDEF
    // would distort it.
    EXPECT_EQ(y->box.origin.x, GFX_UNDEF);
    EXPECT_EQ(p->box.origin.x, -5);
    // The box starts at -5 and ends 5 beyond the far edge of X: 20 + 100 + 5 = 125 gives a width
    // of 130, and 30 + 40 + 5 = 75 gives a height of 80.
    EXPECT_EQ(p->box.extent.x, 130);
    EXPECT_EQ(p->box.extent.y, 80);
    EXPECT_EQ(p->namepos.y, 73);
}

// The fixture laid out by the project's layouter command.
class FixtureLayout : public LayoutDir {
protected:
    SChart *c = nullptr;
    State *root = nullptr;
    void load() {
        // Without this variable the layout code uses its default command instead of a script.
        unsetenv("WF_VCGLAYOUT");
        c = static_cast<SChart *>(buildchart((std::string(WF_FIXTURES) + "/charts/LAYOUT_SC").c_str()));
        ASSERT_NE(c, nullptr);
        root = search_state(c, "ROOT");
        ASSERT_NE(root, nullptr);
    }
    State *st(const char *name) { return search_state(c, name); }
    // Shared edges count as inside.
    static bool inside(const Gfx2Obj &in, const Gfx2Obj &out) {
        return in.origin.x >= out.origin.x && in.origin.y >= out.origin.y &&
               in.origin.x + in.extent.x <= out.origin.x + out.extent.x &&
               in.origin.y + in.extent.y <= out.origin.y + out.extent.y;
    }
    // One axis with a gap is enough, and boxes that just touch are apart: one ending at x 100 and
    // one starting at x 100 pass.
    static bool apart(const Gfx2Obj &p, const Gfx2Obj &q) {
        return p.origin.x + p.extent.x <= q.origin.x || q.origin.x + q.extent.x <= p.origin.x ||
               p.origin.y + p.extent.y <= q.origin.y || q.origin.y + q.extent.y <= p.origin.y;
    }
    // Compares exactly, so an arrow end must be computed from the same box values. For a box at
    // 0,0 of 100 by 50, the point 50,50 is on the border and 50,25 is not.
    static bool onborder(const GfxPoint &pt, const Gfx2Obj &b) {
        bool xin = pt.x >= b.origin.x && pt.x <= b.origin.x + b.extent.x;
        bool yin = pt.y >= b.origin.y && pt.y <= b.origin.y + b.extent.y;
        return (xin && (pt.y == b.origin.y || pt.y == b.origin.y + b.extent.y)) ||
               (yin && (pt.x == b.origin.x || pt.x == b.origin.x + b.extent.x));
    }
    // Works after either kind of rebuilding, since it looks at boxes and not at arrows. M has sons
    // of its own, whose boxes are held against M's box directly and so must use the same
    // coordinates.
    void expectboxes() {
        std::vector<State *> sons;
        for (State *s = root->son; s; s = s->next) sons.push_back(s);
        ASSERT_EQ(sons.size(), 3u);
        for (size_t i = 0; i < sons.size(); i++) {
            EXPECT_GT(sons[i]->box.extent.x, 0) << sons[i]->name;
            EXPECT_TRUE(inside(sons[i]->box, root->box)) << sons[i]->name;
            // Starting at i + 1 compares each pair once and no box with itself.
            for (size_t j = i + 1; j < sons.size(); j++)
                EXPECT_TRUE(apart(sons[i]->box, sons[j]->box)) << sons[i]->name << " " << sons[j]->name;
        }
        State *m = st("M"), *m1 = st("M1"), *m2 = st("M2");
        EXPECT_TRUE(inside(m1->box, m->box));
        EXPECT_TRUE(inside(m2->box, m->box));
        EXPECT_TRUE(apart(m1->box, m2->box));
    }
    // The state-to-state arrows (chain-wise) out of a state, by number.
    Transition *out(State *s, int number) {
        for (Transition *t = s->outtrans; t; t = t->nextout)
            if (t->number == number) return t;
        return nullptr;
    }
    // Compares the type exactly, so transitions with further flag bits are passed over. 0 means
    // that none was found.
    int number(const char *src, const char *dst) {
        for (Transition *t = root->scopetrans; t; t = t->nextscope)
            if (t->type == TT_STATE2STATE && static_cast<State *>(t->source) == st(src) &&
                static_cast<State *>(t->target) == st(dst))
                return t->number;
        return 0;
    }
};

TEST_F(FixtureLayout, SegmentWiseGivesBoxesJunctionsAndLabels) {
    load();
    // Taken before the layout, which replaces the A to B transition by a chain; the segments keep
    // its number and are found by it.
    int ab = number("A", "B");
    ASSERT_NE(ab, 0);
    junctionmode = 0;
    ErrCapture err;
    layoutschart(c);
    EXPECT_EQ(err.text(), "");
    expectboxes();
    // A -> J -> J -> B: the chain runs through junction connectors.
    Transition *first = out(st("A"), ab);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->type, TT_STATE2CONN);
    EXPECT_TRUE(onborder(first->gfx.start, st("A")->box));
    Connector *j = static_cast<Connector *>(first->target);
    EXPECT_EQ(strncmp(j->name, "CONNECTOR#", 10), 0);
    EXPECT_EQ(j->type, CN_JUNCTION);
    EXPECT_EQ(j->parent, root);
    // The name ends in the connector's number. It must go on from those already in the chart, or
    // two connectors would share a name.
    EXPECT_GT(atoi(j->name + 10), 1) << "internal numbers follow the connectors read";
    int hops = 0;
    Transition *t = first, *labelled = nullptr;
    // Follows the chain from connector to connector until an arrow enters a state. The limit of 10
    // hops ends the walk if the connectors form a ring.
    while (t->type != TT_CONN2STATE && hops < 10) {
        t = static_cast<Connector *>(t->target)->outtrans;
        ASSERT_NE(t, nullptr);
        if (t->event) labelled = t;
        hops++;
    }
    EXPECT_EQ(t->target, st("B"));
    EXPECT_TRUE(onborder(t->gfx.end, st("B")->box));
    // One segment of the chain carries the event, wherever it lies, so it is picked up on the way.
    ASSERT_NE(labelled, nullptr);
    EXPECT_STREQ(labelled->event->text, "go");
    EXPECT_NE(labelled->labelpos.x, GFX_UNDEF);
    // The chart's box leaves 5 on each side of the root state.
    EXPECT_EQ(c->box.extent.x, root->box.extent.x + 10);
}

TEST_F(FixtureLayout, ChainWiseGivesOneArrowPerTransition) {
    for (int mode : {1, 2}) {
        // The chart is read anew for each mode, because a layout replaces its arrows and boxes.
        load();
        int ab = number("A", "B"), ma = number("M", "A");
        junctionmode = mode;
        ErrCapture err;
        layoutstate(c, root);
        EXPECT_EQ(err.text(), "") << mode;
        expectboxes();
        Transition *t = out(st("A"), ab), *back = out(st("M"), ma);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(t->type, TT_STATE2STATE);
        EXPECT_EQ(t->target, st("B"));
        EXPECT_EQ(t->scope, root);
        EXPECT_TRUE(onborder(t->gfx.start, st("A")->box)) << mode;
        EXPECT_TRUE(onborder(t->gfx.end, st("B")->box)) << mode;
        ASSERT_NE(t->event, nullptr);
        EXPECT_STREQ(t->event->text, "go");
        EXPECT_STREQ(back->event->text, "back");
        // The arrows are rebuilt from nothing, so a counter not reset would still include the old
        // ones.
        EXPECT_EQ(st("A")->incnt, 1) << "counted anew: only M's arrow";
        int bends = 0;
        for (GfxArrowPt *p = t->bendpts; p; p = p->next) bends++;
        // Mode 1 keeps the corners of the chain as bend points. Mode 2 draws a straight line and
        // sets the label at its middle.
        EXPECT_EQ(bends, mode == 1 ? 2 : 0);
        if (mode == 2) {
            EXPECT_EQ(t->labelpos.x, (t->gfx.start.x + t->gfx.end.x) / 2);
            EXPECT_EQ(t->labelpos.y, (t->gfx.start.y + t->gfx.end.y) / 2);
        }
    }
    // LayoutDir does not reset this mode, so it is done here for the tests that follow.
    junctionmode = 0;
}

TEST_F(FixtureLayout, ActivityChartFlowsRebuiltInBothModes) {
    for (int mode : {0, 1}) {
        unsetenv("WF_VCGLAYOUT");
        AChart *ac = static_cast<AChart *>(buildchart((std::string(WF_FIXTURES) + "/charts/WF_ORDER_AC").c_str()));
        ASSERT_NE(ac, nullptr);
        junctionmode = mode;
        ErrCapture err;
        // The layout may print progress to standard output; it is caught and thrown away to keep
        // the test log readable.
        testing::internal::CaptureStdout();
        layoutachart(ac);
        testing::internal::GetCapturedStdout();
        Activity *proc = search_activity(ac, "ORDER_PROCESS"), *notify = search_activity(ac, "NOTIFY_ACT");
        Activity *order = search_activity(ac, "ORDER_ACT");
        ASSERT_TRUE(proc && notify && order);
        for (Activity *a = proc->son; a; a = a->next) {
            EXPECT_TRUE(inside(a->box, proc->box)) << a->name;
            for (Activity *b = a->next; b; b = b->next) EXPECT_TRUE(apart(a->box, b->box)) << a->name << b->name;
        }
        DataFlow *d = notify->outflows;
        ASSERT_NE(d, nullptr) << mode;
        EXPECT_EQ(d->scope, proc);
        EXPECT_TRUE(onborder(d->gfx.start, notify->box)) << mode;
        // In mode 1 the flow runs straight to ORDER_ACT and keeps its label. In mode 0 the first
        // piece ends at a connector, and ORDER_ACT is entered once, by the last piece.
        if (mode == 1) {
            EXPECT_EQ(d->target, order);
            EXPECT_STREQ(d->label, "STORE");
        } else {
            EXPECT_EQ(d->type, DF_ACT2CONN);
            EXPECT_EQ(order->incnt, 1);
        }
        EXPECT_EQ(ac->box.extent.x, proc->box.extent.x + 10);
    }
    junctionmode = 0;
}

// Hand-made layouter results.
class Tmp : public ::testing::Test {
protected:
    TmpLayout *l = newtmplayout();
    void SetUp() override {
        layoutmode = 2;
        // Names and numbers of added nodes and connectors come from this counter, so the expected
        // names need a known start.
        numinternals = 0;
    }
    void TearDown() override {
        freetmplayout(l);
        junctionmode = 0;
    }
    // The node is looked up again by its title, which also shows that it was entered in the
    // layout.
    TmpNode *node(const char *title, int x, int y, int w, int h, const char *label = "") {
        maketmpnode(l, title, x, y, w, h, label);
        return searchtmpnode(l, title);
    }
    // The label carries the number that ties segments together: those marked "S5#" form the chain
    // of transition 5.
    TmpTrans *seg(const char *label, const char *s, const char *t, int rev = 0) {
        return maketmptrans(l, label, s, t, rev);
    }
public:
    // Static and public because TmpChain uses it without being derived from this fixture. The
    // strings come in list order, written as source>target.
    static std::vector<std::string> chain(TmpLayout *l, int number) {
        std::vector<std::string> v;
        for (TmpTrans *t = l->edges; t; t = t->next)
            if (t->number == number) v.push_back(std::string(t->source->name) + ">" + t->target->name);
        return v;
    }
};

TEST_F(Tmp, ResultReaderFillsNodesAndSegments) {
    // The second label holds an escaped quote, backslash and newline, which the reader must turn
    // back into single characters. The empty line is skipped and not counted, so three lines are
    // reported.
    const char *text =
        "node: \"A\" 0 300 430 237 \"\"\n"
        "node: \"_int1\" 10 20 0 0 \"S3#x\\\"y\\\\z\\nw\"\n"
        "\n"
        "edge: \"S3#x\" \"A\" \"_int1\" 1\n";
    FILE *f = fmemopen(const_cast<char *>(text), strlen(text), "r");
    // fmemopen takes a pointer to writable memory, but mode "r" leaves the literal untouched.
    EXPECT_EQ(readvcgresult(l, f), 3);
    fclose(f);
    TmpNode *a = searchtmpnode(l, "A"), *i = searchtmpnode(l, "_int1");
    ASSERT_TRUE(a && i);
    EXPECT_EQ(a->intnum, 0);
    // An empty label is stored as null, so code that asks for a label can test the pointer.
    EXPECT_EQ(a->label, nullptr);
    EXPECT_EQ(i->intnum, 1);
    EXPECT_STREQ(i->label, "S3#x\"y\\z\nw");
    TmpTrans *t = l->edges;
    // Names in an edge line are resolved to the nodes read before it.
    EXPECT_EQ(t->source, a);
    EXPECT_EQ(t->target, i);
    EXPECT_EQ(t->number, 3);
    EXPECT_EQ(t->kind, 1);
    EXPECT_EQ(t->reversed, 1);

    ErrCapture err;
    // The letter in place of the y value makes the line unreadable; the reader returns -1 and
    // names the line.
    const char *bad = "node: \"A\" 0 x 1 1 \"\"\n";
    f = fmemopen(const_cast<char *>(bad), strlen(bad), "r");
    EXPECT_EQ(readvcgresult(l, f), -1);
    fclose(f);
    EXPECT_EQ(err.text(), "\nreadvcgresult(): bad line 1 of the layout\n");
}

// The layouter reversed the edge T -> S: its first segment carries the flag.
// A chain whose segments turn once is walked whole; one that turns back
// again ends the first walk at the turn and is taken up from its last
// segment.  Either way the chain ends up turned round.
TEST(TmpChain, PartlyReversedChainIsTurnedRound) {
    struct Case {
        const char *third;  // the segment at T
        const char *message;
    } cases[] = {
        {"T>_int2", ""},
        {"_int2>T", "leTraverseTmpTrans(): unconnected segment S-->_int1\n"},
    };
    for (const Case &k : cases) {
        // This is a plain TEST, so the globals that Tmp sets for its own tests must be set here.
        layoutmode = 2;
        numinternals = 0;
        TmpLayout *l = newtmplayout();
        maketmpnode(l, "S", 0, 0, 100, 50, "");
        maketmpnode(l, "T", 0, 300, 100, 50, "");
        maketmpnode(l, "_int1", 50, 100, 0, 0, "");
        maketmpnode(l, "_int2", 50, 200, 0, 0, "");
        std::string third = k.third;
        size_t gt = third.find('>');
        // The source and target come from splitting the case's text at ">", so "T>_int2" runs from
        // T to _int2 and "_int2>T" the other way.
        maketmptrans(l, "S4#", third.substr(0, gt).c_str(), third.substr(gt + 1).c_str(), 0);
        maketmptrans(l, "S4#", "_int2", "_int1", 0);  // this one the other way round
        // The flag marks that the layouter turned the edge; it stands just on the segment at S,
        // and the whole chain has to follow from it.
        maketmptrans(l, "S4#", "S", "_int1", 1);
        ErrCapture err;
        testing::internal::CaptureStdout();
        traversetmptrans(l);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(err.text(), k.message) << k.third;
        // Read from the back, the chain is T, _int2, _int1, S, the direction of the edge before
        // the layouter reversed it. The segment made last stands first in the list.
        EXPECT_EQ(Tmp::chain(l, 4), (std::vector<std::string>{"_int1>S", "_int2>_int1", "T>_int2"})) << k.third;
        for (TmpTrans *t = l->edges; t; t = t->next) {
            EXPECT_TRUE(t->visited);
            // With the segments turned, the flag must be cleared, or a later step would turn them
            // again.
            EXPECT_FALSE(t->reversed);
        }
        freetmplayout(l);
    }
}

TEST_F(Tmp, LabelNodeBypassedOrGivenACorner) {
    node("S", 0, 0, 100, 50);
    node("T", 300, 300, 100, 50);
    node("_int1", 50, 100, 0, 0);
    // _int1, _int2 and _int3 all have y 100, so the line runs straight through the label node and
    // its removal changes no shape. Four segments become three.
    node("_int2", 150, 100, 20, 10, "S5#lbl");  // on the line: bypassed
    node("_int3", 350, 100, 0, 0);
    seg("S5#", "S", "_int1");
    seg("S5#", "_int1", "_int2");
    seg("S5#", "_int2", "_int3");
    seg("S5#", "_int3", "T");
    node("_int4", 50, 200, 0, 0);
    node("_int5", 60, 220, 20, 10, "S6#lbl");  // at a corner between _int4 and _int6
    node("_int6", 350, 250, 0, 0);
    seg("S6#", "S", "_int4");
    seg("S6#", "_int4", "_int5");
    seg("S6#", "_int5", "_int6");
    seg("S6#", "_int6", "T");
    testing::internal::CaptureStdout();
    traversetmptrans(l);
    std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> five = chain(l, 5);
    EXPECT_EQ(five.size(), 3u);
    EXPECT_NE(std::find(five.begin(), five.end(), "_int1>_int3"), five.end());
    // The label must not be lost with its node: the segment that closes the gap, here _int1>_int3,
    // is marked in its place.
    TmpTrans *lab = nullptr;
    for (TmpTrans *t = l->edges; t; t = t->next)
        if (t->labelled && t->number == 5) lab = t;
    ASSERT_NE(lab, nullptr);
    EXPECT_STREQ(lab->target->name, "_int3");
    // Corner: _int5 moves to _int4's x and half its height up; _intle7 at (350, y).
    TmpNode *five5 = searchtmpnode(l, "_int5"), *m = searchtmpnode(l, "_intle7");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->intnum, 8);
    // _int5 takes x 50 from _int4 and y 220 - 10 / 2 = 215. The new node at 350,215 takes its x
    // from _int6, so the path goes up at x 50, across at y 215 and up again at x 350, without a
    // slanting piece.
    EXPECT_EQ(five5->x, 50);
    EXPECT_EQ(five5->y, 215);
    EXPECT_EQ(m->x, 350);
    EXPECT_EQ(m->y, 215);
    EXPECT_EQ(out, "added _intle7 (350,215)\n");
    std::vector<std::string> six = chain(l, 6);
    EXPECT_NE(std::find(six.begin(), six.end(), "_int5>_intle7"), six.end());
    EXPECT_NE(std::find(six.begin(), six.end(), "_intle7>_int6"), six.end());
}

struct Pair {
    SChart *c = newschart();
    State *top, *s, *a, *b;
    Pair() {
        top = addstate(c, nullptr, "P_SC");
        s = addstate(c, top, "S");
        a = addstate(c, s, "A");
        b = addstate(c, s, "B");
    }
};

TEST_F(Tmp, SegmentWiseSideBySideAndOverlap) {
    Pair p;
    TmpNode *a = node("A", 0, 0, 100, 50), *b = node("B", 200, 0, 100, 50);
    // Nodes made by hand have no link to the chart, and the arrow builder needs it to find the
    // state a segment starts or ends at.
    a->state = p.a;
    b->state = p.b;
    TmpTrans *t = seg("S1#", "A", "B");
    EXPECT_EQ(leHandleTmpTrans2(l, t, p.c, p.s), 0);
    Transition *n = p.a->outtrans;
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->type, TT_STATE2STATE);
    EXPECT_EQ(n->target, p.b);
    EXPECT_EQ(p.s->scopetrans, n);
    // The boxes share the y range 0 to 50, so the arrow leaves A's right edge at x 100 and meets
    // B's left edge at x 200, both at the middle height 25.
    EXPECT_EQ(n->gfx.start.x, 100);
    EXPECT_EQ(n->gfx.start.y, 25);
    EXPECT_EQ(n->gfx.end.x, 200);
    EXPECT_EQ(n->gfx.end.y, 25);
    EXPECT_EQ(n->gfx.angles[0][0], 0);
    EXPECT_EQ(n->gfx.angles[0][1], 1);
    EXPECT_EQ(n->gfx.angles[1][1], -1);
    EXPECT_EQ(p.a->outcnt, 1);
    EXPECT_EQ(p.b->incnt, 1);

    // B now covers x 50 to 150 and A 0 to 100. No edges face each other, yet an arrow is still
    // made, between the two origins, and the message goes to the error output.
    b->x = 50;  // overlapping boxes
    ErrCapture err;
    EXPECT_EQ(leHandleTmpTrans2(l, t, p.c, p.s), 0);
    EXPECT_EQ(err.text(), "\nsorry, couldn't layout arrow between A and B\n");
    // The second arrow was put at the head of the list, so outtrans is the new one and not the
    // arrow checked above.
    EXPECT_EQ(p.a->outtrans->gfx.start.x, 0);
    EXPECT_EQ(p.a->outtrans->gfx.end.x, 50);
}

TEST_F(Tmp, SegmentWiseBendGetsOneJunctionAndTheLabel) {
    Pair p;
    TmpNode *a = node("A", 0, 0, 100, 50), *b = node("B", 300, 200, 100, 50);
    a->state = p.a;
    b->state = p.b;
    // The path is A, up to 50,125, across to 350,125 and up to B, so one segment lies between two
    // internal nodes.
    node("_int1", 50, 125, 0, 0);
    node("_int2", 350, 125, 0, 0);
    seg("S2#", "_int2", "B");
    seg("S2#", "_int1", "_int2");
    seg("S2#", "A", "_int1");
    Transition *old = newtrans();
    old->number = 2;
    old->type = TT_STATE2STATE;
    old->source = p.a;
    old->target = p.b;
    old->event = ident("ev");
    old->nextout = p.a->outtrans;
    p.a->outtrans = old;
    // Takes the old transitions out of the chart before new arrows go into the same lists. They
    // are kept in the layout, where the event is later found by number 2.
    leCollectTransitions(l, p.s);
    EXPECT_EQ(p.a->outtrans, nullptr);
    EXPECT_EQ(l->transitions, old);
    traversetmptrans(l);
    // Picks the middle segment, the one with an internal node at both ends, to carry the label.
    for (TmpTrans *t = l->edges; t; t = t->next)
        if (t->source->intnum && t->target->intnum) t->labelled = 1;
    ErrCapture err;
    leBuildTransitions2(l, p.c, p.s, nullptr, nullptr);
    // Labels come after the arrows, since the event is attached to an arrow that must already
    // exist.
    leLayoutLabelsVCG2(l, p.c, nullptr);
    EXPECT_EQ(err.text(), "");
    Connector *j1 = search_connector(p.c, "CONNECTOR#1"), *j2 = search_connector(p.c, "CONNECTOR#2");
    ASSERT_TRUE(j1 && j2);
    // Each internal node turns into a junction at the node's own position.
    EXPECT_EQ(j1->pos.x, 50);
    EXPECT_EQ(j1->pos.y, 125);
    Transition *first = p.a->outtrans;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->type, TT_STATE2CONN);
    EXPECT_EQ(first->target, j1);
    EXPECT_EQ(first->gfx.start.x, 50);
    EXPECT_EQ(first->gfx.start.y, 50);
    Transition *mid = j1->outtrans;
    ASSERT_NE(mid, nullptr);
    EXPECT_EQ(mid->type, TT_CONN2CONN);
    EXPECT_EQ(mid->gfx.angles[0][0], 1);
    ASSERT_NE(mid->event, nullptr);
    EXPECT_STREQ(mid->event->text, "ev");
    // The label lies at x 0, left of the segment, and not halfway between 50 and 350.
    EXPECT_EQ(mid->labelpos.x, 50 - 50.0);
    EXPECT_EQ(mid->labelpos.y, 125);
    Transition *last = j2->outtrans;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->type, TT_CONN2STATE);
    EXPECT_EQ(last->gfx.end.x, 350);
    EXPECT_EQ(last->gfx.end.y, 200);
    // Of the three arrows, just the last one enters B and is counted there.
    EXPECT_EQ(p.b->incnt, 1);
}

TEST_F(Tmp, ChainWiseBendsExitPointAndStraightMode) {
    // In mode 1 with x 60, all three internal nodes become bends. With x 100 the first node lies
    // on A's right border at 100,25 and becomes the starting point itself, leaving two. Mode 2
    // drops the bends.
    struct Case {
        int mode;
        int exitx;  // x of the first internal node: 50 inside, 100 on A's border
        size_t bends;
        double startx;
    } cases[] = {{1, 60, 3, 60}, {1, 100, 2, 100}, {2, 60, 0, 350}};
    for (const Case &k : cases) {
        Pair p;
        // Each round needs an empty layout, or segments of the round before would join the chain.
        // TearDown frees the last one.
        TmpLayout *saved = l;
        l = newtmplayout();
        freetmplayout(saved);
        junctionmode = k.mode;
        TmpNode *a = node("A", 0, 0, 100, 50), *b = node("B", 300, 300, 100, 50);
        a->state = p.a;
        b->state = p.b;
        node("_int1", k.exitx, k.exitx == 100 ? 25 : 100, 0, 0);
        node("_int2", 200, 100, 0, 0);
        node("_int3", 200, 150, 0, 0);
        seg("S3#", "_int3", "B");
        seg("S3#", "_int2", "_int3");
        seg("S3#", "_int1", "_int2");
        // The segment at A is the head of the chain; leHandleTmpTrans is given this one and
        // follows the others up to B.
        TmpTrans *h = seg("S3#", "A", "_int1");
        ErrCapture err;
        EXPECT_EQ(leHandleTmpTrans(l, h, p.c, p.s), 0);
        Transition *n = p.a->outtrans;
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->target, p.b);
        std::vector<std::pair<double, double>> pts;
        for (GfxArrowPt *q = n->bendpts; q; q = q->next) pts.push_back({q->pt.x, q->pt.y});
        // Ends the test on a wrong count, so that the first and last element are not read from an
        // empty list.
        ASSERT_EQ(pts.size(), k.bends) << k.mode << " " << k.exitx;
        if (k.bends == 3) {
            EXPECT_EQ(pts[0], std::make_pair(60.0, 100.0));
        }
        if (k.bends) {
            EXPECT_EQ(pts.back(), std::make_pair(200.0, 150.0));
        }
        EXPECT_EQ(n->gfx.start.x, k.startx) << k.mode << " " << k.exitx;
        // The arrow ends on B's edge at y 300 in each case, with or without bends.
        EXPECT_EQ(n->gfx.end.y, 300);
    }
}

TEST_F(Tmp, DataFlowLoopWithoutSideGetsACornerArrow) {
    AChart *c = newachart();
    Activity *top = addact(c, nullptr, "C_AC"), *s = addact(c, top, "S"), *a = addact(c, s, "A");
    junctionmode = 1;
    TmpNode *n = node("A", 10, 20, 100, 50);
    n->activity = a;
    // Source and target are the same node and no internal node gives the loop a shape, so the code
    // has to invent one.
    TmpTrans *h = seg("A1#", "A", "A");
    ErrCapture err;
    testing::internal::CaptureStdout();
    EXPECT_EQ(leHandleTmpFlow(l, h, c, s), 0);
    testing::internal::GetCapturedStdout();
    DataFlow *d = a->outflows;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, DF_ACT2ACT);
    // The loop goes round the box corner at 10,20: it leaves the left edge 5 along from the corner
    // at 10,25 and comes back on the adjoining edge at 15,20.
    EXPECT_EQ(d->gfx.start.x, 10);
    EXPECT_EQ(d->gfx.start.y, 25);
    EXPECT_EQ(d->gfx.end.x, 15);
    EXPECT_EQ(d->gfx.end.y, 20);
    EXPECT_EQ(d->gfx.angles[0][0], 1);
    EXPECT_EQ(d->gfx.angles[1][1], 1);
    EXPECT_EQ(err.text(), "");
}

}  // namespace
