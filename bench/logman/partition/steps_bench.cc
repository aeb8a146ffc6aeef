// Committed steps per second of a partition, for each log mode, destination
// and buffer setting, against the raw commit rate of the same store taken
// in the same run, iteration by iteration: a line written and synced to a
// file in the log's directory (file destination), a one-row insert and
// commit through the database layer (database destination; on SQLite into
// a second file in the same directory).  The file destination also commits
// the run's step row in the database at every commit, so its figures carry
// that store's raw rate too.
//
// One iteration is one pass of the main loop: its own log step around the
// intake of a partner's value, the interpreter's log step inside.  Counters:
// passes/s; steps/s (log steps committed per second: the step numbers the
// pass used up, so a step without changes that BUFFER on does not log is
// not counted); raw/s (the store's bare commits per second); ratio (steps/s
// over raw/s); file destination also db/s, the bare commit rate of the
// database that holds the run's step row, which every commit updates.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>

#include "logman/recovery.h"
#include "logman/steplog.h"
#include "partition.h"
#include "platform/db/esql.h"

namespace {

// Bare commits of the store: each call one, its time in seconds, or < 0.
class RawFile {
   public:
    explicit RawFile(const std::string &dir) {
        fd_ = open((dir + "/raw.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0600);
    }
    ~RawFile() {
        if (fd_ >= 0) close(fd_);
    }
    double commit(int k) {
        std::string line = "1700000000 " + std::to_string(k) + " " + std::to_string(k) +
                           " X STRING 2 order " + std::to_string(k) + " of  customer 5\n";
        double t0 = bench_now();
        if (fd_ < 0 || write(fd_, line.data(), line.size()) != (ssize_t)line.size() || fsync(fd_) != 0) return -1;
        return bench_now() - t0;
    }

   private:
    int fd_ = -1;
};

// One WFLOG row of a run of its own (instance 0), committed.
class RawDb {
   public:
    explicit RawDb(const Store &db) { ok_ = esql_connect(db.connect, db.user, "") == 0; }
    ~RawDb() {
        if (ok_) esql_commit_release();
    }
    double commit(int k) {
        static int lsn = 0;
        ++lsn;
        std::string value = "order " + std::to_string(k) + " of  customer 5";
        double t0 = bench_now();
        if (!ok_ || esql_exec("insert into WFLOG values (:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,:b8,:b9)",
                              {1700000000L, BENCH_WFTYPE, 0, 1, lsn, lsn, "X", "STRING", 2, value}) != 0 ||
            esql_commit() != 0)
            return -1;
        return bench_now() - t0;
    }

   private:
    bool ok_;
};

void steps(benchmark::State &state, const LogConfig &cfg, const Store &db) {
    if (db.connect.empty()) return state.SkipWithError("database not available");
    const std::string &dir = step_stores.dir;
    int wfid = bench_next_wfid();
    bench_write_config(dir, wfid, cfg);
    // The partition: started, then one pass per request, its time sent back;
    // 'q' ends the run normally.
    Child child(dir, db, [wfid](int in, int out) {
        BenchPartition p;
        p.start(wfid);
        char ready = 'r';
        bench_write_all(out, &ready, 1);
        for (int k = 1;; ++k) {
            char c;
            if (!bench_read_all(in, &c, 1) || c != 'p') break;
            int32_t before = lm_wfstep;
            double t0 = bench_now();
            p.pass(k);
            double t = bench_now() - t0;
            int32_t committed = lm_wfstep - before;
            bench_write_all(out, &t, sizeof t);
            bench_write_all(out, &committed, sizeof committed);
        }
        lm_exit();
    });
    char ready;
    if (!child.receive(&ready, 1)) return state.SkipWithError(child.ended().c_str());
    RawFile file(dir);
    RawDb raw_db(&db == &step_stores.sqlite ? step_stores.sqlite_raw : db);
    double step_time = 0, raw_time = 0, db_time = 0;
    long log_steps = 0;
    int k = 0;
    for (auto _ : state) {
        ++k;
        double raw = cfg.database ? raw_db.commit(k) : file.commit(k);
        double base = cfg.database ? 0 : raw_db.commit(k);
        if (raw < 0 || base < 0) {
            state.SkipWithError(("bare commit failed: " + esql_status.message).c_str());
            break;
        }
        double t;
        int32_t committed;
        if (!child.send('p') || !child.receive(&t, sizeof t) || !child.receive(&committed, sizeof committed)) {
            state.SkipWithError(child.ended().c_str());
            break;
        }
        state.SetIterationTime(t);
        step_time += t;
        log_steps += committed;
        raw_time += raw;
        db_time += base;
    }
    child.send('q');
    int status = child.wait();
    if (status != 0 && !state.error_occurred()) state.SkipWithError(child.ended().c_str());
    if (state.error_occurred() || k == 0) return;
    state.counters["passes/s"] = k / step_time;
    state.counters["steps/s"] = log_steps / step_time;
    state.counters["raw/s"] = k / raw_time;
    state.counters["ratio"] = (log_steps / step_time) / (k / raw_time);
    if (!cfg.database) state.counters["db/s"] = k / db_time;
}

const LogConfig FILE_CONFIGS[] = {
    {"plb_file_buffer", "plb", false, true},
    {"plb_file", "plb", false, false},
    {"Con_file", "Con", false, false},
};
const LogConfig DB_CONFIGS[] = {
    {"plb_db_buffer", "plb", true, true}, {"plb_db", "plb", true, false}, {"con_db_buffer", "con", true, true},
    {"con_db", "con", true, false},       {"Con_db", "Con", true, false},
};

// Registered at start: the stores' connect strings are known only in main,
// so each benchmark looks its store up when it runs.
const bool registered = [] {
    for (const LogConfig &cfg : FILE_CONFIGS)
        benchmark::RegisterBenchmark((std::string("BM_Steps/") + cfg.name + "/SQLite").c_str(),
                                     [&cfg](benchmark::State &s) { steps(s, cfg, step_stores.sqlite); })
            ->UseManualTime();
    for (auto [db, name] : {std::pair<const Store *, const char *>{&step_stores.sqlite, "SQLite"},
                            {&step_stores.pg, "PostgreSQL"}})
        for (const LogConfig &cfg : DB_CONFIGS)
            benchmark::RegisterBenchmark((std::string("BM_Steps/") + cfg.name + "/" + name).c_str(),
                                         [&cfg, db](benchmark::State &s) { steps(s, cfg, *db); })
                ->UseManualTime();
    return true;
}();

}  // namespace
