// Geometry transforms.  Scale and move share one set of walkers; the
// operation travels with them as a small record, so every element kind is
// covered by a single piece of code for both.
#include "chartlib/geometry.h"

#include <cmath>

#include "chartlib/activity.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"

namespace {

struct Xf {
    bool move;  // add (dx, dy); else divide by (sx, sy)
    double fx, fy;
};

const char kBadFactor[] = "\n%s(): bad %s (%g, %g) ignored\n";

// A factor that would wreck the coordinates: a scale by 0, inf or NaN, or
// a move by inf or NaN.
bool xfok(const Xf &xf, const char *who) {
    bool ok = std::isfinite(xf.fx) && std::isfinite(xf.fy) &&
              (xf.move || (xf.fx != 0.0 && xf.fy != 0.0));
    if (!ok) errprintf(kBadFactor, who, xf.move ? "offset" : "factor", xf.fx, xf.fy);
    return ok;
}

inline void xfcoord(double &v, double f, bool move) {
    if (v == GFX_UNDEF) return;
    if (move)
        v += f;
    else
        v /= f;
}

void xfpoint(GfxPoint &p, const Xf &xf) {
    xfcoord(p.x, xf.fx, xf.move);
    xfcoord(p.y, xf.fy, xf.move);
}

void xf1obj(Gfx1Obj &g, const Xf &xf) {
    xfpoint(g.start, xf);
    xfpoint(g.end, xf);
}

// Moving a box shifts its origin only; scaling also scales its extent.
void xf2obj(Gfx2Obj &g, const Xf &xf) {
    xfpoint(g.origin, xf);
    if (!xf.move) xfpoint(g.extent, xf);
}

void xfbends(GfxArrowPt *p, const Xf &xf) {
    for (; p; p = p->next) xfpoint(p->pt, xf);
}

void xfandlines(GfxAnd *a, const Xf &xf) {
    for (; a; a = a->next) xf1obj(a->line, xf);
}

void xftrans(Transition *t, const Xf &xf) {
    for (; t; t = t->nextscope) {
        xf1obj(t->gfx, xf);
        xfpoint(t->labelpos, xf);
        xfbends(t->bendpts, xf);
    }
}

void xfconn(Connector *c, const Xf &xf) {
    for (; c; c = c->next) {
        xfpoint(c->pos, xf);
        xfpoint(c->pos2, xf);
    }
}

void xfactconn(ActConnector *c, const Xf &xf) {
    for (; c; c = c->next) {
        xfpoint(c->pos, xf);
        xfpoint(c->pos2, xf);
    }
}

void xfflows(DataFlow *d, const Xf &xf) {
    for (; d; d = d->nextscope) {
        xf1obj(d->gfx, xf);
        xfpoint(d->labelpos, xf);
        xfbends(d->bendpts, xf);
    }
}

// Siblings by loop, sons by recursion: the recursion is as deep as the tree.
void xfstate(State *s, const Xf &xf, bool withsiblings) {
    for (; s; s = withsiblings ? s->next : nullptr) {
        xf2obj(s->box, xf);
        xfpoint(s->namepos, xf);
        xftrans(s->scopetrans, xf);
        xfconn(s->connectors, xf);
        xfandlines(s->andlines, xf);
        xfstate(s->son, xf, true);
    }
}

void xfactivity(Activity *a, const Xf &xf, bool withsiblings) {
    for (; a; a = withsiblings ? a->next : nullptr) {
        xf2obj(a->box, xf);
        xfpoint(a->namepos, xf);
        xfflows(a->scopeflows, xf);
        xfactconn(a->connectors, xf);
        xfactivity(a->son, xf, true);
    }
}

void xfschart(SChart *c, const Xf &xf) {
    if (!c) return;
    xf2obj(c->box, xf);
    xfstate(c->topstate, xf, true);
    if (c->hoststate) xftrans(c->hoststate->scopetrans, xf);
}

void xfachart(AChart *c, const Xf &xf) {
    if (!c) return;
    xf2obj(c->box, xf);
    xfactivity(c->topact, xf, true);
}

}  // namespace

// Each entry point checks its factors once and walks unchecked.
template <class T, class W>
static void apply(bool move, const char *who, double fx, double fy, T *rec, W walk) {
    Xf xf{move, fx, fy};
    if (xfok(xf, who)) walk(rec, xf);
}

void scaletrans(Transition *t, double sx, double sy) { apply(false, "scaletrans", sx, sy, t, xftrans); }
void movetrans(Transition *t, double dx, double dy) { apply(true, "movetrans", dx, dy, t, xftrans); }
void scaleconnector(Connector *c, double sx, double sy) { apply(false, "scaleconnector", sx, sy, c, xfconn); }
void moveconnector(Connector *c, double dx, double dy) { apply(true, "moveconnector", dx, dy, c, xfconn); }
void scaleschart(SChart *c, double sx, double sy) { apply(false, "scaleschart", sx, sy, c, xfschart); }
void moveschart(SChart *c, double dx, double dy) { apply(true, "moveschart", dx, dy, c, xfschart); }
void scaleachart(AChart *c, double sx, double sy) { apply(false, "scaleachart", sx, sy, c, xfachart); }
void moveachart(AChart *c, double dx, double dy) { apply(true, "moveachart", dx, dy, c, xfachart); }

void scalestate(State *s, double sx, double sy, int w) {
    apply(false, "scalestate", sx, sy, s, [w](State *r, const Xf &xf) { xfstate(r, xf, w != 0); });
}
void movestate(State *s, double dx, double dy, int w) {
    apply(true, "movestate", dx, dy, s, [w](State *r, const Xf &xf) { xfstate(r, xf, w != 0); });
}
void scaleactivity(Activity *a, double sx, double sy, int w) {
    apply(false, "scaleactivity", sx, sy, a, [w](Activity *r, const Xf &xf) { xfactivity(r, xf, w != 0); });
}
void moveactivity(Activity *a, double dx, double dy, int w) {
    apply(true, "moveactivity", dx, dy, a, [w](Activity *r, const Xf &xf) { xfactivity(r, xf, w != 0); });
}
