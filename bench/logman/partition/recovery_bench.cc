// Time to recover a partition after 1,000, 10,000 and 100,000 committed
// steps (passes of the main loop, each with the interpreter's step inside:
// two log steps), per log mode and destination.  Each run is made once by a
// partition that is killed after its last pass; each iteration is a new
// process that starts the partition (the start-up finds the unfinished
// run) and recovers it.  The time is that of the start-up and the
// recovery; one that takes longer than WF_BENCH_LIMIT seconds (60 by
// default) is ended and reported.  Counters: steps/s (committed steps
// recovered per second: for the sequential modes, steps replayed per
// second) and step (the log step the run resumes at, the same in every
// iteration).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "interpreter/init.h"
#include "logman/steplog.h"
#include "partition.h"
#include "platform/db/esql.h"

namespace {

// Writes a run of n passes and kills it; its instance number, or 0.  The
// recovery stores lie in memory, so a long run is made quickly; on
// PostgreSQL commits are not waited for while it is made.
int make_run(const LogConfig &cfg, const Store &db, int n, std::string *why) {
    int wfid = bench_next_wfid();
    bench_write_config(recovery_stores.dir, wfid, cfg);
    Child child(recovery_stores.dir, db, [wfid, n](int, int out) {
        BenchPartition p;
        p.start(wfid);
        if (std::string(esql_backend()) == "postgresql") esql_exec_direct("set synchronous_commit to off");
        for (int k = 1; k <= n; ++k) p.pass(k);
        int32_t step = lm_wfstep;
        bench_write_all(out, &step, sizeof step);
        raise(SIGKILL);
    });
    int32_t step;
    if (!child.receive(&step, sizeof step)) {
        *why = "run not made: " + child.ended();
        return 0;
    }
    child.wait();
    return wfid;
}

void recovery(benchmark::State &state, const LogConfig &cfg, const Store &db) {
    if (db.connect.empty()) return state.SkipWithError("database not available");
    int n = static_cast<int>(state.range(0));
    static std::map<std::string, int> runs;  // made runs by configuration, store and length
    std::string key = std::string(cfg.name) + "/" + db.name + "/" + std::to_string(n);
    int &wfid = runs[key];
    std::string why;
    if (wfid == 0 && (wfid = make_run(cfg, db, n, &why)) == 0) return state.SkipWithError(why.c_str());
    // A recovery that takes longer than this (seconds) is ended and
    // reported instead of holding up the run.
    const char *limit_text = std::getenv("WF_BENCH_LIMIT");
    double limit = limit_text && *limit_text ? std::atof(limit_text) : 60;
    double total = 0;
    int32_t first_step = -1;
    for (auto _ : state) {
        Child child(recovery_stores.dir, db, [wfid](int, int out) {
            BenchPartition p;
            double t0 = bench_now();
            p.start(wfid);
            double t = bench_now() - t0;
            int32_t step = lm_wfstep;
            bench_write_all(out, &t, sizeof t);
            bench_write_all(out, &step, sizeof step);
            // Ends without a step, so the run stays as the crash left it.
            _exit(0);
        });
        double t;
        int32_t step;
        if (!child.receive(&t, sizeof t, limit) || !child.receive(&step, sizeof step)) {
            std::string why = child.ended();
            if (why == "partition ended by signal 9") why = "recovery took longer than the limit (WF_BENCH_LIMIT)";
            state.SkipWithError(why.c_str());
            break;
        }
        child.wait();
        if (first_step < 0) first_step = step;
        if (step != first_step) {
            state.SkipWithError("recovered runs resume at different steps");
            break;
        }
        state.SetIterationTime(t);
        total += t;
    }
    if (state.error_occurred()) return;
    state.counters["steps/s"] = static_cast<double>(n) * state.iterations() / total;
    state.counters["step"] = first_step;
}

const LogConfig CONFIGS[] = {
    {"plb_file", "plb", false, false},
    {"Con_file", "Con", false, false},
    {"plb_db", "plb", true, false},
    {"con_db", "con", true, false},
    {"Con_db", "Con", true, false},
};

const bool registered = [] {
    for (auto [db, name] : {std::pair<const Store *, const char *>{&recovery_stores.sqlite, "SQLite"},
                            {&recovery_stores.pg, "PostgreSQL"}})
        for (const LogConfig &cfg : CONFIGS) {
            if (!cfg.database && db == &recovery_stores.pg) continue;
            benchmark::RegisterBenchmark((std::string("BM_Recovery/") + cfg.name + "/" + name).c_str(),
                                         [&cfg, db](benchmark::State &s) { recovery(s, cfg, *db); })
                ->Arg(1000)
                ->Arg(10000)
                ->Arg(100000)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    return true;
}();

}  // namespace
