// A PostgreSQL server restarted under a running engine: the next step and
// the next put open the connection again, and no acknowledged value is lost.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "chartbuild.h"
#include "logman/index.h"
#include "logman/logfault.h"
#include "logman/loggers.h"
#include "logman/snapshot.h"
#include "logman/startup.h"
#include "logman/steplog.h"
#include "platform/db/esql.h"
#include "runtime/dbs.h"
#include "tests/platform_db/testdb.h"

namespace {

// Drives the log manager against a live server, once with a sequential log and once with snapshot
// tables, mixing engine steps (begin, log, commit) with puts that go through lm_side_step. The
// server is restarted once just before a put and once just before a step, so each of the two ways
// in has to reopen the connection itself. The stored step number and values are then read back
// with SQL and compared with what was handed over.
class LmReconnect : public DbTest {
protected:
    Dataitem *num = nullptr, *str = nullptr;
    void SetUp() override {
        DbTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked here before the chart is built.
        if (IsSkipped() || HasFatalFailure()) return;
        AChart *top = cb_actchart("WF");
        num = cb_data(top, "N", DK_INTEGER);
        str = cb_data(top, "S", DK_STRING);
        lmi_create_structs(top);
        lm_wftype = 7, lm_wfid = 20, lm_pid = 1;
        lm_initmode = 0;
        lm_msgmode = 0;
        lm_destination = LM_DATABASE;
        dbs_open = 1;
        setenv("WF_DB_RECONNECT_SECONDS", "30", 1);
    }
    void TearDown() override {
        esql_rollback_release();
        dbs_open = 0;
        DbTest::TearDown();
    }
    void engine_step(int value) {
        lm_begin();
        lm_log_integer(num, value);
        lm_commit();
    }
    // Has the callback shape lm_side_step takes, with a single untyped argument. The target item
    // therefore travels in the static put_item, which must be set before the first put.
    static void put_text(void *text) { lm_log_string(put_item, static_cast<const char *>(text)); }
    static Dataitem *put_item;
};
Dataitem *LmReconnect::put_item = nullptr;

TEST_P(LmReconnect, RestartedDatabaseLosesNoAcknowledgedValue) {
    const struct {
        const char *name;
        int mode;
    } cases[] = {{"sequential", LM_SEQUENTIAL_LOG}, {"snapshot", LM_SNAPSHOT_LOG}};
    put_item = str;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        lm_logmode = c.mode;
        lm_wfstep = 0;
        // Both cases run in one process, so the counters left by the first must go back to zero to
        // match the new WFPROCS row with STEP 0.
        lm_lsn = lm_buf_lsn = lm_last_committed_lsn = 0;
        esql_exec("delete from WFPROCS");
        esql_exec("delete from WFLOG");
        esql_exec("insert into WFPROCS(WFTYPE,WFID,PID,LOGMODE,INFO,STEP) values (7,20,1,17,'WF x',0)");
        if (c.mode == LM_SNAPSHOT_LOG) {
            // The closing selects on these two tables have no where clause, so rows left from
            // elsewhere would turn up in the result.
            esql_exec("delete from WFSTRINGS");
            esql_exec("delete from WFINTEGERS");
            lm_snp_dbs_init();
        }
        ASSERT_EQ(esql_commit(), 0) << esql_status.message;
        engine_step(1);
        char p1[] = "put 1", p2[] = "put 2";
        ASSERT_TRUE(lm_side_step(put_text, p1));
        std::string why;
        ASSERT_TRUE(cluster.restart(&why)) << why;
        EXPECT_TRUE(lm_side_step(put_text, p2));  // the put opens the connection again
        engine_step(3);
        ASSERT_TRUE(cluster.restart(&why)) << why;
        engine_step(4);  // and so does the engine's next step
        ASSERT_EQ(lm_log_broken, 0) << lm_log_fault;
        int step = -1;
        esql_exec("select STEP into :b0 from WFPROCS where WFTYPE=7", {&step});
        EXPECT_EQ(step, lm_wfstep);
        std::vector<std::string> got;
        esql_cursor cur;
        if (c.mode == LM_SEQUENTIAL_LOG)
            esql_open(cur, "select WERT from WFLOG order by LSN");
        else
            esql_open(cur, "select WERT from WFSTRINGS");
        for (std::string v; esql_fetch(cur, {&v}) == 0;) got.push_back(v);
        esql_close(cur);
        if (c.mode == LM_SNAPSHOT_LOG) {
            int n = -1;
            esql_exec("select WERT into :b0 from WFINTEGERS", {&n});
            got.push_back(std::to_string(n));
        }
        // The sequential log keeps a row for each value, in LSN order. The snapshot keeps just the
        // latest value of each item, the string first because the integer is appended after it:
        // "put 2" replaced "put 1", and 4 replaced 1 and 3.
        std::vector<std::string> want = c.mode == LM_SEQUENTIAL_LOG
                                            ? std::vector<std::string>{"1", "put 1", "put 2", "3", "4"}
                                            : std::vector<std::string>{"put 2", "4"};
        EXPECT_EQ(got, want);
    }
}

INSTANTIATE_TEST_SUITE_P(Db, LmReconnect, ::testing::Values("postgresql"), testdb_name);

}  // namespace
