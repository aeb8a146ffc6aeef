/*
 * Tests the record constructors of chartlib and the functions that release what they build. Fresh
 * records are first checked for their starting values, then the constructors are run in a child
 * process whose heap is used up. The remaining tests link records into charts, activities, states
 * or layout data, release them, and read the verdict that CheckFreeMems() writes to the error
 * stream, which ErrCapture collects. Those tests depend on order: a mode global is set and the
 * capture started before the first record is made, and links to records already released are
 * cleared before their parent is released.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "addresslimit.h"
#include "builders.h"
#include "capture.h"
#include "chartlib/activity.h"
#include "chartlib/chart.h"

namespace {

// EXPECT rather than ASSERT lets a failing x still report y, and lets callers carry on with their
// other fields.
void expectundef(const GfxPoint &p) {
    EXPECT_EQ(p.x, GFX_UNDEF);
    EXPECT_EQ(p.y, GFX_UNDEF);
}

void expectundef(const Gfx2Obj &b) {
    expectundef(b.origin);
    expectundef(b.extent);
}

// A fresh line has no ends yet, but its angles start at 1.0, not at zero or GFX_UNDEF. 1.0 has an
// exact floating-point form, so the comparison needs no tolerance.
void expectline(const Gfx1Obj &g) {
    expectundef(g.start);
    expectundef(g.end);
    for (auto &pair : g.angles)
        for (double a : pair) EXPECT_EQ(a, 1.0);
}

TEST(Records, ChartHeadsCarryTheirType) {
    Chart *c = newchart();
    SChart *s = newschart();
    AChart *a = newachart();
    MChart *m = newmchart();
    // A plain chart has no kind of its own: type stays 0 until the caller sets it, as the
    // unknown-type test does with 7.
    EXPECT_EQ(c->type, 0);
    EXPECT_EQ(s->type, CT_STATECHART);
    EXPECT_EQ(a->type, CT_ACTIVITY_CHART);
    EXPECT_EQ(m->type, CT_MODULE_CHART);
    // The casts to the common head let one loop check the fields that all four kinds share; the
    // kind-specific fields follow separately.
    for (Chart *h : {c, (Chart *)s, (Chart *)a, (Chart *)m}) {
        EXPECT_EQ(h->name, nullptr);
        EXPECT_EQ(h->dataitems, nullptr);
        EXPECT_EQ(h->usage, 0);
        EXPECT_EQ(h->flags, 0);
        expectundef(h->box);
    }
    EXPECT_EQ(s->topstate, nullptr);
    EXPECT_EQ(s->statelevels, nullptr);
    EXPECT_EQ(s->connlevels, nullptr);
    EXPECT_EQ(s->transcnt, 0);
    EXPECT_EQ(s->conncnt, 0);
    EXPECT_EQ(a->topact, nullptr);
    EXPECT_EQ(m->topmod, nullptr);
    // Each extended chart is its own head.
    EXPECT_EQ((void *)static_cast<Chart *>(s), (void *)s);
    EXPECT_EQ((void *)static_cast<Chart *>(a), (void *)a);
}

TEST(Records, DepthsStartUnknownAndCoordinatesUndefined) {
    State *s = newstate();
    // -1 stands for a depth not yet known. A record that was merely zero-filled would fail here,
    // because 0 could pass for a real depth.
    EXPECT_EQ(s->depth, -1);
    EXPECT_EQ(s->son, nullptr);
    EXPECT_EQ(s->scopetrans, nullptr);
    EXPECT_EQ(s->status, 0);
    expectundef(s->box);
    expectundef(s->namepos);
    Connector *k = newconnector();
    EXPECT_EQ(k->depth, -1);
    expectundef(k->pos);
    expectundef(k->pos2);
    EXPECT_EQ(newstatelevel()->depth, -1);
    EXPECT_EQ(newconnlevel()->first, nullptr);
    Transition *t = newtrans();
    expectline(t->gfx);
    expectundef(t->labelpos);
    expectline(newarrow()->gfx);
    expectline(newdataflow()->gfx);
    expectline(newgfxand()->line);
    expectundef(newgfxarrowpt()->pt);
    Activity *a = newactivity();
    EXPECT_EQ(a->depth, -1);
    EXPECT_EQ(a->son, nullptr);
    EXPECT_EQ(a->connectors, nullptr);
    expectundef(a->box);
    Module *m = newmodule();
    EXPECT_EQ(m->depth, -1);
    expectundef(m->box);
    EXPECT_EQ(newachartconn()->depth, -1);
    Dataitem *d = newdataitem();
    EXPECT_EQ(d->kind, DK_NONE);
    EXPECT_EQ(d->changed, 0);
    EXPECT_EQ(d->next, nullptr);
}

// Every constructor once the system heap has nothing left: each writes its
// own message (typos included) to the error stream and gives null.
const struct {
    // A lambda without captures converts to a plain function pointer only if the return type
    // matches exactly, hence the explicit void * in each row; it also lets one table hold
    // constructors of unrelated records.
    void *(*make)();
    // Compared character for character, so a changed message in the library needs the same change
    // here. Row order counts too: the child calls the constructors in this order and the expected
    // output is joined in this order.
    const char *msg;
} kConstructors[] = {
    {[]() -> void * { return newchart(); }, "\nnewchart(): out of memory\n"},
    {[]() -> void * { return newschart(); }, "\nnewschart(): out of memory\n"},
    {[]() -> void * { return newstate(); }, "\nnewstate(): out of memory\n"},
    {[]() -> void * { return newtrans(); }, "\nnewtrans(): out of memory\n"},
    {[]() -> void * { return newarrow(); }, "\nnewarrow(): out of memory\n"},
    {[]() -> void * { return newconnector(); }, "\nnewconnector(): out of memory\n"},
    {[]() -> void * { return newstatelevel(); }, "\nnewstatelevel(): out of memory\n"},
    {[]() -> void * { return newconnlevel(); }, "\nnewconnlevel(): out of memory\n"},
    {[]() -> void * { return newstatreact(); }, "\nnewstatreact(): out of memory\n"},
    {[]() -> void * { return newbinding(); }, "\nnewbinding(): out of memory\n"},
    {[]() -> void * { return newgenparam(); }, "\nnewgenparam(): out of memory\n"},
    {[]() -> void * { return newgfxand(); }, "\nnewgfxand(): out of memory\n"},
    {[]() -> void * { return newgfxarrowpt(); }, "\nnewgfxarrowpt(): out ot memory\n"},
    {[]() -> void * { return newsimintrans(); }, "\nnewsimintrans(): out of memory\n"},
    {[]() -> void * { return newsimouttrans(); }, "\nnewsimouttrans(): out of memory\n"},
    {[]() -> void * { return newachart(); }, "\nnewachart(): out of memory\n"},
    {[]() -> void * { return newactivity(); }, "\nnewactivity(): out of memory\n"},
    {[]() -> void * { return newachartconn(); }, "\nnewachartconn(): out of memory\n"},
    {[]() -> void * { return newdataflow(); }, "\nnewdataflow(): out of memory\n"},
    {[]() -> void * { return newmchart(); }, "\nnewmchart(): out of memory\n"},
    {[]() -> void * { return newmodule(); }, "\nnewmodule(): out of memory\n"},
    {[]() -> void * { return newdataitem(); }, "\nnewdataitem(): out of memory\n"},
    {[]() -> void * { return newstructitem(); }, "\nnewstructitem(): out of memory\n"},
    {[]() -> void * { return newsearchpath(); }, "\nnewsearchpath(): out of memory\n"},
    {[]() -> void * { return newlongident(); }, "\nnewlongident(): out of memory\n"},
    {[]() -> void * { return newtmpnode(); }, "\nnewtmpnode(): out of memory\n"},
    {[]() -> void * { return newtmptrans(); }, "\nnewtmptrans(): out of meomory\n"},
    {[]() -> void * { return newtmplayout(); }, "\nnewtmplayout(): out of memory\n"},
    {[]() -> void * { return makeitem(IT_OR, 0); }, "\nmakeitem(2): out of memory\n"},
};

// Death-test child: runs every constructor on a used-up heap with the error
// stream on standard error.  Status 3: one of them returned a record.
void constructorswithoutmemory() {
    // 4 << 20 is 4194304, or 4 MiB in bytes. The limit has to come before the malloc loops, which
    // end only when malloc fails and could otherwise run on for a very long time.
    limitaddressspace(4 << 20);
    // EXPECT_EXIT matches only what the child writes to standard error, so messages sent to
    // another stream would be missed.
    errfile = nullptr;
    for (auto &c : kConstructors) {
        // Every size class, since blocks the test framework released wait
        // in per-size caches; again before each constructor, since the
        // stream output may release some.
        static void *volatile taken;
        // Tries 65536, 32768, 16384, 8192 and 4096, staying on each size until malloc gives null.
        // The blocks are kept on purpose. Because taken is volatile, every result must be stored,
        // which keeps the compiler from dropping calls whose memory is never used.
        for (size_t size = 1 << 16; size > 2048; size /= 2)
            while ((taken = malloc(size))) {
            }
        // Goes on from 2048 in steps of 8 down to 8. size is unsigned, but after 8 it becomes
        // exactly 0 and the test fails, so it never wraps; a start that is not a multiple of 8
        // would still stop below 8, yet a condition of >= 0 would never end.
        for (size_t size = 2048; size >= 8; size -= 8)
            while ((taken = malloc(size))) {
            }
        // _exit ends the child at once, without exit handlers or static destructors, which might
        // themselves need memory.
        if (c.make()) _exit(3);
    }
    _exit(0);
}

// Turns literal text into a regular expression that matches just that text, by putting a backslash
// before each special character: "newchart()" becomes "newchart\(\)". Newlines pass unchanged.
// strchr also finds the terminating zero, so a zero character would be escaped as well; the
// messages, being C strings, hold none.
std::string escaped(const std::string &text) {
    std::string r;
    for (char ch : text) {
        if (strchr("\\()[]{}.*+?|^$", ch)) r += '\\';
        r += ch;
    }
    return r;
}

TEST(Records, ConstructorsReportRunningOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
    // GTEST_SKIP returns from the test body, so the death test below is not run in such a build.
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
    std::string all;
    for (auto &c : kConstructors) all += c.msg;
    // A fresh child: a forked copy inherits whatever heap the earlier tests
    // of this process left, which the child cannot reliably use up.
    std::string style = GTEST_FLAG_GET(death_test_style);
    // In this style the child starts the test binary anew and runs this test up to the
    // EXPECT_EXIT, instead of continuing from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The anchors at both ends demand the whole output: a missing, extra or reordered message
    // fails the test even if the child exits with 0.
    EXPECT_EXIT(constructorswithoutmemory(), ::testing::ExitedWithCode(0), "^" + escaped(all) + "$");
    // The flag holds for the whole process, so later death tests would otherwise inherit the
    // changed style.
    GTEST_FLAG_SET(death_test_style, style);
}

// Everything that a chart owns, populated the way the reader does.
struct FullCharts {
    // The struct has no destructor; the test that builds it releases top, shared and mods. ctrl
    // goes with top and must not be released a second time.
    AChart *top;
    SChart *ctrl;    // statechart of the control activity, owned
    SChart *shared;  // sub-chart of a plain activity, only referenced
    MChart *mods;

    // Builds the tree for "x>y AND c": the AND item's son is the GT item, whose next is c, and the
    // GT item's own sons are x and y. Each call makes a new tree, because every holder releases
    // its own and a shared one would be released twice.
    static Item *label() {
        Item *gt = makeitem(IT_BASIC, IST_GT);
        gt->son = ident("x");
        gt->son->next = ident("y");
        Item *a = makeitem(IT_AND, 0);
        a->son = gt;
        gt->next = ident("c");
        return a;
    }

    // Fills the head fields common to all chart kinds, so the same helper serves statecharts,
    // activity charts and module charts.
    static void populatechart(Chart *c, const char *name) {
        c->name = txt(name);
        c->created = txt("today");
        c->creator = txt("me");
        c->modified = txt("now");
        Dataitem *d = adddata(c, "B", DK_INTEGER);
        d->hooks = hook();
        d->members = newstructitem();
        d->members->name = txt("m");
        adddata(c, "A", DK_CONDITION);
        c->hooks = hook();
        // A second hook in the chain shows whether the release follows next or stops at the first.
        c->hooks->next = hook();
        c->longids = newlongident();
        c->longids->longid = txt("LONG");
        c->longids->shortid = txt("IDENT1");
        c->genparams = newgenparam();
        c->genparams->name = txt("P");
    }

    // Makes the tree TOP with sons A and B, and A1 below A. State A carries nearly all the
    // attachments, so releasing it covers the optional fields of a state.
    static SChart *statechart(const char *name) {
        SChart *c = newschart();
        populatechart(c, name);
        State *top = addstate(c, nullptr, "TOP");
        State *a = addstate(c, top, "A");
        State *b = addstate(c, top, "B");
        addstate(c, a, "A1");
        a->subchartname = txt("SUB");
        a->srtext = txt("en/x:=1");
        a->statreacts = newstatreact();
        a->statreacts->action = label();
        a->andlines = newgfxand();
        a->simin = newsimintrans();
        a->simin->eventtext = txt("e");
        a->simin->event = ident("e");
        a->simout = newsimouttrans();
        a->bindings = newbinding();
        a->bindings->formal = txt("F");
        a->bindings->actual = txt("G");
        a->hooks = hook();
        Connector *k = addconn(c, top, "C1", CN_DEFAULT);
        k->diaglabel = txt("D");
        addconn(c, a, "C2", CN_JUNCTION);
        // Each transition sits in two lists at once, the scope list of TOP through nextscope and
        // the outgoing list of A through nextout. The release may free it through only one of
        // them. Both lists grow at the front, so the last one made comes first.
        for (int i = 0; i < 3; i++) {
            Transition *t = newtrans();
            t->source = a;
            t->target = b;
            t->scope = top;
            t->nextscope = top->scopetrans;
            top->scopetrans = t;
            t->nextout = a->outtrans;
            a->outtrans = t;
            t->bendpts = newgfxarrowpt();
            t->bendpts->next = newgfxarrowpt();
            t->event = ident("ev");
            t->cond = label();
            t->eventtext = txt("ev");
            t->condtext = txt("x>y AND c");
        }
        Arrow *ar = newarrow();
        // An arrow names its ends by text, where a transition points at its states; these strings
        // therefore belong to the arrow and have to go with it.
        ar->source = txt("A");
        ar->target = txt("B");
        ar->label = txt("ev");
        ar->eventtext = txt("ev");
        ar->bendpts = newgfxarrowpt();
        ar->event = ident("ev");
        c->arrows = ar;
        return c;
    }

    FullCharts() {
        ctrl = statechart("CTRL");
        shared = statechart("SHARED");
        top = newachart();
        populatechart(top, "TOPAC");
        Activity *root = addact(top, nullptr, "ROOT");
        Activity *work = addact(top, root, "WORK_ACT");
        Activity *ctl = addact(top, root, "CTL", ACT_CONTROL);
        // Both activities use the same subchart field, but only the control activity owns what it
        // points to. The chart under WORK_ACT stays with the caller.
        ctl->subchart = ctrl;
        work->subchart = shared;
        work->subchartname = txt("SHARED");
        work->minispec = txt("spec");
        work->implementedby = txt("AUTO");
        work->shortdesc = txt("desc");
        work->bindings = newbinding();
        work->hooks = hook();
        ActConnector *k = newachartconn();
        k->name = txt("J");
        k->parent = root;
        root->connectors = k;
        DataFlow *f = newdataflow();
        f->source = work;
        f->target = ctl;
        f->scope = root;
        f->bendpts = newgfxarrowpt();
        // The flow hangs on its scope's list alone; source and target merely refer to activities
        // and are not chained through nextout here.
        root->scopeflows = f;
        Arrow *ar = newarrow();
        ar->source = txt("WORK_ACT");
        top->arrows = ar;
        addact(top, work, "SUB1");
        mods = newmchart();
        populatechart(mods, "MODS");
        Module *mroot = addmod(mods, nullptr, "MROOT");
        Module *role = addmod(mods, mroot, "ROLE");
        // The describing chart belongs to the module, so it is released along with mods and is not
        // kept in a field of its own.
        role->descchart = newachart();
        role->descchart->name = txt("DESC");
        addmod(mods, role, "SUBROLE");
    }
};

TEST(Records, FreeChartReleasesEverythingOwnedOnceInMemoryDebugMode) {
    memdebug = 1;
    ErrCapture cap;
    FullCharts charts;
    // badfrees is a running count, so it is compared with its value just before the releases and
    // not with zero.
    int bad = badfrees;
    FreeChart(charts.top);    // also the control activity's statechart
    FreeChart(charts.shared); // referenced only, so still ours to release
    FreeChart(charts.mods);   // also the describing chart
    CheckFreeMems();
    std::string t = cap.text();
    EXPECT_EQ(badfrees, bad);
    EXPECT_EQ(t.find("Free()"), std::string::npos) << t;
    EXPECT_EQ(t.find("trashed"), std::string::npos) << t;
    EXPECT_NE(t.find("\nCheckFreeMems() finished, no memory lost\n"), std::string::npos) << t;
}

TEST(Records, FreeChartOfAnEmptyStatechartAndOfAnUnknownType) {
    freedebug = 1;
    ErrCapture cap;
    SChart *s = newschart();
    s->name = txt("EMPTY");
    FreeChart(s);
    Chart *c = newchart();
    c->name = txt("ODD");
    // No chart kind has this number, so FreeChart() complains; the record and its name must be
    // released all the same, or the last check would report a loss.
    c->type = 7;
    FreeChart(c);
    CheckFreeMems();
    std::string t = cap.text();
    EXPECT_NE(t.find("\nFreeChart(): unsupported chart type 7 (chart ODD)\n"), std::string::npos) << t;
    EXPECT_NE(t.find("no memory lost"), std::string::npos) << t;
}

TEST(Records, ActivityReleasesOnlyAControlActivitysChart) {
    freedebug = 1;
    ErrCapture cap;
    SChart *sc = newschart();
    Activity *a = newactivity();
    a->type = ACT_INTERNAL;
    a->subchart = sc;
    FreeActivity(a);
    // sc and a were the last two allocations, so they hold slots mems - 2 and mems - 1; with mems
    // at 2, sc is in slot 0. Any allocation added between them and this line would shift the
    // index.
    EXPECT_EQ(memory[mems - 2]->id, MEM_LIVE);  // the statechart
    Activity *b = newactivity();
    b->type = ACT_CONTROL;
    // The same chart now hangs on a control activity, so FreeActivity() takes it along and sc must
    // not be used afterwards. Had it been left alone, CheckFreeMems() would find it live.
    b->subchart = sc;
    FreeActivity(b);
    CheckFreeMems();
    EXPECT_NE(cap.text().find("no memory lost"), std::string::npos) << cap.text();
}

TEST(Records, FreeDataitemReleasesTheRestOfTheList) {
    statistics = 1;
    ErrCapture cap;
    Chart *c = newchart();
    adddata(c, "C", DK_EVENT);
    adddata(c, "A", DK_EVENT);
    adddata(c, "B", DK_EVENT);
    // Added as C, A, B but found as A, B: adddata() puts items in order of name, not of arrival.
    EXPECT_STREQ(c->dataitems->name, "A");
    EXPECT_STREQ(c->dataitems->next->name, "B");
    FreeDataitem(c->dataitems);
    // Without this FreeChart() would follow the pointer into items that are already released.
    c->dataitems = nullptr;
    FreeChart(c);
    CheckFreeMems();
    EXPECT_NE(cap.text().find("no memory lost"), std::string::npos) << cap.text();
}

TEST(Records, ReleasingAStateTakesItsSubtreeAndFollowingSiblings) {
    statistics = 1;
    ErrCapture cap;
    SChart *c = newschart();
    State *top = addstate(c, nullptr, "TOP");
    State *a = addstate(c, top, "A");
    addstate(c, a, "A1");
    addstate(c, top, "B");
    // Linked to nothing, so no release below can reach it. It shows that the final check does
    // notice a live record.
    newstate();
    // The newest record is in the last slot; the index is kept before anything else can change
    // mems.
    int keepslot = mems - 1;
    FreeState(top->son);  // A, A1 and B
    // A is gone, and FreeState(top) would go down into it again if the link stayed.
    top->son = nullptr;
    FreeState(top);
    c->topstate = nullptr;
    FreeChart(c);
    CheckFreeMems();
    std::string t = cap.text();
    // Only the record kept aside (and none of the tree) is still live.
    EXPECT_NE(t.find("\nCheckFreeMems() finished, 1 out of"), std::string::npos) << t;
    EXPECT_NE(memory[keepslot], nullptr);
}

}  // namespace

namespace {

TEST(Records, LayoutDataReleasesItsCollectionsByTheirOutgoingLinks) {
    statistics = 1;
    ErrCapture cap;
    TmpLayout *l = newtmplayout();
    // Two entries in each list, so a release that handled only the first would leave records live.
    for (int i = 0; i < 2; i++) {
        TmpNode *n = newtmpnode();
        n->name = txt("node");
        n->label = txt("label");
        n->next = l->nodes;
        l->nodes = n;
        TmpTrans *e = newtmptrans();
        e->next = l->edges;
        l->edges = e;
        Transition *t = newtrans();
        t->event = ident("e");
        t->bendpts = newgfxarrowpt();
        // Transitions and flows are chained here by nextout, while nodes and edges use next. No
        // scope list is set up, so the release has to follow nextout to find the second entry.
        t->nextout = l->transitions;
        l->transitions = t;
        DataFlow *f = newdataflow();
        f->label = txt("d");
        f->bendpts = newgfxarrowpt();
        f->nextout = l->dataflows;
        l->dataflows = f;
    }
    FreeTmpLayoutData(l);
    // FreeTmpLayoutData() releases only the contents. The layout record itself is freed here,
    // through the address of the pointer, and would otherwise count as lost.
    Free("test", &l, __LINE__);
    CheckFreeMems();
    EXPECT_NE(cap.text().find("no memory lost"), std::string::npos) << cap.text();
}

}  // namespace
