// Step transaction and record loggers: sequential log lines in a file and
// rows in WFLOG, buffers, abort, change flags and messages.
#include "lmfixture.h"

#include <algorithm>
#include <regex>
#include <unistd.h>

#include "chartbuild.h"
#include "logman/index.h"

// Drives the step transaction by hand and compares what reaches the log file or WFLOG with the log
// manager's globals. SetUp builds a small chart, derives the id tables from it and sets the run's
// key directly instead of going through lmi_init. A test then picks mode, destination and
// buffering with start(), brackets its logger calls between lm_begin and lm_commit or lm_abort,
// and reads the result back through loglines() or rows(). The log manager's state is global, so a
// test that starts a second run must first close the log file and reset that state.
class LmStep : public LmTest {
protected:
    AChart *top = nullptr;
    Activity *act = nullptr;
    State *idle = nullptr;
    Dataitem *num = nullptr, *str = nullptr, *cond = nullptr;

    // The chart has to be complete before lmi_create_structs, which fills the tables the loggers
    // look items up in. Ids count from 0 within each kind: C, N and S are each 0 of their own
    // kind, while IDLE is state 1 after CTRL, and A1 is activity 1 after WF.
    void SetUp() override {
        LmTest::SetUp();
        top = cb_actchart("WF");
        cond = cb_data(top, "C", DK_CONDITION);
        num = cb_data(top, "N", DK_INTEGER);
        str = cb_data(top, "S", DK_STRING);
        act = cb_activity(top, nullptr, "A1", ACT_BASIC);
        SChart *sc = cb_control(top, top->topact, "CTRL");
        idle = cb_state(sc, nullptr, "IDLE", ST_BASIC);
        capture();
        lmi_create_structs(top);
        stop();
        // These three values form the log file's name, lm_7_20_1.log, and the key of the rows the
        // tests select.
        lm_wftype = 7;
        lm_wfid = 20;
        lm_pid = 1;
        std::snprintf(lm_directory, sizeof lm_directory, "%s", dir.c_str());
        // While lm_initmode is 1 the loggers drop their calls, so it must be 0 before a test logs
        // anything.
        lm_initmode = 0;
        makedb();
    }

    // The settings are assigned before lm_seq_init so that it starts logging with them; call this
    // before the first lm_begin.
    void start(int mode, int destination, int buffer, int msgmode = 1) {
        lm_logmode = mode;
        lm_destination = destination;
        lm_buffer = buffer;
        lm_msgmode = msgmode;
        lm_seq_init();
    }

    // The log file's lines without their time field.
    std::vector<std::string> loglines() {
        // The log is written through stdio, so lines still in its buffer would be absent when the
        // file is read by name.
        if (logfile) std::fflush(logfile);
        std::vector<std::string> out;
        for (const std::string &l : lm_lines(lm_readfile(dir + "/lm_7_20_1.log"))) {
            EXPECT_TRUE(std::regex_match(l, std::regex("[0-9]+ .*"))) << l;
            // Cuts at the first blank only, so blanks inside a logged value survive, as in "two
            // words".
            out.push_back(l.substr(l.find(' ') + 1));
        }
        return out;
    }
};

TEST_F(LmStep, FileLinesOfAStepInBothPhases) {
    start(LM_SEQUENTIAL_LOG, LM_FILE, 0);
    capture();
    lm_begin();
    lm_log_start_update();
    lm_log_integer(num, 5);
    lm_log_string(str, "two  words");
    lm_log_end_update();
    lm_log_start_lo_main();
    lm_log_integer(num, 6);  // no record inside the step phase
    lm_log_state(lmi_ptr2sid(idle), 1);
    lm_log_end_lo_main();
    EXPECT_EQ(lm_step_has_early_changes, 1);
    EXPECT_EQ(lm_step_has_late_changes, 1);
    lm_commit();
    std::string out = stop();
    // Fields are LSN, step, phase, type, id and value. The phase is L between the lo_main calls
    // and X outside them; the start markers carry id -1, and the end calls write no record.
    std::vector<std::string> want = {
        "1 1 X UPDATE -1 STARTED",  "2 1 X INTEGER 0 5", "3 1 X STRING 0 two  words",
        "4 1 L LO_MAIN -1 STARTED", "5 1 L STATE 1 ENTERED",
    };
    EXPECT_EQ(loglines(), want);
    EXPECT_EQ(lm_lsn, 5);
    EXPECT_EQ(lm_last_committed_lsn, 5);
    EXPECT_TRUE(std::regex_search(out, std::regex("\\d\\d:\\d\\d:\\d\\d \\d{4}     0     1 Step gestartet\n")));
    // A message's first number is the LSN of its record, or 0 when none was written: N set to 5
    // shows 2, but N set to 6 in the step phase shows 0.
    EXPECT_NE(out.find("    2     1 Integer N auf 5 gesetzt\n"), std::string::npos) << out;
    EXPECT_NE(out.find("    0     1 Integer N auf 6 gesetzt\n"), std::string::npos);
    EXPECT_NE(out.find("    5     1 Zustand IDLE wurde betreten.\n"), std::string::npos);
    EXPECT_NE(out.find("           1 Step beendet und committed.\n"), std::string::npos);
    EXPECT_EQ(lm_state_table[1].isin, 1);
}

// Starting an activity in the step phase writes no record of the activity itself, but two that
// carry its id 1: its user data, "0" by default, and its scheduler entry.
TEST_F(LmStep, ActivityStartInsideTheStepPhaseLogsItsUserDataAndScheduler) {
    start(LM_SEQUENTIAL_LOG, LM_FILE, 0, 0);
    lm_begin();
    lm_log_start_lo_main();
    lm_log_activity(act, 1);
    lm_log_end_lo_main();
    lm_commit();
    std::vector<std::string> want = {"1 1 L LO_MAIN -1 STARTED", "2 1 L USERDATA 1 0", "3 1 L SCHEDULER 1 0 0"};
    EXPECT_EQ(loglines(), want);
    EXPECT_EQ(lm_activity_table[1].status, 1);
    EXPECT_EQ(lm_activity_table[1].recschedcount, -1);
    EXPECT_STREQ(lm_get_user_data_from_list(1), "0");
}

TEST_F(LmStep, TotalLogRecordsTheStepPhaseToo) {
    start(LM_TOTAL_SEQUENTIAL_LOG, LM_DATABASE, 0, 0);
    capture();
    lm_begin();
    lm_log_start_update();
    lm_log_condition(cond, 1);
    lm_log_end_update();
    lm_log_start_lo_main();
    lm_log_integer(num, -3);
    lm_log_string(str, "a b");
    lm_log_end_lo_main();
    lm_commit();
    stop();
    // Unlike the plain sequential mode, this one writes no UPDATE or LO_MAIN markers, so the three
    // values take LSN 1 to 3.
    std::vector<std::string> want = {"1|1|X|CONDITION 0 TRUE", "2|1|L|INTEGER 0 -3", "3|1|L|STRING 0 a b"};
    EXPECT_EQ(rows("select LSN || '|' || STEP || '|' || PHASE || '|' || TYP || ' ' || ID || ' ' || WERT from WFLOG "
                   "where WFTYPE=7 and WFID=20 and PID=1 order by LSN",
                   1),
              want);
}

TEST_F(LmStep, CommitSavesTheStepInTheRunRow) {
    // No check-in runs in this fixture, so the row that lm_commit updates is inserted by hand.
    esql_exec("insert into WFPROCS(WFTYPE,WFID,PID,LOGMODE,INFO,STEP) values (7,20,1,17,'WF x',0)");
    esql_commit();
    start(LM_SEQUENTIAL_LOG, LM_DATABASE, 0, 0);
    lm_begin();
    lm_log_integer(num, 1);
    lm_commit();
    lm_begin();
    lm_commit();
    // Without buffering, a step that changes nothing still counts: STEP moves on to 2 and
    // HASCHANGES drops to 0.
    EXPECT_EQ(rows("select STEP || '|' || HASCHANGES from WFPROCS", 1), std::vector<std::string>{"2|0"});
    // A recovering run neither saves the step nor writes.
    lm_recmode = 1;
    lm_begin();
    lm_log_integer(num, 2);
    lm_commit();
    EXPECT_EQ(rows("select STEP || '|' || HASCHANGES from WFPROCS", 1), std::vector<std::string>{"2|0"});
    EXPECT_EQ(rows("select cast(count(*) as text) from WFLOG", 1), std::vector<std::string>{"1"});
}

TEST_F(LmStep, AbortInTheDatabaseDiscardsTheStep) {
    start(LM_SEQUENTIAL_LOG, LM_DATABASE, 0, 0);
    lm_begin();
    lm_log_integer(num, 1);
    lm_commit();
    lm_begin();
    lm_log_integer(num, 2);
    lm_log_integer(num, 3);
    lm_abort();
    // Abort winds the LSN back but not the step number: the retry reuses LSN 2 under step 3, hence
    // "2|3|4" below.
    EXPECT_EQ(lm_lsn, 1);
    EXPECT_EQ(lm_buf_lsn, 1);
    lm_begin();
    lm_log_integer(num, 4);
    lm_commit();
    EXPECT_EQ(rows("select LSN || '|' || STEP || '|' || WERT from WFLOG order by LSN", 1),
              (std::vector<std::string>{"1|1|1", "2|3|4"}));
}

TEST_F(LmStep, AbortInTheFileTakesTheLinesBack) {
    start(LM_SEQUENTIAL_LOG, LM_FILE, 0, 0);
    lm_begin();
    lm_log_integer(num, 1);
    lm_commit();
    lm_begin();
    // The aborted lines are longer than the retry's single line, so if the file were merely
    // overwritten and not shortened, a remnant would show up in loglines().
    lm_log_string(str, "a long value that the retry does not reach");
    lm_log_integer(num, 2);
    lm_abort();
    lm_begin();
    lm_log_integer(num, 3);
    lm_commit();
    EXPECT_EQ(loglines(), (std::vector<std::string>{"1 1 X INTEGER 0 1", "2 3 X INTEGER 0 3"}));
}

TEST_F(LmStep, BufferedStepWithoutChangesIsNotLogged) {
    start(LM_SEQUENTIAL_LOG, LM_FILE, 1, 2);
    capture();
    lm_begin();  // the first step counts as changed
    lm_log_start_update();
    lm_log_integer(num, 1);
    lm_log_end_update();
    lm_commit();
    lm_begin();
    lm_log_start_update();
    lm_log_end_update();
    lm_log_start_lo_main();
    lm_log_end_lo_main();
    lm_commit();
    // Start and end markers alone are no change, so the step number returns to 1 and the LSN to 2.
    // The next lm_begin is therefore step 2 again, and its first record gets LSN 3.
    EXPECT_EQ(lm_wfstep, 1);
    EXPECT_EQ(lm_buf_lsn, 2);
    lm_begin();
    lm_log_start_update();
    lm_log_integer(num, 2);
    lm_log_end_update();
    // This begin raises the step to 3 with no commit between, so records 3 and 4 keep step 2 and
    // only record 5 bears step 3.
    lm_begin();  // a second begin keeps the accepted records
    lm_log_integer(num, 3);
    lm_commit();
    std::string out = stop();
    // Each record bears the step that made it, also when a later begin
    // commits it.
    EXPECT_EQ(loglines(), (std::vector<std::string>{"1 1 X UPDATE -1 STARTED", "2 1 X INTEGER 0 1",
                                                     "3 2 X UPDATE -1 STARTED", "4 2 X INTEGER 0 2",
                                                     "5 3 X INTEGER 0 3"}));
    EXPECT_NE(out.find("           2 Step hatte keine Aenderungen: Nicht geloggt.\n"), std::string::npos) << out;
    // Messages of the step without changes are never printed.
    size_t first = out.find("    0     2 Step gestartet");
    // Step number 2 is begun twice, but only the second attempt is logged, so its start message
    // must appear exactly once.
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(out.find("    0     2 Step gestartet", first + 1), std::string::npos);
    EXPECT_EQ(out.find("lo_main gestartet"), std::string::npos);
    EXPECT_NE(out.find("    0     3 Step gestartet"), std::string::npos);
    // The buffered abort drops its records.
    lm_begin();
    lm_log_integer(num, 9);
    lm_abort();
    // The list of buffered records is empty again and the LSN is back at 5, the last committed
    // one.
    EXPECT_EQ(FirstLogsatz, nullptr);
    EXPECT_EQ(lm_buf_lsn, 5);
}

// The main loop's step around the interpreter's: a partner's value taken
// in before the inner step is logged with it, though the inner step itself
// changes nothing.
TEST_F(LmStep, NestedStepKeepsTheOpenStepsChanges) {
    for (int mode : {LM_SEQUENTIAL_LOG, LM_TOTAL_SEQUENTIAL_LOG}) {
        start(mode, LM_FILE, 1, 0);
        lm_begin();
        lm_commit();  // the first step counts as changed anyway
        lm_begin();
        lm_log_integer(num, 4);  // the intake
        lm_begin();               // the interpreter's step
        lm_log_start_update();
        lm_log_end_update();
        lm_commit();
        // One commit for each begin: the inner step's, then the outer one's. The change flag must
        // still be set after both.
        lm_commit();
        EXPECT_EQ(lm_step_has_changes, 1) << mode;
        std::vector<std::string> lines = loglines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [](const std::string &l) { return l.find(" X INTEGER 0 4") != std::string::npos; }))
            << mode;
        if (logfile) std::fclose(logfile);
        logfile = nullptr;
        // After the reset, the run values that SetUp assigned are put in again for the next mode.
        reset();
        lm_initmode = 0;
        std::snprintf(lm_directory, sizeof lm_directory, "%s", dir.c_str());
        lm_wftype = 7;
        lm_wfid = 20;
        lm_pid = 1;
    }
}

TEST_F(LmStep, LoggersIgnoreCallsBeforeStartAndUnknownItems) {
    start(LM_SEQUENTIAL_LOG, LM_FILE, 0, 0);
    lm_begin();
    lm_initmode = 1;
    lm_log_integer(num, 1);
    lm_log_state(0, 1);
    // Back to normal logging, so the calls below are ignored because of their items and not
    // because of the mode. Valid state ids run from 0 to lm_state_count - 1; both neighbours of
    // that range are tried.
    lm_initmode = 0;
    Dataitem stray{};
    lm_log_integer(&stray, 2);
    lm_log_state(-1, 1);
    lm_log_state(lm_state_count, 1);
    lm_commit();
    EXPECT_TRUE(loglines().empty());
    EXPECT_EQ(lm_step_has_early_changes, 0);
}

TEST_F(LmStep, UserDataListKeepsOneItemPerId) {
    lm_set_user_data_in_list(7, "first");
    lm_set_user_data_in_list(7, "second");
    EXPECT_STREQ(lm_get_user_data_from_list(7), "second");
    // An id that was never set yields an empty string, not a null pointer.
    EXPECT_STREQ(lm_get_user_data_from_list(12345), "");
    int n = 0;
    for (UData *u = lm_udata; u; u = u->next) n += u->id == 7;
    EXPECT_EQ(n, 1);
    // The id is the activity's own id plus the second argument times the activity count: with WF,
    // A1 and CTRL in the table, 1 + 2 * 3 = 7.
    EXPECT_EQ(lm_udid2id("A1", 2), 1 + 2 * lm_activity_count);
}

TEST_F(LmStep, UnknownActivityEndsTheProcess) {
    // The death test matches only stderr, so dup2 sends stdout there before the call. The exit
    // happens in a child process, which leaves this one running for the next check.
    EXPECT_EXIT((dup2(2, 1), lm_activity_id("NOPE")), ::testing::ExitedWithCode(88),
                "ERROR 10008 \\*\\*\\* Activity NOPE nicht gefunden\\.");
    // An unknown activity is fatal, whereas an unknown data item is ignored. This zeroed one has
    // no name, so the text after the error number is empty.
    Activity stray{};
    EXPECT_EXIT((dup2(2, 1), lm_log_activity(&stray, 1)), ::testing::ExitedWithCode(88), "ERROR 10008 \\*\\*\\* \n");
}
