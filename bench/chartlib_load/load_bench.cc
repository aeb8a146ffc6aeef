// Load time of generated statecharts of 1,000 and 10,000 states (about two
// labelled arrows per state).  Each iteration reads the whole file with
// buildchart; the chart stays in memory, as a loaded chart does in the
// engine, so the iteration counts are fixed.  Counters: the heap a loaded
// chart holds, and how far one load raises the peak resident size of a
// process (measured in a child, since the benchmark's own process keeps
// every chart it loaded).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/labelscan.h"
#include "chartlib/reader.h"
#include "genchart.h"

namespace {

std::string chartfile(int states, GenCounts *counts) {
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/chartloadXXXXXX";
        if (!mkdtemp(tmpl)) abort();
        dir = tmpl;
        atexit([] { system(("rm -rf '" + dir + "'").c_str()); });
    }
    std::string name = "GEN" + std::to_string(states) + "_SC";
    std::string path = dir + "/" + name;
    if (!genchartfile(path.c_str(), name.c_str(), states, counts)) abort();
    return path;
}

long residentkb() {
    long pages = 0, resident = 0;
    FILE *f = fopen("/proc/self/statm", "r");
    if (f) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The rise of the peak resident size, in kB, of a child process that loads
// path once.
long oneloadpeak(const std::string &path) {
    int fd[2];
    if (pipe(fd) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        long base = residentkb();
        long peak = buildchart(path.c_str()) ? 0 : -1;
        struct rusage ru;
        getrusage(RUSAGE_SELF, &ru);
        if (peak == 0) peak = ru.ru_maxrss - base;
        if (write(fd[1], &peak, sizeof peak) != sizeof peak) _exit(1);
        _exit(0);
    }
    close(fd[1]);
    long peak = -1;
    if (pid < 0 || read(fd[0], &peak, sizeof peak) != sizeof peak) peak = -1;
    close(fd[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return peak;
}

void BM_LoadStatechart(benchmark::State &st) {
    chart_flex_debug = 0;
    errfile = fopen("/dev/null", "w");
    GenCounts k;
    std::string path = chartfile(static_cast<int>(st.range(0)), &k);
    long peak = oneloadpeak(path);
    size_t heap = 0;
    int loads = 0;
    for (auto _ : st) {
        size_t before = mallinfo2().uordblks;
        Chart *c = buildchart(path.c_str());
        size_t after = mallinfo2().uordblks;
        if (!c) {
            st.SkipWithError("load failed");
            break;
        }
        heap += after - before;
        loads++;
        SChart *sc = static_cast<SChart *>(c);
        if (sc->transcnt != k.transitions) {
            st.SkipWithError("wrong transition count");
            break;
        }
        benchmark::DoNotOptimize(c);
    }
    st.counters["states"] = k.states;
    st.counters["arrows"] = k.arrows;
    st.counters["chart_MB"] = loads ? heap / loads / 1e6 : 0;
    st.counters["load_peak_rss_MB"] = peak / 1e3;
    fclose(errfile);
    errfile = nullptr;
}

BENCHMARK(BM_LoadStatechart)->Arg(1000)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStatechart)->Arg(10000)->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
