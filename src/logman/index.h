// Index tables: the small ids under which the logs name chart entities.
// An entry's id is its position; the walk order of the chart fixes it.
#pragma once

#include <cstdint>

struct Chart;
struct State;
struct Activity;
struct Dataitem;

// lmiType: kind codes of lmi_ptr2id (1 to 8 as the record kinds of the log).
enum {
    LMI_EVENT = 1, LMI_CONDITION = 2, LMI_STRING = 3, LMI_INTEGER = 5, LMI_REAL = 6,
    LMI_TIMEOUT = 7, LMI_ACTIVITY = 8, LMI_CHART_A = 12, LMI_CHART_B = 13, LMI_CHART = 14,
    LMI_STATE = 15, LMI_BIT = 16
};


struct lmiChartEntry {
    const char *name;
    int8_t generic;  // 1 for a chart of usage GENERIC
};
struct lmiStateEntry {
    const char *name;
    int32_t father;  // -1 without parent
    int32_t son;     // first son, -1 for a leaf
    int32_t con;     // the entry's own id
    int32_t isin;    // 1 while active
};
struct lmiActivityEntry {
    Activity *record;
    const char *name;
    int32_t chart;   // home chart id
    int32_t father;
    int32_t son;
    int32_t next;
    int32_t schedcount;
    int32_t recschedcount;
    int32_t status;  // 1 started, 0 stopped
};
// Events (flag 0; value: step of the last generation) and conditions
// (flag 1; value 0 or 1).
struct lmiFlagEntry {
    Dataitem *record;
    const char *name;
    int32_t flag;
    int32_t value;
};
struct lmiIntegerEntry {
    Dataitem *record;
    const char *name;
    int32_t value;
};
struct lmiRealEntry {
    Dataitem *record;
    const char *name;
    double value;
};
struct lmiStringEntry {
    Dataitem *record;
    const char *name;
    char *value;  // owned; set through lm_set_string_value, never null once set
};
// Timeouts and bits: the walk adds none; the tables stay empty.
struct lmiTimeoutEntry {
    void *record;  // timeout key
    const char *name;
    long start;
    double duration;
};
struct lmiBitEntry {
    void *record;
    const char *name;
    int32_t value;
};

extern int32_t lm_chart_count, lm_state_count, lm_activity_count, lm_event_count, lm_timeout_count,
    lm_condition_count, lm_integer_count, lm_bit_count, lm_real_count, lm_string_count;
extern int32_t lmi_dt_count;

extern lmiChartEntry *lm_wfe_chart_table;
extern lmiChartEntry *lm_chart_table;  // the same table, for the configuration reader
extern Chart **lmi_chart_ptr;          // entry 0 is the top chart
extern lmiStateEntry *lm_state_table;
extern State **lmi_state_ptr;
extern lmiActivityEntry *lm_activity_table;
extern lmiFlagEntry *lm_event_table;
extern lmiFlagEntry *lm_condition_table;
extern lmiIntegerEntry *lm_integer_table;
extern lmiRealEntry *lm_real_table;
extern lmiStringEntry *lm_string_table;
extern lmiTimeoutEntry *lm_timeout_table;
extern lmiBitEntry *lm_bit_table;
extern void **lmi_dt_ptr;

extern int lmi_scan_phase;  // 1 count, 2 fill, 3 link
extern int32_t lmi_wftype, lmi_wfid, lmi_pid;

// Builds the index tables of the loaded top chart, starts the log manager
// and writes the name dictionary.
void lmi_init(Chart *chart, int32_t wftype, int32_t wfid, int32_t pid);
void lmi_create_structs(Chart *chart);
// Id of the entity at the address in the table of the kind; an unknown
// address ends the process (charts: -1).
int32_t lmi_ptr2id(const void *record, int kind);
// Id of a state, or -1 when the state is not in the table.
int32_t lmi_ptr2sid(State *state);
State *lmi_sid2ptr(int32_t id);
int32_t lmi_ptr2dtid(void *desktop);
// Id of a data item in the table of its kind (or of an activity), or -1;
// no message.  The loggers' lookups.
int32_t lmi_find_item(const void *record, int kind);
