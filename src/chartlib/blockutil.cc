/*
 * Turns the text of an input line into checked pieces for the block readers: coordinate tests,
 * word cuts, sub-chart references and bindings. The line helpers work on the shared string value,
 * which rline() refills, so they must run before the next line is read. Failures are reported here
 * and come back as 0, which a reader can return as its own result. Of these functions,
 * readtextlines() alone reads further lines itself.
 */
#include "chartlib/blockutil.h"

#include <cctype>

#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/files.h"
#include "chartlib/lineread.h"

bool coordline(const std::string &value) {
    if (value.empty()) return false;
    char c = value[0];
    // The cast keeps bytes above 127 from reaching isdigit() as negative numbers, which is
    // undefined. A lone "-" passes here, so the numbers still have to be parsed.
    return isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-';
}

const char *shown(const char *name) { return name ? name : "[no name]"; }
const char *shownsource(const char *name) { return name ? name : "[no source]"; }
const char *showntarget(const char *name) { return name ? name : "[no target]"; }

static bool white(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// For "x EVENT  a b" this gives first "x", kind "EVENT" and rest " a b": one separator is dropped,
// further blanks stay in rest. Leading white space fails at once because the first word is then
// empty. The outputs may be partly filled when 0 is returned.
int cutthreewords(const std::string &v, std::string &first, std::string &kind, std::string &rest) {
    size_t p = 0, n = v.size();
    while (p < n && !white(v[p])) p++;
    if (p == 0 || p == n) return 0;
    first.assign(v, 0, p);
    while (p < n && white(v[p])) p++;
    size_t k = p;
    while (p < n && !white(v[p])) p++;
    if (p == k || p == n) return 0;
    kind.assign(v, k, p - k);
    rest.assign(v, p + 1, std::string::npos);
    return rest.empty() ? 0 : 1;
}

int paramkind(const std::string &w) {
    if (w == "EVENT") return PK_EVENT;
    if (w == "CONDITION") return PK_CONDITION;
    if (w == "DATA_ITEM") return PK_DATA_ITEM;
    if (w == "ACTIVITY") return PK_ACTIVITY;
    if (w == "STATE") return PK_STATE;
    return 0;
}

char *textcopy(const std::string &text, const char *tag) { return internal_strmove2(text.c_str(), tag); }

void progress(const char *letter) {
    if (verbose) errprintf("%s", letter);
}

int badcoords(const char *reader, const char *object, const std::string &line) {
    errprintf("\n%s(%s): coordinate line '%s' does not hold two numbers\n", reader, object, line.c_str());
    return 0;
}

int nocolon(const char *reader, const char *object, const char *key, const std::string &line) {
    errprintf("\n%s(%s): '%s' value '%s' has no colon\n", reader, object, key, line.c_str());
    return 0;
}

int cutsubchart(const char *reader, const char *object, const char *kind, bool typedone, int *flags,
                std::string &chartname) {
    size_t colon = value.find(':');
    if (colon == std::string::npos) return nocolon(reader, object, "is", value);
    chartname = value.substr(0, colon);
    if (!typedone) {
        errprintf("\n%s(%s): no type for external chart <%s>\n", reader, object, chartname.c_str());
        return 0;
    }
    // With "SUB:  OFFPAGE" the colon is at 3, the scan goes from 4 to 6 and spec becomes
    // "OFFPAGE". The comparison is exact, so trailing blanks make the specifier unknown.
    size_t p = colon + 1;
    while (p < value.size() && white(value[p])) p++;
    std::string spec = value.substr(p);
    if (spec == "OFFPAGE") {
        *flags |= SF_OFFPAGE;
    } else if (spec == "GENERIC") {
        *flags |= SF_GENERIC;
    } else {
        errprintf("\n%s(%s): unknown %s specifier %s\n", reader, object, kind, spec.c_str());
        return 0;
    }
    return 1;
}

int readbinding(const char *reader, const char *object, const char *kind, bool generic, Binding **list) {
    if (!generic) {
        errprintf("\n%s(%s): unexpected binding in regular %s\n", reader, object, kind);
        return 0;
    }
    std::string formal, pkind, actual;
    if (!cutthreewords(value, formal, pkind, actual)) {
        errprintf("\n%s(%s): binding '%s' needs a formal name, a kind and an actual name\n", reader, object,
                  value.c_str());
        return 0;
    }
    int k = paramkind(pkind);
    if (!k) {
        errprintf("\n%s(%s): unknown parameter type %s for binding %s\n", reader, object, pkind.c_str(),
                  formal.c_str());
        return 0;
    }
    // Allocated after the checks, so a rejected line leaves the list as it was and nothing has to
    // be released.
    Binding *b = newbinding();
    if (!b) return 0;
    b->formal = textcopy(formal, reader);
    b->kind = k;
    b->actual = textcopy(actual, reader);
    b->next = *list;
    *list = b;
    return 1;
}

int readtextlines(FILE *stream, const char *endword, char joiner, const char *emptywarn, const char *object,
                  std::string &text, bool *any) {
    text.clear();
    *any = false;
    while (rline(stream) == 0) {
        if (look4keyword(value, endword)) return 1;
        if (value.empty() && emptywarn) {
            errprintf(emptywarn, object);
            continue;
        }
        // Testing *any instead of text.empty() keeps an empty first line: "" and "a" joined by a
        // newline give "\na".
        if (*any) text += joiner;
        text += value;
        *any = true;
    }
    return 0;
}
