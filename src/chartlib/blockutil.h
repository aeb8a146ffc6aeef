// Helpers shared by the block readers: value tests, word cuts, the names
// shown in messages and the one format of a bad coordinate line.
#pragma once

#include <cstdio>
#include <string>

struct Arrow;

// A coordinate line: its value begins with a digit, "+" or "-".
bool coordline(const std::string &value);
// The record name shown in messages: the name, or "[no name]".
const char *shown(const char *name);
const char *shownsource(const char *name);  // or "[no source]"
const char *showntarget(const char *name);  // or "[no target]"
// Cuts "first kind rest": first runs to the first white space, kind follows
// after a run of white space up to the next white-space character, rest is
// everything after that one character.  0 when a word is missing.
int cutthreewords(const std::string &value, std::string &first, std::string &kind, std::string &rest);
// ParamKind of a parameter or binding kind word; 0 for another word.
int paramkind(const std::string &word);
// An owned copy of a value, tagged with the reader's name.
char *textcopy(const std::string &text, const char *tag);
// One progress letter on the error stream when verbose is set.
void progress(const char *letter);
// Reports a coordinate line that does not hold two numbers; returns 0 so
// that the block fails.
int badcoords(const char *reader, const char *object, const std::string &line);
// Reports a value without the colon its key needs; returns 0.
int nocolon(const char *reader, const char *object, const char *key, const std::string &line);

// The lines of an arrow block of either chart kind, after its keyword line:
// the arrow goes to the front of list at its end line.  The kinds differ in
// their type value and their label block.  1 read, 0 failed (arrow
// released).
int readarrowlines(const char *reader, Arrow *arrow, Arrow **list, int kind, const char *typevalue, FILE *stream,
                   int (*label)(FILE *, Arrow *));
