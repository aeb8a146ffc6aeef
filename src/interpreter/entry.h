// Entering and exiting states, starting and stopping activities.  They write
// pending status bits; the next update phase makes them current.
#pragma once

struct Activity;
struct State;

void siEnterState(State *st);
void siExitState(State *st);
void siStartActivity(Activity *act);
void siStopActivity(Activity *act);
