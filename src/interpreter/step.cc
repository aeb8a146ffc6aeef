/*
 * Runs the step phase: walks from a state down through its active descendants, fires enabled
 * transitions and static reactions, and executes their actions. An outer state's transitions are
 * handled before its sons, so leaving the outer state takes precedence over anything inside it.
 * Effects on data items go through the setters and stay pending until the update phase.
 * siDoActions interprets the action lists of transitions and reactions alike, and is re-entered
 * for the branches of an IF.
 */
#include "interpreter/step.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "chartlib/activity.h"
#include "chartlib/alloc.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/item.h"
#include "interpreter/entry.h"
#include "interpreter/eval.h"
#include "interpreter/init.h"
#include "interpreter/setters.h"
#include "interpreter/trace.h"

// Enabled: event value AND condition value; both are always evaluated.
static int enabled(Item *event, Item *cond) {
    // A missing event or condition counts as 1, so a transition with neither is enabled whenever
    // it is tested. As ev is 0 or 1, the result is also 0 or 1.
    int ev = event ? (siEvalEvents(event) & 1) : 1;
    int cv = cond ? siEvalConditions(cond) : 1;
    return ev & cv;
}

void siHandleState(State *st) {
    if (siCheck4ND(st)) {
        // A run that cannot go on deterministically must not look like a
        // normal end.  _exit: the engine thread must not run the process's
        // destructors under the ORB's other threads.
        fflush(nullptr);
        // _exit does not flush stdio buffers; without the fflush before it the last messages could
        // be lost.
        _exit(SI_EXIT_NONDETERMINISM);
    }
    if (st->outtrans) siHandleTransition(st->outtrans);
    // The mark is in pstatus because status keeps its old bits until the update phase. Without
    // this return, the sons and static reactions of a state that was just left would still run.
    if (st->pstatus & SB_EXITED) return;  // left in this step
    if (st->type == ST_AND) {
        // The sons of an AND state are active together, so each one is handled; an OR state
        // follows activeson alone.
        for (State *son = st->son; son; son = son->next) {
            if (son->status & SB_ACTIVE)
                siHandleState(son);
            else
                errprintf("\nsiHandleState(%s): nonactive son %s found for AND state\n",
                          siStr(st->name), siStr(son->name));
        }
    } else if (st->type == ST_OR) {
        if (st->activeson)
            siHandleState(st->activeson);
        else
            errprintf("\nsiHandleState(%s): no active son for OR state\n", siStr(st->name));
    }
    // Reached when this state's own transitions have not left it. Its sons have already been
    // handled by now.
    if (st->statreacts) siHandleStaticReactions(st->statreacts);
}

// Only counts, fires nothing: no or one enabled transition gives 0, two or more give 1. The check
// must come before siHandleTransition, which would fire each enabled transition it meets in the
// list. Every transition type counts, also one that merely has an action.
int siCheck4ND(State *st) {
    int count = 0;
    for (Transition *t = st->outtrans; t; t = t->nextout)
        if (enabled(t->event, t->cond)) count++;
    if (count < 2) return 0;
    errprintf("\nsiCheck4ND(%s): non-determinism detected, can't continue execution\n",
              siStr(st->name));
    return 1;
}

static void terminate(Transition *t) {
    auto *source = static_cast<State *>(t->source);
    SChart *home = source->homechart;
    if (!home) {
        errprintf("\nsiHandleTransition(): home chart not found for state %s\n",
                  siStr(source->name));
        return;
    }
    // Exits the states from the top-level one down before the activity is stopped. The linkage
    // checks that follow can still end the function, and then the states have been left but no
    // activity is stopped.
    if (home->topstate && home->topstate->son) siExitState(home->topstate->son);
    if (!home->ctrlactivity) {
        errprintf("\nsiHandleTransition(): home activity not found for state %s, can't terminate\n",
                  siStr(source->name));
        return;
    }
    if (!home->ctrlactivity->parent) {
        errprintf("\nsiHandleTransition(): activity linkage error\n");
        return;
    }
    // The control activity runs this chart on behalf of its parent, so termination stops the
    // parent.
    siStopActivity(home->ctrlactivity->parent);
}

// Takes the head of a list and follows nextout itself; passing a transition from the middle
// handles that one and those behind it.
void siHandleTransition(Transition *t) {
    for (; t; t = t->nextout) {
        if (!enabled(t->event, t->cond)) continue;
        // Types compare for equality: an OTHERWISE transition only acts.
        switch (t->type) {
        case TT_STATE2STATE:
            siExitState(static_cast<State *>(t->source));
            // Entry follows exit so that a transition back to its own source leaves the state
            // first and then enters it again.
            siEnterState(static_cast<State *>(t->target));
            break;
        case TT_STATE2CONN:
            siExitState(static_cast<State *>(t->source));
            break;
        case TT_TERMINATION:
            terminate(t);
            break;
        default:
            break;
        }
        // Runs after the change of state, and for every type, including those that the switch
        // leaves to default.
        if (t->action) siDoActions(t->action);
    }
}

void siHandleStaticReactions(StaticReaction *sr) {
    for (; sr; sr = sr->next) siHandleStaticReaction(sr);
}

void siHandleStaticReaction(StaticReaction *sr) {
    // Testing the action first saves evaluating event and condition for a reaction that has
    // nothing to do.
    if (sr->action && enabled(sr->event, sr->cond)) siDoActions(sr->action);
}

// For an assignment of 3 to x, the first son is the identifier x with its data item in ref, and
// that son's next is the expression 3. Each failed check gives a message and leaves the item
// unwritten.
static void assign(Item *item) {
    Item *left = item->son;
    if (!left) {
        errprintf("\nsiDoAction(): missing dataitem in ASSIGN operator\n");
        return;
    }
    if (left->type != IT_BASIC || left->subtype != IST_IDENT) {
        errprintf("\nsiDoAction(): can't assign to non-dataitem\n");
        return;
    }
    auto *d = static_cast<Dataitem *>(left->ref);
    Item *right = left->next;
    if (!right) {
        errprintf("\nsiDoAction(): no target expression to assign to %s\n",
                  siStr(d ? d->name : left->text));
        return;
    }
    if (!d) {
        errprintf("\nsiDoAction(): missing argument link for dataitem %s\n", siStr(left->text));
        return;
    }
    // Conditions are not assigned here; they change through IST_TR_ACT and IST_FS_ACT.
    if (d->kind == DK_INTEGER) {
        siSetInteger(d, siEvaluateIntegerExpression(right));
    } else if (d->kind == DK_STRING) {
        char *text = siEvaluateStringExpression(right);
        siSetString(d, text);  // a null text is only counted there
        // The evaluated text belongs to this function, and siSetString does not take it over.
        if (text) Free("interpret", &text, __LINE__);
    } else {
        errprintf("\nsiDoAction(): unsupported dataitem type %d in ASSIGN operator\n", d->kind);
    }
}

// The sons of an IF are the condition, the THEN holder and, where there is one, the ELSE holder,
// linked by next. A false condition without an ELSE holder does nothing.
static void ifaction(Item *item) {
    Item *cond = item->son;
    if (!cond) {
        errprintf("\nsiDoActions(): missing condition in IF expression\n");
        return;
    }
    Item *thenpart = cond->next;
    if (!thenpart) {
        errprintf("\nsiDoActions(): missing action part in IF expression\n");
        return;
    }
    if (siEvalConditions(cond))
        siDoActions(thenpart);
    else if (thenpart->next)
        siDoActions(thenpart->next);
}

// Data item of a generate, tr! or fs! action; null after a message.
static Dataitem *actiondata(Item *item) {
    if (!item->ref)
        errprintf("\nsiDoActions(): missing argument link for dataitem %s\n", siStr(item->text));
    return static_cast<Dataitem *>(item->ref);
}

static Activity *actionactivity(Item *item) {
    if (!item->ref)
        errprintf("\nsiDoActions(): missing argument link for activity %s\n", siStr(item->text));
    return static_cast<Activity *>(item->ref);
}

// Runs the items in list order. An item that cannot be run gives a message and the loop goes on
// with the next.
void siDoActions(Item *item) {
    for (; item; item = item->next) {
        if (item->type != IT_BASIC) {
            errprintf("\nsiDoActions(): non-basic item in action expression ignored\n");
            continue;
        }
        switch (item->subtype) {
        case IST_IDENT:
            // An identifier alone as an action means generating that event; siGenerate reports an
            // item of another kind.
            if (Dataitem *d = actiondata(item)) siGenerate(d);
            break;
        case IST_ST_ACT:
            if (Activity *a = actionactivity(item)) siStartActivity(a);
            break;
        case IST_SP_ACT:
            if (Activity *a = actionactivity(item)) siStopActivity(a);
            break;
        case IST_TR_ACT:
            if (Dataitem *d = actiondata(item)) siSetCondition(d, 1);
            break;
        case IST_FS_ACT:
            if (Dataitem *d = actiondata(item)) siSetCondition(d, 0);
            break;
        case IST_ASSIGN:
            assign(item);
            break;
        case IST_IF:
            ifaction(item);
            break;
        case IST_IFACTION:
        case IST_ELSEACTION:
            // A holder runs its own list only; the ELSE holder behind a THEN
            // holder belongs to the IF.
            if (item->son)
                siDoActions(item->son);
            else
                errprintf("\nsiDoActions(): missing action for IST_IFACTION/IST_ELSEACTION\n");
            // This has to be a return: with break the loop would go on to item->next, and an IF
            // with a true condition would run its ELSE part as well.
            return;
        default:
            errprintf("\nsiDoActions(): unknown subtype %d, ignored\n", item->subtype);
            break;
        }
    }
}
