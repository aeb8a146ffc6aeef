// Label parser and conversion entry points: label texts against the trees
// they give, static reactions, the syntax-error stop and the trace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "chartlib/alloc.h"
#include "chartlib/bind.h"
#include "chartlib/chart.h"
#include "chartlib/item.h"
#include "chartlib/labelparse.h"
#include "chartlib/labelscan.h"
#include "addresslimit.h"

namespace {

// Turns the scanner, parser and stack traces off before each test. The stack is not reset here, so
// a parse that leaves items behind shows up in a later check of labelcnt.
class LabelParse : public ::testing::Test {
protected:
    void SetUp() override {
        chart_flex_debug = 0;
        chartdebug = 0;
        labeldebug = 0;
    }
};

// Declared ahead because shape() and chain() call each other: a tree holds lists of operands, and
// each operand is a tree.
std::string shape(Item *item);

// Operands or actions chained through next.
std::string chain(Item *item, const char *sep) {
    // An empty list gives an empty string, while shape() of a null item gives "-". The tables
    // below therefore show a missing event or condition as "-" and missing actions as "".
    std::string s;
    for (; item; item = item->next) {
        if (!s.empty()) s += sep;
        s += shape(item);
    }
    return s;
}

// Writes however many sons there are, so it also serves the operators with a single operand, such
// as NOT and NEG.
std::string two(const char *name, Item *item) {
    return std::string(name) + "(" + chain(item->son, ",") + ")";
}

// The tree written out with every operator and its operands, so that
// grouping shows.
std::string shape(Item *item) {
    if (!item) return "-";
    switch (item->type) {
    case IT_AND: return two("AND", item);
    case IT_OR: return two("OR", item);
    case IT_NOT: return two("NOT", item);
    case IT_BASIC: break;
    default: return "?type";
    }
    // Keyword items such as entering have no text, and a std::string must not be built from a null
    // pointer.
    std::string t = item->text ? item->text : "";
    switch (item->subtype) {
    case IST_IDENT: return t;
    case IST_INTEGER: return t;
    // The quotes keep a string apart from an identifier or a number with the same characters.
    case IST_STRING: return "'" + t + "'";
    case IST_ST_ACT: return "st!(" + t + ")";
    case IST_SP_ACT: return "sp!(" + t + ")";
    case IST_TR_ACT: return "tr!(" + t + ")";
    case IST_FS_ACT: return "fs!(" + t + ")";
    case IST_IN_CON: return "in(" + t + ")";
    case IST_AC_CON: return "ac(" + t + ")";
    case IST_HG_CON: return "hg(" + t + ")";
    case IST_ST_EVE: return "st(" + t + ")";
    case IST_SP_EVE: return "sp(" + t + ")";
    case IST_TR_EVE: return "tr(" + t + ")";
    case IST_FS_EVE: return "fs(" + t + ")";
    case IST_EN_EVE: return "en(" + t + ")";
    case IST_EX_EVE: return "ex(" + t + ")";
    case IST_CH_EVE: return "ch(" + t + ")";
    case IST_ENTERING: return "entering";
    case IST_EXITING: return "exiting";
    case IST_LT: return two("LT", item);
    case IST_GT: return two("GT", item);
    case IST_LEQ: return two("LEQ", item);
    case IST_GEQ: return two("GEQ", item);
    case IST_EQ: return two("EQ", item);
    case IST_NEQ: return two("NEQ", item);
    case IST_ASSIGN: return two("ASSIGN", item);
    case IST_PLUS: return two("PLUS", item);
    case IST_MINUS: return two("MINUS", item);
    case IST_MULTIPLY: return two("MUL", item);
    case IST_DIVIDE: return two("DIV", item);
    case IST_NEG: return two("NEG", item);
    case IST_TM_EVE: return two("tm", item);
    // An IF keeps its parts as a chain of sons: condition, THEN holder, ELSE holder. A holder of
    // the wrong subtype puts a "?" before its actions, so the comparison fails visibly.
    case IST_IF: {
        Item *cond = item->son;
        Item *then = cond ? cond->next : nullptr;
        Item *els = then ? then->next : nullptr;
        std::string s = "IF(" + shape(cond);
        if (then) s += ",THEN(" + std::string(then->subtype == IST_IFACTION ? "" : "?") +
                       chain(then->son, ";") + ")";
        if (els) s += ",ELSE(" + std::string(els->subtype == IST_ELSEACTION ? "" : "?") +
                      chain(els->son, ";") + ")";
        return s + ")";
    }
    // An unexpected subtype is shown by number instead of passing for something else.
    default: return "?subtype" + std::to_string(item->subtype);
    }
}

struct LabelCase {
    const char *text;
    const char *event;      // shape of eitem
    const char *cond;       // shape of citem
    const char *actions;    // shapes of the action list, ";"-separated
    const char *printed;    // printlabelparts of the three
};

// Long and short keywords give the same item, so "timeout(e and f, 3)" prints as "tm(e AND f,3)".
// The tree column carries the grouping that the printed column loses: "[x = -y * (2 + z)]" has
// PLUS below MUL but prints as "x=-y*2+z". In the nested IF, the first "end if" closes the inner
// one, so the ELSE belongs to the outer.
const LabelCase labelcases[] = {
    // Empty parts.
    {"", "-", "-", "", ""},
    {"e/", "e", "-", "", "e"},
    {"e/a;", "e", "-", "a", "e/a"},
    // Events.
    {"e1 or e2 and not e3", "OR(e1,AND(e2,NOT(e3)))", "-", "", "e1 OR e2 AND NOT e3"},
    {"a or b or c", "OR(OR(a,b),c)", "-", "", "a OR b OR c"},
    {"a and b and c", "AND(AND(a,b),c)", "-", "", "a AND b AND c"},
    {"(a or b) and c", "AND(OR(a,b),c)", "-", "", "(a OR b) AND c"},
    {"not (a or b)", "NOT(OR(a,b))", "-", "", "NOT (a OR b)"},
    {"not not a", "NOT(NOT(a))", "-", "", "NOT NOT a"},
    {"st(A) and sp(B) or tr(C) or fs(D)", "OR(OR(AND(st(A),sp(B)),tr(C)),fs(D))", "-", "",
     "st(A) AND sp(B) OR tr(C) OR fs(D)"},
    {"true(C) and false(D)", "AND(tr(C),fs(D))", "-", "", "tr(C) AND fs(D)"},
    {"en(S) or entered(T) or ex(S) or exited(T)", "OR(OR(OR(en(S),en(T)),ex(S)),ex(T))", "-", "",
     "en(S) OR en(T) OR ex(S) OR ex(T)"},
    {"ch(D) or changed(E)", "OR(ch(D),ch(E))", "-", "", "ch(D) OR ch(E)"},
    {"entering or exiting", "OR(entering,exiting)", "-", "", "entering OR exiting"},
    {"tm(e, 10)", "tm(e,10)", "-", "", "tm(e,10)"},
    {"timeout(e and f, 3)", "tm(AND(e,f),3)", "-", "", "tm(e AND f,3)"},
    // Conditions.
    {"[a and b and c]", "-", "AND(AND(a,b),c)", "", "[a AND b AND c]"},
    {"[c1 and (x < 5 or y = 'abc')]", "-", "AND(c1,OR(LT(x,5),EQ(y,'abc')))", "",
     "[c1 AND (x<5 OR y='abc')]"},
    {"[not x < 3]", "-", "NOT(LT(x,3))", "", "[NOT x<3]"},
    {"[x > 1 and x <= 2 or x >= 3 and x /= 4]", "-",
     "OR(AND(GT(x,1),LEQ(x,2)),AND(GEQ(x,3),NEQ(x,4)))", "", "[x>1 AND x<=2 OR x>=3 AND x/=4]"},
    {"[ac(A) or hg(B) and in(S)]", "-", "OR(ac(A),AND(hg(B),in(S)))", "",
     "[ac(A) OR hg(B) AND in(S)]"},
    {"[active(A) and hanging(B)]", "-", "AND(ac(A),hg(B))", "", "[ac(A) AND hg(B)]"},
    {"[x = \"ab c\"]", "-", "EQ(x,'ab_c')", "", "[x='ab_c']"},
    {"[x = -y * (2 + z)]", "-", "EQ(x,MUL(NEG(y),PLUS(2,z)))", "", "[x=-y*2+z]"},
    // Actions.
    {"/x := (a+b)*c", "-", "-", "ASSIGN(x,MUL(PLUS(a,b),c))", "/x:=a+b*c"},
    {"/x := a - b - c", "-", "-", "ASSIGN(x,MINUS(MINUS(a,b),c))", "/x:=a-b-c"},
    {"/x := a / b * -c", "-", "-", "ASSIGN(x,MUL(DIV(a,b),NEG(c)))", "/x:=a/b*-c"},
    {"/x := 1 + 2 * 3", "-", "-", "ASSIGN(x,PLUS(1,MUL(2,3)))", "/x:=1+2*3"},
    {"/x := --2", "-", "-", "ASSIGN(x,NEG(NEG(2)))", "/x:=--2"},
    {"/x := 'it''s'", "-", "-", "ASSIGN(x,'it's')", "/x:='it's'"},
    {"/st!(A); sp!(B); tr!(C); fs!(D)", "-", "-", "st!(A);sp!(B);tr!(C);fs!(D)",
     "/st!(A); sp!(B); tr!(C); fs!(D)"},
    {"/if c then a; b else d end if", "-", "-", "IF(c,THEN(a;b),ELSE(d))",
     "/if (c) then a; b else d end if"},
    {"/if x > 1 and y then a; end if; e", "-", "-", "IF(AND(GT(x,1),y),THEN(a));e",
     "/if (x>1 AND y) then a end if; e"},
    {"/if c then if d then a end if else b; end if", "-", "-",
     "IF(c,THEN(IF(d,THEN(a))),ELSE(b))", "/if (c) then if (d) then a end if else b end if"},
    // All three parts, comments, newlines.
    {"e[c]/a; x := 1", "e", "c", "a;ASSIGN(x,1)", "e[c]/a; x:=1"},
    {"e /* why */ [c]\n/a", "e", "c", "a", "e[c]/a"},
};

TEST_F(LabelParse, LabelsGiveTheirTrees) {
    for (const LabelCase &c : labelcases) {
        SCOPED_TRACE(c.text);
        // A leftover item from the previous label would mix with this one's joins, so the loop
        // stops here rather than go on.
        ASSERT_EQ(labelcnt, -1);
        // Returns the printed label and leaves the trees in the globals eitem, citem and aitem,
        // which the next parse sets anew. They must be looked at before that.
        char *printed = rawconvertlabel(c.text);
        ASSERT_NE(printed, nullptr);
        EXPECT_EQ(shape(eitem), c.event);
        EXPECT_EQ(shape(citem), c.cond);
        EXPECT_EQ(chain(aitem, ";"), c.actions);
        EXPECT_STREQ(printed, c.printed);
        EXPECT_EQ(labelstack, nullptr);
    }
}

TEST_F(LabelParse, ArrowGetsTheParts) {
    Arrow arrow{};
    // The result is 0 here and also for a null arrow or text below, so it does not tell whether
    // anything was converted.
    EXPECT_EQ(convertarrowlabel(&arrow, "e[c]/a"), 0);
    EXPECT_EQ(shape(arrow.event), "e");
    EXPECT_EQ(shape(arrow.cond), "c");
    EXPECT_EQ(shape(arrow.action), "a");
    EXPECT_EQ(convertarrowlabel(nullptr, "e"), 0);
    // A null text leaves the arrow as it was, so the event of the first call is still there.
    EXPECT_EQ(convertarrowlabel(&arrow, nullptr), 0);
    EXPECT_EQ(shape(arrow.event), "e");
}

TEST_F(LabelParse, ConditionDefinition) {
    Item *c = convertcondition("x > 3");
    EXPECT_EQ(shape(c), "GT(x,3)");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->son->subtype, IST_IDENT);
    EXPECT_EQ(c->son->next->subtype, IST_INTEGER);
    EXPECT_EQ(convertcondition(nullptr), nullptr);

    // A text that closes the brackets itself gets an event part, reported.
    testing::internal::CaptureStderr();
    // With brackets put round it, the text reads "[c]/a;;e[d]", which is two labels. The last one,
    // e[d], is what remains: d is returned, e is reported as an unwanted event, and there is no
    // action to report because a belonged to the first label.
    EXPECT_EQ(shape(convertcondition("c]/a;;e[d")), "d");
    std::string err = testing::internal::GetCapturedStderr();
    // The message goes on with an address that differs from run to run, so only its start is
    // looked for.
    EXPECT_NE(err.find("\nconvertcondition(): eitem=0x"), std::string::npos) << err;
    EXPECT_EQ(err.find("aitem="), std::string::npos) << err;
}

TEST_F(LabelParse, EventAndActionAlone) {
    // A full label is accepted, and only the part asked for comes back: the action c is left out
    // here, and the event a in the next call.
    EXPECT_EQ(shape(convertevent("a or b/c")), "OR(a,b)");
    EXPECT_EQ(chain(convertaction("a/c; d"), ";"), "c;d");
    EXPECT_EQ(convertevent(nullptr), nullptr);
    EXPECT_EQ(convertaction(nullptr), nullptr);
    EXPECT_EQ(rawconvertlabel(nullptr), nullptr);
}

// Named items share their block with their text only where the allocator
// does not keep books; with books every text is a block that Free knows.
TEST_F(LabelParse, ItemTextsInEveryAllocatorMode) {
    // The items of a round are made and freed under the same setting of statistics, so a block
    // does not meet the other mode's Free.
    for (int books = 0; books <= 1; books++) {
        SCOPED_TRACE(books);
        statistics = books;
        testing::internal::CaptureStderr();
        // badfrees is a running count, so the test compares it with its value at the start of the
        // round.
        int bad = badfrees;
        labelstack = nullptr;
        labelcnt = -1;
        pushinteger(0);
        // The ends of the int range give the longest numbers; INT_MIN takes 11 characters with its
        // sign.
        pushinteger(INT_MAX);
        pushinteger(INT_MIN);
        pushident("name");
        pushstmfunction(IST_ENTERING, nullptr);
        // In the order of popping, which is the reverse of the pushes: the null belongs to
        // IST_ENTERING.
        const char *texts[] = {nullptr, "name", "-2147483648", "2147483647", "0"};
        for (const char *text : texts) {
            Item *it = popitem();
            ASSERT_NE(it, nullptr);
            if (text)
                EXPECT_STREQ(it->text, text);
            else
                EXPECT_EQ(it->text, nullptr);
            EXPECT_EQ(it->stack, nullptr);
            EXPECT_EQ(it->ref, nullptr);
            FreeItem(it);
        }
        // Far more items than one block of the plain mode holds.
        const int many = 20000;
        // The string passed in is gone after the statement, so the item must hold its own copy.
        // The texts are checked only after all pushes, so an item overwritten by a later one would
        // show.
        for (int i = 0; i < many; i++) pushident(("n" + std::to_string(i)).c_str());
        for (int i = many - 1; i >= 0; i--) {
            Item *it = popitem();
            ASSERT_NE(it, nullptr);
            ASSERT_STREQ(it->text, ("n" + std::to_string(i)).c_str());
            FreeItem(it);
        }
        EXPECT_EQ(labelcnt, -1);
        EXPECT_EQ(badfrees, bad);
        statistics = 0;
        // The output is dropped, but the capture has to be ended here, since googletest allows
        // only one on stderr at a time and the next round starts another.
        testing::internal::GetCapturedStderr();
    }
}

// The reactions of a text, newest first, each as event[cond]/actions.
std::string reactions(StaticReaction *sr) {
    std::string s;
    for (; sr; sr = sr->next) {
        if (!s.empty()) s += " | ";
        s += shape(sr->event) + "[" + shape(sr->cond) + "]/" + chain(sr->action, ";");
    }
    return s;
}

TEST_F(LabelParse, StaticReactions) {
    // The text after a ";;" always makes a reaction, even when it is empty: "a/b;;" gives two, the
    // newer one without parts. An empty text likewise gives one empty reaction, and only a null
    // text gives no list.
    struct {
        const char *text;
        const char *list;
    } cases[] = {
        {"a/b;;c[d]/e", "c[d]/e | a[-]/b"},
        {"a/b;;", "-[-]/ | a[-]/b"},
        {"/a;;b", "b[-]/ | -[-]/a"},
        {"", "-[-]/"},
        {"entering/x := 1; y := 2;;exiting/st!(A)", "exiting[-]/st!(A) | entering[-]/ASSIGN(x,1);ASSIGN(y,2)"},
    };
    for (const auto &c : cases) EXPECT_EQ(reactions(parsesr(c.text)), c.list) << c.text;
    EXPECT_EQ(parsesr(nullptr), nullptr);
}

TEST_F(LabelParse, StaticReactionOfAState) {
    State state{};
    char name[] = "S1";
    char text[] = "en(S1)/a;;ex(S1)/b";
    state.name = name;
    state.srtext = text;
    // 1 means that the reactions were stored in the state.
    EXPECT_EQ(convertstaticreaction(&state), 1);
    EXPECT_EQ(reactions(state.statreacts), "ex(S1)[-]/b | en(S1)[-]/a");

    testing::internal::CaptureStderr();
    State none{};
    none.name = name;
    // Without a reaction text the result is 0, and the state is named on stderr.
    EXPECT_EQ(convertstaticreaction(&none), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nconvertstaticreaction(S1): cannot convert\n");
}

TEST_F(LabelParse, SeveralLabelsAsOneKeepTheLast) {
    testing::internal::CaptureStderr();
    parselabel("/a;;b");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(shape(eitem), "b");
    // The action of the first label must not linger beside the event of the second.
    EXPECT_EQ(aitem, nullptr);
    // rfind with position 0 matches only at the very start, so this tests a prefix; the pointer
    // value that follows varies.
    EXPECT_EQ(err.rfind("thissr->next=", 0), 0u) << err;
}

TEST_F(LabelParse, FileNameAndScannerInputAreRestored) {
    yyfilename = "chart.file";
    yy_buffer_state *outer = chartswitch2string("outer rest");
    // Reads "outer", so the outer scan is halfway through its text when the label is parsed. 257
    // is the code the scanner returns for both words.
    ASSERT_EQ(chartlex(), 257);
    parselabel("e/a");
    EXPECT_STREQ(yyfilename, "chart.file");
    // The parse must put back the same buffer with its position, so the next token is "rest" and
    // not "outer" again.
    EXPECT_EQ(chartgetyybuf(), outer);
    EXPECT_EQ(chartlex(), 257);
    EXPECT_EQ(ctptr, "rest");
    chartdropyybuf(outer);
}

// Nesting far beyond the stack's first 150 entries.
TEST_F(LabelParse, DeepNestingGrowsTheStack) {
    // Parentheses make no items, so the result is the single leaf e however deep they go. Only the
    // parser's own stack grows, and the limit on tree depth does not apply.
    const int depth = 20000;
    std::string text = std::string(depth, '(') + "e" + std::string(depth, ')');
    Item *e = convertevent(text.c_str());
    EXPECT_EQ(shape(e), "e");
    // The deepest tree taken: the assignment, its sums and the leaves.
    std::string sum = "/x := 1";
    // Each "+1" adds one level. With a limit of 10, eight sums, the assignment above them and the
    // leaf below make exactly 10 levels.
    for (int i = 0; i < ITEM_DEPTH_LIMIT - 2; i++) sum += "+1";
    Item *a = convertaction(sum.c_str());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->subtype, IST_ASSIGN);
}

std::string repeat(const char *s, int n) {
    std::string r;
    for (int i = 0; i < n; i++) r += s;
    return r;
}

// A tree at the depth limit survives every walk over it.
TEST_F(LabelParse, TreeAtTheDepthLimitIsPrintedCopiedBoundAndFreed) {
    // One NOT less than the limit, plus the leaf, fills the limit exactly.
    Item *c = convertcondition((repeat("not ", ITEM_DEPTH_LIMIT - 1) + "c").c_str());
    ASSERT_NE(c, nullptr);
    char *text = item2string(c, 0);
    ASSERT_NE(text, nullptr);
    // Each "NOT " takes four characters and the name one, so a limit of 10 would give 37.
    EXPECT_EQ(strlen(text), 4 * (ITEM_DEPTH_LIMIT - 1) + 1);
    Item *copy = copyitem(c);
    SChart *sc = newschart();
    // Binding is done on the copy, in a new chart; the walk has reached the bottom if the leaf has
    // its ref set.
    bemi_rek(sc, copy, BM_CONDITION);
    Item *leaf = copy;
    while (leaf->son) leaf = leaf->son;
    EXPECT_NE(leaf->ref, nullptr);
    FreeItem(copy);
    FreeItem(c);
}

// Trees deeper than the limit end the parse as a syntax error, before any
// walk over them can run out of stack.
TEST_F(LabelParse, TreeDeeperThanTheLimitIsASyntaxError) {
    // The first two texts are far too deep, the others too deep by one level: the limit's worth of
    // NOTs plus the leaf, or the sums with the assignment and the leaf. An IF costs two levels,
    // one for itself and one for the holder of its actions, so half as many suffice when the limit
    // is even.
    const std::string cases[] = {
        "[" + repeat("not ", 200000) + "c]",
        "e" + repeat(" or e", 100000),
        "[" + repeat("not ", ITEM_DEPTH_LIMIT) + "c]",
        "/x := 1" + repeat("+1", ITEM_DEPTH_LIMIT - 1),
        "/" + repeat("if c then ", ITEM_DEPTH_LIMIT / 2) + "a" + repeat(" end if", ITEM_DEPTH_LIMIT / 2),
    };
    // A parse that fails ends the process, so each one runs in a child of the death test. The
    // token is left open in the pattern because it depends on where the limit was met, and the
    // text is cut to 40 characters to keep a failure readable.
    for (const std::string &text : cases)
        EXPECT_EXIT(rawconvertlabel(text.c_str()), ::testing::ExitedWithCode(1),
                    "YACC Error:\nyacc stack overflow before or at '.*' in line 1 while reading label")
            << text.substr(0, 40);
}

// Nesting whose state stack outgrows what the address space has left.
void parsewithoutstackroom(void) {
    const size_t depth = 8 << 20;
    // Blanks are an empty label: they make the input buffer grow without any nesting, so that the
    // later failure comes from the state stack.
    std::string blanks(depth, ' ');
    parselabel(blanks.c_str());  // the label input grows to this size now
    // Built before the limit is set, as the string itself takes 8 MiB.
    std::string open(depth, '(');
    limitaddressspace(16 << 20);
    parselabel(open.c_str());
    // Reached only if the parse comes back. Status 0 then fails the test, which expects 1.
    _exit(0);
}

TEST_F(LabelParse, StackThatCannotGrowEndsWithStatus1) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
    EXPECT_EXIT(parsewithoutstackroom(), ::testing::ExitedWithCode(1),
                "YACC Error:\nyacc stack overflow before or at '\\(' in line 1 while reading label");
}

// The parser's trace of one static-reaction text.
std::string parsertrace(const char *text) {
    // The parser writes its trace to stdout, unlike the stack trace of labeldebug, which goes to
    // stderr.
    chartdebug = 1;
    testing::internal::CaptureStdout();
    parsesr(text);
    std::string out = testing::internal::GetCapturedStdout();
    // Switched off again so that only this one parse is traced.
    chartdebug = 0;
    return out;
}

TEST_F(LabelParse, TraceShowsStatesTokensAndRules) {
    std::string out = parsertrace("e");
    EXPECT_EQ(out.rfind("State 0, token -none-\n", 0), 0u) << out;
    EXPECT_NE(out.find("Received token Identifier\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Received token end-of-file\n"), std::string::npos) << out;
    // The rule numbers follow the order of the grammar, so adding or moving a rule changes them
    // here and in the next test. For "e" the reductions climb from the identifier to the root.
    EXPECT_NE(out.find("Reduce by (38) \"L_EventName : Identifier\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Reduce by (88) \"L_EventBasicExpr : L_EventName\"\n"), std::string::npos);
    EXPECT_NE(out.find("Reduce by (7) \"L_Label : L_Event_Opt\"\n"), std::string::npos);
    EXPECT_NE(out.find("Reduce by (2) \"L_Source : L_Label\"\n"), std::string::npos);
    EXPECT_NE(out.find("Reduce by (1) \"Root : L_Source\"\n"), std::string::npos);
}

// Every reduction of a two-label text, mid-rule actions included: the
// numbers are the grammar's rule numbers.
TEST_F(LabelParse, TraceNumbersEveryReduction) {
    std::string out = parsertrace("tm(e,1)[not x = -1]/x := 2 * 3;;/if c then a else b end if");
    std::string rules;
    const std::string reduce = "Reduce by (";
    // Collects the number between "Reduce by (" and the next ")". For "Reduce by (38)" the digits
    // start 11 characters after the match, and the length comes to 13 - 11 = 2.
    for (size_t at = out.find(reduce); at != std::string::npos; at = out.find(reduce, at + 1)) {
        if (!rules.empty()) rules += ' ';
        rules += out.substr(at + reduce.size(), out.find(')', at) - at - reduce.size());
    }
    // The list can be read along the text: 38 and 88 take the name e, and 91 follows once tm(e,1)
    // is complete. The final 1 is the root.
    EXPECT_EQ(rules,
              "38 88 77 74 71 91 92 77 74 71 11 7 46 36 61 62 107 105 108 104 99 94 63 47 45 42 "
              "39 13 8 36 27 28 105 104 100 105 101 99 94 29 17 15 9 2 10 7 12 8 35 70 45 42 39 "
              "38 22 19 30 38 22 19 33 31 17 15 9 5 4 6 3 1");
    EXPECT_NE(out.find("Reduce by (62) \"L_CondBasicExpr : L_DataitemName EQUAL\"\n"),
              std::string::npos);
    EXPECT_NE(out.find("Reduce by (91) \"L_EventBasicExpr : L_TM_EVE L_EventExpr COMMA Integer\"\n"),
              std::string::npos);
    EXPECT_NE(out.find("Reduce by (5) \"L_Label_Opt : DOUBLESEMICOLON L_Label\"\n"),
              std::string::npos);
}

TEST_F(LabelParse, LabelTraceFramesTheParse) {
    labeldebug = 1;
    testing::internal::CaptureStderr();
    parselabel("e");
    parsesr(nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    labeldebug = 0;
    // The push falls between the opening and closing lines of parselabel(). A null text is traced
    // as well, although nothing is parsed.
    EXPECT_EQ(err, "parselabel(e)\n*******pushident(e)\n~parselabel()\n\nparsesr(NULL)\n\n");
}

// The death tests take their pattern as a regular expression, so a token such as "+" or "{" has to
// be written with a backslash to stand for itself.
std::string escaped(const std::string &s) {
    std::string r;
    for (char c : s) {
        if (strchr("\\^$.|?*+()[]{}", c)) r += '\\';
        r += c;
    }
    return r;
}

struct ErrorCase {
    const char *text;
    const char *token;  // reported as "before or at"
    int line;
};

const ErrorCase syntaxerrors[] = {
    {"e1 e2", "e2", 1},
    {"/a := b := c", ":=", 1},
    {"/if c then a end if else b", "else", 1},
    {"tm(e, x)", "x", 1},
    {"[5 > x]", "5", 1},
    {";", ";", 1},
    {"/;", ";", 1},
    {"[x < 'a' + 1]", "+", 1},
    {"e1\n\ne2", "e2", 3},
    {"/x := 99999999999", "99999999999", 1},
    {"'open", "'open", 1},
    {"e /* open", "/* open", 1},
    {"e -> f", "->", 1},
    {"{e}", "{", 1},
};

TEST_F(LabelParse, SyntaxErrorEndsWithStatus1) {
    for (const ErrorCase &c : syntaxerrors) {
        // The leading "chart.tab:222" is compared as literal text, so it has to stay as it is for
        // these cases to pass.
        std::string msg = "\nchart.tab:222: YACC Error:\nsyntax error before or at '" +
                          std::string(c.token) + "' in line " + std::to_string(c.line) +
                          " while reading label\n";
        EXPECT_EXIT(parselabel(c.text), ::testing::ExitedWithCode(1), escaped(msg)) << c.text;
    }
}

// Names and offending tokens far beyond any fixed buffer come through whole.
TEST_F(LabelParse, LongNamesAreNeverCut) {
    // Tested once as a name in a tree and once as the token in the error message, as the two take
    // different ways through the code.
    std::string name(20000, 'n');
    EXPECT_EQ(shape(convertevent((name + "/a").c_str())), name);
    std::string text = "e1 " + name;
    EXPECT_EXIT(parselabel(text.c_str()), ::testing::ExitedWithCode(1),
                "syntax error before or at '" + name + "' in line 1 while reading label\n");
}

TEST_F(LabelParse, SyntaxErrorInStaticReactionNamesIt) {
    // The message says which kind of text was being read: parsesr() gives "static reaction" where
    // parselabel() gives "label".
    EXPECT_EXIT(parsesr("a/b;;c d"), ::testing::ExitedWithCode(1),
                escaped("syntax error before or at 'd' in line 1 while reading static reaction\n"));
    // Calls the error routine after a finished parse: no token is left, so it is quoted as empty,
    // and the line is whatever chartlineno holds. The pattern ends at "reading " and leaves open
    // what follows.
    EXPECT_EXIT(
        {
            parsesr("x");
            chartlineno = 7;
            charterror("syntax error");
        },
        ::testing::ExitedWithCode(1), escaped("at '' in line 7 while reading "));
}

}  // namespace
