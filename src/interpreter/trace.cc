/*
 * Supplies chart names for trace lines and, while siTrace is set, prints the banners that frame a
 * step with its number.
 */
#include "interpreter/trace.h"

#include <cstdio>

#include "chartlib/chart.h"
#include "interpreter/init.h"

const char *siChartName(const Chart *chart) {
    return chart && chart->name ? chart->name : "";
}

void siStepStartBanner(void) {
    if (siTrace) printf("/----------------------------\\ starting step %d\n", siStepCnt);
}

void siStepEndBanner(void) {
    if (siTrace) printf("\\____________________________/ ending   step %d\n", siStepCnt);
}
