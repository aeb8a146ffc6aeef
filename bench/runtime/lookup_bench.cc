// Lookups of the communication manager: every received update, every data
// item change and every subscription line goes through a tree search.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runtime/lists.h"

namespace {

struct Rec : LSRecord {
    std::string text;
};

// The name and address pointers of the records point into recs, so recs gets its full size at once
// and must not grow or move afterwards. A copied Table would still point into the original's
// records.
struct Table {
    std::vector<Rec> recs;
    LSList list;
    void *names = nullptr, *addrs = nullptr;
    explicit Table(int n) : recs(n)
    {
        LSNewList(&list);
        for (int i = 0; i < n; i++) {
            recs[i].text = "VAR_" + std::to_string((i * 7919) % n);
            recs[i].kind = 0;
            recs[i].name = &recs[i].text[0];
            recs[i].address = &recs[i];
            LSAddTail(&list, &recs[i].node);
        }
        names = maketree(&list, LS_BYNAME);
        addrs = maketree(&list, LS_BYADDRESS);
    }
};

void BM_SearchByName(benchmark::State &state)
{
    Table t(state.range(0));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(search_name_rek(t.names, t.recs[i].name));
        // The step 101 shares no factor with 100, 10000 or 1000000, so each record is looked up
        // once before one repeats. With 10000 records i runs 0, 101, ... 9999, 100, 201.
        i = (i + 101) % t.recs.size();
    }
}
BENCHMARK(BM_SearchByName)->Arg(100)->Arg(10000)->Arg(1000000);

void BM_SearchByAddress(benchmark::State &state)
{
    Table t(state.range(0));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(search_adr_rek(t.addrs, t.recs[i].address));
        i = (i + 101) % t.recs.size();
    }
}
BENCHMARK(BM_SearchByAddress)->Arg(100)->Arg(10000)->Arg(1000000);

void BM_SortAndBuild(benchmark::State &state)
{
    for (auto _ : state) {
        // Built and destroyed inside the timed loop, so the figure includes making the strings and
        // both trees.
        Table t(state.range(0));
        benchmark::DoNotOptimize(t.addrs);
    }
}
BENCHMARK(BM_SortAndBuild)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
