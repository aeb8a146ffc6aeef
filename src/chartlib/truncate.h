// Identifier table and truncation settings.  The search and the string
// helpers read them; the chart tools' options and the truncation set them.
#pragma once

struct LongIdent;

extern int truncatemode;        // 0 none, 1 truncate long identifiers, 2 replace all
extern int truncatelen;         // length threshold of mode 1
extern LongIdent *longidents;   // process-wide table, newest first
extern int longidentnum;        // number of the last generated short identifier
