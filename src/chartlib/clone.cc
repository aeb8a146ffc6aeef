// Cloning of statechart records into another chart.  A copy that cannot be
// made (out of memory, not filed) is dropped with what hangs below it; the
// rest goes on.
#include "chartlib/clone.h"

#include "chartlib/activity.h"
#include "chartlib/alloc.h"
#include "chartlib/blockutil.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/files.h"
#include "chartlib/item.h"
#include "chartlib/reader.h"
#include "chartlib/search.h"

namespace {

const char *const kTag = "clone";

char *copytext(const char *s) { return s ? internal_strmove2(s, kTag) : nullptr; }

// Whether a transition end of this type is a state (else a connector).  A
// termination leaves a state, as the reader builds it.
bool sourceisstate(int type) { return type == TT_STATE2STATE || type == TT_STATE2CONN || type == TT_TERMINATION; }
bool targetisstate(int type) { return type == TT_STATE2STATE || type == TT_CONN2STATE || type == TT_DEFAULT; }

// The record of the target chart that bears the original end's name.
void *findend(SChart *chart, void *end, bool isstate) {
    if (isstate) return search_state(chart, static_cast<State *>(end)->name);
    return search_connector(chart, static_cast<Connector *>(end)->name);
}

GfxArrowPt *copybendpts(GfxArrowPt *pts) {
    GfxArrowPt *first = nullptr, **tail = &first;
    for (GfxArrowPt *p = pts; p; p = p->next) {
        GfxArrowPt *c = newgfxarrowpt();
        if (!c) break;
        c->pt = p->pt;
        *tail = c;
        tail = &c->next;
    }
    return first;
}

// One transition copied into scope, or null when an end is missing in the
// target chart (a copy without its ends would be unusable).
Transition *clone1trans(Transition *t, State *scope, SChart *chart) {
    int type = t->type & ~TT_OTHERWISE;
    void *source = t->source ? findend(chart, t->source, sourceisstate(type)) : nullptr;
    void *target = t->target ? findend(chart, t->target, targetisstate(type)) : nullptr;
    if ((t->source && !source) || (t->target && !target)) {
        errprintf("\nclonetrans(%d): source or target not found in chart %s\n", t->number, shown(chart->name));
        return nullptr;
    }
    Transition *c = newtrans();
    if (!c) return nullptr;
    c->event = copyitem(t->event);
    c->cond = copyitem(t->cond);
    c->action = copyitem(t->action);
    c->scope = scope;
    c->source = source;
    c->target = target;
    if (source) {
        Transition **out = sourceisstate(type) ? &static_cast<State *>(source)->outtrans
                                               : &static_cast<Connector *>(source)->outtrans;
        c->nextout = *out;
        *out = c;
    }
    c->type = t->type;
    c->gfx = t->gfx;
    c->labelpos = t->labelpos;
    c->bendpts = copybendpts(t->bendpts);
    return c;
}

}  // namespace

State *copystate(State *s) {
    State *c = newstate();
    if (!c) return nullptr;
    c->name = copytext(s->name);
    c->type = s->type;
    c->depth = s->depth;
    c->number = s->number;
    c->srtext = copytext(s->srtext);
    c->box = s->box;
    c->namepos = s->namepos;
    return c;
}

Activity *copyactivity(Activity *a) {
    Activity *c = newactivity();
    if (!c) return nullptr;
    c->name = copytext(a->name);
    c->number = a->number;
    c->type = a->type;
    c->depth = a->depth;
    c->termination = a->termination;
    c->minispec = copytext(a->minispec);
    return c;
}

StaticReaction *clonestatreact(StaticReaction *list) {
    StaticReaction *first = nullptr, **tail = &first;
    for (StaticReaction *r = list; r; r = r->next) {
        StaticReaction *c = newstatreact();
        if (!c) break;
        c->event = copyitem(r->event);
        c->cond = copyitem(r->cond);
        c->action = copyitem(r->action);
        *tail = c;
        tail = &c->next;
    }
    return first;
}

void cloneconnector(State *parent, Connector *conn, SChart *chart) {
    for (Connector *k = conn; k; k = k->next) {
        Connector *c = newconnector();
        if (!c) continue;
        c->name = copytext(k->name);
        c->type = k->type;
        c->number = k->number;
        c->depth = k->depth;
        c->pos = k->pos;
        c->pos2 = k->pos2;
        c->parent = parent;
        if (!add_connector(chart, c)) FreeConnector(c);
    }
}

void clonetrans(Transition *trans, State *scope, SChart *chart) {
    Transition **tail = &scope->scopetrans;
    while (*tail) tail = &(*tail)->nextscope;
    for (Transition *t = trans; t; t = t->nextscope) {
        Transition *c = clone1trans(t, scope, chart);
        if (c) {
            *tail = c;
            tail = &c->nextscope;
        }
        if (t->nextscope == t) break;  // a broken list must not loop forever
    }
}

State *clonestate(State *parent, State *state, SChart *chart) {
    for (State *s = state; s; s = s->next) {
        State *c = copystate(s);
        if (!c) continue;
        c->parent = parent;
        if (!add_state(chart, c)) {
            FreeState(c);
            continue;
        }
        c->statreacts = clonestatreact(s->statreacts);
        clonestate(c, s->son, chart);
        cloneconnector(c, s->connectors, chart);
        clonetrans(s->scopetrans, c, chart);
    }
    return state;
}
