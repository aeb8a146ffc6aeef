// Automatic layout: every composite state or activity, innermost first, is
// handed as a graph of its sons and arrows to the external graph layouter;
// the node positions of the result become the sons' boxes, and the arrows,
// bend points and label positions are rebuilt from the result's edge
// segments, one arrow per segment (junctionmode 0) or per chain (others).
// Chart tools only; not reentrant.
#pragma once

#include <cstdio>

struct SChart;
struct AChart;
struct State;
struct Activity;
struct TmpLayout;
struct TmpNode;
struct TmpTrans;

// Mode settings, 0 at start.
extern int layoutmode;    // input mode of maketmpnode/maketmptrans; a run sets 2
extern int junctionmode;  // 0 segment-wise, 1 chain-wise with bends, else chain-wise straight
extern int labelmode;     // not 0: no label nodes, no label placement
extern int scalemode;     // not 0: every state node 430 x 237
extern int numinternals;  // internal-node counter
// Trace switches.
extern int vcgdebug, tracefunctions, tracetransitions, watchvcgbugs;
extern int httdebug, htt2debug, htf2debug;

// The layouter command: WF_VCGLAYOUT, else the project's own wf_vcglayout.
const char *vcglayouter(void);

void layoutschart(SChart *chart);
void layoutachart(AChart *chart);
void layoutstate(SChart *chart, State *state);
void layoutactivity(AChart *chart, Activity *activity);
// One layouter run over the sons; the result or null.
TmpLayout *callvcgS(SChart *chart, State *state);
TmpLayout *callvcgA(AChart *chart, Activity *activity);

// Input side of the result reader.
void maketmpnode(TmpLayout *layout, const char *title, int x, int y, int width, int height,
                 const char *label);
TmpTrans *maketmptrans(TmpLayout *layout, const char *label, const char *source, const char *target,
                       int reversed);
// Reads the layouter's result file into layout; the number of records read,
// or -1 (message written) on a line it cannot read.
int readvcgresult(TmpLayout *layout, FILE *stream);

TmpNode *searchtmpnode(TmpLayout *layout, const char *title);
TmpTrans *searchtmptransfrom(TmpLayout *layout, const char *title);
TmpTrans *searchtmptransto(TmpLayout *layout, const char *title);
void freetmplayout(TmpLayout *layout);

// Collecting the old arrows and walking the segment chains.
void leCollectTransitions(TmpLayout *layout, State *state);
void leCollectDataFlows(TmpLayout *layout, Activity *activity);
int traversetmptrans(TmpLayout *layout);
TmpTrans *searchnexttmptransincycle(TmpLayout *layout, TmpTrans *segment);
TmpTrans *searchnexttmptransincycle2(TmpLayout *layout, TmpTrans *segment);

// Segment-wise rebuilding.
void leBuildTransitions2(TmpLayout *layout, SChart *schart, State *state, AChart *achart,
                         Activity *activity);
int leHandleTmpTrans2(TmpLayout *layout, TmpTrans *segment, SChart *chart, State *state);
int leHandleTmpFlow2(TmpLayout *layout, TmpTrans *segment, AChart *chart, Activity *activity);
void leLayoutLabelsVCG2(TmpLayout *layout, SChart *schart, AChart *achart);

// Chain-wise rebuilding.
void leBuildTransitions(TmpLayout *layout, SChart *schart, State *state, AChart *achart,
                        Activity *activity);
int leHandleTmpTrans(TmpLayout *layout, TmpTrans *segment, SChart *chart, State *state);
int leHandleTmpFlow(TmpLayout *layout, TmpTrans *segment, AChart *chart, Activity *activity);
void leLayoutLabelsVCG(TmpLayout *layout);

// Shared by the rebuilding units.
bool isinternal(const TmpNode *node);
bool isinttitle(const char *title);
