// Geometry transforms over small charts built in code.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "builders.h"
#include "capture.h"
#include "chartlib/geometry.h"

namespace {

// The second pair is a size, not a corner: the right edge lies at x + w. This is why a move must
// leave it alone while a scale must not.
void setbox(Gfx2Obj &b, double x, double y, double w, double h) {
    b.origin = {x, y};
    b.extent = {w, h};
}

// Derives the other points from the two ends, so results can be predicted: (110,100) to (200,120)
// gets its bend at (200,100) and its label at (110,120). The transition is pushed onto the front
// of the scope's list, which is how the transforms reach it; source and target stay unset.
Transition *scopedtrans(State *scope, double x0, double y0, double x1, double y1) {
    Transition *t = newtrans();
    t->gfx.start = {x0, y0};
    t->gfx.end = {x1, y1};
    t->labelpos = {x0, y1};
    GfxArrowPt *p = newgfxarrowpt();
    p->pt = {x1, y0};
    t->bendpts = p;
    t->scope = scope;
    t->nextscope = scope->scopetrans;
    scope->scopetrans = t;
    return t;
}

// TOP holds A and B, and A holds A1. Around them hangs one carrier for each sort of coordinate
// under test: boxes, a name position, a transition, a connector with two positions and an AND
// line. The line at y 120 halves A, which spans 20 to 220.
struct SmallChart {
    SChart *c = newschart();
    State *top, *a, *b, *a1;
    Transition *t;
    Connector *k;
    SmallChart() {
        top = addstate(c, nullptr, "TOP");
        a = addstate(c, top, "A");
        b = addstate(c, top, "B");
        a1 = addstate(c, a, "A1");
        setbox(c->box, 0, 0, 400, 400);
        setbox(top->box, 0, 0, 400, 400);
        setbox(a->box, 10, 20, 100, 200);
        setbox(b->box, 200, 20, 100, 200);
        setbox(a1->box, 20, 40, 50, 60);
        a->namepos = {15, 25};
        t = scopedtrans(top, 110, 100, 200, 120);
        k = addconn(c, a, "K", CN_JUNCTION);
        k->pos = k->pos2 = {30, 30};
        GfxAnd *line = newgfxand();
        line->line.start = {10, 120};
        line->line.end = {110, 120};
        a->andlines = line;
    }
};

TEST(Geometry, ScaleDividesEveryCoordinateOfTheChart) {
    SmallChart s;
    // The factors differ so that a mix-up of x and y shows: A's origin (10,20) becomes (5,5) and
    // its name position 25 / 4 = 6.25.
    scaleschart(s.c, 2, 4);
    EXPECT_DOUBLE_EQ(s.a->box.origin.x, 5);
    EXPECT_DOUBLE_EQ(s.a->box.origin.y, 5);
    EXPECT_DOUBLE_EQ(s.a->box.extent.x, 50);
    EXPECT_DOUBLE_EQ(s.a->box.extent.y, 50);
    EXPECT_DOUBLE_EQ(s.a1->box.extent.y, 15);
    EXPECT_DOUBLE_EQ(s.b->box.origin.x, 100);
    EXPECT_DOUBLE_EQ(s.c->box.extent.x, 200);
    EXPECT_DOUBLE_EQ(s.a->namepos.y, 6.25);
    EXPECT_DOUBLE_EQ(s.t->gfx.start.x, 55);
    EXPECT_DOUBLE_EQ(s.t->gfx.end.y, 30);
    EXPECT_DOUBLE_EQ(s.t->labelpos.y, 30);
    EXPECT_DOUBLE_EQ(s.t->bendpts->pt.x, 100);
    EXPECT_DOUBLE_EQ(s.k->pos.x, 15);
    EXPECT_DOUBLE_EQ(s.k->pos2.y, 7.5);
    EXPECT_DOUBLE_EQ(s.a->andlines->line.end.x, 55);
    EXPECT_DOUBLE_EQ(s.t->gfx.angles[0][0], 1.0);  // angles are no coordinates
}

// The offsets 7.5 and 3 are exact in binary, so the move back restores the old values without
// rounding.
TEST(Geometry, MoveShiftsOriginsButNotExtentsAndIsReversible) {
    SmallChart s;
    moveschart(s.c, 7.5, -3);
    EXPECT_DOUBLE_EQ(s.a->box.origin.x, 17.5);
    EXPECT_DOUBLE_EQ(s.a->box.origin.y, 17);
    EXPECT_DOUBLE_EQ(s.a->box.extent.x, 100);
    EXPECT_DOUBLE_EQ(s.a->box.extent.y, 200);
    EXPECT_DOUBLE_EQ(s.t->bendpts->pt.y, 97);
    moveschart(s.c, -7.5, 3);
    EXPECT_DOUBLE_EQ(s.a->box.origin.x, 10);
    EXPECT_DOUBLE_EQ(s.t->gfx.end.x, 200);
    EXPECT_DOUBLE_EQ(s.k->pos.y, 30);
}

TEST(Geometry, UndefinedCoordinatesStayUndefined) {
    SmallChart s;
    initgfx2obj(&s.b->box);
    // Definedness is decided per coordinate: x becomes 50 / 2 + 5 = 30 while y keeps the marker.
    // Calculating with the marker would turn it into an ordinary looking position.
    s.b->namepos = {50, GFX_UNDEF};
    scaleschart(s.c, 2, 2);
    moveschart(s.c, 5, 5);
    EXPECT_EQ(s.b->box.origin.x, GFX_UNDEF);
    EXPECT_EQ(s.b->box.extent.y, GFX_UNDEF);
    EXPECT_DOUBLE_EQ(s.b->namepos.x, 30);
    EXPECT_EQ(s.b->namepos.y, GFX_UNDEF);
}

// With flag 0 the state and its sons move, so A1 goes from 20 to 21 and B stays at 200. With flag
// 1 the siblings follow too, and B reaches 201.
TEST(Geometry, SiblingFlagCoversSiblingsNotSons) {
    SmallChart s;
    movestate(s.a, 1, 1, 0);
    EXPECT_DOUBLE_EQ(s.a->box.origin.x, 11);
    EXPECT_DOUBLE_EQ(s.a1->box.origin.x, 21);  // son follows
    EXPECT_DOUBLE_EQ(s.b->box.origin.x, 200);  // sibling does not
    movestate(s.a, 1, 1, 1);
    EXPECT_DOUBLE_EQ(s.b->box.origin.x, 201);
}

TEST(Geometry, HostStateTransitionsFollowAnInsertedChart) {
    SmallChart s;
    SChart host;
    initschart(&host);
    // h is not entered in any chart, so its transition can be reached only through hoststate.
    // Insertion hands the root's transitions to the host state, and moving the sub-chart has to
    // take them along.
    State *h = newstate();
    Transition *ht = scopedtrans(h, 0, 0, 10, 10);
    s.c->hoststate = h;
    moveschart(s.c, 1, 2);
    EXPECT_DOUBLE_EQ(ht->gfx.end.y, 12);
}

TEST(Geometry, ActivityChartTransformsFlowsAndConnectors) {
    AChart *c = newachart();
    Activity *top = addact(c, nullptr, "TOP");
    Activity *a = addact(c, top, "A");
    Activity *b = addact(c, a, "B");
    setbox(a->box, 100, 100, 50, 50);
    setbox(b->box, 110, 110, 10, 10);
    DataFlow *f = newdataflow();
    f->gfx.start = {100, 100};
    f->labelpos = {120, 120};
    a->scopeflows = f;
    ActConnector *k = newachartconn();
    k->pos = {140, 140};
    a->connectors = k;
    scaleachart(c, 2, 2);
    EXPECT_DOUBLE_EQ(a->box.extent.x, 25);
    EXPECT_DOUBLE_EQ(b->box.origin.y, 55);
    EXPECT_DOUBLE_EQ(f->gfx.start.x, 50);
    EXPECT_DOUBLE_EQ(f->labelpos.x, 60);
    EXPECT_DOUBLE_EQ(k->pos.x, 70);
    // Flag 1 covers siblings but not the parent: B goes from 55 to 60 and A, which contains it,
    // stays at 50.
    moveactivity(b, 5, 5, 1);
    EXPECT_DOUBLE_EQ(b->box.origin.x, 60);
    EXPECT_DOUBLE_EQ(a->box.origin.x, 50);
}

// Scaling divides, so zero and infinity are as unusable as NaN; for a move, zero is fine. One bad
// value of the pair is enough to refuse the whole call: with (2, NaN) the x values are not halved
// either.
TEST(Geometry, BadFactorsChangeNothingAndWarn) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        bool move;
        double fx, fy;
    } cases[] = {{false, 0, 1}, {false, 1, 0}, {false, inf, 1}, {false, 2, nan},
                 {true, inf, 0}, {true, 0, nan}, {true, -inf, 1}};
    for (const Case &k : cases) {
        // A new chart for every case, so that damage done by one case cannot hide in the next.
        SmallChart s;
        ErrCapture err;
        if (k.move)
            moveschart(s.c, k.fx, k.fy);
        else
            scaleschart(s.c, k.fx, k.fy);
        EXPECT_DOUBLE_EQ(s.a->box.origin.x, 10);
        EXPECT_DOUBLE_EQ(s.a->box.extent.y, 200);
        EXPECT_DOUBLE_EQ(s.t->gfx.start.x, 110);
        EXPECT_NE(err.text().find(k.move ? "moveschart(): bad offset" : "scaleschart(): bad factor"),
                  std::string::npos)
            << err.text();
    }
    SmallChart s;
    ErrCapture err;
    moveschart(s.c, 0, 0);  // a zero offset is an ordinary move
    EXPECT_EQ(err.text(), "");
}

}  // namespace
