// Index tables: ids in the walk's pre-order over the tree of charts, links
// as ids, the address lookups and their failures.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "chartbuild.h"
#include "logman/index.h"

namespace {

// Checks the tables that give charts, activities, states and data items their numeric ids. build()
// makes a small tree with a statechart below one activity and keeps the addresses, and create()
// turns the tree into the global tables. The tests then compare ids, links and copied values with
// the tree and look addresses up again. The expected numbers depend on the order in which build()
// adds the items, so a change there shifts them.
struct Built {
    AChart *top;
    SChart *ctrl;
    Activity *a1, *a2, *ctrlact;
    State *idle, *run, *sub;
    Dataitem *cond, *event, *num, *real, *str, *x;
};

// WF (activity chart): data C1 E1 F(flow) N R S; activities WF > A1, CTRL
// (statechart CTRL with X and states CTRL > IDLE, RUN > SUB), A2.
Built build() {
    Built b;
    b.top = cb_actchart("WF");
    b.cond = cb_data(b.top, "C1", DK_CONDITION);
    b.event = cb_data(b.top, "E1", DK_EVENT);
    // The flow gets no id in any table; it stands between E1 and N to show that skipping it
    // disturbs nothing.
    cb_data(b.top, "F", DK_INFOFLOW);
    b.num = cb_data(b.top, "N", DK_INTEGER);
    b.num->value.i = 42;
    b.real = cb_data(b.top, "R", DK_REAL);
    b.str = cb_data(b.top, "S", DK_STRING);
    b.str->value.s = cb_text("hello");
    b.a1 = cb_activity(b.top, nullptr, "A1", ACT_BASIC);
    b.ctrl = cb_control(b.top, b.top->topact, "CTRL");
    // The first son is A1 and the one after it CTRL, so A1 has to be created before the control
    // activity.
    b.ctrlact = b.top->topact->son->next;
    b.x = cb_data(b.ctrl, "X", DK_INTEGER);
    b.idle = cb_state(b.ctrl, nullptr, "IDLE", ST_BASIC);
    b.run = cb_state(b.ctrl, nullptr, "RUN", ST_OR);
    b.sub = cb_state(b.ctrl, b.run, "SUB", ST_BASIC);
    b.a2 = cb_activity(b.top, nullptr, "A2", ACT_BASIC);
    b.a2->status = SB_ACTIVE;
    return b;
}

// Swallows what lmi_create_structs prints. The tables are global, so each call replaces those of
// the chart before.
void create(Chart *c) {
    testing::internal::CaptureStdout();
    lmi_create_structs(c);
    testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(LmIndex, IdsFollowThePreOrderOfTheChartTree) {
    Built b = build();
    create(b.top);
    ASSERT_EQ(lm_chart_count, 2);
    EXPECT_STREQ(lm_chart_table ? lm_chart_table[0].name : lm_wfe_chart_table[0].name, "WF");
    EXPECT_STREQ(lm_wfe_chart_table[1].name, "CTRL");
    // This array leads from a chart's id back to its address.
    EXPECT_EQ(lmi_chart_ptr[0], b.top);

    ASSERT_EQ(lm_activity_count, 4);
    const char *acts[] = {"WF", "A1", "CTRL", "A2"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(lm_activity_table[i].name, acts[i]);
    // Links are ids within the same table, and -1 means there is none. WF has no father, its first
    // son is A1 with id 1, and next leads from A1 to CTRL (2) and on to A2 (3), where the chain
    // ends.
    EXPECT_EQ(lm_activity_table[0].father, -1);
    EXPECT_EQ(lm_activity_table[0].son, 1);
    EXPECT_EQ(lm_activity_table[1].next, 2);
    EXPECT_EQ(lm_activity_table[2].father, 0);
    EXPECT_EQ(lm_activity_table[2].next, 3);
    EXPECT_EQ(lm_activity_table[3].next, -1);
    EXPECT_EQ(lm_activity_table[3].chart, 0);
    // A2 was set active in build(), and the table takes that over as 1; A1 was left alone and has
    // 0.
    EXPECT_EQ(lm_activity_table[3].status, 1);
    EXPECT_EQ(lm_activity_table[1].status, 0);

    // The statechart's states are numbered when the walk reaches CTRL.
    ASSERT_EQ(lm_state_count, 4);
    const char *states[] = {"CTRL", "IDLE", "RUN", "SUB"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(lm_state_table[i].name, states[i]);
        // At the start con holds the state's own id, and no state is entered.
        EXPECT_EQ(lm_state_table[i].con, i);
        EXPECT_EQ(lm_state_table[i].isin, 0);
    }
    EXPECT_EQ(lm_state_table[0].father, -1);
    EXPECT_EQ(lm_state_table[0].son, 1);
    // RUN has id 2 and its son SUB id 3, because a state's sons are numbered directly after it.
    EXPECT_EQ(lm_state_table[2].son, 3);
    EXPECT_EQ(lm_state_table[3].father, 2);
    EXPECT_EQ(lm_state_table[3].son, -1);

    // Data items: the top chart's first, the flow skipped, values copied.
    EXPECT_EQ(lm_condition_count, 1);
    EXPECT_EQ(lm_event_count, 1);
    EXPECT_EQ(lm_condition_table[0].flag, 1);
    EXPECT_EQ(lm_event_table[0].flag, 0);
    // Ids count separately for each kind but run on across charts: N of the top chart is integer 0
    // and X of the statechart integer 1, while R is the only real.
    ASSERT_EQ(lm_integer_count, 2);
    EXPECT_STREQ(lm_integer_table[0].name, "N");
    EXPECT_EQ(lm_integer_table[0].value, 42);
    EXPECT_STREQ(lm_integer_table[1].name, "X");
    EXPECT_EQ(lm_real_count, 1);
    ASSERT_EQ(lm_string_count, 1);
    EXPECT_STREQ(lm_string_table[0].value, "hello");
    EXPECT_EQ(lm_timeout_count, 0);
    EXPECT_EQ(lm_bit_count, 0);
    // A kind without items has no table at all, so code must go by the count before it touches an
    // entry.
    EXPECT_EQ(lm_timeout_table, nullptr);

    // Lookups by address.
    EXPECT_EQ(lmi_ptr2sid(b.sub), 3);
    EXPECT_EQ(lmi_ptr2sid(b.idle), 1);
    // A null state pointer gives -1 and does not end the process.
    EXPECT_EQ(lmi_ptr2sid(nullptr), -1);
    EXPECT_EQ(lmi_sid2ptr(2), b.run);
    EXPECT_EQ(lmi_ptr2id(b.a2, LMI_ACTIVITY), 3);
    EXPECT_EQ(lmi_ptr2id(b.x, LMI_INTEGER), 1);
    EXPECT_EQ(lmi_ptr2id(b.ctrl, LMI_CHART), 1);
    // Kind 12 is looked up among the charts as well and gives the same id as LMI_CHART.
    EXPECT_EQ(lmi_ptr2id(b.ctrl, 12), 1);
    // lmi_find_item answers -1 when the item is not of the kind asked for, where lmi_ptr2id would
    // end the process.
    EXPECT_EQ(lmi_find_item(b.x, LMI_REAL), -1);
}

TEST(LmIndex, BuildingTwiceGivesTheSameIds) {
    Built b = build();
    create(b.top);
    std::string first;
    for (int i = 0; i < lm_state_count; ++i) first += std::string(lm_state_table[i].name) + ",";
    // If the counts went on from the first build, the second list would hold the four states twice
    // and differ from the first.
    create(b.top);
    std::string second;
    for (int i = 0; i < lm_state_count; ++i) second += std::string(lm_state_table[i].name) + ",";
    EXPECT_EQ(first, second);
    EXPECT_EQ(lmi_ptr2sid(b.sub), 3);
}

TEST(LmIndexDeath, UnknownAddressesAndKinds) {
    Built b = build();
    create(b.top);
    Activity stray{};
    // EXPECT_EXIT matches the child's standard error, but the message goes to standard output, so
    // dup2 joins the two first.
    EXPECT_EXIT((dup2(2, 1), lmi_ptr2id(&stray, LMI_ACTIVITY)), ::testing::ExitedWithCode(88),
                "ERROR 10044 \\*\\*\\* ID for activity at 0x[0-9a-f]+ not found");
    // N is in the tables, but as an integer; asked for as a timeout it counts as unknown.
    EXPECT_EXIT((dup2(2, 1), lmi_ptr2id(b.num, LMI_TIMEOUT)), ::testing::ExitedWithCode(88),
                "ERROR 10044 \\*\\*\\* ID for timeout at");
    EXPECT_EXIT((dup2(2, 1), lmi_ptr2id(b.num, 99)), ::testing::ExitedWithCode(88),
                "ERROR 10044 \\*\\*\\* Unknown type: 99");
    // A chart that is not in the table is reported and gives -1.
    testing::internal::CaptureStdout();
    // A missing chart does not end the process, so this call can run in the test itself with its
    // output captured.
    int32_t id = lmi_ptr2id(&stray, LMI_CHART);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(id, -1);
    EXPECT_NE(out.find("ERROR 10044 *** ID for chart at"), std::string::npos);
}
