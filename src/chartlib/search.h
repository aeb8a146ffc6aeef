// Search of chart records by dotted path and by name.  Read-only; every
// function returns a reference or null.  A null name or label never matches.
#pragma once

struct Chart;
struct SChart;
struct AChart;
struct MChart;
struct State;
struct Connector;
struct Activity;
struct ActConnector;
struct Dataitem;
struct Module;

State *search_state(SChart *chart, const char *path);
int search_state_rek(State *state, char *path);
State *search_common_ancestor(State *a, State *b);
Connector *search_connector(SChart *chart, const char *name);
Connector *search_diagram(SChart *chart, const char *label);
Activity *search_activity(AChart *chart, const char *name);
Activity *search_ac_rek(Activity *act, const char *name);
Activity *search_activity_down(Activity *act, const char *name);
ActConnector *search_achartconn(AChart *chart, const char *name);
Dataitem *search_dataitem(Chart *chart, const char *name);
// Cuts text at its first ":" in place.
Dataitem *search_dataitem_fullname(Chart *chart, char *text);
Module *search_module(MChart *chart, const char *name);
Module *search_module_down(Module *mod, const char *name);
Chart *search_chart(Chart *chart, const char *name);
Activity *search_activity_from_state(AChart *chart, State *state);
State *search_state_from_activity(SChart *chart, Activity *act);
Activity *search_ctrlac(Activity *act);
Activity *search_common_ancestor_act(Activity *a, Activity *b);

// Walkers.
Dataitem *sdi_rek(Chart *chart, const char *name);
ActConnector *sac_rek(Activity *act, const char *name);
Module *search_mod_rek(Module *mod, const char *name);
Activity *safs_rek(Activity *act, const char *name);
State *ssfa_rek(State *state, const char *name);
Activity *sctrlac_rek(Activity *act);
