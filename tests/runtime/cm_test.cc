#include "runtime/cm.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "chartlib/error.h"
#include "chartlib/labelscan.h"
#include "interpreter/engine.h"
#include "interpreter/init.h"
#include "runtime/cmdynamic.h"
#include "runtime/config.h"
#include "runtime/dbs.h"
#include "runtime/messages.h"
#include "runtime/svb.h"
#include "faketransport.h"
#include "rtfixture.h"

namespace {

using Texts = std::vector<std::string>;

bool has(const std::string &hay, const std::string &needle) { return hay.find(needle) != std::string::npos; }

struct CmTest : ::testing::Test {
    RtDir d;
    void SetUp() override
    {
        rt_resetconfig();
        ft_setup();
        errfile = nullptr;
        chart_flex_debug = 0;
        dbs_open = 0;
        WorkflowType = 7;
        WorkflowID = 21;
        ThisProc = 3;
        rt_copycharts(d);
    }
    void TearDown() override { ft_teardown(); }
    // Own process 3 with the role's chart loaded and the tables built, as
    // cm has them when its loop starts; partners as given.
    void load(const char *chart, const char *type, const std::string &partners = "")
    {
        d.write("WF7.config", std::string("workflow : w\nname : W\ntype : 7\nend workflow\n"
                                          "role : r\nname : Sales\nroleid : 1\nchart : ") +
                                  chart + "\nhomedir : @HOME@\nend role\nprocess : p\nname : P\ntype : " + type +
                                  "\nprocid : 3\nrole : 1\nhost : h\nhomedir : @HOME@\nend process\n");
        testing::internal::CaptureStdout();
        cfgReadProc(3, 0);
        ThisProcPtr = cfgFindProc(3);
        cfgReadRoles();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(weiInitWorkflowEngine(), 0);
        cfgMakeStaticSVB();
        (void)partners;
    }
    std::string run()
    {
        testing::internal::CaptureStdout();
        cmInit2();
        cmMain();
        return testing::internal::GetCapturedStdout();
    }
    // cmInit without the process table.
    void cmInit2()
    {
        for (Proc *p = proclist; p; p = p->next) {
            if (p->type == PT_PERFMON)
                cmPerfMon = p;
            if (p->type == PT_SYSTEM)
                cmDPM = p;
        }
        cmExitCondition = FindVarByName("WF_EXIT_ACT_DONE");
    }
};

TEST_F(CmTest, IdlePassesBackOffAndAChangeResetsIt)
{
    load("SHIP_AC", "STATIC");
    ft_onsleep = [](int) {
        if (ft_sleeps.size() == 5)
            ft_send(3, "ORDERS#5#1#4");
        if (ft_sleeps.size() == 30)
            ft_send(3, "##SHUTDOWN4");
    };
    std::string out = run();
    std::vector<int> want = {100, 200, 300, 400, 500, 600};
    for (int n = 1; n <= 24; n++)
        want.push_back(100 * std::min(n, 20));
    EXPECT_EQ(ft_sleeps, want);
    EXPECT_EQ(FindVarByName("ORDERS")->dataitem->value.i, 5);
    EXPECT_TRUE(has(out, "This is Process 3 of Instance 21 of Workflow 7\n\n"));
    EXPECT_TRUE(has(out, "Data Transport Interface ID: "));
    EXPECT_TRUE(has(out, "\n***** System Shutdown Message received, waiting for system to stabilize......\n"));
}

TEST_F(CmTest, ManagerExitSignalIsRefusedAndThePassGoesOn)
{
    load("SHIP_AC", "STATIC");
    ft_send(3, "%bye");
    ft_onsleep = [](int) { ft_send(3, "##SHUTDOWN9"); };
    std::string out = run();
    EXPECT_TRUE(has(out, "ERROR 7001 *** \n"));
    EXPECT_EQ(ft_sleeps, std::vector<int>{100});
}

TEST_F(CmTest, DynamicProcessStepsTwiceInItsFirstPass)
{
    for (const char *type : {"STATIC", "DYNAMIC"}) {
        SCOPED_TRACE(type);
        SetUp();
        load("SHIP_AC", type);
        int before = siStepCnt;
        ft_onsleep = [](int) { ft_send(3, "##SHUTDOWN9"); };
        run();
        EXPECT_EQ(siStepCnt - before, std::string(type) == "DYNAMIC" ? 2 : 1);
    }
}

TEST_F(CmTest, WaitingForARequestedProcessSleepsLikeIdlePasses)
{
    load("SHIP_AC", "STATIC");
    cmDynProcStarted = 1;
    int before = siStepCnt;
    ft_onsleep = [](int) {
        if (ft_sleeps.size() == 4)
            ft_send(3, "##SHUTDOWN9");
    };
    run();
    EXPECT_EQ(ft_sleeps, (std::vector<int>{100, 200, 300, 400}));
    EXPECT_EQ(siStepCnt, before);  // no step while waiting
}

TEST_F(CmTest, ExitConditionTrueFromTheStartEndsTheFirstPassAfterSyncAndShutdown)
{
    load("SHIP_AC", "STATIC");
    rt_addproc(4, PT_STATIC, 1, "partner");
    rt_addproc(6, PT_HISTORYMANAGER, 1, "history");
    // The exit condition as a chart variable that is already true.
    cmVar *done = FindVarByName("ORDERS");
    done->lastvalue.b = 1;
    ft_onsleep = [](int ms) {
        if (ms == 50)
            ft_send(3, "*UNSYNC4_1");  // the partner answers the sync of the start
    };
    testing::internal::CaptureStdout();
    cmInit2();
    cmExitCondition = done;
    cmMain();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ft_sleeps, (std::vector<int>{50, 100}));  // one retry, then the step
    EXPECT_EQ(ft_drain(4), (Texts{"*SYNC3_1", "##SHUTDOWN3"}));
    EXPECT_EQ(ft_drain(6), (Texts{"*SYNC3_1", "l2h(7,21)", "##SHUTDOWN3"}));
    EXPECT_TRUE(has(out, "\nWF_EXIT_S entered, waiting for system to stabilize...\n"));
    EXPECT_GE(ft_aborts, 1);
}

// The chart starts WF_EXIT_ACT; its dispatch sets WF_EXIT_ACT_DONE, and the
// partition ends in the pass after that step, after its own step and sync.
TEST_F(CmTest, ExitActivityEndsThePartitionInThePassAfterItsStep)
{
    load("EXIT_AC", "STATIC");
    rt_addproc(4, PT_STATIC, 1, "partner");
    cmVar *done = FindVarByName("WF_EXIT_ACT_DONE");
    ASSERT_NE(done, nullptr);
    std::vector<int> donebystep;  // the condition after each pass's step
    int answers = 0;
    ft_onsleep = [&](int ms) {
        if (ms == 50)
            ft_send(3, "*UNSYNC4_" + std::to_string(++answers));  // the partner's sync
        else
            donebystep.push_back(done->dataitem->value.b);
    };
    run();
    ASSERT_GE(donebystep.size(), 2u) << ::testing::PrintToString(donebystep);
    EXPECT_EQ(donebystep.back(), 1);
    EXPECT_EQ(donebystep[donebystep.size() - 2], 1);
    for (size_t k = 0; k + 2 < donebystep.size(); k++)
        EXPECT_EQ(donebystep[k], 0) << "pass " << k + 1;
    Texts got = ft_drain(4);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "##SHUTDOWN3");
}

// While a partner has not reported in a synchronisation cycle, the intake is
// taken back and read again 50 ms later; the update read in the first
// attempt is applied in the one that commits.
TEST_F(CmTest, IntakeIsTakenBackUntilEveryPartnerHasSynchronised)
{
    load("SHIP_AC", "STATIC");
    rt_addproc(4, PT_STATIC, 1, "partner");
    ft_send(3, "ORDERS#5#1#4");
    int retries = 0;
    ft_onsleep = [&](int ms) {
        if (ms == 50 && ++retries == 2)
            ft_send(3, "*UNSYNC4_1");
        if (ms == 100)
            ft_send(3, "##SHUTDOWN4");
    };
    run();
    EXPECT_EQ(ft_sleeps, (std::vector<int>{50, 50, 100}));
    EXPECT_EQ(ft_aborts, 2);
    EXPECT_EQ(FindVarByName("ORDERS")->dataitem->value.i, 5);
    EXPECT_TRUE(ft_peek(3).empty());
    // The start's sync, then the pass's: its intake took in an update.
    EXPECT_EQ(ft_drain(4), (Texts{"*SYNC3_1", "*SYNC3_2"}));
}

TEST_F(CmTest, MonitorGetsTheBannersInsteadOfStandardOutput)
{
    load("SHIP_AC", "STATIC");
    rt_addproc(5, PT_PERFMON, 1, "monitor");
    ft_send(3, "##SHUTDOWN9");
    std::string out = run();
    EXPECT_FALSE(has(out, "This is Process"));
    Texts got = ft_drain(5);
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0].rfind(">3:Communication Manager", 0), 0u) << got[0];
    EXPECT_EQ(got[2], ">3:This is Process 3 of Instance 21 of Workflow 7\n\n");
    EXPECT_EQ(got.back(), ">3:\n***** System Shutdown Message received, waiting for system to stabilize......\n");
}

TEST_F(CmTest, MissingOwnProcessReturns)
{
    d.copy("static.config", "WF7.config");
    ThisProc = 8;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    cm();
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(has(out, "entering cm\n"));
    EXPECT_TRUE(has(err, "failed [didn't find myself], aborting\n")) << err;
}

TEST_F(CmTest, ChartThatIsNoActivityChartEndsWithStatusOne)
{
    d.copy("static.config", "WF7.config");
    d.write("WF7.config", rt_readfile(d.dir + "/WF7.config").replace(
                              rt_readfile(d.dir + "/WF7.config").find("SALES_AC"), 8, "SALES_SC"));
    EXPECT_EXIT(cm(), ::testing::ExitedWithCode(1), "failed, exiting\n");
}

// The whole partition in a child process: configuration, chart, process
// table, start-up and main loop to its end.
struct CmRun : CmTest {
    // Runs cm for procid in a child; its status, or -1 after the time limit.
    pid_t spawn(int procid)
    {
        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            alarm(60);
            std::string log = d.dir + "/out" + std::to_string(procid);
            freopen(log.c_str(), "w", stdout);
            freopen((log + ".err").c_str(), "w", stderr);
            ThisProc = procid;
            ft_realsleep = true;
            cmDebug = 1;
            errfile = stderr;
            cm();
            _exit(77);  // cm returned: own process missing
        }
        return pid;
    }
    int wait(pid_t pid)
    {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::vector<pid_t> kids;
    void TearDown() override
    {
        for (pid_t p : kids)
            if (kill(p, 0) == 0) {
                kill(p, SIGKILL);
                waitpid(p, nullptr, 0);
            }
        CmTest::TearDown();
    }
};

TEST_F(CmRun, StaticPartitionRunsToItsEnd)
{
    d.copy("monitors.config", "WF7.config");
    rt_makedb(d, {{3, 0}, {5, 1}, {6, 1}});
    kids.push_back(spawn(3));
    EXPECT_EQ(wait(kids.back()), 0) << rt_readfile(d.dir + "/out3") << rt_readfile(d.dir + "/out3.err");
    EXPECT_EQ(rt_status(d, 3), 1);  // marked running, and the row stays
    Texts mon = ft_drain(5);
    ASSERT_FALSE(mon.empty());
    EXPECT_EQ(mon[0].rfind(">3:Communication Manager", 0), 0u);
    ASSERT_GE(mon.size(), 2u);
    EXPECT_EQ(mon[mon.size() - 2], "##SHUTDOWN3");
    EXPECT_EQ(mon.back(), ">3:\nWF_EXIT_S entered, waiting for system to stabilize...\n");
    Texts hist = ft_drain(6);
    ASSERT_GE(hist.size(), 2u);
    EXPECT_EQ(hist[hist.size() - 2], "l2h(7,21)");
    EXPECT_EQ(hist.back(), "##SHUTDOWN3");
    std::string out = rt_readfile(d.dir + "/out3");
    EXPECT_TRUE(has(out, "distrib_shutdown()")) << out;
    std::string err = rt_readfile(d.dir + "/out3.err");
    EXPECT_TRUE(has(err, "\nInitializing Workflow Engine...[loading...charts...callbacks]done\n")) << err;
}

TEST_F(CmRun, TwoPartitionsExchangeASharedVariableAndSynchronise)
{
    d.copy("static.config", "WF7.config");
    rt_makedb(d, {{3, 1}, {4, 1}});
    kids.push_back(spawn(4));
    kids.push_back(spawn(3));
    EXPECT_EQ(wait(kids[1]), 0) << rt_readfile(d.dir + "/out3") << rt_readfile(d.dir + "/out3.err");
    EXPECT_EQ(wait(kids[0]), 0) << rt_readfile(d.dir + "/out4") << rt_readfile(d.dir + "/out4.err");
    std::string out3 = rt_readfile(d.dir + "/out3"), out4 = rt_readfile(d.dir + "/out4");
    // Sales ends only once Shipping has seen ORDERS and answered SHIPPED.
    EXPECT_TRUE(has(out3, "WF_EXIT_S entered"));
    EXPECT_TRUE(has(out4, "System Shutdown Message received"));
}

// A DYNAMIC partition asks the dynamic-process manager (played by the
// test) for its start, waits for "$GO", then runs to its end; the manager
// answers its sync messages like a partition.
TEST_F(CmRun, DynamicPartitionStartsWithPermissionAndRunsToItsEnd)
{
    d.copy("dynamic.config", "WF7.config");
    rt_makedb(d, {{3, 42}, {9, 1}});
    kids.push_back(spawn(3));
    Texts seen;
    int ssn = 100;
    bool ended = false;
    for (int polls = 0; polls < 3000 && !ended; polls++) {
        Texts got = ft_drain(9);
        if (got.empty())
            usleep(10000);
        for (auto &t : got) {
            seen.push_back(t);
            if (t == "$START3")
                ft_send(3, "$GO41");
            else if (t[0] == '*')
                ft_send(3, "*UNSYNC9_" + std::to_string(ssn++));
            else if (t == "##SHUTDOWN3")
                ended = true;
        }
    }
    EXPECT_EQ(wait(kids.back()), 0) << rt_readfile(d.dir + "/out3");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "$START3");
    EXPECT_EQ(seen[1], "*SYNC3_43");  // the sequence continues from the permission
    EXPECT_EQ(seen.back(), "##SHUTDOWN3");
    EXPECT_EQ(rt_status(d, 3), 1);
    std::string out = rt_readfile(d.dir + "/out3");
    EXPECT_TRUE(has(out, "waiting for answer from DPM")) << out;
    EXPECT_TRUE(has(out, "received (SSN=42)\n"));
}

// Statuses above 255 are kept; the system reports them modulo 256.
TEST_F(CmTest, LostDatabaseWhenMarkingRunningEndsWith8010)
{
    setenv("WF_DB_CONNECT", ("sqlite3://db=" + d.dir + "/no/such/dir/wf.db").c_str(), 1);
    EXPECT_EXIT(dbsrun(), ::testing::ExitedWithCode(8010 & 0xff), "");
}

}  // namespace
