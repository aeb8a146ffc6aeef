// Runs a module's reset before every test of a test program, so that each
// test starts from the globals a fresh process has, whatever ran before it
// in the same process (whole runs, --gtest_shuffle).
#pragma once

#include <gtest/gtest.h>

class wf_ResetEachTest : public ::testing::EmptyTestEventListener {
  public:
    explicit wf_ResetEachTest(void (*reset)(void)) : reset_(reset) {}
    void OnTestStart(const ::testing::TestInfo &) override { reset_(); }

  private:
    void (*reset_)(void);
};

// In the reset's own source file, which every test program of the module
// compiles: WF_RESET_EACH_TEST(chartlib_reset);
#define WF_RESET_EACH_TEST(fn)                                                                     \
    static const bool wf_registered_##fn =                                                         \
        (::testing::UnitTest::GetInstance()->listeners().Append(new wf_ResetEachTest(fn)), true)
