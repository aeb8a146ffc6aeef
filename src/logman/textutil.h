// The log manager's text routines: the fatal file opener, blank-separated
// word splitters, case buffers and the truncated-name table.
#pragma once

#include <cstdio>

// Ends the process with the log manager's status 88.  It may run on the
// engine thread while the ORB serves requests, so it ends through the ORB's
// safe exit (standard streams flushed, no static destructors).
[[noreturn]] void lm_exit_process(void);
// Opens the file or ends the process ("ERROR 10001", status 88).
FILE *co_fopen(const char *caller, const char *path, const char *mode);
int lm_offset(const char *text, const char *pattern);
// First word into word; the number of blanks before it, or -1.
int lm_firstword(const char *text, char *word);
// n-th word (from 1) into word; its position, or -1.
int lm_wordno(const char *text, char *word, int n);
// Words one behind the other into buffer, their starts into table; the count.
int lm_satztowords(const char *text, char *buffer, char **table);
int lm_Cfirstword(const char *text, char *word);
int lm_Cwordno(const char *text, char *word, int n);
char *lm_string_upr(const char *text);
char *lm_string_lower(const char *text);
char *right(const char *text, int n);
int lm_mLoadTruncInfo(const char *path);
char *lm_mGetOrigName(const char *name);
char *lm_mGetTruncName(const char *name);
int get_pid(const char *name, const char *role);
