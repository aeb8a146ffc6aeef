// Sub-chart insertion: the contents of an embedded chart are hung into the
// host state, activity or module; generic charts are first made instances
// after the host's bindings.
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

// Generic instance counter; the first instance gets 1.
extern int _genno;

// 1 inserted, 0 not.
int insertschart(SChart *sub, SChart *host, State *state);
int insertachart(AChart *sub, AChart *host, Activity *activity);
int insertmchart(MChart *sub, MChart *host, Module *module);
// Always 0.
int insertgenschart(SChart *sub, SChart *host, State *state);
int insertgenachart(AChart *sub, AChart *host, Activity *activity);
int remapschart(Binding *bindings, SChart *chart);
// The sub-chart of a state just placed in chart, after the state's flags:
// OFFPAGE inserts it, GENERIC makes an instance; the flag is cleared.  Used
// for states placed at once and for states placed late from the waiting
// list alike.  0 when the state has no sub-chart, or one that it cannot
// take (not a statechart, or neither flag: "unexpected subchart ignored").
int insertstatesubchart(SChart *chart, State *state);
int remapitem(Binding *bindings, Item *item, int instance);
// New names after the bindings (null when memory runs out).
char *bindstate(Binding *bindings, const char *name, int instance);
char *bindact(Binding *bindings, const char *name, int instance);
char *bindvar(Binding *bindings, const char *name, int instance);
void fixtransnum(State *state, SChart *host);
void fixconnnum(State *state, SChart *host);
void joindataitems(Chart *chart, Chart *other);
void deletedataitems(Chart *chart);
void movedataitems(Chart *chart, Chart *other);
void FreeInsertedSChart(SChart *chart);
void FreeInsertedAChart(AChart *chart);
