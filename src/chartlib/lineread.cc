/*
 * Reads text files line by line and cuts the lines into parts. Both line readers go through
 * readrawline, which strips the line end and advances linecount: readline keeps the raw line in
 * RLBUF and splits it, while rline puts it unsplit into the shared value. The remaining helpers
 * work on text already in memory.
 */
#include "chartlib/lineread.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "chartlib/error.h"

std::string keyword;
std::string value;
std::string RLBUF;
long linecount = 0;

bool isspacechar(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static size_t skipspace(const std::string &s) {
    size_t p = 0;
    while (p < s.size() && isspacechar(s[p])) p++;
    return p;
}

int readrawline(FILE *stream, std::string &line) {
    line.clear();
    char buf[512];
    bool any = false;
    // A line longer than the buffer arrives in pieces, 511 characters at a time, and is joined
    // until a piece ends in a line feed.
    while (fgets(buf, sizeof buf, stream)) {
        any = true;
        size_t n = strlen(buf);
        line.append(buf, n);
        if (n > 0 && buf[n - 1] == '\n') break;
    }
    if (ferror(stream)) return 2;
    if (!any) return 3;
    linecount++;
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
        if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    return 0;
}

void cutkeywordline(const std::string &line, std::string &kw, std::string &val) {
    size_t p = skipspace(line);
    // Searching from p + 1 keeps colon - 1 - p from wrapping below zero.
    size_t colon = p + 1 < line.size() ? line.find(':', p + 1) : std::string::npos;
    bool endline = line.compare(p, 4, "end ") == 0;
    if (endline) {
        kw.assign(line, p, colon == std::string::npos ? std::string::npos : colon - 1 - p);
        val.clear();
        return;
    }
    if (colon == std::string::npos) {
        kw.clear();
        val.assign(line, p, std::string::npos);
        return;
    }
    // In "name : box" the colon is at 5, so the keyword is the 4 characters before the blank and
    // the value starts at 7.
    kw.assign(line, p, colon - 1 - p);
    if (colon + 2 >= line.size()) {
        val.clear();
        return;
    }
    size_t end = line.size();
    while (end > colon + 2 && line[end - 1] == ' ') end--;
    val.assign(line, colon + 2, end - (colon + 2));
}

int readline(FILE *stream, std::string &kw, std::string &val) {
    if (!stream) return 1;
    int r = readrawline(stream, RLBUF);
    if (r == 2) {
        fprintf(stderr, "\nreadline(): i/o-error %s\n", strerror(errno));
        return 2;
    }
    if (r == 3) return 3;
    cutkeywordline(RLBUF, kw, val);
    return 0;
}

int rline(FILE *stream) {
    if (!stream) return 1;
    int r = readrawline(stream, value);
    if (r == 2) {
        errprintf("\nreadline(): i/o-error :%s\n", strerror(errno));
        return 2;
    }
    // At end of file value is already empty, but keyword keeps its old content.
    if (r == 3) return 3;
    keyword.clear();
    return 0;
}

bool look4keyword(const std::string &line, const char *word) {
    return line.compare(skipspace(line), strlen(word), word) == 0;
}

int readfloats(double *x, double *y, const std::string &text) {
    const char *s = text.c_str();
    while (isspacechar(*s)) s++;
    const char *e = s;
    while (*e && !isspacechar(*e)) e++;
    if (!*e) return 0;  // one number only
    std::string first(s, e);
    char *stop;
    double xv = strtod(first.c_str(), &stop);
    if (stop == first.c_str()) return 0;
    // At worst this points at the terminator; strtod then consumes nothing and the test below
    // returns 0.
    const char *second = e + 1;
    double yv = strtod(second, &stop);
    if (stop == second) return 0;
    *x = xv;
    *y = yv;
    return 1;
}
