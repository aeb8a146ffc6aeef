// The chart reader over the fixture charts: blocks, the state tree and its
// levels, waiting states, arrows through connectors into transitions, and
// the failures that make a load give no chart.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chartlib/activity.h"
#include "chartlib/alloc.h"
#include "chartlib/blocks.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/item.h"
#include "chartlib/labelscan.h"
#include "chartlib/reader.h"
#include "chartlib/search.h"
#include "genchart.h"

namespace {

// WF_FIXTURES has to be a string that names the fixture root, set from outside this code. The
// result is a temporary in the callers, which use its c_str() within the same full expression,
// while the string still lives.
std::string fixture(const char *name) { return std::string(WF_FIXTURES) + "/charts/" + name; }

// Collects what the chart library writes to its error stream.
class Messages {
  public:
    // The stream is a global, so the newest object takes over all output. A test may create a
    // second one while the first still lives: the first keeps what it has collected so far and
    // gets nothing more. Create it before the load whose messages are wanted.
    Messages() : f_(tmpfile()) {
        errfile = f_;
        chart_flex_debug = 0;  // as the engine sets it before any load
    }
    // The global is cleared before the file is closed, so that the library is not left with a
    // pointer to a closed stream. After this nothing collects until another object is made, even
    // if an older one is still in scope.
    ~Messages() {
        errfile = nullptr;
        fclose(f_);
    }
    // Gives everything written since the constructor, not just what is new since the last call.
    // The read goes on until fread returns 0, which leaves the stream at its end; C allows a
    // switch from reading back to writing there, so later messages are appended and a test may
    // look at the text between loads.
    std::string text() {
        fflush(f_);
        rewind(f_);
        std::string s;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f_)) > 0) s.append(buf, n);
        return s;
    }
    // A plain substring search over the whole text. Many callers begin the part with a line feed,
    // which pins it to the start of a line, and leave out numbers or paths that may vary.
    bool has(const std::string &part) { return text().find(part) != std::string::npos; }

  private:
    // Owned by this object: opened in the constructor and closed in the destructor. tmpfile()
    // removes the file by itself once it is closed.
    FILE *f_;
};

// Loads a fixture that must be a statechart. A failed load is passed on as null instead of being
// reported here, so that the caller's ASSERT_NE can print the messages it collected.
SChart *loadsc(const char *name) {
    Chart *c = buildchart(fixture(name).c_str());
    if (!c) return nullptr;
    EXPECT_EQ(c->type, CT_STATECHART);
    return static_cast<SChart *>(c);
}

// Names of the states at one depth, in the order of the level's own list (nextdepth). The order is
// part of what the tests compare, because lookups by name depend on it; a depth without a level
// gives an empty vector.
std::vector<std::string> levelnames(SChart *c, int depth) {
    std::vector<std::string> names;
    for (StateLevel *l = c->statelevels; l; l = l->next)
        if (l->depth == depth)
            for (State *s = l->first; s; s = s->nextdepth) names.push_back(s->name);
    return names;
}

// Follows the brother links (next), not the level links (nextdepth) that levelnames() uses, so the
// two helpers check two separate chains through the same states.
std::vector<std::string> sons(State *s) {
    std::vector<std::string> names;
    for (State *x = s->son; x; x = x->next) names.push_back(x->name);
    return names;
}

// Prints the parsed event, condition and action back to text. Comparing this string checks the
// trees the transition holds, including conditions joined from several arrows, and not the label
// text of one arrow.
std::string label(Transition *t) { return printlabelparts(t->event, t->cond, t->action); }

// Every transition of the chart, from the scoped lists of all states.
std::vector<Transition *> transitions(SChart *c) {
    // Goes over the scope lists, so a transition shows up here if it was hung under some state as
    // its scope. The tests compare the size of the result with the expected number of transitions,
    // which would also expose one that is listed twice.
    std::vector<Transition *> all;
    for (StateLevel *l = c->statelevels; l; l = l->next)
        for (State *s = l->first; s; s = s->nextdepth)
            for (Transition *t = s->scopetrans; t; t = t->nextscope) all.push_back(t);
    return all;
}

// A transition's ends are untyped pointers, so the caller has to say whether this one is a State
// or a Connector. A wrong flag would read the name from the wrong kind of record; find() derives
// the flag from the type bits.
const char *endname(void *end, bool state) {
    return state ? static_cast<State *>(end)->name : static_cast<Connector *>(end)->name;
}

// Returns the first transition whose two end names match, or null. Names are compared without
// their path, so in a chart with two states of one name the caller has to check the target pointer
// as well.
Transition *find(SChart *c, const char *from, const char *to) {
    for (Transition *t : transitions(c)) {
        // The type says what the ends are: a default starts at a connector, a termination ends at
        // one, and CONN2CONN has connectors at both ends. Bits are tested instead of comparing for
        // equality because TT_OTHERWISE may be added: WORK -> IDLE of DEFAULTS_SC has
        // TT_STATE2STATE + TT_OTHERWISE and still has states at both ends.
        bool fromstate = !(t->type & (TT_DEFAULT | TT_CONN2CONN));
        bool tostate = !(t->type & (TT_TERMINATION | TT_CONN2CONN));
        if (strcmp(endname(t->source, fromstate), from) == 0 && strcmp(endname(t->target, tostate), to) == 0)
            return t;
    }
    return nullptr;
}

TEST(ReaderBlocks, HeadAndDataItems) {
    Messages m;
    SChart *c = loadsc("BLOCKS_SC");
    ASSERT_NE(c, nullptr) << m.text();
    EXPECT_STREQ(c->name, "BLOCKS_SC");
    EXPECT_EQ(c->usage, CU_REGULAR);
    EXPECT_STREQ(c->created, "12-MAR-1999 10:11:12");
    EXPECT_STREQ(c->creator, "corvel");
    EXPECT_STREQ(c->modified, "13-MAR-1999 09:00:00");
    // The mask picks out the two flags under test, so that other bits in the field do not matter.
    EXPECT_EQ(c->flags & (CF_FROMFILE | CF_LAYOUT), CF_FROMFILE | CF_LAYOUT);

    // Sorted by name; the two GO items in reading order.
    struct {
        // One row for each expected item, in list order. The duplicate GO is listed twice on
        // purpose: two blocks of the same name stay two items and are not merged.
        const char *name;
        int kind;
    } want[] = {{"COUNT", DK_INTEGER}, {"CUSTOMER", DK_STRING}, {"FLAG", DK_CONDITION}, {"GO", DK_EVENT},
                {"GO", DK_EVENT},      {"ORDER_INFO", DK_INFOFLOW}, {"RATE", DK_REAL}, {"READY", DK_CONDITION}};
    // The list is walked in step with the table. The ASSERT_NE in the loop stops before a null is
    // followed if the list is too short, and the check after the loop finds a list that is too
    // long.
    Dataitem *d = c->dataitems;
    for (const auto &w : want) {
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->name, w.name);
        EXPECT_EQ(d->kind, w.kind) << w.name;
        EXPECT_EQ(d->homechart, c);
        d = d->next;
    }
    EXPECT_EQ(d, nullptr);
    // The search gives the first of the two equal names, so the second GO is reached through next.
    // This works because equal names are neighbours in the sorted list and keep their reading
    // order.
    Dataitem *go1 = search_dataitem(c, "GO");
    EXPECT_EQ(go1->datastruct, DI_SINGLE);  // only the first GO has a data_structure line
    EXPECT_EQ(go1->next->datastruct, 0);
    // The data type is held apart from the data structure, so the DI_SINGLE here does not come
    // from the data_structure line checked above.
    EXPECT_EQ(go1->datatype, DI_SINGLE);

    Dataitem *ready = search_dataitem(c, "READY");
    ASSERT_NE(ready->definition, nullptr);
    // The definition is stored as a parsed tree; item2string() turns it back into text for the
    // comparison.
    EXPECT_STREQ(item2string(ready->definition, 0), "COUNT>3 AND NOT FLAG");
    // An empty line inside a definition is reported and passed over. The checks above show that
    // the load goes on and the definition is still complete.
    EXPECT_TRUE(m.has("\nreaddefinitionblock(READY): empty input line ignored\n"));
    EXPECT_EQ(search_dataitem(c, "FLAG")->definition, nullptr);

    Dataitem *info = search_dataitem(c, "ORDER_INFO");
    ASSERT_NE(info->members, nullptr);
    EXPECT_STREQ(info->members->name, "COUNT");  // newest first
    EXPECT_STREQ(info->members->next->name, "CUSTOMER");
    EXPECT_EQ(info->members->next->next, nullptr);

    // The skipped blocks made no state; only the two states of the file.
    EXPECT_EQ(search_state(c, "NOT_A_STATE"), nullptr);
    // The DIAGRAM state bears the chart's name and makes up level 0 alone; the states drawn in the
    // chart start at level 1.
    EXPECT_EQ(levelnames(c, 0), std::vector<std::string>{"BLOCKS_SC"});
    EXPECT_EQ(levelnames(c, 1), std::vector<std::string>{"MAIN"});
    // These counters are globals of the library and not fields of the chart. The eventnum of 2
    // matches the two GO items, so both are counted although their names are equal.
    EXPECT_EQ(notenum, 1);
    EXPECT_EQ(occurrencenum, 1);
    EXPECT_EQ(eventnum, 2);
    EXPECT_EQ(schartnum, 1);
}

TEST(ReaderStates, TreeLevelsAndWaitingStates) {
    Messages m;
    SChart *c = loadsc("STATES_SC");
    ASSERT_NE(c, nullptr) << m.text();
    State *top = c->topstate;
    ASSERT_NE(top, nullptr);
    EXPECT_STREQ(top->name, "STATES_SC");
    EXPECT_EQ(top->depth, 0);
    // States whose parent has not been read yet are parked in this list. An empty list after the
    // load means that all of them found their place in the tree.
    EXPECT_EQ(c->waiting, nullptr);

    EXPECT_EQ(sons(top), (std::vector<std::string>{"A", "F"}));
    State *a = search_state(c, "A");
    EXPECT_EQ(sons(a), (std::vector<std::string>{"B", "C", "H"}));
    // Each parent's sons stay together in file order; a parent's first son
    // goes to the front of its level.
    EXPECT_EQ(levelnames(c, 1), (std::vector<std::string>{"A", "F"}));
    EXPECT_EQ(levelnames(c, 2), (std::vector<std::string>{"B", "C", "H"}));
    // G waited for H and was placed late, yet it stands first: it is H's first son, and a first
    // son goes to the front of its level instead of the end.
    EXPECT_EQ(levelnames(c, 3), (std::vector<std::string>{"G", "E", "D"}));
    for (int depth = 0; depth <= 3; depth++)
        for (StateLevel *l = c->statelevels; l; l = l->next)
            for (State *s = l->first; s; s = s->nextdepth) {
                // A state's own depth and that of the level it hangs in are stored separately and
                // must agree. For states that had to wait this shows that the depth was set when
                // they were placed.
                EXPECT_EQ(s->depth, l->depth) << s->name;
                if (s->nextdepth) {
                    // The level list is linked both ways. Inserting at the front or in the middle
                    // of a level must mend the back link of the neighbour too, which this checks
                    // for each pair.
                    EXPECT_EQ(s->nextdepth->prevdepth, s);
                }
                EXPECT_EQ(s->homechart, c);
            }

    State *g = search_state(c, "G");
    EXPECT_EQ(g->parent, search_state(c, "H"));  // waited for H, which came later
    // H has depth 2, so G gets 3. The depth cannot be known while G waits and follows from the
    // parent at the moment of placing.
    EXPECT_EQ(g->depth, 3);

    // Leaves become BASIC; states with sons keep their type.
    EXPECT_EQ(a->type, ST_AND);
    EXPECT_EQ(search_state(c, "D")->type, ST_BASIC);
    EXPECT_EQ(search_state(c, "F")->type, ST_BASIC);
    EXPECT_EQ(search_state(c, "B")->type, ST_OR);

    EXPECT_DOUBLE_EQ(top->box.origin.x, 0);
    EXPECT_DOUBLE_EQ(top->box.extent.x, 1000);
    EXPECT_DOUBLE_EQ(top->box.extent.y, 800);
    EXPECT_DOUBLE_EQ(top->namepos.x, 10.5);
    EXPECT_DOUBLE_EQ(top->namepos.y, -20);
    EXPECT_DOUBLE_EQ(c->box.extent.x, 1000);  // the chart's box is its top state's
    State *f = search_state(c, "F");
    EXPECT_DOUBLE_EQ(f->box.origin.x, 1000000.0);
    // A negative extent is kept with its sign; the box is not turned round to make the size
    // positive.
    EXPECT_DOUBLE_EQ(f->box.extent.y, -2000000.0);

    // Three points of an "and line": two separator lines, newest first.
    ASSERT_NE(a->andlines, nullptr);
    ASSERT_NE(a->andlines->next, nullptr);
    // With points at y = 100, 400 and 700 the lines run 100 to 400 and 400 to 700, each point
    // between two lines ending one and starting the next. New lines go to the front of the list,
    // so the head is the one from 400 to 700 and the line starting at 100 comes second.
    EXPECT_DOUBLE_EQ(a->andlines->line.start.y, 400);
    EXPECT_DOUBLE_EQ(a->andlines->line.end.y, 700);
    EXPECT_DOUBLE_EQ(a->andlines->next->line.start.y, 100);
    EXPECT_EQ(a->andlines->next->next, nullptr);

    State *d = search_state(c, "D");
    // The text is kept with its ";;" separator, and the reactions are also parsed into a list:
    // GO/COUNT:=1 and STOP/COUNT:=0 give the two entries that the next lines require.
    EXPECT_STREQ(d->srtext, "GO/COUNT:=1;;STOP/COUNT:=0");
    ASSERT_NE(d->statreacts, nullptr);
    ASSERT_NE(d->statreacts->next, nullptr);

    // The second line of the message holds the number of the state. It is checked in two parts,
    // before and after the number, so that the test does not depend on its value.
    EXPECT_TRUE(m.has("\nreadstateblock(E): unknown keyword 'colour' ignored\n  [state #"));
    EXPECT_TRUE(m.has(" (E)]\n"));
}

// Arrows that meet in a connector are joined into transitions from state to state, one for each
// way through. The test follows the label, the geometry and the counters of such paths, and then
// what is left of the arrows themselves.
TEST(ReaderArrows, JunctionAndConditionPathsBecomeTransitions) {
    Messages m;
    SChart *c = loadsc("JUNCTION_SC");
    ASSERT_NE(c, nullptr) << m.text();
    Transition *ab = find(c, "A", "B");
    Transition *ad = find(c, "A", "D");
    ASSERT_NE(ab, nullptr);
    ASSERT_NE(ad, nullptr);
    // Both paths out of A share e[x] and then part at the connector: one adds [y]/z, the other
    // [w]. Conditions met along a path are joined with AND, and the action z stays with the branch
    // to B.
    EXPECT_EQ(label(ab), "e[x AND y]/z");
    EXPECT_EQ(label(ad), "e[x AND w]");
    EXPECT_EQ(ab->type, TT_STATE2STATE);
    State *main = search_state(c, "MAIN");
    EXPECT_EQ(ab->scope, main);

    // Geometry: start and first angles from the arrow into the connector,
    // end and second angles from the arrow out of it, the connector point
    // between the bend points of both.
    EXPECT_DOUBLE_EQ(ab->gfx.start.x, 10);
    EXPECT_DOUBLE_EQ(ab->gfx.end.x, 90);
    EXPECT_DOUBLE_EQ(ab->gfx.angles[0][0], 0.5);
    EXPECT_DOUBLE_EQ(ab->gfx.angles[1][1], 5);
    std::vector<double> bends;
    for (GfxArrowPt *p = ab->bendpts; p; p = p->next) bends.push_back(p->pt.x);
    // The path bends at 20 before the connector and at 70 after it. The 50 between them is the
    // connector's own position, checked for J at the end of this test, so the drawn line still
    // passes through the point where J was.
    EXPECT_EQ(bends, (std::vector<double>{20, 50, 70}));
    EXPECT_DOUBLE_EQ(ab->labelpos.x, 30);

    Transition *two = find(c, "A2", "B2");
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(label(two), "[p AND q AND r]");
    // AND nodes are binary: son is the left operand and son->next the right one. A third condition
    // therefore wraps the first two, and r hangs on the right of the outer node.
    ASSERT_EQ(two->cond->type, IT_AND);  // (p and q) and r
    EXPECT_EQ(two->cond->son->type, IT_AND);
    EXPECT_STREQ(two->cond->son->next->text, "r");

    Transition *cond = find(c, "A3", "B3");
    ASSERT_NE(cond, nullptr);
    EXPECT_EQ(label(cond), "f[k]");

    // The arrow into the JOINT connector and those into and out of the
    // other connectors are gone; DEF -> A is the default entry.
    Transition *def = find(c, "DEF", "A");
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->type, TT_DEFAULT);
    EXPECT_EQ(main->defaultson, search_state(c, "A"));
    EXPECT_EQ(main->defaulttrans, def);
    // The five are A -> B, A -> D, A2 -> B2, A3 -> B3 and DEF -> A. A partial path left over as a
    // transition of its own would raise the number.
    EXPECT_EQ(transitions(c).size(), 5u);
    for (Arrow *a = c->arrows; a; a = a->next) {
        EXPECT_NE(search_state(c, a->target), nullptr) << a->source << "->" << a->target;
        // The label parts have one owner. Once the transition has them the arrow's pointer is
        // null, so releasing both records does not release the parts twice.
        EXPECT_EQ(a->event, nullptr);  // handed over to the transition
    }
    State *a = search_state(c, "A");
    // The counters count transitions: A -> B and A -> D leave A, and the default DEF -> A enters
    // it.
    EXPECT_EQ(a->outcnt, 2);
    EXPECT_EQ(a->incnt, 1);
    EXPECT_EQ(search_connector(c, "J")->pos.x, 50);
    EXPECT_EQ(search_connector(c, "J")->pos2.y, 60);
}

// Covers the arrows that need no joining, where each arrow becomes one transition. What differs is
// the kind of its ends, which sets the type, and the state that becomes its scope.
TEST(ReaderArrows, DefaultsTerminationSelfLoopsAndOtherwise) {
    Messages m;
    SChart *c = loadsc("DEFAULTS_SC");
    ASSERT_NE(c, nullptr) << m.text();
    State *top = c->topstate, *main = search_state(c, "MAIN"), *idle = search_state(c, "IDLE"),
          *work = search_state(c, "WORK");
    EXPECT_EQ(top->defaultson, main);
    EXPECT_EQ(main->defaultson, idle);
    EXPECT_EQ(work->defaultson, search_state(c, "W1"));

    Transition *back = find(c, "WORK", "IDLE");
    ASSERT_NE(back, nullptr);
    // OTHERWISE is a bit added to the basic type and not a type of its own. Code that tests the
    // type for equality has to allow for it, while find() tests single bits.
    EXPECT_EQ(back->type, TT_STATE2STATE + TT_OTHERWISE);
    EXPECT_EQ(find(c, "IDLE", "WORK")->type, TT_STATE2STATE);

    EXPECT_EQ(find(c, "IDLE", "IDLE")->scope, main);  // leaf self-loop: the parent
    EXPECT_EQ(find(c, "WORK", "WORK")->scope, work);  // a state with sons: itself

    Transition *quit = find(c, "WORK", "T");
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->type, TT_TERMINATION);
    EXPECT_EQ(quit->scope, main);
    // The scope lies one level above the state that is entered: a default into MAIN belongs to the
    // top state, as the one into IDLE belongs to MAIN.
    EXPECT_EQ(find(c, "D0", "MAIN")->scope, top);

    // No expansion: the arrows are numbered in list order, the newest
    // (last read) first.
    EXPECT_EQ(quit->number, 1);
    EXPECT_EQ(find(c, "D0", "MAIN")->number, 8);
    // Three defaults (into MAIN, IDLE and W1), IDLE -> WORK, WORK -> IDLE, the two self-loops and
    // WORK -> T make eight. The first arrow read stands last in the list and so gets number 8.
    EXPECT_EQ(c->transcnt, 8);

    // The three are WORK -> IDLE, WORK -> WORK and WORK -> T. A self-loop counts on both sides, so
    // WORK -> WORK is also one of the two that enter, next to IDLE -> WORK.
    EXPECT_EQ(work->outcnt, 3);
    EXPECT_EQ(work->incnt, 2);
    // The default entry, WORK -> IDLE and the self-loop of IDLE all enter this state; a default
    // counts like any other transition.
    EXPECT_EQ(idle->incnt, 3);
    int out = 0;
    for (Transition *t = work->outtrans; t; t = t->nextout) out++;
    // The list linked by nextout must be as long as the counter says, since the two are kept
    // separately.
    EXPECT_EQ(out, 3);
}

TEST(ReaderArrows, DiagramConnectorWithoutSubchart) {
    Messages m;
    // transnum is a global that runs on from load to load, so its value is saved before the load
    // and the checks below are relative to it.
    int before = transnum;
    SChart *c = loadsc("DIAGRAM_SC");
    ASSERT_NE(c, nullptr) << m.text();
    // A path through a DIAGRAM connector is reported because of its layout, but the load does not
    // fail and the transition A -> B is still made.
    EXPECT_TRUE(m.has("\nbuildarrow_rek(): DIAGRAM connector DP causes bad layout\n"));
    State *a = search_state(c, "A");
    ASSERT_NE(a->outtrans, nullptr);
    Transition *t = a->outtrans;
    EXPECT_EQ(t->target, search_state(c, "B"));
    EXPECT_EQ(t->type, TT_STATE2STATE);
    EXPECT_EQ(t->event, nullptr);
    EXPECT_EQ(t->cond, nullptr);
    // The transition takes the counter's old value and the counter then moves on by one, so
    // numbers are handed out without gaps here.
    EXPECT_EQ(t->number, before);
    EXPECT_EQ(transnum, before + 1);
    EXPECT_EQ(t->scope, search_state(c, "MAIN"));
    EXPECT_EQ(a->outcnt, 0);  // made at once, not counted
    // The label is the quoted part of the connector's type line, as in "type : DIAGRAM 'Y'",
    // stored without the quotes. It is what pairs connectors across charts, while DP is just the
    // connector's name.
    EXPECT_STREQ(search_connector(c, "DP")->diaglabel, "Y");
    EXPECT_EQ(c->arrows, nullptr);  // both arrows led into or out of the connector

    // The sub-chart of EMB is read whole with the host.
    State *emb = search_state(c, "EMB");
    ASSERT_NE(emb->subchart, nullptr);
    EXPECT_STREQ(emb->subchartname, "SUB_SC");
    EXPECT_EQ(emb->type, ST_OR);
    EXPECT_EQ(search_state(c, "SUB_SC"), emb);  // found by its sub-chart name too
    SChart *sub = static_cast<SChart *>(emb->subchart);
    EXPECT_STREQ(sub->name, "SUB_SC");
    // The sub-chart has been through a load of its own, so its states already have their
    // transitions when the host is complete.
    EXPECT_NE(search_state(sub, "S1")->outtrans, nullptr);
}

// Connectors may lead back to one another. The search for paths must stop when it meets a
// connector it has already passed, or it would never end; it reports the cycle and still keeps the
// ways that lead out of it.
TEST(ReaderArrows, ConnectorCycleIsReported) {
    Messages m;
    SChart *c = loadsc("CYCLE_SC");
    ASSERT_NE(c, nullptr) << m.text();
    EXPECT_TRUE(m.has("\nbuildarrow_rek(): connector cycle through 'J1' not followed\n"));
    Transition *ab = find(c, "A", "B");
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(label(ab), "e[p AND r]");
    // The loop adds no second transition: A -> B exists once, with the conditions p and r of the
    // direct way.
    EXPECT_EQ(transitions(c).size(), 1u);
}

// Chart files written for one test each into a directory of their own.
class ReaderFiles : public testing::Test {
  protected:
    // mkdtemp() writes the final name over the XXXXXX, so the template has to be a local array and
    // not a string literal. A fatal failure here makes gtest skip the test body, so no test writes
    // files without its directory.
    void SetUp() override {
        char tmpl[] = "/tmp/readertestXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    // Removes the directory with all that the test wrote. The tests load their charts completely
    // before they end, so no file is needed any longer.
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    // An existing file of the same name is overwritten. The unnamed stream is destroyed, and so
    // flushed and closed, at the end of its statement, which means the file is complete when the
    // path is returned. Sub-charts are written beside the host that names them in its "is" line.
    std::string write(const std::string &name, const std::string &text) {
        std::string path = dir_ + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    // Each text, written as a chart file, gives no chart and its message
    // (PATH in the message stands for the file's path).
    struct Failure {
        // Printed when a check fails, since all cases run through the same few lines and the line
        // number alone would not tell them apart.
        const char *what;
        std::string text;
        // Searched as a part of the output and not compared as a whole, so it may end before a
        // piece that varies, such as a path.
        const char *message;
    };
    // The file name is the same for each case, so a case must not need a file called T_XC of its
    // own. The checks are not fatal: one failing case does not hide those after it.
    void expectfailures(const std::vector<Failure> &cases) {
        for (const auto &c : cases) {
            std::string path = write("T_XC", c.text);
            std::string want = c.message;
            // Replaces the first PATH only. The directory is made anew for each test, so the real
            // path cannot be written into the table.
            size_t at = want.find("PATH");
            if (at != std::string::npos) want.replace(at, 4, path);
            // A new object for each case, so that a message left by an earlier case cannot satisfy
            // this one.
            Messages m;
            // What the load prints to standard output is caught and thrown away. gtest allows one
            // such capture at a time, so it has to be ended before the next case starts.
            testing::internal::CaptureStdout();
            EXPECT_EQ(buildchart(path.c_str()), nullptr) << c.what;
            testing::internal::GetCapturedStdout();
            EXPECT_TRUE(m.has(want)) << c.what << "\n--- got:\n" << m.text();
            // Besides its own message, each failure ends in the general one. This shows that the
            // error in the block was carried up to buildchart() and not just printed.
            EXPECT_TRUE(m.has("chart not loaded\n")) << c.what;
        }
    }
    std::string dir_;
};

const char *HEAD =
    "dump\nheader\nchart : T_SC\nname : T_SC\ntype : STATECHART\nend chart\n"
    "state : T_SC\nname : T_SC\ntype : DIAGRAM\nend state\n"
    "state : M\nname : M\ntype : OR\nparent : T_SC\nend state\n";
// The same frame for an activity chart: T_AC on top and the internal activity M below it, so that
// appended activities can use "parent : M".
const char *ACHEAD =
    "dump\nheader\nchart : T_AC\nname : T_AC\ntype : ACTIVITY_CHART\nend chart\n"
    "activity : T_AC\nname : T_AC\ntype : DIAGRAM\nend activity\n"
    "activity : M\nname : M\ntype : INTERNAL\nparent : T_AC\nend activity\n";
// The module frame has a top module and nothing below it, so appended modules name T_MC as their
// parent.
const char *MCHEAD =
    "dump\nheader\nchart : T_MC\nname : T_MC\ntype : MODULE_CHART\nend chart\n"
    "module : T_MC\nname : T_MC\ntype : DIAGRAM\nend module\n";

// Each case adds one faulty block to a frame that loads by itself, so the message can come from
// nothing else. Cases that test the chart block write it out in full instead. A message says [no
// name] or [no source] when the block fails before that line has been read.
TEST_F(ReaderFiles, FailedLoadsGiveNoChart) {
    // Order within a block matters: "is" needs the type read before it, and "parent" may come
    // once. A state may name a parent that comes later and wait for it, but a connector may not,
    // so LATER fails at once. In the last case Y is a son of the AND state X; all sons of an AND
    // state are entered together, so a default that picks one of them has no meaning.
    expectfailures({
        {"one number on a coordinate line", std::string(HEAD) + "state : X\nname : X\nparent : M\n"
                                                                "graphics coordinates :\n12\nend state\n",
         "\nreadstateblock(X): coordinate line '12' does not hold two numbers\n"},
        {"is without a colon", std::string(HEAD) + "state : X\nname : X\ntype : OR\nparent : M\nis : SUB\nend state\n",
         "\nreadstateblock(X): 'is' value 'SUB' has no colon\n"},
        {"is before the type", std::string(HEAD) + "state : X\nname : X\nis : SUB: OFFPAGE\nend state\n",
         "\nreadstateblock(X): no type for external chart <SUB>\n"},
        {"binding with two words",
         std::string(HEAD) + "state : X\nname : X\ntype : OR\nparent : M\nis : NOFILE: GENERIC\nbinding : P EVENT\nend state\n",
         "\nreadstateblock(X): binding 'P EVENT' needs a formal name, a kind and an actual name\n"},
        {"binding in a regular state", std::string(HEAD) + "state : X\nname : X\nbinding : P EVENT Q\nend state\n",
         "\nreadstateblock(X): unexpected binding in regular state\n"},
        {"illegal state type", std::string(HEAD) + "state : X\nname : X\ntype : XOR\nend state\n",
         "\nreadstateblock(X): illegal state type\n"},
        {"two DIAGRAM states", std::string(HEAD) + "state : X\nname : X\ntype : DIAGRAM\nend state\n",
         "\nadd_state(): more than one DIAGRAM state\n"},
        {"double parent", std::string(HEAD) + "state : X\nname : X\nparent : M\nparent : M\nend state\n",
         "\nreadstateblock(X): double 'parent' keyword\n"},
        {"end of file inside a block", std::string(HEAD) + "state : X\nname : X\n",
         "\nbuildchart(PATH): state block of line 16 failed, chart not loaded\n"},
        {"unknown top keyword", std::string(HEAD) + "colour : red\n", "\nbuildchart(T_SC): keyword 'colour' unknown\n"},
        {"keyword missing", std::string(HEAD) + "stray text\n", "\nbuildchart(T_SC): keyword missing: stray text\n"},
        {"second chart block", std::string(HEAD) + "chart : T2\nname : T2\nend chart\n",
         "\nbuildchart(T_SC): more than one chartblock, stm file corrupt?\n"},
        {"block before the chart block", "dump\nheader\nstate : X\nname : X\nend state\n",
         "\nbuildchart([no chartblock]): 'state' block before the chart block\n"},
        {"unknown chart type", "dump\nheader\nchart : T\nname : T\ntype : MODULE_CHART2\nend chart\n",
         "\nreadchartblock(T): unknown type 'MODULE_CHART2'\n"},
        {"chart without type", "dump\nheader\nchart : T\nname : T\nend chart\n",
         "\nbuildchart(T): unexpected chart type\n"},
        {"empty line in the chart block", "dump\nheader\nchart : T\nname : T\n\nend chart\n",
         "\nreadchartblock(T): missing keyword\n"},
        {"parameter in a regular chart", "dump\nheader\nchart : T\nname : T\nparameter : P EVENT IN\nend chart\n",
         "\nreadchartblock(T): unexpected parameter P EVENT IN in regular chart\n"},
        {"parameter with two words", "dump\nheader\nchart : T\nusage : GENERIC\nparameter : P EVENT\nend chart\n",
         "\nreadchartblock([no name]): parameter 'P EVENT' needs a name, a kind and a mode\n"},
        {"parameter of unknown mode", "dump\nheader\nchart : T\nusage : GENERIC\nparameter : P EVENT INOUT\nend chart\n",
         "\nreadchartblock([no name]): unknown mode INOUT for parameter P\n"},
        {"double data type in an event", std::string(HEAD) + "event : E\nname : E\ndata_type : SINGLE\ndata_type : SINGLE\nend event\n",
         "\nreadeventblock(E): double 'data type' keyword\n"},
        {"double data type in a data item",
         std::string(HEAD) + "data_item : E\nname : E\ndata_type : INTEGER\ndata_type : REAL\nend data_item\n",
         "\nreaddataitemblock(E): double 'data_type' keyword\n"},
        {"unsupported data type", std::string(HEAD) + "condition : E\nname : E\ndata_type : ARRAY\nend condition\n",
         "\nreadconditionblock(E): unsupported data type 'ARRAY'\n"},
        {"arrow source without a blank",
         std::string(HEAD) + "arrow : 1\ntype : TRANSITION\nsource : M\ntarget : M STATE\nend arrow\n",
         "\nreadarrowblock([no source]->[no target]): 'source' value 'M' needs a name and a blank\n"},
        {"arrow without target", std::string(HEAD) + "arrow : 1\ntype : TRANSITION\nsource : M STATE\nend arrow\n",
         "\nbuildchart(PATH): arrow block of line 16 failed, chart not loaded\n"},
        {"connector parent not read yet",
         std::string(HEAD) + "connector : C\nname : C\ntype : JUNCTION\nparent : LATER\nend connector\n",
         "\nreadconnectorblock(C): parent 'LATER' not found\n"},
        {"connector of unknown keyword", std::string(HEAD) + "connector : C\nname : C\ncolour : red\nend connector\n",
         "\nreadconnectorblock(C): unknown keyword 'colour'\n"},
        {"connector without parent", std::string(HEAD) + "connector : C\nname : C\ntype : JUNCTION\nend connector\n",
         "\nProblem!\n"},
        {"default in an AND state",
         std::string(HEAD) + "state : X\nname : X\ntype : AND\nparent : M\nend state\n"
                             "state : Y\nname : Y\ntype : OR\nparent : X\nend state\n"
                             "connector : D\nname : D\ntype : DEFAULT\nparent : X\nend connector\n"
                             "arrow : 1\ntype : TRANSITION\nsource : D CONNECTOR\ntarget : Y STATE\nend arrow\n",
         "\nconsumearrowlist(): default state only valid inside OR state (Y)\n"},
    });
}

// A chart that reaches itself through its sub-charts would be read without end. The load is
// refused instead, for the inner chart and so for the host too, unlike a sub-chart whose file
// cannot be opened, which just leaves the state without one.
TEST_F(ReaderFiles, ChartsThatNameThemselvesAreRefused) {
    for (const char *name : {"SELF_SC", "CYCLE_A_SC"}) {
        Messages m;
        EXPECT_EQ(buildchart(fixture(name).c_str()), nullptr) << name;
        EXPECT_TRUE(m.has("): chart names itself, load refused\n")) << m.text();
        // The state that names the sub-chart is reported as well, so the place of the loop can be
        // found. The chart's name after the bracket is left open because it differs between the
        // two fixtures.
        EXPECT_TRUE(m.has("\nreadstateblock(INNER): sub-chart <")) << m.text();
    }
}

// Four ways of having nothing to read, each with its own outcome: a file that does not exist, no
// name at all, a file without blocks, and a sub-chart that is not there.
TEST_F(ReaderFiles, MissingFilesAndEmptyFiles) {
    {
        Messages m;
        std::string path = dir_ + "/NONE";
        EXPECT_EQ(buildchart(path.c_str()), nullptr);
        // The second line carries the system's own text for the error, so it expects the wording
        // for ENOENT.
        EXPECT_TRUE(m.has("Konnte File nicht oeffnen: " + path + "\nFehler :No such file or directory\n"));
    }
    {
        Messages m;
        EXPECT_EQ(buildchart(nullptr), nullptr);
        EXPECT_EQ(m.text(), "\nbuildchart(): no chart name\n");
    }
    {
        Messages m;
        EXPECT_EQ(buildchart(write("EMPTY", "dump\nheader\n\n").c_str()), nullptr);
        // A file that ends after its header gives no chart but is not an error: not a word is
        // written, so the caller has to look at the returned null.
        EXPECT_EQ(m.text(), "");
    }
    {
        // A sub-chart whose file is missing leaves the state without one.
        Messages m;
        std::string text = std::string(HEAD) + "state : X\nname : X\ntype : OR\nparent : M\nis : NOFILE: OFFPAGE\nend state\n";
        SChart *c = static_cast<SChart *>(buildchart(write("T_SC", text).c_str()));
        ASSERT_NE(c, nullptr) << m.text();
        State *x = search_state(c, "X");
        EXPECT_EQ(x->subchart, nullptr);
        // X was declared OR, but without a sub-chart and without sons it is a leaf, and leaves
        // become BASIC. The host chart is complete in all other respects.
        EXPECT_EQ(x->type, ST_BASIC);
        EXPECT_TRUE(m.has("Konnte File nicht oeffnen: NOFILE\n"));
    }
}

// Rewrites a fixture with the line ends of another system and without the last one. The result
// must be the same chart, so the number of transitions and the joined label are those of the
// JUNCTION_SC test.
TEST_F(ReaderFiles, CarriageReturnsAndMissingLastLineEnd) {
    std::ifstream in(fixture("JUNCTION_SC"));
    std::stringstream crlf;
    std::string line;
    while (std::getline(in, line)) crlf << line << "\r\n";
    std::string text = crlf.str();
    // Each line was given two characters, \r and \n, so cutting two removes exactly the last line
    // end and leaves the text of the line whole.
    text.resize(text.size() - 2);  // "end arrow" without its line end
    Messages m;
    SChart *c = static_cast<SChart *>(buildchart(write("JUNCTION_SC", text).c_str()));
    ASSERT_NE(c, nullptr) << m.text();
    EXPECT_EQ(transitions(c).size(), 5u);
    EXPECT_EQ(label(find(c, "A", "B")), "e[x AND y]/z");
}

TEST_F(ReaderFiles, WaitingStateWithoutParentStaysOut) {
    std::string text = std::string(HEAD) + "state : X\nname : X\ntype : OR\nparent : NEVER\nend state\n"
                                            "state : Y\nname : Y\ntype : OR\nparent : M\nend state\n"
                                            "arrow : 1\ntype : TRANSITION\nsource : Y STATE\ntarget : M STATE\nend arrow\n";
    Messages m;
    SChart *c = static_cast<SChart *>(buildchart(write("T_SC", text).c_str()));
    ASSERT_NE(c, nullptr) << m.text();
    // A state whose parent never comes is reported, but the chart is still returned. Code that
    // walks the tree will not meet such a state.
    EXPECT_TRUE(m.has("\n***Serious problem: cannot empty waiting states!\n"));
    ASSERT_NE(c->waiting, nullptr);
    // The state stays in the waiting list and keeps the name of the parent it looked for. It is in
    // no level list, which is why the search below does not find it.
    EXPECT_STREQ(c->waiting->name, "X");
    EXPECT_STREQ(c->waiting->parentname, "NEVER");
    EXPECT_EQ(search_state(c, "X"), nullptr);
    // The arrow block comes after the stuck state and is still turned into a transition, so one
    // unplaced state does not hold up the rest of the chart.
    EXPECT_NE(find(c, "Y", "M"), nullptr);
}

TEST_F(ReaderFiles, StatesWaitingBehindOthersArePlacedAtTheEnd) {
    // C waits for B, which waits for A; A's block places B only.  No arrow
    // block follows, so the end of the file must place C.
    std::string text = std::string(HEAD) + "state : B\nname : B\ntype : OR\nparent : A\nend state\n"
                                            "state : C\nname : C\ntype : OR\nparent : B\nend state\n"
                                            "state : A\nname : A\ntype : OR\nparent : M\nend state\n";
    Messages m;
    SChart *c = static_cast<SChart *>(buildchart(write("T_SC", text).c_str()));
    ASSERT_NE(c, nullptr) << m.text();
    EXPECT_EQ(c->waiting, nullptr);
    // The path names each state from A down, so finding it proves the whole chain of parents and
    // not just that some C exists.
    ASSERT_NE(search_state(c, "A.B.C"), nullptr);
    // T_SC is 0, M 1, A 2, B 3 and C 4. The depth is right only if B was placed before C, since it
    // is taken from the parent.
    EXPECT_EQ(search_state(c, "C")->depth, 4);
    EXPECT_EQ(search_state(c, "C")->type, ST_BASIC);
    // States that wait and are then placed are normal and give no message; the warning is kept for
    // those left over at the end.
    EXPECT_EQ(m.text(), "");

    // A parent never read is reported at the end of the file as well.
    Messages m2;
    text = std::string(HEAD) + "state : X\nname : X\ntype : OR\nparent : NEVER\nend state\n";
    ASSERT_NE(buildchart(write("T_SC", text).c_str()), nullptr) << m2.text();
    EXPECT_TRUE(m2.has("\n***Serious problem: cannot empty waiting states!\n")) << m2.text();

    // From here the new object collects, so the warning of the load before cannot be mistaken for
    // one of this load. Activities have a waiting list of their own and go through the same chain.
    Messages m3;
    text = std::string(ACHEAD) + "activity : B\nname : B\ntype : INTERNAL\nparent : A\nend activity\n"
                                 "activity : C\nname : C\ntype : INTERNAL\nparent : B\nend activity\n"
                                 "activity : A\nname : A\ntype : INTERNAL\nparent : M\nend activity\n";
    AChart *ac = static_cast<AChart *>(buildchart(write("T_AC", text).c_str()));
    ASSERT_NE(ac, nullptr) << m3.text();
    EXPECT_EQ(ac->waiting, nullptr);
    ASSERT_NE(search_activity(ac, "C"), nullptr);
    EXPECT_EQ(search_activity(ac, "C")->parent, search_activity(ac, "B"));

    // The third kind of chart, with the same order B, C, A. Here A hangs directly under the top
    // module, as the module frame has no M.
    Messages m4;
    text = std::string(MCHEAD) + "module : B\nname : B\ntype : EXTERNAL\nparent : A\nend module\n"
                                 "module : C\nname : C\ntype : EXTERNAL\nparent : B\nend module\n"
                                 "module : A\nname : A\ntype : EXTERNAL\nparent : T_MC\nend module\n";
    MChart *mc = static_cast<MChart *>(buildchart(write("T_MC", text).c_str()));
    ASSERT_NE(mc, nullptr) << m4.text();
    EXPECT_EQ(mc->waiting, nullptr);
    ASSERT_NE(search_module(mc, "C"), nullptr);
    EXPECT_EQ(search_module(mc, "C")->parent, search_module(mc, "B"));
}

// An activity chart does not belong in a state, nor a statechart in an internal activity. The
// sub-chart is reported and ignored, and the host still loads. X waits for LATER and Y is placed
// at once, so the check must be reached on both ways into the tree.
TEST_F(ReaderFiles, SubchartOfTheWrongTypeIsReportedAlsoWhenPlacedLate) {
    write("SUBAC", std::string(ACHEAD));
    write("SUBSC", std::string(HEAD));
    std::string text = std::string(HEAD) + "state : X\nname : X\ntype : OR\nparent : LATER\nis : SUBAC: OFFPAGE\nend state\n"
                                            "state : LATER\nname : LATER\ntype : OR\nparent : M\nend state\n"
                                            "state : Y\nname : Y\ntype : OR\nparent : M\nis : SUBAC: OFFPAGE\nend state\n";
    Messages m;
    ASSERT_NE(buildchart(write("T_SC", text).c_str()), nullptr) << m.text();
    EXPECT_TRUE(m.has("\nreadstateblock(X): unexpected subchart ignored\n")) << m.text();
    EXPECT_TRUE(m.has("\nreadstateblock(Y): unexpected subchart ignored\n")) << m.text();

    Messages m2;
    // The reverse case. The activity is INTERNAL; one of type CONTROL may have a statechart, as
    // the test after this one shows.
    text = std::string(ACHEAD) + "activity : A\nname : A\ntype : INTERNAL\nparent : M\nis : SUBSC: OFFPAGE\nend activity\n";
    ASSERT_NE(buildchart(write("T_AC", text).c_str()), nullptr) << m2.text();
    EXPECT_TRUE(m2.has("\nreadactivityblock(A): unexpected subchart ignored\n")) << m2.text();
}

TEST_F(ReaderFiles, ControlStatechartOfAnEmbeddedActivityChartKeepsItsDataItems) {
    // WC's statechart compares S with T, both declared only in SAC; after
    // SAC is embedded in P it looks names up in HAC first, then in SAC.
    write("CSC", std::string(HEAD) + "state : A\nname : A\ntype : OR\nparent : M\nend state\n"
                                     "arrow : 1\ntype : TRANSITION\nsource : A STATE\ntarget : M STATE\n"
                                     "label :\n[S = T] / GO\nend label\nend arrow\n");
    write("SAC", "dump\nheader\nchart : SAC\nname : SAC\ntype : ACTIVITY_CHART\nend chart\n"
                 "data_item : S\nname : S\ndata_type : STRING\nend data_item\n"
                 "data_item : T\nname : T\ndata_type : STRING\nend data_item\n"
                 "activity : SAC\nname : SAC\ntype : DIAGRAM\nend activity\n"
                 "activity : SR\nname : SR\ntype : INTERNAL\nparent : SAC\nend activity\n"
                 "activity : W\nname : W\ntype : INTERNAL\nparent : SR\nend activity\n"
                 "activity : WC\nname : WC\ntype : CONTROL\nparent : W\nis : CSC: OFFPAGE\nend activity\n");
    std::string text = std::string(ACHEAD) + "event : GO\nname : GO\ndata_type : SINGLE\nend event\n"
                                             "activity : P\nname : P\ntype : INTERNAL\nparent : M\nis : SAC: OFFPAGE\nend activity\n";
    Messages m;
    testing::internal::CaptureStdout();
    // The file is called HAC while the chart inside is T_AC, so the host has to be loaded by its
    // path and not by the chart's name.
    AChart *h = static_cast<AChart *>(buildchart(write("HAC", text).c_str()));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(h, nullptr) << m.text();
    // WC is written in SAC but is found by searching the host, because the activities of an
    // embedded chart are inserted into the host's tree.
    Activity *wc = search_activity(h, "WC");
    ASSERT_NE(wc, nullptr);
    SChart *sc = static_cast<SChart *>(wc->subchart);
    // The link names the host and not SAC, in whose file WC stands. Lookups start from this chart,
    // so the items of SAC must be reached in a second step.
    EXPECT_EQ(sc->ctrlchart, h);
    Transition *t = search_state(sc, "A")->outtrans;
    ASSERT_NE(t, nullptr);
    Item *left = t->cond->son;
    // P keeps its pointer to SAC after the embedding. That chart still holds the data items S and
    // T, which are not copied into the host's list.
    Chart *sac = search_activity(h, "P")->subchart;
    // Pointers are compared, not names: the operand must refer to the very record in SAC's list.
    // The left operand of "=" is the son and the right one its next.
    EXPECT_EQ(left->ref, search_dataitem(sac, "S"));
    EXPECT_EQ(left->next->ref, search_dataitem(sac, "T"));
    EXPECT_EQ(t->action->ref, search_dataitem(h, "GO"));  // the host's item comes first
    EXPECT_FALSE(m.has("not found")) << m.text();
}

TEST_F(ReaderFiles, DefaultIntoTerminationAndOtherwiseOnADefault) {
    // D0 (in M) straight into T (in X, under M): CONN2CONN scoped in M,
    // no state counts; D1 (in X) into Y labelled OTHERWISE: DEFAULT + 64.
    std::string text = std::string(HEAD) +
                       "state : X\nname : X\ntype : OR\nparent : M\nend state\n"
                       "state : Y\nname : Y\ntype : OR\nparent : X\nend state\n"
                       "connector : D0\nname : D0\ntype : DEFAULT\nparent : M\nend connector\n"
                       "connector : D1\nname : D1\ntype : DEFAULT\nparent : X\nend connector\n"
                       "connector : T\nname : T\ntype : TERMINATION\nparent : X\nend connector\n"
                       "arrow : 1\ntype : TRANSITION\nsource : D0 CONNECTOR\ntarget : T CONNECTOR\nend arrow\n"
                       "arrow : 2\ntype : TRANSITION\nsource : D1 CONNECTOR\ntarget : Y STATE\n"
                       "label :\nOTHERWISE\nend label\nend arrow\n"
                       "arrow : 3\ntype : TRANSITION\nsource : Y STATE\ntarget : T CONNECTOR\nend arrow\n";
    Messages m;
    SChart *c = static_cast<SChart *>(buildchart(write("T_SC", text).c_str()));
    ASSERT_NE(c, nullptr) << m.text();
    State *mm = search_state(c, "M"), *x = search_state(c, "X"), *y = search_state(c, "Y");
    Connector *d0 = search_connector(c, "D0"), *d1 = search_connector(c, "D1");
    // Connectors have a list of outgoing transitions as states do. These two start at a connector,
    // so no state would list them as leaving.
    ASSERT_NE(d0->outtrans, nullptr);
    EXPECT_EQ(d0->outtrans->type, TT_CONN2CONN);
    EXPECT_EQ(d0->outtrans->scope, mm);
    EXPECT_EQ(d0->outtrans->target, search_connector(c, "T"));
    ASSERT_NE(d1->outtrans, nullptr);
    EXPECT_EQ(d1->outtrans->type, TT_DEFAULT + TT_OTHERWISE);
    EXPECT_EQ(d1->outtrans->scope, x);
    EXPECT_EQ(x->defaultson, y);
    ASSERT_NE(y->outtrans, nullptr);
    EXPECT_EQ(y->outtrans->type, TT_TERMINATION);
    EXPECT_EQ(y->outtrans->scope, x);
    // D1 -> Y enters Y and Y -> T leaves it. The end at a connector is not counted anywhere.
    EXPECT_EQ(y->incnt, 1);
    EXPECT_EQ(y->outcnt, 1);
    // D0 -> T has no state at either end, and lying in the scope of M or X does not count as
    // entering or leaving. Adding the four numbers checks them in one line.
    EXPECT_EQ(x->incnt + x->outcnt + mm->incnt + mm->outcnt, 0);
}

// The sub-chart has one state R under its top, and R is an AND state. E takes the place of both,
// so P1 and P2 become its sons, and an arrow of the host may lead directly to a state inside.
TEST_F(ReaderFiles, EmbeddedChartWithAnAndRootIsInsertedWhole) {
    write("ANDSUB", "dump\nheader\nchart : ANDSUB\nname : ANDSUB\ntype : STATECHART\nend chart\n"
                    "state : ANDSUB\nname : ANDSUB\ntype : DIAGRAM\nend state\n"
                    "state : R\nname : R\ntype : AND\nparent : ANDSUB\nend state\n"
                    "state : P1\nname : P1\ntype : OR\nparent : R\nend state\n"
                    "state : P2\nname : P2\ntype : OR\nparent : R\nend state\n"
                    "state : A\nname : A\ntype : OR\nparent : P1\nend state\n"
                    "state : B\nname : B\ntype : OR\nparent : P1\nend state\n"
                    "connector : D\nname : D\ntype : DEFAULT\nparent : P1\nend connector\n"
                    "arrow : 1\ntype : TRANSITION\nsource : D CONNECTOR\ntarget : A STATE\nend arrow\n"
                    "arrow : 2\ntype : TRANSITION\nsource : A STATE\ntarget : B STATE\nend arrow\n");
    std::string text = std::string(HEAD) + "state : Q\nname : Q\ntype : OR\nparent : M\nend state\n"
                                            "state : E\nname : E\ntype : OR\nparent : M\nis : ANDSUB: OFFPAGE\nend state\n"
                                            "arrow : 1\ntype : TRANSITION\nsource : Q STATE\ntarget : B STATE\nend arrow\n";
    Messages m;
    SChart *c = static_cast<SChart *>(buildchart(write("T_SC", text).c_str()));
    ASSERT_NE(c, nullptr) << m.text();
    EXPECT_EQ(m.text(), "");
    // The path goes from E to P1 without ANDSUB or R, which shows that neither was inserted as a
    // level of its own.
    State *e = search_state(c, "E"), *b = search_state(c, "E.P1.B");
    ASSERT_NE(b, nullptr);
    // E was declared OR and takes over the type of R; otherwise its two parts would not be entered
    // together.
    EXPECT_EQ(e->type, ST_AND);
    EXPECT_EQ(b->depth, e->depth + 2);
    Transition *qb = find(c, "Q", "B");
    ASSERT_NE(qb, nullptr);
    // M is the innermost state that holds both ends: Q lies directly in it, and B lies in it by
    // way of E and P1.
    EXPECT_EQ(qb->scope, search_state(c, "M"));
    // A -> B was made while the sub-chart was loaded and Q -> B while the host was. The two must
    // not share a number now that they are in one chart.
    EXPECT_NE(qb->number, find(c, "A", "B")->number);
}

TEST_F(ReaderFiles, PathIntoASubchartsDiagramConnectorIsReported) {
    // A -> HY ('Y' in E) should go on from DY ('Y' in the sub-chart), but
    // the sub-chart's own load has dropped the arrows leaving DY.
    write("SUBD", "dump\nheader\nchart : SUBD\nname : SUBD\ntype : STATECHART\nend chart\n"
                  "state : SUBD\nname : SUBD\ntype : DIAGRAM\nend state\n"
                  "state : R\nname : R\ntype : OR\nparent : SUBD\nend state\n"
                  "state : S1\nname : S1\ntype : OR\nparent : R\nend state\n"
                  "state : S2\nname : S2\ntype : OR\nparent : R\nend state\n"
                  "connector : DD\nname : DD\ntype : DEFAULT\nparent : R\nend connector\n"
                  "connector : DY\nname : DY\ntype : DIAGRAM 'Y'\nparent : R\nend connector\n"
                  "arrow : 1\ntype : TRANSITION\nsource : DD CONNECTOR\ntarget : S1 STATE\nend arrow\n"
                  "arrow : 2\ntype : TRANSITION\nsource : DY CONNECTOR\ntarget : S2 STATE\nend arrow\n");
    std::string text = std::string(HEAD) + "state : A\nname : A\ntype : OR\nparent : M\nend state\n"
                                            "state : E\nname : E\ntype : OR\nparent : M\nis : SUBD: OFFPAGE\nend state\n"
                                            "connector : HY\nname : HY\ntype : DIAGRAM 'Y'\nparent : E\nend connector\n"
                                            "arrow : 1\ntype : TRANSITION\nsource : A STATE\ntarget : HY CONNECTOR\n"
                                            "end arrow\n";
    Messages m;
    SChart *c = static_cast<SChart *>(buildchart(write("T_SC", text).c_str()));
    ASSERT_NE(c, nullptr) << m.text();
    EXPECT_TRUE(m.has("\nmakearrows(): no arrow leaves the matching connector in subchart SUBD (Y), path dropped\n"))
        << m.text();
    // The path ends at HY and reaches no state, so no transition is made from it. The load itself
    // succeeds; the message is the one sign of the lost arrow.
    EXPECT_EQ(search_state(c, "A")->outtrans, nullptr);
}

TEST_F(ReaderFiles, LookupsTakeTheDeepestStateOfAName) {
    // Two states named B (depths 2 and 3): a parent line and an arrow end
    // naming B take the deeper one, as the search by path does; of two at
    // the same depth the first in its level list.
    std::string text = std::string(HEAD) +
                       "state : A\nname : A\ntype : OR\nparent : M\nend state\n"
                       "state : B\nname : B\ntype : OR\nparent : M\nend state\n"
                       "state : B\nname : B\ntype : OR\nparent : A\nend state\n"
                       "state : K\nname : K\ntype : OR\nparent : B\nend state\n"
                       "state : C\nname : C\ntype : OR\nparent : M\nend state\n"
                       "state : Q\nname : Q\ntype : OR\nparent : C\nend state\n"
                       "state : Q\nname : Q\ntype : OR\nparent : A\nend state\n"
                       "state : R\nname : R\ntype : OR\nparent : Q\nend state\n"
                       "arrow : 1\ntype : TRANSITION\nsource : A STATE\ntarget : B STATE\nend arrow\n";
    Messages m;
    SChart *c = static_cast<SChart *>(buildchart(write("T_SC", text).c_str()));
    ASSERT_NE(c, nullptr) << m.text();
    // The path A.B can mean just the B under A, at depth 3, so this pointer is the measure for the
    // lookups by plain name below.
    State *deepb = search_state(c, "A.B");
    EXPECT_EQ(search_state(c, "K")->parent, deepb);
    EXPECT_EQ(find(c, "A", "B")->target, deepb);
    // Q under C is C's first son and went to the front of level 3; Q under
    // A follows A's son B.
    EXPECT_EQ(search_state(c, "R")->parent, search_state(c, "C.Q"));
    // Makes sure that the two paths lead to different states, without which the check above would
    // prove nothing.
    EXPECT_NE(search_state(c, "C.Q"), search_state(c, "A.Q"));
}

}  // namespace

namespace {

// A chart of a size nobody would write by hand. The generator reports how much it wrote, and the
// loaded chart is counted against that, so blocks that are lost or taken twice are noticed.
TEST_F(ReaderFiles, GeneratedChartLoadsWhole) {
    GenCounts k;
    std::string path = dir_ + "/GEN_SC";
    // Must succeed before the load: it writes the file and fills k, and the expected numbers below
    // come from k alone. None of them is written into the test, so the size can be changed freely.
    ASSERT_TRUE(genchartfile(path.c_str(), "GEN_SC", 700, &k));
    Messages m;
    SChart *c = static_cast<SChart *>(buildchart(path.c_str()));
    ASSERT_NE(c, nullptr) << m.text();
    EXPECT_EQ(c->waiting, nullptr);
    int states = 0;
    for (StateLevel *l = c->statelevels; l; l = l->next)
        for (State *s = l->first; s; s = s->nextdepth) {
            states++;
            // The top state has no parent to compare with.
            if (s != c->topstate) {
                EXPECT_EQ(s->depth, s->parent->depth + 1);
            }
        }
    EXPECT_EQ(states, k.states);
    EXPECT_EQ(c->transcnt, k.transitions);
    // transcnt is the chart's own counter and transitions() walks the scope lists, so a transition
    // that was counted but never hung under a state shows up here.
    EXPECT_EQ(static_cast<int>(transitions(c).size()), k.transitions);
    int items = 0;
    for (Dataitem *d = c->dataitems; d; d = d->next, items++)
        if (d->next) {
            // Equal neighbours are allowed, since items of the same name both stay in the list.
            EXPECT_LE(strcmp(d->name, d->next->name), 0);
        }
    EXPECT_EQ(items, k.dataitems);
    // Every OR state with sons has its default son.
    for (StateLevel *l = c->statelevels; l; l = l->next)
        for (State *s = l->first; s; s = s->nextdepth)
            if (s->son && s != c->topstate) {
                // Compares with the first son, which is the one the generated defaults lead to.
                // The top state is left out because it is not an OR state but the DIAGRAM one.
                EXPECT_EQ(s->defaultson, s->son) << s->name;
            }
    EXPECT_FALSE(m.has("not found")) << m.text();
}

}  // namespace

namespace {

// Checks an activity chart together with the statechart that controls it, from the plain fields of
// the blocks to the links that join the two charts in both directions.
TEST(ReaderActivityBlocks, WorkflowChartFields) {
    Messages m;
    testing::internal::CaptureStdout();
    Chart *c = buildchart(fixture("WF_ORDER_AC").c_str());
    testing::internal::GetCapturedStdout();
    ASSERT_NE(c, nullptr) << m.text();
    ASSERT_EQ(c->type, CT_ACTIVITY_CHART);
    AChart *ac = static_cast<AChart *>(c);
    EXPECT_STREQ(ac->topact->name, "WF_ORDER_AC");
    EXPECT_STREQ(c->created, "02-FEB-2000 08:30:00");

    Activity *proc = search_activity(ac, "ORDER_PROCESS");
    EXPECT_STREQ(proc->implementedby, "CLERK");
    EXPECT_DOUBLE_EQ(proc->box.origin.x, 20);
    EXPECT_DOUBLE_EQ(proc->box.extent.x, 960);
    EXPECT_DOUBLE_EQ(c->box.extent.y, 800);  // the top activity's box

    Activity *notify = search_activity(ac, "NOTIFY_ACT");
    EXPECT_STREQ(notify->implementedby, "AUTO_NOTIFY");
    EXPECT_EQ(notify->termination, TM_PROCEDURE_LIKE);
    EXPECT_STREQ(notify->minispec, "notify the customer");
    // The depth rule is that of the state tree: one more than the parent, here counted from
    // ORDER_PROCESS.
    EXPECT_EQ(notify->parent, proc);
    EXPECT_EQ(notify->depth, proc->depth + 1);

    Activity *exitact = search_activity(ac, "WF_EXIT_ACT");
    EXPECT_EQ(exitact->implementedby, nullptr);
    EXPECT_DOUBLE_EQ(exitact->box.origin.x, 10000.0);
    EXPECT_DOUBLE_EQ(exitact->box.extent.y, -20000.0);

    Activity *ctrl = search_activity(ac, "ORDER_CTRL");
    EXPECT_EQ(ctrl->type, ACT_CONTROL);
    EXPECT_STREQ(ctrl->subchartname, "WF_ORDER_SC");
    // The control activity can be reached from the activity it controls, besides being one of
    // those the search finds by name.
    EXPECT_EQ(proc->ctrlact, ctrl);
    ASSERT_NE(ctrl->subchart, nullptr);
    SChart *sc = static_cast<SChart *>(ctrl->subchart);
    // The statechart points back to the chart and to the activity that own it, so names in its
    // labels can be looked up in the activity chart.
    EXPECT_EQ(sc->ctrlchart, c);
    EXPECT_EQ(sc->ctrlactivity, ctrl);
    EXPECT_EQ(c->subcharts, ctrl->subchart);

    // The control statechart's labels: "st!(...)" and a two-line action.
    Transition *t = search_state(sc, "NOTIFY_S")->outtrans;
    ASSERT_NE(t, nullptr);
    // The action was written on two lines and is joined into one list with "; " between its parts.
    // The label has no event, so the text starts with the condition.
    EXPECT_EQ(label(t), "[NOTIFY_ACT_OK]/COUNT:=COUNT+1; st!(ORDER_ACT)");

    // The data flow arrow keeps its label, the data item that flows.
    ASSERT_NE(ac->arrows, nullptr);
    EXPECT_STREQ(ac->arrows->label, "STORE");
    EXPECT_EQ(ac->arrows->kind, AK_DATA_FLOW);
    ASSERT_NE(notify->outflows, nullptr);
    // A data flow hangs in the outflows of its source and leads to the target activity; like the
    // states' transitions it is linked by pointers and not by names.
    EXPECT_EQ(notify->outflows->target, search_activity(ac, "ORDER_ACT"));
}


TEST_F(ReaderFiles, FailedActivityAndModuleBlocks) {
    std::string ac = ACHEAD, mc = MCHEAD;
    // Written under a name of its own because expectfailures() rewrites T_XC for each case. A
    // later case has a module described by this chart, which fails to load by itself.
    std::string broken = write("BROKEN_AC", ac + "activity : X\nname : X\ntype : PLAIN\nend activity\n");
    // What a keyword may hold depends on the kind of chart: TRANSITION and DEFAULT are valid in a
    // statechart and illegal here, and a state block is an unknown keyword. A describing chart
    // that cannot be loaded fails the module, whether its file is absent or its content is wrong.
    // That last message stops at "<" because the path follows.
    expectfailures({
        {"illegal activity type", ac + "activity : X\nname : X\ntype : PLAIN\nend activity\n",
         "\nreadactivityblock(X): illegal activity type\n"},
        {"unknown termination", ac + "activity : X\nname : X\ntermination : SOMETIMES\nend activity\n",
         "\nreadactivityblock(X): unknown termination 'SOMETIMES'\n"},
        {"double implemented by", ac + "activity : X\nname : X\nimplemented by : A\nimplemented by : B\nend activity\n",
         "\nreadactivityblock(X): double 'implemented by' keyword\n"},
        {"is before the type", ac + "activity : X\nname : X\nis : SUB: OFFPAGE\nend activity\n",
         "\nreadactivityblock(X): no type for external chart <SUB>\n"},
        {"unknown specifier", ac + "activity : X\nname : X\ntype : INTERNAL\nis : SUB: ONPAGE\nend activity\n",
         "\nreadactivityblock(X): unknown activity specifier ONPAGE\n"},
        {"is without a colon", ac + "activity : X\nname : X\ntype : INTERNAL\nis : SUB\nend activity\n",
         "\nreadactivityblock(X): 'is' value 'SUB' has no colon\n"},
        {"binding in a regular activity", ac + "activity : X\nname : X\nbinding : P EVENT Q\nend activity\n",
         "\nreadactivityblock(X): unexpected binding in regular activity\n"},
        {"one number", ac + "activity : X\nname : X\ngraphics coordinates :\n5\nend activity\n",
         "\nreadactivityblock(X): coordinate line '5' does not hold two numbers\n"},
        {"two data-flow labels",
         ac + "arrow : 1\ntype : DATA_FLOW\nsource : M A\ntarget : M A\nlabel :\nD1\nD2\nend label\nend arrow\n",
         "\nreadactlabelblock(M->M): more than one label for arrow!\n"},
        {"data-flow label of blanks",
         ac + "arrow : 1\ntype : DATA_FLOW\nsource : M A\ntarget : M A\nlabel :\n   \nend label\nend arrow\n",
         "\nreadactlabelblock(M->M): label line holds no name\n"},
        {"transition in an activity chart", ac + "arrow : 1\ntype : TRANSITION\nend arrow\n",
         "\nreadactarrowblock([no source]->[no target]): unknown type 'TRANSITION'\n"},
        {"connector of illegal type", ac + "connector : C\nname : C\ntype : DEFAULT\nend connector\n",
         "\nreadactconnectorblock(C): illegal type 'DEFAULT'\n"},
        {"connector parent not read yet", ac + "connector : C\nname : C\ntype : JUNCTION\nparent : LATER\nend connector\n",
         "\nreadactconnectorblock(C): parent 'LATER' not found\n"},
        {"state in an activity chart", ac + "state : S\nname : S\nend state\n",
         "\nbuildchart(T_AC): keyword 'state' unknown\n"},
        {"illegal module type", mc + "module : X\nname : X\ntype : PART\nend module\n",
         "\nreadmoduleblock(X): illegal module type\n"},
        {"illegal purpose", mc + "module : X\nname : X\npurpose type : SPECIAL\nend module\n",
         "\nreadmoduleblock(X): illegal module purpose 'SPECIAL'\n"},
        {"double purpose", mc + "module : X\nname : X\npurpose type : REGULAR\npurpose type : REGULAR\nend module\n",
         "\nreadmoduleblock(X): double 'type' keyword\n"},
        {"is for an external module", mc + "module : X\nname : X\ntype : EXTERNAL\nis : SUB: X\nend module\n",
         "\nreadmoduleblock(X): unknown type of external chart <SUB>\n"},
        {"describing chart missing", mc + "module : X\nname : X\ntype : EXTERNAL\ndescribed by : NOFILE: X\nend module\n",
         "\nreadmoduleblock(X): couldn't load describing activity chart <NOFILE>\n"},
        {"describing chart that fails", mc + "module : X\nname : X\ntype : EXTERNAL\ndescribed by : " + broken +
                                            ": X\nend module\n",
         "\nreadmoduleblock(X): couldn't load describing activity chart <"},
        {"described by without a colon", mc + "module : X\nname : X\ndescribed by : NOFILE\nend module\n",
         "\nreadmoduleblock(X): 'described by' value 'NOFILE' has no colon\n"},
        {"arrow lines of a module chart", mc + "arrow : 1\ntype : TRANSITION\nend arrow\n",
         "\nbuildchart(T_MC): keyword 'type' unknown\n"},
    });
}

// Faults inside an activity block that do not end the load: a note, an unknown keyword and lines
// after "path name" are passed over. The short description stands behind the first two, so finding
// it shows that the block was read on to its end.
TEST_F(ReaderFiles, ActivityChartConnectorsAndWarnings) {
    std::string text = std::string(ACHEAD) +
                       "activity : N\nname : N\ntype : INTERNAL\nparent : T_AC\nnote : x\nsome text\nend note\n"
                       "colour : red\nshort description : second leaf\npath name :\n1 2\nend activity\n"
                       "connector : J\nname : J\ntype : JUNCTION\nparent : T_AC\nposition :\n3 4\nend connector\n"
                       "arrow : 1\ntype : DATA_FLOW\nsource : M ACTIVITY\ntarget : J CONNECTOR\nend arrow\n";
    Messages m;
    AChart *ac = static_cast<AChart *>(buildchart(write("T_AC", text).c_str()));
    ASSERT_NE(ac, nullptr) << m.text();
    EXPECT_TRUE(m.has("\nreadactivityblock(N): unexpected note found\n"));
    EXPECT_TRUE(m.has("\nreadactivityblock(N): unknown keyword 'colour' ignored\n"));
    EXPECT_FALSE(m.has("unexpected decimal values"));  // after "path name": ignored silently
    Activity *n = search_activity(ac, "N");
    EXPECT_STREQ(n->shortdesc, "second leaf");
    ActConnector *j = search_achartconn(ac, "J");
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->parent, ac->topact);
    EXPECT_DOUBLE_EQ(j->pos.x, 3);
    // The block has a single pair, 3 and 4, and both positions are checked: the one pair of
    // numbers fills pos and pos2 alike.
    EXPECT_DOUBLE_EQ(j->pos2.y, 4);
    // A data flow from an activity into a connector is doubted aloud but does not make the load
    // fail.
    EXPECT_TRUE(m.has("\nWarning: ACT2CONN dataflow M-->J should not be there\n"));
}

}  // namespace

namespace {

// The mark is set on the parent of a state with such a name. Neither the digit at the end of one
// name nor the mixed case of the other prevents it.
TEST_F(ReaderFiles, ControlStatesAreMarked) {
    std::string text = std::string(HEAD) + "state : X\nname : X\ntype : OR\nparent : M\nend state\n"
                                            "state : ACTIVITY_OK_2\nname : ACTIVITY_OK_2\ntype : OR\nparent : X\nend state\n"
                                            "state : Y\nname : Y\ntype : OR\nparent : M\nend state\n"
                                            "state : Activity_Ctrl\nname : Activity_Ctrl\ntype : OR\nparent : Y\nend state\n";
    Messages m;
    SChart *c = static_cast<SChart *>(buildchart(write("T_SC", text).c_str()));
    ASSERT_NE(c, nullptr) << m.text();
    EXPECT_EQ(search_state(c, "X")->flags & SF_CONTROL, SF_CONTROL);
    EXPECT_EQ(search_state(c, "Y")->flags & SF_CONTROL, SF_CONTROL);
    // M is the grandparent of both and stays unmarked, so the flag goes up one level and no
    // further.
    EXPECT_EQ(search_state(c, "M")->flags & SF_CONTROL, 0);
}

// With the allocator's bookkeeping on, releases are checked: failed blocks
// and discarded charts release each record once.
TEST_F(ReaderFiles, FailedLoadsReleaseEachRecordOnce) {
    // A global switch, set before the first load so that the records are already known to the
    // bookkeeping when they are released.
    memdebug = 1;
    // Each text fails at a point where a block is partly built: with a parent name stored that is
    // not read yet, with a coordinate line half read, or with a label already parsed while the
    // arrow has no target. These are the records that might be released by both the block and the
    // chart.
    const std::string texts[] = {
        std::string(HEAD) + "state : X\nname : X\nparent : LATER\ntype : XOR\nend state\n",
        std::string(HEAD) + "state : X\nname : X\nparent : M\ngraphics coordinates :\n1\nend state\n",
        std::string(HEAD) + "connector : C\nname : C\ntype : JUNCTION\nparent : NONE\nend connector\n",
        std::string(HEAD) + "arrow : 1\ntype : TRANSITION\nsource : M STATE\nlabel :\ne\nend label\nend arrow\n",
        std::string(HEAD) + "event : E\nname : E\ndata_type : LIST\nend event\n",
        std::string(ACHEAD) + "activity : X\nname : X\nparent : LATER\ntype : PLAIN\nend activity\n",
        std::string(MCHEAD) + "module : X\nname : X\nparent : LATER\ntype : PART\nend module\n",
    };
    Messages m;
    for (const std::string &t : texts) EXPECT_EQ(buildchart(write("T_XC", t).c_str()), nullptr);
    // A complete chart is released as well. This fixture has arrows that handed their label parts
    // over to transitions, so a part with two owners would be released twice here.
    Chart *c = buildchart(fixture("JUNCTION_SC").c_str());
    ASSERT_NE(c, nullptr);
    FreeChart(c);
    // The counter and the message are both checked: a bad release must neither be counted nor
    // reported.
    EXPECT_EQ(badfrees, 0);
    EXPECT_FALSE(m.has("\nFree()")) << m.text();
    // Switched off again because the setting is global and would stay on for tests that run later
    // in the same process.
    memdebug = 0;
}

}  // namespace
