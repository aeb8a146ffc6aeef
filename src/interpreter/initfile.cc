/*
 * Loads initial values for a chart's data items from a text file. siOpenInitFile puts the stream
 * in siInitFile, siHandleInitFile reads it line by line and closes it at the end, and
 * siHandleInitLine passes each value to the setter for the item's kind. The values therefore
 * arrive as pending ones, like those of any other write. A bad line gives a message and the next
 * one is still read.
 */
#include "interpreter/initfile.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "chartlib/activity.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/search.h"
#include "interpreter/setters.h"

FILE *siInitFile = nullptr;

FILE *siOpenInitFile(const char *path) {
    siInitFile = fopen(path, "r");
    if (!siInitFile) errprintf("\nsiOpenInitFile(%s): can't open file\n", path);
    return siInitFile;
}

void siCloseInitFile(void) {
    if (siInitFile) fclose(siInitFile);
    siInitFile = nullptr;
}

// One line without its line feed, any length; false at the end or on an
// error.
static bool readline(FILE *f, std::string &line) {
    line.clear();
    int c;
    while ((c = getc(f)) != EOF) {
        if (c == '\n') return true;
        line += static_cast<char>(c);
    }
    // A last line without a line feed still counts: "x = 1" at the end of the file is returned,
    // and the next call gives false. After a read error the partial text is not used.
    return !line.empty() && !ferror(f);
}

void siHandleInitFile(Chart *chart) {
    std::string line;
    while (siInitFile && readline(siInitFile, line)) {
        if (!line.empty()) siHandleInitLine(chart, &line[0]);
    }
    if (siInitFile && ferror(siInitFile)) errprintf("\nsiHandleInitFile(): can't read\n");
    siCloseInitFile();
}

static bool blank(char c) { return c == ' ' || c == '\t'; }

void siHandleInitLine(Chart *chart, char *line) {
    char *p = line;
    while (*p && !blank(*p) && *p != '=') p++;
    std::string name(line, p);
    Dataitem *d = search_dataitem_fullname(chart, &name[0]);
    if (!d) {
        errprintf("\nsiHandleInitLine(): dataitem %s not found\n", name.c_str());
        return;
    }
    while (blank(*p)) p++;
    if (*p != '=') {
        errprintf("\nsiHandleInitLine(): illegal character after dataitem name: %c\n", *p);
        return;
    }
    p++;
    while (blank(*p)) p++;
    if (!*p) {
        errprintf("\nsiHandleInitLine(): unexpected eol for dataitem %s\n", name.c_str());
        return;
    }
    switch (d->kind) {
    case DK_CONDITION:
        // Other text than these two words goes through strtol, so "1" sets 1.
        if (strcmp(p, "true") == 0)
            siSetCondition(d, 1);
        else if (strcmp(p, "false") == 0)
            siSetCondition(d, 0);
        else
            siSetCondition(d, static_cast<char>(strtol(p, nullptr, 10)));
        break;
    case DK_INTEGER:
        siSetInteger(d, static_cast<int32_t>(strtol(p, nullptr, 10)));
        break;
    case DK_REAL:
        siSetDouble(d, strtod(p, nullptr));
        break;
    case DK_STRING:
        // The text runs to the end of the line, inner blanks included.
        siSetString(d, p);
        break;
    default:
        errprintf("\nsiHandleInitLine(): unexpected type %d for dataitem %s\n", d->kind,
                  name.c_str());
        break;
    }
}
