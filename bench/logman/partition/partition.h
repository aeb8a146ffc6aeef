// A partition in a child process, driven pass by pass from the benchmark,
// and the stores it logs to.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "chartbuild.h"

// Log mode and destination as the configuration file gives them.
struct LogConfig {
    const char *name;  // "plb_file_buffer" and the like
    const char *logging;
    bool database;
    bool buffer;
};

// A database the log manager can log to; empty connect: not available.
struct Store {
    const char *name;  // "SQLite", "PostgreSQL"
    std::string connect, user;
};

// Runs and their rows use this workflow type only; every row of it is
// removed at the end.
enum { BENCH_WFTYPE = 917 };

// Stores of the step benchmarks (files on the disk of WF_BENCH_DIR, /tmp by
// default) and of the recovery benchmarks (files in memory, /dev/shm, so
// that long runs are written quickly; recovery reads from the page cache
// either way).  Both use the same PostgreSQL database.
struct Stores {
    std::string dir;
    Store sqlite{"SQLite", "", ""}, pg{"PostgreSQL", "", ""};
    // A second SQLite file in dir for the bare commits: a partition may
    // hold its database's write lock while it waits for its first pass.
    Store sqlite_raw{"SQLite", "", ""};
};
extern Stores step_stores, recovery_stores;

// A fresh instance number for a run of the benchmark's workflow type.
int bench_next_wfid();
// Writes the run's configuration file in dir.
void bench_write_config(const std::string &dir, int wfid, const LogConfig &cfg);

// One pass of the main loop, as the engine runs it: its own step around the
// intake of a partner's value, the interpreter's step inside.  The chart
// moves on every pass: S0 --E / N := N+1--> S1 --E / S := X--> S0.
struct BenchPartition {
    BenchPartition();
    // Start-up of the run wfid: a check-in, or the recovery of an
    // unfinished run.
    void start(int wfid);
    void pass(int k);
    AChart *ac;
    Dataitem *E, *N, *X, *S;
};

// A child process with a request pipe and a reply pipe.  The child's body
// runs with the run's database settings, its directory as current
// directory and its output (the log manager's listing, the interpreter's
// notes) dropped; how it ended tells a failure.
class Child {
   public:
    Child(const std::string &dir, const Store &db, const std::function<void(int in, int out)> &body);
    ~Child();
    bool send(char c);
    // False when the child ended instead of answering, or did not answer
    // within limit seconds (then it is killed).
    bool receive(void *buf, size_t size, double limit = -1);
    // Waits for the end; its wait status.
    int wait();
    std::string ended();  // "status 88", "signal 9": how it ended

   private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    int status_ = 0;
};

bool bench_read_all(int fd, void *buf, size_t size);
bool bench_write_all(int fd, const void *buf, size_t size);
double bench_now();
