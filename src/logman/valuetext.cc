/*
 * Turns a value into text that stays on one line, and back again. Backslashes are doubled on the
 * way out, which is what lets the reader tell an escape from a backslash that was in the value.
 */
#include "logman/valuetext.h"

#include <cstring>

bool lm_value_needs_escape(const char *value) { return value && std::strpbrk(value, "\n\r") != nullptr; }

std::string lm_escape_value(const char *value) {
    std::string out;
    for (const char *p = value ? value : ""; *p; ++p) {
        switch (*p) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += *p;
        }
    }
    return out;
}

std::string lm_unescape_value(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            char n = text[i + 1];
            if (n == '\\' || n == 'n' || n == 'r') {
                out += n == 'n' ? '\n' : n == 'r' ? '\r' : '\\';
                // Consumes both characters of the pair, so an escaped backslash followed by n
                // gives a backslash and an n, not a line feed.
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}
