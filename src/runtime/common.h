// Common helpers of the engine: allocation that stops the process when
// memory runs out, environment lookup with a fallback mode, a date text.
#ifndef WF_RUNTIME_COMMON_H
#define WF_RUNTIME_COMMON_H

// Modes of co_getenv for an unset variable.
enum {
  CO_ENV_MANDATORY = 1,  // "ERROR 220010", exit status 88
  CO_ENV_DEFAULT = 2,    // a copy of the default
  CO_ENV_ASK = 3,        // asked for on the terminal
};

// How the helpers end the process on a fatal error (status 88): exit unless
// the program points it elsewhere; the engine server points it at the ORB's
// safe exit.
extern void (*co_exit)(int status);

// Tagged allocation (chartlib/alloc.h) with the caller's name as tag; never
// null: without memory "ERROR 200010" and exit status 88.
void *co_malloc(const char *name, int size);
void *com(const char *tag, int size, int line);

// The variable's value (the environment's own text), or a buffer of at
// least 200 bytes from co_malloc as the mode says.
char *co_getenv(const char *functionname, const char *varname, const char *default_value, int mode);

// The local date and time as "Fri Dec 18 20:37:00 2026\n" (a buffer that
// the next call overwrites), or null after a reported failure.
char *co_get_datetime(const char *name);

#endif
