// Recovery from the snapshot tables and from the latest records of WFLOG,
// the playback from WFLOG, the end of a database run and the script export,
// on a fresh database of the schema.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "logman/export.h"
#include "logman/index.h"
#include "logman/loggers.h"
#include "logman/recovery.h"
#include "logman/restore.h"
#include "logman/snapshot.h"
#include "logman/startup.h"
#include "logman/steplog.h"
#include "platform/db/esql.h"
#include "tests/logman/recovery_fakes.h"
#include "tests/platform_db/testdb.h"

namespace {

using Calls = std::vector<std::string>;

class RecoveryDbTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        rf_build_tables();
        snprintf(lm_directory, sizeof lm_directory, "%s", dir.c_str());
    }
    int count(const char *table) {
        int n = -1;
        std::string sql = std::string("select count(*)  into :b0  from ") + table +
                          " where ((WFTYPE=:b1 and WFID=:b2) and PID=:b3)";
        esql_exec(sql.c_str(), {&n, 7, 20, 1});
        return n;
    }
    // One WFLOG row of run 7/20/1.
    void log(int lsn, int step, const char *phase, const char *typ, int id, const char *wert, int time = 1000) {
        ASSERT_EQ(esql_exec("insert into WFLOG(time,WFTYPE,WFID,PID,LSN,STEP,PHASE,TYP,ID,WERT) values "
                            "(:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,:b8,:b9)",
                            {time, 7, 20, 1, lsn, step, phase, typ, id, wert}),
                  0)
            << esql_status.message;
    }
    static bool has(const Calls &calls, const char *call) {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
};

// A step's updates, an aborted step, a user-data item set twice; the restore
// then drives every committed value back, a never-set string as the empty
// text.
TEST_P(RecoveryDbTest, SnapshotTablesRestoreTheCommittedValues) {
    lm_logmode = LM_SNAPSHOT_LOG;
    lm_snp_init();
    EXPECT_EQ(count("WFSTATES"), 3);      // leaves only
    EXPECT_EQ(count("WFACTIVITIES"), 2);  // not the top activity
    EXPECT_EQ(count("WFEVENTS"), 2);
    EXPECT_EQ(count("WFSTRINGS"), 2);
    lm_snp_log_state(2, 1);
    lm_snp_log_activity(1, 1);
    lm_snp_log_scheduler(1, 3, 0);
    lm_snp_log_event(0, 4);
    lm_snp_log_event(1, 2);
    lm_snp_log_condition(0, 1);
    lm_snp_log_integer(0, -42);
    lm_snp_log_real(0, 2.5);
    lm_snp_log_string(0, "two words");
    lm_snp_log_userdata(4, "first");
    lm_snp_log_userdata(4, "second");
    lm_snp_commit();
    EXPECT_EQ(count("WFUSERDATA"), 1);
    lm_snp_log_integer(0, 77);
    lm_snp_abort();

    rf_build_tables();
    lm_recmode = lm_logmode = LM_SNAPSHOT_LOG;
    rf_saved_step = 4;
    testing::internal::CaptureStdout();
    lm_recovery();
    std::string out = testing::internal::GetCapturedStdout();
    Calls expected = {"update", "enter TOP",       "enter A",        "enter A1",        "exit A2",         "exit B",
                      "start ACT1",      "notify_exit A2", "notify_exit B", "notify_enter TOP", "notify_enter A",
                      "notify_enter A1",   "gen E1",         "sets S1 'two words'", "sets S2 ''", "seti I1 -42",
                      "setd R1 2.500000", "setc C1 1",     "setc C2 0",       "update"};
    EXPECT_EQ(rf_calls, expected);
    EXPECT_EQ(lm_activity_table[1].recschedcount, 3);
    EXPECT_STREQ(lm_get_user_data_from_list(4), "second");
    EXPECT_EQ(lm_integer_table[0].value, -42);
    EXPECT_EQ(lm_wfstep, 5);
    EXPECT_EQ(lm_recmode, 0);
    EXPECT_NE(out.find("scheduler\nLOG MANAGER: Recovery beendet\n"), std::string::npos);
}

// Only the latest record of each entity counts; the activity takes its
// scheduler count from its latest SCHEDULER record; the numbering goes on
// behind the highest LSN.
TEST_P(RecoveryDbTest, TotalSequentialLogRestoresTheLatestRecords) {
    log(1, 1, "X", "STATE", 2, "ENTERED");
    log(2, 1, "X", "STATE", 1, "ENTERED");
    log(3, 1, "X", "STATE", 0, "ENTERED");
    log(4, 1, "L", "ACTIVITY", 1, "STARTED");
    log(5, 1, "L", "SCHEDULER", 1, "0 0");
    log(6, 2, "X", "SCHEDULER", 1, "4");
    log(7, 2, "X", "INTEGER", 0, "5");
    log(8, 3, "X", "INTEGER", 0, "6");
    log(9, 3, "X", "EVENT", 0, "-");
    log(10, 2, "X", "EVENT", 1, "-");
    log(11, 3, "L", "STRING", 0, "");
    log(12, 3, "X", "CONDITION", 0, "TRUE");
    log(13, 3, "X", "USERDATA", 4, "u1");
    log(14, 3, "X", "USERDATA", 4, "u2");
    log(15, 3, "X", "STATE", 2, "EXITED");
    log(16, 3, "X", "STATE", 3, "ENTERED");
    log(17, 3, "X", "TIMEOUT", 0, "2.5", 1000);
    log(18, 3, "X", "TIMEOUT", 0, "ENDED", 1003);
    lm_recmode = lm_logmode = LM_TOTAL_SEQUENTIAL_LOG;
    rf_saved_step = 3;
    rf_max_lsn = 18;
    lm_recovery();
    Calls states(rf_calls.begin() + 1, rf_calls.begin() + 5);  // behind the settling update
    // B, never logged, keeps the initial configuration's status.
    EXPECT_EQ(states, (Calls{"enter TOP", "enter A", "exit A1", "enter A2"}));
    EXPECT_FALSE(has(rf_calls, "exit B"));
    for (const char *c : {"start ACT1", "gen E1", "seti I1 6", "sets S1 ''", "setc C1 1", "update", "write_msg"})
        EXPECT_TRUE(has(rf_calls, c)) << c;
    for (const char *c : {"gen E2", "seti I1 5"}) EXPECT_FALSE(has(rf_calls, c)) << c;
    EXPECT_EQ(q_tm, nullptr);  // the timeout ended
    EXPECT_EQ(lm_activity_table[1].recschedcount, 4);
    EXPECT_STREQ(lm_get_user_data_from_list(4), "u2");
    EXPECT_EQ(lm_wfstep, 3);
    EXPECT_EQ(lm_lsn, 18);
    EXPECT_EQ(lm_buf_lsn, 18);
    EXPECT_EQ(lm_last_committed_lsn, 18);
    EXPECT_EQ(lm_recmode, 0);
}

TEST_P(RecoveryDbTest, PlaybackFromTheTableReadsInLsnOrder) {
    log(2, 1, "X", "STRING", 0, "");
    log(1, 1, "X", "UPDATE", -1, "STARTED");
    log(3, 1, "L", "INTEGER", 0, "9");
    log(4, 2, "X", "INTEGER", 0, "3");
    lm_recmode = lm_logmode = LM_SEQUENTIAL_LOG;
    lm_recovery();
    EXPECT_EQ(rf_calls, (Calls{"start_update", "update", "end_update", "sets S1 ''", "seti I1 3"}));
    EXPECT_EQ(lm_wfstep, 2);
    EXPECT_EQ(lm_lsn, 4);
}

TEST_P(RecoveryDbTest, EndOfARunDeletesTheSnapshotRowsAndTheRunRow) {
    lm_logmode = LM_SNAPSHOT_LOG;
    lm_snp_init();
    lm_snp_log_userdata(1, "x");
    ASSERT_EQ(esql_exec("insert into WFPROCS(WFTYPE,WFID,PID,LOGMODE,INFO,STEP) values (:b0,:b1,:b2,:b3,:b4,0)",
                        {7, 20, 1, 18, "WF "}),
              0);
    esql_commit();
    testing::internal::CaptureStdout();
    lm_exit();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(esql_connected());
    ASSERT_EQ(esql_connect(connect, user, ""), 0);
    for (const char *t : {"WFSTATES", "WFACTIVITIES", "WFEVENTS", "WFCONDITIONS", "WFSTRINGS", "WFINTEGERS",
                          "WFREALS", "WFUSERDATA", "WFPROCS"})
        EXPECT_EQ(count(t), 0) << t;
    EXPECT_EQ(testdb_read_file(dir + "/lm_7_20_1.lock"), "2");
}

// Blocks close when the step rises by one; timeouts and stopped activities
// are written at once; the records of the last step are not in the script.
TEST_P(RecoveryDbTest, ScriptExportWritesStepBlocksAndPendingTimeouts) {
    log(1, 1, "X", "EVENT", 0, "-");
    log(2, 1, "X", "INTEGER", 0, "5");
    log(3, 1, "X", "TIMEOUT", 4, "10.000000", 100);
    log(4, 1, "L", "STATE", 2, "ENTERED");
    log(5, 2, "X", "STRING", 0, "it's");
    log(6, 2, "X", "TIMEOUT", 3, "2.0", 200);
    log(7, 2, "X", "ACTIVITY", 1, "STOPPED");
    log(8, 2, "X", "SCHEDULER", 1, "6");
    log(9, 3, "X", "TIMEOUT", 3, "ENDED");
    log(10, 3, "X", "CONDITION", 0, "TRUE");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    lm_log_to_plb("run");
    std::string script = testdb_read_file(dir + "/run.plb");
    std::string start = testdb_read_file(dir + "/.pdbrc");
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(script,
              "step\nset event E1\nset data_item I1:=5\n"
              "stop activity 1\n"
              "step\nset data_item S1:='it's'\n"
              "start timeout 3 0.0\n"
              "step\nstart timeout 4 110.000000\n");
    EXPECT_EQ(start, "load run.plb\n");
    EXPECT_EQ(lm_activity_table[1].recschedcount, 6);
}

// WERT is read whole: a long string value is restored and exported intact,
// and a long scheduler word is read safely.
TEST_P(RecoveryDbTest, LongValuesAreReadWhole) {
    const std::string text(5000, 's'), sched = "7" + std::string(5000, 'x');
    log(1, 1, "X", "STRING", 0, text.c_str());
    log(2, 1, "L", "SCHEDULER", 1, sched.c_str());
    log(3, 2, "X", "EVENT", 0, "-");  // the script takes a step when the next one begins
    lm_recmode = lm_logmode = LM_TOTAL_SEQUENTIAL_LOG;
    rf_saved_step = 2;
    rf_max_lsn = 3;
    set_data_items_and_conditions();
    EXPECT_EQ(std::string(lm_string_table[0].value), text);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    lm_log_to_plb("run");
    std::string script = testdb_read_file(dir + "/run.plb");
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_NE(script.find("set data_item S1:='" + text + "'\n"), std::string::npos);
    EXPECT_EQ(lm_activity_table[1].recschedcount, 7);
}

INSTANTIATE_TEST_SUITE_P(Db, RecoveryDbTest, ::testing::Values(WF_TEST_BACKEND), testdb_name);

}  // namespace
