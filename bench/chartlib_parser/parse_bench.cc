// Label parsing speed: a generated file of 100,000 labels of the kinds
// charts hold (events with functions and timeouts, conditions with
// comparisons, action lists with assignments and if-then-else), each
// converted as an arrow label.  Reported as labels per second.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "chartlib/chart.h"
#include "chartlib/item.h"
#include "chartlib/labelscan.h"

namespace {

const int kLabels = 100000;

std::string label(int i) {
    std::string n = std::to_string(i);
    switch (i % 8) {
    case 0: return "ORDER_READY_" + n + "[STOCK_OK and in(WAIT_" + n + ")]/st!(DELIVERY); tr!(SHIPPED)";
    case 1: return "tm(en(CHECK_" + n + "), 10)/COUNT := COUNT + 1";
    case 2: return "[COUNT = 1 and ORDER_OK_" + n + "]/st!(NOTIFY_WM_ACT)";
    case 3: return "ch(AMOUNT)[AMOUNT > 100 or not PRIORITY]/if PRIORITY then st!(EXPRESS) "
                   "else st!(NORMAL); fs!(WAITING) end if";
    case 4: return "sp(ACT_" + n + ")/DONE_" + n + " := 1";
    case 5: return "WM_NOTIFY_" + n + "_OK";
    case 6: return "[STORE /= 'Main store' and LIMIT <= TOTAL * 2 - 5]/STATE := \"next store\"";
    default: return "entering or ex(S_" + n + ")/x := (a + b) * -c; tr!(C_" + n + ")";
    }
}

// Writes the labels to a file in a fresh directory and reads them back.
std::vector<std::string> labelfile(void) {
    char dir[] = "/tmp/labelbenchXXXXXX";
    std::vector<std::string> labels;
    if (!mkdtemp(dir)) return labels;
    std::string path = std::string(dir) + "/labels.txt";
    {
        std::ofstream out(path);
        for (int i = 0; i < kLabels; i++) out << label(i) << '\n';
    }
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) labels.push_back(line);
    unlink(path.c_str());
    rmdir(dir);
    return labels;
}

void BM_ParseLabelFile(benchmark::State &state) {
    chart_flex_debug = 0;
    static const std::vector<std::string> labels = labelfile();
    // Trees stay with their arrows, as they stay with a loaded chart.
    std::vector<Arrow> arrows(labels.size());
    for (auto _ : state) {
        for (size_t i = 0; i < labels.size(); i++) {
            if (convertarrowlabel(&arrows[i], labels[i].c_str()) != 0)
                state.SkipWithError("refused");
        }
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)labels.size());
    state.counters["labels/s"] =
        benchmark::Counter((double)state.iterations() * labels.size(), benchmark::Counter::kIsRate);
}
// The scanner's share: the same labels cut into tokens only.
void BM_ScanLabelFile(benchmark::State &state) {
    chart_flex_debug = 0;
    static const std::vector<std::string> labels = labelfile();
    for (auto _ : state) {
        for (const std::string &text : labels) {
            yy_buffer_state *input = chartswitch2label(text.c_str());
            while (chartlex() != 0) {
            }
            chartdroplabel(input);
        }
    }
    state.counters["labels/s"] =
        benchmark::Counter((double)state.iterations() * labels.size(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScanLabelFile)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK(BM_ParseLabelFile)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
