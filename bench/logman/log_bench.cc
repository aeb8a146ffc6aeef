// Log manager throughput and recovery time.
//
// Steps: one committed step (an integer and a string record) per iteration,
// for each mode and destination, beside the raw commit rate of the same
// store in the same run: a line written and synced, a one-row insert and
// commit on SQLite and on a throwaway PostgreSQL cluster.  Passes: the main
// loop's two commits of one step, with a log or snapshot file.
//
// Recovery: a partition recovered after 1,000, 10,000 and 100,000
// committed steps; items per second are steps replayed per second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "chartbuild.h"
#include "interpreter/init.h"
#include "logman/index.h"
#include "logman/loggers.h"
#include "logman/recovery.h"
#include "logman/snapshot.h"
#include "logman/startup.h"
#include "logman/steplog.h"
#include "platform/db/esql.h"
#include "runtime/dbs.h"
#include "tests/platform_db/testdb.h"

namespace {

// Measures what a committed log step costs and how long a logged partition takes to recover, with
// all cases sharing the log manager's globals in one process. main prepares the directory, the
// databases and a small chart, then runs the registered wrappers, which hand a mode, a destination
// and a connect string to steps, recover or the raw loops. Every case except the raw file one
// connects and empties the tables before its loop, and a completed case releases the connection
// for the next. An empty connect string stands for a database that could not be prepared.
std::string dir, sqlite_connect, pg_connect;
Dataitem *num = nullptr, *str = nullptr;
const char VALUE[] = "a string value of a few words";

// Returns false for an empty connect string or a failed connection, and the callers turn that into
// a skipped case. dbs_open is raised only after a successful connect; callers set it back to 0
// once they have released the connection.
bool connect_to(const std::string &connect, const char *user) {
    if (connect.empty()) return false;
    if (esql_connect(connect, user, "") != 0) return false;
    dbs_open = 1;
    return true;
}

// Needs an open connection. Leaves exactly one process row, whose key 7, 20, 1 must match
// lm_wftype, lm_wfid and lm_pid as set in main and the numbers in the log file names.
void clean_tables() {
    for (const char *t : {"WFPROCS", "WFLOG", "WFSTATES", "WFACTIVITIES", "WFEVENTS", "WFCONDITIONS", "WFSTRINGS",
                          "WFINTEGERS", "WFREALS", "WFBITS", "WFTIMEOUTS", "WFUSERDATA"})
        esql_exec_direct(std::string("delete from ") + t);
    esql_exec("insert into WFPROCS(WFTYPE,WFID,PID,LOGMODE,INFO,STEP) values (7,20,1,9,'AC x',0)");
    esql_commit();
}

// Puts the step and record counters back to zero and removes the log and both snapshot files, so
// that a case does not carry on from the records of the one before. Removing a file that does not
// exist merely fails, and the result is ignored.
void reset_counters() {
    lm_wfstep = lm_lsn = lm_buf_lsn = lm_last_committed_lsn = 0;
    lm_step_log_length = 0;
    lm_recmode = 0;
    lm_msgmode = 0;
    lm_initmode = 0;
    std::remove((dir + "/lm_7_20_1.log").c_str());
    std::remove((dir + "/lm_7_20_1.snp0").c_str());
    std::remove((dir + "/lm_7_20_1.snp1").c_str());
}

// ---------------------------------------------------------------- steps

// With `pass`, one pass of the main loop: its own step around the
// interpreter's, both committed; the interpreter's step changes the two
// items in its step phase.
void steps(benchmark::State &state, int mode, int destination, int buffer, const std::string &db, const char *user,
           bool pass = false) {
    if (!connect_to(db, user)) return state.SkipWithError("database not available");
    clean_tables();
    reset_counters();
    lm_logmode = mode;
    lm_destination = destination;
    lm_buffer = buffer;
    // Only LM_SNAPSHOT_LOG has a start of its own; LM_TOTAL_SEQUENTIAL_LOG shares the sequential
    // one.
    if (mode == LM_SNAPSHOT_LOG) lm_snp_init();
    else lm_seq_init();
    // Closes the transaction of the preparation, so that the first timed commit does not have to
    // carry it.
    esql_commit();
    int i = 0;
    for (auto _ : state) {
        lm_begin();
        // The calls nest when pass is set: two begins, the two records, then two commits. A pass
        // still counts as one item, so its rate is passes per second and not commits per second.
        if (pass) {
            lm_begin();
            lm_log_start_update();
            lm_log_end_update();
        }
        // The integer is different in every step (1, 2, 3 and so on), while the string stays the
        // same.
        lm_log_integer(num, ++i);
        lm_log_string(str, VALUE);
        lm_commit();
        if (pass) lm_commit();
    }
    // The null test covers cases that have no log file open. Clearing the pointer keeps the next
    // case from closing or using a stale one.
    if (logfile) std::fclose(logfile);
    logfile = nullptr;
    esql_commit_release();
    dbs_open = 0;
    state.SetItemsProcessed(state.iterations());
}

// The floor for the file cases: one write and one fsync per iteration, without the log manager.
// The file starts empty and grows by one line each time.
void raw_file(benchmark::State &state) {
    std::string path = dir + "/raw.log";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string line = "1700000000 1 1 X STRING 0 " + std::string(VALUE) + "\n";
    for (auto _ : state)
        if (write(fd, line.data(), line.size()) != (ssize_t)line.size() || fsync(fd) != 0)
            return state.SkipWithError("write");
    close(fd);
    state.SetItemsProcessed(state.iterations());
}

// The floor for the database cases: one row and one commit per iteration. lsn fills both the LSN
// and the STEP column, so each row gets a new number, and a failing insert or commit ends the case
// with the database's message.
void raw_db(benchmark::State &state, const std::string &db, const char *user) {
    if (!connect_to(db, user)) return state.SkipWithError("database not available");
    clean_tables();
    int lsn = 0;
    for (auto _ : state) {
        ++lsn;
        if (esql_exec("insert into WFLOG(time,WFTYPE,WFID,PID,LSN,STEP,PHASE,TYP,ID,WERT) values "
                      "(:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,:b8,:b9)",
                      {1700000000L, 7, 20, 1, lsn, lsn, "X", "STRING", 0, VALUE}) != 0 ||
            esql_commit() != 0)
            return state.SkipWithError(esql_status.message.c_str());
    }
    esql_commit_release();
    dbs_open = 0;
    state.SetItemsProcessed(state.iterations());
}

void BM_Raw_FileWriteSync(benchmark::State &s) { raw_file(s); }
void BM_Raw_SQLiteCommit(benchmark::State &s) { raw_db(s, sqlite_connect, ""); }
void BM_Raw_PostgreSQLCommit(benchmark::State &s) { raw_db(s, pg_connect, "postgres"); }
// In the wrapper names plb means LM_SEQUENTIAL_LOG, con LM_TOTAL_SEQUENTIAL_LOG and Con
// LM_SNAPSHOT_LOG, so the last two differ only in the capital letter. Buffer in a name sets
// lm_buffer to 1. The file cases also pass the SQLite connect string, because steps needs a
// database for its tables whatever the destination.
void BM_Step_plb_File_Buffer(benchmark::State &s) { steps(s, LM_SEQUENTIAL_LOG, LM_FILE, 1, sqlite_connect, ""); }
void BM_Step_plb_File(benchmark::State &s) { steps(s, LM_SEQUENTIAL_LOG, LM_FILE, 0, sqlite_connect, ""); }
void BM_Step_Con_File(benchmark::State &s) { steps(s, LM_SNAPSHOT_LOG, LM_FILE, 0, sqlite_connect, ""); }
void BM_Pass_plb_File(benchmark::State &s) { steps(s, LM_SEQUENTIAL_LOG, LM_FILE, 0, sqlite_connect, "", true); }
void BM_Pass_plb_File_Buffer(benchmark::State &s) {
    steps(s, LM_SEQUENTIAL_LOG, LM_FILE, 1, sqlite_connect, "", true);
}
void BM_Pass_Con_File(benchmark::State &s) { steps(s, LM_SNAPSHOT_LOG, LM_FILE, 0, sqlite_connect, "", true); }
void BM_Step_plb_SQLite(benchmark::State &s) { steps(s, LM_SEQUENTIAL_LOG, LM_DATABASE, 0, sqlite_connect, ""); }
void BM_Step_plb_SQLite_Buffer(benchmark::State &s) {
    steps(s, LM_SEQUENTIAL_LOG, LM_DATABASE, 1, sqlite_connect, "");
}
void BM_Step_con_SQLite(benchmark::State &s) { steps(s, LM_TOTAL_SEQUENTIAL_LOG, LM_DATABASE, 0, sqlite_connect, ""); }
void BM_Step_Con_SQLite(benchmark::State &s) { steps(s, LM_SNAPSHOT_LOG, LM_DATABASE, 0, sqlite_connect, ""); }
void BM_Step_plb_PostgreSQL(benchmark::State &s) {
    steps(s, LM_SEQUENTIAL_LOG, LM_DATABASE, 0, pg_connect, "postgres");
}
void BM_Step_con_PostgreSQL(benchmark::State &s) {
    steps(s, LM_TOTAL_SEQUENTIAL_LOG, LM_DATABASE, 0, pg_connect, "postgres");
}
void BM_Step_Con_PostgreSQL(benchmark::State &s) { steps(s, LM_SNAPSHOT_LOG, LM_DATABASE, 0, pg_connect, "postgres"); }

// Rates are taken from real time, since a sync or commit spends much of its time waiting, which
// CPU time does not show.
BENCHMARK(BM_Raw_FileWriteSync)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Step_plb_File)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Step_plb_File_Buffer)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Step_Con_File)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Pass_plb_File)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Pass_plb_File_Buffer)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Pass_Con_File)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Raw_SQLiteCommit)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Step_plb_SQLite)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Step_plb_SQLite_Buffer)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Step_con_SQLite)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Step_Con_SQLite)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Raw_PostgreSQLCommit)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Step_plb_PostgreSQL)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Step_con_PostgreSQL)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Step_Con_PostgreSQL)->MinTime(1.0)->UseRealTime();

// ---------------------------------------------------------------- recovery

// The log of `n` committed steps as the writers leave it, made directly
// (each step: update phase, an integer and a string record, step phase).
void make_log(int mode, int destination, int n) {
    // The caller must have connected already. Old rows and files have to go first, or recovery
    // would meet records of an earlier size or mode.
    clean_tables();
    reset_counters();
    // A snapshot keeps the final state and not the history: one integer of value n and one string
    // at step n. The amount written here is therefore the same for 1,000 steps as for 100,000.
    if (mode == LM_SNAPSHOT_LOG) {
        lm_logmode = mode;
        lm_destination = destination;
        lm_snp_init();
        lm_integer_table[0].value = n;
        lm_wfstep = n;
        lm_snp_log_integer(0, n);
        lm_snp_log_string(0, VALUE);
        lm_snp_commit();
    } else if (destination == LM_FILE) {
        FILE *f = std::fopen((dir + "/lm_7_20_1.log").c_str(), "w");
        int lsn = 0;
        // Four records per step with LSNs running on without a gap: step 1 takes 1 to 4, step 3
        // takes 9 to 12, and n steps end at 4n. The integer record holds the step number as its
        // value.
        for (int s = 1; s <= n; ++s) {
            std::fprintf(f, "1700000000 %d %d X UPDATE -1 STARTED\n", ++lsn, s);
            std::fprintf(f, "1700000000 %d %d X INTEGER 0 %d\n", ++lsn, s, s);
            std::fprintf(f, "1700000000 %d %d X STRING 0 %s\n", ++lsn, s, VALUE);
            std::fprintf(f, "1700000000 %d %d L LO_MAIN -1 STARTED\n", ++lsn, s);
        }
        std::fclose(f);
    } else {
        int lsn = 0;
        const char *sql = "insert into WFLOG(time,WFTYPE,WFID,PID,LSN,STEP,PHASE,TYP,ID,WERT) values "
                          "(:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,:b8,:b9)";
        for (int s = 1; s <= n; ++s) {
            // The value goes in as text because integers and strings share the WERT column.
            std::string v = std::to_string(s);
            esql_exec(sql, {1700000000L, 7, 20, 1, ++lsn, s, "X", "UPDATE", -1, "STARTED"});
            esql_exec(sql, {1700000000L, 7, 20, 1, ++lsn, s, "X", "INTEGER", 0, v});
            esql_exec(sql, {1700000000L, 7, 20, 1, ++lsn, s, "X", "STRING", 0, VALUE});
            esql_exec(sql, {1700000000L, 7, 20, 1, ++lsn, s, "L", "LO_MAIN", -1, "STARTED"});
        }
    }
    // No where clause is needed, as clean_tables left a single process row. The row has to name
    // step n to agree with the log just made, also when that log is a file.
    esql_exec("update WFPROCS set STEP=:b0, HASCHANGES=1", {n});
    esql_commit();
}

// The log is made once, outside the timed loop, and each iteration recovers the partition from it
// again.
void recover(benchmark::State &state, int mode, int destination, const std::string &db, const char *user) {
    if (!connect_to(db, user)) return state.SkipWithError("database not available");
    int n = static_cast<int>(state.range(0));
    make_log(mode, destination, n);
    for (auto _ : state) {
        // Set anew in every round, so that no round depends on what the previous recovery left in
        // these globals.
        lm_logmode = lm_recmode = mode;
        lm_destination = destination;
        lm_buffer = 0;
        lm_msgmode = 0;
        lm_recovery();
        // A recovery that ends before step n would make the figure look too good, so it fails the
        // case; a higher step is accepted.
        if (lm_wfstep < n) return state.SkipWithError("recovery stopped short");
        if (logfile) std::fclose(logfile);
        logfile = nullptr;
    }
    esql_commit_release();
    dbs_open = 0;
    // Each iteration stands for n steps: 5 iterations at n = 1,000 count as 5,000 items.
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_Recover_plb_File(benchmark::State &s) { recover(s, LM_SEQUENTIAL_LOG, LM_FILE, sqlite_connect, ""); }
void BM_Recover_plb_SQLite(benchmark::State &s) { recover(s, LM_SEQUENTIAL_LOG, LM_DATABASE, sqlite_connect, ""); }
void BM_Recover_con_SQLite(benchmark::State &s) {
    recover(s, LM_TOTAL_SEQUENTIAL_LOG, LM_DATABASE, sqlite_connect, "");
}
void BM_Recover_Con_File(benchmark::State &s) { recover(s, LM_SNAPSHOT_LOG, LM_FILE, sqlite_connect, ""); }
void BM_Recover_Con_SQLite(benchmark::State &s) { recover(s, LM_SNAPSHOT_LOG, LM_DATABASE, sqlite_connect, ""); }
void BM_Recover_plb_PostgreSQL(benchmark::State &s) {
    recover(s, LM_SEQUENTIAL_LOG, LM_DATABASE, pg_connect, "postgres");
}
void BM_Recover_Con_PostgreSQL(benchmark::State &s) {
    recover(s, LM_SNAPSHOT_LOG, LM_DATABASE, pg_connect, "postgres");
}

// Holds the tail of a registration, leading arrow included, so it has to follow BENCHMARK(...)
// directly. The Arg values arrive in recover as state.range(0).
#define RECOVERY_SIZES ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_Recover_plb_File) RECOVERY_SIZES;
BENCHMARK(BM_Recover_plb_SQLite) RECOVERY_SIZES;
BENCHMARK(BM_Recover_con_SQLite) RECOVERY_SIZES;
BENCHMARK(BM_Recover_Con_File) RECOVERY_SIZES;
BENCHMARK(BM_Recover_Con_SQLite) RECOVERY_SIZES;
BENCHMARK(BM_Recover_plb_PostgreSQL) RECOVERY_SIZES;
BENCHMARK(BM_Recover_Con_PostgreSQL) RECOVERY_SIZES;
}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    dir = testdb_mkdtemp("wflogbench");
    testdb_pg cluster;
    sqlite_connect = "sqlite3://db=" + dir + "/bench.db timeout=5";
    // Clearing the string makes connect_to refuse, which skips the SQLite cases and also the file
    // cases that connect through it.
    if (!testdb_apply_schema(sqlite_connect, "", "schema.sqlite.sql")) sqlite_connect.clear();
    std::string why;
    // PostgreSQL is optional: without it pg_connect stays empty, its cases report that the
    // database is not available, and the others still run.
    if (cluster.start(dir, &why)) {
        pg_connect = cluster.connect();
        if (!testdb_apply_schema(pg_connect, "postgres", "schema.postgresql.sql")) pg_connect.clear();
    } else {
        std::fprintf(stderr, "PostgreSQL not available: %s\n", why.c_str());
    }
    // The partition: AC, W controlled by CTRL with ROOT (OR) and S0.
    AChart *ac = cb_actchart("AC");
    // Each is the only item of its kind in the chart; make_log addresses both by index 0.
    num = cb_data(ac, "N", DK_INTEGER);
    str = cb_data(ac, "S", DK_STRING);
    Activity *w = cb_activity(ac, nullptr, "W", ACT_INTERNAL);
    SChart *cs = cb_control(ac, w, "CTRL");
    State *root = cb_state(cs, nullptr, "ROOT", ST_OR);
    cb_default(root, cb_state(cs, root, "S0", ST_BASIC));
    // Both calls come after the chart is complete and before any case runs, since make_log writes
    // into lm_integer_table.
    siInit(ac);
    lmi_create_structs(ac);
    lm_wftype = 7, lm_wfid = 20, lm_pid = 1;
    std::snprintf(lm_directory, sizeof lm_directory, "%s", dir.c_str());
    // The log manager's progress lines go to standard output; the figures
    // to standard error.
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The cluster was started inside dir, so it is stopped before the directory is deleted.
    cluster.stop();
    // With an error code passed in, a failed removal does not throw and the program still returns
    // 0.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
