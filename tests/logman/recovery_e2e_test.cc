// A partition's steps logged, the process killed, a new process recovering
// to the same state and going on as a run that never crashed: for every log
// mode and destination, with the real log manager and interpreter.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "interpreter/driver.h"
#include "interpreter/init.h"
#include "interpreter/setters.h"
#include "interpreter/update.h"
#include "logman/index.h"
#include "logman/recovery.h"
#include "logman/startup.h"
#include "logman/steplog.h"
#include "platform/db/esql.h"
#include "tests/interpreter/chartbuild.h"
#include "tests/platform_db/testdb.h"

namespace {

struct Mode {
    const char *name;
    const char *config;  // the log manager's configuration file
    bool database;
    bool restore;  // restored from the latest values, not played back
};

const Mode MODES[] = {
    {"SequentialFile", "LOGGING = plb\nDESTINATION = file\nBUFFER = on\n", false, false},
    {"SequentialFileUnbuffered", "LOGGING = plb\nDESTINATION = file\nBUFFER = off\n", false, false},
    {"SequentialDatabase", "LOGGING = plb\nDESTINATION = db\n", true, false},
    {"SnapshotFile", "LOGGING = Con\nDESTINATION = file\nBUFFER = off\n", false, true},
    {"SnapshotDatabase", "LOGGING = Con\nDESTINATION = db\nBUFFER = off\n", true, true},
    {"TotalSequentialDatabase", "LOGGING = con\nDESTINATION = db\n", true, true},
};

// A string value far longer than any line or column width the log once had,
// with runs of blanks and line ends that look like log records.
const std::string LONG_TEXT = [] {
    std::string s;
    for (int i = 0; s.size() < 5000; i++) s += "w" + std::to_string(i) + (i % 7 ? " " : "  \n1 1 1 X INTEGER 0 99\n");
    return s.substr(0, 4999) + "z";
}();

// AC: W (INTERNAL) controlled by CTRL: ROOT (OR) with S0 (default), S1, S2;
// S0 --E / N := N+1, S := LONG_TEXT--> S1 --E [C] / N := N+10--> S2 --E--> S0;
// S1 --E [not C]--> S0.  X is set from outside the chart in the first pass.
struct Partition {
    AChart *ac;
    Dataitem *E, *N, *C, *S, *X;
    State *root, *s0, *s1, *s2;

    Partition() {
        ac = cb_actchart("AC");
        E = cb_data(ac, "E", DK_EVENT);
        N = cb_data(ac, "N", DK_INTEGER);
        C = cb_data(ac, "C", DK_CONDITION);
        S = cb_data(ac, "S", DK_STRING);
        X = cb_data(ac, "X", DK_STRING);
        Activity *w = cb_activity(ac, nullptr, "W", ACT_INTERNAL);
        SChart *cs = cb_control(ac, w, "CTRL");
        root = cb_state(cs, nullptr, "ROOT", ST_OR);
        s0 = cb_state(cs, root, "S0", ST_BASIC);
        s1 = cb_state(cs, root, "S1", ST_BASIC);
        s2 = cb_state(cs, root, "S2", ST_BASIC);
        cb_default(root, s0);
        cb_trans(s0, s1, cb_ident(E), nullptr,
                 cb_list(cb_assign(N, cb_op(IST_PLUS, cb_ident(N), cb_int(1))), cb_assign(S, cb_str(LONG_TEXT.c_str()))));
        cb_trans(s1, s2, cb_ident(E), cb_ident(C), cb_assign(N, cb_op(IST_PLUS, cb_ident(N), cb_int(10))));
        cb_trans(s1, s0, cb_ident(E), cb_not(cb_ident(C)));
        cb_trans(s2, s0, cb_ident(E));
        siInit(ac);
    }
    // One pass of the main loop: its own step around the intake of a
    // partner's values, the interpreter's step inside.
    void pass(int k) {
        lm_begin();
        siSetCondition(C, k % 3 != 0);
        if (k == 1) siSetString(X, LONG_TEXT.c_str());
        siGenerate(E);
        siExecuteOnce(ac);
        lm_commit();
    }
    std::string report() const {
        std::string r;
        for (const State *st : {root, s0, s1, s2}) r += std::string(st->name) + "=" + ((st->status & SB_ACTIVE) ? "1 " : "0 ");
        r += "N=" + std::to_string(N->value.i) + " C=" + std::to_string((int)C->value.b);
        r += std::string(" X=") + (X->value.s ? X->value.s : "");
        r += std::string(" S=") + (S->value.s ? S->value.s : "");
        return r;
    }
};

class RecoveryE2ETest : public ::testing::TestWithParam<Mode> {
protected:
    void SetUp() override {
        dir = testdb_mkdtemp("lme2e");
        ASSERT_FALSE(dir.empty());
        std::string db = dir + "/wf.db";
        setenv("WF_DB_CONNECT", ("sqlite3://db=" + db + " timeout=5").c_str(), 1);
        setenv("WF_DB_USER", "", 1);
        unsetenv("WF_DB_PASSWORD");
        unsetenv("WF_DB_PASSWORD_FILE");
        ASSERT_EQ(esql_connect("sqlite3://db=" + db + " timeout=5", "", ""), 0) << esql_status.message;
        ASSERT_EQ(esql_exec_script(testdb_read_file(WF_SOURCE_DIR "/db/schema.sqlite.sql")), 0);
        ASSERT_EQ(esql_commit(), 0);
        esql_commit_release();
        std::string cfg = std::string(GetParam().config) + "DIRECTORY = " + dir + "\nMESSAGES = off\n";
        for (const char *name : {"/lm_7_20_1.cfg", "/lm_7_21_1.cfg"}) {
            FILE *f = fopen((dir + name).c_str(), "w");
            fputs(cfg.c_str(), f);
            fclose(f);
        }
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        (void)!system(cmd.c_str());
    }
    // Runs a partition of instance wfid in a child process: start-up (with
    // recovery of an unfinished run), `passes` passes, the report, then the
    // end given by `how`.  The report comes back through a file, its
    // parts separated by RS characters (values hold line ends).
    enum End { KILLED, EXITED };
    std::string partition(int wfid, int first, int passes, End how) {
        std::string out = dir + "/report";
        remove(out.c_str());
        fflush(stdout);
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(3);
            setenv("LM_CONFIGPATH", dir.c_str(), 1);
            if (!freopen("/dev/null", "w", stdout)) _exit(3);
            Partition p;
            lmi_init(p.ac, 7, wfid, 1);
            lm_recovery();
            std::string r = "recovered " + p.report();
            for (int k = first; k < first + passes; k++) p.pass(k);
            r += "\x1e" "after " + p.report();
            // The latest values made current, as a restore gives them.
            siUpdate(p.ac);
            r += "\x1e" "settled " + p.report();
            FILE *f = fopen(out.c_str(), "w");
            fputs(r.c_str(), f);
            fclose(f);
            if (how == KILLED) raise(SIGKILL);
            lm_exit();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (how == KILLED)
            EXPECT_TRUE(WIFSIGNALED(status));
        else
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return testdb_read_file(out);
    }
    static std::string line(const std::string &report, const char *which) {
        size_t at = report.find(which);
        if (at == std::string::npos) return "";
        size_t end = report.find('\x1e', at);
        return report.substr(at + strlen(which), end == std::string::npos ? std::string::npos : end - at - strlen(which));
    }
    std::string dir;
};

TEST_P(RecoveryE2ETest, KilledRunResumesAtItsLastCommittedStep) {
    // Instance 21 runs its seven passes without a crash.
    std::string straight = partition(21, 1, 7, EXITED);
    // Instance 20 is killed after four passes, recovered, and runs three more.
    std::string crashed = partition(20, 1, 4, KILLED);
    std::string resumed = partition(20, 5, 3, EXITED);
    ASSERT_FALSE(line(crashed, "after ").empty());
    // The playback ends where the run stood; a restore brings the latest
    // logged values back as current ones.
    EXPECT_EQ(line(resumed, "recovered "), line(crashed, GetParam().restore ? "settled " : "after "))
        << GetParam().name;
    EXPECT_EQ(line(resumed, "after "), line(straight, "after ")) << GetParam().name;
    // The long string values come back whole: X from its logged record or
    // snapshot, S from the snapshot or the replayed step.
    std::string recovered = line(resumed, "recovered ");
    EXPECT_EQ(recovered.substr(recovered.find(" S=") + 3), LONG_TEXT) << GetParam().name;
    size_t x = recovered.find(" X=") + 3;
    EXPECT_EQ(recovered.substr(x, recovered.find(" S=") - x), LONG_TEXT) << GetParam().name;
    // The recovered run ended normally: its log and run row are gone.
    ASSERT_EQ(esql_connect_default(), 0);
    int rows = -1;
    esql_exec("select count(*)  into :b0  from WFPROCS where ((WFTYPE=:b1 and WFID=:b2) and PID=:b3)",
              {&rows, 7, 20, 1});
    EXPECT_EQ(rows, 0);
    esql_rollback_release();
    EXPECT_EQ(testdb_read_file(dir + "/lm_7_20_1.lock"), "2");
}

// Killed in its first pass, before any commit: the run starts again from
// its initial configuration.
TEST_P(RecoveryE2ETest, RunKilledBeforeItsFirstCommitStartsAgain) {
    std::string straight = partition(21, 1, 3, EXITED);
    std::string crashed = partition(20, 1, 0, KILLED);
    std::string resumed = partition(20, 1, 3, EXITED);
    EXPECT_EQ(line(resumed, "recovered "), line(crashed, GetParam().restore ? "settled " : "after "))
        << GetParam().name;
    EXPECT_EQ(line(resumed, "after "), line(straight, "after ")) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Modes, RecoveryE2ETest, ::testing::ValuesIn(MODES),
                         [](const ::testing::TestParamInfo<Mode> &info) { return std::string(info.param.name); });

}  // namespace
