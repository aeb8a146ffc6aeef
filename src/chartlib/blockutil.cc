#include "chartlib/blockutil.h"

#include <cctype>

#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/files.h"

bool coordline(const std::string &value) {
    if (value.empty()) return false;
    char c = value[0];
    return isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-';
}

const char *shown(const char *name) { return name ? name : "[no name]"; }
const char *shownsource(const char *name) { return name ? name : "[no source]"; }
const char *showntarget(const char *name) { return name ? name : "[no target]"; }

static bool white(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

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
