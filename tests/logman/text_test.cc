// Text routines: word splitters, case buffer and the fatal file opener.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

#include "logman/textutil.h"
#include "platform/corba/orb.h"

// Checks the text helpers through their results and the word buffer the caller passes in, and the
// fatal paths through the exit status and output of a child process. The word functions return the
// offset of the word they copied, or -1 with an empty buffer when there is none. Each death case
// first makes stdout a copy of stderr, because EXPECT_EXIT matches only what arrives on stderr.
TEST(LmText, FirstWordAndWordNumber) {
    char word[64];
    EXPECT_EQ(lm_firstword("   abc def", word), 3);
    EXPECT_STREQ(word, "abc");
    EXPECT_EQ(lm_firstword("", word), -1);
    EXPECT_STREQ(word, "");
    EXPECT_EQ(lm_firstword("   \n", word), -1);
    EXPECT_STREQ(word, "");

    // Blanks separate the words: LOGGING starts at 0, = at 8 and Con at 10, so word 3 gives 10.
    EXPECT_EQ(lm_wordno("LOGGING = Con", word, 3), 10);
    EXPECT_STREQ(word, "Con");
    EXPECT_EQ(lm_wordno("LOGGING = Con", word, 4), -1);
    // A tab belongs to the word around it.
    EXPECT_EQ(lm_wordno("a\tb c", word, 1), 0);
    EXPECT_STREQ(word, "a\tb");
    // Unlike the calls above, this variant splits without blanks: the + at offset 1 is word 2.
    EXPECT_EQ(lm_Cwordno("a+b", word, 2), 1);
    EXPECT_STREQ(word, "+");
}

TEST(LmText, SentenceSplitsALogLine) {
    char buffer[256];
    char *table[30];
    int n = lm_satztowords("1000 1 1 X STRING 3 two words\n", buffer, table);
    ASSERT_EQ(n, 8);
    EXPECT_STREQ(table[0], "1000");
    EXPECT_STREQ(table[4], "STRING");
    EXPECT_STREQ(table[7], "words");
    EXPECT_EQ(lm_satztowords(nullptr, buffer, table), 0);
}

TEST(LmText, RightAndCase) {
    EXPECT_STREQ(right("abcdef", 2), "ef");
    // Asking for more characters than the text has gives the whole text.
    EXPECT_STREQ(right("abcdef", 7), "abcdef");
    EXPECT_STREQ(right("abcdef", 0), "");
    EXPECT_STREQ(lm_string_upr("Ab1c"), "AB1C");
    EXPECT_STREQ(lm_string_lower("Ab1C"), "ab1c");
    char *same = lm_mGetOrigName("NAME_X");
    EXPECT_STREQ(same, "NAME_X");
    free(same);
}

TEST(LmTextDeath, FailedOpenEndsWithItsMessage) {
    EXPECT_EXIT(
        {
            dup2(2, 1);
            co_fopen("lm_set_lock", "/nonexistent/dir/f", "w");
        },
        ::testing::ExitedWithCode(88),
        "ERROR 10001 \\*\\*\\* Error in calling fopen\\(\"/nonexistent/dir/f\",\"w\"\\) by function lm_set_lock");
}

// The end goes through the ORB's safe exit: its hooks run and the message
// still comes out.
TEST(LmTextDeath, FatalEndRunsTheExitHooks) {
    // The pattern wants the hook's output ahead of the message.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            corba_atExitProcess([] { fputs("<hook>", stderr); });
            lm_string_lower(nullptr);
        },
        ::testing::ExitedWithCode(88), "<hook>.*lm_string_lower:No string supplied");
}

TEST(LmTextDeath, CaseOfAMissingTextEnds) {
    EXPECT_EXIT(
        {
            dup2(2, 1);
            lm_string_upr(nullptr);
        },
        ::testing::ExitedWithCode(88), "ERROR 10039 \\*\\*\\* lm_string_upr:No string supplied\\.");
}
