/*
 * Runs the workflow engine inside the test process on small charts and checks its start, its steps
 * and the tables it builds. A test usually calls own() to write a configuration and read it back,
 * then weiInitWorkflowEngine, which loads the chart of the process's role into cmChart. The
 * variable and activity lists are built from that chart afterwards, so this order matters. Nearly
 * all state is global, which is why the fixture resets it before each test. Other tests build a
 * chart by hand or give the engine bad input to see how it refuses.
 */
#include "interpreter/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chartlib/activity.h"
#include "chartlib/error.h"
#include "chartlib/files.h"
#include "chartlib/labelscan.h"
#include "interpreter/init.h"
#include "interpreter/setters.h"
#include "logman/startup.h"
#include "runtime/cm.h"
#include "runtime/cmrecords.h"
#include "runtime/config.h"
#include "runtime/svb.h"
#include "rtfixture.h"

namespace {

struct EngineTest : ::testing::Test {
    RtDir d;
    void SetUp() override
    {
        rt_resetconfig();
        errfile = nullptr;
        chart_flex_debug = 0;
        // Type 7 and process 3 are the numbers that own() writes into WF7.config; change them
        // together.
        WorkflowType = 7;
        ThisProc = 3;
        rt_copycharts(d);
    }
    // Own process 3 of role 1 with the given chart.
    void own(const char *chart, int roleid = 1)
    {
        // Only the process takes roleid; the role block always says 1. With 8 the process names a
        // role that does not exist, and with 0 it has none, which is how RefusalsOfTheStart gets
        // its two role errors.
        d.write("WF7.config", std::string("workflow : w\nname : W\ntype : 7\nend workflow\n"
                                          "role : r\nname : Sales\nroleid : 1\nchart : ") +
                                  chart +
                                  "\nhomedir : @HOME@\nend role\n"
                                  "process : p\nname : P\ntype : STATIC\nprocid : 3\nrole : " +
                                  std::to_string(roleid) + "\nhost : h\nhomedir : @HOME@\nend process\n");
        // What the configuration readers print is dropped. The capture ends inside own(), so the
        // tests can start captures of their own.
        testing::internal::CaptureStdout();
        cfgReadProc(3, 0);
        // Has to follow cfgReadProc, which creates the entry that is looked up here.
        ThisProcPtr = cfgFindProc(3);
        cfgReadRoles();
        testing::internal::GetCapturedStdout();
    }
};

TEST_F(EngineTest, LoadsTheRoleChartAndBuildsTheTables)
{
    own("EXIT_AC");
    ASSERT_EQ(weiInitWorkflowEngine(), 0);
    ASSERT_NE(cmChart, nullptr);
    EXPECT_EQ(cmChart->type, CT_ACTIVITY_CHART);
    weiInitVars();
    std::vector<std::string> names;
    for (LSNode *n = LSFirstNode(&cmVarList); LSMoreNodes(n); n = LSNextNode(n))
        names.push_back(LSRecordOf(n)->name);
    EXPECT_EQ(names, (std::vector<std::string>{"COUNT", "WF_EXIT_ACT_DONE"}));  // the chart's order
    // cmVars points to the first record of the list, here COUNT, so the type checked next is the
    // type of COUNT.
    EXPECT_EQ(cmVars, static_cast<cmVar *>(LSRecordOf(LSFirstNode(&cmVarList))));
    EXPECT_EQ(cmVars->type, CMV_INTEGER);
    weiInitActivities();
    names.clear();
    for (LSNode *n = LSFirstNode(&cmActivityList); LSMoreNodes(n); n = LSNextNode(n))
        names.push_back(LSRecordOf(n)->name);
    EXPECT_EQ(names, std::vector<std::string>{"WF_EXIT_ACT"});  // leaves only, no control activity
    weiExitWorkflowEngine();
    EXPECT_EQ(cmChart, nullptr);
}

TEST_F(EngineTest, ChangesOfAStepReachTheCommunicationManager)
{
    own("EXIT_AC");
    ASSERT_EQ(weiInitWorkflowEngine(), 0);
    // This test does not call weiInitVars itself; after this call COUNT can be found by name.
    cfgMakeStaticSVB();
    cmVar *count = FindVarByName("COUNT");
    ASSERT_NE(count, nullptr);
    EXPECT_FALSE(count->changed);  // initialisation is not reported
    // Cleared here so that the count checked below comes from this one step alone.
    StepHasChanges = 0;
    EXPECT_GT(weiMakeStep(), 0);
    EXPECT_TRUE(count->changed);
    EXPECT_EQ(count->newvalue.i, 1);
    EXPECT_GE(StepHasChanges, 1);

    // A received value is a pending value; while the log is replayed the
    // hook reports nothing.
    count->changed = 0;
    // With replay on, 5 still becomes the pending value of the data item, but changed stays 0. The
    // same call with lm_recmode back at 0 sets changed and puts 6 into newvalue, so the mode alone
    // held back the report.
    lm_recmode = 2;
    weiSetInteger(count, 5);
    EXPECT_EQ(count->dataitem->pvalue.i, 5);
    EXPECT_FALSE(count->changed);
    lm_recmode = 0;
    weiSetInteger(count, 6);
    EXPECT_TRUE(count->changed);
    EXPECT_EQ(count->newvalue.i, 6);
}

TEST_F(EngineTest, RefusalsOfTheStart)
{
    // Each row gives the role's chart, the role of the process, the expected result and a text
    // that must appear somewhere in stderr.
    struct Case {
        const char *chart;
        int roleid;
        int result;
        const char *err;
    } cases[] = {
        {"EXIT_SC", 1, 5, "[loadingfailed:\n\nEXIT_SC must be an ACTIVITY chart for distributed execution\n"},
        {"EXIT_AC", 0, 1, "[loadingfailed:\nrole unset, can't continue"},
        {"EXIT_AC", 8, 1, "[loadingfailed:\nrole 8 not found, can't continue"},
        {"NO_SUCH_AC", 1, 10, "\nFatal Error: Loading of chart NO_SUCH_AC failed\n"},
    };
    cmDebug = 1;
    for (auto &c : cases) {
        SCOPED_TRACE(c.chart);
        // SetUp runs once for the whole test, not for each row, so the configuration of the row
        // before has to be cleared here.
        rt_resetconfig();
        own(c.chart, c.roleid);
        testing::internal::CaptureStderr();
        EXPECT_EQ(weiInitWorkflowEngine(), c.result);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
    }
    // After a reset without own(), ThisProcPtr is unset and the start stops there. Here the whole
    // of stderr is compared, not just a part.
    rt_resetconfig();
    testing::internal::CaptureStderr();
    EXPECT_EQ(weiInitWorkflowEngine(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[loadingfailed:\nThisProcPtr unset, can't continue\n");
}

TEST_F(EngineTest, ExternalActivitiesWithSonsGetEntries)
{
    // The chart is built by hand, with no configuration and no engine start; weiInitActivities
    // needs only the activity tree.
    AChart *a = static_cast<AChart *>(rt_newchart());
    // Creates an activity and appends it as the last son of its parent, so sons stand in the order
    // of the calls. The expected pre-order list depends on that.
    auto act = [](const char *name, int type, Activity *parent) {
        Activity *x = newactivity();
        x->name = internal_strmove2(name, "test");
        x->type = type;
        if (parent) {
            x->parent = parent;
            // Walks the links themselves, not the activities: pp ends at the null link, be it the
            // parent's son or the last sibling's next. A first son therefore needs no case of its
            // own.
            Activity **pp = &parent->son;
            while (*pp)
                pp = &(*pp)->next;
            *pp = x;
        }
        return x;
    };
    a->topact = act("TOP", ACT_DIAGRAM, nullptr);
    // EXT gets an entry although it has sons, because it is external. EXT_CTRL is left out as a
    // control activity, and TOP and INNER are left out because they have sons and are not
    // external.
    Activity *ext = act("EXT", ACT_EXTERNAL, a->topact);
    act("EXT_LEAF", ACT_INTERNAL, ext);
    act("EXT_CTRL", ACT_CONTROL, ext);
    Activity *inner = act("INNER", ACT_INTERNAL, a->topact);
    Activity *leaf = act("LEAF", ACT_INTERNAL, inner);
    leaf->implementedby = internal_strmove2("Shipping", "test");
    weiInitActivities();
    std::vector<std::string> names;
    for (LSNode *n = LSFirstNode(&cmActivityList); LSMoreNodes(n); n = LSNextNode(n))
        names.push_back(LSRecordOf(n)->name);
    EXPECT_EQ(names, (std::vector<std::string>{"EXT", "EXT_LEAF", "LEAF"}));  // pre-order
    // tailpred is the node of the last record, here LEAF, whose implementedby must arrive as
    // rolename.
    cmActivity *last = static_cast<cmActivity *>(LSRecordOf(cmActivityList.tailpred));
    EXPECT_STREQ(last->rolename, "Shipping");
    EXPECT_EQ(last->activity, leaf);
}

TEST_F(EngineTest, UnknownItemsAndTheReplacedActivityStep)
{
    own("EXIT_AC");
    ASSERT_EQ(weiInitWorkflowEngine(), 0);
    cfgMakeStaticSVB();
    // This item belongs to no variable, so the hook has to report it and return. The message
    // contains an address that differs between runs, so only its beginning is compared.
    Dataitem stranger{};
    testing::internal::CaptureStdout();
    weiChangeHook(&stranger, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("ERROR 7043 *** [dataitem at ", 0), 0u);
    // The zero-filled chart does not have the activity chart type, so the call returns 0 with a
    // message.
    Chart plain{};
    testing::internal::CaptureStderr();
    EXPECT_EQ(cmEvaluateActivities(&plain), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\ncmEvaluateActivities(): must be an activity chart\n");
    // In this mode the step ends the process with code 8. EXPECT_EXIT runs it in a child process,
    // so the test program lives on, and matches the pattern against the child's stderr.
    siActivityMode = 42;
    EXPECT_EXIT(weiMakeStep(), ::testing::ExitedWithCode(8), "cmEvaluateActivities");
}

}  // namespace
