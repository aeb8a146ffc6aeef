// Block readers of the chart files.  Each is called after the block's
// keyword line with the chart being read and the open stream, reads up to
// the block's end line through the line buffers of lineread.h and returns 1
// (read) or 0 (failed; the load stops).
#pragma once

#include <cstdio>

struct Chart;
struct Arrow;
struct State;
struct Activity;
struct Item;

// Block counters over all files the process reads; some also number the
// records they count.
extern int schartnum, achartnum, mchartnum;
extern int statenum, arrownum, connnum;
extern int actarrownum, actconnnum, activitynum, modulenum;
extern int eventnum, condnum, dinum, infoflownum;
extern int reactionnum, labelnum, minispecnum;
extern int occurrencenum, notenum;
extern int transnum;

// Chart head and data items (blocks.cc).  readchartblock fills a bare Chart
// head that the driver copies into the chart record of the right type.
int readchartblock(Chart *head, FILE *stream);
int readeventblock(Chart *chart, FILE *stream);
int readconditionblock(Chart *chart, FILE *stream);
int readdataitemblock(Chart *chart, FILE *stream);
int readinfoflowblock(Chart *chart, FILE *stream);
int readnoteblock(Chart *chart, FILE *stream);
int readaoblock(Chart *chart, FILE *stream);
// The parsed definition, or null (empty block, failure).
Item *readdefinitionblock(FILE *stream, const char *condname);

// Statechart blocks (stateblocks.cc).
int readstateblock(Chart *chart, FILE *stream);
int readarrowblock(Chart *chart, FILE *stream);
int readconnectorblock(Chart *chart, FILE *stream);
int readstaticreactionblock(State *state, FILE *stream);
int readlabelblock(FILE *stream, Arrow *arrow);

// Activity-chart and module-chart blocks (actblocks.cc).
int readactarrowblock(Chart *chart, FILE *stream);
int readactconnectorblock(Chart *chart, FILE *stream);
int readactivityblock(Chart *chart, FILE *stream);
int readmoduleblock(Chart *chart, FILE *stream);
int readactlabelblock(FILE *stream, Arrow *arrow);
int readminispecblock(Activity *activity, FILE *stream);
int readactnoteblock(Chart *chart, Activity *activity, FILE *stream);
