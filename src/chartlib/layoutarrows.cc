// Automatic layout: new arrows from the walked segment chains, one per
// segment with junction connectors at internal nodes (segment-wise), or one
// per chain with bend points (chain-wise), and the placing of their labels.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chartlib/activity.h"
#include "chartlib/actchart.h"
#include "chartlib/alloc.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/files.h"
#include "chartlib/item.h"
#include "chartlib/layout.h"
#include "chartlib/reader.h"
#include "chartlib/search.h"

namespace {

// A corner, a width and a height as doubles, so the halvings in the geometry code keep their
// fractions. A point is a Box with w and h 0, which lets one set of side tests serve nodes and
// points alike.
struct Box {
    double x, y, w, h;
};

Box boxof(const TmpNode *n) { return {double(n->x), double(n->y), double(n->width), double(n->height)}; }
// Drops the node's size, so middle and far-side formulas such as x + w / 2 or y + h fall back to
// the node's own position.
Box pointof(const TmpNode *n) { return {double(n->x), double(n->y), 0, 0}; }

void setpt(GfxPoint *p, double x, double y) {
    p->x = x;
    p->y = y;
}
void setpair(double *pair, double a, double b) {
    pair[0] = a;
    pair[1] = b;
}
// Pair 0 belongs to the arrow's start and pair 1 to its end.
void setpairs(Gfx1Obj *g, double a, double b, double c, double d) {
    setpair(g->angles[0], a, b);
    setpair(g->angles[1], c, d);
}

// Texts of one arrow kind.
struct Kind {
    // overlap and interr are format strings that take the source and the target name, in this
    // order. The cases are printed through "%s" and need no arguments.
    const char *overlap;    // real to real, boxes overlap
    const char *interr;     // internal to internal, no common line
    const char *cases[4];   // real-real, internal-real, real-internal, internal-internal
};

const Kind TRANS = {"\nsorry, couldn't layout arrow between %s and %s\n",
                    "\narrow layout error (%s-->%s)\n",
                    {"State to State\n", "Internal to State\n", "State to Internal\n", "Internal to Internal\n"}};
const Kind FLOW = {"sorry, couldn't layout dataflow between %s and %s\n",
                   "dataflow layout error (%s-->%s)\n",
                   {"Activity to Activity\n", "Internal to Activity\n", "Activity to Internal\n",
                    "Internal to Internal\n"}};

// End points and angle pairs of one segment from box s to box t; sint and
// tint say which end is internal (a stretched start counts as internal).
void segmentgeometry(const Kind &k, Gfx1Obj *g, Box s, Box t, bool sint, bool tint, const char *sn,
                     const char *tn, bool debug) {
    // Both ends start at the nodes' own positions, so a branch below has to move just the ends
    // that differ. An internal end stays where it is set here, and so do both ends when no side is
    // found.
    setpt(&g->start, s.x, s.y);
    setpt(&g->end, t.x, t.y);
    // The index adds 1 for an internal source and 2 for an internal target, so a real source with
    // an internal target gives 2, the third text. The order of Kind::cases depends on this sum.
    if (debug) errprintf("%s", k.cases[(sint ? 1 : 0) + (tint ? 2 : 0)]);
    if (!sint && !tint) {
        // A gap in y is tested before a gap in x, so boxes apart in both directions are joined
        // through their y sides. From (0,0) sized 100x40 to (200,100) sized 60x40, 40 < 100 gives
        // start (50,40) and end (230,100). The tests are strict: boxes that just touch in one
        // direction and overlap in the other reach the message.
        if (t.y + t.h < s.y) {
            setpt(&g->start, s.x + s.w / 2, s.y);
            setpt(&g->end, t.x + t.w / 2, t.y + t.h);
        } else if (s.y + s.h < t.y) {
            setpt(&g->start, s.x + s.w / 2, s.y + s.h);
            setpt(&g->end, t.x + t.w / 2, t.y);
        } else if (s.x + s.w < t.x) {
            setpt(&g->start, s.x + s.w, s.y + s.h / 2);
            setpt(&g->end, t.x, t.y + t.h / 2);
        } else if (t.x + t.w < s.x) {
            setpt(&g->start, s.x, s.y + s.h / 2);
            setpt(&g->end, t.x + t.w, t.y + t.h / 2);
        } else {
            errprintf(k.overlap, sn, tn);
            // Leaves before the angle pairs are set. The caller has already linked the arrow, so
            // it stays in the chart with its ends at the two box corners.
            return;
        }
        setpairs(g, 0, 1, 0, -1);
    } else if (sint && !tint) {
        // The source point is fixed, and the end slides along the target's border to keep the line
        // parallel to an axis. A source at (120,200) and a target at (100,50) sized 80x60 match
        // here, since 100 <= 120 <= 180 and 110 <= 200; the end becomes (120,110).
        if (t.x <= s.x && s.x <= t.x + t.w && t.y + t.h <= s.y) {
            setpt(&g->end, s.x, t.y + t.h);
            setpairs(g, 0, -1, 0, -1);
        } else if (t.x <= s.x && s.x <= t.x + t.w) {
            setpt(&g->end, s.x, t.y);
            setpairs(g, 0, 1, 0, 1);
        } else if (t.x + t.w <= s.x) {
            setpt(&g->end, t.x + t.w, s.y);
            setpairs(g, -1, 0, -1, 0);
        } else {
            setpt(&g->end, t.x, s.y);
            setpairs(g, 1, 0, 1, 0);
        }
    } else if (!sint && tint) {
        // The mirror case: the internal target is fixed and the start slides along the source's
        // border. A source at (0,0) sized 100x40 with a target at (30,90) starts at (30,40) with
        // the pair (0,1) at both ends.
        if (s.x <= t.x && t.x <= s.x + s.w && s.y + s.h <= t.y) {
            setpt(&g->start, t.x, s.y + s.h);
            setpairs(g, 0, 1, 0, 1);
        } else if (s.x <= t.x && t.x <= s.x + s.w) {
            setpt(&g->start, t.x, s.y);
            setpairs(g, 0, -1, 0, -1);
        } else if (s.x + s.w <= t.x) {
            setpt(&g->start, s.x + s.w, t.y);
            setpairs(g, 1, 0, 1, 0);
        } else {
            setpt(&g->start, s.x, t.y);
            setpairs(g, -1, 0, -1, 0);
        }
    } else {
        // Two points can be joined only when they share x or y exactly, and their ends need no
        // moving. The test by equality works because the coordinates are unrounded copies of the
        // node values. Coinciding points take this first branch.
        if (s.x == t.x && s.y >= t.y)
            setpairs(g, 0, -1, 0, -1);
        else if (s.x == t.x)
            setpairs(g, 0, 1, 0, 1);
        else if (s.y == t.y && s.x > t.x)
            setpairs(g, -1, 0, -1, 0);
        else if (s.y == t.y)
            setpairs(g, 1, 0, 1, 0);
        else
            errprintf(k.interr, sn, tn);
    }
    if (debug) errprintf("Result: (%f,%f)->(%f,%f)\n", g->start.x, g->start.y, g->end.x, g->end.y);
}

// The name is the key that ties an internal node to its connector: intnum 7 gives CONNECTOR#7.
// Building and label placement both look connectors up by it, so they must keep using the same
// form.
std::string connname(int ordinal) { return "CONNECTOR#" + std::to_string(ordinal); }

// The junction connector of an internal node, made and placed when missing.
Connector *junction(SChart *chart, State *parent, const TmpNode *n) {
    std::string name = connname(n->intnum);
    // Looking first makes segments that meet at one internal node share one connector, which is
    // what joins them into a connected path. Without it, the second segment there would ask for
    // another connector of the same name.
    if (Connector *c = search_connector(chart, name.c_str())) return c;
    Connector *c = newconnector();
    if (!c) return nullptr;
    c->name = internal_strmove2(name.c_str(), "leHandleTmpTrans2");
    c->type = CN_JUNCTION;
    c->depth = 2;
    c->parent = parent;
    c->number = ++chart->conncnt;
    setpt(&c->pos, n->x, n->y);
    // Until the chart has taken the connector, this function owns it and must free it on failure.
    // The null result makes the caller give up on the segment.
    if (!c->name || !add_connector(chart, c)) {
        FreeConnector(c);
        return nullptr;
    }
    return c;
}

// The counterpart of junction() for activity charts, with the same lookup before creation and the
// same ownership on failure. It draws no number from the chart.
ActConnector *actjunction(AChart *chart, Activity *parent, const TmpNode *n) {
    std::string name = connname(n->intnum);
    if (ActConnector *c = search_achartconn(chart, name.c_str())) return c;
    ActConnector *c = newachartconn();
    if (!c) return nullptr;
    c->name = internal_strmove2(name.c_str(), "leHandleTmpFlow2");
    c->type = CN_JUNCTION;
    c->depth = 2;
    c->parent = parent;
    setpt(&c->pos, n->x, n->y);
    if (!c->name || !add_achartconn(chart, c)) {
        FreeActConnector(c);
        return nullptr;
    }
    return c;
}

// The real node before an internal source that touches it: the start of a
// stretched segment, or null.
TmpNode *stretchfrom(TmpLayout *l, TmpNode *sn) {
    if (!isinternal(sn)) return nullptr;
    TmpTrans *in = searchtmptransto(l, sn->name);
    TmpNode *p = in ? in->source : nullptr;
    if (!p || isinternal(p)) return nullptr;
    if (p->x == sn->x || p->x == sn->x + sn->width || p->y == sn->y || p->y == sn->y + sn->height) return p;
    return nullptr;
}

bool exitmarker(const TmpNode *sn, const TmpNode *tn) {
    return !isinternal(sn) && isinternal(tn) &&
           (sn->x == tn->x || sn->x + sn->width == tn->x || sn->y == tn->y || sn->y + sn->height == tn->y);
}

// Common first steps of a segment-wise build; false when nothing is built.
// On true, *p is the real node a stretched segment starts from, or null.
bool segmentstart(TmpLayout *l, TmpTrans *t, const char *who, bool trace, bool debug, TmpNode **p) {
    // Both ends are checked before anything else, because the trace, the stretch test and the
    // marker test all read the nodes.
    if (!t->source) {
        errprintf("\n%s(): source node not found\n", who);
        return false;
    }
    if (!t->target) {
        errprintf("\n%s(): target node not found\n", who);
        return false;
    }
    // The name in who is not just text for messages: comparing it picks the trace format, so
    // renaming one caller's string would change the output.
    if (trace) errprintf(strcmp(who, "leHandleTmpTrans2") == 0 ? "\n%s(%s--->%s)\n" : "\n%s(%s--->%s\n", who,
                      t->source->name, t->target->name);
    *p = stretchfrom(l, t->source);
    if (*p && debug)
        errprintf("%s(): stretched %s-->%s to %s\n", who, t->source->name, t->target->name, (*p)->name);
    // A marker needs a real source and a stretched segment an internal one, so a segment cannot be
    // both, and *p is null whenever this test succeeds.
    if (exitmarker(t->source, t->target)) {
        if (debug)
            errprintf("%s(): exit point marker %s-->%s(%d,%d) ignored\n", who, t->source->name, t->target->name,
                   t->target->x, t->target->y);
        return false;
    }
    return true;
}

}  // namespace

// Builds one transition per segment and returns 0 when it was built, 1 when the segment was
// skipped and 2 when a connector, a state or the transition could not be had. The new transition
// takes part in three things: the source's outgoing list, the scope list of S, and the counters of
// the real ends.
int leHandleTmpTrans2(TmpLayout *l, TmpTrans *t, SChart *chart, State *S) {
    bool debug = htt2debug != 0;
    TmpNode *p;
    if (!segmentstart(l, t, "leHandleTmpTrans2", tracefunctions || htt2debug, debug, &p)) return 1;
    TmpNode *sn = t->source, *tn = t->target;
    // A stretched start is linked like a real one, so sint is false for it and no source connector
    // is made, although the node itself is internal.
    bool sint = isinternal(sn) && !p, tint = isinternal(tn);
    Box sb = p ? pointof(sn) : boxof(sn), tb = boxof(tn);
    Connector *tc = tint ? junction(chart, S, tn) : nullptr;
    Connector *sc = sint ? junction(chart, S, sn) : nullptr;
    State *ss = p ? p->state : sn->state, *ts = tn->state;
    // Everything the transition must point to is checked before it is created, so a failure leaves
    // no half-linked arrow. A junction made just above stays in the chart.
    if ((tint && !tc) || (sint && !sc) || (!sint && !ss) || (!tint && !ts)) return 2;
    Transition *n = newtrans();
    if (!n) return 2;
    // The segment's number is the link back to the old arrow: label placement finds the new
    // transition by comparing it.
    n->number = t->number;
    n->source = sint ? static_cast<void *>(sc) : ss;
    n->target = tint ? static_cast<void *>(tc) : ts;
    // Source and target are void pointers, and the type is what tells whether each is a state or a
    // connector. The label code casts them back by it, so the three fields must be set
    // consistently.
    n->type = sint ? (tint ? TT_CONN2CONN : TT_CONN2STATE) : (tint ? TT_STATE2CONN : TT_STATE2STATE);
    Transition **out = sint ? &sc->outtrans : &ss->outtrans;
    // New arrows go in at the head, so the list runs from the last built to the first. conntrans()
    // reads the head of a connector's list and therefore gets the last one linked there.
    n->nextout = *out;
    *out = n;
    // The counters are kept for states; a connector end changes none.
    if (!sint) ss->outcnt++;
    if (!tint) ts->incnt++;
    n->scope = S;
    n->nextscope = S->scopetrans;
    S->scopetrans = n;
    if (debug)
        errprintf("Coords: (%f,%f)->(%f,%f) specmode=%d\n", sb.x, sb.y, tb.x, tb.y, p ? 1 : 0);
    // This passes isinternal(sn) and not sint: a stretched start is real for linking but is drawn
    // from a point, with the rules for internal sources.
    segmentgeometry(TRANS, &n->gfx, sb, tb, isinternal(sn), tint, sn->name, tn->name, debug);
    return 0;
}

// Runs the same steps as leHandleTmpTrans2, with the same return values, on activities, their
// connectors and data flows. A change to the linking or to the stretched case in one of the two
// normally belongs in the other as well.
int leHandleTmpFlow2(TmpLayout *l, TmpTrans *t, AChart *chart, Activity *A) {
    bool debug = htf2debug != 0;
    TmpNode *p;
    if (!segmentstart(l, t, "leHandleTmpFlow2", tracefunctions || htf2debug, debug, &p)) return 1;
    TmpNode *sn = t->source, *tn = t->target;
    bool sint = isinternal(sn) && !p, tint = isinternal(tn);
    Box sb = p ? pointof(sn) : boxof(sn), tb = boxof(tn);
    ActConnector *tc = nullptr, *sc = nullptr;
    if (tint) {
        printf("TARGET CONNECTOR: %d\n", tn->intnum);
        tc = actjunction(chart, A, tn);
    }
    if (sint) {
        printf("SOURCE CONNECTOR: %d\n", sn->intnum);
        sc = actjunction(chart, A, sn);
    }
    Activity *sa = p ? p->activity : sn->activity, *ta = tn->activity;
    if ((tint && !tc) || (sint && !sc) || (!sint && !sa) || (!tint && !ta)) return 2;
    DataFlow *n = newdataflow();
    if (!n) return 2;
    n->number = t->number;
    n->source = sint ? static_cast<void *>(sc) : sa;
    n->target = tint ? static_cast<void *>(tc) : ta;
    n->type = sint ? (tint ? DF_CONN2CONN : DF_CONN2ACT) : (tint ? DF_ACT2CONN : DF_ACT2ACT);
    DataFlow **out = sint ? &sc->outflows : &sa->outflows;
    n->nextout = *out;
    *out = n;
    if (!sint) sa->outcnt++;
    if (!tint) ta->incnt++;
    errprintf("added dataflow %s->%s\n", sint ? sc->name : sa->name, tint ? tc->name : ta->name);
    n->scope = A;
    n->nextscope = A->scopeflows;
    A->scopeflows = n;
    if (debug)
        errprintf("Coords: (%f,%f)->(%f,%f) specmode=%d\n", sb.x, sb.y, tb.x, tb.y, p ? 1 : 0);
    segmentgeometry(FLOW, &n->gfx, sb, tb, isinternal(sn), tint, sn->name, tn->name, debug);
    return 0;
}

// Kind 1 goes to the state chart and every other kind to the activity chart; segments whose chart
// or parent is null are passed over. The results are dropped, so one segment that fails does not
// stop the rest.
void leBuildTransitions2(TmpLayout *l, SChart *schart, State *s, AChart *achart, Activity *a) {
    for (TmpTrans *t = l->edges; t; t = t->next) {
        if (t->kind == 1) {
            if (schart && s) leHandleTmpTrans2(l, t, schart, s);
        } else if (achart && a) {
            leHandleTmpFlow2(l, t, achart, a);
        }
    }
}

// Label placement, shared by both rebuildings.
namespace {

// Returns an empty string for a missing element or name, which lets callers pass the result
// straight to "%s". The flag must match the element's real type, since it decides the cast.
const char *statename(void *element, bool isstate) {
    if (!element) return "";
    const char *n = isstate ? static_cast<State *>(element)->name : static_cast<Connector *>(element)->name;
    return n ? n : "";
}
const char *transsource(Transition *t) { return statename(t->source, t->type & (TT_STATE2STATE | TT_STATE2CONN)); }
const char *transtarget(Transition *t) { return statename(t->target, t->type & (TT_STATE2STATE | TT_CONN2STATE)); }

const char *actname(void *element, bool isact) {
    if (!element) return "";
    const char *n = isact ? static_cast<Activity *>(element)->name : static_cast<ActConnector *>(element)->name;
    return n ? n : "";
}
const char *flowsource(DataFlow *d) { return actname(d->source, d->type & (DF_ACT2ACT | DF_ACT2CONN)); }
const char *flowtarget(DataFlow *d) { return actname(d->target, d->type & (DF_ACT2ACT | DF_CONN2ACT)); }

// Null means that the arrow starts at a connector, which has no state whose outgoing list could be
// searched.
State *transsourcestate(Transition *t) {
    return t->type & (TT_STATE2STATE | TT_STATE2CONN) ? static_cast<State *>(t->source) : nullptr;
}
Activity *flowsourceact(DataFlow *d) {
    return d->type & (DF_ACT2ACT | DF_ACT2CONN) ? static_cast<Activity *>(d->source) : nullptr;
}

// Follows nextout, so it must be given an outgoing list and not a scope list. As building links at
// the head, the arrow linked last wins when several share a number.
Transition *numbered(Transition *list, int number) {
    for (; list; list = list->nextout)
        if (list->number == number) return list;
    return nullptr;
}
DataFlow *numbered(DataFlow *list, int number) {
    for (; list; list = list->nextout)
        if (list->number == number) return list;
    return nullptr;
}

// The first labelled segment of that number; of that kind unless kind is 0.
TmpTrans *labelsegment(TmpLayout *l, int number, int kind) {
    for (TmpTrans *t = l->edges; t; t = t->next)
        if (t->number == number && t->labelled && (!kind || t->kind == kind)) return t;
    return nullptr;
}

// a and b of the label position: the segment's internal ends, else the
// arrow's end points.
void labelends(const TmpTrans *seg, const Gfx1Obj &g, GfxPoint *a, double *b) {
    // Only y is taken from the target end, because callers place the label by the x of the start
    // and the middle of the two y values.
    if (isinternal(seg->source))
        setpt(a, seg->source->x, seg->source->y);
    else
        *a = g.start;
    *b = isinternal(seg->target) ? seg->target->y : g.end.y;
}

void copylabel(Transition *n, Transition *o) {
    // A part that the old transition lacks leaves the new one's field untouched.
    if (o->event) n->event = copyitem(o->event);
    if (o->cond) n->cond = copyitem(o->cond);
    if (o->action) n->action = copyitem(o->action);
}

void copylabel(DataFlow *n, DataFlow *o) {
    if (!o->label) return;
    char *old = n->label;
    n->label = internal_strmove2(o->label, "leLayoutLabelsVCG");
    if (old) Free("free", &old, __LINE__);
}

// A missing label text of an old flow is its data item's name; false when
// the flow has neither.
bool flowlabel(DataFlow *o) {
    // This changes the old flow: a name taken from the data item is stored as its label. It has to
    // run before copylabel(), which does nothing without a label. A data item without a name gives
    // an empty text, which still counts as a label.
    if (o->label) return true;
    if (!o->dataitem) return false;
    o->label = internal_strmove2(o->dataitem->name ? o->dataitem->name : "", "leLayoutLabelsVCG");
    return o->label != nullptr;
}

Transition *conntrans(SChart *chart, const TmpNode *n) {
    Connector *c = search_connector(chart, connname(n->intnum).c_str());
    return c ? c->outtrans : nullptr;
}

// The new transition that carries old transition o's label after the
// segment-wise rebuilding, or null (message written).
Transition *labelledtrans(TmpLayout *l, SChart *chart, Transition *o, TmpTrans *seg) {
    const char *src = transsource(o), *dst = transtarget(o);
    // A real source has the new arrow in its own outgoing list, under the old number. The steps
    // below are for label segments that start at an internal node.
    if (!isinternal(seg->source)) {
        State *s = transsourcestate(o);
        Transition *n = s ? numbered(s->outtrans, o->number) : nullptr;
        if (!n) errprintf("\nleLayoutLabelsVCG2(): corresponding trans not found (%s->%s)\n", src, dst);
        return n;
    }
    if (search_connector(chart, connname(seg->source->intnum).c_str())) return conntrans(chart, seg->source);
    // No connector exists when the node was passed over by a stretched segment, since junction()
    // is not called for such a start. The search then goes back one segment, to a connector or to
    // the real node from which the arrow was stretched.
    TmpTrans *in = searchtmptransto(l, seg->source->name);
    if (!in || !in->source) {
        errprintf("\nleLayoutLabelsVCG2(): connector #%d not found (%s->%s)\n", seg->source->intnum, src, dst);
        return nullptr;
    }
    if (isinternal(in->source)) {
        if (!search_connector(chart, connname(in->source->intnum).c_str())) {
            errprintf("\nleLayoutLabelsVCG2(): connector #%d not found, even tried multi (%s->%s)\n",
                      in->source->intnum, src, dst);
            return nullptr;
        }
        return conntrans(chart, in->source);
    }
    State *s = search_state(chart, in->source->name);
    if (!s) {
        errprintf("\nleLayoutLabelsVCG2(): state %s not found (%s->%s\n", in->source->name, src, dst);
        return nullptr;
    }
    Transition *n = numbered(s->outtrans, o->number);
    if (!n)
        errprintf("\nleLayoutLabelsVCG2(): corresponding trans not found, even tried multi (%s->%s)\n", src, dst);
    return n;
}

void placelabel2(const TmpTrans *seg, const Gfx1Obj &g, GfxPoint *pos) {
    GfxPoint a;
    double b;
    labelends(seg, g, &a, &b);
    // Shifts the label by half the source node's width, or by 50 when the width is 0. An internal
    // source at (200,100) of width 80 and an internal target at y = 180 put the label at
    // (160,140).
    double h = seg->source->width ? seg->source->width / 2 : 50.0;
    setpt(pos, a.x - h, (a.y + b) / 2);
}

}  // namespace

// Must run after leBuildTransitions2, because it looks for the new arrows by number. It goes
// through the old arrows, finds the new one and the labelled segment, sets the position and copies
// the label last. An old arrow for which a step fails is passed over, and the loop goes on.
void leLayoutLabelsVCG2(TmpLayout *l, SChart *schart, AChart *achart) {
    for (Transition *o = l->transitions; o && schart; o = o->nextout) {
        if (tracefunctions)
            errprintf("leLayoutLabelsVCG2(%s--->%s) [%d]\n", transsource(o), transtarget(o), o->number);
        // Without an event, condition or action there is nothing to place, so a missing label
        // segment is not reported for such transitions.
        if (!o->event && !o->cond && !o->action) continue;
        TmpTrans *seg = labelsegment(l, o->number, 1);
        if (!seg) {
            errprintf("\nleLayoutLabelsVCG2(): label segment for trans %s->%s not found\n", transsource(o),
                      transtarget(o));
            continue;
        }
        if (!seg->source || !seg->target) continue;
        Transition *n = labelledtrans(l, schart, o, seg);
        if (!n) continue;
        placelabel2(seg, n->gfx, &n->labelpos);
        copylabel(n, o);
    }
    for (DataFlow *o = l->dataflows; o && achart; o = o->nextout) {
        if (tracefunctions) errprintf("leLayoutLabelsVCG2(%s--->%s)\n", flowsource(o), flowtarget(o));
        if (!flowlabel(o)) continue;
        Activity *s = flowsourceact(o);
        // Flows are looked up in the source activity's list alone, with no search through
        // connectors. An old flow that starts at a connector leaves s null and ends in the message
        // below.
        DataFlow *n = s ? numbered(s->outflows, o->number) : nullptr;
        if (!n) {
            errprintf("\nleLayoutLabelsVCG2(): corresponding dataflow not found for flow #%d\n", o->number);
            continue;
        }
        // Kind 0 accepts a labelled segment of whatever kind, so here the number alone decides.
        TmpTrans *seg = labelsegment(l, o->number, 0);
        if (!seg || !seg->source || !seg->target) {
            errprintf("\nleLayoutLabelsVCG2(): no label position for dataflow %s->%s, possible vcg bug\n",
                      flowsource(o), flowtarget(o));
            continue;
        }
        placelabel2(seg, n->gfx, &n->labelpos);
        copylabel(n, o);
    }
}

// Chain-wise rebuilding.
namespace {

// The point must lie on one side's line and within that side's length. For a node at (0,0) sized
// 100x40, (100,20) is on the border and (100,70) is not.
bool onborder(const TmpNode *n, const TmpNode *i) {
    bool xin = i->x >= n->x && i->x <= n->x + n->width, yin = i->y >= n->y && i->y <= n->y + n->height;
    return ((i->x == n->x || i->x == n->x + n->width) && yin) || ((i->y == n->y || i->y == n->y + n->height) && xin);
}

// Compares with the lines through the four sides without limiting their length, so (100,70) counts
// for a node at (0,0) sized 100x40. Data flows use this test, transitions use onborder().
bool touchesonly(const TmpNode *n, const TmpNode *i) {
    return i->x == n->x || i->x == n->x + n->width || i->y == n->y || i->y == n->y + n->height;
}

struct ChainTexts {
    const char *broken, *immediate, *leaving, *entering;
};
const ChainTexts TRANSCHAIN = {"\nleHandleTmpTrans(): transition queue broken at %s\n",
                               "\nleHandleTmpTrans(): immediate arrow %s-->%s, possible vcg bug\n",
                               "\nsorry, couldn't layout arrow between %s and %s, problem leaving %s\n",
                               "\nsorry, couldn't layout arrow between %s and %s, problem entering %s\n"};
const ChainTexts FLOWCHAIN = {"\nleHandleTmpFlow(): dataflow queue broken at %s\n",
                              "\nleHandleTmpFlow(): immediate arrow %s-->%s, possible vcg bug\n",
                              "\nsorry, couldn't layout dataflow between %s and %s, problem leaving %s\n",
                              "\nsorry, couldn't layout dataflow between %s and %s, problem entering %s\n"};

// n0 is the node the chain leaves and end the real node it reaches. exit is a first internal node
// at n0's side, kept apart so that it gives the start point and no bend. The nodes belong to the
// layout; this holds just pointers to them.
struct Chain {
    TmpNode *n0 = nullptr, *exit = nullptr, *end = nullptr;
    std::vector<TmpNode *> bends;
};

// Walks the chain that starts with h; false when it breaks (message
// written) or does not end at a node.
bool walkchain(TmpLayout *l, TmpTrans *h, bool flow, const ChainTexts &tx, Chain *c) {
    c->n0 = h->source;
    TmpTrans *cur = h;
    // Follows the segments from internal node to internal node and stops at the first target that
    // is not internal. A segment without a target also stops the loop, and the result is then
    // false without a message.
    for (int steps = 0; cur->target && isinternal(cur->target); steps++) {
        TmpNode *i = cur->target;
        // In other modes the nodes are walked but not recorded, so bends and exit stay empty and
        // the arrow becomes a straight line.
        if (junctionmode == 1) {
            // The source equals n0 on the first segment only, as later segments start at internal
            // nodes. An internal node met further on is a bend even if it lies at n0's side.
            bool exit = cur->source == c->n0 && (flow ? touchesonly(c->n0, i) : onborder(c->n0, i));
            if (exit) {
                c->exit = i;
                if (flow) printf("ignored %s\n", i->name);
                if (!flow && httdebug)
                    errprintf("leHandleTmpTrans(): %s(%d,%d)-->%s(%d,%d) reduced\n", c->n0->name, c->n0->x, c->n0->y,
                           i->name, i->x, i->y);
            } else {
                c->bends.push_back(i);
                if (flow) printf("added (%d,%d)\n", i->x, i->y);
            }
        }
        TmpTrans *next = searchtmptransfrom(l, i->name);
        // A chain breaks when no segment leaves the node or the search returns the current one
        // again. The step limit ends the walk when internal nodes form a ring, which would
        // otherwise loop forever.
        if (!next || next == cur || steps > 100000) {
            errprintf(tx.broken, i->name);
            return false;
        }
        cur = next;
    }
    c->end = cur->target;
    return c->end != nullptr;
}

// Start and end points of a chain's arrow; false when the start rules find
// no side.
bool chaingeometry(const Chain &c, Gfx1Obj *g, const ChainTexts &tx, bool flow, bool debug) {
    // Four boxes steer the tests: x where the arrow leaves, nx the next point after it, p the last
    // point before the end, and e the end node. Start and end are worked out separately, each from
    // its neighbour.
    Box x = c.exit ? boxof(c.exit) : boxof(c.n0);
    Box e = boxof(c.end);
    Box p, nx;
    // With n0 at (0,0) sized 100x40, bends (50,80) and (50,120), and the end node at (20,200)
    // sized 60x40, nx is (50,80) and gives start (50,40), while p is (50,120) and gives end
    // (50,200).
    if (!c.bends.empty())
        p = pointof(c.bends.back());
    else if (c.exit)
        p = pointof(c.exit);
    else {
        p = boxof(c.n0);
        if (watchvcgbugs) errprintf(tx.immediate, c.n0->name, c.end->name);
    }
    nx = c.bends.empty() ? e : pointof(c.bends.front());
    if (debug) errprintf("Coords (first segment): (%f,%f)->(%f,%f)\n", x.x, x.y, nx.x, nx.y);
    bool ex = c.exit != nullptr, started = true;
    if (nx.y + nx.h < x.y) {
        // An exit node already lies at the side of n0, so its own coordinate is kept. Without one,
        // the start moves along the side to line up with the middle of the next point or box.
        setpt(&g->start, ex ? x.x : nx.x + nx.w / 2, x.y);
        setpair(g->angles[0], 0, -1);
    } else if (x.y + x.h < nx.y) {
        setpt(&g->start, ex ? x.x : nx.x + nx.w / 2, x.y + x.h);
        setpair(g->angles[0], 0, 1);
    } else if (x.x + x.w < nx.x) {
        setpt(&g->start, x.x + x.w, ex ? x.y : nx.y);
        setpair(g->angles[0], 0, 1);
    } else if (nx.x + nx.w < x.x) {
        setpt(&g->start, x.x, ex ? x.y : nx.y + nx.h / 2);
        setpair(g->angles[0], 0, 1);
    } else {
        started = false;
    }
    // A chain back to n0 without bends or exit compares the box with itself, so no side is found.
    // For an activity at (100,60) the arrow runs from (100,65) to (105,60).
    if (!started && c.end == c.n0 && flow) {
        // A loop of a data flow around its activity: a small corner arrow.
        setpt(&g->start, c.n0->x, c.n0->y + 5);
        setpt(&g->end, c.n0->x + 5, c.n0->y);
        setpairs(g, 1, 0, 0, 1);
        return true;
    }
    // A missing start side does not end the work: the end point is still computed, and the false
    // result is returned afterwards.
    if (!started) errprintf(tx.leaving, c.n0->name, c.end->name, c.n0->name);
    if (e.y + e.h < p.y) {
        setpt(&g->end, p.x + p.w / 2, e.y + e.h);
    } else if (p.y + p.h < e.y) {
        setpt(&g->end, p.x + p.w / 2, e.y);
    } else if (p.x + p.w < e.x) {
        setpt(&g->end, e.x, p.y + p.h / 2);
    } else if (e.x + e.w < p.x) {
        setpt(&g->end, e.x + e.w, p.y + p.h / 2);
    } else {
        errprintf(tx.entering, c.n0->name, c.end->name, c.end->name);
        return started;
    }
    setpair(g->angles[1], 0, -1);
    if (debug) errprintf("Result: (%f,%f)->(%f,%f)\n", g->start.x, g->start.y, g->end.x, g->end.y);
    return started;
}

// Appends through a pointer to the last link, so the points keep the order of the walk from source
// to target. If a point cannot be allocated, the list ends with those already made.
GfxArrowPt *bendlist(const Chain &c) {
    GfxArrowPt *first = nullptr, **tail = &first;
    for (TmpNode *b : c.bends) {
        GfxArrowPt *pt = newgfxarrowpt();
        if (!pt) break;
        setpt(&pt->pt, b->x, b->y);
        *tail = pt;
        tail = &pt->next;
    }
    return first;
}

}  // namespace

// Returns 0 when an arrow was built, 1 when the segment starts none, 2 for a broken chain, 3 when
// an end has no state and 4 when no transition could be made. Nothing is linked before all these
// checks have passed.
int leHandleTmpTrans(TmpLayout *l, TmpTrans *h, SChart *chart, State *S) {
    if (!h->source || !h->target) return 1;
    if (tracefunctions || httdebug)
        errprintf("leHandleTmpTrans(%s--->%s) type=%d #%d\n", h->source->name, h->target->name, h->kind, h->number);
    // The caller offers all segments, and those inside a chain start at an internal node.
    // Rejecting them here is what gives one arrow per chain, since the walk from the real start
    // covers them.
    if (isinternal(h->source)) return 1;
    Chain c;
    if (!walkchain(l, h, false, TRANSCHAIN, &c)) return 2;
    State *src = c.n0->state, *dst = c.end->state;
    if (!src || !dst) return 3;
    Transition *n = newtrans();
    if (!n) return 4;
    n->number = h->number;
    n->type = TT_STATE2STATE;
    n->source = src;
    n->target = dst;
    n->nextout = src->outtrans;
    src->outtrans = n;
    src->outcnt++;
    dst->incnt++;
    n->scope = S;
    n->nextscope = S->scopetrans;
    S->scopetrans = n;
    // The bend points are already fixed by the walk; chaingeometry adds the two end points. Its
    // result is not used, so an arrow without a proper side stays in the chart after its message.
    n->bendpts = bendlist(c);
    chaingeometry(c, &n->gfx, TRANSCHAIN, false, httdebug != 0);
    return 0;
}

int leHandleTmpFlow(TmpLayout *l, TmpTrans *h, AChart *chart, Activity *A) {
    if (!h->source || !h->target) {
        errprintf("\nleHandleTmpFlow(): unlinked tmptrans ignored\n");
        return 1;
    }
    // The number is how the label code finds the flow again, so a segment numbered 0 gets no
    // arrow.
    if (h->number == 0) {
        errprintf("\nleHandleTmpFlow(): unnumbered segment %s-->%s\n", h->source->name, h->target->name);
        return 1;
    }
    if (tracefunctions)
        errprintf("leHandleTmpFlow(%s--->%s) type=%d #%d\n", h->source->name, h->target->name, h->kind, h->number);
    if (isinternal(h->source)) return 1;
    printf("Starting at %s (%d,%d)\n", h->source->name, h->source->x, h->source->y);
    Chain c;
    if (!walkchain(l, h, true, FLOWCHAIN, &c)) return 2;
    Activity *src = c.n0->activity, *dst = c.end->activity;
    if (!src || !dst) return 3;
    DataFlow *n = newdataflow();
    if (!n) return 4;
    n->number = h->number;
    n->type = DF_ACT2ACT;
    n->source = src;
    n->target = dst;
    n->nextout = src->outflows;
    src->outflows = n;
    src->outcnt++;
    dst->incnt++;
    n->scope = A;
    n->nextscope = A->scopeflows;
    A->scopeflows = n;
    n->bendpts = bendlist(c);
    chaingeometry(c, &n->gfx, FLOWCHAIN, true, false);
    return 0;
}

// Split by kind as in the segment-wise version, but here many segments build nothing, because just
// those leaving a real node start a chain.
void leBuildTransitions(TmpLayout *l, SChart *schart, State *s, AChart *achart, Activity *a) {
    for (TmpTrans *t = l->edges; t; t = t->next) {
        if (t->kind == 1) {
            if (schart && s) leHandleTmpTrans(l, t, schart, s);
        } else if (achart && a) {
            leHandleTmpFlow(l, t, achart, a);
        }
    }
}

namespace {

// Label position at a corner node "_intle...": on the corner line.
bool cornerlabel(TmpTrans *seg, GfxPoint *pos) {
    // On false nothing has been written, and the caller places the label by its general rule.
    if (strncmp(seg->target->name, "_intle", 6) != 0) return false;
    int x;
    if (seg->source->y == seg->target->y) {
        x = seg->source->x < seg->target->x ? seg->source->x : seg->target->x;
        // On a horizontal segment the smaller x is used and also written into the node. With the
        // source at (40,90) and the target at (120,90), the label goes to (40,90) and the target
        // node moves to x = 40, which later readers of the layout will see. Arrows already built
        // do not move.
        seg->target->x = x;
    } else {
        x = seg->target->x;
    }
    setpt(pos, x, seg->target->y);
    return true;
}

// Needs the arrow alone and no segment: ends (50,40) and (230,100) give (140,70).
void midway(const Gfx1Obj &g, GfxPoint *pos) {
    setpt(pos, (g.start.x + g.end.x) / 2, (g.start.y + g.end.y) / 2);
}

}  // namespace

// Runs after leBuildTransitions, whose arrows join real nodes, so the source's outgoing list is
// the one place to search. Transitions without a label are positioned too; copylabel then copies
// nothing.
void leLayoutLabelsVCG(TmpLayout *l) {
    for (Transition *o = l->transitions; o; o = o->nextout) {
        if (tracefunctions) errprintf("leLayoutLabelsVCG(%s--->%s) (#%d)\n", transsource(o), transtarget(o), o->number);
        State *s = transsourcestate(o);
        Transition *n = s ? numbered(s->outtrans, o->number) : nullptr;
        if (!n) {
            errprintf("\nleLayoutLabelsVCG(): corresponding transition not found for trans #%d\n", o->number);
            continue;
        }
        // In mode 2 the label sits at the middle of the straight arrow. Other modes look for the
        // segment that the layouter marked as labelled, and without one the label is left out with
        // a message.
        if (junctionmode == 2) {
            midway(n->gfx, &n->labelpos);
        } else {
            TmpTrans *seg = labelsegment(l, o->number, 1);
            if (!seg || !seg->source || !seg->target) {
                errprintf("\nleLayoutLabelsVCG(): no label position for transition %s->%s, possible vcg bug\n",
                          transsource(o), transtarget(o));
                continue;
            }
            if (!cornerlabel(seg, &n->labelpos)) {
                GfxPoint a;
                double b;
                labelends(seg, n->gfx, &a, &b);
                // The shift is a fixed 50 here, whatever the source node's width.
                setpt(&n->labelpos, a.x - 50.0, (a.y + b) / 2);
            }
        }
        copylabel(n, o);
    }
    for (DataFlow *o = l->dataflows; o; o = o->nextout) {
        if (tracefunctions) errprintf("\nleLayoutLabelsVCG(%s--->%s)\n", flowsource(o), flowtarget(o));
        if (!flowlabel(o)) continue;
        Activity *s = flowsourceact(o);
        if (!s) continue;
        printf("Activity Statistics: Name %s, outcnt %d\n", s->name ? s->name : "", s->outcnt);
        DataFlow *n = nullptr;
        // Does the work of numbered(), written out so that each comparison can be traced.
        for (DataFlow *d = s->outflows; d; d = d->nextout) {
            printf("searching for %d, found %d\n", o->number, d->number);
            if (d->number == o->number) {
                n = d;
                break;
            }
        }
        if (!n) {
            errprintf("\nleLayoutLabelsVCG(): corresponding dataflow not found for flow #%d\n", o->number);
            continue;
        }
        if (junctionmode == 2) {
            midway(n->gfx, &n->labelpos);
        } else {
            TmpTrans *seg = labelsegment(l, o->number, 2);
            if (!seg || !seg->source || !seg->target) {
                errprintf("\nleLayoutLabelsVCG(): no label position for dataflow %s->%s, possible vcg bug\n",
                          flowsource(o), flowtarget(o));
                continue;
            }
            TmpNode *sn = seg->source, *tn = seg->target;
            printf("Label at segment %s(%d,%d)->%s(%d,%d) (#%d)\n", sn->name, sn->x, sn->y, tn->name, tn->x, tn->y,
                   o->number);
            if (!cornerlabel(seg, &n->labelpos)) {
                // When the real target ends before the internal source in x, the label goes 5 past
                // the target's far side, at the source's y. A target at x = 100 of width 80 and a
                // source at (300,150) give (185,150).
                if (!isinternal(tn) && isinternal(sn) && tn->x + tn->width < sn->x) {
                    setpt(&n->labelpos, tn->x + 5 + tn->width, sn->y);
                } else {
                    GfxPoint a;
                    double b;
                    labelends(seg, n->gfx, &a, &b);
                    // Unlike a transition's label, a flow's label keeps the x of the start and is
                    // not shifted.
                    setpt(&n->labelpos, a.x, (a.y + b) / 2);
                }
            }
            printf("labelpos: (%f,%f); mw=%f\n", n->labelpos.x, n->labelpos.y,
                   isinternal(sn) && sn->width ? double(sn->width) : 0.0);
        }
        copylabel(n, o);
    }
}
