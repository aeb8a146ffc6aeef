// Line reader of the chart files.  A keyword line is "keyword : value"; an
// end line is "end " and the block's name; any other line has no colon.
// The cut of a line into keyword and value is one function, cutkeywordline,
// so that every reader of this line form (chart files, the workflow
// configuration) splits lines the same way.
#pragma once

#include <cstdio>
#include <string>

// Buffers of the chart block readers: every line read replaces both.
extern std::string keyword;
extern std::string value;
// The last raw line that readline read.
extern std::string RLBUF;
// Lines read by readrawline; a reader sets it to 0 when it opens a file, so
// that messages can name the line.
extern long linecount;

// White space of the line forms: blank, tab, line feed, vertical tab, form
// feed and carriage return, whatever the locale.
bool isspacechar(char c);

// Reads one whole line of any length and strips its line end: a line feed,
// and a carriage return right before it.  A last line without a line feed
// is kept whole.  0 a line, 2 read error (errno set), 3 end of file.
int readrawline(FILE *stream, std::string &line);

// Splits a raw line by the keyword-line rules:
//  - leading white space is skipped;
//  - the first colon from the second character on splits the line; the
//    character just before the colon is dropped whatever it is, and so is
//    the one just after it; trailing blanks of the value are removed;
//  - a line beginning "end " is all keyword (cut at the colon, if any) and
//    keeps its trailing blanks; its value is empty;
//  - a line without a colon has an empty keyword and the rest of the line,
//    unchanged, as value.
void cutkeywordline(const std::string &line, std::string &keyword, std::string &value);

// 0 a line split into keyword and value, 1 no stream, 2 read error (message
// on standard error), 3 end of file.
int readline(FILE *stream, std::string &keyword, std::string &value);
// A raw text line into value (leading white space kept), keyword emptied;
// results as readline, the read error reported on the error stream.
int rline(FILE *stream);
// True when line, after its leading white space, begins with word.
bool look4keyword(const std::string &line, const char *word);
// Two numbers of a coordinate line: the first ends at the first white space
// after it, the second follows that one character.  1 when both were read,
// 0 when the text does not hold two numbers (x and y are then left alone).
int readfloats(double *x, double *y, const std::string &text);
