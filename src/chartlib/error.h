// Error stream of the chart library, the interpreter and the runtime, and
// the generic reporter that a host application can take over.
#pragma once

#include <cstdio>

// Null at process start; while null, messages go to standard error.
extern FILE *errfile;
// Progress output of the chart library (chart tools only; 0 in the engine).
extern int verbose;
// How the chart library ends the process on a fatal error (a label syntax
// error: status 1, a label scanner failure: 2, no room for the allocator's
// table: 1).  exit unless the program points it elsewhere; the engine server
// points it at the ORB's safe exit.
extern void (*chart_exit)(int status);
// Flushes the streams and ends the process through chart_exit.
[[noreturn]] void chart_die(int status);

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
