// Update and request messages behind the engine's remote put and get.
#pragma once

struct Chart;

extern char *siOutFifoName;  // output pipe of the delete notice; never set
extern int siOutFifo;        // its descriptor, -1 until opened

// "name=value#name=value..."; the text is cut up in place.
void _siHandleFifoUpdateMsg(Chart *chart, char *message);
// The value of one data item as a new text (malloc) that the caller frees.
char *_siHandleFifoNewRequestMsg(Chart *chart, const char *name);
char *_siHandleFifoRequestMsg(Chart *chart, const char *name);
// 0 the delete notice was sent, 1 it was not.
int siExit(void);
