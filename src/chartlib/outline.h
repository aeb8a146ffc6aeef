// Chart writers of the chart tools: a readable outline of a statechart or
// an activity chart, the statistics of everything the reader has read, and
// dotted global names of states.  The engine never calls them.
#pragma once

#include <cstdio>

struct Chart;
struct SChart;
struct AChart;
struct State;
struct Transition;
struct Activity;

// 0 written, 1 the file could not be opened (message on the error stream).
int write_sc(SChart *chart, const char *path);
int write_ac(AChart *chart, const char *path);

// A subtree and its following siblings at an indentation level.
void traverse_sc(State *state, int level, FILE *stream);
void traverse_ac(Activity *act, int level, FILE *stream);
// One line each.
void printstate(State *state, int level, FILE *stream);
void printtrans(Transition *trans, int level, FILE *stream);
void printactivity(Activity *act, int level, FILE *stream);

// "chart:item" lines: writedilist for one chart, writedi_rek for the chart,
// its sub-charts (depth first) and its following charts.
void writedilist(Chart *chart, FILE *stream);
void writedi_rek(Chart *chart, FILE *stream);

// The reader's counters, on standard output.
void printstat(const char *name);

// New texts (tagged allocator, the caller's): the dotted path from the
// ancestor down to the state, with (build_global_name) or without
// (build_global_name2) the ancestor's own name.  Null when memory runs out.
char *build_global_name(State *state, State *ancestor);
char *build_global_name2(State *state, State *ancestor);
