/*
 * Checks the text that the error reporter builds and the place it goes to. One table pins the
 * layout of module, line, error number, text and extra; the other tests send reports to a captured
 * stream, to standard error or to two stub handlers that append to file-level vectors. errfile and
 * the handler pointers are process globals, so later tests depend on the handlers being reset to
 * null.
 */
#include "chartlib/error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture.h"

namespace {

// Error number 0 drops the ", error N" part and a null extra drops the last line: 7 with "E" gives
// "chart.tab:12, error 7: YACC Error:" followed by "E".
TEST(ErrorReporter, PrintsModuleLineNumberTextAndExtra) {
    const struct {
        int errnum;
        const char *extra;
        const char *expected;
    } cases[] = {
        {0, nullptr, "\nchart.tab:12: YACC Error:\n"},
        {7, "E", "\nchart.tab:12, error 7: YACC Error:\nE\n"},
        {0, "syntax error", "\nchart.tab:12: YACC Error:\nsyntax error\n"},
    };
    for (auto &c : cases) {
        ErrCapture cap;
        ErrorManagerInterface("chart.tab", 12, c.errnum, "YACC Error:", c.extra);
        EXPECT_EQ(cap.text(), c.expected);
    }
}

TEST(ErrorReporter, GoesToStandardErrorWhileErrfileIsNull) {
    errfile = nullptr;
    testing::internal::CaptureStderr();
    ErrorManagerInterface("m", 1, 0, "text", nullptr);
    errprintf("\nsearch_state(): no statelevelroot!\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nm:1: text\n\nsearch_state(): no statelevelroot!\n");
}

std::vector<std::string> tesselgot;
void tessel(const char *msg) { tesselgot.push_back(msg); }

struct CorvelCall {
    int errnum, a, b, c, d;
    std::string text;
};
std::vector<CorvelCall> corvelgot;
void corvel(int errnum, int a, int b, int c, const char *text, int d) {
    // A std::string must not be built from a null pointer, so a null text is recorded as "(null)".
    corvelgot.push_back({errnum, a, b, c, d, text ? text : "(null)"});
}

TEST(ErrorReporter, HandlersTakeTheReportInsteadOfTheStream) {
    tesselgot.clear();
    corvelgot.clear();
    Tessel_ErrorManagerPtr = tessel;
    CORVEL_ErrorManagerPtr = corvel;
    ErrCapture cap;
    ErrorManagerInterface("mod", 5, 9, "text", "extra");
    EXPECT_EQ(cap.text(), "");
    ASSERT_EQ(tesselgot.size(), 1u);
    EXPECT_EQ(tesselgot[0], "\nmod:5, error 9: text\nextra\n");
    ASSERT_EQ(corvelgot.size(), 1u);
    EXPECT_EQ(corvelgot[0].errnum, 9);
    EXPECT_EQ(corvelgot[0].a + corvelgot[0].b + corvelgot[0].c, 0);
    EXPECT_EQ(corvelgot[0].text, "extra");
    EXPECT_EQ(corvelgot[0].d, 3);
    Tessel_ErrorManagerPtr = nullptr;
    CORVEL_ErrorManagerPtr = nullptr;
}

TEST(ErrorReporter, LongTextsArePassedWhole) {
    // Text and extra are 5000 characters each, so a smaller fixed buffer anywhere on the way would
    // show as a cut string.
    std::string big(5000, 'x');
    {
        ErrCapture cap;
        ErrorManagerInterface("mod", 1, 0, big.c_str(), big.c_str());
        EXPECT_EQ(cap.text(), "\nmod:1: " + big + "\n" + big + "\n");
    }
    tesselgot.clear();
    Tessel_ErrorManagerPtr = tessel;
    ErrorManagerInterface("mod", 1, 0, big.c_str(), nullptr);
    // Reset before the ASSERT, which leaves the test at once when it fails.
    Tessel_ErrorManagerPtr = nullptr;
    ASSERT_EQ(tesselgot.size(), 1u);
    EXPECT_EQ(tesselgot[0], "\nmod:1: " + big + "\n");
}

}  // namespace
