// Statechart records and shared records: constructors, init and release.
// Lists are released element by element; sub-trees by recursion on son, so
// the depth of the recursion is the depth of the tree.
#include "chartlib/chart.h"

#include <cstring>
#include <string>

#include "chartlib/activity.h"
#include "chartlib/item.h"
#include "chartlib/records.h"

// Zero is an ordinary coordinate, so an unset point needs its own mark; a plain memset would place
// it at the origin.
void initgfxpoint(GfxPoint *p) { p->x = p->y = GFX_UNDEF; }

// Both angle pairs start at 1.0, not zero, so this must run after any memset of the enclosing
// record.
void initgfx1obj(Gfx1Obj *g) {
    initgfxpoint(&g->start);
    initgfxpoint(&g->end);
    g->angles[0][0] = g->angles[0][1] = g->angles[1][0] = g->angles[1][1] = 1.0;
}

void initgfx2obj(Gfx2Obj *g) {
    initgfxpoint(&g->origin);
    initgfxpoint(&g->extent);
}

void initchart(Chart *c) {
    memset(c, 0, sizeof *c);
    initgfx2obj(&c->box);
}

void initschart(SChart *c) {
    // initchart() clears just the common head, so this wider memset is what clears the
    // statechart's own lists and counters. The type is set last because initchart() zeroes it
    // again.
    memset(c, 0, sizeof *c);
    initchart(c);
    c->type = CT_STATECHART;
}

void _initstate(State *s) {
    memset(s, 0, sizeof *s);
    // Depth 0 is a real level, the first in the level lists, so -1 marks a state that has not been
    // placed yet. The points are set after the memset for the same reason: zero would look like a
    // valid position.
    s->depth = -1;
    initgfx2obj(&s->box);
    initgfxpoint(&s->namepos);
}

void inittrans(Transition *t) {
    memset(t, 0, sizeof *t);
    initgfx1obj(&t->gfx);
    initgfxpoint(&t->labelpos);
}

void initarrow(Arrow *a) {
    memset(a, 0, sizeof *a);
    initgfx1obj(&a->gfx);
    initgfxpoint(&a->labelpos);
}

void initconnector(Connector *c) {
    memset(c, 0, sizeof *c);
    // As for states, -1 means no depth has been assigned; both positions start undefined.
    c->depth = -1;
    initgfxpoint(&c->pos);
    initgfxpoint(&c->pos2);
}

void initstatelevel(StateLevel *l) {
    memset(l, 0, sizeof *l);
    l->depth = -1;
}

// No depth to preset here, unlike StateLevel: the position in the list gives it. For this record
// and the three below, zero bytes are the complete default: null links and texts, and kind or mode
// 0, which is no valid code.
void initconnlevel(ConnLevel *l) { memset(l, 0, sizeof *l); }
void initstatreact(StaticReaction *r) { memset(r, 0, sizeof *r); }
void initbinding(Binding *b) { memset(b, 0, sizeof *b); }
void initgenparam(GenParam *g) { memset(g, 0, sizeof *g); }

// Sets its fields one by one without a memset, so a field added to GfxAnd must be given its
// default here too. The same holds for initgfxarrowpt().
void initgfxand(GfxAnd *g) {
    g->next = nullptr;
    initgfx1obj(&g->line);
}

void initgfxarrowpt(GfxArrowPt *g) {
    g->next = nullptr;
    initgfxpoint(&g->pt);
}

void initsimintrans(SimInTrans *s) { memset(s, 0, sizeof *s); }
void initsimouttrans(SimOutTrans *s) { memset(s, 0, sizeof *s); }

// The constructors differ in the init function and the message they hand to recnew(). A caller has
// to test for null before touching the record, as readbinding() does.
Chart *newchart(void) { return recnew(initchart, "\nnewchart(): out of memory\n", __LINE__); }
SChart *newschart(void) { return recnew(initschart, "\nnewschart(): out of memory\n", __LINE__); }
State *newstate(void) { return recnew(_initstate, "\nnewstate(): out of memory\n", __LINE__); }
Transition *newtrans(void) { return recnew(inittrans, "\nnewtrans(): out of memory\n", __LINE__); }
Arrow *newarrow(void) { return recnew(initarrow, "\nnewarrow(): out of memory\n", __LINE__); }
Connector *newconnector(void) {
    return recnew(initconnector, "\nnewconnector(): out of memory\n", __LINE__);
}
StateLevel *newstatelevel(void) {
    return recnew(initstatelevel, "\nnewstatelevel(): out of memory\n", __LINE__);
}
ConnLevel *newconnlevel(void) {
    return recnew(initconnlevel, "\nnewconnlevel(): out of memory\n", __LINE__);
}
StaticReaction *newstatreact(void) {
    return recnew(initstatreact, "\nnewstatreact(): out of memory\n", __LINE__);
}
Binding *newbinding(void) { return recnew(initbinding, "\nnewbinding(): out of memory\n", __LINE__); }
GenParam *newgenparam(void) {
    return recnew(initgenparam, "\nnewgenparam(): out of memory\n", __LINE__);
}
GfxAnd *newgfxand(void) { return recnew(initgfxand, "\nnewgfxand(): out of memory\n", __LINE__); }
GfxArrowPt *newgfxarrowpt(void) {
    return recnew(initgfxarrowpt, "\nnewgfxarrowpt(): out ot memory\n", __LINE__);
}
SimInTrans *newsimintrans(void) {
    return recnew(initsimintrans, "\nnewsimintrans(): out of memory\n", __LINE__);
}
SimOutTrans *newsimouttrans(void) {
    return recnew(initsimouttrans, "\nnewsimouttrans(): out of memory\n", __LINE__);
}

// Releases one chart: the common head first, then the parts that belong to its type, then the
// record. The links next, subcharts and parent are not followed, so whoever drops a whole chart
// tree must visit the other charts itself, and must read those links before this call.
void FreeChart(Chart *c) {
    // Kept for the message below: the memory-debug mode poisons released texts.
    std::string name = c->name ? c->name : "[no name]";
    recfree(c->name, __LINE__);
    recfree(c->created, __LINE__);
    recfree(c->creator, __LINE__);
    recfree(c->modified, __LINE__);
    freechain(c->dataitems, FreeDataitem);
    freechain(c->hooks, FreeHook);
    freechain(c->longids, FreeLongIdent);
    freechain(c->genparams, FreeGenParam);
    // The casts are valid only if type matches the structure that was really allocated;
    // newschart() guarantees that by setting it in initschart(). A bare Chart has type 0 and ends
    // in the default branch: it gets the message, yet its head and record are still released.
    switch (c->type) {
    case CT_STATECHART:
        FreeSChart(static_cast<SChart *>(c));
        break;
    case CT_ACTIVITY_CHART:
        FreeAChart(static_cast<AChart *>(c));
        break;
    case CT_MODULE_CHART:
        FreeMChart(static_cast<MChart *>(c));
        break;
    default:
        errprintf("\nFreeChart(): unsupported chart type %d (chart %s)\n", c->type, name.c_str());
    }
    // The type-specific functions leave the record alone, so it is released once, here, through
    // the head pointer.
    Free("free", &c, __LINE__);
}

void FreeSChart(SChart *c) {
    // The state tree goes first and takes its transitions, connectors and reactions with it. The
    // level lists only refer to those states and connectors, so FreeStateLevel() and
    // FreeConnLevel() must not look at their first pointers, which are dangling by then.
    freechain(c->topstate, FreeState);
    freechain(c->statelevels, FreeStateLevel);
    freechain(c->connlevels, FreeConnLevel);
    freechain(c->arrows, FreeArrow);
}

// Siblings are handled by the loop and children by recursion, so a thousand sibling states cost
// one call while nesting adds calls. The parent/parentname union is not touched, since nothing in
// the state tells which member is in use; unwait() has to release a waiting state's parent name
// beforehand.
void FreeState(State *s) {
    while (s) {
        State *next = s->next;
        recfree(s->name, __LINE__);
        recfree(s->subchartname, __LINE__);
        recfree(s->srtext, __LINE__);
        // Transitions are owned through their scope. The outtrans and defaulttrans pointers are
        // references to them, and releasing those as well would free the same record twice.
        freechain(s->scopetrans, FreeTransition);
        freechain(s->connectors, FreeConnector);
        freechain(s->statreacts, FreeStaticReaction);
        freechain(s->andlines, FreeGfxAnd);
        freechain(s->simin, FreeSimInTrans);
        freechain(s->simout, FreeSimOutTrans);
        freechain(s->bindings, FreeBinding);
        freechain(s->hooks, FreeHook);
        freechain(s->son, FreeState);
        Free("free", &s, __LINE__);
        s = next;
    }
}

namespace {

// Transitions are chained by scope and, in the layout's collections, by
// source; the list goes by the given link.
template <Transition *Transition::*Link>
void freetransitions(Transition *t) {
    while (t) {
        // The link is read before the record is released, because it lies inside that record. The
        // other list destructors follow the same order.
        Transition *next = t->*Link;
        freechain(t->bendpts, FreeGfxArrowPt);
        freetree(t->event);
        freetree(t->cond);
        freetree(t->action);
        recfree(t->eventtext, __LINE__);
        recfree(t->condtext, __LINE__);
        recfree(t->actiontext, __LINE__);
        Free("free", &t, __LINE__);
        t = next;
    }
}

}  // namespace

void FreeTransition(Transition *t) { freetransitions<&Transition::nextscope>(t); }
// For lists that own their transitions through the source chain. Using it on a state's outtrans in
// a chart that is still in use would leave dangling pointers in the scope lists.
void FreeTransitionFOL(Transition *t) { freetransitions<&Transition::nextout>(t); }

void FreeArrow(Arrow *a) {
    while (a) {
        Arrow *next = a->next;
        recfree(a->source, __LINE__);
        recfree(a->target, __LINE__);
        recfree(a->label, __LINE__);
        recfree(a->eventtext, __LINE__);
        recfree(a->condtext, __LINE__);
        recfree(a->actiontext, __LINE__);
        // Code that hands the bend points or the three trees to another record must clear the
        // arrow's pointers, or they are released a second time here.
        freechain(a->bendpts, FreeGfxArrowPt);
        freetree(a->event);
        freetree(a->cond);
        freetree(a->action);
        Free("free", &a, __LINE__);
        a = next;
    }
}

// The outgoing transitions are left alone, as they belong to the state that is their scope.
void FreeConnector(Connector *c) {
    while (c) {
        Connector *next = c->next;
        recfree(c->name, __LINE__);
        recfree(c->diaglabel, __LINE__);
        Free("free", &c, __LINE__);
        c = next;
    }
}

void FreeStateLevel(StateLevel *l) {
    while (l) {
        StateLevel *next = l->next;
        Free("free", &l, __LINE__);
        l = next;
    }
}

void FreeConnLevel(ConnLevel *l) {
    // Walks the deeper levels through next; prev is a back link and needs no care, since the whole
    // list goes.
    while (l) {
        ConnLevel *next = l->next;
        Free("free", &l, __LINE__);
        l = next;
    }
}

void FreeStaticReaction(StaticReaction *r) {
    while (r) {
        StaticReaction *next = r->next;
        // The three trees belong to the reaction, so a tree shared with another record would be
        // released twice.
        freetree(r->event);
        freetree(r->cond);
        freetree(r->action);
        Free("free", &r, __LINE__);
        r = next;
    }
}

void FreeBinding(Binding *b) {
    while (b) {
        Binding *next = b->next;
        recfree(b->formal, __LINE__);
        recfree(b->actual, __LINE__);
        Free("free", &b, __LINE__);
        b = next;
    }
}

void FreeGenParam(GenParam *g) {
    while (g) {
        GenParam *next = g->next;
        recfree(g->name, __LINE__);
        Free("free", &g, __LINE__);
        g = next;
    }
}

void FreeGfxAnd(GfxAnd *g) {
    while (g) {
        GfxAnd *next = g->next;
        Free("free", &g, __LINE__);
        g = next;
    }
}

void FreeGfxArrowPt(GfxArrowPt *g) {
    while (g) {
        GfxArrowPt *next = g->next;
        Free("free", &g, __LINE__);
        g = next;
    }
}

// Releases the hook records without calling their functions, so pending hooks do not fire when a
// chart or state goes away.
void FreeHook(siHook *h) {
    while (h) {
        siHook *next = h->next;
        Free("free", &h, __LINE__);
        h = next;
    }
}

namespace {

// SimInTrans and SimOutTrans are unrelated types with the same member names, which is all this
// template relies on. An owned member added to either one needs its release here, and then has to
// exist in both.
template <class T>
void freesim(T *s) {
    while (s) {
        T *next = s->next;
        recfree(s->eventtext, __LINE__);
        recfree(s->condtext, __LINE__);
        recfree(s->actiontext, __LINE__);
        freetree(s->event);
        freetree(s->cond);
        freetree(s->action);
        Free("free", &s, __LINE__);
        s = next;
    }
}

}  // namespace

void FreeSimInTrans(SimInTrans *s) { freesim(s); }
void FreeSimOutTrans(SimOutTrans *s) { freesim(s); }
