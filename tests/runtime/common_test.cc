// Common helpers: environment lookup modes, allocation, date text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "chartlib/alloc.h"
#include "runtime/common.h"

namespace {

// Death statements print on standard output; the checks read standard error.
#define STDOUT_TO_STDERR() (std::fflush(stdout), dup2(2, 1))

TEST(CoGetenv, ModesForSetAndUnsetVariables) {
  setenv("WF_TEST_SET", "value", 1);
  unsetenv("WF_TEST_UNSET");
  // A set variable is returned whatever the mode, so even the unknown mode 7 works. EXPECT_EQ on
  // two char pointers compares addresses: the result is getenv's own pointer, not a copy.
  for (int mode : {int(CO_ENV_MANDATORY), int(CO_ENV_DEFAULT), int(CO_ENV_ASK), 7})
    EXPECT_EQ(co_getenv("f", "WF_TEST_SET", "d", mode), std::getenv("WF_TEST_SET"));
  const char *dflt = "/home/corvel/CONFIGURATION";
  char *v = co_getenv("read_config", "WF_TEST_UNSET", dflt, CO_ENV_DEFAULT);
  EXPECT_STREQ(v, dflt);
  EXPECT_NE(v, dflt);
  std::string longer(450, 'x');  // longer than the 200-byte buffer
  EXPECT_EQ(co_getenv("f", "WF_TEST_UNSET", longer.c_str(), CO_ENV_DEFAULT), longer);
}

TEST(CoGetenv, AskModeReadsOneWord) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "/tmp/logs more\n", 15), 15);
  // Closing the write end lets the reader meet end of file instead of blocking when it asks for
  // more than the one line.
  close(fds[1]);
  int saved = dup(0);
  dup2(fds[0], 0);
  close(fds[0]);
  // An end of file met earlier on stdin would otherwise stay set and could make the read fail at
  // once.
  std::clearerr(stdin);
  ::testing::internal::CaptureStdout();
  char *v = co_getenv("f", "WF_TEST_UNSET", "d", CO_ENV_ASK);
  std::fflush(stdout);
  std::string out = ::testing::internal::GetCapturedStdout();
  dup2(saved, 0);
  EXPECT_STREQ(v, "/tmp/logs");
  EXPECT_EQ(out, "\nEnvironment Variable WF_TEST_UNSET is NOT defined!\nPlease enter a value: ");
}

TEST(CoGetenvDeath, MandatoryOrUnknownModeEndsWith88) {
  unsetenv("WF_TEST_UNSET");
  EXPECT_EXIT((STDOUT_TO_STDERR(), co_getenv("lmi_init", "WF_TEST_UNSET", "d", CO_ENV_MANDATORY)),
              ::testing::ExitedWithCode(88),
              "^ERROR 220010 \\*\\*\\* Called in \"lmi_init\" with varname=WF_TEST_UNSET\\.$");
  EXPECT_EXIT((STDOUT_TO_STDERR(), co_getenv("lmi_init", "WF_TEST_UNSET", "d", 4)), ::testing::ExitedWithCode(88),
              "^ERROR 220020 \\*\\*\\* Called in lmi_init with varname=WF_TEST_UNSET and mode=4\\.$");
}

TEST(CoMalloc, AllocatesThroughTheTaggedAllocator) {
  // The allocator's records are read back through memory, whose newest entry is at mems - 1, and
  // statistics is switched on before the first request. The 10 bytes asked for are recorded as 12.
  statistics = 1;
  char *p = static_cast<char *>(co_malloc("cm_init", 10));
  ASSERT_NE(p, nullptr);
  ASSERT_GT(mems, 0);
  EXPECT_STREQ(memory[mems - 1]->tag, "cm_init");
  EXPECT_EQ(memory[mems - 1]->size, 12);  // rounded up to a multiple of 4
  void *q = com("cmmain", 5, 42);
  EXPECT_EQ(memory[mems - 1]->line, 42);
  EXPECT_NE(q, nullptr);
}

TEST(CoMallocDeath, NoMemoryEndsWith88) {
  EXPECT_EXIT((STDOUT_TO_STDERR(), co_malloc("lm_init", -1)), ::testing::ExitedWithCode(88),
              "^ERROR 200010 \\*\\*\\* Called in \"lm_init\" with size = -1\\.$");
  EXPECT_EXIT((STDOUT_TO_STDERR(), com("cmmain", -8, 17)), ::testing::ExitedWithCode(88),
              "^ERROR 200010 \\*\\*\\* Called in \"cmmain\" line 17 with size = -8\\.$");
}

// The engine server points the helpers' exit at the ORB's safe exit.
void hookedExit(int status) {
  // The text goes to standard error, where the matcher looks, and _exit ends the child without
  // running exit handlers.
  std::fprintf(stderr, "hooked exit %d\n", status);
  _exit(status);
}

TEST(CoDieDeath, EndsThroughTheExitHook) {
  unsetenv("WF_TEST_UNSET");
  // The hook is set inside the death statement, so it changes only the child and other tests keep
  // the normal exit.
  EXPECT_EXIT((co_exit = hookedExit, co_malloc("lm_init", -1)), ::testing::ExitedWithCode(88), "hooked exit 88");
  EXPECT_EXIT((co_exit = hookedExit, co_getenv("f", "WF_TEST_UNSET", "d", CO_ENV_MANDATORY)),
              ::testing::ExitedWithCode(88), "hooked exit 88");
}

TEST(CoGetDatetime, StandardDateTextWithLineEnd) {
  char *t = co_get_datetime("f");
  ASSERT_NE(t, nullptr);
  // regex_match must cover the whole text, so the final line feed is required and nothing may
  // follow it. A one-digit day is padded with a blank.
  EXPECT_TRUE(std::regex_match(t, std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-3][0-9] \\d\\d:\\d\\d:\\d\\d \\d{4}\n")))
      << t;
}

}  // namespace
