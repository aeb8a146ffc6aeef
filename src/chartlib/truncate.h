// Identifier table and truncation: long identifiers of a loaded chart are
// replaced by short standard names ("IDENTn", "IDENTn_S", "IDENTn_ACT"),
// state X_S and activity X_ACT keeping the same number.  The table is
// process-wide and only grows; the chart arguments have no effect.
#pragma once

struct Chart;
struct SChart;
struct AChart;
struct State;
struct Transition;
struct Connector;
struct StaticReaction;
struct Binding;
struct Item;
struct Dataitem;
struct Activity;
struct LongIdent;

extern int truncatemode;        // 0 none, 1 truncate long identifiers, 2 replace all
extern int truncatelen;         // length threshold of mode 1
extern LongIdent *longidents;   // process-wide table, newest first
extern int longidentnum;        // number of the last generated short identifier

// The short identifier (owned by the table) or null: the name stays.
// pair asks for the matching state/activity partner pair.
char *truncateident(Chart *chart, const char *ident);
char *truncatestatename(Chart *chart, const char *name, int pair);
char *truncateactivityname(Chart *chart, const char *name, int pair);

// Replace the identifiers of a whole chart, or of one record and its lists
// (siblings, scope lists, label trees).
void truncateschart(Chart *chart, SChart *sc);
void truncateachart(Chart *chart, AChart *ac);
void truncatestate(Chart *chart, State *state);
void truncatetrans(Chart *chart, Transition *trans);
void truncateconnector(Chart *chart, Connector *conn);
void truncatesr(Chart *chart, StaticReaction *sr);
void truncatebinding(Chart *chart, Binding *binding);
void truncateitem(Chart *chart, Item *item);
void truncatedataitem(Chart *chart, Dataitem *item);
void truncateactivity(Chart *chart, Activity *act);

// Identifier list file: lines "short long", separated by blanks or "=".
void ctPreloadLongIdents(const char *path, Chart *chart);
void ctpliLine(Chart *chart, const char *line);
