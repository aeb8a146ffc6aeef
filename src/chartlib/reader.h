// Chart reader driver and statechart assembly.  buildchart reads a chart
// file (and, recursively, every sub-chart it names) into chart records; the
// functions below place states, connectors and data items and finish a
// statechart after its last block.  Not reentrant: one load at a time.
#pragma once

struct Chart;
struct SChart;
struct State;
struct Connector;
struct StateLevel;
struct ConnLevel;
struct Dataitem;

// The chart the file describes, or null: no name, file not found, no chart
// block, unknown chart type, a chart that names itself, or a failed block or
// arrow pass (reported with the block): a partly read chart is never
// returned.
Chart *buildchart(const char *name);

// Reads the sub-chart that a block of the file being read names.  1 with
// *sub the chart, or null when its file cannot be opened or holds no chart;
// 0 (message written, naming reader and object) when the sub-chart was
// refused or failed, so that the naming block fails as well.
int buildsubchart(const char *reader, const char *object, const char *name, Chart **sub);

// 1 placed, 0 not placed.
int add_state(SChart *chart, State *state);
int add_connector(SChart *chart, Connector *connector);
// The level of that depth, created when it is the next one; null otherwise.
StateLevel *getstatelevel(SChart *chart, int depth);
ConnLevel *getconnlevel(SChart *chart, int depth);
// One pass over the waiting states; the number placed.
int consumestatelist(SChart *chart);
// Into the chart's data items, sorted by name, after every item of a
// smaller or equal name; always 1.
int add_dataitem(Chart *chart, Dataitem *item);
void makebasicstates(SChart *chart);
void look4ctrlstates(SChart *chart);
void buildchartsize(Chart *chart);
