// Text routines shared by every reader and writer of the log manager.
#include "logman/textutil.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "chartlib/activity.h"
#include "logman/fileopen.h"
#include "platform/corba/orb.h"
#include "runtime/common.h"

static const char ERR_FOPEN[] = "ERROR 10001 *** Error in calling fopen(\"%s\",\"%s\") by function %s";
static const char ERR_NOTEXT[] = "ERROR 10041 *** \n";
static const char ERR_UPR_NULL[] = "ERROR 10039 *** lm_string_upr:No string supplied.";
static const char ERR_LOWER_NULL[] = "ERROR 10039 *** lm_string_lower:No string supplied.";
static const char ERR_UPR_LONG[] = "ERROR 10039 *** lm_string_upr:String too long.";
static const char ERR_LOWER_LONG[] = "ERROR 10039 *** lm_string_lower:String too long.";
static const char ERR_NOCONFIGLINE[] = "ERROR 10038 *** \n";
static const int LM_EXIT_STATUS = 88;

enum { STRING_BUFFER_SIZE = 400, TRUNC_LINE_SIZE = 200 };
// Shared result buffer of lm_string_upr, lm_string_lower and right: each call overwrites the
// result of the one before, so a caller copies what it wants to keep. Callers on several threads
// would need their own locking.
static char string_buffer[STRING_BUFFER_SIZE];
// New entries go to the front, so when a name occurs twice the one loaded last is found first.
static LongIdent *mLongIdents = nullptr;

void lm_exit_process(void) { corba_exitProcess(LM_EXIT_STATUS); }

static void lm_fatal(void) { lm_exit_process(); }

// Callers need no null check: a failed open prints path, mode and caller, then ends the process.
FILE *co_fopen(const char *caller, const char *path, const char *mode) {
    FILE *f = lm_open_file(path, mode);
    if (!f) {
        std::printf(ERR_FOPEN, path, mode, caller);
        lm_fatal();
    }
    return f;
}

int lm_offset(const char *text, const char *pattern) {
    if (!text || !pattern) return -1;
    const char *at = std::strstr(text, pattern);
    return at ? static_cast<int>(at - text) : -1;
}

// Only a blank, a line feed or the terminator ends a word; a tab or carriage return counts as part
// of it.
static bool word_char(char c) { return c != ' ' && c != '\n' && c != '\0'; }

// The word buffer must hold the longest word plus its terminator; nothing here checks its size. "
// ab c" gives "ab" and 2, while an empty or blank line gives an empty word and -1.
int lm_firstword(const char *text, char *word) {
    if (!text) {
        std::printf("%s", ERR_NOTEXT);
        if (word) word[0] = 0;
        return -1;
    }
    int i = 0;
    while (text[i] == ' ') ++i;
    int n = 0;
    while (word_char(text[i + n])) {
        word[n] = text[i + n];
        ++n;
    }
    word[n] = 0;
    return n == 0 ? -1 : i;
}

// Skips blanks, then a word, until the n-th is reached. For "roleid : 42" and n = 3 the word is
// "42" and the result 9; with fewer than n words it is -1 and word stays empty.
int lm_wordno(const char *text, char *word, int n) {
    word[0] = 0;
    if (!text || n < 1) return -1;
    int i = 0;
    for (int k = 1;; ++k) {
        while (text[i] == ' ') ++i;
        if (!word_char(text[i])) return -1;
        int start = i;
        while (word_char(text[i])) ++i;
        if (k == n) {
            std::memcpy(word, text + start, i - start);
            word[i - start] = 0;
            return start;
        }
    }
}

// The table entries point into buffer, so they last only as long as it does. A buffer of
// strlen(text) + 1 bytes is enough, because each terminator takes the place of a blank or of the
// text's end. The caller sizes table for the number of words; reading stops at the first line
// feed.
int lm_satztowords(const char *text, char *buffer, char **table) {
    if (!text || !buffer || !table) {
        std::printf("%s", ERR_NOTEXT);
        return 0;
    }
    int count = 0, i = 0;
    char *out = buffer;
    for (;;) {
        while (text[i] == ' ') ++i;
        if (!word_char(text[i])) break;
        table[count++] = out;
        while (word_char(text[i])) *out++ = text[i++];
        *out++ = 0;
        if (text[i] == '\n') break;
    }
    return count;
}

// 0 ends the line, 1 is a letter, digit or underscore, 2 a blank and 3 anything else, tabs
// included. The cast keeps negative char values away from isalnum, which is undefined for them.
static int charkategorie(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '_') return 1;
    if (c == '\n' || c == '\0') return 0;
    if (c == ' ') return 2;
    return 3;
}

// Word n (from 1) under the character categories; its position, or -1.
static int cword(const char *text, char *word, int n) {
    word[0] = 0;
    if (!text || n < 1) return -1;
    int i = 0;
    for (int k = 1;; ++k) {
        while (charkategorie(text[i]) == 2) ++i;
        int cat = charkategorie(text[i]);
        if (cat == 0) return -1;
        int start = i;
        // A character of category 3 is a word by itself, with or without blanks around it:
        // "a_1+=b" splits into "a_1", "+", "=" and "b", and word 3 is "=" at position 4.
        if (cat == 3) ++i;
        else
            while (charkategorie(text[i]) == 1) ++i;
        if (k == n) {
            std::memcpy(word, text + start, i - start);
            word[i - start] = 0;
            return start;
        }
    }
}

int lm_Cfirstword(const char *text, char *word) { return cword(text, word, 1); }
int lm_Cwordno(const char *text, char *word, int n) { return cword(text, word, n); }

static char *convert_case(const char *text, bool upper, const char *err_null, const char *err_long) {
    if (!text) {
        std::printf("%s", err_null);
        lm_fatal();
    }
    size_t len = std::strlen(text);
    // The terminator needs a place too, so the longest text accepted has 399 characters.
    if (len >= STRING_BUFFER_SIZE) {
        std::printf("%s", err_long);
        lm_fatal();
    }
    // Running up to and including len copies the terminator along with the text.
    for (size_t i = 0; i <= len; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        string_buffer[i] = static_cast<char>(upper ? std::toupper(c) : std::tolower(c));
    }
    return string_buffer;
}

char *lm_string_upr(const char *text) { return convert_case(text, true, ERR_UPR_NULL, ERR_UPR_LONG); }
char *lm_string_lower(const char *text) { return convert_case(text, false, ERR_LOWER_NULL, ERR_LOWER_LONG); }

// Gives the last n characters, or the whole text when it is shorter: "abcdef" with 2 gives "ef".
// The text must not itself lie in string_buffer, whose first byte is cleared before the text is
// read.
char *right(const char *text, int n) {
    string_buffer[0] = 0;
    if (!text || n < 1) return string_buffer;
    size_t len = std::strlen(text);
    size_t take = static_cast<size_t>(n) > len ? len : static_cast<size_t>(n);
    if (take >= STRING_BUFFER_SIZE) take = STRING_BUFFER_SIZE - 1;
    std::memcpy(string_buffer, text + len - take, take);
    string_buffer[take] = 0;
    return string_buffer;
}

// Heap copy of a text; strmove2 of the configuration reader does the same
// with its messages.
static char *lm_copy(const char *text) {
    // The copy belongs to the caller, who releases it with free; it is null when memory ran out.
    char *copy = strdup(text ? text : "");
    if (!copy) std::fprintf(stderr, "\nstrmove(): out of memory\n");
    return copy;
}

// Adds the file's name pairs to those already loaded. Returns 1 when the file cannot be opened, 2
// when it was read to its end and 3 when memory ran out; pairs read before that stay in the table.
int lm_mLoadTruncInfo(const char *path) {
    FILE *f = std::fopen(path, "r");
    if (!f) return 1;
    char line[TRUNC_LINE_SIZE];
    int rc = 2;
    while (std::fgets(line, sizeof line, f)) {
        size_t len = std::strlen(line);
        if (len > 0) line[len - 1] = 0;
        size_t w = 0;
        while (line[w] && !std::isspace(static_cast<unsigned char>(line[w]))) ++w;
        // The long name starts three characters after the end of the short one: in "AB = Long" w
        // is 2 and the long name begins at index 5. This must come before the line is cut at w, or
        // strlen would see only the short name.
        const char *longpart = std::strlen(line) >= w + 3 ? line + w + 3 : "";
        LongIdent *rec = static_cast<LongIdent *>(std::malloc(sizeof(LongIdent)));
        if (!rec) {
            std::fprintf(stderr, "\nnewlongident(): out of memory\n");
            rc = 3;
            break;
        }
        line[w] = 0;
        rec->shortid = lm_copy(line);
        rec->longid = lm_copy(longpart);
        rec->next = mLongIdents;
        mLongIdents = rec;
    }
    std::fclose(f);
    return rc;
}

// Compares without regard to case. An unknown name comes back unchanged, but also as a heap copy,
// so the caller frees the result either way.
char *lm_mGetOrigName(const char *name) {
    for (LongIdent *l = mLongIdents; l; l = l->next)
        if (strcasecmp(l->shortid, name) == 0) return lm_copy(l->longid);
    return lm_copy(name);
}

char *lm_mGetTruncName(const char *name) {
    for (LongIdent *l = mLongIdents; l; l = l->next)
        if (strcasecmp(l->longid, name) == 0) return lm_copy(l->shortid);
    return lm_copy(name);
}

int get_pid(const char *name, const char *role) {
    (void)role;
    const char *base = co_getenv("read_config", "WORKING_PATH", "", CO_ENV_DEFAULT);
    // Copied into a string at once, since the result lies in the shared string_buffer.
    std::string upper = lm_string_upr(name);
    std::string path = std::string(base) + "/" + name + ".org/" + upper + "_MC.config";
    FILE *f = co_fopen("change_make_corvel", path.c_str(), "r");
    // Both have the same size, so no word of a line can overflow word.
    char line[256], word[256];
    // A file without even a first line ends the process, whereas one that merely lacks the role
    // line gives -1.
    if (!std::fgets(line, sizeof line, f)) {
        std::printf("%s", ERR_NOCONFIGLINE);
        std::fclose(f);
        lm_fatal();
    }
    int pid = -1;  // no "roleid :" line
    do {
        if (std::strstr(line, "roleid :")) {
            // The id is the third word because the colon stands alone as the second. The first
            // matching line settles the result, even if it has no third word.
            if (lm_wordno(line, word, 3) >= 0) pid = static_cast<int>(std::strtol(word, nullptr, 10));
            break;
        }
    } while (std::fgets(line, sizeof line, f));
    std::fclose(f);
    return pid;
}
