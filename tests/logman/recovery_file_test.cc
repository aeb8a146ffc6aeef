// Recovery from the snapshot files and the sequential log file, over the
// index tables of the fakes: what the files hold, what the restore drives
// through the bridge, where the run's counters stand afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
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
#include "tests/logman/recovery_fakes.h"
#include "tests/platform_db/testdb.h"

namespace {

using Calls = std::vector<std::string>;

// Runs the log manager's commit, recovery, timeout, exit and status functions on real files and
// compares three things: the bytes on disk, the bridge calls in rf_calls and the global counters.
// SetUp gives each test fresh tables and a directory of its own; a test then sets the modes,
// writes log text or commits snapshots, and calls the function under test. The log manager's state
// is global, so nearly every step of a test is an assignment that must come before the call that
// reads it. A test that rebuilds the tables midway has to set directory and destination again.
class RecoveryFileTest : public ::testing::Test {
protected:
    // The tables are built first because that puts the log manager's globals back to their start
    // values; a directory or destination set earlier would be lost.
    void SetUp() override {
        rf_build_tables();
        dir = testdb_mkdtemp("lmrec");
        ASSERT_FALSE(dir.empty());
        snprintf(lm_directory, sizeof lm_directory, "%s", dir.c_str());
        lm_destination = LM_FILE;
        lm_snp_file_committed(-1, -1);  // snapshot slot of an earlier test's commit
    }
    // A recovery can leave logfile open for the run's next records. It is set to null after
    // closing so that the next test's TearDown does not close the same stream again.
    void TearDown() override {
        if (logfile) fclose(logfile);
        logfile = nullptr;
        std::string cmd = "rm -rf '" + dir + "'";
        (void)!system(cmd.c_str());
    }
    // The 7 is the run's lm_wftype; the names must match those the log manager builds from the
    // numbers that the tables set.
    std::string path(const char *suffix) { return dir + "/lm_7_20_1." + suffix; }
    // Replaces the whole file and adds no line end, so a test can leave a last record broken off
    // in the middle.
    void write(const char *suffix, const std::string &text) {
        FILE *f = fopen(path(suffix).c_str(), "w");
        fputs(text.c_str(), f);
        fclose(f);
    }
    // A snapshot of step `step` made by the writer from values set in the tables.
    void commit_snapshot(int step, int integer) {
        // Only the leaf A1 is marked. The snapshot lists leaf states alone, so a restore has to
        // derive TOP and A from it.
        lm_state_table[2].isin = 1;
        lm_activity_table[1].status = 1;
        lm_activity_table[1].schedcount = 2;
        // The entry set last comes first in the file: 4 is written before 1.
        lm_set_user_data_in_list(1, "5");
        lm_set_user_data_in_list(4, "hello");
        // An event's value is the step in which it was generated. With step 7, E1 holds 7 and E2
        // holds 6, so a recovery of step 7 generates E1 only.
        lm_event_table[0].value = step;
        lm_event_table[1].value = step - 1;
        lm_condition_table[0].value = 1;
        lm_condition_table[1].value = -1;
        lm_set_string_value(&lm_string_table[0], "two  words");
        lm_integer_table[0].value = integer;
        lm_real_table[0].value = 2.5;
        // The step number chooses the slot: odd steps go to snp1, even ones to snp0. It must be
        // set before the commit.
        lm_wfstep = step;
        lm_step_has_changes = 1;
        lm_snp_commit();
    }
    std::string dir;
};

TEST_F(RecoveryFileTest, SnapshotFileHoldsEverySectionAndStepsAlternateFiles) {
    commit_snapshot(1, -4);
    // The whole file is compared, so section order and blank lines count too. ACT1's line starts
    // with index 1, status 1 and schedcount 2; the empty S2 still gets a line, ending in a blank.
    EXPECT_EQ(testdb_read_file(path("snp1")),
              "#step 1\n\n#changes 1\n"
              "\n#timeouts\n"
              "\n#states\n2 1\n3 0\n4 0\n"
              "\n#activities\n0 0 0 0 0\n1 1 2 5 0\n2 0 0 0 0\n"
              "\n#events\n0 1\n1 0\n"
              "\n#conditions\n0 1\n1 -1\n"
              "\n#strings\n0 two  words\n1 \n"
              "\n#integers\n0 -4\n"
              "\n#reals\n0 2.500000\n"
              "\n#userdata\n4 hello\n1 5\n");
    EXPECT_EQ(fopen(path("snp0").c_str(), "r"), nullptr);
    EXPECT_EQ(fopen(path("snp1.new").c_str(), "r"), nullptr);  // written aside, then renamed
    // Step 2 must leave step 1's file untouched, so the previous snapshot stays readable while the
    // new one is written.
    commit_snapshot(2, 9);
    EXPECT_NE(testdb_read_file(path("snp0")).find("#step 2\n"), std::string::npos);
    EXPECT_NE(testdb_read_file(path("snp1")).find("#step 1\n"), std::string::npos);
}

// A slot written again holds only the new snapshot, however long the old
// one was; a second commit of the committed step replaces its own file.
TEST_F(RecoveryFileTest, SnapshotSlotWrittenAgainHoldsOnlyTheNewSnapshot) {
    // 600 characters make the first snp1 far longer than the one step 3 writes there, so bytes
    // left from the old text would show.
    lm_set_string_value(&lm_string_table[1], std::string(600, 'y').c_str());
    commit_snapshot(1, -4);
    commit_snapshot(2, 9);
    lm_set_string_value(&lm_string_table[1], "z");
    commit_snapshot(3, 5);
    std::string third = testdb_read_file(path("snp1"));
    // No section name and no other value contains a y, so a single hit would already be a remnant.
    EXPECT_EQ(third.find('y'), std::string::npos);
    EXPECT_EQ(third.substr(0, 8), "#step 3\n");
    EXPECT_NE(third.find("\n#strings\n0 two  words\n1 z\n\n#integers\n0 5\n"), std::string::npos);
    // Taken from the last section to the end of the file, this also shows that nothing follows the
    // user data.
    EXPECT_EQ(third.substr(third.rfind("\n#userdata")), "\n#userdata\n4 hello\n1 5\n");
    commit_snapshot(3, 6);
    std::string again = testdb_read_file(path("snp1"));
    EXPECT_NE(again.find("\n#integers\n0 6\n"), std::string::npos);
    // 5 and 6 are both one digit, so the size stays equal only if the file was replaced and not
    // appended to.
    EXPECT_EQ(again.size(), third.size());
    EXPECT_NE(testdb_read_file(path("snp0")).find("#step 2\n"), std::string::npos);
    EXPECT_EQ(fopen(path("snp1.new").c_str(), "r"), nullptr);
}

// The stored step picks the file of its parity; every value comes back
// through the bridge, ancestors of an active leaf are entered, only events of
// the last committed step are generated, a condition of -1 is left alone.
TEST_F(RecoveryFileTest, SnapshotRecoveryRestoresTheFileOfTheStoredStep) {
    commit_snapshot(7, -4);  // snp1
    commit_snapshot(8, 9);   // snp0
    // The two snapshots differ in the integer, -4 against 9, so the seti call tells which file was
    // read.
    const struct {
        int stored;
        const char *integer;
    } cases[] = {{7, "seti I1 -4"}, {8, "seti I1 9"}};
    for (const auto &c : cases) {
        // Clears the values that the commits or the previous case left in the tables, so whatever
        // is checked below must have come from the file.
        rf_build_tables();
        snprintf(lm_directory, sizeof lm_directory, "%s", dir.c_str());
        lm_destination = LM_FILE;
        lm_recmode = lm_logmode = LM_SNAPSHOT_LOG;
        lm_msgmode = 1;
        rf_saved_step = c.stored;
        testing::internal::CaptureStdout();
        lm_recovery();
        std::string out = testing::internal::GetCapturedStdout();
        // States are entered from the root down, and their notifications follow only after the
        // activity start. E2 is missing because its value is one step behind, C2 because it is -1.
        Calls expected = {"update", "enter TOP",        "enter A",          "enter A1",        "exit A2",
                          "exit B",           "start ACT1",       "notify_exit A2",  "notify_exit B",
                          "notify_enter TOP", "notify_enter A",   "notify_enter A1",   "gen E1",
                          "setc C1 1",        "sets S1 'two  words'", "sets S2 ''",  c.integer,
                          "setd R1 2.500000", "update"};
        EXPECT_EQ(rf_calls, expected) << c.stored;
        EXPECT_EQ(lm_activity_table[1].recschedcount, 2);
        EXPECT_STREQ(lm_get_user_data_from_list(4), "hello");
        EXPECT_STREQ(lm_get_user_data_from_list(1), "5");
        EXPECT_STREQ(lm_string_table[0].value, "two  words");
        EXPECT_EQ(lm_condition_table[0].value, 1);
        // The run goes on with the step after the restored one: stored step 7 gives 8.
        EXPECT_EQ(lm_wfstep, c.stored + 1);
        EXPECT_EQ(lm_recmode, 0);
        EXPECT_EQ(lm_logtmo, 1);
        EXPECT_EQ(lm_act_recovery, 0);
        EXPECT_NE(out.find("LOG MANAGER: Start der recovery ...\n\nTIME                       LSN  STEP LOGSATZ\n"),
                  std::string::npos);
        EXPECT_NE(out.find("scheduler\nLOG MANAGER: Recovery beendet\nLOG MANAGER: Logging on.\n"),
                  std::string::npos);
    }
}

// A record holds time, lsn, step, phase, kind, index and value. The value is everything after the
// single blank behind the index, so "a   b" keeps its three blanks.
TEST_F(RecoveryFileTest, LogFileReaderKeepsTheValueWholeAndStopsAtAnUncommittedStep) {
    write("log",
          "1000 1 1 L STRING 4 a   b\n"
          "1000 2 1 X STATE 2 ENTERED\n"
          "1001 3 2 X INTEGER 0 5\n");
    lm_recmode = LM_SEQUENTIAL_LOG;
    // Makes step 1 the last committed one; the record of step 2 then ends the reading with -1
    // although the line itself is complete.
    lm_last_step = 1;
    ASSERT_NE(file_lm_open(), nullptr);
    char phase = 0;
    std::string value;
    int32_t typ, id, time, lsn;
    ASSERT_EQ(file_lm_get_logsatz(&phase, &typ, &id, &value, &time, &lsn), 1);
    EXPECT_EQ(phase, 'L');
    EXPECT_EQ(typ, 3);
    EXPECT_EQ(id, 4);
    EXPECT_EQ(value, "a   b");
    EXPECT_EQ(time, 1000);
    EXPECT_EQ(lsn, 1);
    ASSERT_EQ(file_lm_get_logsatz(&phase, &typ, &id, &value, &time, &lsn), 1);
    // A skipped record still returns 1 and is marked by typ -1 alone, so a caller has to check
    // both before it uses the other values.
    EXPECT_EQ(typ, -1);  // STATE is not replayed
    EXPECT_EQ(file_lm_get_logsatz(&phase, &typ, &id, &value, &time, &lsn), -1);
    fclose(get_logfile_ptr());
}

// Update and step phases run again, late values are not set twice, and the
// lines of the step that never committed are cut off, so the run's next
// records follow the replayed ones.
TEST_F(RecoveryFileTest, PlaybackReplaysCommittedStepsAndCutsTheRest) {
    // Not every record reaches the bridge: EVENT and STATE cause no call, USERDATA and SCHEDULER
    // only change the tables, and UPDATE and LO_MAIN each run a whole phase.
    const char *committed =
        "1000 1 1 X INTEGER 0 5\n"
        "1000 2 1 X UPDATE -1 STARTED\n"
        "1000 3 1 L LO_MAIN -1 STARTED\n"
        "1000 4 1 L EVENT 0 -\n"
        "1000 5 1 L STATE 2 ENTERED\n"
        "1000 6 1 L USERDATA 1 0\n"
        "1000 7 1 L SCHEDULER 1 3 0\n"
        "1001 8 2 X CONDITION 0 TRUE\n"
        "1001 9 2 X ACTIVITY 1 STOPPED\n"
        "1001 10 2 X STRING 0 x  y\n"
        "1001 11 2 X TIMEOUT 0 4.000000\n";
    // Step 3 has one complete record and one broken off without a line end, as an interrupted
    // write leaves it. Both must go.
    write("log", std::string(committed) + "1002 12 3 X INTEGER 0 99\n1002 13 3 X INT");
    lm_recmode = lm_logmode = LM_SEQUENTIAL_LOG;
    lm_msgmode = 2;
    // Steps 1 and 2 count as committed, which is lsn 1 to 11.
    rf_saved_step = 2;
    testing::internal::CaptureStdout();
    lm_recovery();
    std::string out = testing::internal::GetCapturedStdout();
    Calls expected = {"seti I1 5", "start_update", "update", "end_update", "start_lo_main", "lo_main",
                      "end_lo_main", "setc C1 1", "seta ACT1 0", "sets S1 'x  y'"};
    EXPECT_EQ(rf_calls, expected);
    EXPECT_EQ(lm_activity_table[1].recschedcount, 3);
    EXPECT_STREQ(lm_get_user_data_from_list(1), "0");
    ASSERT_NE(q_tm, nullptr);
    EXPECT_EQ(q_tm->id, 0);
    // The base is the time of the TIMEOUT record, 1001, not the time of the recovery.
    EXPECT_EQ(q_tm->base, 1001);
    EXPECT_EQ(lm_wfstep, 2);
    // All three counters stand at the last replayed record, so the next one gets lsn 12, the
    // number that the cut record had.
    EXPECT_EQ(lm_lsn, 11);
    EXPECT_EQ(lm_buf_lsn, 11);
    EXPECT_EQ(lm_last_committed_lsn, 11);
    EXPECT_EQ(lm_recmode, 0);
    EXPECT_EQ(lm_recended, 2);
    EXPECT_EQ(lm_isin_lo_main, 0);
    EXPECT_EQ(lm_msgmode, 2);
    EXPECT_NE(out.find("LOG MANAGER: Playback beendet\n"), std::string::npos);
    ASSERT_NE(logfile, nullptr);
    // Written through the stream that the recovery left open: the text lands right behind lsn 11
    // only if the file was cut and the position is at its new end.
    fputs("1003 12 3 X INTEGER 0 1\n", logfile);
    fclose(logfile);
    logfile = nullptr;
    EXPECT_EQ(testdb_read_file(path("log")), std::string(committed) + "1003 12 3 X INTEGER 0 1\n");
}

TEST_F(RecoveryFileTest, PlaybackOfAnEmptyLogLeavesTheCountersAtZero) {
    write("log", "");
    lm_recmode = lm_logmode = LM_SEQUENTIAL_LOG;
    // A value other than zero, so that the check below shows the recovery resetting it.
    lm_wfstep = 5;
    lm_recovery();
    EXPECT_TRUE(rf_calls.empty());
    EXPECT_EQ(lm_wfstep, 0);
    EXPECT_EQ(lm_lsn + lm_buf_lsn + lm_last_committed_lsn, 0);
    EXPECT_EQ(lm_act_recovery, 0);
}

// Ending 3 removes both of its entries, the first and the last of the list, and leaves 4 alone.
// q_tm is the head and tm the tail, so both must point to the one entry left and both become null
// when it goes.
TEST_F(RecoveryFileTest, PendingTimeoutsKeepTheirOrderAndLoseEndedOnes) {
    lm_plb_save_timeout(3, "10.5", 100);
    lm_plb_save_timeout(4, "1", 200);
    lm_plb_save_timeout(3, "2", 300);
    lm_plb_delete_timeout(3);
    ASSERT_NE(q_tm, nullptr);
    EXPECT_EQ(q_tm->id, 4);
    EXPECT_EQ(tm, q_tm);
    EXPECT_EQ(q_tm->next, nullptr);
    lm_plb_delete_timeout(4);
    EXPECT_EQ(q_tm, nullptr);
    EXPECT_EQ(tm, nullptr);
    // The total sequential log builds the list from its records in order.
    lm_recmode = LM_TOTAL_SEQUENTIAL_LOG;
    lm_save_timeout(5, "2.5", 10);
    lm_save_timeout(6, "1", 10);
    // The value ENDED takes the timeout out of the list instead of adding one.
    lm_save_timeout(5, "ENDED", 20);
    ASSERT_NE(q_tm, nullptr);
    EXPECT_EQ(q_tm->id, 6);
    // The due time is the record's time plus the duration: 10 + 1.
    EXPECT_DOUBLE_EQ(q_tm->time, 11.0);
    EXPECT_EQ(q_tm->next, nullptr);
}

TEST_F(RecoveryFileTest, EndOfARunRemovesTheSnapshotFilesAndMarksTheLock) {
    write("snp0", "#step 2\n");
    write("snp1", "#step 1\n");
    lm_logmode = LM_SNAPSHOT_LOG;
    lm_msgmode = 1;
    testing::internal::CaptureStdout();
    lm_exit();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(fopen(path("snp0").c_str(), "r"), nullptr);
    EXPECT_EQ(fopen(path("snp1").c_str(), "r"), nullptr);
    EXPECT_EQ(testdb_read_file(path("lock")), "2");
    // Position 0 means that the output starts with these two lines; later ones may follow.
    EXPECT_EQ(out.find("DEBUGGING(lm_exit): press any key.\nWorkflow beendet! Bitte warten ...\n"), 0u);
    EXPECT_NE(out.find("DEBUGGING(lm_check_out): end of lm_check_out.\n"), std::string::npos);

    // Logging off: only the first line.
    lm_logmode = 0;
    testing::internal::CaptureStdout();
    lm_exit();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DEBUGGING(lm_exit): press any key.\n");
}

// Status files live in /tmp; the run's numbers keep this test's own.
TEST_F(RecoveryFileTest, StatusFilesByNameAndOnlyWhileLogging) {
    lm_wftype = getpid();
    // With this name the file is called after the activity's index, 2, and ends in .dt; other
    // names appear in the file name themselves, with .ap.
    lm_activity_table[2].name = "MY_DESKTOP";
    std::string act = "/tmp/lm_" + std::to_string(lm_wftype) + "_20_1_Act.ap";
    std::string desk = "/tmp/lm_" + std::to_string(lm_wftype) + "_20_1_2.dt";
    EXPECT_EQ(lm_write_status("Act", "42"), -1);  // logging off
    EXPECT_EQ(lm_read_status("Act"), -1);
    lm_logmode = LM_SEQUENTIAL_LOG;
    EXPECT_EQ(lm_write_status("Act", "42"), 1);
    EXPECT_EQ(testdb_read_file(act), "42");
    EXPECT_EQ(lm_read_status("Act"), 42);
    EXPECT_EQ(lm_write_status("MY_DESKTOP", "3"), 1);
    EXPECT_EQ(lm_read_status("MY_DESKTOP"), 3);
    EXPECT_EQ(testdb_read_file(desk), "3");
    // A name cannot lead out of the directory.
    EXPECT_EQ(lm_write_status("../x", "1"), -1);
    EXPECT_EQ(lm_read_status("../x"), -1);
    // These files lie outside the test's directory, so TearDown does not remove them.
    remove(act.c_str());
    remove(desk.c_str());
}

}  // namespace
