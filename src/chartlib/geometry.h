// Geometry transforms: scale or move the drawing coordinates of one chart
// element, of an element's subtree, or of a whole chart.  Scaling divides
// (a factor of 2 halves); moving adds.  A coordinate equal to GFX_UNDEF is
// never touched.  A scale factor that is zero, infinite or not a number, and
// a move offset that is infinite or not a number, change nothing and warn.
// With withsiblings set, the element's following siblings are transformed
// too; sons and their siblings always are.
#pragma once

struct SChart;
struct AChart;
struct State;
struct Activity;
struct Transition;
struct Connector;

void scaletrans(Transition *t, double sx, double sy);  // via nextscope
void movetrans(Transition *t, double dx, double dy);
void scaleconnector(Connector *c, double sx, double sy);  // via next
void moveconnector(Connector *c, double dx, double dy);
void scalestate(State *s, double sx, double sy, int withsiblings);
void movestate(State *s, double dx, double dy, int withsiblings);
void scaleactivity(Activity *a, double sx, double sy, int withsiblings);
void moveactivity(Activity *a, double dx, double dy, int withsiblings);
void scaleschart(SChart *c, double sx, double sy);
void moveschart(SChart *c, double dx, double dy);
void scaleachart(AChart *c, double sx, double sy);
void moveachart(AChart *c, double dx, double dy);
