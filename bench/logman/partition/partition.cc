// The benchmark program's partition, its child processes and stores, and
// its main: the stores are made, the benchmarks run, every row and file of
// the benchmark's runs removed.
#include "partition.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "interpreter/driver.h"
#include "interpreter/init.h"
#include "interpreter/setters.h"
#include "logman/index.h"
#include "logman/recovery.h"
#include "logman/steplog.h"
#include "platform/db/esql.h"
#include "tests/platform_db/testdb.h"

// Builds a small chart, drives it under the log manager, and runs such work in forked children
// that talk to the benchmark over two pipes. main fills the two Stores, runs the registered
// benchmarks, then purges the PostgreSQL rows, stops the cluster and removes both directories. The
// benchmarks read the connect strings from these globals, so they must be filled before
// RunSpecifiedBenchmarks; an empty one makes a benchmark skip itself. What a child measures comes
// back as raw bytes through its reply pipe.
Stores step_stores, recovery_stores;

// Numbers start at 1, which leaves 0 free: the recovery benchmark uses it for a run not yet made,
// the raw inserts as their own instance.
int bench_next_wfid() {
    static int wfid = 0;
    return ++wfid;
}

void bench_write_config(const std::string &dir, int wfid, const LogConfig &cfg) {
    std::string text = std::string("LOGGING = ") + cfg.logging + "\nDESTINATION = " + (cfg.database ? "db" : "file") +
                       "\nBUFFER = " + (cfg.buffer ? "on" : "off") + "\nMESSAGES = off\nDIRECTORY = " + dir + "\n";
    // Run 3 gets lm_917_3_1.cfg; the closing 1 is the same number that start() hands to lmi_init.
    std::string path = dir + "/lm_" + std::to_string(BENCH_WFTYPE) + "_" + std::to_string(wfid) + "_1.cfg";
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f) return;
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

BenchPartition::BenchPartition() {
    ac = cb_actchart("BENCH");
    E = cb_data(ac, "E", DK_EVENT);
    N = cb_data(ac, "N", DK_INTEGER);
    X = cb_data(ac, "X", DK_STRING);
    S = cb_data(ac, "S", DK_STRING);
    Activity *w = cb_activity(ac, nullptr, "W", ACT_INTERNAL);
    SChart *cs = cb_control(ac, w, "CTRL");
    State *root = cb_state(cs, nullptr, "ROOT", ST_OR);
    State *s0 = cb_state(cs, root, "S0", ST_BASIC);
    State *s1 = cb_state(cs, root, "S1", ST_BASIC);
    cb_default(root, s0);
    // Both transitions wait for the same event, so successive events alternate between counting N
    // up and copying X to S.
    cb_trans(s0, s1, cb_ident(E), nullptr, cb_assign(N, cb_op(IST_PLUS, cb_ident(N), cb_int(1))));
    cb_trans(s1, s0, cb_ident(E), nullptr, cb_assign(S, cb_ident(X)));
    siInit(ac);
}

void BenchPartition::start(int wfid) {
    lmi_init(ac, BENCH_WFTYPE, wfid, 1);
    lm_recovery();
}

void BenchPartition::pass(int k) {
    char value[64];
    // k makes the text differ from pass to pass: k = 100 gives "order 100 of  customer 3".
    std::snprintf(value, sizeof value, "order %d of  customer %d", k, k % 97);
    lm_begin();
    // The value and the event both go in before siExecuteOnce, so that one step acts on them
    // together.
    siSetString(X, value);
    siGenerate(E);
    siExecuteOnce(ac);
    lm_commit();
}

// Moves size bytes with op (read or write) through interruptions and short
// transfers.
template <typename Op>
static bool move_all(int fd, char *p, size_t size, Op op) {
    while (size > 0) {
        ssize_t n = op(fd, p, size);
        // An interrupted call has moved nothing, so it is repeated with the same pointer and size.
        if (n < 0 && errno == EINTR) continue;
        // Zero from read is the end of the pipe: the other side has gone, and a partly filled
        // buffer counts as failure.
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool bench_read_all(int fd, void *buf, size_t size) {
    return move_all(fd, static_cast<char *>(buf), size, [](int f, char *p, size_t n) { return read(f, p, n); });
}

bool bench_write_all(int fd, const void *buf, size_t size) {
    // The cast only lets both directions share move_all; write does not change the buffer.
    return move_all(fd, const_cast<char *>(static_cast<const char *>(buf)), size,
                    [](int f, char *p, size_t n) { return write(f, p, n); });
}

double bench_now() {
    // The clock has no fixed epoch, so only the difference of two readings means something.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Child::Child(const std::string &dir, const Store &db, const std::function<void(int in, int out)> &body) {
    int down[2], up[2];
    // After a failed pipe the members keep their -1: send and receive return false and wait
    // returns at once.
    if (pipe(down) != 0) return;
    if (pipe(up) != 0) {
        close(down[0]);
        close(down[1]);
        return;
    }
    // Text still buffered here would be copied by fork and written a second time by the child.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_ = fork();
    if (pid_ == 0) {
        // The child drops the parent's ends; holding down[1] itself, it would never see the end of
        // its request pipe.
        close(down[1]);
        close(up[0]);
        setenv("WF_DB_CONNECT", db.connect.c_str(), 1);
        setenv("WF_DB_USER", db.user.c_str(), 1);
        unsetenv("WF_DB_PASSWORD");
        unsetenv("WF_DB_PASSWORD_FILE");
        setenv("LM_CONFIGPATH", dir.c_str(), 1);
        unsetenv("LM_DEBUG");
        // Status 3 tells a failed set-up, before the body has run.
        if (chdir(dir.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout) ||
            !std::freopen("/dev/null", "w", stderr))
            _exit(3);
        body(down[0], up[1]);
        // _exit skips the exit handlers and static destructors inherited from the benchmark
        // process.
        _exit(0);
    }
    // The parent drops the child's ends; with up[1] still open here, a read would block instead of
    // ending when the child dies.
    close(down[0]);
    close(up[1]);
    to_ = down[1];
    from_ = up[0];
    // A failed fork leaves the same state as a failed pipe.
    if (pid_ < 0) {
        close(to_);
        close(from_);
        to_ = from_ = -1;
    }
}

Child::~Child() {
    // pid_ is positive only until wait() has reaped the child, so no signal goes to a process
    // number that may be in use again.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        wait();
    }
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
}

bool Child::send(char c) { return to_ >= 0 && bench_write_all(to_, &c, 1); }

bool Child::receive(void *buf, size_t size, double limit) {
    if (from_ < 0) return false;
    // A limit of 60 becomes 60000 ms; a negative one skips the poll and blocks. The limit covers
    // the wait for the first bytes. A child that has died also wakes the poll, and the read below
    // then fails.
    if (limit >= 0) {
        pollfd p = {from_, POLLIN, 0};
        int rc;
        while ((rc = poll(&p, 1, static_cast<int>(limit * 1000))) < 0 && errno == EINTR) {
        }
        if (rc == 0) {
            // The child is not reaped here; a later ended() does that and reports signal 9, which
            // the recovery benchmark turns into its message about the limit.
            kill(pid_, SIGKILL);
            return false;
        }
    }
    return bench_read_all(from_, buf, size);
}

int Child::wait() {
    if (pid_ > 0) {
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        // Later calls return the stored status, so ended() may follow wait().
        pid_ = -1;
    }
    return status_;
}

std::string Child::ended() {
    int st = wait();
    if (WIFSIGNALED(st)) return "partition ended by signal " + std::to_string(WTERMSIG(st));
    return "partition ended with status " + std::to_string(WEXITSTATUS(st));
}

namespace {

std::string make_dir(const char *parent) {
    // mkdtemp writes the final name over the X's, hence a string of its own.
    std::string tmpl = std::string(parent) + "/wfpartbench.XXXXXX";
    if (!mkdtemp(&tmpl[0])) return "";
    return tmpl;
}

bool apply_schema(const Store &db, const char *file) {
    if (esql_connect(db.connect, db.user, "") != 0) {
        std::fprintf(stderr, "%s: %s\n", db.name, esql_status.message.c_str());
        return false;
    }
    bool ok = esql_exec_script(testdb_read_file(std::string(WF_SOURCE_DIR) + "/db/" + file)) == 0;
    if (!ok) std::fprintf(stderr, "%s: %s\n", db.name, esql_status.message.c_str());
    // The release stands first in the condition so that it also runs after a failed script.
    return esql_commit_release() == 0 && ok;
}

// purge deletes by WFTYPE, so a table listed here must have that column.
const char *const RUN_TABLES[] = {"WFPROCS",  "WFLOG",        "WFINFO",   "WFSTATES",   "WFACTIVITIES",
                                  "WFEVENTS", "WFCONDITIONS", "WFSTRINGS", "WFINTEGERS", "WFREALS",
                                  "WFBITS",   "WFTIMEOUTS",   "WFUSERDATA"};

// Removes every row of the benchmark's workflow type.
void purge(const Store &db) {
    if (db.connect.empty() || esql_connect(db.connect, db.user, "") != 0) return;
    // Results are not looked at: in a database without the tables yet, the deletes just fail.
    for (const char *t : RUN_TABLES)
        esql_exec_direct(std::string("delete from ") + t + " where WFTYPE = " + std::to_string(BENCH_WFTYPE));
    esql_commit_release();
}

// SQLite in dir, and PostgreSQL from WF_BENCH_PG: a connect string
// ("postgresql://host=... port=... dbname=...", account WF_BENCH_PG_USER,
// "postgres" by default), or "cluster" for a throwaway cluster in dir.
void make_stores(Stores &s, const std::string &dir, testdb_pg *cluster) {
    s.dir = dir;
    s.sqlite.connect = "sqlite3://db=" + dir + "/bench.db timeout=5";
    s.sqlite_raw.connect = "sqlite3://db=" + dir + "/raw.db timeout=5";
    // A failure of either file clears sqlite.connect, the string the benchmarks test before they
    // run.
    if (!apply_schema(s.sqlite, "schema.sqlite.sql") || !apply_schema(s.sqlite_raw, "schema.sqlite.sql"))
        s.sqlite.connect.clear();
    const char *pg = std::getenv("WF_BENCH_PG");
    if (!pg || !*pg) return;
    if (std::string(pg) == "cluster") {
        std::string why;
        // main calls this twice with one cluster; the second call finds it running and takes the
        // same database.
        if (!cluster->running && !cluster->start(dir, &why)) {
            std::fprintf(stderr, "PostgreSQL cluster not started: %s\n", why.c_str());
            return;
        }
        s.pg.connect = cluster->connect();
        s.pg.user = "postgres";
    } else {
        s.pg.connect = pg;
        const char *user = std::getenv("WF_BENCH_PG_USER");
        s.pg.user = user ? user : "postgres";
    }
    // Clears rows that an earlier run left behind if it did not reach its own purge. The schema
    // script then meets a database that may already have its tables, and must still succeed for
    // the store to stay available.
    purge(s.pg);
    if (!apply_schema(s.pg, "schema.postgresql.sql")) s.pg.connect.clear();
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    const char *base = std::getenv("WF_BENCH_DIR");
    std::string sdir = make_dir(base && *base ? base : "/tmp");
    std::string rdir = make_dir(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    if (sdir.empty() || rdir.empty()) {
        std::fprintf(stderr, "no benchmark directory\n");
        return 1;
    }
    testdb_pg cluster;
    make_stores(step_stores, sdir, &cluster);
    make_stores(recovery_stores, rdir, &cluster);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The purge needs a running server, and the cluster's files lie in sdir, so the order is
    // purge, stop, remove. One purge does for both Stores, as they share the database.
    purge(step_stores.pg);
    cluster.stop();
    // With an error code, remove_all reports a failure there instead of throwing.
    std::error_code ec;
    std::filesystem::remove_all(sdir, ec);
    std::filesystem::remove_all(rdir, ec);
    return 0;
}
