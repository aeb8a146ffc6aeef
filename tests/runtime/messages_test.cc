/*
 * Checks how a workflow process turns variable changes, sync marks, shutdowns, activity starts and
 * control messages into texts for its partners, and how it takes in theirs. Each test starts from
 * reset globals as process 3 of workflow type 7, instance 21, with a chart of six items, and adds
 * the roles and processes it needs. cfgMakeStaticSVB then builds the variable tables and
 * subscriptions from that state, so it runs after the records are in place. Sent texts are read
 * back per process number with ft_drain, and error reports are compared through captured stdout.
 */
#include "runtime/messages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "chartlib/activity.h"
#include "interpreter/engine.h"
#include "logman/startup.h"
#include "runtime/cm.h"
#include "runtime/config.h"
#include "runtime/distrib.h"
#include "runtime/svb.h"
#include "faketransport.h"
#include "rtfixture.h"

namespace {

using Texts = std::vector<std::string>;

struct MsgTest : ::testing::Test {
    RtDir d;
    Chart *chart = nullptr;
    void SetUp() override
    {
        // The globals outlive a test, so the reset comes first; the identity set after it would
        // otherwise be cleared again, since the reset also sets cmSSN to 0.
        rt_resetconfig();
        ft_setup();
        ThisProc = 3;
        WorkflowType = 7;
        WorkflowID = 21;
        // A sync text carries the number after this one: the first sync sent from here reads 42.
        // Update texts carry cmSSN as it stands, so tests expecting 42 in an update set it
        // themselves.
        cmSSN = 41;
        chart = rt_newchart();
        rt_additem(chart, "ORDERS", DK_INTEGER);
        rt_additem(chart, "DONE", DK_CONDITION);
        rt_additem(chart, "X", DK_REAL);
        rt_additem(chart, "EV", DK_EVENT);
        rt_additem(chart, "S", DK_STRING);
        rt_additem(chart, "FLOW", DK_INFOFLOW);
    }
    void TearDown() override { ft_teardown(); }
    // The lookup is case-sensitive and gives null for an unknown name, while most callers
    // dereference at once. Build the tables with cfgMakeStaticSVB before using it.
    cmVar *var(const char *name) { return FindVarByName(name); }
    // Own process 3 and the roles of the static fixture, and the tables.
    void readstatic()
    {
        // The configuration is looked up by workflow type, hence WF7 for WorkflowType 7. Both
        // files must exist before the reads below, and the tables come last because they are built
        // from the processes and roles just read.
        d.copy("static.config", "WF7.config");
        d.copy("Shipping.svb", "Shipping.svb");
        cfgReadProc(3, 0);
        cfgReadRoles();
        cfgMakeStaticSVB();
    }
};

// An update text is name#value#cmSSN#ThisProc. An event is written as 1 even when its value holds
// 0, a real gets six decimals, and a "#" inside a string is not escaped. An information flow has
// no text form: the result is empty and the type is reported.
TEST_F(MsgTest, UpdateTextsOut)
{
    cfgMakeStaticSVB();
    struct Case {
        const char *name;
        DataValue v;
        const char *text;
    } cases[] = {
        {"ORDERS", {.i = 12}, "ORDERS#12#42#3"},
        {"DONE", {.b = 1}, "DONE#1#42#3"},
        {"X", {.d = 2.5}, "X#2.500000#42#3"},
        {"EV", {.b = 0}, "EV#1#42#3"},
        {"S", {.s = const_cast<char *>("hello")}, "S#hello#42#3"},
        {"S", {.s = const_cast<char *>("a#b")}, "S#a#b#42#3"},
    };
    cmSSN = 42;
    for (auto &c : cases)
        EXPECT_EQ(cmMakeMsg(var(c.name), &c.v), c.text) << c.name;
    testing::internal::CaptureStdout();
    DataValue none{};
    EXPECT_EQ(cmMakeMsg(var("FLOW"), &none), "");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("has type 0]"), std::string::npos);
}

// The last two fields are split off from the end, so "S#a#b#42#4" leaves "a#b" as the value. A
// number is read up to its first non-digit: "7abc" gives 7. Unknown names, including a wrong case,
// give 2.
TEST_F(MsgTest, UpdateTextsIn)
{
    cfgMakeStaticSVB();
    struct Case {
        const char *text;
        int result;
    } cases[] = {
        {"ORDERS#7abc#42#4", 0}, {"DONE#1#42#4", 0},   {"X#2.500000#42#4", 0}, {"EV#1#42#4", 0},
        {"S#a#b#42#4", 0},       {"NOSUCH#1#42#4", 2}, {"orders#1#42#4", 2},
    };
    for (auto &c : cases)
        EXPECT_EQ(cmConsumeMsg(c.text), c.result) << c.text;
    EXPECT_EQ(var("ORDERS")->dataitem->pvalue.i, 7);
    EXPECT_EQ(var("DONE")->dataitem->pvalue.b, 1);
    EXPECT_DOUBLE_EQ(var("X")->dataitem->pvalue.d, 2.5);
    EXPECT_EQ(var("EV")->dataitem->pvalue.b, 1);
    EXPECT_STREQ(var("S")->dataitem->pvalue.s, "a#b");  // the value keeps its "#"
    // Five of the seven texts were accepted, and each raised the counter by one; the two unknown
    // names did not.
    EXPECT_EQ(StepHasChanges, 5);
}

// A text without any "#" carries no value: it is dropped with a message,
// and the variable keeps its value.
TEST_F(MsgTest, UpdateTextWithoutValueIsDropped)
{
    cfgMakeStaticSVB();
    // Known values are put in first, so that a dropped text which still wrote something would show
    // up below.
    var("ORDERS")->dataitem->pvalue.i = 12;
    var("S")->dataitem->pvalue.s = const_cast<char *>("kept");
    var("EV")->dataitem->pvalue.b = 0;
    for (const char *text : {"ORDERS", "S", "EV"}) {
        testing::internal::CaptureStdout();
        EXPECT_NE(cmConsumeMsg(text), 0) << text;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("ERROR 7013 *** [update '") + text + "' without value]");
    }
    EXPECT_EQ(var("ORDERS")->dataitem->pvalue.i, 12);
    EXPECT_STREQ(var("S")->dataitem->pvalue.s, "kept");
    EXPECT_EQ(var("EV")->dataitem->pvalue.b, 0);
    EXPECT_EQ(StepHasChanges, 0);
}

// The value has 5005 characters, which rules out a fixed small buffer on either side, and its
// "#tail" shows that the split from the end also holds for long texts.
TEST_F(MsgTest, LongStringRoundTrip)
{
    cfgMakeStaticSVB();
    std::string big(5000, 'v');
    big += "#tail";
    DataValue v{};
    v.s = &big[0];
    std::string text = cmMakeMsg(var("S"), &v);
    EXPECT_EQ(cmConsumeMsg(text.c_str()), 0);
    EXPECT_EQ(std::string(var("S")->dataitem->pvalue.s), big);
}

// Follows a change from the callback to the subscriber: cmChangeCallback records the value,
// cmSendUpdates sends it, and cmResetVars makes it the last value and clears the change, so that a
// second send has nothing to do.
TEST_F(MsgTest, ChangesAreCopiedAndSentToSubscribers)
{
    // Process 4 plays role 1, so it subscribes to the names in this file. File, role and processes
    // must all exist before cfgMakeStaticSVB reads them.
    d.write("Sales.svb", "S\nORDERS\nEV\n@@@@\n");
    Role r{};
    r.name = const_cast<char *>("Sales");
    r.roleid = 1;
    r.homedir = const_cast<char *>(d.dir.c_str());
    addrole(&r);
    rt_addproc(3, PT_STATIC, 2, "self");
    rt_addproc(4, PT_STATIC, 1, "partner");
    cfgMakeStaticSVB();
    char text[] = "first";
    DataValue v{};
    v.s = text;
    cmChangeCallback(var("S"), &v);
    strcpy(text, "later");  // the caller's text changes after the report
    DataValue n{};
    n.i = 12;
    cmChangeCallback(var("ORDERS"), &n);
    // An event needs no value; its text is still "EV#1#42#3".
    cmChangeCallback(var("EV"), nullptr);
    cmSSN = 42;
    cmSendUpdates();
    Texts got = ft_drain(4);
    // Sorted because the order in which the variables go out is not part of what is checked.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (Texts{"EV#1#42#3", "ORDERS#12#42#3", "S#first#42#3"}));
    cmResetVars();
    EXPECT_STREQ(var("S")->lastvalue.s, "first");
    EXPECT_NE(var("S")->lastvalue.s, var("S")->newvalue.s);  // copies, not shared
    EXPECT_EQ(var("ORDERS")->lastvalue.i, 12);
    cmSendUpdates();  // nothing changed since
    EXPECT_TRUE(ft_drain(4).empty());

    // While the log is replayed, changes are not recorded.
    lm_recmode = 1;
    cmChangeCallback(var("ORDERS"), &n);
    EXPECT_FALSE(var("ORDERS")->changed);
    lm_recmode = 0;

    // A failed send is reported and the others still go out.
    ft_failto = {4};
    cmChangeCallback(var("ORDERS"), &n);
    testing::internal::CaptureStdout();
    cmSendUpdates();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR 7070 *** [var ORDERS, target proc partner]");
}

// With changes in the step the text is *SYNC, without them *UNSYNC, and each send takes the next
// cmSSN (42, then 43). The process itself and the performance monitor are left out. cmSyncSent
// tells whether the latest one was a *SYNC, while cmSyncSent2 is set after the *UNSYNC.
TEST_F(MsgTest, SyncTextsSkipPerfmonAndFollowTheChanges)
{
    rt_addproc(3, PT_STATIC, 1, "self");
    rt_addproc(4, PT_STATIC, 1, "partner");
    rt_addproc(5, PT_PERFMON, 1, "monitor");
    rt_addproc(9, PT_SYSTEM, 1, "dpm");
    StepHasChanges = 1;
    cmSendSyncMsg();
    EXPECT_EQ(ft_drain(4), Texts{"*SYNC3_42"});
    EXPECT_EQ(ft_drain(9), Texts{"*SYNC3_42"});
    EXPECT_TRUE(ft_drain(5).empty());
    EXPECT_TRUE(ft_drain(3).empty());
    EXPECT_EQ(cmSyncSent, 1);
    StepHasChanges = 0;
    cmSendSyncMsg();
    EXPECT_EQ(ft_drain(4), Texts{"*UNSYNC3_43"});
    EXPECT_EQ(cmSyncSent, 0);
    EXPECT_EQ(cmSyncSent2, 1);
}

// A sync that cannot be delivered ends the process with code 88, unlike a failed update, which is
// only reported. The error is 7051 for a *SYNC and 7050 for an *UNSYNC.
TEST_F(MsgTest, FailedSyncSendEndsTheProcess)
{
    rt_addproc(4, PT_STATIC, 1, "partner");
    ft_failto = {4};
    StepHasChanges = 1;
    // The statement runs in a child process, so the exit does not end the test program. The death
    // test matches stderr only, hence stdout is redirected there, after a flush that keeps earlier
    // buffered text out of the match.
    EXPECT_EXIT(
        {
            fflush(stdout);
            dup2(2, 1);
            cmSendSyncMsg();
        },
        ::testing::ExitedWithCode(88), "ERROR 7051 \\*\\*\\* \\[target process is partner\\]");
    StepHasChanges = 0;
    EXPECT_EXIT(
        {
            fflush(stdout);
            dup2(2, 1);
            cmSendSyncMsg();
        },
        ::testing::ExitedWithCode(88), "ERROR 7050");
}

// Process 4 may count once per cycle. Its first sync completes the check, although the history
// manager has sent none; its second is queued, and cmRequeueSyncs posts it to the process's own
// queue for a later read. A sync from an unlisted process is reported as 7070.
TEST_F(MsgTest, SecondSyncOfAPartnerIsKeptForTheNextCycle)
{
    rt_addproc(3, PT_STATIC, 1, "self");
    rt_addproc(4, PT_STATIC, 1, "partner");
    rt_addproc(6, PT_HISTORYMANAGER, 1, "history");
    cmSyncSent = 1;  // a cycle is under way
    EXPECT_EQ(cmCheckSyncProcs(), 0);
    cmHandleSyncMessage("*SYNC4_10");
    EXPECT_EQ(cmCheckSyncProcs(), 1);
    cmHandleSyncMessage("*UNSYNC4_11");
    ASSERT_NE(cmSyncQueued, nullptr);
    EXPECT_STREQ(cmSyncQueued->text, "*UNSYNC4_11");
    cmRequeueSyncs();
    EXPECT_EQ(cmSyncQueued, nullptr);
    EXPECT_EQ(ft_drain(3), Texts{"*UNSYNC4_11"});
    testing::internal::CaptureStdout();
    cmHandleSyncMessage("*SYNC8_1");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR 7070 *** [message='*SYNC8_1']");
}

TEST_F(MsgTest, SyncWhileIdleIsAnsweredInItsOwnTransaction)
{
    rt_addproc(3, PT_STATIC, 1, "self");
    rt_addproc(4, PT_STATIC, 1, "partner");
    StepHasChanges = 0;
    // The text goes into the process's own queue and is read inside an open transaction, because
    // the handler is expected to abort that transaction.
    ft_send(3, "*SYNC4_10");
    std::string msg;
    distrib_ta_begin();
    distrib_readmsg(msg);
    ASSERT_EQ(msg, "*SYNC4_10");
    cmHandleSyncMessage(msg.c_str());
    EXPECT_EQ(ft_drain(4), Texts{"*UNSYNC3_42"});
    // One wait of 500 is expected before the handler returns.
    EXPECT_EQ(ft_sleeps, std::vector<int>{500});
    EXPECT_EQ(cmSyncReceived, 1);
    EXPECT_EQ(cmSyncSent, 1);
    EXPECT_EQ(cfgFindProc(4)->synced, 0);  // not counted for its sender
    EXPECT_EQ(ft_aborts, 1);
    // The aborted intake gave the message back: the fresh intake reads it again.
    EXPECT_EQ(ft_peek(3), Texts{"*SYNC4_10"});
}

// The history manager first gets "l2h(7,21)", made from WorkflowType and WorkflowID, and then the
// same shutdown text as the partner. The order matters, so this result is not sorted.
TEST_F(MsgTest, ShutdownTextsAndHistoryHandOver)
{
    rt_addproc(3, PT_STATIC, 1, "self");
    rt_addproc(4, PT_STATIC, 1, "partner");
    rt_addproc(6, PT_HISTORYMANAGER, 1, "history");
    cmSendShutdownMsg();
    EXPECT_EQ(ft_drain(6), (Texts{"l2h(7,21)", "##SHUTDOWN3"}));
    EXPECT_EQ(ft_drain(4), Texts{"##SHUTDOWN3"});
    EXPECT_TRUE(ft_drain(3).empty());
}

// Role names are matched without regard to case here: "sales" is the own role and stays local,
// "DEPOT" finds role 4. A missing or unknown role falls back to a local activity with a message.
TEST_F(MsgTest, StartOfARemoteActivity)
{
    Role own{}, other{};
    own.name = const_cast<char *>("Sales");
    own.roleid = 1;
    other.name = const_cast<char *>("Depot");
    other.roleid = 4;
    addrole(&own);
    addrole(&other);
    ThisRole = 1;
    rt_addproc(3, PT_STATIC, 1, "self");
    cmActivity a{};
    struct {
        const char *role;
        const char *out;
    } cases[] = {
        {nullptr, "rolename not set, assuming local activity"},
        {"Nobody", "role not found, assuming local activity"},
        {"sales", ""},
        {"DEPOT", "ERROR 7030 *** [role 4]"},
    };
    for (auto &c : cases) {
        a.rolename = const_cast<char *>(c.role);
        testing::internal::CaptureStdout();
        cmStartActivityCallback(&a);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
    }
    EXPECT_EQ(cmDynProcStarted, 0);
    cmDPM = rt_addproc(9, PT_SYSTEM, 0, "dpm");
    // The last case left rolename at "DEPOT". With cmDPM set, the start that failed with 7030 now
    // goes out as "$START4", the number being the role's id.
    cmStartActivityCallback(&a);
    EXPECT_EQ(ft_drain(9), Texts{"$START4"});
    EXPECT_EQ(cmDynProcStarted, 1);
}

// Control messages are first collected and then handled together. Process 7 is not in the
// configuration and is reported, while process 4 is added and subscribed.
TEST_F(MsgTest, ControlMessagesAnnounceAndRemoveProcesses)
{
    testing::internal::CaptureStdout();
    readstatic();
    // No dynamic-process manager is configured: reported, no crash.
    cmAddCtrlMessage("$NEWPROC_7");
    cmAddCtrlMessage("$NEWPROC_4");
    cmAddCtrlMessage("$HELLO");
    cmHandleCtrlMsgs();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR 8002 *** [initiator=0 newproc=7]"), std::string::npos) << out;
    EXPECT_NE(out.find("ERROR 7100 *** [msg is '$HELLO']"), std::string::npos);
    EXPECT_EQ(cmCtrlList, nullptr);
    EXPECT_EQ(cmPhase, 1);
    ASSERT_NE(cfgFindProc(4), nullptr);
    ASSERT_NE(var("ORDERS"), nullptr);
    ASSERT_NE(var("ORDERS")->subscribers, nullptr);  // process 4 plays role 2, whose file is Shipping.svb
    EXPECT_EQ(var("ORDERS")->subscribers->proc->procid, 4);

    // Values for the announced processes, then their removal.
    var("ORDERS")->lastvalue.i = 5;
    cmAddProcs();
    EXPECT_EQ(ft_drain(4), Texts{"ORDERS#5#41#3"});
    var("ORDERS")->newvalue.i = 6;
    var("ORDERS")->changed = 1;
    testing::internal::CaptureStdout();
    cmResyncProcs();
    // Process 7 was announced but never got a record, so it is reported here, while process 4
    // receives the changed value 6. The list of new processes is empty afterwards.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR 7110 *** [target process is 7]");
    EXPECT_EQ(ft_drain(4), Texts{"ORDERS#6#41#3"});
    EXPECT_EQ(cmNewProcs, nullptr);
    cmHandleCtrlMessage("$REMPROC_4");
    EXPECT_EQ(cfgFindProc(4), nullptr);
    EXPECT_EQ(var("ORDERS")->subscribers, nullptr);
}

// An announcement without a process number reads no block of the file (a
// procid of 0 would keep its first one).
TEST_F(MsgTest, AnnouncementWithoutANumberAddsNoProcess)
{
    testing::internal::CaptureStdout();
    readstatic();
    // With no digits after the underscore the process number comes out as 0, as the report shows.
    cmHandleCtrlMessage("$NEWPROC_");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR 8002 *** [initiator=0 newproc=0]"), std::string::npos) << out;
    EXPECT_EQ(cfgFindProc(4), nullptr) << out;
}

}  // namespace
