// Helpers of the interpreter's trace and message lines.
#pragma once

struct Chart;

// Name of an element's home chart in a trace line; "" without one.
const char *siChartName(const Chart *chart);
// A name for a message; "" for a record without one.
inline const char *siStr(const char *text) { return text ? text : ""; }

// Step banners, written while siTrace is set.
void siStepStartBanner(void);
void siStepEndBanner(void);
