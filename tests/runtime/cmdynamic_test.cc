/*
 * Exercises the start-up of a partition against a scratch SQLite process table and a fake message
 * transport. Tests write a configuration and table rows, read the own process block and then call
 * cmReadConfig or cmInit, which takes in partners by their row status, settles a dynamic start
 * with its manager and marks the own row running. The own row steers a dynamic start: 42 sends the
 * request, 43 only waits for the answer, 1 skips both. Results are read back from the global
 * lists, the table, the message queues and the captured output.
 */
#include "runtime/cmdynamic.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "chartlib/activity.h"
#include "platform/db/esql.h"
#include "runtime/cm.h"
#include "runtime/config.h"
#include "runtime/dbs.h"
#include "runtime/messages.h"
#include "faketransport.h"
#include "rtfixture.h"

namespace {

using Texts = std::vector<std::string>;

const char *WFHEAD = "workflow : w\nname : W\ntype : 7\nend workflow\n"
                     "role : r\nname : Shipping\nroleid : 2\nchart : SHIP_AC\nhomedir : @HOME@\nend role\n";

std::string proc(int procid, const char *type)
{
    return "process : p\nname : P" + std::to_string(procid) + "\ntype : " + type +
           "\nprocid : " + std::to_string(procid) + "\nrole : 2\nhost : h\nhomedir : @HOME@\nend process\n";
}

// The configuration lists, the sequence number, the transport and the database flag are globals
// that outlive a test, so SetUp puts them back each time. Process 3 is the own process.
struct StartupTest : ::testing::Test {
    RtDir d;
    std::string out;
    void SetUp() override
    {
        rt_resetconfig();
        ft_setup();
        WorkflowType = 7;
        WorkflowID = 21;
        ThisProc = 3;
        cmSSN = 0;
        dbs_open = 0;  // every test has a database of its own
        Chart *c = rt_newchart();
        rt_additem(c, "ORDERS", DK_INTEGER);
        d.copy("Shipping.svb", "Shipping.svb");
    }
    void TearDown() override { ft_teardown(); }
    // Reads the own block as cm does, then the process table.
    int start(const std::string &config, const std::vector<std::pair<int, int>> &rows)
    {
        d.write("WF7.config", std::string(WFHEAD) + config);
        rt_makedb(d, rows);
        testing::internal::CaptureStdout();
        cfgReadProc(ThisProc, 0);
        ThisProcPtr = cfgFindProc(ThisProc);
        cfgReadRoles();
        int r = cmReadConfig();
        out = testing::internal::GetCapturedStdout();
        return r;
    }
    // The table renamed away; with view, a view in its place that reads
    // like the table but takes no update.
    static void breaktable(bool view)
    {
        // ASSERT_EQ returns on failure, so it can only stand in a function returning void. The
        // connection is released again, so the code under test connects afresh and meets the
        // changed table. SQLite refuses updates of a plain view, which separates failing reads
        // from failing writes.
        ASSERT_EQ(esql_connect_default(), 0);
        esql_exec_direct("alter table WFC_Processes rename to WFC_Rows");
        if (view)
            esql_exec_direct("create view WFC_Processes as select * from WFC_Rows");
        esql_commit_release();
    }
    std::vector<int> procids()
    {
        std::vector<int> ids;
        for (Proc *p = proclist; p; p = p->next)
            ids.push_back(p->procid);
        return ids;
    }
};

TEST_F(StartupTest, RunningPartnersAreReadAndTheOwnRowMarkedRunning)
{
    // Status 1 and 3 bring a partner into the list, status 2 leaves process 6 out with its row
    // unchanged, and the own row goes from 0 to 1. The ids are sorted because list order is not
    // part of the check.
    EXPECT_EQ(start(proc(3, "STATIC") + proc(4, "STATIC") + proc(5, "STATIC") + proc(6, "STATIC"),
                    {{3, 0}, {4, 1}, {5, 3}, {6, 2}}),
              0)
        << out;
    std::vector<int> ids = procids();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(rt_status(d, 3), 1);
    EXPECT_EQ(rt_status(d, 6), 2);
    // The partners subscribed through their role's file.
    cmVar *orders = FindVarByName("ORDERS");
    ASSERT_NE(orders, nullptr);
    int subs = 0;
    for (cmVarSubscriber *s = orders->subscribers; s; s = s->next)
        subs++;
    // Two subscriptions for a list of three processes: partners 4 and 5 count, the own process
    // does not, although it has the same role.
    EXPECT_EQ(subs, 2);
}

TEST_F(StartupTest, StaticProcessWithoutItsRowStillStarts)
{
    EXPECT_EQ(start(proc(3, "STATIC"), {}), 0) << out;
    EXPECT_EQ(rt_status(d, 3), -1);
}

TEST_F(StartupTest, PartnerWithoutACompleteFileFailsTheStart)
{
    d.write("Shipping.svb", "ORDERS\n");  // no end marker
    // The incomplete file is found before the own row is marked, so the row keeps status 0 and
    // does not announce a partition that failed to start.
    EXPECT_EQ(start(proc(3, "STATIC") + proc(4, "STATIC"), {{3, 0}, {4, 1}}), 4);
    EXPECT_NE(out.find("readdynamicproc() failed, aborting\n"), std::string::npos);
    EXPECT_EQ(rt_status(d, 3), 0);
}

TEST_F(StartupTest, DynamicStartWaitsForThePermission)
{
    ft_onsleep = [](int ms) {
        // A sleep is recorded before the hook runs, so the permission arrives during the third
        // wait and the next poll finds it. That makes three waits of 100 ms each, and the sequence
        // number becomes the permission's 17 plus one.
        if (ft_sleeps.size() == 3)
            ft_send(3, "$GO17");
    };
    EXPECT_EQ(start(proc(3, "DYNAMIC") + "process : d\nname : DPM\ntype : DPM\nprocid : 9\nhost : h\nend process\n",
                    {{3, 42}, {9, 1}}),
              0)
        << out;
    EXPECT_EQ(ft_drain(9), Texts{"$START3"});
    EXPECT_NE(out.find("start message sent to DPM\nwaiting for answer from DPM...received (SSN=18)\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(ft_sleeps, (std::vector<int>{100, 100, 100}));
    EXPECT_EQ(cmSSN, 18);
    EXPECT_EQ(rt_status(d, 3), 1);
}

TEST_F(StartupTest, DynamicRestartAfterTheRequestWaitsWithoutSendingAgain)
{
    // Status 43 records that the request went out before the restart. The permission is queued
    // beforehand, the manager's queue must stay empty, and $GO4 leaves cmSSN at 5.
    ft_send(3, "$GO4");
    EXPECT_EQ(start(proc(3, "DYNAMIC") + "process : d\nname : DPM\ntype : DPM\nprocid : 9\nhost : h\nend process\n",
                    {{3, 43}, {9, 1}}),
              0);
    EXPECT_TRUE(ft_drain(9).empty());
    EXPECT_EQ(cmSSN, 5);
    EXPECT_EQ(rt_status(d, 3), 1);
}

TEST_F(StartupTest, DynamicStartAlreadyFinished)
{
    // No manager is configured, yet the start returns 0, because status 1 ends the matter before
    // one is needed. The next test has the same gap with status 42 and ends the process.
    EXPECT_EQ(start(proc(3, "DYNAMIC"), {{3, 1}}), 0);
    EXPECT_NE(out.find("dynamic startup already finished, skipping for recovery\n"), std::string::npos);
}

TEST_F(StartupTest, DynamicStartWithoutManagerEndsWithStatusOne)
{
    d.write("WF7.config", std::string(WFHEAD) + proc(3, "DYNAMIC"));
    rt_makedb(d, {{3, 42}});
    // The matcher sees only the child's standard error, so descriptor 1 is pointed there. Flushing
    // first keeps text already buffered from landing in the new target.
    EXPECT_EXIT(
        {
            fflush(stdout);
            dup2(2, 1);
            cfgReadProc(3, 0);
            ThisProcPtr = cfgFindProc(3);
            cmReadConfig();
        },
        ::testing::ExitedWithCode(1), "ERROR 8034 \\*\\*\\* \n");
}

// cmInit ends the process when the start-up fails or the own process is
// missing after it, and cmReadConfig when the database cannot be opened.
TEST_F(StartupTest, FailedStartUpsEndTheProcess)
{
    // The cases stop at different steps. Status 2 for process 4 in the second case keeps its
    // incomplete Shipping.svb from being read, so the run gets as far as the missing own process.
    // A failure returned by cmReadConfig makes cmInit exit with 1, while the other two exit with
    // 88.
    struct Case {
        const char *what;
        std::string config;
        int partnerstatus;    // of process 4's row
        const char *connect;  // null: the test database
        int status;
        const char *out;
    } cases[] = {
        {"partner without its end marker", proc(3, "STATIC") + proc(4, "STATIC"), 1, nullptr, 1,
         "readdynamicproc\\(\\) failed, aborting\n.*cmReadConfig\\(\\) failed, aborting\n"},
        {"own process missing", proc(4, "STATIC"), 2, nullptr, 88, "ERROR 7060 \\*\\*\\* \\[ThisProc=3\\]"},
        {"no database", proc(3, "STATIC"), 1, "/no/such/dir/wf.db", 88, "ERROR 8030 \\*\\*\\* \n"},
    };
    d.write("Shipping.svb", "ORDERS\n");
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        d.write("WF7.config", std::string(WFHEAD) + c.config);
        for (const char *f : {"/wf.db", "/wf.db-wal", "/wf.db-shm"})
            unlink((d.dir + f).c_str());  // a database of its own
        rt_makedb(d, {{3, 0}, {4, c.partnerstatus}});
        if (c.connect)
            setenv("WF_DB_CONNECT", (std::string("sqlite3://db=") + c.connect).c_str(), 1);
        EXPECT_EXIT(
            {
                fflush(stdout);
                dup2(2, 1);
                cfgReadProc(3, 0);
                ThisProcPtr = cfgFindProc(3);
                cfgReadRoles();
                cmInit();
            },
            ::testing::ExitedWithCode(c.status), c.out);
    }
}

// A failed statement of the start-up is reported as a failed start.
TEST_F(StartupTest, SqlFailureOfTheDynamicStartIsAFailure)
{
    d.write("WF7.config", std::string(WFHEAD) + proc(3, "DYNAMIC") +
                              "process : d\nname : DPM\ntype : DPM\nprocid : 9\nhost : h\nend process\n");
    rt_makedb(d, {{3, 42}, {9, 1}});
    breaktable(true);
    testing::internal::CaptureStdout();
    cfgReadProc(3, 0);
    ThisProcPtr = cfgFindProc(3);
    cfgReadRoles();
    EXPECT_EQ(cmReadConfig(), 6);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR 8031 *** [code="), std::string::npos) << out;
    EXPECT_NE(out.find("ERROR 40010"), std::string::npos);
}

// Each statement of the process table names its routine in the SQL error
// report, and a row update that fails fails the start-up of either kind.
TEST_F(StartupTest, SqlFailuresNameTheirRoutineAndFailTheStart)
{
    const std::string dpm = "process : d\nname : DPM\ntype : DPM\nprocid : 9\nhost : h\nend process\n";
    // Status and view together choose which statement fails first. With 42 and the view, the
    // request mark is refused; with 43 that mark is already made, so the queued permission is read
    // and the update in dbsrun fails instead. The status read calls cmDynStartup directly, so that
    // the missing table is first met there, and newopendbs has to open the database before it.
    struct Case {
        const char *what;
        const char *kind;  // of the own process, with a DPM partner running
        int ownstatus;
        bool view;  // reads work, updates fail; else there is no table
        std::function<int()> call;
        int result;
        const char *report;   // the routine's own message
        const char *routine;  // named by the error handler
    } cases[] = {
        {"partner cursor", "STATIC", 0, false, cmReadConfig, 6, "ERROR 8031", "int cmReadConfig(void)"},
        {"static row update", "STATIC", 0, true, cmReadConfig, 6, "ERROR 8011", "int dbsrun(void)"},
        {"dynamic status read", "DYNAMIC", 42, false, [] { return newopendbs() ? -1 : cmDynStartup(); }, 6, "ERROR 8031",
         "int cmDynStartup(void)"},
        {"dynamic request mark", "DYNAMIC", 42, true, cmReadConfig, 6, "ERROR 8031",
         "int cmDynStartup(void)"},
        {"dynamic row update after the permission", "DYNAMIC", 43, true, cmReadConfig, 6,
         "ERROR 8011", "int dbsrun(void)"},
        {"row removal", "STATIC", 1, true, [] { remproc(); return 0; }, 0, "ERROR 8021",
         "void remproc(void)"},
        {"row removal without caller", "STATIC", 1, true, [] { dbsquit(); return 0; }, 0, "ERROR 8041",
         "void dbsquit(void)"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        rt_resetconfig();
        ft_teardown();
        ft_setup();
        ft_send(3, "$GO4");
        // A failed statement can leave the previous case's connection open. It is released before
        // the files are deleted, or the next case could go on working with the old database.
        if (esql_connected())
            esql_rollback_release();
        dbs_open = 0;
        for (const char *f : {"/wf.db", "/wf.db-wal", "/wf.db-shm"})
            unlink((d.dir + f).c_str());
        d.write("WF7.config", std::string(WFHEAD) + proc(3, c.kind) + dpm);
        rt_makedb(d, {{3, c.ownstatus}, {9, 1}});
        breaktable(c.view);
        testing::internal::CaptureStdout();
        cfgReadProc(3, 0);
        ThisProcPtr = cfgFindProc(3);
        cfgReadRoles();
        EXPECT_EQ(c.call(), c.result);
        out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(std::string(c.report) + " *** [code="), std::string::npos) << out;
        EXPECT_NE(out.find(std::string("ERROR 40010 *** Called in ") + c.routine + " with"), std::string::npos)
            << out;
    }
}

}  // namespace
