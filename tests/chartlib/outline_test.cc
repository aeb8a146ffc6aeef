// Outline writers, statistics and global names on fixture charts.
#include <gtest/gtest.h>

#include <cstring>

#include "chartlib/activity.h"
#include "chartlib/blocks.h"
#include "chartlib/outline.h"
#include "chartlib/search.h"
#include "toolsupport.h"

namespace {

// Defaults, a self loop, an OTHERWISE arrow and a termination.
const char *const kDefaultsOutline =
    "xor DEFAULTS_SC [nobody]\n"
    "     xor MAIN [nobody]\n"
    "          state IDLE [nobody];\n"
    "          xor WORK [nobody]\n"
    "               state W1 [nobody];\n"
    "               default W1;\n"
    "               {2} from WORK to WORK on REDO;\n"
    "          end WORK;\n"
    "          default IDLE;\n"
    "          {5} from IDLE to WORK on GO;\n"
    "          {4}  on OTHERWISE;\n"
    "          {3} from IDLE to IDLE on TICK;\n"
    "          {1} termination from WORK on QUIT;\n"
    "     end MAIN;\n"
    "     default MAIN;\n"
    "end DEFAULTS_SC;\n"
    "\n\nData Items:\n";

// The whole file is compared, so order and indentation count as well. Within a state come its
// sons, then the default line, then the arrows of its scope, and last the end line. Arrows follow
// the scope list, which here runs from the highest number down, and the default arrow has no
// numbered line of its own.
TEST(Outline, StatechartWithDefaultsLoopsAndTermination) {
    SChart *c = static_cast<SChart *>(loadfixture("DEFAULTS_SC"));
    ASSERT_NE(c, nullptr);
    TempDir dir;
    std::string path = dir.file("out");
    EXPECT_EQ(write_sc(c, path.c_str()), 0);
    EXPECT_EQ(slurp(path), kDefaultsOutline);
}

// The form of a transition's line follows its whole type, OTHERWISE flag
// included.
TEST(Outline, TransitionFormFollowsTheWholeType) {
    // The type is a set of flags compared as a whole. With TT_OTHERWISE added, TT_STATE2STATE no
    // longer matches its own form and falls to the bare one, number and label without the states.
    // Plain TT_DEFAULT writes nothing, since the state's default line stands for it, but with
    // TT_OTHERWISE it too gets a bare line.
    struct Case {
        int type;
        const char *line;
    } cases[] = {
        {TT_STATE2STATE, "     {7} from A to B;\n"},
        {TT_STATE2STATE | TT_OTHERWISE, "     {7} ;\n"},
        {TT_TERMINATION, "     {7} termination from A;\n"},
        {TT_DEFAULT, ""},
        {TT_DEFAULT | TT_OTHERWISE, "     {7} ;\n"},
    };
    // The empty braces set every field to zero or null, so these states have no sons, roles or
    // lists beyond what is filled in below.
    State top{}, a{}, b{};
    top.name = const_cast<char *>("TOP");
    a.name = const_cast<char *>("A");
    b.name = const_cast<char *>("B");
    a.parent = b.parent = &top;
    for (const Case &k : cases) {
        Transition t{};
        t.type = k.type;
        t.number = 7;
        t.source = &a;
        t.target = &b;
        t.scope = &top;
        TempDir dir;
        std::string path = dir.file("out");
        FILE *f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // Level 0 still gives five blanks: an arrow is indented one step of five further than the
        // state whose scope holds it.
        printtrans(&t, 0, f);
        // Closing flushes the buffered text; slurp() opens the file anew and could find it empty
        // before that.
        fclose(f);
        EXPECT_EQ(slurp(path), k.line) << k.type;
    }
}

TEST(Outline, AndStatesAndRoles) {
    SChart *c = static_cast<SChart *>(loadfixture("STATES_SC"));
    ASSERT_NE(c, nullptr);
    // The module lives on this test's stack while the chart is not freed here, so the two role
    // pointers are set back to null at the end.
    Module role{};
    role.name = const_cast<char *>("CLERK");
    search_state(c, "F")->role = &role;
    search_state(c, "A")->role = &role;
    TempDir dir;
    std::string path = dir.file("out");
    ASSERT_EQ(write_sc(c, path.c_str()), 0);
    std::string out = slurp(path);
    // The leading line feed ties the match to the start of a line, which makes the indentation
    // part of the check. A is an AND state and its block opens with a son, while a basic state
    // such as F takes a single line.
    EXPECT_NE(out.find("\n     and A [CLERK]\n          xor B [nobody]\n               state D [nobody];\n"
                       "          end B;\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\n     state F [CLERK];\nend STATES_SC;\n"), std::string::npos) << out;
    search_state(c, "F")->role = nullptr;
    search_state(c, "A")->role = nullptr;
}

TEST(Outline, ActivityChartWithControlStatechartAndDataItems) {
    AChart *c = static_cast<AChart *>(loadfixture("WF_ORDER_AC"));
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->type, CT_ACTIVITY_CHART);
    TempDir dir;
    std::string path = dir.file("out");
    ASSERT_EQ(write_ac(c, path.c_str()), 0);
    // The control activity is written as a block with its whole statechart nested inside, at the
    // depth it has reached, so ORDER_CTRL is opened and closed twice: once as the activity and
    // once as the statechart's top state. A condition in brackets is followed by two blanks before
    // "do", an event by one. Items carry the name of the chart that declares them.
    EXPECT_EQ(slurp(path),
              "non-basic WF_ORDER_AC [nobody];\n"
              "     non-basic ORDER_PROCESS [nobody];\n"
              "          control ORDER_CTRL\n"
              "               xor ORDER_CTRL [nobody]\n"
              "                    state IDLE_S [nobody];\n"
              "                    state NOTIFY_S [nobody];\n"
              "                    state ORDER_S [nobody];\n"
              "                    state DONE_S [nobody];\n"
              "                    default IDLE_S;\n"
              "                    {3} from IDLE_S to NOTIFY_S on START do st!(NOTIFY_ACT);\n"
              "                    {2} from NOTIFY_S to ORDER_S [NOTIFY_ACT_OK]  do COUNT:=COUNT+1; st!(ORDER_ACT);\n"
              "                    {1} from ORDER_S to DONE_S [ORDER_ACT_OK]  do st!(WF_EXIT_ACT);\n"
              "               end ORDER_CTRL;\n"
              "          end ORDER_CTRL;\n"
              "          basic NOTIFY_ACT [nobody];\n"
              "          basic ORDER_ACT [nobody];\n"
              "          basic WF_EXIT_ACT [nobody];\n"
              "     end ORDER_PROCESS;\n"
              "end WF_ORDER_AC;\n"
              "\n\nData Items:\n"
              "WF_ORDER_AC:COUNT\n"
              "WF_ORDER_AC:NOTIFY_ACT_OK\n"
              "WF_ORDER_AC:ORDER_ACT_OK\n"
              "WF_ORDER_AC:START\n"
              "WF_ORDER_AC:STORE\n"
              "WF_ORDER_AC:WF_EXIT_ACT_DONE\n");
}

// The outline is a function of the chart: a second load of the same file
// writes the same text.
TEST(Outline, ReloadWritesTheSameOutline) {
    TempDir dir;
    std::string first = dir.file("first"), second = dir.file("second");
    AChart *a = static_cast<AChart *>(loadfixture("WF_ORDER_AC"));
    AChart *b = static_cast<AChart *>(loadfixture("WF_ORDER_AC"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The loader must build a new chart each time. If it handed back the first one, the comparison
    // below would match a chart with itself and prove nothing.
    ASSERT_NE(a, b);
    ASSERT_EQ(write_ac(a, first.c_str()), 0);
    ASSERT_EQ(write_ac(b, second.c_str()), 0);
    EXPECT_EQ(slurp(first), slurp(second));
}

TEST(Outline, DefaultSonNameLosesItsHashes) {
    SChart *c = static_cast<SChart *>(loadfixture("SUB_SC"));
    ASSERT_NE(c, nullptr);
    State *root = search_state(c, "ROOT");
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->defaultson, nullptr);
    // The # form is put in by hand after the load, so the test does not depend on which names a
    // loader makes.
    root->defaultson->name = internal_strmove2("S#1", "test");
    TempDir dir;
    std::string path = dir.file("out");
    ASSERT_EQ(write_sc(c, path.c_str()), 0);
    EXPECT_NE(slurp(path).find("\n          default S_1;\n"), std::string::npos);
    // Writing changes the chart and not only the text: the state's own name now reads S_1, so a
    // later comparison with S#1 no longer matches.
    EXPECT_STREQ(root->defaultson->name, "S_1");
}

TEST(Outline, UnopenableFileIsReported) {
    SChart *c = static_cast<SChart *>(loadfixture("SUB_SC"));
    AChart *a = static_cast<AChart *>(loadfixture("WF_ORDER_AC"));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(a, nullptr);
    ErrCapture err;
    // An open that fails gives 1, where a finished write gives 0. The message names the function
    // that failed and ends with the system's text for the error.
    EXPECT_EQ(write_sc(c, "/nonexistent-dir/out"), 1);
    EXPECT_EQ(write_ac(a, "/nonexistent-dir/out"), 1);
    EXPECT_EQ(err.text(),
              "\nwrite_sc(): couldn't open file /nonexistent-dir/out: No such file or directory\n"
              "\nwrite_ac(): couldn't open file /nonexistent-dir/out: No such file or directory\n");
}

TEST(Outline, InvalidTypesAndLoopingScopeList) {
    State s{};
    s.name = const_cast<char *>("X");
    // 99 is not one of the state types, so the writer marks the state as invalid and still goes on
    // to its arrows.
    s.type = 99;
    Transition t{};
    t.type = TT_CONN2CONN;
    t.number = 7;
    // A list of one that points back to itself: a walk that waits for null would never end. The
    // arrow is written once, then the loop is reported on stdout and not in the outline.
    t.nextscope = &t;
    s.scopetrans = &t;
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    testing::internal::CaptureStdout();
    traverse_sc(&s, 1, f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "LOOP DETECTED!\n");
    // buf and len are set only when the stream is flushed or closed, so the close has to come
    // before they are read. The buffer then belongs to the caller, hence the free() below.
    fclose(f);
    EXPECT_EQ(std::string(buf, len), "     **INVALID** X\n          {7} ;\n");
    free(buf);
}

TEST(GlobalName, WithAndWithoutTheAncestor) {
    SChart *c = static_cast<SChart *>(loadfixture("STATES_SC"));
    ASSERT_NE(c, nullptr);
    State *top = c->topstate, *a = search_state(c, "A"), *d = search_state(c, "D");
    ASSERT_NE(d, nullptr);
    // The first form keeps the ancestor's name and the second starts just below it. When state and
    // ancestor are the same, both give the state's own name, so the second form is not empty
    // there.
    struct Case {
        State *state, *ancestor;
        const char *with, *without;
    } cases[] = {
        {d, top, "STATES_SC.A.B.D", "A.B.D"},
        {d, a, "A.B.D", "B.D"},
        {d, d, "D", "D"},
        {a, top, "STATES_SC.A", "A"},
    };
    for (const Case &k : cases) {
        char *g1 = build_global_name(k.state, k.ancestor);
        char *g2 = build_global_name2(k.state, k.ancestor);
        EXPECT_STREQ(g1, k.with);
        EXPECT_STREQ(g2, k.without);
        // Both functions return a string that the caller has to release, and Free() takes the
        // address of the pointer.
        Free("build_global_name", &g1, __LINE__);
        Free("build_global_name", &g2, __LINE__);
    }
}

// The counters are global and add up over every chart read in the process, so they are cleared
// just before the load being counted; otherwise fixtures read by earlier tests would be included.
void zerocounters() {
    schartnum = achartnum = mchartnum = 0;
    statenum = arrownum = connnum = 0;
    actarrownum = actconnnum = activitynum = modulenum = 0;
    eventnum = condnum = dinum = infoflownum = 0;
    reactionnum = labelnum = minispecnum = 0;
    occurrencenum = notenum = 0;
}

// The module chart WF_ORDER_MC describes its department by WF_ORDER_AC,
// whose control activity is WF_ORDER_SC: the counts are those of the three
// files together.
TEST(Statistics, CountsOfEverythingRead) {
    zerocounters();
    Chart *c = loadfixture("WF_ORDER_MC");
    ASSERT_NE(c, nullptr);
    testing::internal::CaptureStdout();
    // Only the name is passed in; the figures come from the counters. They agree with the outline
    // of WF_ORDER_AC: six activities with the control activity included, and 1 event + 3
    // conditions + 2 data items = the six names in its item list.
    printstat(c->name);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n\nStatemate Chart Statistics\n"
              "==========================\n\n"
              "Toplevel-Chart: WF_ORDER_MC\n\n"
              "Totally 1 Module-Charts with 3 Modules\n\n"
              "Totally 1 Activity-Charts with 6 Activities\n"
              "1 Activities have mini-specs\n"
              "1 Arrows and 0 Connectors are in Activity-Charts\n"
              "\nTotally 1 State-Charts with 6 States\n"
              "0 States have static reactions\n"
              "4 Arrows and 1 Connectors are in State-Charts\n"
              "\nTotally 1 Events, 3 Conditions and 2 Data Items declared\n"
              "\nTotally 4 labels in charts\n"
              "\n0 Activity Occurrences, 0 Notes and 0 Information Flows ignored\n");
}

}  // namespace
