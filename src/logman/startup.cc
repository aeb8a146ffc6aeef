// Log manager start-up: configuration file, check-in of a fresh run or
// detection of an unfinished one, lock file, time texts, traces.
#include "logman/startup.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "logman/index.h"
#include "logman/logfault.h"
#include "logman/dictionary.h"
#include "logman/snapshot.h"
#include "logman/steplog.h"
#include "logman/textutil.h"
#include "platform/db/esql.h"
#include "runtime/common.h"
#include "runtime/dbs.h"

// Start-up runs from lm_init: it takes the run's three numbers from argv, and read_config turns
// the first configuration file it can open into the mode globals below. The run's WFPROCS row then
// decides the kind of start. A row with a log mode replaces the configured modes and sets
// lm_recmode; otherwise the log is created and lm_check_in inserts the row. The lock file comes
// last, once the modes are final.
int lm_logmode = 0;
int lm_destination = LM_DATABASE;
int lm_buffer = 0;
int lm_economical = 0;
int lm_history = 0;
int lm_zeitmode = 0;
int lm_msgmode = 1;
int lm_recmode = 0;
int lm_debugging = 0;
char lm_directory[80] = "/tmp";
int32_t lm_wftype = 0, lm_wfid = 0, lm_pid = 0;
int lm_logtmo = 0;
long lm_wfstartzeit = 0;
int lm_initmode = 1;
char lm_step_phase = 'X';

static const char LM_CONFIGPATH_DEFAULT[] = "/home/corvel/CONFIGURATION";
static const char LM_DEBUG_UNSET[] = "nicht gesetzt";

// :b0:b1 is one value with its NULL indicator, so the six markers take five entries in the
// argument list, in marker order.
static const char SQL_SELECT_RUN[] =
    "select INFO ,LOGMODE into :b0:b1,:b2  from WFPROCS where ((WFTYPE=:b3 and WFID=:b4) and PID=:b5)";
static const char SQL_INSERT_RUN[] =
    "insert into WFPROCS(WFTYPE,WFID,PID,LOGMODE,INFO,STEP) values (:b0,:b1,:b2,:b3,:b4,0)";
static const char SQL_SELECT_STEP[] =
    "select STEP ,HASCHANGES into :b0,:b1  from WFPROCS where ((WFTYPE=:b2 and WFID=:b3) and PID=:b4)";

// VALUE_SIZE leaves nine characters for an option value; longer words are cut before they are
// compared. DIRECTORY_SIZE has to match the declared size of lm_directory.
enum { VALUE_SIZE = 10, DIRECTORY_SIZE = 80, KEY_SIZE = 32, LINE_SIZE = 256 };

// No line end is added: callers put \n into the format themselves.
void lm_trace(const char *function, const char *format, ...) {
    if (!lm_debugging) return;
    std::printf("LM_DBG: %s: ", function);
    va_list ap;
    va_start(ap, format);
    std::vprintf(format, ap);
    va_end(ap);
}

// Only the exact text "ON" switches traces on; "on" or "1" leaves them off.
void lm_read_debug(const char *caller) {
    const char *value = co_getenv(caller, "LM_DEBUG", LM_DEBUG_UNSET, CO_ENV_DEFAULT);
    lm_debugging = std::strcmp(value, "ON") == 0 ? 1 : 0;
}

long lm_get_current_time(void) { return static_cast<long>(std::time(nullptr)); }

char *timestr(long t) {
    static char text[32];
    time_t tt = static_cast<time_t>(t);
    struct tm local;
    localtime_r(&tt, &local);
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
    return text;
}

const char *lm_get_directory(void) { return "."; }

// Takes apart the LOGMODE sum that lm_check_in stores: bits 1, 2, 4 are the log mode, 8 and 16 the
// destination, 32 the buffer, 64 economical. For example, 105 gives mode 1, destination 8, buffer
// 1 and economical 1.
void lm_check_for_log(std::string *name, int *mode, int *destination, int *buffer, int *economical) {
    // INFO is read whole: a chart name of any length is found again.
    std::string info;
    short ind = 0;
    int logmode = 0;
    *mode = *destination = *buffer = *economical = 0;
    lm_dbs_exec("lm_check_for_log", SQL_SELECT_RUN,
                {esql_var(&info, &ind), esql_var(&logmode), lm_wftype, lm_wfid, lm_pid});
    // A failed select leaves the same zeros as a missing row, so lm_init tests lm_log_broken
    // before it takes mode 0 for a fresh run.
    if (esql_status.code == ESQL_NOTFOUND || esql_status.code < 0) return;
    if (ind < 0) info.clear();
    // The first word can be as long as the whole text, so the buffer has that length plus the
    // terminator.
    std::string word(info.size() + 1, '\0');
    lm_firstword(info.c_str(), &word[0]);
    *name = word.c_str();
    *mode = logmode & 7;
    *destination = logmode & 24;
    *buffer = (logmode & 32) ? 1 : 0;
    *economical = (logmode & 64) ? 1 : 0;
}

// INFO becomes the chart name, a blank and the working directory. The blank is what lets
// lm_check_for_log get the name back as the first word.
void lm_check_in(const char *chartname) {
    std::string info = chartname;
    std::printf("\nhier gibt es ein problem\n");
    info += " ";
    std::printf("\nhier gibt es ein problem\n");
    const char *pwd = std::getenv("PWD");
    if (pwd) info += pwd;
    // The parts use separate bits, so adding them loses nothing: a snapshot log in files with
    // HISTORY off is 2 + 8 + 0 + 64 = 74. A new mode value must not overlap these bits.
    int logmode = lm_logmode + lm_destination + 32 * lm_buffer + 64 * lm_economical;
    std::printf("DEBUGGING(lm_check_in): INSERT INTO WFPROCS (%d, %d, %d, %d, ...).\n", lm_wftype, lm_wfid,
                lm_pid, logmode);
    lm_dbs_exec("lm_check_in", SQL_INSERT_RUN, {lm_wftype, lm_wfid, lm_pid, logmode, info});
    if (lm_log_broken) lm_fail_start();
    err_fctname = "lm_check_in";
    lm_dbs_commit();
    if (lm_log_broken) lm_fail_start();
    std::printf("DEBUGGING(lm_check_in): press any key.\n");
}

// Reads back the pair that lm_save_step writes during a commit; STEP is 0 from check-in until the
// first such commit.
void lm_load_step(int *step, int *haschanges) {
    lm_dbs_exec("lm_load_step", SQL_SELECT_STEP, {esql_var(step), esql_var(haschanges), lm_wftype, lm_wfid, lm_pid});
}

// All three run numbers are in the name, so partitions that share a directory keep separate lock
// files.
void lm_write_lock(const char *caller, const char *text) {
    char path[LINE_SIZE + DIRECTORY_SIZE];
    std::snprintf(path, sizeof path, "%s/lm_%d_%d_%d.lock", lm_directory, lm_wftype, lm_wfid, lm_pid);
    FILE *f = co_fopen(caller, path, "w");
    std::fputs(text, f);
    std::fclose(f);
}

void lm_set_lock(void) { lm_write_lock("lm_set_lock", "1"); }

// Copies the n-th word of line into value, cut to size.
static void config_word(const char *line, int n, char *value, size_t size) {
    char word[LINE_SIZE];
    // A negative result gives an empty value, which still replaces the caller's default.
    if (lm_wordno(line, word, n) < 0) word[0] = 0;
    std::snprintf(value, size, "%s", word);
}

// Works in two passes: the file's words are first collected as text over the defaults below, then
// checked and turned into globals. With no file, the defaults give the snapshot log (2) in files
// (8), lm_buffer 0 and lm_economical 1.
void read_config(int32_t t, int32_t i, int32_t p) {
    char logging[VALUE_SIZE] = "Con", messages[VALUE_SIZE] = "on", buffer[VALUE_SIZE] = "on";
    char benchmark[VALUE_SIZE] = "off", destination[VALUE_SIZE] = "file", history[VALUE_SIZE] = "off";
    const char *envpath = std::getenv("LM_CONFIGPATH");
    std::string dir = co_getenv("read_config", "LM_CONFIGPATH", LM_CONFIGPATH_DEFAULT, CO_ENV_DEFAULT);
    // Cutting the directory to 255 characters leaves room in each 512-byte name for the slash,
    // three numbers and the suffix.
    if (dir.size() > LINE_SIZE - 1) dir.resize(LINE_SIZE - 1);

    // The names go from most to least specific, and the first that opens is used alone; files are
    // not merged. For 7 3 1 the search starts with lm_7_3_1.cfg in the configured directory, then
    // in the working directory, then lm_7_3.cfg in both. lm_7.cfg and lm.cfg are looked for only
    // in the configured directory.
    char names[6][LINE_SIZE * 2];
    std::snprintf(names[0], sizeof names[0], "%s/lm_%d_%d_%d.cfg", dir.c_str(), t, i, p);
    std::snprintf(names[1], sizeof names[1], "lm_%d_%d_%d.cfg", t, i, p);
    std::snprintf(names[2], sizeof names[2], "%s/lm_%d_%d.cfg", dir.c_str(), t, i);
    std::snprintf(names[3], sizeof names[3], "lm_%d_%d.cfg", t, i);
    std::snprintf(names[4], sizeof names[4], "%s/lm_%d.cfg", dir.c_str(), t);
    std::snprintf(names[5], sizeof names[5], "%s/lm.cfg", dir.c_str());
    FILE *f = nullptr;
    for (int k = 0; k < 6 && !f; ++k) {
        lm_trace("read_config", "trying to open %s\n", names[k]);
        f = std::fopen(names[k], "r");
    }
    // A missing file does not stop the run: the defaults pass through the same checks below.
    if (!f) {
        std::printf("ERROR 10035 *** Process: %d %d %d: no file lm***.cfg found", t, i, p);
        std::printf("\nthe length of the %s : %d\n", dir.c_str(), static_cast<int>(dir.size()));
        if (envpath) std::printf("\nthe length of the %s : %d\n", envpath, static_cast<int>(std::strlen(envpath)));
    } else {
        char line[LINE_SIZE];
        while (std::fgets(line, sizeof line, f)) {
            char key[KEY_SIZE];
            config_word(line, 1, key, sizeof key);
            // The value is the third word because the equals sign counts as the second: "BUFFER =
            // on" gives BUFFER, =, on. If a key occurs twice, the later line wins.
            if (std::strcmp(key, "LOGGING") == 0) config_word(line, 3, logging, sizeof logging);
            else if (std::strcmp(key, "MESSAGES") == 0) config_word(line, 3, messages, sizeof messages);
            else if (std::strcmp(key, "BUFFER") == 0) config_word(line, 3, buffer, sizeof buffer);
            else if (std::strcmp(key, "BENCHMARK") == 0) config_word(line, 3, benchmark, sizeof benchmark);
            else if (std::strcmp(key, "DESTINATION") == 0) config_word(line, 3, destination, sizeof destination);
            else if (std::strcmp(key, "DIRECTORY") == 0) config_word(line, 3, lm_directory, sizeof lm_directory);
            else if (std::strcmp(key, "HISTORY") == 0) config_word(line, 3, history, sizeof history);
            else std::printf("ERROR 10036 *** Invalid entry in .cfg-File: %s", key);
            // The rest of an overlong line is not a line of its own.
            size_t len = std::strlen(line);
            if (len > 0 && line[len - 1] != '\n') {
                int c;
                while ((c = std::fgetc(f)) != EOF && c != '\n') {
                }
            }
        }
        std::fclose(f);
    }

    // Case matters here: "con" selects the total sequential log (4), "Con" the snapshot log (2).
    if (std::strcmp(logging, "plb") == 0) lm_logmode = LM_SEQUENTIAL_LOG;
    else if (std::strcmp(logging, "con") == 0) lm_logmode = LM_TOTAL_SEQUENTIAL_LOG;
    else if (std::strcmp(logging, "Con") == 0) lm_logmode = LM_SNAPSHOT_LOG;
    else if (std::strcmp(logging, "off") == 0) lm_logmode = 0;
    else {
        std::printf("ERROR 10032 *** Invalid option for LOGGING: %s (Valid: plb, con, Con, off)", logging);
        lm_logmode = 0;
    }
    lm_trace("read_config", "logmode set to %d\n", lm_logmode);

    bool history_on = std::strcmp(history, "on") == 0;
    bool history_valid = history_on || std::strcmp(history, "off") == 0;
    // History needs a sequential log, so HISTORY = on turns "off" or "Con" into mode 1. This has
    // to precede the destination and buffer checks, which depend on the final lm_logmode.
    if (history_on) {
        if (lm_logmode == 0 || lm_logmode == LM_SNAPSHOT_LOG) {
            std::printf("ERROR 10046 *** \n");
            lm_logmode = LM_SEQUENTIAL_LOG;
        }
        lm_history = 1;
    } else if (!history_valid) {
        std::printf("ERROR 10032 *** Invalid option for HISTORY: %s (Valid: on,off)", history);
    }

    // A refused or invalid value leaves the global as it was. LOGGING = con with the default
    // destination "file" therefore stays at LM_DATABASE, the initial value.
    if (lm_logmode != 0) {
        if (std::strcmp(destination, "file") == 0) {
            if (lm_logmode == LM_TOTAL_SEQUENTIAL_LOG)
                std::printf("ERROR 10032 *** LOGGING = con does not work with DESTINATION = file");
            else
                lm_destination = LM_FILE;
        } else if (std::strcmp(destination, "db") == 0) {
            lm_destination = LM_DATABASE;
        } else {
            std::printf("ERROR 10032 *** Invalid option for DESTINATION: %s (Valid: db, file)", destination);
        }
        if (std::strcmp(buffer, "on") == 0) {
            if (lm_logmode == LM_SNAPSHOT_LOG)
                std::printf("ERROR 10032 *** BUFFER = on only works with LOGGING = plb or LOGGING = con.\n");
            else
                lm_buffer = 1;
        } else if (std::strcmp(buffer, "off") != 0) {
            std::printf("ERROR 10032 *** Invalid option for BUFFER: %s (Valid: on, off)", buffer);
        }
    }

    // lm_history must be settled before this line; the result is stored with the run as bit 64.
    lm_economical = lm_history == 1 ? 0 : 1;

    if (std::strcmp(messages, "off") == 0) lm_msgmode = 0;
    else if (std::strcmp(messages, "on") != 0)
        std::printf("ERROR 10032 *** Invalid option for MESSAGES: %s (Valid: on, off)", messages);
    // With a buffered log, lm_commit may drop a step that changed nothing, so its messages are
    // collected and printed only once the step is known to have changes. lm_buffer must already be
    // set here.
    if (lm_msgmode == 1 && lm_buffer == 1) lm_msgmode = 2;

    if (history_on) lm_history = 1;
    else if (!history_valid)
        std::printf("ERROR 10032 *** Invalid option for HISTORY: %s (Valid: on, off)", history);

    if (std::strcmp(benchmark, "on") == 0) lm_zeitmode = 1;
    else if (std::strcmp(benchmark, "off") != 0)
        std::printf("ERROR 10032 *** Invalid option for BENCHMARK: %s (Valid: on, off)", benchmark);
}

int lm_init(int argc, char **argv) {
    lm_read_debug("lm_init");
    lm_trace("lm_init", "started\n");
    if (argc != 1 && argc != 4) {
        std::printf("ERROR 10000 *** Usage: %s [<wftype> <wfid> <pid>]\n", argv[0]);
        lm_exit_process();
    }
    // Without run numbers no configuration is read, and the zero log mode skips the database, the
    // check-in and the lock below.
    if (argc == 1) {
        lm_recmode = lm_logmode = lm_msgmode = lm_zeitmode = 0;
        lm_trace("lm_init", "No arguments set. LOG MANAGER OFF.\n");
    } else {
        lm_wftype = static_cast<int32_t>(std::strtol(argv[1], nullptr, 10));
        lm_wfid = static_cast<int32_t>(std::strtol(argv[2], nullptr, 10));
        lm_pid = static_cast<int32_t>(std::strtol(argv[3], nullptr, 10));
        lm_trace("lm_init", "lm_wftype=%d, lm_wfid=%d, lm_pid=%d\n", lm_wftype, lm_wfid, lm_pid);
        read_config(lm_wftype, lm_wfid, lm_pid);
    }
    if (lm_logmode != 0) {
        // Faults of the start-up stop it with their own message.
        ++lm_defer_faults;
        std::printf("DEBUGGING(lm_init): open database.\n");
        // Without its database the run can neither be checked in nor told
        // from a crashed one: it stops before any log is touched.
        if (dbs_open_dbs() != 0) {
            lm_note_fault("cannot open the database");
            lm_fail_start();
        }
        std::printf("DEBUGGING(lm_init): press any key.\n");
        std::string stored;
        int mode, destination, buffer, economical;
        lm_check_for_log(&stored, &mode, &destination, &buffer, &economical);
        if (lm_log_broken) lm_fail_start();
        // The stored modes win over the configuration, because the existing log was written with
        // them: if the file now says db but the row holds 8, recovery still uses the file log. The
        // directory is not in the row and keeps its configured value.
        if (mode != 0) {
            lm_logmode = mode;
            lm_destination = destination;
            lm_buffer = buffer;
            lm_economical = economical;
            lm_recmode = mode;
        }
        lm_trace("lm_init", "lm_recmode=%d\n", lm_recmode);
        // Keeps a chart from recovering another chart's log under the same three numbers. The name
        // must equal argv[0] exactly, including any path in it.
        if (lm_recmode > 0 && stored != argv[0]) {
            std::printf("ERROR 10006 *** Log for WFTYPE %d, WFID %d, PID %d belongs to %s, not %s.", lm_wftype,
                        lm_wfid, lm_pid, stored.c_str(), argv[0]);
            lm_exit_process();
        }
        if (lm_recmode == 0) {
            // The log is made before the run row commits, and the initial
            // snapshot rows commit with it: a crash leaves either no row (the
            // next start is a fresh run again) or a row with its log.
            if (lm_logmode == LM_SEQUENTIAL_LOG || lm_logmode == LM_TOTAL_SEQUENTIAL_LOG) lm_seq_init();
            else if (lm_logmode == LM_SNAPSHOT_LOG) lm_snp_init();
            lm_check_in(argv[0]);
        }
        // lm_begin increments before use, so a fresh run's first step is number 1.
        lm_wfstep = 0;
        // Pairs with the increment above. While the counter is above 0, lm_commit returns on a
        // broken log instead of calling lm_fail_stop, so an unpaired change would alter how later
        // steps fail.
        --lm_defer_faults;
    }
    // A recovered run leaves this at 0, so it does not start out writing timeout records.
    if (lm_recmode == 0) lm_logtmo = 1;
    // Recovered runs pass here too and rewrite their lock file.
    if (lm_logmode >= 1) {
        lm_set_lock();
        lm_trace("lm_init", "set lock\n");
    } else {
        lm_trace("lm_init", "no lock set\n");
    }
    lm_wfstartzeit = lm_get_current_time();
    if (lm_msgmode > 0) {
        std::printf("LOG MANAGER: Prozess %s, WFTYPE %d, WFID %d, PID %d gestartet.\n", argv[0], lm_wftype, lm_wfid,
                    lm_pid);
        std::printf("             Logmode: %d, Recmode: %d\n", lm_logmode, lm_recmode);
        std::printf("             Buffer: %d, Economical: %d, Destination: %d\n", lm_buffer, lm_economical,
                    lm_destination);
    }
    lm_trace("lm_init", "ended\n");
    return 0;
}
