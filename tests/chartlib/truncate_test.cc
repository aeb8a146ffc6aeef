// Identifier truncation, the identifier list file and its lookups.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "chartlib/activity.h"
#include "chartlib/ctoptions.h"
#include "chartlib/files.h"
#include "chartlib/search.h"
#include "chartlib/truncate.h"
#include "toolsupport.h"

namespace {

// Each test starts with an empty table in the given mode.
class Truncate : public testing::Test {
protected:
    void SetUp() override {
        saved_ = longidents;
        longidents = nullptr;
        // The expected names contain running numbers, so the count has to restart together with
        // the table.
        longidentnum = 0;
        truncatemode = 1;
        truncatelen = 32;
    }
    void TearDown() override {
        longidents = saved_;
        longidentnum = 0;
        truncatemode = 0;
        truncatelen = 32;
    }
    // A null result means that the name stays as it is. It becomes a text here because a
    // std::string must not be built from a null pointer.
    static std::string str(const char *s) { return s ? s : "(null)"; }

private:
    LongIdent *saved_ = nullptr;
};

// len is the length of the whole name, suffix included: name(30, "_S") is 28 letters N and _S. The
// suffix must not be longer than len, or the unsigned subtraction wraps around.
std::string name(size_t len, const char *suffix = "") {
    std::string s(len - strlen(suffix), 'N');
    return s + suffix;
}

TEST_F(Truncate, LengthThresholdOfModeOne) {
    // With truncatelen 32, a plain identifier is replaced from 32 characters on, but a state or
    // activity name already from 30. Names with a prefix such as MODULE# stay whatever their
    // length.
    struct Case {
        int kind;  // 0 ident, 1 state, 2 activity
        std::string text;
        const char *expected;
    } cases[] = {
        {0, name(31), "(null)"},        {0, name(32), "IDENT1"},
        {1, name(29, "_S"), "(null)"},  {1, name(30, "_S"), "IDENT2_S"},
        {2, name(29, "_ACT"), "(null)"}, {2, name(30, "_ACT"), "IDENT3_ACT"},
        {0, "MODULE#" + name(40), "(null)"}, {0, "CONNECTOR#" + name(40), "(null)"},
        {1, "STATE#" + name(40, "_S"), "(null)"}, {2, "ACTIVITY#" + name(40, "_ACT"), "(null)"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        const char *t = k.text.c_str();
        char *r = k.kind == 0 ? truncateident(nullptr, t)
                  : k.kind == 1 ? truncatestatename(nullptr, t, 0)
                                : truncateactivityname(nullptr, t, 0);
        EXPECT_EQ(str(r), k.expected);
    }
    // All kinds draw on one counter, and names left alone use up no number: ten cases, three
    // numbers. The state and the activity do not share one, since their base names have 28 and 26
    // letters.
    EXPECT_EQ(longidentnum, 3);
}

TEST_F(Truncate, ModeTwoReplacesShortNamesAndRepeatsGiveTheSameIdentifier) {
    truncatemode = 2;
    EXPECT_EQ(str(truncateident(nullptr, "X")), "IDENT1");
    EXPECT_EQ(str(truncateident(nullptr, "Y")), "IDENT2");
    // The table already holds X, so no new number is drawn and IDLE below gets 3, not 4.
    EXPECT_EQ(str(truncateident(nullptr, "X")), "IDENT1");
    // A state name without "_S" is a generic identifier.
    EXPECT_EQ(str(truncatestatename(nullptr, "IDLE", 1)), "IDENT3");
    EXPECT_EQ(str(searchident(nullptr, "Y")), "IDENT2");
    char *orig = getorigname(nullptr, "IDENT2");
    EXPECT_EQ(str(orig), "Y");
}

TEST_F(Truncate, StateAndActivityShareOneNumber) {
    truncatemode = 2;
    // Takes number 1 first, so that the pair below has to share a number found through the table.
    EXPECT_EQ(str(truncateident(nullptr, "OTHER")), "IDENT1");
    EXPECT_EQ(str(truncatestatename(nullptr, "WORK_S", 1)), "IDENT2_S");
    EXPECT_EQ(str(truncateactivityname(nullptr, "WORK_ACT", 1)), "IDENT2_ACT");
    // Three names but two numbers, as WORK_S and WORK_ACT have the same base name WORK.
    EXPECT_EQ(longidentnum, 2);
    // The mirror order.
    EXPECT_EQ(str(truncateactivityname(nullptr, "PACK_ACT", 1)), "IDENT3_ACT");
    EXPECT_EQ(str(truncatestatename(nullptr, "PACK_S", 1)), "IDENT3_S");
    EXPECT_EQ(longidentnum, 3);
}

// A name whose partner keeps its name gets a pair of its own; the partner
// stays as it is.
TEST_F(Truncate, PartnerThatKeepsItsNameLeavesTheOtherTruncated) {
    // In mode 1 the limit applies to each full name. An activity of 30 characters has 26 before
    // _ACT, so its state has 28 and stays. At 31 the state has 29 and still stays; at 32 it would
    // reach 30 and be replaced too. In the last case the prefix ACTIVITY# protects the name as an
    // activity but not as a state.
    struct Case {
        int mode;
        std::string text;
        bool state;
        const char *expected;
        std::string partner;  // stays long
    } cases[] = {
        {1, name(30, "_ACT"), false, "IDENT1_ACT", name(28, "_S")},
        {1, name(31, "_ACT"), false, "IDENT1_ACT", name(29, "_S")},
        {2, "ACTIVITY#X_S", true, "IDENT1_S", "ACTIVITY#X_ACT"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        // Every case expects number 1, so the table is emptied for each.
        longidents = nullptr;
        longidentnum = 0;
        truncatemode = k.mode;
        const char *t = k.text.c_str();
        EXPECT_EQ(str(k.state ? truncatestatename(nullptr, t, 1) : truncateactivityname(nullptr, t, 1)), k.expected);
        const char *p = k.partner.c_str();
        EXPECT_EQ(str(k.state ? truncateactivityname(nullptr, p, 1) : truncatestatename(nullptr, p, 1)), "(null)");
        // Asking for the partner must not use up a number.
        EXPECT_EQ(longidentnum, 1);
    }
}

TEST_F(Truncate, ModeZeroChangesNothing) {
    truncatemode = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(truncateident(nullptr, "X"), nullptr);
    EXPECT_EQ(truncatestatename(nullptr, "X_S", 1), nullptr);
    EXPECT_EQ(truncateactivityname(nullptr, "X_ACT", 1), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "NULL\nNULL\n");
    EXPECT_EQ(longidents, nullptr);
}

// Truncating a loaded chart, then restoring the long names from the table.
TEST_F(Truncate, WholeChartAndRestore) {
    // static_cast does not check the chart's kind, so the fixture has to be a statechart.
    SChart *c = static_cast<SChart *>(loadfixture("LOAD_CTRL1"));
    ASSERT_NE(c, nullptr);
    // The states are looked up before truncation, while they still have their long names; the
    // pointers stay valid when the names change.
    State *check = search_state(c, "CHECK_S");
    State *idle = search_state(c, "IDLE");
    ASSERT_NE(check, nullptr);
    ASSERT_NE(idle, nullptr);
    // The names in this chart are mostly short, and only mode 2 replaces names below the length
    // limit.
    truncatemode = 2;
    truncateschart(c, c);
    EXPECT_STREQ(c->topstate->name, "IDENT1");
    // CHECK_S pairs with the activity named in st!(CHECK_ACT) and sp(CHECK_ACT).
    std::string cs = check->name;
    ASSERT_EQ(cs.substr(0, 5), "IDENT");
    ASSERT_EQ(cs.substr(cs.size() - 2), "_S");
    // The activity's name is derived from the state's: IDENT5_S loses its S and gains ACT, giving
    // IDENT5_ACT.
    std::string act = cs.substr(0, cs.size() - 1) + "ACT";
    std::string labels;
    // The labels of both states are joined, so the check does not depend on which transition
    // carries the sp() action.
    for (State *s : {check, idle})
        for (Transition *t = s->outtrans; t; t = t->nextout) {
            char *p = item2string(t->event, 0);
            labels += std::string(p ? p : "") + ";";
        }
    EXPECT_NE(labels.find("sp(" + act + ")"), std::string::npos) << labels;
    // Every name went through the table; getorigname gives the originals.
    char *orig = getorigname(nullptr, check->name);
    EXPECT_STREQ(orig, "CHECK_S");
    orig = getorigname(nullptr, idle->name);
    EXPECT_STREQ(orig, "IDLE");
    for (Dataitem *d = c->dataitems; d; d = d->next) EXPECT_EQ(std::string(d->name).substr(0, 5), "IDENT");
    // A second pass finds only short names, which map to nothing new.
    int used = longidentnum;
    // Mode 1 goes by length, and the new names are far below 32 characters, so the count must not
    // move.
    truncatemode = 1;
    truncateschart(c, c);
    EXPECT_EQ(longidentnum, used);
}

TEST_F(Truncate, ActivityChartPairsWithItsStates) {
    AChart *c = static_cast<AChart *>(loadfixture("WF_ORDER_AC"));
    ASSERT_NE(c, nullptr);
    Activity *notify = search_activity(c, "NOTIFY_ACT");
    ASSERT_NE(notify, nullptr);
    truncatemode = 2;
    truncateachart(c, c);
    // Keeps the activity's new name for the comparison below, which turns IDENT3_ACT into IDENT3_S
    // by replacing the last three characters.
    std::string a = notify->name;
    ASSERT_EQ(a.substr(0, 5), "IDENT");
    ASSERT_EQ(a.substr(a.size() - 4), "_ACT");
    // The state of the same name gets the same number whenever it is truncated.
    EXPECT_EQ(str(truncatestatename(nullptr, "NOTIFY_S", 1)), a.substr(0, a.size() - 3) + "S");
    for (Dataitem *d = c->dataitems; d; d = d->next) EXPECT_EQ(std::string(d->name).substr(0, 5), "IDENT");
}

TEST_F(Truncate, LabelSubtypesTakeTheirNameKind) {
    truncatemode = 2;
    // The subtype of the item decides the form: IN and EN items hold state names, ST and HG items
    // activity names. Integers and strings are no names and keep their text, although mode 2 would
    // replace any name of that length.
    struct Case {
        int subtype;
        const char *text;
        const char *expected;
    } cases[] = {
        {IST_IN_CON, "A_S", "IDENT1_S"},     {IST_EN_EVE, "B_S", "IDENT2_S"},
        {IST_ST_ACT, "C_ACT", "IDENT3_ACT"}, {IST_HG_CON, "D_ACT", "IDENT4_ACT"},
        {IST_IDENT, "E", "IDENT5"},          {IST_INTEGER, "12", "12"},
        {IST_STRING, "text", "text"},
    };
    for (const Case &k : cases) {
        Item *it = makeitem(IT_BASIC, k.subtype);
        it->text = internal_strmove2(k.text, "test");
        truncateitem(nullptr, it);
        EXPECT_STREQ(it->text, k.expected) << k.text;
    }
}

TEST_F(Truncate, PreloadedTable) {
    TempDir dir;
    std::string path = dir.file("idents");
    {
        // The inner block closes the stream, so the file is complete on disk before it is read.
        std::ofstream f(path);
        // The short name comes first. Equals signs and blanks may separate the two, and the long
        // name may contain a blank, as OTHER NAME does. The line for C adds no pair, since
        // LONG_NAME already belongs to A.
        f << "A LONG_NAME\n"
             "B = = OTHER NAME\n"
             "\n"
             "NOSEPARATOR\n"
             "C LONG_NAME\n"
             "D ";
    }
    // The braces zero the chart, so its list of pairs starts empty and its count at 0.
    Chart chart{};
    ErrCapture err;
    ctPreloadLongIdents(path.c_str(), &chart);
    EXPECT_EQ(err.text(),
              "\nctPreloadLongIdents(): line format error (new part)\n"
              "\nctPreloadLongIdents(): line format error (new part)\n");
    EXPECT_EQ(str(searchident(nullptr, "LONG_NAME")), "A");
    EXPECT_EQ(str(searchident(nullptr, "A")), "A");
    EXPECT_EQ(str(searchident(nullptr, "OTHER NAME")), "B");
    // Each accepted line makes two records, the long name with its short one and the short name
    // with itself: two lines, four records.
    EXPECT_EQ(longidentnum, 4);
    EXPECT_EQ(chart.longidcnt, 4);
    // The chart keeps its own copies, newest first.
    std::string own;
    for (LongIdent *l = chart.longids; l; l = l->next) {
        own += std::string(l->shortid) + "=" + l->longid + ";";
    }
    EXPECT_EQ(own, "B=B;B=OTHER NAME;A=A;A=LONG_NAME;");
    // The short names give back the long ones, from the table and the chart.
    for (Chart *from : {static_cast<Chart *>(nullptr), &chart}) {
        // Two pairs have the short name A, and A=A stands before A=LONG_NAME in the chart's list.
        // The lookup must pass over the pair that maps A to itself.
        char *l = getorigname(from, "A");
        EXPECT_EQ(str(l), "LONG_NAME");
        l = getorigname(from, "B");
        EXPECT_EQ(str(l), "OTHER NAME");
    }
    // A preloaded short name is never truncated again.
    truncatemode = 2;
    // The pair A=A answers this call, so A is not replaced although mode 2 is on.
    EXPECT_EQ(str(truncateident(nullptr, "A")), "A");
    // The four preloaded records count as used numbers, so the first new identifier is 5.
    EXPECT_EQ(str(truncateident(nullptr, "NEW")), "IDENT5");
}

// A son with a preloaded short name that stands for a control state name
// marks its parent; the long name is taken from the chart's own pairs.
TEST_F(Truncate, PreloadedControlStateNameMarksItsParent) {
    SChart *c = newschart();
    State *top = newstate(), *ctl = newstate();
    top->name = internal_strmove2("TOP", "test");
    ctl->name = internal_strmove2("IDENT7", "test");
    // The states are linked by hand in both directions, since the mark is expected on the parent
    // of the state whose name is recognised.
    top->son = ctl;
    ctl->parent = top;
    c->topstate = top;
    // Takes one line in the format of the list file. The pair has to be in the chart before
    // look4ctrlstates() runs, because IDENT7 by itself does not look like a control state.
    ctpliLine(c, "IDENT7 Activity_Ctrl_ORDER");
    look4ctrlstates(c);
    // The mask limits the check to this one flag; others may be set.
    EXPECT_EQ(top->flags & SF_CONTROL, SF_CONTROL);
}

TEST_F(Truncate, PreloadOfMissingFile) {
    ErrCapture err;
    ctPreloadLongIdents("/nonexistent-dir/idents", nullptr);
    EXPECT_EQ(err.text(), "\nctPreloadLongIdents(): can't open /nonexistent-dir/idents\n");
    EXPECT_EQ(longidents, nullptr);
}

TEST(MakeStmName, RunsOfUnderscoresBecomeOne) {
    // A run at either end also shrinks to one underscore and is not dropped: __X__ becomes _X_.
    struct Case {
        const char *in, *out;
    } cases[] = {{"A__B___C", "A_B_C"}, {"__X__", "_X_"}, {"PLAIN", "PLAIN"}, {"", ""}};
    for (const Case &k : cases) {
        char *s = makestmname(k.in);
        EXPECT_STREQ(s, k.out);
        // The result belongs to the caller and goes back through the library's own Free(), which
        // takes the address of the pointer.
        Free("makestmname()", &s, __LINE__);
    }
}

}  // namespace
