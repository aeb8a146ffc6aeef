// Helpers shared by the block readers: value tests, word cuts, the names
// shown in messages and the one format of a bad coordinate line.
#pragma once

#include <cstdio>
#include <string>

#include "chartlib/alloc.h"

struct Arrow;
struct Binding;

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

// The value of an "is" line: the chart name up to the first colon, then,
// after white space, the specifier OFFPAGE or GENERIC, which sets its flag
// in *flags.  typedone tells whether the block's type came before.  0 with
// the reader's message when the value does not fit (kind: "state" or
// "activity", for the specifier message).
int cutsubchart(const char *reader, const char *object, const char *kind, bool typedone, int *flags,
                std::string &chartname);
// A "binding" line (formal name, kind, actual name) of a generic instance,
// put at the front of *list.  0 with the reader's message when the record is
// not a generic instance (kind: "state" or "activity") or the value does not
// fit.
int readbinding(const char *reader, const char *object, const char *kind, bool generic, Binding **list);
// The text lines of a nested text block up to the first line that begins,
// after white space, with endword, joined by joiner.  With emptywarn (its
// %s the object) an empty line is skipped with that warning; without, it is
// taken like any other.
// 1 at the end line, 0 at the end of the file; *any tells whether a line
// was taken.
int readtextlines(FILE *stream, const char *endword, char joiner, const char *emptywarn, const char *object,
                  std::string &text, bool *any);

// Takes a record out of a waiting list (linked through next) and releases
// its parent name, before a failed block releases the record.
template <class T>
void unwait(T **list, T *rec) {
    for (T **pp = list; *pp; pp = &(*pp)->next)
        if (*pp == rec) {
            *pp = rec->next;
            break;
        }
    if (rec->parentname) Free("free", &rec->parentname, __LINE__);
    rec->parentname = nullptr;
}
