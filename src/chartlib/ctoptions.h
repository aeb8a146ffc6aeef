// Command-line options shared by the chart tools, their help text and the
// end of a tool run.  The engine server never calls these.
#pragma once

#include <cstdio>

// Stored for the calling tool; the chart library itself does not read them.
extern char *truncfilename;   // "-T" file
extern char *ctListFileName;  // "-L" file
extern int ctListMode;        // bits: 1 activity charts, 2 statecharts, 4 module charts
extern int ctCtrlMode;        // "-fpanels"
extern FILE *ctNewStdErr;     // stream opened by "-E"
extern FILE *ctListFile;      // the tool's list file, closed by ctCleanUp

// Handles one option (with its leading "-") for a tool of that kind.  1 the
// option is not the chart library's (the tool handles it); 0 handled, also
// when refused for this kind with a message.
int ctHandleFlag(int kind, const char *option);
// The options' help text for that tool kind, on the error stream.
void ctHelp(int kind);
// Last call of a tool run: closes the list and error files, prints the leak
// report under freedebug.
void ctCleanUp(void);
// A new text (tag "makestmname()") with each run of "_" reduced to one.
char *makestmname(const char *name);
