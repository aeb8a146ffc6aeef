// Chart file lookup (working directory, search list, output directory,
// chart database and work-area naming) and the string helpers.
#pragma once

#include <cstdio>

struct Chart;
struct SearchPath;

extern char *workingdir;    // ends with "/"
extern SearchPath *paths;   // search list, newest first; never released
extern char *outputdir;     // used as given
extern char *stmdbdir;      // chart database root
extern char *stmwadir;      // work-area root
extern int stmfilenames;

FILE *newfopen(const char *name, const char *mode);
FILE *oldnewfopen(const char *name, const char *mode);
int setworkingdir(const char *dir);
// 0 done, 1 no memory for the text, 2 no memory for the record, 3 no "/".
int addsearchpath(const char *path);
int setoutputdir(const char *dir);

char *internal_strmove2(const char *text, const char *tag);
void internal_strmove(char **dst, const char *text, const char *tag);
char *strtoupper(char *text);
char *strtolower(char *text);
char *searchident(Chart *chart, const char *longid);
char *getorigname(Chart *chart, const char *shortid);
