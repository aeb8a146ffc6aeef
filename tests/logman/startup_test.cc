// Start-up through lmi_init with a SQLite database: check-in row, lock
// file, name dictionary, an unfinished run, and the fatal start-up errors.
#include "lmfixture.h"

#include <sqlite3.h>
#include <unistd.h>

#include "chartbuild.h"
#include "logman/dictionary.h"
#include "logman/index.h"

class LmStart : public LmTest {
protected:
    AChart *top = nullptr;

    void SetUp() override {
        LmTest::SetUp();
        top = cb_actchart("WF");
        cb_data(top, "N", DK_INTEGER);
        cb_data(top, "E", DK_EVENT);
        cb_activity(top, nullptr, "A1", ACT_BASIC);
        SChart *sc = cb_control(top, top->topact, "CTRL");
        cb_state(sc, nullptr, "IDLE", ST_BASIC);
        makedb();
        esql_commit_release();
        lm_writefile(dir + "/cfg/lm.cfg", "LOGGING = plb\nDESTINATION = db\nDIRECTORY = " + dir + "\n");
        setenv("PWD", "/work/here", 1);
    }
    std::string init(Chart *chart) {
        capture();
        lmi_init(chart, 7, 20, 1);
        return stop();
    }
    // Whether a second connection to the database file writes at once.
    std::string other_writes(int wftype) {
        sqlite3 *other = nullptr;
        if (sqlite3_open((dir + "/wf.db").c_str(), &other) != SQLITE_OK) return "not opened";
        sqlite3_busy_timeout(other, 50);
        std::string sql = "insert into WFENGINE(wftype, wfid) values (" + std::to_string(wftype) + ", 1)";
        std::string result = sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK
                                 ? "written"
                                 : sqlite3_errmsg(other);
        sqlite3_close(other);
        return result;
    }
};

TEST_F(LmStart, FreshRunChecksInLocksAndWritesTheDictionary) {
    std::string out = init(top);
    EXPECT_EQ(lm_initmode, 0);
    EXPECT_EQ(lm_recmode, 0);
    EXPECT_EQ(lm_logtmo, 1);
    EXPECT_EQ(lm_wfstep, 0);
    EXPECT_EQ(lm_readfile(dir + "/lm_7_20_1.lock"), "1");
    EXPECT_NE(out.find("LOG MANAGER: Prozess WF, WFTYPE 7, WFID 20, PID 1 gestartet.\n"
                       "             Logmode: 1, Recmode: 0\n"
                       "             Buffer: 1, Economical: 1, Destination: 16\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("DEBUGGING(lm_check_in): INSERT INTO WFPROCS (7, 20, 1, 113, ...).\n"), std::string::npos);
    // Check-in and dictionary are committed.
    EXPECT_EQ(rows("select LOGMODE || '|' || INFO || '|' || STEP || '|' || coalesce(HASCHANGES, 'NULL') from "
                   "WFPROCS where WFTYPE=7 and WFID=20 and PID=1",
                   1),
              std::vector<std::string>{"113|WF /work/here|0|NULL"});
    std::vector<std::string> want = {"STATE 0 CTRL",    "STATE 1 IDLE",  "ACTIVITY 0 WF", "ACTIVITY 1 A1",
                                     "ACTIVITY 2 CTRL", "EVENT 0 E",     "INTEGER 0 N"};
    EXPECT_EQ(rows("select TYP || ' ' || ID || ' ' || NAME from WFINFO where WFTYPE=7 and PID=1 order by rowid", 1),
              want);
    lm_begin();
    lm_commit();
    EXPECT_EQ(rows("select cast(count(*) as text) from WFINFO", 1), std::vector<std::string>{"7"});
}

TEST_F(LmStart, DictionaryIsRewrittenOnlyWhenTheCountChanged) {
    init(top);
    lm_dbs_commit();
    esql_exec("update WFINFO set NAME='OLD' where TYP='STATE' and ID=0");
    esql_commit();
    capture();
    lm_write_info();
    stop();
    EXPECT_EQ(rows("select NAME from WFINFO where TYP='STATE' and ID=0", 1), std::vector<std::string>{"OLD"});
    // One more data item: every row of the partition is written again; a
    // long name is kept whole.
    const std::string longname(300, 'M');
    cb_data(top, longname.c_str(), DK_INTEGER);
    capture();
    lmi_create_structs(top);
    lm_write_info();
    stop();
    EXPECT_EQ(rows("select NAME from WFINFO where TYP='STATE' and ID=0", 1), std::vector<std::string>{"CTRL"});
    EXPECT_EQ(rows("select cast(count(*) as text) from WFINFO where TYP='INTEGER'", 1), std::vector<std::string>{"2"});
    EXPECT_EQ(rows("select NAME from WFINFO where TYP='INTEGER' and NAME like 'M%'", 1),
              std::vector<std::string>{longname});
}

TEST_F(LmStart, UnfinishedRunKeepsItsStoredModes) {
    init(top);
    lm_dbs_commit();
    esql_commit_release();
    dbs_open = 0;
    // The configuration now says otherwise; the stored LOGMODE counts.
    lm_writefile(dir + "/cfg/lm.cfg", "LOGGING = Con\nDIRECTORY = " + dir + "\n");
    reset();
    init(top);
    EXPECT_EQ(lm_recmode, LM_SEQUENTIAL_LOG);
    EXPECT_EQ(lm_logmode, LM_SEQUENTIAL_LOG);
    EXPECT_EQ(lm_destination, LM_DATABASE);
    EXPECT_EQ(lm_buffer, 1);
    EXPECT_EQ(lm_logtmo, 0);
    EXPECT_EQ(rows("select cast(count(*) as text) from WFPROCS", 1), std::vector<std::string>{"1"});
}

TEST_F(LmStart, LoggingOffWritesNoRowAndNoLock) {
    lm_writefile(dir + "/cfg/lm.cfg", "LOGGING = off\nMESSAGES = off\nDIRECTORY = " + dir + "\n");
    init(top);
    EXPECT_EQ(lm_logmode, 0);
    EXPECT_EQ(lm_initmode, 0);
    EXPECT_NE(access((dir + "/lm_7_20_1.lock").c_str(), F_OK), 0);
}

TEST_F(LmStart, FatalStartUpErrors) {
    char name[] = "WF", extra[] = "7";
    char *argv2[] = {name, extra, nullptr};
    EXPECT_EXIT((dup2(2, 1), lm_init(2, argv2)), ::testing::ExitedWithCode(88),
                "ERROR 10000 \\*\\*\\* Usage: WF \\[<wftype> <wfid> <pid>\\]");
    init(top);
    lm_dbs_commit();
    esql_commit_release();
    dbs_open = 0;
    reset();
    AChart *other = cb_actchart("OTHER");
    EXPECT_EXIT((dup2(2, 1), lmi_init(other, 7, 20, 1)), ::testing::ExitedWithCode(88),
                "ERROR 10006 \\*\\*\\* Log for WFTYPE 7, WFID 20, PID 1 belongs to WF, not OTHER\\.");
}

// A chart name of any length is stored whole and found again: the run is
// recovered, not refused as another chart's.
TEST_F(LmStart, LongChartNameIsFoundAgain) {
    std::string name(300, 'C');
    AChart *longer = cb_actchart(name.c_str());
    init(longer);
    EXPECT_EQ(rows("select INFO from WFPROCS where WFTYPE=7 and WFID=20 and PID=1", 1),
              std::vector<std::string>{name + " /work/here"});
    lm_dbs_commit();
    esql_commit_release();
    dbs_open = 0;
    reset();
    EXPECT_EXIT((dup2(2, 1), lmi_init(longer, 7, 20, 1), fflush(stdout), _exit(lm_recmode == LM_SEQUENTIAL_LOG ? 0 : 1)),
                ::testing::ExitedWithCode(0), "");
}

// After start-up the partition holds no write transaction: another
// connection to the same SQLite file writes at once, whatever the mode.
TEST_F(LmStart, StartUpLeavesTheDatabaseFreeForOtherWriters) {
    struct Case {
        const char *cfg;
    } cases[] = {
        {"LOGGING = plb\nDESTINATION = file\nBUFFER = on\n"},
        {"LOGGING = plb\nDESTINATION = db\nBUFFER = off\n"},
        {"LOGGING = con\nDESTINATION = db\nBUFFER = on\n"},
        {"LOGGING = Con\nDESTINATION = db\n"},
        {"LOGGING = Con\nDESTINATION = file\n"},
    };
    int wftype = 30;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cfg);
        reset();
        lm_writefile(dir + "/cfg/lm.cfg", std::string(c.cfg) + "MESSAGES = off\nDIRECTORY = " + dir + "\n");
        capture();
        // A type of its own: its dictionary is new and written.
        lmi_init(top, ++wftype, 20, 1);
        stop();
        EXPECT_EQ(other_writes(wftype), "written");
        if (logfile) std::fclose(logfile);
        logfile = nullptr;
    }
    // The dictionary is committed: another connection sees it.
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open((dir + "/wf.db").c_str(), &other), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other, "select count(*) from WFINFO where WFTYPE=31", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 7);
    sqlite3_finalize(st);
    sqlite3_close(other);
}

// A buffered step without changes is not logged and commits nothing: it
// leaves no write open either, and the committed step stays the last one
// with changes until the next such step commits.
TEST_F(LmStart, UnloggedStepLeavesTheDatabaseFreeForOtherWriters) {
    lm_writefile(dir + "/cfg/lm.cfg", "LOGGING = plb\nDESTINATION = file\nBUFFER = on\nMESSAGES = off\nDIRECTORY = " +
                                          dir + "\n");
    capture();
    lmi_init(top, 7, 20, 1);
    lm_begin();
    lm_commit();  // the first step counts as one with changes
    lm_begin();
    lm_commit();
    stop();
    EXPECT_EQ(lm_wfstep, 1);
    EXPECT_EQ(other_writes(50), "written");
    EXPECT_EQ(rows("select STEP || '|' || HASCHANGES from WFPROCS where WFTYPE=7 and WFID=20 and PID=1", 1),
              std::vector<std::string>{"1|1"});
    capture();
    lm_begin();
    lm_log_integer(lm_integer_table[0].record, 5);
    lm_commit();
    stop();
    EXPECT_EQ(other_writes(51), "written");
    EXPECT_EQ(rows("select STEP || '|' || HASCHANGES from WFPROCS where WFTYPE=7 and WFID=20 and PID=1", 1),
              std::vector<std::string>{"2|1"});
}
