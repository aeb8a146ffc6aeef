// Shared set-up of the interpreter tests: the interpreter globals, and the
// log manager's that a step reads, at their start values; and
// capture of the trace (standard output) and message (error stream) lines.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "chartlib/error.h"
#include "interpreter/dispatch.h"
#include "interpreter/init.h"
#include "logman/recovery.h"
#include "logman/startup.h"
#include "logman/steplog.h"

class InterpTest : public ::testing::Test {
protected:
    void SetUp() override {
        errfile = nullptr;
        siTrace = 0;
        siStepCnt = 0;
        siNumChanges = 0;
        siActivityMode = 4;
        appserver = nullptr;
        siHasProcessList = nullptr;
        lm_recmode = 0;
        lm_act_recovery = 0;
        lm_initmode = 1;
        lm_msgmode = 0;  // no log manager started: no progress lines
        lm_step_has_changes = 0;
        lm_phase_of_changes = lm_step_has_early_changes = lm_last_step_has_late_changes = 0;
        lm_step_has_late_changes = 1;
    }
    void TearDown() override {
        if (capturing_) stop();
    }
    // Captures both streams until stop(); out() and err() then hold them.
    void capture() {
        fflush(stdout);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        capturing_ = true;
    }
    void stop() {
        fflush(stdout);
        out_ = ::testing::internal::GetCapturedStdout();
        err_ = ::testing::internal::GetCapturedStderr();
        capturing_ = false;
    }
    const std::string &out() {
        if (capturing_) stop();
        return out_;
    }
    const std::string &err() {
        if (capturing_) stop();
        return err_;
    }

private:
    bool capturing_ = false;
    std::string out_, err_;
};

// Position of needle in hay, npos when missing; for order checks.
inline size_t at(const std::string &hay, const char *needle) { return hay.find(needle); }
