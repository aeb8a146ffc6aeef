// Sorting of the communication manager's lists: the start-up sorts each list
// by name and then by address, and data item names often come in order.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/lists.h"

namespace {

struct Rec : LSRecord {
    std::string text;
};

enum Order { SORTED, REVERSED, EQUAL, SHUFFLED };

// n records; their names and the order in which they are linked by order.
// Records lie in memory in ascending order, so by address the linked order
// is the same as by name.
struct Input {
    std::vector<Rec> recs;
    std::vector<int> linkorder;
    LSList list;
    Input(int n, Order order) : recs(n), linkorder(n)
    {
        for (int i = 0; i < n; i++) {
            char buf[16];
            snprintf(buf, sizeof buf, "VAR_%07d", order == EQUAL ? 0 : i);
            recs[i].text = buf;
            recs[i].kind = 0;
            recs[i].name = &recs[i].text[0];
            recs[i].address = &recs[i];
            linkorder[i] = order == REVERSED ? n - 1 - i : order == SHUFFLED ? int((i * 7919L) % n) : i;
        }
    }
    void link()
    {
        LSNewList(&list);
        for (int i : linkorder)
            LSAddTail(&list, &recs[i].node);
    }
};

void sortbench(benchmark::State &state, Order order, int mode)
{
    Input in(state.range(0), order);
    for (auto _ : state) {
        in.link();
        LSQuickSort(&in.list, mode);
        benchmark::DoNotOptimize(in.list.head);
    }
    state.SetComplexityN(state.range(0));
}

void BM_SortSortedByName(benchmark::State &state) { sortbench(state, SORTED, LS_BYNAME); }
void BM_SortReversedByName(benchmark::State &state) { sortbench(state, REVERSED, LS_BYNAME); }
void BM_SortEqualNames(benchmark::State &state) { sortbench(state, EQUAL, LS_BYNAME); }
void BM_SortShuffledByName(benchmark::State &state) { sortbench(state, SHUFFLED, LS_BYNAME); }
void BM_SortSortedByAddress(benchmark::State &state) { sortbench(state, SORTED, LS_BYADDRESS); }
void BM_SortReversedByAddress(benchmark::State &state) { sortbench(state, REVERSED, LS_BYADDRESS); }

#define SIZES ->Arg(1000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Complexity()
BENCHMARK(BM_SortSortedByName) SIZES;
BENCHMARK(BM_SortReversedByName) SIZES;
BENCHMARK(BM_SortEqualNames) SIZES;
BENCHMARK(BM_SortShuffledByName) SIZES;
BENCHMARK(BM_SortSortedByAddress) SIZES;
BENCHMARK(BM_SortReversedByAddress) SIZES;

}  // namespace

BENCHMARK_MAIN();
