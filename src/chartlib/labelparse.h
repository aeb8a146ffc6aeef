// Label parser: turns the scanner's tokens into item trees on the semantic
// stack (chartlib/item.h).  One text at a time; a syntax error ends the
// process with status 1.
#pragma once

#include <string>

struct StaticReaction;

// What is being parsed, named by the syntax-error message.
extern const char *yyfilename;
// Reactions made by the current parse, newest first.
extern StaticReaction *thissr;
// The last syntax-error message.
extern std::string DynErrMsg;
// Parser trace on stdout; 0 in the engine.
extern int chartdebug;

// After the call eitem, citem and aitem hold the label's parts.
void parselabel(const char *text);
// One reaction per label of the ";;"-separated text, the last one first.
StaticReaction *parsesr(const char *text);

int chartparse(void);
[[noreturn]] void charterror(const char *message);
void add_sr(void);
