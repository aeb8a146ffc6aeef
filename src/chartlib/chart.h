// Chart records, statechart side: the common chart head, statecharts,
// states, transitions, raw arrows, connectors, level lists and the small
// records both chart kinds share.  Records are plain structures linked by
// pointers, made by new...() on the tagged allocator (tag "structs") and
// released by Free...() (tag "free").  Texts are owned copies; "owned" lists
// are released with their record, everything else is a reference.
#pragma once

#include <cstdint>

struct Item;
struct Activity;
struct Module;
struct Dataitem;
struct LongIdent;
struct SChart;
struct AChart;
struct MChart;
struct siActivityCode;
struct State;
struct Transition;
struct Connector;

// Marks a coordinate that is not defined; geometry code leaves it alone.
#define GFX_UNDEF (-1000000.0)

// ChartType
enum { CT_STATECHART = 1, CT_ACTIVITY_CHART = 2, CT_MODULE_CHART = 3 };
// ChartUsage
enum { CU_REGULAR = 1, CU_GENERIC = 2 };
// ChartFlags (bits)
enum { CF_LAYOUT = 2, CF_FROMFILE = 4 };
// StateType
enum { ST_AND = 1, ST_OR = 2, ST_BASIC = 4, ST_DIAGRAM = 8 };
// StateFlags (bits; GENERIC and OFFPAGE also on activities)
enum { SF_GENERIC = 2, SF_OFFPAGE = 4, SF_CONTROL = 8 };
// StatusBits (states and activities)
enum { SB_ACTIVE = 1, SB_ENTERED = 2, SB_EXITED = 4, SB_CHANGED = 8 };
// TransitionType
enum {
    TT_STATE2STATE = 1, TT_STATE2CONN = 2, TT_CONN2STATE = 4, TT_CONN2CONN = 8,
    TT_DEFAULT = 16, TT_TERMINATION = 32, TT_OTHERWISE = 64
};
// ArrowKind
enum { AK_TRANSITION = 1, AK_DATA_FLOW = 2 };
// ConnectorType (activity charts use only DIAGRAM and JUNCTION)
enum {
    CN_DEFAULT = 1, CN_TERMINATION = 2, CN_JOINT = 3, CN_CONDITION = 4,
    CN_DIAGRAM = 5, CN_JUNCTION = 6, CN_SELECTION = 7
};
// ParamKind, same code space as DataitemKind
enum { PK_CONDITION = 1, PK_EVENT = 2, PK_DATA_ITEM = 8, PK_ACTIVITY = 9, PK_STATE = 10 };
// ParamMode
enum { PM_IN = 1, PM_OUT = 2, PM_INOUT = 3 };

struct GfxPoint {
    double x, y;
};

// A line or an arrow: start, end and the two "angles" pairs.
struct Gfx1Obj {
    GfxPoint start;
    GfxPoint end;
    double angles[2][2];
};

// A box: origin (smallest x and y) and extent (width, height).
struct Gfx2Obj {
    GfxPoint origin;
    GfxPoint extent;
};

struct GfxAnd {  // separator line of an AND state
    GfxAnd *next;
    Gfx1Obj line;
};

struct GfxArrowPt {  // bend point, source to target
    GfxArrowPt *next;
    GfxPoint pt;
};

// Interpreter hook.  The interpreter makes them; the chart owns the lists.
typedef int (*siHookFunc)(void *element, int32_t arg);
struct siHook {
    siHook *next;
    siHookFunc function;
    int32_t argument;
    int mode;  // bits 0-1: 1 deferred, 2 immediate; bits 2-3: 4 item, 8 chart-wide
    int type;  // 2 enter, 4 exit, 16 start, 32 stop, 256 data item change
};

struct GenParam {  // formal parameter of a generic chart
    GenParam *next;
    char *name;
    int kind;  // ParamKind
    int mode;  // ParamMode
};

struct Binding {  // actual parameter of a generic instance
    Binding *next;
    char *formal;
    int kind;  // ParamKind
    char *actual;
};

struct StaticReaction {
    StaticReaction *next;
    Item *event;
    Item *cond;
    Item *action;
};

struct SimInTrans {
    SimInTrans *next;
    char *eventtext;
    char *condtext;
    char *actiontext;
    Item *event;
    Item *cond;
    Item *action;
};

struct SimOutTrans {
    SimOutTrans *next;
    char *eventtext;
    char *condtext;
    char *actiontext;
    Item *event;
    Item *cond;
    Item *action;
};

// Common head of every chart.  SChart, AChart and MChart derive from it, so
// each of them is usable wherever a Chart * is expected.
struct Chart {
    char *name;
    char *created;
    char *creator;
    char *modified;
    Chart *next;          // next chart of the parent's sub-chart list
    Chart *subcharts;     // first sub-chart, continued through next
    Chart *parent;        // searched after this chart's data items; never set here
    Dataitem *dataitems;  // owned, sorted by name
    int type;             // ChartType; 0 for a bare Chart
    int usage;            // ChartUsage
    int flags;            // ChartFlags
    Gfx2Obj box;
    GenParam *genparams;  // owned, newest first
    LongIdent *longids;   // owned identifier pairs of this chart
    int longidcnt;
    siHook *hooks;        // owned chart-wide hooks
};

struct StateLevel {
    StateLevel *next;  // deeper
    StateLevel *prev;  // shallower
    State *first;      // continued through State::nextdepth
    int depth;
};

struct ConnLevel {  // its place in the list is its depth
    ConnLevel *next;
    ConnLevel *prev;
    Connector *first;  // continued through Connector::nextdepth
};

struct Arrow {  // as read, before it becomes a Transition or a DataFlow
    Arrow *next;
    char *source;
    char *target;
    int kind;  // ArrowKind
    int number;
    char *label;
    char *eventtext;
    char *condtext;
    char *actiontext;
    int visited;
    Gfx1Obj gfx;
    GfxPoint labelpos;
    GfxArrowPt *bendpts;  // owned until handed over
    Item *event;
    Item *cond;
    Item *action;
};

struct SChart : Chart {
    State *topstate;         // the DIAGRAM state; owns the state tree
    StateLevel *statelevels; // owned, depth 0 first
    ConnLevel *connlevels;   // owned, depth 0 first
    Arrow *arrows;           // owned raw arrows
    State *waiting;          // states waiting for their parent, via next
    State *hoststate;        // state this chart was inserted into
    int transcnt;
    int conncnt;
    Chart *ctrlchart;        // activity chart holding the control activity
    Activity *ctrlactivity;
};

struct State {
    char *name;
    char *subchartname;
    State *son;
    union {
        State *parent;
        char *parentname;  // owned copy while the state waits for its parent
    };
    State *next;        // sibling; also links the chart's waiting states
    State *nextdepth;
    State *prevdepth;
    State *defaultson;
    Transition *defaulttrans;
    Transition *scopetrans;   // owned, via Transition::nextscope
    Transition *outtrans;     // via Transition::nextout
    Connector *connectors;    // owned
    int type;                 // StateType
    int depth;
    int number;
    Chart *subchart;
    SChart *homechart;
    char *srtext;             // static reactions as read
    SimInTrans *simin;        // owned
    SimOutTrans *simout;      // owned
    int incnt;
    int outcnt;
    Activity *activity;       // corresponding activity (X_S -> X_ACT)
    Module *role;
    Gfx2Obj box;
    GfxPoint namepos;
    GfxAnd *andlines;         // owned
    int flags;                // StateFlags
    StaticReaction *statreacts;  // owned
    Binding *bindings;        // owned
    int status;               // StatusBits
    int pstatus;              // pending StatusBits
    State *activeson;
    siHook *hooks;            // owned
};

struct Transition {
    void *source;      // State or Connector, as type says
    void *target;
    State *scope;      // owner
    Transition *nextout;
    Transition *nextscope;
    int type;          // TransitionType
    int number;
    Gfx1Obj gfx;
    GfxPoint labelpos;
    GfxArrowPt *bendpts;  // owned
    Item *event;          // owned trees
    Item *cond;
    Item *action;
    char *eventtext;
    char *condtext;
    char *actiontext;
};

struct Connector {
    char *name;
    State *parent;
    Connector *next;
    Connector *nextdepth;
    Connector *prevdepth;
    int type;   // ConnectorType
    int depth;
    int number;
    Transition *outtrans;  // via Transition::nextout
    char *diaglabel;
    GfxPoint pos;
    GfxPoint pos2;
};

// Constructors: the record with its defaults, or null after the
// out-of-memory message.
Chart *newchart(void);
SChart *newschart(void);
State *newstate(void);
Transition *newtrans(void);
Arrow *newarrow(void);
Connector *newconnector(void);
StateLevel *newstatelevel(void);
ConnLevel *newconnlevel(void);
StaticReaction *newstatreact(void);
Binding *newbinding(void);
GenParam *newgenparam(void);
GfxAnd *newgfxand(void);
GfxArrowPt *newgfxarrowpt(void);
SimInTrans *newsimintrans(void);
SimOutTrans *newsimouttrans(void);

void initchart(Chart *c);
void initschart(SChart *c);
void _initstate(State *s);
void inittrans(Transition *t);
void initarrow(Arrow *a);
void initconnector(Connector *c);
void initstatelevel(StateLevel *l);
void initconnlevel(ConnLevel *l);
void initstatreact(StaticReaction *r);
void initbinding(Binding *b);
void initgenparam(GenParam *g);
void initgfxand(GfxAnd *g);
void initgfxarrowpt(GfxArrowPt *g);
void initgfxpoint(GfxPoint *p);
void initgfx1obj(Gfx1Obj *g);
void initgfx2obj(Gfx2Obj *g);
void initsimintrans(SimInTrans *s);
void initsimouttrans(SimOutTrans *s);

// Destructors: the record and all it owns.  Callers pass non-null records.
void FreeChart(Chart *c);
void FreeSChart(SChart *c);  // the statechart parts, not the record
void FreeState(State *s);
void FreeTransition(Transition *t);
void FreeArrow(Arrow *a);
void FreeConnector(Connector *c);
void FreeStateLevel(StateLevel *l);
void FreeConnLevel(ConnLevel *l);
void FreeStaticReaction(StaticReaction *r);
void FreeBinding(Binding *b);
void FreeGenParam(GenParam *g);
void FreeGfxAnd(GfxAnd *g);
void FreeGfxArrowPt(GfxArrowPt *g);
void FreeHook(siHook *h);
void FreeSimInTrans(SimInTrans *s);
void FreeSimOutTrans(SimOutTrans *s);
