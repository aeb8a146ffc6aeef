// The line reader: cut rules of keyword lines, raw lines, line ends,
// coordinate numbers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "chartlib/lineread.h"

namespace {

// The rows pin the cut at the first colon. The character on each side of it goes too, so "name:
// S1" gives the keyword "nam" and "a:bc" gives "" and "c". Spaces at the end of such a value go,
// but a tab stops the trimming. Without a colon, a line starting with "end" is all keyword and
// other text is all value.
struct Cut {
    const char *line;
    const char *keyword;
    const char *value;
};

TEST(LineCut, KeywordAndValue) {
    const Cut cases[] = {
        {"name : S1", "name", "S1"},
        {"name: S1", "nam", "S1"},
        {"  name : S1   ", "name", "S1"},
        {"name :", "name", ""},
        {"name : ", "name", ""},
        {"", "", ""},
        {"   ", "", ""},
        {"end state", "end state", ""},
        {"end state ", "end state ", ""},
        {"  end chart", "end chart", ""},
        {"end x : y", "end x", ""},
        {"12.5 -3", "", "12.5 -3"},
        {"  text line  ", "", "text line  "},
        {"is : SUB: OFFPAGE", "is", "SUB: OFFPAGE"},
        {":abc", "", ":abc"},
        {"a:bc", "", "c"},
        {"x :\tv \t ", "x", "v \t"},
        {"\t graphics coordinates :", "graphics coordinates", ""},
    };
    for (const Cut &c : cases) {
        // Both start as "old" so that an expected "" proves the output was cleared, not just left
        // alone.
        std::string k = "old", v = "old";
        cutkeywordline(c.line, k, v);
        EXPECT_EQ(k, c.keyword) << "line '" << c.line << "'";
        EXPECT_EQ(v, c.value) << "line '" << c.line << "'";
    }
}

// The rewind makes the reader start at the first byte. The caller closes the file, which also
// deletes it.
FILE *text(const std::string &s) {
    FILE *f = tmpfile();
    fwrite(s.data(), 1, s.size(), f);
    rewind(f);
    return f;
}

TEST(LineRead, StripsOnlyARealLineEnd) {
    std::string longline(5000, 'x');
    FILE *f = text("name : A\r\nend state\n" + longline + "\nlast : Z");
    std::string k, v;
    ASSERT_EQ(readline(f, k, v), 0);
    EXPECT_EQ(k, "name");
    EXPECT_EQ(v, "A");
    ASSERT_EQ(readline(f, k, v), 0);
    EXPECT_EQ(k, "end state");
    ASSERT_EQ(readline(f, k, v), 0);
    EXPECT_EQ(v, longline);
    ASSERT_EQ(readline(f, k, v), 0);
    EXPECT_EQ(k, "last");
    EXPECT_EQ(v, "Z");  // no line feed: the last character stays
    // The unended last line still came back with 0; only the next call, with nothing left to read,
    // gives 3.
    EXPECT_EQ(readline(f, k, v), 3);
    EXPECT_EQ(readline(nullptr, k, v), 1);
    fclose(f);
}

TEST(LineRead, RawLinesKeepLeadingWhiteSpace) {
    FILE *f = text("   e[x]  \r\n\nend label");
    // rline() hands its result over in the shared keyword and value, so a stale keyword must be
    // emptied by each raw line.
    keyword = "k";
    ASSERT_EQ(rline(f), 0);
    EXPECT_EQ(value, "   e[x]  ");
    EXPECT_EQ(keyword, "");
    ASSERT_EQ(rline(f), 0);
    // An empty line is still a line: 0 with an empty value, not the 3 of the file's end.
    EXPECT_EQ(value, "");
    ASSERT_EQ(rline(f), 0);
    EXPECT_EQ(value, "end label");
    EXPECT_EQ(rline(f), 3);
    EXPECT_EQ(rline(nullptr), 1);
    fclose(f);
}

TEST(LineRead, ReadErrorIsReported) {
    FILE *f = fopen("/", "r");  // a directory: opening works, reading fails
    ASSERT_NE(f, nullptr);
    std::string k, v;
    testing::internal::CaptureStderr();
    EXPECT_EQ(readline(f, k, v), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("\nreadline(): i/o-error "), std::string::npos);
    fclose(f);
}

TEST(LineRead, EndWordIsAPrefix) {
    EXPECT_TRUE(look4keyword("  end label", "end label"));
    EXPECT_TRUE(look4keyword("end labels", "end label"));
    EXPECT_FALSE(look4keyword("x end label", "end label"));
    EXPECT_FALSE(look4keyword("end lab", "end label"));
}

TEST(LineRead, CoordinateNumbers) {
    struct {
        const char *text;
        int ok;
        double x, y;
    } cases[] = {
        {"12.5 -3", 1, 12.5, -3.0}, {"  1 2", 1, 1, 2},     {"1\t+2e1", 1, 1, 20},
        {"7  8", 1, 7, 8},          {"5", 0, 0, 0},         {"5 ", 0, 0, 0},
        {"- 3", 0, 0, 0},           {"4 x", 0, 0, 0},
    };
    for (const auto &c : cases) {
        // -1 marks x as untouched: "5" holds a readable first number, yet x must keep its old
        // value when the pair is incomplete.
        double x = -1, y = -1;
        EXPECT_EQ(readfloats(&x, &y, c.text), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(x, c.x) << c.text;
            EXPECT_DOUBLE_EQ(y, c.y) << c.text;
        } else {
            EXPECT_EQ(x, -1) << c.text;
        }
    }
}

}  // namespace
