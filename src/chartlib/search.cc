// Search of chart records by dotted path and by name.  A record whose name
// is null never matches, and neither does a null name sought.
#include "chartlib/search.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chartlib/activity.h"
#include "chartlib/error.h"
#include "chartlib/files.h"
#include "chartlib/truncate.h"

namespace {

bool same(const char *a, const char *b) { return a && b && strcmp(a, b) == 0; }

// The name an activity is known by: its short identifier in truncation
// mode, when one is recorded.
const char *actname(Activity *a) {
    // When a short identifier is recorded, only that one matches and the full name no longer does.
    if (truncatemode && a->name) {
        const char *shortid = searchident(nullptr, a->name);
        if (shortid) return shortid;
    }
    return a->name;
}

bool statematches(State *s, const std::string &path) {
    // search_state_rek cuts the path as it goes, so each candidate gets a fresh copy; with a
    // shared buffer "P.A" would read "P" for the second state.
    std::vector<char> work(path.begin(), path.end());
    work.push_back('\0');
    return search_state_rek(s, work.data()) != 0;
}

}  // namespace

State *search_state(SChart *chart, const char *path) {
    if (!chart || !path) return nullptr;
    if (!chart->statelevels) {
        errprintf("\nsearch_state(): no statelevelroot!\n");
        return nullptr;
    }
    std::string sought = path;
    // A leading dot stands for the top state: with a top state T, ".A.B" becomes "T.A.B"; without
    // a named one it becomes "A.B".
    if (path[0] == '.') {
        State *top = chart->topstate;
        sought = top && top->name ? top->name + sought : sought.substr(1);
    }
    // The walk starts at the deepest level and goes up, so of several matches the deepest wins,
    // then the first in its level list.
    StateLevel *level = chart->statelevels;
    while (level->next) level = level->next;
    for (; level; level = level->prev)
        for (State *s = level->first; s; s = s->nextdepth)
            if (statematches(s, sought)) return s;
    return nullptr;
}

// Matches the path from its last component upwards: for "A.B" the state must be called B and its
// parent A. Ancestors above the first component are not looked at, so a path may start anywhere in
// the tree. The path must be writable and is left cut.
int search_state_rek(State *state, char *path) {
    // Reached when the path has more components than the state has ancestors; path then holds the
    // components still unmatched.
    if (!state) {
        printf("%s not found!\n", path);
        return 0;
    }
    char *dot = strrchr(path, '.');
    char *component = path;
    bool more = false;
    // A dot in first position is not a separator and stays part of the component.
    if (dot && dot != path) {
        *dot = '\0';
        component = dot + 1;
        more = true;
    }
    // Each component may name either the state itself or the sub-chart it refers to.
    if (!same(component, state->name) && !same(component, state->subchartname)) return 0;
    if (!more) return 1;
    return search_state_rek(state->parent, path);
}

namespace {

// Lowest common ancestor of two records linked by parent with depth fields.
template <class T>
T *commonancestor(T *a, T *b) {
    // Brings both records to the same depth, then climbs in step until they meet. With depths 4
    // and 2 the first climbs two steps before the common climb. If one record is an ancestor of
    // the other, it is itself the result; records of separate trees give null.
    if (!a || !b) return nullptr;
    while (a && b && a->depth > b->depth) a = a->parent;
    while (a && b && b->depth > a->depth) b = b->parent;
    while (a && b && a != b) {
        a = a->parent;
        b = b->parent;
    }
    return a && b ? a : nullptr;
}

// pick chooses the text to compare, so names and diagram labels share one walk. The chart must
// have at least one connector level, which both callers check first.
template <class Pick>
Connector *searchconnlevels(SChart *chart, const char *text, Pick pick) {
    ConnLevel *level = chart->connlevels;
    while (level->next) level = level->next;
    for (; level; level = level->prev)
        for (Connector *c = level->first; c; c = c->nextdepth)
            if (same(pick(c), text)) return c;
    return nullptr;
}

}  // namespace

State *search_common_ancestor(State *a, State *b) {
    fflush(stdout);
    return commonancestor(a, b);
}

Activity *search_common_ancestor_act(Activity *a, Activity *b) { return commonancestor(a, b); }

Connector *search_connector(SChart *chart, const char *name) {
    if (!chart || !chart->connlevels || !name) return nullptr;
    return searchconnlevels(chart, name, [](Connector *c) { return c->name; });
}

Connector *search_diagram(SChart *chart, const char *label) {
    if (!chart) return nullptr;
    // Unlike search_connector, which returns null silently, this reports missing levels, even when
    // the label is null.
    if (!chart->connlevels) {
        errprintf("\nsearch_diagram(): no connlevelroot\n");
        return nullptr;
    }
    if (!label) return nullptr;
    return searchconnlevels(chart, label, [](Connector *c) { return c->diaglabel; });
}

// Tests an activity, then its whole subtree, then its next sibling. The siblings of the starting
// activity are searched too, so callers choose the scope by what they pass.
Activity *search_ac_rek(Activity *act, const char *name) {
    for (Activity *a = act; a; a = a->next) {
        if (same(actname(a), name)) return a;
        if (Activity *hit = search_ac_rek(a->son, name)) return hit;
    }
    return nullptr;
}

Activity *search_activity(AChart *chart, const char *name) {
    if (!chart || !name) return nullptr;
    // Only the leading dot is dropped; the rest is compared as one name, not split at further
    // dots.
    if (name[0] == '.') name++;
    return search_ac_rek(chart->topact, name);
}

Activity *search_activity_down(Activity *act, const char *name) {
    if (!act || !name) return nullptr;
    // Starting at the first son leaves out the activity itself and its siblings.
    return search_ac_rek(act->son, name);
}

ActConnector *sac_rek(Activity *act, const char *name) {
    for (Activity *a = act; a; a = a->next) {
        for (ActConnector *c = a->connectors; c; c = c->next)
            if (same(c->name, name)) return c;
        if (ActConnector *hit = sac_rek(a->son, name)) return hit;
    }
    return nullptr;
}

ActConnector *search_achartconn(AChart *chart, const char *name) {
    if (!chart || !name) return nullptr;
    return sac_rek(chart->topact, name);
}

Dataitem *sdi_rek(Chart *chart, const char *name) {
    // The chart's own items come first, then those of each enclosing chart, so an inner item hides
    // an outer one of the same name.
    for (Chart *c = chart; c; c = c->parent)
        for (Dataitem *d = c->dataitems; d; d = d->next)
            if (same(d->name, name)) return d;
    return nullptr;
}

Dataitem *search_dataitem(Chart *chart, const char *name) {
    if (!chart || !name) return nullptr;
    return sdi_rek(chart, name);
}

// Splits "chart:item" at the first colon by writing into the caller's text, which must be writable
// and afterwards holds only the chart name. Text without a colon is sought as a plain item name.
Dataitem *search_dataitem_fullname(Chart *chart, char *text) {
    if (!chart || !text) return nullptr;
    char *colon = strchr(text, ':');
    if (!colon) return search_dataitem(chart, text);
    *colon = '\0';
    const char *item = colon + 1;
    Chart *found = search_chart(chart, text);
    if (!found) {
        errprintf("\nsearch_dataitem_fullname(%s:%s): chart not found\n", text, item);
        return nullptr;
    }
    // This search also climbs to the parents of the named chart, so the item found may belong to
    // an enclosing one.
    return search_dataitem(found, item);
}

Module *search_mod_rek(Module *mod, const char *name) {
    for (Module *m = mod; m; m = m->next) {
        if (same(m->name, name)) return m;
        if (Module *hit = search_mod_rek(m->son, name)) return hit;
    }
    return nullptr;
}

Module *search_module(MChart *chart, const char *name) {
    if (!chart || !name) return nullptr;
    return search_mod_rek(chart->topmod, name);
}

Module *search_module_down(Module *mod, const char *name) {
    if (!mod || !name) return nullptr;
    return search_mod_rek(mod->son, name);
}

// Covers the given chart, its sub-charts depth first and the charts following it, but not its
// parents.
Chart *search_chart(Chart *chart, const char *name) {
    if (!name) return nullptr;
    for (Chart *c = chart; c; c = c->next) {
        if (same(c->name, name)) return c;
        if (Chart *hit = search_chart(c->subcharts, name)) return hit;
    }
    return nullptr;
}

// Compares full names even in truncation mode, unlike search_ac_rek, because the twin's name is
// derived from a full name.
Activity *safs_rek(Activity *act, const char *name) {
    for (Activity *a = act; a; a = a->next) {
        if (same(a->name, name)) return a;
        if (Activity *hit = safs_rek(a->son, name)) return hit;
    }
    return nullptr;
}

State *ssfa_rek(State *state, const char *name) {
    for (State *s = state; s; s = s->next) {
        if (same(s->name, name)) return s;
        if (State *hit = ssfa_rek(s->son, name)) return hit;
    }
    return nullptr;
}

// X_S -> X_ACT.  A name too short to cut has no twin.
Activity *search_activity_from_state(AChart *chart, State *state) {
    if (!chart || !state || !state->name || strlen(state->name) < 1) return nullptr;
    // Only the last character is cut, whatever it is: "PUMP_S" becomes "PUMP_" and then
    // "PUMP_ACT".
    std::string sought(state->name, strlen(state->name) - 1);
    sought += "ACT";
    return safs_rek(chart->topact, sought.c_str());
}

// X_ACT -> X_S.
State *search_state_from_activity(SChart *chart, Activity *act) {
    if (!chart || !act || !act->name || strlen(act->name) < 3) return nullptr;
    // The reverse cut takes three characters: "PUMP_ACT" becomes "PUMP_" and then "PUMP_S".
    std::string sought(act->name, strlen(act->name) - 3);
    sought += "S";
    return ssfa_rek(chart->topstate, sought.c_str());
}

// Climbs the parents and returns the nearest control activity recorded on the way, or null past
// the root.
Activity *sctrlac_rek(Activity *act) {
    for (Activity *a = act; a; a = a->parent)
        if (a->ctrlact) return a->ctrlact;
    return nullptr;
}

// The climb begins at the parent, so the activity's own ctrlact is not considered.
Activity *search_ctrlac(Activity *act) { return act ? sctrlac_rek(act->parent) : nullptr; }
