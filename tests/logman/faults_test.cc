// Faults while logging are never taken for success: a log or snapshot file
// that cannot be written, a database error in the middle of a step, a
// database that refuses connections at start-up, a reader error during
// recovery, and links planted under the log manager's predictable names.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "chartbuild.h"
#include "lmfixture.h"
#include "logman/fileopen.h"
#include "logman/index.h"
#include "logman/logfault.h"
#include "logman/snapshot.h"

namespace {

class LmFaults : public LmRunTest {
protected:
    void SetUp() override {
        LmTest::SetUp();
        start_run("N", "S");
    }
    void step(int value, const char *text = "t") {
        lm_begin();
        lm_log_integer(num, value);
        lm_log_string(str, text);
        lm_commit();
    }
};

// Runs in the death test's child: the next file write beyond a few bytes
// fails with EFBIG instead of ending the process.
void limit_file_size() {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit r = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &r);
}

// A file that cannot take the step: the step ends the process with one
// message and nothing of it is committed; what was committed stays readable.
TEST_F(LmFaults, FullLogStoreAbortsTheStepWhole) {
    const struct {
        const char *name;
        int mode;
        int buffer;
    } cases[] = {{"log file", LM_SEQUENTIAL_LOG, 0},
                 {"buffered log file", LM_SEQUENTIAL_LOG, 1},
                 {"snapshot file", LM_SNAPSHOT_LOG, 0}};
    std::string big(8000, 'x');
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        lm_logmode = c.mode;
        lm_destination = LM_FILE;
        lm_buffer = c.buffer;
        lm_wfstep = 0;
        lm_step_log_length = 0;
        if (c.mode != LM_SNAPSHOT_LOG) lm_seq_init();
        step(1);
        ASSERT_EQ(stored_step(), 1);
        std::string log = lm_readfile(dir + "/lm_7_20_1.log"), snapshot = lm_readfile(dir + "/lm_7_20_1.snp1");
        EXPECT_EXIT((dup2(2, 1), limit_file_size(), step(2, big.c_str()), std::exit(0)),
                    ::testing::ExitedWithCode(88), "ERROR 10050 \\*\\*\\* Logging failed \\((log|snapshot) file");
        EXPECT_EQ(stored_step(), 1);
        EXPECT_EQ(lm_readfile(dir + "/lm_7_20_1.log"), log);  // the step's lines cut off
        EXPECT_EQ(lm_readfile(dir + "/lm_7_20_1.snp1"), snapshot);
        EXPECT_EQ(lm_readfile(dir + "/lm_7_20_1.snp0"), "");
        if (logfile) std::fclose(logfile);
        logfile = nullptr;
        esql_exec("update WFPROCS set STEP=0");
        esql_commit();
    }
}

// A statement that fails in the middle of a step: the statements before it
// are not committed with those after it, and the fault is reported once.
TEST_F(LmFaults, DatabaseErrorInTheMiddleOfAStepCommitsNothingOfIt) {
    const struct {
        const char *name;
        int mode;
        const char *trigger, *count;
    } cases[] = {
        {"sequential", LM_SEQUENTIAL_LOG,
         "create trigger boom before insert on WFLOG when NEW.WERT='boom' begin select raise(abort, 'disk I/O "
         "error'); end",
         "select count(*) from WFLOG where STEP=2"},
        {"snapshot", LM_SNAPSHOT_LOG,
         "create trigger boom before update on WFSTRINGS when NEW.WERT='boom' begin select raise(abort, 'disk "
         "I/O error'); end",
         "select count(*) from WFINTEGERS where WERT=2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        lm_logmode = c.mode;
        lm_destination = LM_DATABASE;
        lm_wfstep = 0;
        if (c.mode == LM_SNAPSHOT_LOG) lm_snp_dbs_init();
        step(1);
        ASSERT_EQ(esql_exec_direct(c.trigger), 0) << esql_status.message;
        esql_commit();
        // The step stops at the failing statement: nothing after it runs.
        EXPECT_EXIT((dup2(2, 1), lm_begin(), lm_log_integer(num, 2), lm_log_string(str, "boom"),
                     lm_writefile(dir + "/went_on", "x"), lm_log_integer(num, 2), lm_commit(), std::exit(0)),
                    ::testing::ExitedWithCode(88),
                    "ERROR 40010 [^\n]*disk I/O error[^\n]*\n([^E][^\n]*\n)*ERROR 10050 \\*\\*\\* Logging failed");
        EXPECT_EQ(stored_step(), 1);
        EXPECT_EQ(rows(c.count, 1), std::vector<std::string>{"0"});
        EXPECT_NE(access((dir + "/went_on").c_str(), F_OK), 0);
        esql_exec_direct("drop trigger boom");
        esql_exec_direct("delete from WFLOG");
        esql_exec("update WFPROCS set STEP=0");
        esql_commit();
    }
}

// A database that refuses connections: the partition stops before it
// decides between a fresh and a crashed run, and the crashed run's log file
// is left as it was.
TEST_F(LmFaults, RefusedDatabaseAtStartUpStopsAndKeepsTheLog) {
    lm_writefile(dir + "/cfg/lm.cfg", "LOGGING = plb\nDESTINATION = file\nDIRECTORY = " + dir + "\n");
    lm_writefile(dir + "/lm_7_20_1.log", "1000 1 1 X INTEGER 0 5\n");
    esql_rollback_release();
    dbs_open = 0;
    char a0[] = "WF", a1[] = "7", a2[] = "20", a3[] = "1";
    char *argv[] = {a0, a1, a2, a3};
    EXPECT_EXIT((dup2(2, 1), esql_fail_connects(100, "could not connect to server: Connection refused"),
                 lm_init(4, argv), std::exit(0)),
                ::testing::ExitedWithCode(88),
                "ERROR 10051 \\*\\*\\* Log manager start-up failed \\(cannot open the database\\)");
    EXPECT_EQ(lm_readfile(dir + "/lm_7_20_1.log"), "1000 1 1 X INTEGER 0 5\n");
}

// A reader that fails halfway ends the recovery with a message and status
// 88 instead of going on from half a state.
TEST_F(LmFaults, ReaderErrorEndsTheRecovery) {
    esql_exec("update WFPROCS set STEP=3");
    esql_exec_direct("drop table WFLOG");
    esql_commit();
    lm_logmode = lm_recmode = LM_SEQUENTIAL_LOG;
    lm_destination = LM_DATABASE;
    EXPECT_EXIT((dup2(2, 1), lm_recovery(), std::exit(0)), ::testing::ExitedWithCode(88),
                "ERROR 10052 \\*\\*\\* Recovery failed \\(lm_seq_dbs_recovery_init");
}

// A symbolic link planted under a predictable name is never followed, and
// an existing file of the right kind is used as before.
TEST_F(LmFaults, PlantedLinksAreNotFollowed) {
    std::string victim = dir + "/victim";
    lm_writefile(victim, "precious");
    const char *names[] = {"lm_7_20_1.lock", "lm_7_20_1.log", "lm_7_20_1.snp1.new", "status.ap"};
    for (const char *name : names) {
        std::string path = dir + "/" + name;
        ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
        for (const char *mode : {"w", "r+", "a", "r"}) {
            errno = 0;
            EXPECT_EQ(lm_open_file(path.c_str(), mode), nullptr) << name << " " << mode;
            EXPECT_EQ(errno, ELOOP) << name << " " << mode;
        }
        unlink(path.c_str());
        FILE *f = lm_open_file(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("new", f);
        std::fclose(f);
        f = lm_open_file(path.c_str(), "w");  // existing: emptied, as fopen does
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        EXPECT_EQ(lm_readfile(path), "");
    }
    EXPECT_EQ(lm_readfile(victim), "precious");
    lm_set_lock();  // the real lock through the real opener
    ASSERT_EQ(unlink((dir + "/lm_7_20_1.lock").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), (dir + "/lm_7_20_1.lock").c_str()), 0);
    EXPECT_EXIT((dup2(2, 1), lm_set_lock(), std::exit(0)), ::testing::ExitedWithCode(88), "ERROR 10001");
    EXPECT_EQ(lm_readfile(victim), "precious");
}

}  // namespace
