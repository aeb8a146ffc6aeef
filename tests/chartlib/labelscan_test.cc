// Label scanner: tokens, token texts and values, line counting and the
// saving and restoring of inputs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "chartlib/error.h"
#include "chartlib/labelgram.h"
#include "chartlib/labelparse.h"
#include "chartlib/labelscan.h"
#include "addresslimit.h"

namespace {

// Feeds short texts, a file and standard input to the chart label scanner and compares the
// resulting tokens with expected codes, texts and values. The scanner keeps its state in globals:
// the current input, the last token text in ctptr, the last number in num and the line count in
// chartlineno. A test therefore switches to an input, calls chartlex until it returns 0 and then
// drops that input. Cases that end the process run in a child through EXPECT_EXIT, where exit
// status and stderr tell what happened.
class LabelScan : public ::testing::Test {
protected:
    void SetUp() override { chart_flex_debug = 0; }
};

// Every token of text, written as code, with ":text" for identifiers and
// strings and ":value" for numbers.
std::string scanall(const std::string &text) {
    // The new text becomes the current input and dropping it below leaves none current, so a
    // caller in the middle of another text has to switch back itself.
    yy_buffer_state *b = chartswitch2string(text.c_str());
    std::string out;
    // Code 0 is the end of the input. ctptr and num are read right after the call, before the next
    // token can change them.
    for (int t; (t = chartlex()) != 0;) {
        if (!out.empty()) out += ' ';
        out += std::to_string(t);
        if (t == Identifier || t == String) out += ":" + ctptr;
        if (t == Integer) out += ":" + std::to_string(num);
    }
    chartdropyybuf(b);
    return out;
}

// An empty text gives the bare code, while scanall writes the colon even for an empty string
// token; that one is therefore expected as tok(String) + ":".
std::string tok(int code, const std::string &text = "") {
    return text.empty() ? std::to_string(code) : std::to_string(code) + ":" + text;
}

// Compared with plain numbers, because the other tests use the names and would not notice if the
// codes shifted.
TEST_F(LabelScan, TokenCodesStartAt257AndEndAt310) {
    EXPECT_EQ(Identifier, 257);
    EXPECT_EQ(L_NOT, 261);
    EXPECT_EQ(L_ENDIF, 290);
    EXPECT_EQ(DOUBLESEMICOLON, 305);
    EXPECT_EQ(ARROW_L, 310);
}

// Most event words take the bracket that follows them into their own token: "true(c)" is L_TR_EVE,
// c, BRACE2_C, while "true (c)" starts with an identifier and a separate BRACE2_O. "and(" leaves
// the bracket as a token of its own. Blanks matter inside "end if" too: "end ifx" begins with
// L_ENDIF, but with two blanks it is the identifier end and then L_IF.
TEST_F(LabelScan, TokensOfTexts) {
    // Numbers: 12a is 12 and then a, and 1.75 yields 1 with the fraction swallowed. 2147483647
    // still fits an int, one more gives ERROR. The text 0x1a ends the scan, so "x := 0x1a" stops
    // after L_ASSIGN, whereas 0x1b is read as 0 and x1b.
    struct Case {
        const char *text;
        std::string tokens;
    } cases[] = {
        {"and AND and( And andx", tok(L_AND) + " " + tok(L_AND) + " " + tok(L_AND) + " " +
                                     tok(BRACE2_O) + " " + tok(Identifier, "And") + " " +
                                     tok(Identifier, "andx")},
        {"true(c) true (c)", tok(L_TR_EVE) + " " + tok(Identifier, "c") + " " + tok(BRACE2_C) +
                                 " " + tok(Identifier, "true") + " " + tok(BRACE2_O) + " " +
                                 tok(Identifier, "c") + " " + tok(BRACE2_C)},
        {"not NOT or OR", tok(L_NOT) + " " + tok(L_NOT) + " " + tok(L_OR) + " " + tok(L_OR)},
        {"st!(sp!(tr!(fs!(", tok(L_ST_ACT) + " " + tok(L_SP_ACT) + " " + tok(L_TR_ACT) + " " +
                                 tok(L_FS_ACT)},
        {"st(sp(tr(fs(in(ch(en(ex(tm(ac(hg(",
         tok(L_ST_EVE) + " " + tok(L_SP_EVE) + " " + tok(L_TR_EVE) + " " + tok(L_FS_EVE) + " " +
             tok(L_IN_CON) + " " + tok(L_CH_EVE) + " " + tok(L_EN_EVE) + " " + tok(L_EX_EVE) +
             " " + tok(L_TM_EVE) + " " + tok(L_AC_CON) + " " + tok(L_HG_CON)},
        {"false(changed(entered(exited(timeout(active(hanging(",
         tok(L_FS_EVE) + " " + tok(L_CH_EVE) + " " + tok(L_EN_EVE) + " " + tok(L_EX_EVE) + " " +
             tok(L_TM_EVE) + " " + tok(L_AC_CON) + " " + tok(L_HG_CON)},
        {"entering exiting entering2 ENTERING", tok(L_ENTERING) + " " + tok(L_EXITING) + " " +
                                                    tok(Identifier, "entering2") + " " +
                                                    tok(Identifier, "ENTERING")},
        {"if iffy IF then else", tok(L_IF) + " " + tok(Identifier, "iffy") + " " +
                                     tok(Identifier, "IF") + " " + tok(L_THEN) + " " +
                                     tok(L_ELSE)},
        {"end ifx", tok(L_ENDIF) + " " + tok(Identifier, "x")},
        {"end  if", tok(Identifier, "end") + " " + tok(L_IF)},
        {"<= >= /= < > := = :", tok(L_LEQ) + " " + tok(L_GEQ) + " " + tok(L_NEQ) + " " +
                                    tok(L_LT) + " " + tok(L_GT) + " " + tok(L_ASSIGN) + " " +
                                    tok(EQUAL) + " " + tok(DOUBLE)},
        {", ;; ; [ ] ( ) { } / + - *",
         tok(COMMA) + " " + tok(DOUBLESEMICOLON) + " " + tok(SEMICOLON) + " " + tok(BRACE_O) +
             " " + tok(BRACE_C) + " " + tok(BRACE2_O) + " " + tok(BRACE2_C) + " " +
             tok(BRACE3_O) + " " + tok(BRACE3_C) + " " + tok(SLASH) + " " + tok(PLUS) + " " +
             tok(MINUS) + " " + tok(MULTIPLY)},
        {";;;", tok(DOUBLESEMICOLON) + " " + tok(SEMICOLON)},
        {"-->->-", tok(ARROW_L) + " " + tok(ARROW) + " " + tok(MINUS)},
        {"... .", tok(DOTS) + " " + tok(DOT) + " " + tok(DOT)},
        {"12a 1..2 007 1.75", tok(Integer, "12") + " " + tok(Identifier, "a") + " " +
                                  tok(Integer, "1") + " " + tok(DOT) + " " + tok(Integer, "2") +
                                  " " + tok(Integer, "7") + " " + tok(Integer, "1")},
        {"2147483647", tok(Integer, "2147483647")},
        {"2147483648", tok(ERROR)},
        {"'it''s' ''", tok(String, "it's") + " " + tok(String) + ":"},
        {"'a b\nc'", tok(String, "a b\nc")},
        {"\"my var-1.x\"", tok(String, "my_var_1_x")},
        {"\"\xE4\x84\xF6\x94\xFC\x81\xC4\xD6\xDC\xDF\xE1\"", tok(String, "aeaeoeoeueueAeOeUessss")},
        {"a.b#c #a", tok(Identifier, "a.b#c") + " " + tok(ERROR) + " " + tok(Identifier, "a")},
        {"a\"b\xE4\xDF", tok(Identifier, "a\"b\xE4\xDF")},
        {"\xE4x _x", tok(ERROR) + " " + tok(Identifier, "x") + " " + tok(ERROR) + " " +
                         tok(Identifier, "x")},
        {"x := 0x1a", tok(Identifier, "x") + " " + tok(L_ASSIGN)},
        // Beginnings of longer texts that stop short.
        {"--x", tok(MINUS) + " " + tok(MINUS) + " " + tok(Identifier, "x")},
        {"0xb 0x1b", tok(Integer, "0") + " " + tok(Identifier, "xb") + " " + tok(Integer, "0") +
                         " " + tok(Identifier, "x1b")},
        {"st!x", tok(Identifier, "st") + " " + tok(ERROR) + " " + tok(Identifier, "x")},
        {"end x end ix", tok(Identifier, "end") + " " + tok(Identifier, "x") + " " +
                             tok(Identifier, "end") + " " + tok(Identifier, "ix")},
        {"\x1a", tok(ERROR)},
        {"! $ \xFF", tok(ERROR) + " " + tok(ERROR) + " " + tok(ERROR)},
        {"a/* c ** */b", tok(Identifier, "a") + " " + tok(Identifier, "b")},
        // Bytes from 0x80 up pass through strings and comments as they stand.
        {"'\xE4\xFF\x81' /*\xFF\x80*/ \"\xFF\xC3\"", tok(String, "\xE4\xFF\x81") + " " +
                                                    tok(String, "\xFF\xC3")},
        {"/**/x", tok(Identifier, "x")},
        {"\t\r\n a", tok(Identifier, "a")},
        // Unterminated strings and comments, which no rule takes.
        {"'abc", tok(ERROR)},
        {"\"abc", tok(ERROR)},
        {"/* abc *", tok(ERROR)},
    };
    // The longest match wins where tokens begin alike: ";;;" is DOUBLESEMICOLON and SEMICOLON, and
    // "-->->-" is ARROW_L, ARROW, MINUS.
    for (const Case &c : cases) EXPECT_EQ(scanall(c.text), c.tokens) << "text: " << c.text;
}

TEST_F(LabelScan, CountsNewlinesEverywhere) {
    chartlineno = 1;
    // Five newlines are read: after a, in the comment, in each of the two strings and at the end.
    // Counting from 1 gives 6.
    scanall("a\nb /*\n*/ 'x\ny' \"p\nq\"\n");
    EXPECT_EQ(chartlineno, 6);
}

TEST_F(LabelScan, IdentifierOfAnyLength) {
    // Long enough that a token buffer of fixed size would cut the name or overflow.
    std::string name(100000, 'x');
    EXPECT_EQ(scanall(name), tok(Identifier, name));
}

TEST_F(LabelScan, InputIsKeptAcrossAnotherText) {
    // One token is read here and the rest left, so that the read position has to survive the
    // switches below.
    yy_buffer_state *outer = chartswitch2string("first second");
    EXPECT_EQ(chartlex(), Identifier);
    EXPECT_EQ(ctptr, "first");
    EXPECT_EQ(chartgetyybuf(), outer);

    yy_buffer_state *kept = chartgetyybuf();
    yy_buffer_state *inner = chartswitch2string("inner");
    // scanall opens and drops a third input, after which inner is no longer current and must be
    // chosen again by hand.
    EXPECT_EQ(scanall("other"), tok(Identifier, "other"));
    chartswitch2buffer(inner);
    EXPECT_EQ(chartlex(), Identifier);
    EXPECT_EQ(ctptr, "inner");
    EXPECT_EQ(chartlex(), 0);
    chartdropyybuf(inner);
    // Back in the first text, scanning goes on behind "first" and not from its beginning.
    chartswitch2buffer(kept);

    EXPECT_EQ(chartlex(), Identifier);
    EXPECT_EQ(ctptr, "second");
    EXPECT_EQ(chartlex(), 0);
    chartdropyybuf(outer);
    EXPECT_EQ(chartgetyybuf(), nullptr);
}

TEST_F(LabelScan, ReadsAFile) {
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    fputs("e1 or\nchanged(d)", f);
    // The file was just written, so the text must be flushed and the position set to the start
    // before the scanner reads it.
    rewind(f);
    yy_buffer_state *b = chartswitch2file(f);
    std::string got;
    // A blank follows each token, the last one too, hence the trailing blank in the expected text.
    // "changed(" is one token, so no BRACE2_O appears.
    for (int t; (t = chartlex()) != 0;) got += std::to_string(t) + " ";
    chartdropyybuf(b);
    fclose(f);
    EXPECT_EQ(got, tok(Identifier) + " " + tok(L_OR) + " " + tok(L_CH_EVE) + " " +
                       tok(Identifier) + " " + tok(BRACE2_C) + " ");
}

// Scans "x" from a text, drops that input and then reads standard input;
// exits 0 when stdin's tokens come through.
void scanstdinafteratext(void) {
    FILE *f = tmpfile();
    fputs("from_stdin 42", f);
    rewind(f);
    // Descriptor 0 now shares the offset of the temporary file, which rewind has flushed and set
    // to 0. Exit codes 3 to 6 show which step failed.
    if (dup2(fileno(f), 0) < 0) _exit(3);
    yy_buffer_state *b = chartswitch2string("x");
    int first = chartlex();
    chartdropyybuf(b);
    // With no input chosen, the next chartlex call falls back to standard input.
    chartswitch2buffer(nullptr);
    if (first != Identifier || chartgetyybuf() != nullptr) _exit(4);
    if (chartlex() != Identifier || ctptr != "from_stdin") _exit(5);
    if (chartlex() != Integer || num != 42 || chartlex() != 0) _exit(6);
    _exit(0);
}

TEST_F(LabelScan, WithoutAnInputReadsStandardInput) {
    // The redirected descriptor 0 belongs to the child, so the test program keeps its own standard
    // input.
    EXPECT_EXIT(scanstdinafteratext(), ::testing::ExitedWithCode(0), "");
}

// A text too big to copy once the address space is nearly used up.
void switchwithoutmemory(void) {
    // The 64 MiB text must exist before the limit is set; afterwards its copy cannot fit into what
    // is left. Status 0 is reached just when the switch returns, and then the test fails.
    std::string big(64 << 20, 'a');
    limitaddressspace(8 << 20);
    chartswitch2string(big.c_str());
    _exit(0);
}

TEST_F(LabelScan, NoMemoryForANewInputEndsWithStatus2) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
    EXPECT_EXIT(switchwithoutmemory(), ::testing::ExitedWithCode(2),
                "out of memory for a new input");
}

// A program that must not end with exit (the engine server, while the ORB
// serves) points the chart library's exit hook elsewhere: every fatal stop of
// the scanner and the parser goes through it with its own status.
void hookedexit(int status) {
    // The line on stderr tells the hook from a plain exit with the same status.
    fprintf(stderr, "hooked exit %d\n", status);
    _exit(status);
}

TEST_F(LabelScan, FatalStopsOfScannerAndParserGoThroughTheExitHook) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
    // The lambdas capture nothing and so convert to plain function pointers. "e1 e2" has two names
    // without an operator between them, which the grammar rejects.
    struct {
        const char *what;
        void (*stop)(void);
        int status;
    } cases[] = {
        {"syntax error", [] { parselabel("e1 e2"); }, 1},
        {"static reaction", [] { parsesr("a/b;;c d"); }, 1},
        {"scanner failure", switchwithoutmemory, 2},
    };
    // chart_exit is set inside the child's statement, so the hook of the test program itself stays
    // as it was.
    for (const auto &c : cases) {
        EXPECT_EXIT(
            {
                chart_exit = hookedexit;
                c.stop();
            },
            ::testing::ExitedWithCode(c.status), "hooked exit " + std::to_string(c.status))
            << c.what;
    }
}

}  // namespace
