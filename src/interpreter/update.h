// Update phase: pending status bits and values become current, status and
// change flags are recomputed, deferred hooks and entering and exiting
// reactions run.
#pragma once

struct Activity;
struct AChart;
struct Chart;
struct Dataitem;
struct SChart;
struct State;

void siUpdate(Chart *chart);
void siUpdateStates(SChart *s);
void siUpdateState(State *st);
void siUpdateActivities(AChart *a);
void siUpdateActivity(Activity *act);
void siUpdateDataItems(Chart *chart);
void siUpdateDataItem(Dataitem *d);
void siHandleEnteringReactions(State *st);
void siHandleExitingReactions(State *st);

// New status from the old one and the pending bits (states and activities).
int siNewStatus(int status, int pending);
