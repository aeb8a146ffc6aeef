// Data item setters: the only way a running chart's data items change.  They
// write pending values, run immediate hooks, trace, log and count.
#pragma once

#include <cstdint>

struct Chart;
struct Dataitem;

void siSetCondition(Dataitem *item, char value);
void siGenerate(Dataitem *item);
void siSetInteger(Dataitem *item, int32_t value);
void siSetDouble(Dataitem *item, double value);
void siSetString(Dataitem *item, const char *text);

void siSetConditionByName(Chart *chart, const char *name, char value);
void siGenerateByName(Chart *chart, const char *name);
char siGetConditionByName(Chart *chart, const char *name);
char siGetCondition(Dataitem *item);
