// Index tables built from the chart: a three-pass pre-order walk (count,
// fill, link) over the tree of charts.  The tables keep the walk order,
// which the logs rely on; beside them sorted address maps give the loggers
// their ids without a linear search.
#include "logman/index.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "chartlib/activity.h"
#include "chartlib/alloc.h"
#include "chartlib/chart.h"
#include "logman/bridge.h"
#include "logman/dictionary.h"
#include "logman/restore.h"
#include "logman/startup.h"
#include "logman/textutil.h"

// Each counter is also the next free id during a walk, so reset_counts must run before every pass;
// after the last pass it holds the size of its table.
int32_t lm_chart_count = 0, lm_state_count = 0, lm_activity_count = 0, lm_event_count = 0, lm_timeout_count = 0,
        lm_condition_count = 0, lm_integer_count = 0, lm_bit_count = 0, lm_real_count = 0, lm_string_count = 0;
int32_t lmi_dt_count = 0;

lmiChartEntry *lm_wfe_chart_table = nullptr;
lmiChartEntry *lm_chart_table = nullptr;
Chart **lmi_chart_ptr = nullptr;
lmiStateEntry *lm_state_table = nullptr;
State **lmi_state_ptr = nullptr;
lmiActivityEntry *lm_activity_table = nullptr;
lmiFlagEntry *lm_event_table = nullptr;
lmiFlagEntry *lm_condition_table = nullptr;
lmiIntegerEntry *lm_integer_table = nullptr;
lmiRealEntry *lm_real_table = nullptr;
lmiStringEntry *lm_string_table = nullptr;
lmiTimeoutEntry *lm_timeout_table = nullptr;
lmiBitEntry *lm_bit_table = nullptr;
void **lmi_dt_ptr = nullptr;

// Stays 0 until the first build and 3 after one; the visitors read it to decide what to do with
// each entity.
int lmi_scan_phase = 0;
int32_t lmi_wftype = 0, lmi_wfid = 0, lmi_pid = 0;

static const char LMI_TAG[] = "lmi";
// Room for any int32_t as text: -2147483648 takes 11 characters and a terminator.
enum { NUMBER_SIZE = 20 };

// Address to id, sorted by address then id, per kind.
typedef std::vector<std::pair<const void *, int32_t>> AddressMap;
// Keys are addresses of the chart's own objects, so the maps hold only while those objects stay
// where they are; build_maps must run again after a new fill pass.
static AddressMap chart_map, state_map, activity_map, event_map, condition_map, integer_map, real_map, string_map;

static void reset_counts(void) {
    lm_chart_count = lm_state_count = lm_activity_count = lm_event_count = lm_timeout_count = 0;
    lm_condition_count = lm_integer_count = lm_bit_count = lm_real_count = lm_string_count = 0;
}

static void trace_counts(const char *function) {
    lm_trace(function, "lm_chart_count: %d\n", lm_chart_count);
    lm_trace(function, "lm_state_count: %d\n", lm_state_count);
    lm_trace(function, "lm_activity_count: %d\n", lm_activity_count);
    lm_trace(function, "lm_event_count: %d\n", lm_event_count);
    lm_trace(function, "lm_timeout_count: %d\n", lm_timeout_count);
    lm_trace(function, "lm_condition_count: %d\n", lm_condition_count);
    lm_trace(function, "lm_integer_count: %d\n", lm_integer_count);
    lm_trace(function, "lm_bit_count: %d\n", lm_bit_count);
    lm_trace(function, "lm_real_count: %d\n", lm_real_count);
    lm_trace(function, "lm_string_count: %d\n", lm_string_count);
}

// The three chart codes share one map. A null result makes lmi_find_item answer -1 without a
// search.
static AddressMap *map_of(int kind) {
    switch (kind) {
    case LMI_EVENT: return &event_map;
    case LMI_CONDITION: return &condition_map;
    case LMI_STRING: return &string_map;
    case LMI_INTEGER: return &integer_map;
    case LMI_REAL: return &real_map;
    case LMI_ACTIVITY: return &activity_map;
    case LMI_CHART_A:
    case LMI_CHART_B:
    case LMI_CHART: return &chart_map;
    case LMI_STATE: return &state_map;
    default: return nullptr;  // timeouts and bits: always empty
    }
}

// Pairs sort by address, then id, so a search for the address with INT32_MIN lands on its first
// pair. If one address was entered with ids 4 and 9, the answer is 4. An address not in the map
// lands on a larger one or on the end and gives -1.
static int32_t map_find(const AddressMap &map, const void *record) {
    auto at = std::lower_bound(map.begin(), map.end(), std::make_pair(record, INT32_MIN));
    return at != map.end() && at->first == record ? at->second : -1;
}

int32_t lmi_find_item(const void *record, int kind) {
    AddressMap *map = map_of(kind);
    return map ? map_find(*map, record) : -1;
}

static const char *kind_word(int kind) {
    switch (kind) {
    case LMI_EVENT: return "event";
    case LMI_CONDITION: return "condition";
    case LMI_STRING: return "string";
    case LMI_INTEGER: return "integer";
    case LMI_REAL: return "real";
    case LMI_TIMEOUT: return "timeout";
    case LMI_ACTIVITY: return "activity";
    case LMI_STATE: return "state";
    case LMI_BIT: return "bit";
    default: return nullptr;
    }
}

// Checks the kind before the lookup, so a wrong code is reported as such and not as a missing
// record. Timeouts and bits pass the check but have no map, so looking one up ends the process.
// lm_exit_process must not return, as no value follows it.
int32_t lmi_ptr2id(const void *record, int kind) {
    bool chart = kind == LMI_CHART || kind == LMI_CHART_A || kind == LMI_CHART_B;
    if (!chart && !kind_word(kind)) {
        std::printf("ERROR 10044 *** Unknown type: %d\n", kind);
        lm_exit_process();
    }
    int32_t id = lmi_find_item(record, kind);
    if (id >= 0) return id;
    if (chart) {
        std::printf("ERROR 10044 *** ID for chart at %p not found", record);
        return -1;
    }
    std::printf("ERROR 10044 *** ID for %s at %p not found", kind_word(kind), record);
    lm_exit_process();
}

int32_t lmi_ptr2sid(State *state) { return map_find(state_map, state); }

// No range check: the id must lie between 0 and lm_state_count - 1, and the tables must be built.
State *lmi_sid2ptr(int32_t id) { return lmi_state_ptr[id]; }

int32_t lmi_ptr2dtid(void *desktop) {
    for (int32_t i = 0; i < lmi_dt_count; ++i)
        if (lmi_dt_ptr[i] == desktop) return i;
    return -1;
}

// Link of the walk's third pass: -1 for an absent record.
static int32_t link_id(const void *record, int kind) { return record ? lmi_ptr2id(record, kind) : -1; }

// The id is taken in every pass, even where nothing is stored, because the same walk must hand out
// the same ids each time. Counting in pass one sizes the tables that pass two fills.
static void visit_chart(Chart *c) {
    lm_trace("", "Chart: %s. Chart-Typ: %d\n", c->name ? c->name : "", c->type);
    int32_t id = lm_chart_count++;
    if (lmi_scan_phase == 2) {
        lmi_chart_ptr[id] = c;
        lm_wfe_chart_table[id].name = c->name;
        lm_wfe_chart_table[id].generic = c->usage == CU_GENERIC ? 1 : 0;
    }
}

static void visit_state(State *s) {
    lm_trace("", "State: %s\n", s->name ? s->name : "");
    int32_t id = lm_state_count++;
    if (lmi_scan_phase == 2) {
        lmi_state_ptr[id] = s;
        lmiStateEntry &e = lm_state_table[id];
        e.name = s->name;
        e.con = id;
        e.isin = lm_wfe_state_isin(s);  // the initial configuration is logged nowhere else
        // Links wait for pass three: a son is visited after its father, so its id is not known yet
        // when the father is filled in.
        e.father = e.son = -1;
        if (!(s->type & (ST_AND | ST_OR | ST_BASIC | ST_DIAGRAM)))
            std::printf("+++Warnung: State has no type: %s\n", s->name ? s->name : "");
    } else if (lmi_scan_phase == 3) {
        lmiStateEntry &e = lm_state_table[id];
        e.father = link_id(s->parent, LMI_STATE);
        e.son = link_id(s->son, LMI_STATE);
    }
}

static void visit_activity(Activity *a) {
    lm_trace("", "Activity: %s\n", a->name ? a->name : "");
    int32_t id = lm_activity_count++;
    // In pass one the table is not yet sized for this chart, so only the counter may change.
    if (lmi_scan_phase == 1) return;
    lmiActivityEntry &e = lm_activity_table[id];
    if (lmi_scan_phase == 2) {
        e.record = a;
        e.name = a->name;
        e.chart = e.father = e.son = e.next = -1;
        e.schedcount = e.recschedcount = 0;
        e.status = lm_wfe_act_isin(a);
    } else if (lmi_scan_phase == 3) {
        // A home chart that is not in the map gives -1 and a message; the activity links below end
        // the process instead.
        e.chart = a->homechart ? lmi_ptr2id(static_cast<Chart *>(a->homechart), LMI_CHART) : -1;
        e.father = link_id(a->parent, LMI_ACTIVITY);
        e.son = link_id(a->son, LMI_ACTIVITY);
        e.next = link_id(a->next, LMI_ACTIVITY);
    }
}

template <typename Entry>
static void fill_item(Entry *table, int32_t id, Dataitem *d) {
    table[id].record = d;
    table[id].name = d->name;
}

// Each logged kind has its own counter, so ids run separately: the first integer and the first
// string both have id 0.
static void visit_dataitem(Dataitem *d) {
    int32_t id;
    switch (d->kind) {
    case DK_CONDITION:
    case DK_EVENT: {
        bool cond = d->kind == DK_CONDITION;
        lm_trace("", "Data-Item: %s, Typ: %s\n", d->name ? d->name : "", cond ? "Condition." : "Event.");
        id = cond ? lm_condition_count++ : lm_event_count++;
        if (lmi_scan_phase == 2) {
            lmiFlagEntry *table = cond ? lm_condition_table : lm_event_table;
            fill_item(table, id, d);
            // The exporter's lm_save_record keeps an event or condition row only if this flag
            // matches its kind.
            table[id].flag = cond ? 1 : 0;
            table[id].value = d->value.b;
        }
        break;
    }
    case DK_INTEGER:
        lm_trace("", "Data-Item: %s, Typ: Integer.\n", d->name ? d->name : "");
        id = lm_integer_count++;
        if (lmi_scan_phase == 2) {
            fill_item(lm_integer_table, id, d);
            lm_integer_table[id].value = d->value.i;
        }
        break;
    case DK_REAL:
        lm_trace("", "Data-Item: %s, Typ: Real.\n", d->name ? d->name : "");
        id = lm_real_count++;
        if (lmi_scan_phase == 2) {
            fill_item(lm_real_table, id, d);
            lm_real_table[id].value = d->value.d;
        }
        break;
    case DK_STRING:
        lm_trace("", "Data-Item: %s, Typ: String.\n", d->name ? d->name : "");
        id = lm_string_count++;
        if (lmi_scan_phase == 2) {
            fill_item(lm_string_table, id, d);
            // The zeroed table guarantees a null value pointer before this first call.
            lm_set_string_value(&lm_string_table[id], d->value.s);
        }
        break;
    default:
        return;  // records, information flows and the rest are not logged
    }
    // The id is not used; the call prints a message when the item's home chart is not in the map.
    // Unlogged kinds have returned before this.
    if (lmi_scan_phase == 3) lmi_ptr2id(d->homechart, LMI_CHART);
}

static void walk_chart(Chart *c);

// Visits a state before its contents, then its siblings. With A holding a subchart whose only
// state is X, and B next to A, ids starting at 0 are A 0, X 1, B 2. A subchart takes precedence
// over sons.
static void walk_states(State *s) {
    for (; s; s = s->next) {
        visit_state(s);
        if (s->subchart) walk_chart(s->subchart);
        else if (s->son) walk_states(s->son);
    }
}

static void walk_activities(Activity *a) {
    for (; a; a = a->next) {
        visit_activity(a);
        if (a->subchart) walk_chart(a->subchart);
        else if (a->son) walk_activities(a->son);
    }
}

// Recurses through the subcharts of states and activities, so the top chart is visited first and
// gets id 0. Data items come before the chart's states or activities, and so before the items of
// its subcharts too. A module chart gets an id, but nothing inside it is walked.
static void walk_chart(Chart *c) {
    std::printf("\nDEBUGGING(lmi_parse_chart): begin of lmi_parse_chart.\n");
    visit_chart(c);
    std::printf("\nDEBUGGING(lmi_parse_chart): begin of switch.\n");
    switch (c->type) {
    case CT_STATECHART:
        std::printf("\nDEBUGGING(lmi_parse_chart): case CT_STATECHART:\n");
        for (Dataitem *d = c->dataitems; d; d = d->next) visit_dataitem(d);
        walk_states(static_cast<SChart *>(c)->topstate);
        break;
    case CT_ACTIVITY_CHART:
        std::printf("\nDEBUGGING(lmi_parse_chart): case CT_ACTIVITYCHART:\n");
        for (Dataitem *d = c->dataitems; d; d = d->next) visit_dataitem(d);
        walk_activities(static_cast<AChart *>(c)->topact);
        break;
    case CT_MODULE_CHART:
        std::printf("\nDEBUGGING(lmi_parse_chart): case CT_MODULECHART:\n");
        break;
    default:
        std::printf("\nDEBUGGING(lmi_parse_chart): case CT_NULL:\n");
        break;
    }
    std::printf("\nDEBUGGING(lmi_parse_chart): end of switch.\n");
    std::printf("\nDEBUGGING(lmi_parse_chart): end of lmi_parse_chart.\n");
}

// Frees the table of an earlier build, so pointers into it are invalid afterwards. A count of 0
// gives a null table, which loops bounded by the count do not touch. Zeroing leaves the string
// entries with null values until the fill pass sets them.
template <typename T>
static T *table_alloc(T *old, int32_t count) {
    if (old) Free(LMI_TAG, &old, __LINE__);
    if (count <= 0) return nullptr;
    T *t = static_cast<T *>(Malloc(LMI_TAG, sizeof(T) * count, __LINE__));
    std::memset(static_cast<void *>(t), 0, sizeof(T) * count);
    return t;
}

// map_find needs the pairs sorted; clearing first drops the addresses of an earlier build.
template <typename Entry>
static void build_map(AddressMap &map, const Entry *table, int32_t count) {
    map.clear();
    for (int32_t i = 0; i < count; ++i) map.emplace_back(table[i].record, i);
    std::sort(map.begin(), map.end());
}

// Chart and state entries have no record field, so their addresses come from the parallel pointer
// tables.
static void build_maps(void) {
    chart_map.clear();
    for (int32_t i = 0; i < lm_chart_count; ++i) chart_map.emplace_back(lmi_chart_ptr[i], i);
    std::sort(chart_map.begin(), chart_map.end());
    state_map.clear();
    for (int32_t i = 0; i < lm_state_count; ++i) state_map.emplace_back(lmi_state_ptr[i], i);
    std::sort(state_map.begin(), state_map.end());
    build_map(activity_map, lm_activity_table, lm_activity_count);
    build_map(event_map, lm_event_table, lm_event_count);
    build_map(condition_map, lm_condition_table, lm_condition_count);
    build_map(integer_map, lm_integer_table, lm_integer_count);
    build_map(real_map, lm_real_table, lm_real_count);
    build_map(string_map, lm_string_table, lm_string_count);
}

// Walks the same chart three times, and the chart must not change in between: pass one sizes the
// tables, and later passes write by running id without a range check. Three states counted make a
// table of three, the reset returns the counter to 0, and pass two fills entries 0 to 2.
void lmi_create_structs(Chart *c) {
    lm_read_debug("lmi_create_structs");
    reset_counts();
    lmi_scan_phase = 1;
    walk_chart(c);
    trace_counts("lmi_create_structs");
    lmi_dt_count = 0;  // no desktop list in this system

    lm_wfe_chart_table = table_alloc(lm_wfe_chart_table, lm_chart_count);
    lmi_chart_ptr = table_alloc(lmi_chart_ptr, lm_chart_count);
    lm_state_table = table_alloc(lm_state_table, lm_state_count);
    lmi_state_ptr = table_alloc(lmi_state_ptr, lm_state_count);
    lm_activity_table = table_alloc(lm_activity_table, lm_activity_count);
    lm_event_table = table_alloc(lm_event_table, lm_event_count);
    lm_condition_table = table_alloc(lm_condition_table, lm_condition_count);
    lm_integer_table = table_alloc(lm_integer_table, lm_integer_count);
    lm_real_table = table_alloc(lm_real_table, lm_real_count);
    lm_string_table = table_alloc(lm_string_table, lm_string_count);
    lm_timeout_table = table_alloc(lm_timeout_table, lm_timeout_count);
    lm_bit_table = table_alloc(lm_bit_table, lm_bit_count);
    lmi_dt_ptr = table_alloc(lmi_dt_ptr, lmi_dt_count);

    reset_counts();
    lmi_scan_phase = 2;
    walk_chart(c);
    trace_counts("lmi_create_structs");
    // Needed between the passes: filling has put every address in the tables, and linking looks
    // them up.
    build_maps();

    reset_counts();
    lmi_scan_phase = 3;
    std::printf("\nDEBUGGING(lmi_create_structs): next is lmi_parse_chart(c);\n");
    walk_chart(c);
    trace_counts("lmi_create_structs");
    std::printf("\nDEBUGGING(lmi_create_structs): next is for (i=0;i<lmi_dt_count;i++)..\n");
    std::printf("\nDEBUGGING(lmi_create_structs): end of for.\n");
    std::printf("\nDEBUGGING(lmi_create_structs): end of lmi_create_structs.\n");
}

static char *number_text(int32_t n) {
    char *buf = static_cast<char *>(Malloc(LMI_TAG, NUMBER_SIZE, __LINE__));
    std::snprintf(buf, NUMBER_SIZE, "%d", n);
    return buf;
}

// Needs a chart that is not null. The tables come first, since lm_write_info compares their total
// with the stored rows and writes their names.
void lmi_init(Chart *chart, int32_t wftype, int32_t wfid, int32_t pid) {
    lm_read_debug("lm_init");
    std::printf("\nDEBUGGING(lmi_init): next is DEBUGMESSAGE(...);\n");
    lm_trace("lmi_init", "started\n");
    std::printf("\nDEBUGGING(lmi_init): next is lmi_create_structs(c);\n");
    lmi_create_structs(chart);
    std::printf("\nDEBUGGING(lmi_init): next is DEBUGMESSAGE(...);\n");
    trace_counts("lmi_init");

    const char *name = chart->name ? chart->name : "";
    // Laid out like the arguments of main: name, wftype, wfid, pid and a closing null, which the
    // count of 4 leaves out.
    char *argv[5];
    argv[0] = static_cast<char *>(Malloc(LMI_TAG, std::strlen(name) + 1, __LINE__));
    std::strcpy(argv[0], name);
    argv[1] = number_text(wftype);
    argv[2] = number_text(wfid);
    argv[3] = number_text(pid);
    argv[4] = nullptr;
    lmi_wftype = wftype;
    lmi_wfid = wfid;
    lmi_pid = pid;
    // Set after every build, because table_alloc may have freed the table it pointed to.
    lm_chart_table = lm_wfe_chart_table;
    lm_init(4, argv);
    lm_write_info();
    lm_initmode = 0;
    std::printf("\nDEBUGGING(lmi_init): end of lmi_init.\n");
}
