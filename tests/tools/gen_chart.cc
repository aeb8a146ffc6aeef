// gen_chart STATES NAME FILE: writes a generated statechart of about
// STATES states named NAME to FILE and prints its block counts.
#include <cstdio>
#include <cstdlib>

#include "genchart.h"

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: gen_chart STATES NAME FILE\n");
        return 2;
    }
    int states = atoi(argv[1]);
    GenCounts k;
    if (states < 1 || !genchartfile(argv[3], argv[2], states, &k)) {
        fprintf(stderr, "gen_chart: cannot write %s\n", argv[3]);
        return 1;
    }
    printf("states %d arrows %d connectors %d dataitems %d transitions %d\n", k.states, k.arrows, k.connectors,
           k.dataitems, k.transitions);
    return 0;
}
