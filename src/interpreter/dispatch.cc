/*
 * Decides whether an activity whose status was just updated needs work outside the chart, and
 * hands it to the worklist, a wrapper server, its own start or stop function, or the placeholder.
 * Only leaf activities are considered. siActivityMode selects how a start is routed: 4 goes by the
 * implementedby text, 42 sends no start from here, and other values go by the start code. Ordinary
 * starts and stops are held back while lm_recmode is non-zero. The exit activity has its own path,
 * which can end the process.
 */
#include "interpreter/dispatch.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "chartlib/activity.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "interpreter/autoact.h"
#include "interpreter/init.h"
#include "interpreter/setters.h"
#include "interpreter/worklist.h"
#include "logman/loggers.h"
#include "logman/recovery.h"
#include "logman/startup.h"

char *appserver;

bool (*siHasProcessList)(void);

static bool has_proclist(void) { return siHasProcessList && siHasProcessList(); }

static const char WF_INIT_ACT[] = "WF_INIT_ACT";
static const char WF_EXIT_ACT[] = "WF_EXIT_ACT";

int siRegisterJava(Activity *) {
    printf("siRegisterJava(): dummy function called\n");
    return 42;
}

// By the implemented-by text: "WM" a worklist command, "AUTO..." a wrapper
// server, anything else the placeholder.
static void dispatch_by_text(Activity *act) {
    const char *text = act->implementedby;
    // "WM" must match in full but "AUTO" is a prefix, so "AUTO_X" goes to a wrapper server while
    // "WM_X" and a null text go to the placeholder.
    if (text && strcmp(text, "WM") == 0) {
        if (siWorklistActivity(act) == 1) {
            // For an activity named ORDER this sets ORDER_DATA_WRITTEN in its home chart, and does
            // so only when siWorklistActivity returned 1.
            std::string cond = std::string(act->name) + "_DATA_WRITTEN";
            siSetConditionByName(act->homechart, cond.c_str(), 1);
            errprintf("Debug Condition: %s \n", cond.c_str());
        } else {
            errprintf("Debug: siWorklistActivity returned -1\n");
        }
    } else if (text && strncmp(text, "AUTO", 4) == 0) {
        siAutoActivity(act);
        printf("Automatische activity gestartet\n");
    } else {
        siRegisterJava(act);
    }
}

static void dispatch_by_code(Activity *act) {
    siActivityCode *code = act->actcode;
    if (!code) {
        errprintf("\nsiUpdateActivity(%s): no start code, using default\n", act->name);
    } else if (code->kind == SIAC_FUNCTIONS) {
        if (code->start) code->start(act);
    } else if (code->kind == SIAC_PLACEHOLDER) {
        siRegisterJava(act);
    }
}

int siDispatchActivity(Activity *act) {
    if (!act->name) return 0;
    if (strcmp(act->name, WF_INIT_ACT) == 0) return 0;
    bool leaf = act->son == nullptr;
    bool started = (act->status & SB_ENTERED) != 0;
    bool stopped = (act->status & SB_EXITED) != 0;
    if (started && leaf && act->type != ACT_CONTROL && act->type != ACT_EXTERNAL) {
        // This comes before the recovery test below, so an exit activity met during recovery still
        // sets its condition and can still end the process.
        if (strcmp(act->name, WF_EXIT_ACT) == 0) {
            siSetConditionByName(act->homechart, "WF_EXIT_ACT_DONE", 1);
            if (!has_proclist()) {
                // _exit runs no exit handlers and leaves stdio buffers unwritten, so the log
                // manager's exit and the flush have to come before it.
                lm_exit();
                // _exit: the engine thread must not run the process's
                // destructors under the ORB's other threads.
                fflush(nullptr);
                _exit(0);
            }
            return 1;
        }
        // A start replayed or restored by the log manager went out when
        // its step ran before the crash: nothing is sent again.
        if (lm_recmode != 0) return 0;
        if (siActivityMode == 4) {
            dispatch_by_text(act);
            lm_log_dispatch(act);
        } else if (siActivityMode != 42) {
            dispatch_by_code(act);
            lm_log_dispatch(act);
        }
    } else if (stopped && leaf && act->type != ACT_CONTROL && lm_recmode == 0) {
        siActivityCode *code = act->actcode;
        if (code && code->kind == SIAC_FUNCTIONS && code->stop) code->stop(act);
    }
    return 0;
}
