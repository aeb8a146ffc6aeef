/*
 * Keeps lookup maps for the charts being loaded, one index per load on a stack, identified by the
 * chart's address. The placement calls add records as they are linked, while ri_stale only sets a
 * mark, and the next name or data item lookup rebuilds the maps from the chart's lists. Name
 * lookups and last-child queries for a chart without an index fall back to the plain search or
 * list walk. The maps point into records the chart owns, so names used as keys must stay allocated
 * and unchanged until a rebuild or ri_close.
 */
#include "chartlib/readindex.h"

#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "chartlib/activity.h"
#include "chartlib/chart.h"
#include "chartlib/search.h"

namespace {

struct ReadIndex {
    Chart *chart;
    bool stale = false;
    // name (and sub-chart name) -> the state search_state finds first.  The
    // keys are the records' own names, which stay put while the chart is
    // read (code that renames records marks the index stale).
    std::unordered_map<std::string_view, State *> states;
    std::unordered_map<std::string_view, Connector *> conns;
    // Only hints: lastof checks an entry before using it, so a rebuild may clear these two maps
    // without refilling them.
    std::unordered_map<State *, State *> lastson;
    std::unordered_map<State *, Connector *> lastconn;
    bool arrowsopen = false;
    std::unordered_map<std::string_view, std::vector<Arrow *>> arrows;
    // Stays false until the first ri_dataitemafter, so a chart that never asks for a data item
    // position pays nothing for the item map.
    bool dataready = false;
    std::map<std::string, Dataitem *> lastitem;  // name -> last item of that name
};

std::vector<ReadIndex *> indexes;  // innermost load last

ReadIndex *find(const Chart *chart) {
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
        if ((*it)->chart == chart) return *it;
    return nullptr;
}

// True when a comes before b in their (common) level list.
template <class T>
bool before(T *a, T *b) {
    for (T *p = a; p; p = p->nextdepth)
        if (p == b) return true;
    return false;
}

// The searches walk the levels from the deepest up, each level in list
// order, and take the first match.
template <class T>
void offer(std::unordered_map<std::string_view, T *> &map, const char *key, T *rec) {
    if (!key) return;
    auto [it, fresh] = map.try_emplace(key, rec);
    if (fresh) return;
    T *cur = it->second;
    // On a name clash the deeper record wins, and at equal depth the earlier one in the level
    // list: an "A" at depth 3 replaces one at depth 2, not the reverse. The record must already be
    // linked into its level, because before() walks from it.
    if (rec->depth > cur->depth || (rec->depth == cur->depth && before(rec, cur))) it->second = rec;
}

// A null name becomes "", since a std::string cannot be built from null; unnamed data items
// therefore sort first.
const char *key(const char *name) { return name ? name : ""; }

// The walk of the searches: deepest level first, each level in list order.
void rebuild(ReadIndex *ix) {
    ix->states.clear();
    ix->conns.clear();
    ix->lastson.clear();
    ix->lastconn.clear();
    ix->stale = false;
    if (ix->chart->type == CT_STATECHART) {
        SChart *c = static_cast<SChart *>(ix->chart);
        StateLevel *sl = c->statelevels;
        while (sl && sl->next) sl = sl->next;
        for (; sl; sl = sl->prev)
            for (State *s = sl->first; s; s = s->nextdepth) {
                // try_emplace keeps the first entry, and the walk runs in search order, so later
                // records of the same name are ignored.
                if (s->name) ix->states.try_emplace(s->name, s);
                if (s->subchartname) ix->states.try_emplace(s->subchartname, s);
            }
        ConnLevel *cl = c->connlevels;
        while (cl && cl->next) cl = cl->next;
        for (; cl; cl = cl->prev)
            for (Connector *k = cl->first; k; k = k->nextdepth)
                if (k->name) ix->conns.try_emplace(k->name, k);
    }
    if (ix->dataready) {
        ix->lastitem.clear();
        // Plain assignment overwrites, so the last item of a run of equal names remains.
        for (Dataitem *d = ix->chart->dataitems; d; d = d->next) ix->lastitem[key(d->name)] = d;
    }
}

ReadIndex *ready(const Chart *chart) {
    ReadIndex *ix = find(chart);
    if (ix && ix->stale) rebuild(ix);
    return ix;
}

}  // namespace

void ri_open(Chart *chart) {
    // The new index is empty but counts as current; records linked without a placement call stay
    // unknown to it until ri_stale.
    ReadIndex *ix = new ReadIndex;
    ix->chart = chart;
    indexes.push_back(ix);
}

void ri_close(Chart *chart) {
    // The index must go before the chart's address can be reused, or a new chart there would find
    // the old maps.
    for (auto it = indexes.begin(); it != indexes.end(); ++it)
        if ((*it)->chart == chart) {
            delete *it;
            indexes.erase(it);
            return;
        }
}

void ri_stale(Chart *chart) {
    if (ReadIndex *ix = find(chart)) ix->stale = true;
}

State *ri_state(SChart *chart, const char *path) {
    ReadIndex *ix = ready(chart);
    // A dotted path needs its ancestors compared, which the map cannot do: "A" is looked up here,
    // "P.A" goes to search_state. A chart without levels goes there too, for its error message.
    if (!ix || !path || strchr(path, '.') || !chart->statelevels) return search_state(chart, path);
    auto it = ix->states.find(path);
    return it == ix->states.end() ? nullptr : it->second;
}

Connector *ri_connector(SChart *chart, const char *name) {
    ReadIndex *ix = ready(chart);
    if (!ix || !name) return search_connector(chart, name);
    auto it = ix->conns.find(name);
    return it == ix->conns.end() ? nullptr : it->second;
}

void ri_placestate(SChart *chart, State *state) {
    ReadIndex *ix = find(chart);
    if (!ix) return;
    if (state->parent) ix->lastson[state->parent] = state;
    // A stale index skips the offer because the coming rebuild reads the record from the level
    // lists.
    if (ix->stale) return;
    offer(ix->states, state->name, state);
    if (state->subchartname) offer(ix->states, state->subchartname, state);
}

void ri_placeconn(SChart *chart, Connector *conn) {
    ReadIndex *ix = find(chart);
    if (!ix) return;
    if (conn->parent) ix->lastconn[conn->parent] = conn;
    if (ix->stale) return;
    offer(ix->conns, conn->name, conn);
}

namespace {

// A remembered last son or connector is used only while it still is one.
template <class T>
T *lastof(std::unordered_map<State *, T *> *remembered, State *parent, T *first) {
    if (remembered) {
        auto it = remembered->find(parent);
        // The remembered record counts only if it still has this parent and no next sibling;
        // otherwise the list is walked from the first child.
        if (it != remembered->end() && it->second->parent == parent && !it->second->next) return it->second;
    }
    T *last = first;
    while (last && last->next) last = last->next;
    return last;
}

}  // namespace

State *ri_lastson(SChart *chart, State *parent) {
    ReadIndex *ix = find(chart);
    return lastof(ix ? &ix->lastson : nullptr, parent, parent->son);
}

Connector *ri_lastconn(SChart *chart, State *parent) {
    ReadIndex *ix = find(chart);
    return lastof(ix ? &ix->lastconn : nullptr, parent, parent->connectors);
}

void ri_arrowsopen(SChart *chart) {
    ReadIndex *ix = find(chart);
    if (!ix) return;
    ix->arrows.clear();
    std::vector<Arrow *> order;
    for (Arrow *a = chart->arrows; a; a = a->next) order.push_back(a);
    // Filling from the list's tail puts its front at the back of each vector: for a list a1, a2,
    // a3 of one source the vector is a3, a2, a1.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if ((*it)->source) ix->arrows[(*it)->source].push_back(*it);
    ix->arrowsopen = true;
}

void ri_arrowpushed(SChart *chart, Arrow *arrow) {
    ReadIndex *ix = find(chart);
    // The push may move the vector's elements, so a caller walking it must use positions, not
    // iterators; the vector itself stays where it is.
    if (ix && ix->arrowsopen && arrow->source) ix->arrows[arrow->source].push_back(arrow);
}

void ri_arrowsclose(SChart *chart) {
    ReadIndex *ix = find(chart);
    if (!ix) return;
    ix->arrows.clear();
    ix->arrowsopen = false;
}

const std::vector<Arrow *> *ri_arrowsfrom(SChart *chart, const char *source, bool *indexed) {
    ReadIndex *ix = find(chart);
    *indexed = ix && ix->arrowsopen;
    // With *indexed true, null means no arrow has this source; with false the caller has to walk
    // the arrow list itself.
    if (!*indexed || !source) return nullptr;
    auto it = ix->arrows.find(source);
    return it == ix->arrows.end() ? nullptr : &it->second;
}

Dataitem *ri_dataitemafter(Chart *chart, const char *name, bool *indexed) {
    ReadIndex *ix = find(chart);
    *indexed = ix != nullptr;
    if (!ix) return nullptr;
    if (!ix->dataready) {
        ix->dataready = true;
        // Marking the index stale forces the rebuild below to collect the items already in the
        // chart.
        ix->stale = true;
    }
    if (ix->stale) rebuild(ix);
    // The entry before the first greater name is the wanted one: with items a, c, c, the name "b"
    // gives a, "c" gives the second c, and a name below a gives null.
    auto it = ix->lastitem.upper_bound(key(name));
    if (it == ix->lastitem.begin()) return nullptr;
    return (--it)->second;
}

void ri_dataitemadded(Chart *chart, Dataitem *item) {
    ReadIndex *ix = find(chart);
    // The item must have been linked after its equals, since it now becomes the last of its name.
    if (ix && !ix->stale && ix->dataready) ix->lastitem[key(item->name)] = item;
}
