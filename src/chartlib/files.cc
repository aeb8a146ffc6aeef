// Chart file lookup and the string helpers.  Paths are built in
// std::string, so names and directories of any length work.
#include "chartlib/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chartlib/activity.h"
#include "chartlib/alloc.h"
#include "chartlib/error.h"
#include "chartlib/truncate.h"

char *workingdir = nullptr;
SearchPath *paths = nullptr;
char *outputdir = nullptr;
char *stmdbdir = nullptr;
char *stmwadir = nullptr;
int stmfilenames = 0;

namespace {

bool endswith(const std::string &s, const char *tail) {
    size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

std::string lower(std::string s) {
    for (char &c : s) c = (char)tolower((unsigned char)c);
    return s;
}

bool writemode(const char *mode) { return mode[0] == 'w' || mode[0] == 'a'; }

// Opens a file; for reading only a regular file, so that a device or a
// pipe named as a chart can neither block the open nor feed the line
// reader for ever.  The open does not wait for a pipe's writer.
FILE *openfile(const char *path, const char *mode) {
    if (writemode(mode) || strchr(mode, '+')) return fopen(path, mode);
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errprintf("\noldnewfopen(): %s is not a regular file\n", path);
        errno = err;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE *f = fdopen(fd, mode);
    if (!f) close(fd);
    return f;
}

FILE *openjoined(const std::string &dir, const char *name, const char *mode) {
    return openfile((dir + name).c_str(), mode);
}

// The database file suffix of a chart name, by its last two letters; null
// for a name of no known kind.
const char *chartsuffix(const std::string &lname) {
    if (endswith(lname, "sc")) return ".sch.";
    if (endswith(lname, "ac")) return ".ach.";
    if (endswith(lname, "mc")) return ".mch.";
    return nullptr;
}

// Version of a chart: the number after the last blank of the last line of
// its description file; -1 when the file does not open.
int readversion(const std::string &descpath) {
    FILE *f = fopen(descpath.c_str(), "r");
    if (!f) return -1;
    int version = 1;
    char *line = nullptr;
    size_t cap = 0;
    ssize_t n;
    while ((n = getline(&line, &cap, f)) >= 0) {
        if (n > 0 && line[n - 1] == '\n') line[n - 1] = '\0';
        const char *blank = strrchr(line, ' ');
        version = atoi(blank ? blank + 1 : line);
    }
    free(line);
    fclose(f);
    return version;
}

std::string descpath(const std::string &fname) {
    std::string root = stmdbdir;
    if (!endswith(root, "/")) root += "/";
    return root + "chart/" + fname + "desc";
}

// "desc" at the end of a description path replaced by the version.
std::string versioned(const std::string &desc, int version) {
    return desc.substr(0, desc.size() - 4) + std::to_string(version);
}

FILE *openread(const char *name, const char *mode) {
    if (!stmdbdir && !stmfilenames) return oldnewfopen(name, mode);
    std::string lname = lower(name);
    const char *suffix = chartsuffix(lname);
    if (!suffix && strncasecmp(name, "AC_CTRL", 7) == 0) suffix = ".sch.";
    if (!suffix) return oldnewfopen(name, mode);
    std::string fname = lname + suffix;
    if (!stmdbdir) return oldnewfopen((fname + "1").c_str(), mode);
    std::string desc = descpath(fname);
    int version = readversion(desc);
    if (version < 0) {
        errprintf("\nnewfopen(): can't open description file %s, trying default version\n", desc.c_str());
        version = 1;
    }
    return oldnewfopen(versioned(desc, version).c_str(), mode);
}

FILE *openchartwrite(const char *name, const char *mode) {
    std::string lname = lower(name);
    const char *suffix = chartsuffix(lname);
    if (!suffix) errprintf("newfopen(): can't recognize file type for %s\n", name);
    std::string fname = lname + (suffix ? suffix : "");
    if (!stmdbdir) return oldnewfopen((fname + "1").c_str(), mode);
    std::string desc = descpath(fname);
    int version = readversion(desc);
    if (version < 0) {
        version = 1;
        FILE *f = fopen(desc.c_str(), "w+");
        if (f) {
            fputs("1\n", f);
            fclose(f);
        } else {
            errprintf("\nnewfopen(%s): can't create %s\n", name, desc.c_str());
        }
    }
    return oldnewfopen(versioned(desc, version).c_str(), mode);
}

// Shared-variable files go to prt/ROLE_cp/ROLE<ending> below the work area,
// ROLE being the name without its "_cp" tail and ending.
FILE *opensvbwrite(const char *name, const char *mode) {
    std::string s = name;
    bool csource = endswith(s, "svb.c");
    size_t strip = csource ? 9 : 7;
    size_t ending = csource ? 6 : 4;
    if (!stmwadir || s.size() < strip) return oldnewfopen(name, mode);
    std::string role = lower(s.substr(0, s.size() - strip));
    std::string wa = stmwadir;
    if (!endswith(wa, "/")) wa += "/";
    std::string path = wa + "prt/" + role + "_cp/" + role + s.substr(s.size() - ending);
    return oldnewfopen(path.c_str(), mode);
}

char *copytext(const std::string &s, const char *tag) {
    char *p = static_cast<char *>(Malloc(tag, s.size() + 1, __LINE__));
    if (p) memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// The tag of a string copy: the caller's tag followed by a marker, in a
// temporary text; the fallback when that cannot be had.
char *strmovetag(const char *tag, const char *marker) {
    std::string t = std::string(tag ? tag : "") + marker;
    return copytext(t, "misc");
}

char *strmovecopy(const char *text, const char *tag, const char *marker, const char *fallback) {
    // The built tag only matters to the allocator's bookkeeping modes.
    bool tagged = memdebug || statistics || freedebug;
    char *built = tagged ? strmovetag(tag, marker) : nullptr;
    char *copy = nullptr;
    if (!text) {
        errprintf("\nstrmove(NULL) ignored\n");
    } else {
        size_t n = strlen(text) + 1;
        copy = static_cast<char *>(Malloc(built ? built : fallback, n, __LINE__));
        if (copy)
            memcpy(copy, text, n);
        else
            errprintf("\nstrmove(): out of memory\n");
    }
    if (built) Free("misc", &built, __LINE__);
    return copy;
}

}  // namespace

FILE *oldnewfopen(const char *name, const char *mode) {
    if (!name || !mode) return nullptr;
    if (strchr(name, '/')) return openfile(name, mode);
    if (workingdir) return openjoined(workingdir, name, mode);
    if (!writemode(mode)) {
        for (SearchPath *p = paths; p; p = p->next) {
            if (!p->dir) continue;
            FILE *f = openjoined(p->dir, name, mode);
            if (f) return f;
        }
        return openfile(name, mode);
    }
    if (outputdir) return openjoined(outputdir, name, mode);
    return openfile(name, mode);
}

FILE *newfopen(const char *name, const char *mode) {
    if (!name || !mode) return nullptr;
    if (mode[0] == 'r') return openread(name, mode);
    if (mode[0] == 'w') {
        size_t n = strlen(name);
        std::string s = name;
        if (n > 0 && name[n - 1] == 'C' && (stmdbdir || stmfilenames)) return openchartwrite(name, mode);
        if (n > 0 && name[n - 1] == 'C') return oldnewfopen(name, mode);
        if (endswith(s, "svb.c") || endswith(s, "svb")) return opensvbwrite(name, mode);
    }
    return oldnewfopen(name, mode);
}

int setworkingdir(const char *dir) {
    if (workingdir) {
        errprintf("\nsetworkingdir(): warning: overriding previous setting (%s)\n", workingdir);
        Free("misc", &workingdir, __LINE__);
        workingdir = nullptr;
    }
    // An empty directory is the current one, never the root.
    std::string d = dir && *dir ? dir : ".";
    if (!endswith(d, "/")) d += "/";
    workingdir = copytext(d, "misc");
    return 0;
}

int setoutputdir(const char *dir) {
    if (outputdir) {
        errprintf("\nsetoutputdir(): warning: overriding previous setting (%s)\n", outputdir);
        Free("misc", &outputdir, __LINE__);
        outputdir = nullptr;
    }
    outputdir = copytext(dir ? dir : "", "misc");
    return 0;
}

int addsearchpath(const char *path) {
    const char *slash = path ? strrchr(path, '/') : nullptr;
    if (!slash) return 3;
    SearchPath *p = newsearchpath();
    if (!p) return 2;
    p->dir = copytext(std::string(path, slash + 1), "misc");
    if (!p->dir) {
        errprintf("\naddsearchpath(): out of memory for path\n");
        return 1;
    }
    p->next = paths;
    paths = p;
    return 0;
}

char *internal_strmove2(const char *text, const char *tag) {
    return strmovecopy(text, tag, "[strmove2]", "strmove2()");
}

void internal_strmove(char **dst, const char *text, const char *tag) {
    if (!text) {
        errprintf("\nstrmove(NULL) ignored\n");
        return;
    }
    char *copy = strmovecopy(text, tag, "[strmove]", "strmove()");
    if (dst) *dst = copy;
}

char *strtoupper(char *text) {
    for (char *p = text; p && *p; p++) *p = (char)toupper((unsigned char)*p);
    return text;
}

char *strtolower(char *text) {
    for (char *p = text; p && *p; p++) *p = (char)tolower((unsigned char)*p);
    return text;
}

char *searchident(Chart *chart, const char *longid) {
    if (!longid) return nullptr;
    for (LongIdent *l = longidents; l; l = l->next)
        if (l->longid && strcmp(l->longid, longid) == 0) return l->shortid;
    return nullptr;
}

char *getorigname(Chart *chart, const char *shortid) {
    if (!shortid) return nullptr;
    // A preload pushes (long, short) and then (short, short); the identity
    // pair is newer and would hide the long name.
    for (LongIdent *l = chart ? chart->longids : longidents; l; l = l->next)
        if (l->shortid && l->longid && strcmp(l->shortid, shortid) == 0 && strcmp(l->longid, shortid) != 0)
            return internal_strmove2(l->longid, "misc");
    return internal_strmove2(shortid, "misc");
}
