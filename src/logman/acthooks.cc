// Activity hooks and the termination test.  A hook of an activity that is
// still replaying its logged scheduler calls does nothing, so a restarted
// activity does not repeat what the log restored.
#include "logman/acthooks.h"

#include <cstdlib>
#include <cstring>

#include "chartlib/chart.h"
#include "logman/bridge.h"
#include "logman/index.h"
#include "logman/loggers.h"
#include "logman/recovery.h"
#include "logman/startup.h"
#include "logman/steplog.h"

// Lets activity code act on the chart through the lm_wfe_ bridge calls, but holds a call back
// while its activity still replays. Replay is measured in scheduler calls: each one raises
// schedcount, and recschedcount, set by the restore, is the number to reach before they are
// forwarded again. User data travels as text between the activity, the log and the user data list.
// The termination test only reads the state and activity tables.
enum { DATA_TEXT_SIZE = 32 };

static bool replaying(const char *actname) { return lm_activity_recovery(actname) == 1; }

// Expects a parameter named actname in the function that uses it. The bridge call is pasted in as
// an expression, so it is evaluated only when the activity is not replaying.
#define LM_HOOK(function, call)                 \
    do {                                        \
        lm_trace(function, "started\n");        \
        if (!replaying(actname)) call;          \
        lm_trace(function, "ended\n");          \
    } while (0)

void lm_gen(Dataitem *event, const char *actname) { LM_HOOK("lm_gen", lm_wfe_cm_gen(event)); }
void lm_setc(Dataitem *cond, int value, const char *actname) { LM_HOOK("lm_setc", lm_wfe_cm_setc(cond, value)); }
void lm_setbit(void *bit, int value, const char *actname) { LM_HOOK("lm_setbit", lm_wfe_cm_setbit(bit, value)); }
void lm_setd(Dataitem *item, double value, const char *actname) { LM_HOOK("lm_setd", lm_wfe_cm_setd(item, value)); }
void lm_seti(Dataitem *item, int32_t value, const char *actname) { LM_HOOK("lm_seti", lm_wfe_cm_seti(item, value)); }
void lm_sets(Dataitem *item, const char *text, const char *actname) { LM_HOOK("lm_sets", lm_wfe_cm_sets(item, text)); }

// Counts and logs one scheduler call; once the count reached the logged
// one the activity acts normally again.
static bool count_call(const char *function, const char *actname, void (*log)(int32_t, int, int)) {
    lm_trace(function, "started\n");
    int32_t id = lm_activity_id(actname);
    lmiActivityEntry &e = lm_activity_table[id];
    ++e.schedcount;
    log(id, e.schedcount, 0);
    // With recschedcount 3, calls 1 and 2 return false and call 3 returns true, so the call that
    // reaches the count is itself forwarded. With recschedcount 0 the first call already passes,
    // since 1 >= 0.
    bool caught_up = e.schedcount >= e.recschedcount;
    if (caught_up) {
        // The flag is shared by the activities, while the count belongs to this one; at zero it
        // lets the following calls pass as well.
        lm_act_recovery = 0;
        e.recschedcount = 0;
    }
    lm_trace(function, "ended\n");
    return caught_up;
}

void lm_scheduler(const char *actname) {
    if (count_call("lm_scheduler", actname, lm_log_scheduler)) lm_wfe_scheduler();
}

void lm_sched_wait_for_event(Dataitem *event, const char *actname) {
    if (count_call("lm_sched_wait_for_event", actname, lm_log_sched_wait_for_event))
        lm_wfe_sched_wait_for_event(event);
}

int lm_get_sched_count(const char *actname) {
    lm_trace("lm_get_sched_count", "started\n");
    int n = lm_activity_table[lm_activity_id(actname)].schedcount;
    lm_trace("lm_get_sched_count", "ended\n");
    return n;
}

int lm_set_sched_count(const char *actname, int n) {
    lm_trace("lm_set_sched_count", "started\n");
    lm_activity_table[lm_activity_id(actname)].schedcount = n;
    lm_trace("lm_set_sched_count", "ended\n");
    return n;
}

char *lm_get_user_data(const char *actname, int number) {
    lm_trace("lm_get_user_data", "started\n");
    return lm_get_user_data_from_list(lm_udid2id(actname, number));
}

// Number 0 is the slot that lm_set_data writes; text without leading digits reads as 0.
int lm_get_data(const char *actname) {
    return static_cast<int>(std::strtol(lm_get_user_data_from_list(lm_udid2id(actname, 0)), nullptr, 10));
}

void lm_set_data(const char *actname, int data) {
    lm_trace("lm_set_data", "started\n");
    char text[DATA_TEXT_SIZE];
    // The longest 32-bit value, -2147483648, takes 11 characters and the terminator, so the buffer
    // holds it whole.
    std::snprintf(text, sizeof text, "%d", data);
    lm_log_user_data(actname, 0, text);
    lm_trace("lm_set_data", "ended\n");
}

// The name alone does not decide, since sub-charts can have an ACTIVITY#0 too: only the one in
// chart 0 is returned, the others are just traced.
int32_t lm_top_level_activity0(void) {
    for (int32_t i = 0; i < lm_activity_count; ++i) {
        const lmiActivityEntry &e = lm_activity_table[i];
        if (!e.name || std::strcmp(e.name, "ACTIVITY#0") != 0) continue;
        if (e.chart == 0) return i;
        lm_trace("lm_top_level_activity0", "Activity %d is top-level-Activity of Sub-chart %s\n", i,
                 e.chart >= 0 && e.chart < lm_chart_count && lm_chart_table[e.chart].name
                     ? lm_chart_table[e.chart].name
                     : "");
    }
    std::printf("ERROR 10008 *** Activity ACTIVITY#0 nicht gefunden.");
    return -1;
}

int32_t lm_top_level_activity1(void) {
    if (lm_activity_count == 0) return -1;
    int32_t id = 0;
    // Bounded: a broken father chain cannot loop forever.
    for (int32_t steps = 0; lm_activity_table[id].father >= 0 && steps < lm_activity_count; ++steps)
        id = lm_activity_table[id].father;
    return id;
}

int lm_terminated(void) {
    // Steps 0 and 1 count as running whatever the tables say. After them WF_EXIT_S decides alone
    // if it exists, then the root state's son in a run without activities, else the top activity.
    if (lm_wfstep <= 1) {
        lm_trace("lm_terminated", "returns 0 because lm_wfstep=0\n");
        return 0;
    }
    int32_t exit_state = lm_state_id("WF_EXIT_S");
    if (exit_state >= 0) {
        lm_trace("lm_terminated", "returns lm_state_table[%d].isin (=%d) because WF_EXIT_S exists\n", exit_state,
                 lm_state_table[exit_state].isin);
        return lm_state_table[exit_state].isin;
    }
    if (lm_activity_count == 0) {
        int32_t root = -1;
        // The loop does not stop at the first hit, so the last parentless state is taken as root.
        for (int32_t i = 0; i < lm_state_count; ++i)
            if (lm_state_table[i].father < 0) root = i;
        // A parentless state without a son counts as ended.
        if (root < 0 || lm_state_table[root].son < 0) return 1;
        return lm_state_table[lm_state_table[root].son].isin == 0 ? 1 : 0;
    }
    int32_t top = lm_top_level_activity0();
    // At least one activity exists here, so the fallback never returns -1 and the index below is
    // not negative.
    if (top < 0) top = lm_top_level_activity1();
    return lm_wfe_active(lm_activity_table[top].record) == 0 ? 1 : 0;
}
