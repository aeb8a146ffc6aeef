// Test helper for the chart-tool tests: a temporary directory, whole-file
// reads and fixture loads with the scanner trace off.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "capture.h"
#include "chartlib/alloc.h"
#include "chartlib/chart.h"
#include "chartlib/files.h"
#include "chartlib/item.h"
#include "chartlib/labelscan.h"
#include "chartlib/reader.h"

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/wf_ctool_XXXXXX";
        if (mkdtemp(tmpl)) path_ = tmpl;
    }
    ~TempDir() {
        if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
    }
    std::string file(const char *name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fixture chart, with reader messages and the reader's stdout swallowed.
inline Chart *loadfixture(const char *name) {
    chart_flex_debug = 0;
    testing::internal::CaptureStdout();
    Chart *c;
    {
        ErrCapture err;
        c = buildchart((std::string(WF_FIXTURES "/charts/") + name).c_str());
    }
    testing::internal::GetCapturedStdout();
    return c;
}
