// Chart-tool options: one table of the options, their effects and the tool
// kinds that accept them.
#include "chartlib/ctoptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "chartlib/alloc.h"
#include "chartlib/error.h"
#include "chartlib/files.h"
#include "chartlib/item.h"
#include "chartlib/labelparse.h"
#include "chartlib/labelscan.h"
#include "chartlib/truncate.h"

char *truncfilename = nullptr;
char *ctListFileName = nullptr;
int ctListMode = 0;
int ctCtrlMode = 0;
// Kept apart from errfile so that a later "-E" and ctCleanUp can close the stream opened here
// without touching one that other code put into errfile.
FILE *ctNewStdErr = nullptr;
FILE *ctListFile = nullptr;

namespace {

const char *const kTag = "ctoptions";

// Tool kinds that accept an option.
enum { K_ALL = 0, K_TRUNC = 1, K_LIST = 2 };

// Kinds 1 and 2 take both groups, kinds 3 and 5 only the list options, and other kinds, such as 4,
// only the K_ALL rows. ctHandleFlag and ctHelp both ask here, so the truncation and list sections
// of the help follow what the tool accepts.
bool accepts(int kinds, int kind) {
    switch (kinds) {
    case K_TRUNC:
        return kind == 1 || kind == 2;
    case K_LIST:
        return kind == 1 || kind == 2 || kind == 3 || kind == 5;
    }
    return true;
}

// How an option is compared: its first character (the rest is the
// argument), a prefix, or the whole option.
enum { M_LETTER, M_PREFIX, M_WHOLE };

// Replaces an owned setting by a copy of the argument.
void settext(char **setting, const char *arg) {
    // The old text goes before the copy is made, so arg must not point into the current setting.
    // If the copy fails, the setting ends up null.
    if (*setting) Free("free", setting, __LINE__);
    *setting = internal_strmove2(arg, kTag);
}

void openerrfile(const char *path) {
    // The new file is opened before the old one is closed, so a failed open leaves the earlier
    // error stream in use. An existing file is emptied by "w+".
    FILE *f = fopen(path, "w+");
    if (!f) {
        errprintf("can't open error redirection file: %s\n", strerror(errno));
        return;
    }
    if (ctNewStdErr) {
        if (errfile == ctNewStdErr) errfile = nullptr;
        fclose(ctNewStdErr);
    }
    ctNewStdErr = f;
    errfile = f;
}

// Sets a root directory from a chart-tool environment variable; false
// (nothing changed) when it is not set.
bool takeenvdir(char **dir, const char *name) {
    const char *v = getenv(name);
    char *copy = v ? internal_strmove2(v, kTag) : nullptr;
    // A failed copy also returns false, before the old directory is freed, so running out of
    // memory keeps the earlier setting too.
    if (!copy) return false;
    if (*dir) Free("free", dir, __LINE__);
    *dir = copy;
    return true;
}

enum Action {
    A_INCLUDE, A_WORKDIR, A_OUTDIR, A_FLAG, A_LISTFILE, A_LISTMODE, A_LISTBIT, A_TRUNCFILE, A_TLEN,
    A_TRUNCMODE, A_FHOBI, A_ERRFILE, A_STMDB, A_STMWA
};

// One row of the option table. flag must point to a setting for the actions that store through it,
// A_FHOBI included. refused must be non-null unless kinds is K_ALL, because ctHandleFlag prints it
// as a string when the tool kind is turned down.
struct Option {
    const char *text;
    int match;
    Action action;
    int kinds;
    int *flag;        // A_FLAG, A_LISTMODE, A_LISTBIT, A_TRUNCMODE: the setting
    int value;        // and its value or bit
    const char *refused;
};

// Searched from the top, and the first match decides. Matching is case-sensitive, so the letter
// row "D" does not catch "dyacc", nor "T" catch "tlen=". A longer option that starts with one of
// the single letters has to stand above that letter's row to be reached.
const Option kOptions[] = {
    {"I", M_LETTER, A_INCLUDE, K_ALL, nullptr, 0, nullptr},
    {"D", M_LETTER, A_WORKDIR, K_ALL, nullptr, 0, nullptr},
    {"O", M_LETTER, A_OUTDIR, K_ALL, nullptr, 0, nullptr},
    {"dyacc", M_WHOLE, A_FLAG, K_ALL, &chartdebug, 1, nullptr},
    {"dflex", M_WHOLE, A_FLAG, K_ALL, &chart_flex_debug, 1, nullptr},
    {"dwatchmem", M_WHOLE, A_FLAG, K_ALL, &memdebug, 1, nullptr},
    {"dwatchmemops", M_WHOLE, A_FLAG, K_ALL, &memdebug, 2, nullptr},
    {"dfree", M_WHOLE, A_FLAG, K_ALL, &freedebug, 1, nullptr},
    {"dlabels", M_WHOLE, A_FLAG, K_ALL, &labeldebug, 1, nullptr},
    {"L", M_LETTER, A_LISTFILE, K_LIST, nullptr, 0, "\noption '-L' not supported here\n"},
    {"lnocharts", M_WHOLE, A_LISTMODE, K_LIST, &ctListMode, 0, "\noption '-lnocharts' not supported here\n"},
    {"lacharts", M_WHOLE, A_LISTBIT, K_LIST, &ctListMode, 1, "\noption '-lacharts' not supported here\n"},
    {"lscharts", M_WHOLE, A_LISTBIT, K_LIST, &ctListMode, 2, "\noption '-lscharts' not supported here\n"},
    {"lmcharts", M_WHOLE, A_LISTBIT, K_LIST, &ctListMode, 4, "\noption '-lmcharts' not supported here\n"},
    {"lall", M_WHOLE, A_LISTMODE, K_LIST, &ctListMode, 7, "\noption '-lall' not supported here\n"},
    {"T", M_LETTER, A_TRUNCFILE, K_TRUNC, nullptr, 0, "\noption '-T' not supported here\n"},
    {"tlen=", M_PREFIX, A_TLEN, K_TRUNC, nullptr, 0, "\noption '-tlen' not supported here\n"},
    {"truncatenone", M_WHOLE, A_TRUNCMODE, K_TRUNC, &truncatemode, 0,
     "\noption '-truncatenone' not supported here\n"},
    {"truncatelong", M_WHOLE, A_TRUNCMODE, K_TRUNC, &truncatemode, 1,
     "\noption '-truncatelong' not supported here\n"},
    {"truncateall", M_WHOLE, A_TRUNCMODE, K_TRUNC, &truncatemode, 2,
     "\noption '-truncateall' not supported here\n"},
    {"statistics", M_WHOLE, A_FLAG, K_ALL, &statistics, 1, nullptr},
    {"fhobi", M_WHOLE, A_FHOBI, K_TRUNC, &ctCtrlMode, 1, "\noption '-fhobi' not supported here\n"},
    {"fpanels", M_WHOLE, A_FLAG, K_TRUNC, &ctCtrlMode, 1, "\noption '-fpanels' not supported here\n"},
    {"v", M_LETTER, A_FLAG, K_ALL, &verbose, 1, nullptr},
    {"E", M_LETTER, A_ERRFILE, K_ALL, nullptr, 0, nullptr},
    {"stmdb", M_WHOLE, A_STMDB, K_ALL, nullptr, 0, nullptr},
    {"stmwa", M_WHOLE, A_STMWA, K_ALL, nullptr, 0, nullptr},
};

bool matches(const Option &o, const char *opt) {
    switch (o.match) {
    case M_LETTER:
        return opt[0] == o.text[0];
    case M_PREFIX:
        return strncmp(opt, o.text, strlen(o.text)) == 0;
    }
    // Whole options need the full comparison: with a prefix match, "dwatchmem" would also catch
    // "dwatchmemops" and set memdebug to 1 instead of 2.
    return strcmp(opt, o.text) == 0;
}

void apply(const Option &o, const char *opt) {
    // Skips the matched text: "Tnames" leaves "names" and "tlen=12" leaves "12". The result points
    // into the caller's option string, so a setting that must outlive it needs a copy, as settext
    // makes.
    const char *arg = o.match == M_WHOLE ? "" : opt + strlen(o.text);
    switch (o.action) {
    case A_INCLUDE:
        addsearchpath(arg);
        break;
    case A_WORKDIR:
        setworkingdir(arg);
        break;
    case A_OUTDIR:
        setoutputdir(arg);
        break;
    case A_FHOBI:
        errprintf("warning: obsolete option '-fhobi', use '-fpanels' instead\n");
        *o.flag = o.value;
        break;
    case A_FLAG:
    case A_LISTMODE:
    case A_TRUNCMODE:
        *o.flag = o.value;
        break;
    // Bits add up over several options: "-lacharts" and then "-lmcharts" give 1 | 4 = 5.
    // "-lnocharts" and "-lall" assign 0 and 7 instead, so they drop what came before them.
    case A_LISTBIT:
        *o.flag |= o.value;
        break;
    case A_LISTFILE:
        settext(&ctListFileName, arg);
        break;
    case A_TRUNCFILE:
        settext(&truncfilename, arg);
        break;
    // A length also switches on the mode of "-truncatelong". The last option wins: "-tlen=20
    // -truncatenone" ends with mode 0 and length 20, the reverse order with mode 1.
    case A_TLEN:
        truncatelen = atoi(arg);
        truncatemode = 1;
        break;
    case A_ERRFILE:
        openerrfile(arg);
        break;
    case A_STMDB:
        if (!takeenvdir(&stmdbdir, "STM_DATABASE"))
            ErrorManagerInterface("ctoptions", __LINE__, 0,
                                  "\nWarning: environment variable STM_DATABASE not set, ignoring option -stmdb\n",
                                  nullptr);
        truncatemode = 1;
        break;
    case A_STMWA:
        if (!takeenvdir(&stmwadir, "STM_WORKAREA"))
            errprintf("\nWarning: environment variable STM_WORKAREA not set, ignoring option -stmwa\n");
        break;
    }
}

const char *const kHelpGeneral[] = {
    "general options:\n\n",
    "-V              : print version\n",
    "-v              : switch verbose mode on\n",
    "-Idirectory     : add directory to search list for charts\n",
    "-Ddirectory     : set working directory and ignore search list\n",
    "-Odirectory     : set directory for outputs\n",
    "-Efile          : write error messages to file\n",
    "-stmdb          : read/write charts from/to $STM_DATABASE/chart\n",
    "-stmwa          : write svb files to $STM_WORKAREA/prt/rolename_cp\n",
    "-stmfilenames   : use Statemate conventions for filenames (n/a)\n\n",
};
const char *const kHelpTrunc[] = {
    "-truncatenone   : don't truncate identifiers (default)n",
    "-truncatelong   : truncate long identifiers\n",
    "-truncateall    : replace all identifiers by standard ones\n",
    "-tlen=num       : set minimal length for truncated idents\n",
    "-Tfile          : write list of truncated idents to file\n\n",
};
const char *const kHelpList[] = {
    "-Lfile          : write list of generated charts to file\n",
    "-lnocharts      : don't write list file (default if -L is not given)\n",
    "-lacharts       : write activitycharts (default if -L is given)\n",
    "-lscharts       : write statecharts\n",
    "-lmcharts       : write modulecharts\n",
    "-lall           : write all charts\n\n",
};
const char *const kHelpDebug[] = {
    "-dyacc          : enable yacc debug mode\n",
    "-dflex          : enable flex debug mode\n",
    "-dwatchmem      : enable memory watcher\n",
    "-dwatchmemops   : enable memory watcher and trace mem functions\n",
    "-dfree          : report unfreed memory at exit\n",
    "-dlabels        : enable label debugging\n",
};

// Taking the array by reference lets N follow the table, so help lines can be added without a
// count or an end marker.
template <size_t N>
void puthelp(const char *const (&lines)[N], FILE *f) {
    for (const char *l : lines) fputs(l, f);
}

}  // namespace

int ctHandleFlag(int kind, const char *option) {
    // Null, a text without a dash and a lone "-" go back to the tool as not handled. Past this
    // test, opt has at least one character.
    if (!option || option[0] != '-' || !option[1]) return 1;
    const char *opt = option + 1;
    for (const Option &o : kOptions) {
        if (!matches(o, opt)) continue;
        if (!accepts(o.kinds, kind)) {
            errprintf("%s", o.refused);
            return 0;
        }
        apply(o, opt);
        return 0;
    }
    // No row matched, so the tool must deal with the option itself. "-V" comes here, since the row
    // for "v" matches only the small letter.
    return 1;
}

void ctHelp(int kind) {
    FILE *f = errstream();
    puthelp(kHelpGeneral, f);
    if (accepts(K_TRUNC, kind)) puthelp(kHelpTrunc, f);
    if (accepts(K_LIST, kind)) puthelp(kHelpList, f);
    puthelp(kHelpDebug, f);
}

void ctCleanUp(void) {
    if (ctListFile) {
        fclose(ctListFile);
        ctListFile = nullptr;
    }
    // The report runs while the error file is still open, so whatever it sends through errstream()
    // can still reach the "-E" file.
    if (freedebug) CheckFreeMems();
    if (ctNewStdErr) {
        // Later messages go to standard error, never to the closed stream.
        if (errfile == ctNewStdErr) errfile = nullptr;
        fclose(ctNewStdErr);
        ctNewStdErr = nullptr;
    }
}

// The caller owns the result. Null comes back for a null name or when memory runs out.
char *makestmname(const char *name) {
    if (!name) return nullptr;
    size_t n = strlen(name);
    char *s = static_cast<char *>(Malloc("makestmname()", n + 1, __LINE__));
    if (!s) return nullptr;
    char *p = s;
    // An underscore is dropped when the last character written was one too, so "a__b___c" becomes
    // "a_b_c" and "__x" becomes "_x". The test p == s keeps p[-1] from reading before the buffer.
    // The text can only shrink, so n + 1 bytes are enough.
    for (const char *c = name; *c; c++)
        if (*c != '_' || p == s || p[-1] != '_') *p++ = *c;
    *p = '\0';
    return s;
}
