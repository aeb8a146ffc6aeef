// File of initial values, lines "name = value" (chart tools only).
#pragma once

#include <cstdio>

struct Chart;

extern FILE *siInitFile;  // open while a file is being read

FILE *siOpenInitFile(const char *path);
void siHandleInitFile(Chart *chart);
void siHandleInitLine(Chart *chart, char *line);
void siCloseInitFile(void);
