// Label scanner: cuts a label text into the tokens of the label language
// (token codes in the generated "chartlib/labelgram.h").  Label bytes are
// 8-bit code-page characters and are taken as unsigned, never converted.
#pragma once

#include <cstdio>
#include <string>

struct yy_buffer_state;  // one scanner input: a text or a file

extern std::string ctptr;    // text of the last identifier or string token
extern int num;              // value of the last number token
extern char *charttext;      // text of the current token
extern int chartlineno;      // newlines read so far, plus the start value
extern int chart_flex_debug; // trace every match on stderr; 1 at start

int chartlex(void);
yy_buffer_state *chartgetyybuf(void);
yy_buffer_state *chartswitch2string(const char *text);
void chartswitch2buffer(yy_buffer_state *input);
void chartdropyybuf(yy_buffer_state *input);
yy_buffer_state *chartswitch2file(FILE *file);

// The label parser's own input, reused from text to text: like
// chartswitch2string and chartdropyybuf, without an allocation per text.
yy_buffer_state *chartswitch2label(const char *text);
void chartdroplabel(yy_buffer_state *input);
