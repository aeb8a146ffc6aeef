// Statechart arrows into transitions.  makearrows expands the paths through
// connectors into direct arrows and drops the rest; consumearrowlist turns
// each remaining arrow into a typed, scoped Transition.
#include "chartlib/arrows.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "chartlib/alloc.h"
#include "chartlib/blocks.h"
#include "chartlib/blockutil.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/files.h"
#include "chartlib/item.h"
#include "chartlib/readindex.h"
#include "chartlib/search.h"

namespace {

bool same(const char *a, const char *b) { return a && b && strcmp(a, b) == 0; }

char *copyname(const char *name) { return name ? internal_strmove2(name, "makearrows") : nullptr; }

void rename(char **field, const char *name) {
    char *old = *field;
    *field = copyname(name);
    if (old) Free("free", &old, __LINE__);
}

bool defined(const GfxPoint &p) { return p.x != GFX_UNDEF; }

// Appends copies of the points of list to *tail; returns the new tail.
GfxArrowPt **copypoints(GfxArrowPt **tail, GfxArrowPt *list) {
    for (; list; list = list->next) {
        GfxArrowPt *p = newgfxarrowpt();
        if (!p) break;
        p->pt = list->pt;
        *tail = p;
        tail = &p->next;
    }
    return tail;
}

GfxArrowPt **addpoint(GfxArrowPt **tail, GfxPoint pt) {
    GfxArrowPt *p = newgfxarrowpt();
    if (!p) return tail;
    p->pt = pt;
    *tail = p;
    return &p->next;
}

// The geometry of an arrow made from in and out: in's start, out's end,
// the bend points of both with the connector (in's end) between them.
// withjoint false: the connector point only when both have bend points.
void joingeometry(Arrow *m, Arrow *in, Arrow *out, bool withjoint) {
    m->gfx.start = in->gfx.start;
    m->gfx.angles[0][0] = in->gfx.angles[0][0];
    m->gfx.angles[0][1] = in->gfx.angles[0][1];
    m->gfx.end = out->gfx.end;
    m->gfx.angles[1][0] = out->gfx.angles[1][0];
    m->gfx.angles[1][1] = out->gfx.angles[1][1];
    GfxArrowPt **tail = copypoints(&m->bendpts, in->bendpts);
    if (withjoint || (in->bendpts && out->bendpts)) tail = addpoint(tail, in->gfx.end);
    copypoints(tail, out->bendpts);
}

// Both parts under one AND item, or a copy of the one there is.
Item *mergeparts(Item *a, Item *b) {
    if (a && b) {
        Item *andi = makeitem(IT_AND, 0);
        if (!andi) return nullptr;
        andi->son = copyitem(a);
        if (andi->son) andi->son->next = copyitem(b);
        return andi;
    }
    return copyitem(a ? a : b);
}

Item *joinactionlists(Item *a, Item *b) {
    Item *first = copyitem(a);
    Item **tail = &first;
    while (*tail) tail = &(*tail)->next;
    *tail = copyitem(b);
    return first;
}

void pushfront(SChart *chart, Arrow *a) {
    a->next = chart->arrows;
    chart->arrows = a;
    ri_arrowpushed(chart, a);
}

State *statein(SChart *loaded, SChart *chart, const char *name) {
    return chart == loaded ? ri_state(chart, name) : search_state(chart, name);
}

Connector *connin(SChart *loaded, SChart *chart, const char *name) {
    return chart == loaded ? ri_connector(chart, name) : search_connector(chart, name);
}

// The arrows of chart that leave name, in list order.
std::vector<Arrow *> leaving(SChart *chart, const char *name) {
    std::vector<Arrow *> out;
    bool indexed;
    const std::vector<Arrow *> *ix = ri_arrowsfrom(chart, name, &indexed);
    if (indexed) {
        if (ix) out.assign(ix->rbegin(), ix->rend());
        return out;
    }
    for (Arrow *a = chart->arrows; a; a = a->next)
        if (same(a->source, name)) out.push_back(a);
    return out;
}

SChart *loadedsub(State *s) {
    if (!s || !s->subchart || s->subchart->type != CT_STATECHART) return nullptr;
    return static_cast<SChart *>(s->subchart);
}

void freearrow(Arrow *a) {
    a->next = nullptr;
    FreeArrow(a);
}

// A path that goes on in a sub-chart from its connector of the same diagram
// label.  The sub-chart's own load has already dropped every arrow that
// leaves a DIAGRAM connector, so such a path usually ends here: say so
// rather than lose its transitions unnoticed.
void intosubchart(const char *who, SChart *loaded, SChart *sub, Arrow *in, Connector *match, State *source) {
    rename(&in->target, match->name);
    if (leaving(sub, match->name).empty()) {
        errprintf("\n%s(): no arrow leaves the matching connector in subchart %s (%s), path dropped\n", who,
                  shown(sub->name), shown(match->diaglabel));
        return;
    }
    buildarrow_rek(loaded, sub, in, match, source);
}

// A transition made at once for a DIAGRAM connector path without sub-chart.
// It is linked only once its scope is known, so that no transition hangs
// in an outgoing list without an owner.
int directtransition(State *source, State *target) {
    State *scope = search_common_ancestor(target, source);
    if (!scope) {
        errprintf("\nbuild_arrow_rek(): ancestor not found\n");
        return 6;
    }
    Transition *t = newtrans();
    if (!t) return 1;
    t->type = TT_STATE2STATE;
    t->source = source;
    t->target = target;
    t->nextout = source->outtrans;
    source->outtrans = t;
    t->scope = scope;
    t->nextscope = scope->scopetrans;
    scope->scopetrans = t;
    t->number = transnum++;
    return 1;
}

int viaconnector(SChart *loaded, SChart *follow, Arrow *in, Arrow *out, State *source) {
    Arrow *m = newarrow();
    if (!m) return 1;
    m->event = mergeparts(in->event, out->event);
    m->cond = mergeparts(in->cond, out->cond);
    m->action = joinactionlists(in->action, out->action);
    m->labelpos = defined(in->labelpos) ? in->labelpos : out->labelpos;
    m->source = copyname(in->source);
    m->target = copyname(out->target);
    joingeometry(m, in, out, true);
    if (statein(loaded, follow, out->target)) {
        m->kind = AK_TRANSITION;
        m->number = arrownum++;
        pushfront(loaded, m);
        return 1;
    }
    if (Connector *next = connin(loaded, follow, out->target)) {
        buildarrow_rek(loaded, follow, m, next, source);
    } else {
        errprintf("\nbuildarrow_rek(): unknown target '%s'\n", shown(out->target));
    }
    freearrow(m);
    return 1;
}

int viadiagram(SChart *loaded, SChart *follow, Arrow *in, Arrow *out, Connector *conn, State *source) {
    errprintf("\nbuildarrow_rek(): DIAGRAM connector %s causes bad layout\n", shown(conn->name));
    if (SChart *sub = loadedsub(conn->parent)) {
        Connector *match = search_diagram(sub, conn->diaglabel);
        if (!match) {
            errprintf("\nbuildarrow_rek(): matching state in subchart not found (%s)\n", shown(conn->diaglabel));
            return 1;
        }
        intosubchart("buildarrow_rek", loaded, sub, in, match, source);
        return 1;
    }
    if (State *target = statein(loaded, follow, out->target)) {
        if (source) return directtransition(source, target);
        Arrow *d = newarrow();
        if (!d) return 1;
        d->source = copyname(in->source);
        d->target = copyname(out->target);
        d->kind = AK_TRANSITION;
        d->number = arrownum++;
        joingeometry(d, in, out, false);
        pushfront(loaded, d);
        return 1;
    }
    if (Connector *next = connin(loaded, follow, out->target)) {
        Arrow *d = newarrow();
        if (!d) return 1;
        d->source = copyname(in->source);
        d->target = copyname(out->target);
        joingeometry(d, in, out, true);
        buildarrow_rek(loaded, follow, d, next, source);
        freearrow(d);
        return 1;
    }
    errprintf("\nbuildarrow_rek(): unknown target '%s'\n", shown(out->target));
    return 1;
}

}  // namespace

// An arrow on the path being expanded is marked visited; meeting it again
// means the connectors form a cycle, which is reported and not followed.
int buildarrow_rek(SChart *loaded, SChart *follow, Arrow *in, Connector *conn, State *source) {
    int type = conn->type;
    if (type != CN_CONDITION && type != CN_JUNCTION && type != CN_SELECTION && type != CN_DIAGRAM) return 1;
    for (Arrow *out : leaving(follow, conn->name)) {
        if (out->visited) {
            errprintf("\nbuildarrow_rek(): connector cycle through '%s' not followed\n", shown(conn->name));
            continue;
        }
        out->visited = 1;
        int r = type == CN_DIAGRAM ? viadiagram(loaded, follow, in, out, conn, source)
                                   : viaconnector(loaded, follow, in, out, source);
        out->visited = 0;
        if (r == 6) return 6;
    }
    return 1;
}

void makearrows(SChart *chart) {
    for (Arrow *a = chart->arrows; a; a = a->next) a->visited = 0;
    ri_arrowsopen(chart);
    for (Arrow *a = chart->arrows; a; a = a->next) {
        State *source = ri_state(chart, a->source);
        Connector *sconn = source ? nullptr : ri_connector(chart, a->source);
        if (!source && !(sconn && sconn->type == CN_DIAGRAM)) continue;
        Connector *target = ri_connector(chart, a->target);
        if (!target) continue;
        SChart *sub = target->type == CN_DIAGRAM ? loadedsub(target->parent) : nullptr;
        if (sub) {
            Connector *match = search_diagram(sub, target->diaglabel);
            if (!match) {
                errprintf("\nmakearrows(): matching state in subchart not found (%s)\n", shown(target->diaglabel));
                break;
            }
            intosubchart("makearrows", chart, sub, a, match, source);
        } else {
            buildarrow_rek(chart, chart, a, target, source);
        }
    }
    ri_arrowsclose(chart);
    // Only arrows from a state or DEFAULT connector to a state or
    // TERMINATION connector stay.
    Arrow **pp = &chart->arrows;
    while (Arrow *a = *pp) {
        bool keep = ri_state(chart, a->source) != nullptr;
        if (!keep) {
            Connector *c = ri_connector(chart, a->source);
            keep = c && c->type == CN_DEFAULT;
        }
        if (keep && !ri_state(chart, a->target)) {
            Connector *c = ri_connector(chart, a->target);
            keep = c && c->type == CN_TERMINATION;
        }
        if (keep) {
            pp = &a->next;
        } else {
            *pp = a->next;
            freearrow(a);
        }
    }
}

namespace {

// The state's parent when the state has no son: a self-loop on a leaf.
State *scopeofleaf(State *s) { return s && !s->son ? s->parent : s; }

}  // namespace

int consumearrowlist(SChart *chart) {
    for (Arrow *a = chart->arrows; a; a = a->next) {
        State *ss = ri_state(chart, a->source);
        Connector *sc = ss ? nullptr : ri_connector(chart, a->source);
        State *ts = ri_state(chart, a->target);
        Connector *tc = ts ? nullptr : ri_connector(chart, a->target);
        if ((!ss && !sc) || (!ts && !tc)) continue;
        Transition *t = newtrans();
        if (!t) {
            errprintf("\nconsumearrowlist(): out of memory for trans\n");
            return 0;
        }
        t->number = ++chart->transcnt;
        t->source = ss ? static_cast<void *>(ss) : static_cast<void *>(sc);
        t->target = ts ? static_cast<void *>(ts) : static_cast<void *>(tc);
        State *scope;
        if (ss && ts) {
            t->type = TT_STATE2STATE;
            scope = scopeofleaf(search_common_ancestor(ss, ts));
        } else if (ss) {
            t->type = TT_TERMINATION;
            scope = search_common_ancestor(ss, tc->parent);
        } else if (ts) {
            t->type = TT_DEFAULT;
            scope = search_common_ancestor(sc->parent, ts);
        } else {
            t->type = TT_CONN2CONN;
            scope = search_common_ancestor(sc->parent, tc->parent);
        }
        Transition **out = ss ? &ss->outtrans : &sc->outtrans;
        t->nextout = *out;
        *out = t;
        if (!scope && t->type != TT_CONN2CONN) {
            errprintf("\nconsumearrowlist(): ancestor not found for (%s,%s)\n", shown(a->source), shown(a->target));
            return 0;
        }
        if (scope) {
            t->scope = scope;
            t->nextscope = scope->scopetrans;
            scope->scopetrans = t;
        }
        if (ss) ss->outcnt++;
        if (ts) ts->incnt++;
        if (t->type == TT_DEFAULT) {
            if (scope->type != ST_OR && scope->type != ST_DIAGRAM) {
                errprintf("\nconsumearrowlist(): default state only valid inside OR state (%s)\n", shown(a->target));
                return 0;
            }
            scope->defaultson = ts;
            scope->defaulttrans = t;
        }
        if (same(a->label, "OTHERWISE")) t->type += TT_OTHERWISE;
        t->gfx = a->gfx;
        t->labelpos = a->labelpos;
        t->bendpts = a->bendpts;
        t->event = a->event;
        t->cond = a->cond;
        t->action = a->action;
        a->bendpts = nullptr;
        a->event = a->cond = a->action = nullptr;
    }
    return 1;
}
