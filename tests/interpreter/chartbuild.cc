/*
 * Builds chart records directly in memory, linked by plain pointers that nothing here frees. A
 * statechart or activity chart comes first with its top record; states and activities then hang
 * below a parent, transitions and reactions below states, and data items in the chart. Lists keep
 * call order, except that data items are sorted by name and control charts go in front. Label
 * helpers make Item trees whose operands are chained through son and next, so an item fits in one
 * place only and must be built anew for a second use.
 */
#include "chartbuild.h"

#include <cstdio>
#include <cstring>

#include "chartlib/alloc.h"

char *cb_text(const char *text) {
    size_t n = strlen(text) + 1;
    char *s = static_cast<char *>(Malloc("test", n, __LINE__));
    memcpy(s, text, n);
    return s;
}

// Files a state in the chart's level list of its depth, as the reader does;
// the path search walks these lists.
static void addtolevel(SChart *c, State *s) {
    // p is the link to change, so a new level goes in at the head, in the middle or at the end by
    // the same code. Levels stay in rising order of depth, one for each depth.
    StateLevel **p = &c->statelevels, *prev = nullptr;
    while (*p && (*p)->depth < s->depth) {
        prev = *p;
        p = &(*p)->next;
    }
    if (!*p || (*p)->depth != s->depth) {
        StateLevel *l = newstatelevel();
        l->depth = s->depth;
        l->prev = prev;
        l->next = *p;
        if (*p) (*p)->prev = l;
        *p = l;
    }
    State **q = &(*p)->first, *before = nullptr;
    while (*q) {
        before = *q;
        q = &(*q)->nextdepth;
    }
    s->prevdepth = before;
    *q = s;
}

SChart *cb_statechart(const char *name) {
    SChart *c = newschart();
    c->name = cb_text(name);
    c->type = CT_STATECHART;
    State *top = newstate();
    top->name = cb_text(name);
    top->type = ST_DIAGRAM;
    top->homechart = c;
    c->topstate = top;
    addtolevel(c, top);
    return c;
}

template <class T>
static void append(T *&first, T *rec) {
    // rec's own next is not touched, so rec must come with a null one or the list gets a tail.
    T **p = &first;
    while (*p) p = &(*p)->next;
    *p = rec;
}

State *cb_state(SChart *chart, State *parent, const char *name, int type) {
    if (!parent) parent = chart->topstate;
    State *s = newstate();
    s->name = cb_text(name);
    s->type = type;
    s->homechart = chart;
    s->parent = parent;
    // Must be set before addtolevel, which files the state by it.
    s->depth = parent->depth + 1;
    append(parent->son, s);
    addtolevel(chart, s);
    return s;
}

static Transition *newtransition(State *scope, void *source, void *target, int type) {
    Transition *t = newtrans();
    t->source = source;
    t->target = target;
    t->type = type;
    t->scope = scope;
    Transition **p = &scope->scopetrans;
    while (*p) p = &(*p)->nextscope;
    *p = t;
    return t;
}

void cb_default(State *orstate, State *son, Item *action) {
    // A default transition has no source, so it is in the scope list of orstate but in no state's
    // outtrans or outcnt.
    Transition *t = newtransition(orstate, nullptr, son, TT_DEFAULT);
    t->action = action;
    orstate->defaultson = son;
    orstate->defaulttrans = t;
}

Transition *cb_trans(State *source, State *target, Item *event, Item *cond, Item *action,
                     int type) {
    // The scope follows from the source alone, wherever the target lies; the top state has no
    // parent and is its own scope.
    State *scope = source->parent ? source->parent : source;
    Transition *t = newtransition(scope, source, target, type);
    t->event = event;
    t->cond = cond;
    t->action = action;
    Transition **p = &source->outtrans;
    while (*p) p = &(*p)->nextout;
    *p = t;
    source->outcnt++;
    return t;
}

StaticReaction *cb_reaction(State *st, Item *event, Item *cond, Item *action) {
    StaticReaction *r = newstatreact();
    r->event = event;
    r->cond = cond;
    r->action = action;
    append(st->statreacts, r);
    return r;
}

AChart *cb_actchart(const char *name) {
    AChart *c = newachart();
    c->name = cb_text(name);
    c->type = CT_ACTIVITY_CHART;
    Activity *top = newactivity();
    top->name = cb_text(name);
    top->type = ACT_DIAGRAM;
    top->homechart = c;
    c->topact = top;
    return c;
}

Activity *cb_activity(AChart *chart, Activity *parent, const char *name, int type) {
    if (!parent) parent = chart->topact;
    Activity *a = newactivity();
    a->name = cb_text(name);
    a->type = type;
    a->homechart = chart;
    a->parent = parent;
    a->depth = parent->depth + 1;
    append(parent->son, a);
    return a;
}

SChart *cb_control(AChart *chart, Activity *parent, const char *name) {
    // parent must not be null here: cb_activity would fall back to the top activity, but ctrlact
    // is set through parent itself.
    Activity *ctrl = cb_activity(chart, parent, name, ACT_CONTROL);
    SChart *sc = cb_statechart(name);
    sc->ctrlchart = chart;
    sc->ctrlactivity = ctrl;
    ctrl->subchart = sc;
    parent->ctrlact = ctrl;
    sc->next = chart->subcharts;
    chart->subcharts = sc;
    return sc;
}

Dataitem *cb_data(Chart *chart, const char *name, int kind) {
    Dataitem *d = newdataitem();
    d->name = cb_text(name);
    d->kind = kind;
    d->homechart = chart;
    memset(&d->value, 0, sizeof d->value);
    memset(&d->pvalue, 0, sizeof d->pvalue);
    // Stops at the first name not less than the new one: B goes between A and C, and a second B
    // goes before the first.
    Dataitem **p = &chart->dataitems;
    while (*p && strcmp((*p)->name, name) < 0) p = &(*p)->next;
    d->next = *p;
    *p = d;
    return d;
}

Item *cb_item(int type, int subtype, const char *text, void *ref) {
    Item *i = static_cast<Item *>(Malloc("test", sizeof(Item), __LINE__));
    memset(i, 0, sizeof *i);
    i->type = type;
    i->subtype = subtype;
    i->text = text ? cb_text(text) : nullptr;
    i->ref = ref;
    return i;
}

Item *cb_ident(Dataitem *d) { return cb_item(IT_BASIC, IST_IDENT, d->name, d); }

Item *cb_ref(int subtype, void *ref, const char *text) {
    return cb_item(IT_BASIC, subtype, text, ref);
}

Item *cb_int(int value) {
    // The longest value, -2147483648, takes 11 characters and the terminating zero.
    char buf[16];
    snprintf(buf, sizeof buf, "%d", value);
    return cb_item(IT_BASIC, IST_INTEGER, buf);
}

Item *cb_str(const char *text) { return cb_item(IT_BASIC, IST_STRING, text); }

Item *cb_op(int subtype, Item *left, Item *right) {
    Item *op = cb_item(IT_BASIC, subtype);
    op->son = left;
    if (left) left->next = right;
    return op;
}

static Item *join(int type, Item *a, Item *b) {
    Item *op = cb_item(type, 0);
    op->son = a;
    if (a) a->next = b;
    return op;
}

Item *cb_and(Item *a, Item *b) { return join(IT_AND, a, b); }
Item *cb_or(Item *a, Item *b) { return join(IT_OR, a, b); }
Item *cb_not(Item *a) { return join(IT_NOT, a, nullptr); }

Item *cb_list(Item *a, Item *b, Item *c, Item *d) {
    a->next = b;
    if (b) b->next = c;
    if (c) c->next = d;
    return a;
}

Item *cb_assign(Dataitem *d, Item *expr) { return cb_op(IST_ASSIGN, cb_ident(d), expr); }

Item *cb_if(Item *cond, Item *thenlist, Item *elselist) {
    // The actions in thenlist are chained through next themselves, so they hang below a part of
    // their own; the children of IF are then the condition, the THEN part and, only with an
    // elselist, the ELSE part.
    Item *thenpart = cb_item(IT_BASIC, IST_IFACTION);
    thenpart->son = thenlist;
    cond->next = thenpart;
    if (elselist) {
        Item *elsepart = cb_item(IT_BASIC, IST_ELSEACTION);
        elsepart->son = elselist;
        thenpart->next = elsepart;
    }
    Item *i = cb_item(IT_BASIC, IST_IF);
    i->son = cond;
    return i;
}
