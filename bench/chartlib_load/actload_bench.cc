// Load time of a generated workflow of 1,000 and 10,000 states: an activity
// chart whose control activities each carry a statechart of their own (a
// chain of states, two labelled arrows per state), with an embedded
// statechart and an instance of a generic statechart in every control
// statechart.  Every label is bound, and the generic instances declare their
// own names.  The charts stay loaded, so the iteration counts are fixed;
// counter chart_MB is the heap one loaded workflow holds.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/labelscan.h"
#include "chartlib/reader.h"

namespace {

// Chart files of one generated workflow in a private directory.
struct Workflow {
    std::string dir;
    int states = 0;  // all states of all control statecharts, inserted ones included

    void write(const std::string &name, const std::string &text) {
        FILE *f = fopen((dir + "/" + name).c_str(), "w");
        fputs(text.c_str(), f);
        fclose(f);
    }

    static std::string head(const std::string &name, const char *type, const char *usage,
                            const std::string &params = "") {
        return "generated\nload benchmark\nchart : " + name + "\nname : " + name + "\ntype : " + type +
               "\nusage : " + usage + "\n" + params + "end chart\n";
    }
    static std::string state(const std::string &name, const char *type, const std::string &parent,
                             const std::string &extra = "") {
        std::string s = "state : " + name + "\nname : " + name + "\ntype : " + type + "\n";
        if (!parent.empty()) s += "parent : " + parent + "\n";
        return s + extra + "end state\n";
    }
    static std::string conn(const std::string &name, const std::string &parent) {
        return "connector : " + name + "\nname : " + name + "\ntype : DEFAULT\nparent : " + parent +
               "\nend connector\n";
    }
    static std::string arrow(const std::string &from, const std::string &to, const std::string &label) {
        std::string s = "arrow : a\ntype : TRANSITION\nsource : " + from + " s\ntarget : " + to + " s\n";
        if (!label.empty()) s += "label :\n" + label + "\nend label\n";
        return s + "end arrow\n";
    }

    // A chain of n states in ROOT with a default entry and two arrows per
    // state, every arrow labelled.
    static std::string body(const std::string &p, int n, const std::string &extrastates,
                            const std::string &act) {
        std::string s = state(p + "_D", "DIAGRAM", "") + state(p + "_R", "OR", p + "_D") + conn(p + "_DC", p + "_R");
        for (int j = 0; j < n; j++) s += state(p + "_" + std::to_string(j), "OR", p + "_R");
        s += extrastates + arrow(p + "_DC", p + "_0", "");
        for (int j = 0; j < n; j++) {
            std::string from = p + "_" + std::to_string(j);
            std::string v = "V" + std::to_string(j % 5);
            s += arrow(from, p + "_" + std::to_string((j + 1) % n),
                       "EV" + std::to_string(j % 10) + " [C" + std::to_string(j % 7) + " and " + v + " > 3] / " + v +
                           " := " + v + " + 1" + (act.empty() ? "" : "; st!(" + act + ")"));
            s += arrow(from, p + "_" + std::to_string((j * 7 + 3) % n), "[in(" + p + "_0)] / local" +
                                                                           std::to_string(j % 3) + " := 1");
        }
        return s;
    }

    Workflow(int charts, int perchart) {
        char tmpl[] = "/tmp/wf_actload_XXXXXX";
        dir = mkdtemp(tmpl);
        const int sub = 10;
        write("BGEN", head("BGEN", "STATECHART", "GENERIC", "parameter : FLAG CONDITION IN\n") +
                          body("BG", sub, "", ""));
        std::string ac = head("BENCH_AC", "ACTIVITY_CHART", "REGULAR");
        for (int k = 0; k < 10; k++) ac += "event : EV" + std::to_string(k) + "\nname : EV" + std::to_string(k) + "\nend event\n";
        for (int k = 0; k < 7; k++)
            ac += "condition : C" + std::to_string(k) + "\nname : C" + std::to_string(k) + "\nend condition\n";
        for (int k = 0; k < 5; k++)
            ac += "data_item : V" + std::to_string(k) + "\nname : V" + std::to_string(k) +
                  "\ndata_type : INTEGER\nend data_item\n";
        ac += "activity : BENCH_AC\nname : BENCH_AC\ntype : DIAGRAM\nend activity\n";
        ac += "activity : ROOT\nname : ROOT\ntype : INTERNAL\nparent : BENCH_AC\nend activity\n";
        for (int i = 0; i < charts; i++) {
            std::string a = "A" + std::to_string(i), c = "BC" + std::to_string(i), e = "BS" + std::to_string(i);
            write(e, head(e, "STATECHART", "REGULAR") + body(e, sub, "", ""));
            std::string extra = state(c + "_E", "OR", c + "_R", "is : " + e + ": OFFPAGE\n") +
                                state(c + "_G", "OR", c + "_R", "is : BGEN: GENERIC\nbinding : FLAG CONDITION C1\n");
            write(c, head(c, "STATECHART", "REGULAR") + body(c, perchart - 2 * sub, extra, a + "_W"));
            ac += "activity : " + a + "\nname : " + a + "\ntype : INTERNAL\nparent : ROOT\nend activity\n";
            ac += "activity : " + a + "_CTRL\nname : " + a + "_CTRL\ntype : CONTROL\nparent : " + a + "\nis : " + c +
                  ": OFFPAGE\nend activity\n";
            ac += "activity : " + a + "_W\nname : " + a + "_W\ntype : INTERNAL\nparent : " + a + "\nend activity\n";
            // The chain, its DIAGRAM and root, the two hosts and what they take in.
            states += perchart + 4;
        }
        write("BENCH_AC", ac);
    }
    ~Workflow() { std::system(("rm -rf '" + dir + "'").c_str()); }
};

void BM_LoadWorkflow(benchmark::State &st) {
    chart_flex_debug = 0;
    Workflow wf(static_cast<int>(st.range(0)), 100);
    FILE *saved = errfile;
    errfile = fopen("/dev/null", "w");
    fflush(stdout);
    int out = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);  // the control-activity trace lines
    close(null);
    size_t heap = 0;
    int loads = 0;
    for (auto _ : st) {
        size_t before = mallinfo2().uordblks;
        Chart *c = buildchart((wf.dir + "/BENCH_AC").c_str());
        heap += mallinfo2().uordblks - before;
        if (!c || c->type != CT_ACTIVITY_CHART) {
            st.SkipWithError("load failed");
            break;
        }
        loads++;
        benchmark::DoNotOptimize(c);
    }
    fflush(stdout);
    dup2(out, 1);
    close(out);
    fclose(errfile);
    errfile = saved;
    st.counters["states"] = wf.states;
    st.counters["chart_MB"] = loads ? heap / loads / 1e6 : 0;
}

BENCHMARK(BM_LoadWorkflow)->Arg(10)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWorkflow)->Arg(100)->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
