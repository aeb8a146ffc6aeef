// Error stream of the chart library, the interpreter and the runtime, and
// the generic reporter that a host application can take over.
#pragma once

#include <cstdio>

// Null at process start; while null, messages go to standard error.
extern FILE *errfile;
// Progress output of the chart library (chart tools only; 0 in the engine).
extern int verbose;

typedef void (*CorvelErrorHandler)(int errnum, int a, int b, int c, const char *text, int d);
typedef void (*TesselErrorHandler)(const char *message);
extern CorvelErrorHandler CORVEL_ErrorManagerPtr;
extern TesselErrorHandler Tessel_ErrorManagerPtr;

// The stream messages go to now: errfile, or stderr while errfile is null.
FILE *errstream(void);
// printf to errstream(); any length.
void errprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

void ErrorManagerInterface(const char *module, int line, int errnum, const char *text,
                           const char *extra);
