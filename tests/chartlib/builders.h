// Test helper: small charts built the way the reader links them.
#pragma once

#include <cstring>

#include "chartlib/activity.h"
#include "chartlib/alloc.h"
#include "chartlib/chart.h"
#include "chartlib/files.h"
#include "chartlib/item.h"

inline char *txt(const char *s) { return internal_strmove2(s, "test"); }

inline Item *ident(const char *name) {
    Item *it = makeitem(IT_BASIC, IST_IDENT);
    it->text = txt(name);
    return it;
}

inline siHook *hook() {
    // The storage holds no constructed value yet, so a value-initialised siHook is assigned before
    // the pointer is handed out.
    siHook *h = static_cast<siHook *>(Malloc("interpret", sizeof(siHook), __LINE__));
    *h = siHook{};
    return h;
}

// Walks from depth 0 and creates each level that is missing on the way, so asking an empty chart
// for depth 2 makes levels 0, 1 and 2. The depth must not be negative, or the walk would never
// end.
inline StateLevel *levelat(SChart *c, int depth) {
    StateLevel **link = &c->statelevels, *prev = nullptr;
    for (int d = 0;; d++) {
        if (!*link) {
            *link = newstatelevel();
            (*link)->depth = d;
            (*link)->prev = prev;
        }
        if (d == depth) return *link;
        prev = *link;
        link = &(*link)->next;
    }
}

// A state under parent (the DIAGRAM state when parent is null), last of its
// siblings; in its level it goes to the front when it is the first son,
// else right behind its elder sibling.
inline State *addstate(SChart *c, State *parent, const char *name) {
    State *s = newstate();
    s->name = name ? txt(name) : nullptr;
    s->parent = parent;
    s->homechart = c;
    s->depth = parent ? parent->depth + 1 : 0;
    s->type = parent ? ST_BASIC : ST_DIAGRAM;
    StateLevel *level = levelat(c, s->depth);
    State *elder = nullptr;
    if (parent) {
        // A basic state becomes an OR state with its first son. Other types, such as DIAGRAM or
        // one set by the test, are kept.
        if (parent->type == ST_BASIC) parent->type = ST_OR;
        State **link = &parent->son;
        while (*link) {
            elder = *link;
            link = &(*link)->next;
        }
        *link = s;
    } else {
        c->topstate = s;
    }
    if (elder) {
        // Elder's old successor must be read before elder->nextdepth is overwritten below. If S1
        // gets the son A, S2 the son B, and S1 then A2, their level reads B, A, A2.
        s->nextdepth = elder->nextdepth;
        s->prevdepth = elder;
        if (elder->nextdepth) elder->nextdepth->prevdepth = s;
        elder->nextdepth = s;
    } else {
        s->nextdepth = level->first;
        if (level->first) level->first->prevdepth = s;
        level->first = s;
    }
    return s;
}

// The parent is required here. Unlike states, connectors go to the front of both the parent's list
// and their level.
inline Connector *addconn(SChart *c, State *parent, const char *name, int type) {
    Connector *k = newconnector();
    k->name = name ? txt(name) : nullptr;
    k->type = type;
    k->parent = parent;
    k->depth = parent->depth + 1;
    k->number = ++c->conncnt;
    k->next = parent->connectors;
    parent->connectors = k;
    ConnLevel **link = &c->connlevels, *prev = nullptr;
    // Creates the levels from 0 to the connector's own depth. Under a state of depth 0 that is
    // levels 0 and 1, and the break leaves link on level 1.
    for (int d = 0; d <= k->depth; d++) {
        if (!*link) {
            *link = newconnlevel();
            (*link)->prev = prev;
        }
        if (d == k->depth) break;
        prev = *link;
        link = &(*link)->next;
    }
    k->nextdepth = (*link)->first;
    if ((*link)->first) (*link)->first->prevdepth = k;
    (*link)->first = k;
    return k;
}

inline Activity *addact(AChart *c, Activity *parent, const char *name, int type = ACT_INTERNAL) {
    Activity *a = newactivity();
    a->name = name ? txt(name) : nullptr;
    a->type = parent ? type : ACT_DIAGRAM;
    a->parent = parent;
    a->homechart = c;
    // The top activity has depth -1, so its sons start at 0. States count one higher, with 0 for
    // the top state.
    a->depth = parent ? parent->depth + 1 : -1;
    if (!parent) {
        c->topact = a;
        return a;
    }
    Activity **link = &parent->son;
    while (*link) link = &(*link)->next;
    *link = a;
    // A parent holds one control activity here, so a later one replaces the earlier in this field,
    // though both stay in the son list.
    if (type == ACT_CONTROL) parent->ctrlact = a;
    return a;
}

inline Module *addmod(MChart *c, Module *parent, const char *name) {
    Module *m = newmodule();
    m->name = txt(name);
    m->parent = parent;
    m->homechart = c;
    m->depth = parent ? parent->depth + 1 : -1;
    if (!parent) {
        c->topmod = m;
        return m;
    }
    Module **link = &parent->son;
    while (*link) link = &(*link)->next;
    *link = m;
    return m;
}

// Keeps the list sorted by strcmp, so FLAG comes before flag. Duplicates are not refused: a new
// item goes in front of one with the same name.
inline Dataitem *adddata(Chart *c, const char *name, int kind) {
    Dataitem *d = newdataitem();
    d->name = txt(name);
    d->kind = kind;
    d->homechart = c;
    Dataitem **link = &c->dataitems;
    while (*link && strcmp((*link)->name, name) < 0) link = &(*link)->next;
    d->next = *link;
    *link = d;
    return d;
}
