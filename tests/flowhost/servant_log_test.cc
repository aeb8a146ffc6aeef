// put with the log manager running: its own log step beside the engine's
// open one, never lost and never disturbing it, and refused (a CORBA system
// exception, nothing acknowledged) when the log cannot be written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "chartlib/activity.h"
#include "flowhost/servant.h"
#include "interpreter/engine.h"
#include "logman/index.h"
#include "logman/logfault.h"
#include "logman/restore.h"
#include "logman/snapshot.h"
#include "tests/interpreter/chartbuild.h"
#include "tests/logman/lmfixture.h"

namespace {

struct Mode {
    const char *name;
    int logmode, destination, buffer;
};

const Mode MODES[] = {
    {"SequentialFileBuffered", LM_SEQUENTIAL_LOG, LM_FILE, 1},
    {"SequentialFile", LM_SEQUENTIAL_LOG, LM_FILE, 0},
    {"SequentialDatabase", LM_SEQUENTIAL_LOG, LM_DATABASE, 0},
    {"SnapshotDatabase", LM_SNAPSHOT_LOG, LM_DATABASE, 0},
};

// A value that would end its log line early and forge the record after it.
const char FORGING_TEXT[] = "first line\n1000 99 2 X INTEGER 0 99\n  last  ";

class ServantLog : public LmRunTest {
protected:
    void SetUp() override {
        LmTest::SetUp();
        start_run("COUNT", "TEXT");
        cmChart = chart;
    }
    void TearDown() override {
        cmChart = nullptr;
        LmRunTest::TearDown();
    }
    void start(const Mode &m) {
        lm_logmode = m.logmode;
        lm_destination = m.destination;
        lm_buffer = m.buffer;
        lm_msgmode = 0;
        lm_initmode = 0;
        if (m.logmode == LM_SNAPSHOT_LOG) lm_snp_dbs_init();
        else lm_seq_init();
    }
    // The committed values of COUNT and TEXT as a recovery reads them.
    static std::vector<std::string> committed(const Mode &m) {
        std::vector<std::string> out;
        if (m.logmode == LM_SNAPSHOT_LOG) {
            out.push_back(rows("select WERT from WFINTEGERS where ID=0", 1).at(0));
            out.push_back(rows("select WERT from WFSTRINGS where ID=0", 1).at(0));
            return out;
        }
        if (logfile) std::fclose(logfile);
        logfile = nullptr;
        lm_recmode = LM_SEQUENTIAL_LOG;
        lm_last_step = stored_step();
        lm_seq_recovery_init();
        char phase;
        std::string value;
        int32_t typ, id, time, lsn;
        while (lm_seq_get_logsatz(&phase, &typ, &id, &value, &time, &lsn) != -1) out.push_back(value);
        if (m.destination == LM_FILE) std::fclose(get_logfile_ptr());
        lm_recmode = 0;
        return out;
    }
    flowhost_i servant;
};

// The engine's main-loop step is open (and, buffered, holds a record) while
// it sleeps; a put comes in; then the engine takes its step back.
TEST_F(ServantLog, PutBesideTheEnginesOpenStepIsKeptAndLeavesThatStepAlone) {
    for (const Mode &m : MODES) {
        SCOPED_TRACE(m.name);
        TearDown();
        SetUp();
        start(m);
        lm_begin();
        lm_log_integer(num, 1);
        lm_commit();  // step 1
        lm_begin();   // the engine's open step 2
        if (m.buffer) lm_log_integer(num, 5);
        int32_t step = lm_wfstep;
        int early = lm_step_has_early_changes, late = lm_step_has_late_changes,
            last_late = lm_last_step_has_late_changes;
        Logsatz *buffered = FirstLogsatz;
        EXPECT_EQ(servant.put((std::string("TEXT=") + FORGING_TEXT).c_str(), "X"), 0);
        EXPECT_EQ(servant.put("COUNT=7", "X"), 0);
        EXPECT_EQ(lm_wfstep, step);
        EXPECT_EQ(lm_step_has_early_changes, early);
        EXPECT_EQ(lm_step_has_late_changes, late);
        EXPECT_EQ(lm_last_step_has_late_changes, last_late);
        EXPECT_EQ(FirstLogsatz, buffered);
        lm_abort();
        EXPECT_GE(stored_step(), 1);
        std::vector<std::string> want = m.logmode == LM_SNAPSHOT_LOG
                                            ? std::vector<std::string>{"7", FORGING_TEXT}
                                            : std::vector<std::string>{"1", FORGING_TEXT, "7"};
        EXPECT_EQ(committed(m), want);
    }
}

// A put before the engine's first step counts as a committed step: a
// recovery, which restores nothing of a run without one, finds it.
TEST_F(ServantLog, PutBeforeTheFirstStepIsACommittedStep) {
    for (const Mode &m : MODES) {
        SCOPED_TRACE(m.name);
        TearDown();
        SetUp();
        start(m);
        EXPECT_EQ(servant.put("COUNT=7", "X"), 0);
        EXPECT_EQ(lm_wfstep, 0);
        EXPECT_EQ(stored_step(), 1);
        EXPECT_EQ(committed(m)[0], "7");
    }
}

// A log that cannot be written: the put is refused with COMPLETED_NO, the
// next puts too, nothing of the step is committed, and the engine stops at
// its next step with one message.
TEST_F(ServantLog, PutThatCannotLogIsRefusedAndTheEngineStops) {
    const struct {
        const char *name;
        Mode mode;
        bool full_disk;
    } cases[] = {
        {"full disk", MODES[1], true},
        {"database error", MODES[2], false},
        {"database error in a snapshot step", MODES[3], false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        start(c.mode);
        lm_begin();
        lm_log_integer(num, 1);
        lm_commit();
        if (c.full_disk) {
            std::fclose(logfile);
            logfile = std::fopen("/dev/full", "w");
            ASSERT_NE(logfile, nullptr);
        } else {
            esql_exec_direct("create trigger fail_step before update on WFPROCS "
                             "begin select raise(abort, 'disk I/O error'); end");
            esql_commit();
        }
        capture();
        for (const char *put : {"COUNT=7", "COUNT=8"}) {
            try {
                servant.put(put, "X");
                ADD_FAILURE() << put << " was acknowledged";
            } catch (const CORBA::TRANSIENT &e) {
                EXPECT_EQ(e.completed(), CORBA::COMPLETED_NO) << put;
            }
        }
        std::string out = stop();
        EXPECT_EQ(lm_log_broken, 1);
        size_t errors = 0;
        for (size_t at = out.find("ERROR"); at != std::string::npos; at = out.find("ERROR", at + 1)) ++errors;
        EXPECT_LE(errors, 1u) << out;  // at most the SQL error, once
        EXPECT_EQ(stored_step(), 1);
        if (c.full_disk) {
            std::fclose(logfile);
            logfile = nullptr;
        }
        EXPECT_EQ(committed(c.mode)[0], "1");
        EXPECT_EXIT((dup2(2, 1), lm_begin()), ::testing::ExitedWithCode(88), "ERROR 10050 \\*\\*\\* Logging failed");
    }
}

}  // namespace
