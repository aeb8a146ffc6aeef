// Sub-chart insertion: embedded and generic statecharts and activity charts
// are hung into their host state or activity (rescaled into the host's
// box, renumbered, bound to their actual parameters); a module chart's first
// module takes the place of its host module.
#pragma once

struct Chart;
struct SChart;
struct AChart;
struct MChart;
struct State;
struct Activity;
struct Module;
struct Binding;
struct Item;

// Generic instance counter: incremented before each instance is made.
extern int _genno;

int insertschart(SChart *sub, SChart *host, State *hoststate);
int insertachart(AChart *sub, AChart *host, Activity *hostact);
int insertmchart(MChart *sub, MChart *host, Module *hostmod);
int insertgenschart(SChart *sub, SChart *host, State *hoststate);     // always 0
int insertgenachart(AChart *sub, AChart *host, Activity *hostact);  // always 0
int remapschart(Binding *bindings, SChart *chart);                   // always 0
int remapitem(Binding *bindings, Item *item, int instance);          // 0

// The actual name bound to a formal name, or "name_instance"; a new text
// (tag "insert"), null when memory runs out.
char *bindstate(Binding *bindings, const char *name, int instance);
char *bindact(Binding *bindings, const char *name, int instance);
char *bindvar(Binding *bindings, const char *name, int instance);

void fixtransnum(State *state, SChart *host);
void fixconnnum(State *state, SChart *host);

// Chart-tool facilities.
void joindataitems(Chart *chart, Chart *other);
void deletedataitems(Chart *chart);
void movedataitems(Chart *chart, Chart *other);
void FreeInsertedSChart(SChart *chart);
void FreeInsertedAChart(AChart *chart);
