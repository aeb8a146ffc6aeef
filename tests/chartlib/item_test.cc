/*
 * Drives the label stack and the item trees built on it. Push calls put leaves and operators on
 * labelstack, join calls fold the topmost ones into one tree, and the printing, measuring, copying
 * and freeing routines are then checked on the result. An operator goes on the stack between its
 * two operands, or before a single one, and its join follows the last operand. The stack is global
 * and outlives a test, so the fixture resets it first, and some tests reset it again between
 * cases. Printing through the fixture's helpers also checks the measured length against the text.
 */
#include "chartlib/item.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "builders.h"
#include "capture.h"

namespace {

class Labels : public testing::Test {
protected:
    void SetUp() override {
        labelstack = nullptr;
        // labelcnt is the index of the top item, so -1 stands for an empty stack and 0 for a
        // single item.
        labelcnt = -1;
        labeldebug = 0;
    }
    static void binary(int subtype) {
        pushbinaryopt(subtype);
    }
    static void andop() { pushitem(makeitem(IT_AND, 0)); }
    static void orop() { pushitem(makeitem(IT_OR, 0)); }
    static void notop() { pushitem(makeitem(IT_NOT, 0)); }

    // Both modes, and the measured length must match the printed one.
    static std::string print(Item *it, int mode) {
        char *s = item2string(it, mode);
        EXPECT_EQ((int)strlen(s), itemlength(it, mode));
        // The text is copied out first, because Free ends the life of the block that s points to.
        std::string r = s;
        Free("test", &s, __LINE__);
        return r;
    }
    static std::string printactions(Item *list) {
        // Takes a whole list: items chained through next come out with "; " between them, whereas
        // print() is meant for one item.
        char *s = action2string(list, 0);
        EXPECT_EQ((int)strlen(s), actionitemlength(list, 0));
        std::string r = s;
        Free("test", &s, __LINE__);
        return r;
    }
    static Item *top() {
        // One remaining item means that the joins used up the whole expression; a forgotten join
        // leaves labelcnt above 0. The item is read, not popped.
        EXPECT_EQ(labelcnt, 0);
        return labelstack;
    }
};

TEST_F(Labels, AndAssociatesLeft) {
    // a and b and c
    pushident("a");
    andop();
    pushident("b");
    // Joining before c is pushed makes "a and b" the first operand of the second AND, hence
    // AND(AND(a,b),c).
    joinand();
    andop();
    pushident("c");
    joinand();
    Item *t = top();
    ASSERT_EQ(t->type, IT_AND);
    EXPECT_EQ(t->son->type, IT_AND);
    EXPECT_STREQ(t->son->next->text, "c");
    EXPECT_STREQ(t->son->son->text, "a");
    EXPECT_EQ(print(t, 0), "a AND b AND c");
    EXPECT_EQ(print(t, 1), "a & b & c");
}

TEST_F(Labels, OrAndNotPrecedenceInPrint) {
    // e1 or e2 and not e3
    pushident("e1");
    orop();
    pushident("e2");
    andop();
    notop();
    pushident("e3");
    // The joins run innermost first. Six items are on the stack here; joinnot folds two into one
    // and leaves five, joinand folds three and leaves three, joinor folds those into the single
    // tree.
    joinnot();
    joinand();
    joinor();
    Item *t = top();
    EXPECT_EQ(t->type, IT_OR);
    EXPECT_EQ(t->son->next->type, IT_AND);
    EXPECT_EQ(t->son->next->son->next->type, IT_NOT);
    EXPECT_EQ(print(t, 0), "e1 OR e2 AND NOT e3");
    EXPECT_EQ(print(t, 1), "e1 | e2 & - e3");
}

TEST_F(Labels, ParenthesesOnlyWhereNeeded) {
    // c1 and (x < 5 or y = 'abc')
    pushident("c1");
    andop();
    pushident("x");
    binary(IST_LT);
    pushinteger(5);
    joinbinaryopt();
    orop();
    pushident("y");
    binary(IST_EQ);
    pushstring("abc");
    joinbinaryopt();
    joinor();
    joinand();
    // OR binds weaker than the AND above it, so its text needs parentheses; the comparisons inside
    // it bind tighter and get none.
    EXPECT_EQ(print(top(), 0), "c1 AND (x<5 OR y='abc')");
    // The first tree is still on the stack. Left there, it would make labelcnt 1 after the next
    // expression and top() would fail.
    labelstack = nullptr;
    labelcnt = -1;
    // not (a or b)
    notop();
    pushident("a");
    orop();
    pushident("b");
    joinor();
    joinnot();
    EXPECT_EQ(print(top(), 0), "NOT (a OR b)");
    EXPECT_EQ(print(top(), 1), "- (a | b)");
}

TEST_F(Labels, ArithmeticNeverGetsParentheses) {
    // x := (a+b)*c
    pushident("x");
    binary(IST_ASSIGN);
    pushident("a");
    binary(IST_PLUS);
    pushident("b");
    joinbinaryopt();
    binary(IST_MULTIPLY);
    pushident("c");
    joinbinaryopt();
    joinbinaryopt();
    // The tree multiplies the sum a+b by c, but the text does not show that. Grouping of
    // arithmetic has to be checked on the tree, not on its printed form.
    EXPECT_EQ(print(top(), 0), "x:=a+b*c");
    labelstack = nullptr;
    labelcnt = -1;
    pushunaryopt(IST_NEG);
    pushident("n");
    joinunaryopt();
    EXPECT_EQ(print(top(), 0), "-n");
}

TEST_F(Labels, IdentifierHashPrintsAsUnderscoreInModeOne) {
    pushident("a#b");
    EXPECT_EQ(print(top(), 0), "a#b");
    EXPECT_EQ(print(top(), 1), "a_b");
}

TEST_F(Labels, FunctionFormsPrintTheirText) {
    // Rows without a text are items whose subtype alone decides what is printed. A quote inside a
    // string is printed as it is, not doubled.
    const struct { int subtype; const char *text, *printed; } cases[] = {
        {IST_ST_ACT, "A", "st!(A)"}, {IST_SP_ACT, "A", "sp!(A)"}, {IST_IN_CON, "S", "in(S)"},
        {IST_ST_EVE, "A", "st(A)"},  {IST_SP_EVE, "A", "sp(A)"},  {IST_EX_EVE, "S", "ex(S)"},
        {IST_EN_EVE, "S", "en(S)"},  {IST_TR_EVE, "C", "tr(C)"},  {IST_FS_EVE, "C", "fs(C)"},
        {IST_CH_EVE, "D", "ch(D)"},  {IST_TR_ACT, "C", "tr!(C)"}, {IST_FS_ACT, "C", "fs!(C)"},
        {IST_AC_CON, "A", "ac(A)"},  {IST_HG_CON, "A", "hg(A)"},  {IST_ENTERING, nullptr, "entering"},
        {IST_EXITING, nullptr, "exiting"}, {IST_EMPTY, nullptr, ""}, {IST_TEXT, "raw", "raw"},
        {IST_STRING, "it's", "'it's'"},
    };
    for (auto &c : cases) {
        // Each case leaves its item on the stack, and top() wants exactly one.
        SetUp();
        pushstmfunction(c.subtype, c.text);
        EXPECT_EQ(print(top(), 0), c.printed) << c.subtype;
    }
}

TEST_F(Labels, IfThenElseAndActionLists) {
    // if c then a; b else d end if
    pushident("c");
    pushident("a");
    pushident("b");
    // joinif takes a single stack entry as the THEN part and the next one as the condition.
    // Without this join it would take b as the action and a as the condition.
    joinactions();
    joinif();
    pushident("d");
    joinelse();
    Item *t = top();
    EXPECT_EQ(t->subtype, IST_IF);
    // The action lists hang below holder items: the IF's sons are the condition, an IST_IFACTION
    // and an IST_ELSEACTION, and the actions are sons of the holders.
    EXPECT_EQ(t->son->next->subtype, IST_IFACTION);
    EXPECT_EQ(t->son->next->next->subtype, IST_ELSEACTION);
    EXPECT_EQ(print(t, 0), "if (c) then a; b else d end if");
    pushident("e");
    // The IF is now the first action of a longer list, with e chained to it through next, so the
    // list printer is needed.
    joinactions();
    EXPECT_EQ(printactions(top()), "if (c) then a; b else d end if; e");
}

TEST_F(Labels, TimeoutEvent) {
    pushident("e");
    pushinteger(10);
    // The delay is on top and the event below it. The number is kept as text, like a name.
    jointm();
    Item *t = top();
    EXPECT_EQ(t->subtype, IST_TM_EVE);
    EXPECT_STREQ(t->son->text, "e");
    EXPECT_EQ(t->son->next->subtype, IST_INTEGER);
    EXPECT_STREQ(t->son->next->text, "10");
    EXPECT_EQ(print(t, 0), "tm(e,10)");
}

// These joins look at the stack before they touch it. A binary join needs an operator and two
// operands, so two items are one short; joinnot and joinunaryopt need two items, so one is too
// few.
TEST_F(Labels, JoinsWithTooFewItemsLeaveTheStack) {
    const struct { void (*join)(); const char *msg; int items; } cases[] = {
        {joinand, "\njoinand(): stack too small\n", 2},
        {joinor, "\njoinor(): stack too small\n", 2},
        {joinbinaryopt, "\njoinbinary(): stack too small\n", 2},
        {joinnot, "\njoinnot(): stack too small\n", 1},
        {joinunaryopt, "\njoinunaryopt(): stack too small\n", 1},
        {joinactions, "\njoinactions(): stack too small\n", 0},
    };
    for (auto &c : cases) {
        SetUp();
        for (int i = 0; i < c.items; i++) pushident("x");
        Item *before = labelstack;
        ErrCapture cap;
        c.join();
        EXPECT_EQ(cap.text(), c.msg);
        EXPECT_EQ(labelcnt, c.items - 1);
        EXPECT_EQ(labelstack, before);
    }
}

// Unlike the simple joins, these pop a part before they look for the next one, so a failed call
// still empties the stack. With one identifier, joinif takes it as the THEN part and then misses
// the condition; jointm takes it as the delay and refuses its subtype 1.
TEST_F(Labels, FailedCompoundJoinsDropWhatTheyPopped) {
    const struct { int items; void (*join)(); const char *msg; } cases[] = {
        {0, joinif, "\njoinif(): THEN part not found\n"},
        {1, joinif, "\njoinif(): @@@@condition not found (2)\n"},
        {0, joinelse, "\njoinelse(): ELSE part not found\n"},
        {1, joinelse, "\njoinelse(): IF part not found\n"},
        {0, jointm, "\njointm(): delay not found\n"},
        {1, jointm, "\njointm(): unexpected subtype 1\n"},
    };
    for (auto &c : cases) {
        SetUp();
        for (int i = 0; i < c.items; i++) pushident("x");
        ErrCapture cap;
        c.join();
        EXPECT_EQ(cap.text(), c.msg);
        EXPECT_EQ(labelcnt, -1);
    }
    SetUp();
    // An integer passes as the delay, so this time the search for the event is what fails.
    pushinteger(3);
    ErrCapture cap;
    jointm();
    EXPECT_EQ(cap.text(), "\njointm(): event part not found\n");
}

TEST_F(Labels, PopOnEmptyAndSwitch) {
    EXPECT_EQ(popitem(), nullptr);
    pushident("ev");
    lswitch(1);
    EXPECT_STREQ(eitem->text, "ev");
    EXPECT_EQ(labelcnt, -1);
    EXPECT_EQ(labelstack, nullptr);
    pushident("c");
    lswitch(2);
    EXPECT_STREQ(citem->text, "c");
    pushident("x");
    testing::internal::CaptureStdout();
    // An illegal number is reported on stdout, not stderr, and leaves x on the stack, so labelcnt
    // stays 0.
    lswitch(3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nlswitch(): illegal parameter 3\n");
    EXPECT_EQ(labelcnt, 0);
}

TEST_F(Labels, TraceLines) {
    labeldebug = 1;
    ErrCapture cap;
    pushident("a");
    andop();
    pushinteger(4);
    joinand();
    pushstmfunction(IST_ENTERING, nullptr);
    // andop() leaves no line, as pushitem() is called directly. The 2 after joinand is labelcnt on
    // entry, with three items on the stack, and 29 is the numeric value of IST_ENTERING, so
    // renumbering the subtypes changes this text.
    EXPECT_EQ(cap.text(), "*******pushident(a)\n*******pushinteger(4)\n#######joinand(2)\n"
                          "*******pushstmfunction(29,[NULL])\n");
}

TEST_F(Labels, LabelPartsAndEmptyLabel) {
    // Absent parts leave out their brackets and slash too, and no parts at all give an empty
    // string rather than a null pointer.
    char *none = printlabelparts(nullptr, nullptr, nullptr);
    EXPECT_STREQ(none, "");
    Item *acts = ident("a");
    acts->next = ident("b");
    char *all = printlabelparts(ident("ev"), ident("c"), acts);
    EXPECT_STREQ(all, "ev[c]/a; b");
    EXPECT_STREQ(printlabelparts(nullptr, ident("c"), nullptr), "[c]");
}

TEST_F(Labels, MalformedTreesAreReportedAndMeasuredAsPrinted) {
    const struct { Item *tree; const char *printed, *report; } cases[] = {
        {makeitem(IT_BASIC, IST_IF), "if (", "\nprintitem(): illegal IF expr"},
        {makeitem(IT_BASIC, IST_TM_EVE), "tm(", "\nprintitem(): illegal tm() expr"},
        {makeitem(IT_BASIC, 99), "", "#unknown subtype 99#"},
        {makeitem(IT_BASIC, IST_IFACTION), "", "#unknown subtype 36#"},
        {makeitem(IT_BASIC, IST_STATE), "", "\nprintitem(): unexpected subtype IST_STATE\n"},
        {makeitem(16, 0), "", "*unknown type 16*"},
    };
    for (auto &c : cases) {
        char buf[64];
        ErrCapture cap;
        // Printing stops where a needed son is missing, but the text so far is terminated and the
        // returned pointer stands on its end.
        char *end = printitem(buf, c.tree, 0);
        EXPECT_STREQ(buf, c.printed);
        EXPECT_EQ(end - buf, (long)strlen(c.printed));
        EXPECT_EQ(cap.text(), c.report);
    }
    // IF whose holder is missing stops after the condition.
    Item *bad = makeitem(IT_BASIC, IST_IF);
    bad->son = ident("c");
    char buf[64];
    ErrCapture cap;
    printitem(buf, bad, 0);
    EXPECT_STREQ(buf, "if (c) then ");
    // Both walks must stop at the same place, here after 12 characters, or a buffer sized by the
    // measured length would not fit the text.
    EXPECT_EQ(itemlength(bad, 0), (int)strlen(buf));
    ErrCapture mode;
    EXPECT_EQ(printitem(buf, bad, 2), nullptr);
    EXPECT_EQ(mode.text(), "\nprintitem(): illegal mode 2\n");
}

TEST_F(Labels, LengthReportsUnknownCodes) {
    ErrCapture cap;
    EXPECT_EQ(itemlength(makeitem(IT_BASIC, 99), 0), 0);
    EXPECT_EQ(itemlength(makeitem(16, 0), 0), 0);
    Item *a = makeitem(IT_AND, 0);
    a->son = ident("x");
    // The mode is checked while an operator is measured, so the message names andlength() and not
    // itemlength().
    EXPECT_EQ(itemlength(a, 5), 0);
    EXPECT_EQ(cap.text(), "\nitemlength(): unknown subtype 99\n\nitemlength(): unknown type 16\n"
                          "\nandlength(): illegal mode 5\n");
}

TEST_F(Labels, CopiesAreDeepAndReleaseCleanly) {
    memdebug = 1;
    ErrCapture cap;
    // x := 1; if c then a end if; tm(e, 5)
    pushident("x");
    binary(IST_ASSIGN);
    pushinteger(1);
    joinbinaryopt();
    pushident("c");
    pushident("a");
    joinif();
    joinactions();
    pushident("e");
    pushinteger(5);
    jointm();
    joinactions();
    // Popping takes the list off the stack, so labelstack does not point to it once it is freed.
    Item *list = popitem();
    int dummy;
    // ref is a plain reference: the copy gets the same pointer, and FreeItem must leave the target
    // alone, which here is a local variable.
    list->ref = &dummy;
    Item *copy = copyitem(list);
    ASSERT_NE(copy, list);
    EXPECT_EQ(printactions(copy), "x:=1; if (c) then a end if; tm(e,5)");
    EXPECT_EQ(copy->ref, &dummy);
    EXPECT_EQ(copy->stack, nullptr);
    EXPECT_NE(copy->son->text, list->son->text);
    EXPECT_NE(copy->next->next, nullptr);
    // Copies the one item and none of the items it points to.
    Item *single = copyitemnorek(list);
    EXPECT_EQ(single->son, nullptr);
    EXPECT_EQ(single->next, nullptr);
    // With the original gone, the copy must still print the same, which shows that the two share
    // no sons, followers or texts.
    FreeItem(list);
    EXPECT_EQ(printactions(copy), "x:=1; if (c) then a end if; tm(e,5)");
    FreeItem(copy);
    FreeItem(single);
    CheckFreeMems();
    std::string t = cap.text();
    EXPECT_NE(t.find("no memory lost"), std::string::npos) << t;
}

TEST_F(Labels, DebugDump) {
    Item *a = makeitem(IT_AND, 0);
    a->son = ident("x");
    a->son->next = makeitem(IT_BASIC, 0);
    ErrCapture cap;
    // The second argument is the depth in tabs: the AND gets one tab, its operands two.
    printbuggyitems(a, 1);
    printbuggyitems(nullptr, 3);
    EXPECT_EQ(cap.text(), "\tAND\n\t\tBASIC (1) (x)\n\t\tBASIC (0) (no label)\n"
                          "\n@@@@@@@ NO SUBTYPE @@@@@@@\n\nprintbuggyitems(NULL,3)\n");
}

TEST_F(Labels, TransitionLabelsAreWrappedForDrawing) {
    Transition *t = newtrans();
    // A transition without parts gives a null pointer, where printlabelparts() gives an empty
    // string.
    EXPECT_EQ(trimtranslabel(t), nullptr);
    t->event = makeitem(IT_BASIC, IST_EN_EVE);
    t->event->text = txt("WAIT_FOR_ORDER");
    Item *cond = makeitem(IT_AND, 0);
    cond->son = ident("ORDER_READY");
    cond->son->next = ident("STOCK_OK");
    t->cond = cond;
    t->action = makeitem(IT_BASIC, IST_ST_ACT);
    t->action->text = txt("DELIVERY");
    t->action->next = makeitem(IT_BASIC, IST_TR_ACT);
    t->action->next->text = txt("SHIPPED");
    // Breaks fall where the label has a blank, before AND and after the semicolon, and the newline
    // takes the place of that blank.
    EXPECT_STREQ(trimtranslabel(t),
                 "en(WAIT_FOR_ORDER)[ORDER_READY\nAND STOCK_OK]/st!(DELIVERY);\ntr!(SHIPPED)");
    Transition *u = newtrans();
    u->event = ident("A_VERY_LONG_EVENT_NAME_WITHOUT_BLANKS");
    u->action = ident("act");
    // A name is not cut, however long; the break comes before the slash, where there is no blank
    // to replace.
    EXPECT_STREQ(trimtranslabel(u), "A_VERY_LONG_EVENT_NAME_WITHOUT_BLANKS\n/act");
}

}  // namespace
