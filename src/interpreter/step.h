// Step phase: transitions, static reactions and actions of the active states.
#pragma once

struct Item;
struct StaticReaction;
struct State;
struct Transition;

// Exit status when two transitions of one state are enabled at once.
enum { SI_EXIT_NONDETERMINISM = 88 };

void siHandleState(State *st);
int siCheck4ND(State *st);
void siHandleTransition(Transition *t);
void siHandleStaticReactions(StaticReaction *sr);
void siHandleStaticReaction(StaticReaction *sr);
void siDoActions(Item *item);
