// Shared set-up of the log manager tests: a temporary directory, a SQLite
// database with the schema, the log manager's globals at their start values
// and capture of standard output.
#pragma once

#include <sys/stat.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chartbuild.h"
#include "logman/index.h"
#include "logman/logfault.h"
#include "logman/loggers.h"
#include "logman/recovery.h"
#include "logman/snapshot.h"
#include "logman/startup.h"
#include "logman/steplog.h"
#include "platform/db/esql.h"
#include "runtime/dbs.h"

inline std::string lm_readfile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void lm_writefile(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The start values of every global of the log manager that a test touches,
// also through the code under test.
inline void lm_test_reset() {
    lm_logmode = 0;
    lm_destination = LM_DATABASE;
    lm_buffer = lm_economical = lm_history = lm_zeitmode = 0;
    lm_msgmode = 1;
    lm_recmode = 0;
    lm_debugging = 0;
    std::snprintf(lm_directory, sizeof lm_directory, "/tmp");
    lm_wftype = lm_wfid = lm_pid = 0;
    lm_logtmo = 0;
    lm_initmode = 1;
    lm_step_phase = 'X';
    lm_wfstep = lm_lsn = lm_buf_lsn = lm_last_committed_lsn = 0;
    lm_step_log_length = 0;
    lm_phase_of_changes = lm_step_has_early_changes = lm_last_step_has_late_changes = 0;
    lm_step_has_late_changes = lm_step_has_changes = 1;
    lm_step_open = false;
    lm_isin_lo_main = 0;
    lm_buf_free();
    lm_buf_free_msg();
    lm_act_recovery = 0;
    lm_udata = nullptr;  // user data of an earlier test
    lm_log_broken = lm_defer_faults = 0;
    lm_log_fault.clear();
    lm_snp_file_committed(-1, -1);  // snapshot slot of an earlier test's commit
}

class LmTest : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        char tmpl[] = "/tmp/wflm.XXXXXX";
        const char *d = mkdtemp(tmpl);
        ASSERT_NE(d, nullptr);
        dir = d;
        // Configuration files live in dir/cfg: "<dir>/cfg/lm.cfg" and the like.
        setenv("LM_CONFIGPATH", (dir + "/cfg").c_str(), 1);
        ASSERT_EQ(mkdir((dir + "/cfg").c_str(), 0700), 0);
        unsetenv("LM_DEBUG");
        reset();
    }
    void TearDown() override {
        if (capturing_) stop();
        if (logfile) std::fclose(logfile);
        logfile = nullptr;
        esql_rollback_release();
        dbs_open = 0;
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) {
        }
    }

    static void reset() { lm_test_reset(); }

    // A SQLite database in dir with the schema; connected.
    void makedb() {
        std::string connect = "sqlite3://db=" + dir + "/wf.db timeout=5";
        setenv("WF_DB_CONNECT", connect.c_str(), 1);
        ASSERT_EQ(esql_connect(connect, "", ""), 0) << esql_status.message;
        ASSERT_EQ(esql_exec_script(lm_readfile(std::string(WF_SOURCE_DIR) + "/db/schema.sqlite.sql")), 0)
            << esql_status.message;
        esql_commit();
    }

    // Rows of a query as "a|b|c" texts (committed data of the open connection).
    static std::vector<std::string> rows(const char *sql, int columns) {
        std::vector<std::string> out;
        esql_cursor cur;
        EXPECT_EQ(esql_open(cur, sql), 0) << esql_status.message;
        for (;;) {
            std::string v[6];
            short ind[6] = {0};
            int rc;
            if (columns == 1) rc = esql_fetch(cur, {esql_var(&v[0], &ind[0])});
            else if (columns == 2) rc = esql_fetch(cur, {esql_var(&v[0], &ind[0]), esql_var(&v[1], &ind[1])});
            else if (columns == 3)
                rc = esql_fetch(cur, {esql_var(&v[0], &ind[0]), esql_var(&v[1], &ind[1]), esql_var(&v[2], &ind[2])});
            else
                rc = esql_fetch(cur, {esql_var(&v[0], &ind[0]), esql_var(&v[1], &ind[1]), esql_var(&v[2], &ind[2]),
                                      esql_var(&v[3], &ind[3])});
            if (rc != 0) break;
            std::string row;
            for (int i = 0; i < columns; ++i) row += (i ? "|" : "") + (ind[i] < 0 ? std::string("NULL") : v[i]);
            out.push_back(row);
        }
        esql_close(cur);
        return out;
    }

    void capture() {
        std::fflush(stdout);
        ::testing::internal::CaptureStdout();
        capturing_ = true;
    }
    std::string stop() {
        std::fflush(stdout);
        out_ = ::testing::internal::GetCapturedStdout();
        capturing_ = false;
        return out_;
    }

private:
    bool capturing_ = false;
    std::string out_;
};

// A chart with one integer and one string item, its index tables built,
// and the run 7/20/1 logging into dir, with its WFPROCS row at step 0.
class LmRunTest : public LmTest {
protected:
    AChart *chart = nullptr;
    Dataitem *num = nullptr, *str = nullptr;

    void start_run(const char *integer, const char *string) {
        chart = cb_actchart("AC");
        num = cb_data(chart, integer, DK_INTEGER);
        str = cb_data(chart, string, DK_STRING);
        capture();
        lmi_create_structs(chart);
        stop();
        lm_wftype = 7, lm_wfid = 20, lm_pid = 1;
        std::snprintf(lm_directory, sizeof lm_directory, "%s", dir.c_str());
        lm_initmode = 0;
        lm_msgmode = 0;
        makedb();
        esql_exec("insert into WFPROCS(WFTYPE,WFID,PID,LOGMODE,INFO,STEP) values (7,20,1,9,'AC x',0)");
        esql_commit();
        dbs_open = 1;
    }
    void TearDown() override {
        lm_log_broken = 0;
        LmTest::TearDown();
    }
    // The run's committed step.
    static int stored_step() {
        int step = -1;
        esql_exec("select STEP into :b0 from WFPROCS where WFTYPE=7", {&step});
        esql_rollback();
        return step;
    }
};

// Lines of a text without their line ends.
inline std::vector<std::string> lm_lines(const std::string &text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    for (std::string line; std::getline(ss, line);) out.push_back(line);
    return out;
}
