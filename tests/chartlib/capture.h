// Test helper: collects what the chart library writes to its error stream.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "chartlib/error.h"

class ErrCapture {
public:
    ErrCapture() : saved_(errfile) {
        stream_ = open_memstream(&buf_, &len_);
        errfile = stream_;
    }
    ~ErrCapture() {
        errfile = saved_;
        fclose(stream_);
        free(buf_);
    }
    std::string text() {
        fflush(stream_);
        return std::string(buf_, len_);
    }

private:
    FILE *saved_;
    FILE *stream_;
    char *buf_ = nullptr;
    size_t len_ = 0;
};
