// Partitions killed with SIGKILL at random moments, as often as a trial
// wants, and started again each time in a new process: every recovered
// state is the state of a run that was never killed at the checkpoint that
// the log says was last committed, the run ends in that run's final state,
// and no activity goes out twice except from a step that had not committed.
//
// A kill lands either at the n-th call of the operations through which a
// process changes files or speaks to its database (every distinct state
// that a crash can leave behind; replayed exactly by its seed) or after a
// random time (anywhere, also inside a write).
//
// Settings: WF_KILL_TRIALS (trials per mode, default 2), WF_KILL_SEED (the
// seed of the first trial, printed with every trial), WF_KILL_STRIDE (calls
// between two kills in the middle of the run killed at each call),
// WF_KILL_VERBOSE (each kill printed, the children's output kept).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "chartlib/activity.h"
#include "interpreter/driver.h"
#include "interpreter/init.h"
#include "interpreter/messages.h"
#include "interpreter/setters.h"
#include "interpreter/update.h"
#include "interpreter/workflow.h"
#include "logman/index.h"
#include "logman/recovery.h"
#include "logman/startup.h"
#include "logman/steplog.h"
#include "platform/db/esql.h"
#include "tests/interpreter/chartbuild.h"
#include "tests/platform_db/testdb.h"

// ---------------------------------------------------------------- kill points

static long kp_at = 0;     // the call at which the process kills itself; 0 never
static long kp_calls = 0;  // calls so far

static void kp_hit(void) {
    ++kp_calls;
    if (kp_at > 0 && kp_calls >= kp_at) kill(getpid(), SIGKILL);
}

template <typename F>
static F kp_real(F &slot, const char *name) {
    if (!slot) slot = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    return slot;
}

#define KP_WRAP(ret, name, params, args)           \
    extern "C" ret name params {                   \
        static ret(*real) params = nullptr;        \
        kp_hit();                                  \
        return kp_real(real, #name) args;          \
    }

KP_WRAP(ssize_t, write, (int fd, const void *b, size_t n), (fd, b, n))
KP_WRAP(ssize_t, pwrite, (int fd, const void *b, size_t n, off_t o), (fd, b, n, o))
KP_WRAP(ssize_t, pwrite64, (int fd, const void *b, size_t n, off64_t o), (fd, b, n, o))
KP_WRAP(int, fsync, (int fd), (fd))
KP_WRAP(int, fdatasync, (int fd), (fd))
KP_WRAP(int, ftruncate, (int fd, off_t n), (fd, n))
KP_WRAP(int, ftruncate64, (int fd, off64_t n), (fd, n))
KP_WRAP(int, rename, (const char *a, const char *b), (a, b))
KP_WRAP(int, unlink, (const char *a), (a))
KP_WRAP(int, remove, (const char *a), (a))
KP_WRAP(ssize_t, send, (int fd, const void *b, size_t n, int f), (fd, b, n, f))
KP_WRAP(ssize_t, sendto, (int fd, const void *b, size_t n, int f, const struct sockaddr *a, socklen_t l),
        (fd, b, n, f, a, l))
KP_WRAP(int, fflush, (FILE * f), (f))
KP_WRAP(int, fclose, (FILE * f), (f))
// A worklist command about to go out: also a kill point of its own.
static long kp_system_at = 0, kp_systems = 0;
extern "C" int system(const char *c) {
    static int (*real)(const char *) = nullptr;
    kp_hit();
    if (kp_system_at > 0 && ++kp_systems >= kp_system_at) kill(getpid(), SIGKILL);
    return kp_real(real, "system")(c);
}

namespace {

// ---------------------------------------------------------------- modes

struct Mode {
    const char *name;
    const char *config;
    bool database;
    bool restore;  // restored from the latest values, not played back
    bool postgres;
};

const Mode MODES[] = {
    {"PlbFileBuffered", "LOGGING = plb\nDESTINATION = file\nBUFFER = on\n", false, false, false},
    {"PlbFile", "LOGGING = plb\nDESTINATION = file\nBUFFER = off\n", false, false, false},
    {"PlbDbBuffered", "LOGGING = plb\nDESTINATION = db\nBUFFER = on\n", true, false, false},
    {"PlbDb", "LOGGING = plb\nDESTINATION = db\nBUFFER = off\n", true, false, false},
    {"conDbBuffered", "LOGGING = con\nDESTINATION = db\nBUFFER = on\n", true, true, false},
    {"conDb", "LOGGING = con\nDESTINATION = db\nBUFFER = off\n", true, true, false},
    {"ConFile", "LOGGING = Con\nDESTINATION = file\nBUFFER = off\n", false, true, false},
    {"ConDb", "LOGGING = Con\nDESTINATION = db\nBUFFER = off\n", true, true, false},
    // The default configuration: no file sets anything.
    {"Default", "", false, true, false},
    {"PlbDbPostgres", "LOGGING = plb\nDESTINATION = db\nBUFFER = on\n", true, false, true},
    {"PlbDbUnbufferedPostgres", "LOGGING = plb\nDESTINATION = db\nBUFFER = off\n", true, false, true},
    {"conDbPostgres", "LOGGING = con\nDESTINATION = db\nBUFFER = off\n", true, true, true},
    {"ConDbPostgres", "LOGGING = Con\nDESTINATION = db\nBUFFER = off\n", true, true, true},
};

// A text with line ends and runs of blanks.
std::string text_of(int k, size_t length) {
    std::string s = "t" + std::to_string(k) + "  two\nlines ";
    for (int i = 0; s.size() < length; i++) s += "w" + std::to_string(i) + (i % 7 == 0 ? "   " : " ");
    return s.substr(0, length - 1) + "z";
}

// Checkpoints 0 (the start) to LAST: each pass k ends with checkpoint
// 2k-1 after its main step and 2k after its put (or none).
int LAST = 24;

// The chart with a second component (below) whose reactions follow events
// that actions generate, and whose initial configuration starts a worklist
// activity.
bool CHAINED = false;

// ---------------------------------------------------------------- partition

// AC: W (control CTRL) and WM_T, a worklist activity for T.
// ROOT (OR): S0 (default), S1, S2;
// S0 --E / N := N+1; S := long text--> S1 --E [C] / N := N+10; st!(WM_T)--> S2
// S1 --E [not C]--> S0;  S2 --E / sp!(WM_T)--> S0.
// Each pass: the intake's step, with partner updates of C and X and the
// event E in some passes (others change nothing), the interpreter's step
// inside; every third pass a put of P in a step of its own.
// CHAINED: TOP (AND) holds ROOT and Q (OR): Q0 (default; its default
// transition st!(WM_I), a worklist activity for I) and Q1.  The arrow
// S0 -> S1 also generates F; Q0 --F / M := M+1; G--> Q1
// --G / M := M+100; sp!(WM_I)--> Q0.  So F and G are seen one step after
// the step that generated them (G across a put's step).
struct Partition {
    AChart *ac;
    Dataitem *E, *N, *C, *S, *X, *P, *F = nullptr, *G = nullptr, *M = nullptr;
    Activity *wm, *t, *wmi = nullptr;
    State *top = nullptr, *root, *s0, *s1, *s2, *q0 = nullptr, *q1 = nullptr;

    Partition() {
        ac = cb_actchart("AC");
        E = cb_data(ac, "E", DK_EVENT);
        N = cb_data(ac, "N", DK_INTEGER);
        C = cb_data(ac, "C", DK_CONDITION);
        S = cb_data(ac, "S", DK_STRING);
        X = cb_data(ac, "X", DK_STRING);
        P = cb_data(ac, "P", DK_STRING);
        Activity *w = cb_activity(ac, nullptr, "W", ACT_INTERNAL);
        wm = cb_activity(ac, nullptr, "WM_T", ACT_INTERNAL);
        wm->implementedby = cb_text("WM");
        t = cb_activity(ac, nullptr, "T", ACT_EXTERNAL);
        t->implementedby = cb_text("TASK");
        SChart *cs = cb_control(ac, w, "CTRL");
        if (CHAINED) {
            F = cb_data(ac, "F", DK_EVENT);
            G = cb_data(ac, "G", DK_EVENT);
            M = cb_data(ac, "M", DK_INTEGER);
            wmi = cb_activity(ac, nullptr, "WM_I", ACT_INTERNAL);
            wmi->implementedby = cb_text("WM");
            cb_activity(ac, nullptr, "I", ACT_EXTERNAL)->implementedby = cb_text("TASK");
            top = cb_state(cs, nullptr, "TOP", ST_AND);
        }
        root = cb_state(cs, top, "ROOT", ST_OR);
        s0 = cb_state(cs, root, "S0", ST_BASIC);
        s1 = cb_state(cs, root, "S1", ST_BASIC);
        s2 = cb_state(cs, root, "S2", ST_BASIC);
        cb_default(root, s0);
        static const std::string long_text = text_of(0, 3000);
        Item *raise = nullptr;
        if (CHAINED) {
            State *q = cb_state(cs, top, "Q", ST_OR);
            q0 = cb_state(cs, q, "Q0", ST_BASIC);
            q1 = cb_state(cs, q, "Q1", ST_BASIC);
            cb_default(q, q0, cb_ref(IST_ST_ACT, wmi, "WM_I"));
            cb_trans(q0, q1, cb_ident(F), nullptr,
                     cb_list(cb_assign(M, cb_op(IST_PLUS, cb_ident(M), cb_int(1))), cb_ident(G)));
            cb_trans(q1, q0, cb_ident(G), nullptr,
                     cb_list(cb_assign(M, cb_op(IST_PLUS, cb_ident(M), cb_int(100))), cb_ref(IST_SP_ACT, wmi, "WM_I")));
            raise = cb_ident(F);
        }
        cb_trans(s0, s1, cb_ident(E), nullptr,
                 cb_list(cb_assign(N, cb_op(IST_PLUS, cb_ident(N), cb_int(1))), cb_assign(S, cb_str(long_text.c_str())),
                         raise));
        cb_trans(s1, s2, cb_ident(E), cb_ident(C),
                 cb_list(cb_assign(N, cb_op(IST_PLUS, cb_ident(N), cb_int(10))), cb_ref(IST_ST_ACT, wm, "WM_T")));
        cb_trans(s1, s0, cb_ident(E), cb_not(cb_ident(C)));
        cb_trans(s2, s0, cb_ident(E), nullptr, cb_ref(IST_SP_ACT, wm, "WM_T"));
        siInit(ac);
    }
    void pass(int k) {
        lm_begin();
        if (k % 4 != 3) siSetCondition(C, k % 3 != 0);
        if (k % 4 == 1) siSetString(X, text_of(k, 300 + 40 * k).c_str());
        // The chained chart's third pass has none: an E seen there came back
        // from an earlier step.
        if (CHAINED ? k != 3 : k % 5 != 4) siGenerate(E);
        siExecuteOnce(ac);
        lm_commit();
    }
    bool has_put(int k) const { return k % 3 == 2; }
    void put(int k) {
        std::string msg = "P=put" + std::to_string(k) + " of pass " + std::to_string(k);
        std::vector<char> text(msg.begin(), msg.end());
        text.push_back(0);
        lm_begin();
        _siHandleFifoUpdateMsg(ac, text.data());
        lm_commit();
    }
    std::string report() const {
        std::string r;
        for (const State *st : {root, s0, s1, s2}) r += std::string(st->name) + "=" + ((st->status & SB_ACTIVE) ? "1 " : "0 ");
        if (CHAINED)
            for (const State *st : {q0, q1}) r += std::string(st->name) + "=" + ((st->status & SB_ACTIVE) ? "1 " : "0 ");
        r += "WM_T=" + std::to_string((wm->status & SB_ACTIVE) ? 1 : 0);
        if (CHAINED) r += " WM_I=" + std::to_string((wmi->status & SB_ACTIVE) ? 1 : 0) + " M=" + std::to_string(M->value.i);
        r += " N=" + std::to_string(N->value.i) + " C=" + std::to_string((int)C->value.b);
        // Texts by their length, their head and a hash of the whole.
        for (const Dataitem *d : {S, X, P}) {
            std::string v = d->value.s ? d->value.s : "";
            r += std::string(" ") + d->name + "=" + std::to_string(v.size()) + ":" + v.substr(0, 12) + ":" +
                 std::to_string(std::hash<std::string>()(v) % 1000000);
        }
        return r;
    }
};

// One line of the channel: line ends of a report written as "\n".
std::string one_line(const std::string &s) {
    std::string r;
    for (char c : s) r += c == '\n' ? std::string("\\n") : c == '\\' ? std::string("\\\\") : std::string(1, c);
    return r;
}

// ---------------------------------------------------------------- the test

long setting(const char *name, long fallback) {
    const char *v = getenv(name);
    return v && *v ? strtol(v, nullptr, 0) : fallback;
}


class KillRecoveryTest : public ::testing::TestWithParam<Mode> {
protected:
    void SetUp() override {
        signal(SIGPIPE, SIG_IGN);  // an answer to a child killed meanwhile
        CHAINED = false;
        dir = testdb_mkdtemp("lmkill");
        ASSERT_FALSE(dir.empty());
        std::string connect, user;
        testdb_open(GetParam().postgres, dir, &cluster, &connect, &user);
        if (IsSkipped() || HasFatalFailure()) return;
        esql_commit_release();
        std::string cfg = std::string(GetParam().config) + "DIRECTORY = " + dir + "\nMESSAGES = off\n";
        if (!*GetParam().config) cfg = "DIRECTORY = " + dir + "\n";
        FILE *f = fopen((dir + "/lm_7.cfg").c_str(), "w");
        fputs(cfg.c_str(), f);
        fclose(f);
        f = fopen((dir + "/queryLookup.tbl").c_str(), "w");
        fprintf(f, "WM;echo >> %s/sent\n", dir.c_str());
        fclose(f);
        setenv("WF_WORKLIST_QUERY_TABLE", (dir + "/queryLookup.tbl").c_str(), 1);
    }
    void TearDown() override {
        cluster.stop();
        if (setting("WF_KILL_VERBOSE", 0)) {
            std::string cmd = "cp '" + dir + "/out' /tmp/lmkill.out 2>/dev/null";
            (void)!system(cmd.c_str());
        }
        std::string cmd = "rm -rf '" + dir + "'";
        (void)!system(cmd.c_str());
    }

    // Worklist commands that went out for instance wfid.
    int sent(int wfid) {
        std::string all = testdb_read_file(dir + "/sent");
        std::string key = " 7 " + std::to_string(wfid) + " ";
        int n = 0;
        for (size_t at = 0; (at = all.find(key, at)) != std::string::npos; at += key.size()) n++;
        return n;
    }

    // The child: start-up (with recovery of an unfinished run), the report
    // "R <recmode> <state>", the checkpoint to go on from (read from the
    // parent), the checkpoints after it, each reported "C <n> <state>",
    // then the end of the run ("X").  States are reported by a forked copy
    // that makes the latest values current first when `settle` is set, as a
    // restore gives them.
    [[noreturn]] void child(int wfid, int out, int in, long kill_at, long kill_us) {
        setpgid(0, 0);
        if (chdir(dir.c_str()) != 0) _exit(3);
        setenv("LM_CONFIGPATH", dir.c_str(), 1);
        // With WF_KILL_VERBOSE the children's output goes to <dir>/out.
        const char *out_name = setting("WF_KILL_VERBOSE", 0) ? "out" : "/dev/null";
        if (!freopen(out_name, "a", stdout)) _exit(3);
        if (!freopen(out_name, "a", stderr)) _exit(3);
        setvbuf(stdout, nullptr, _IONBF, 0);
        WorkflowType = 7;
        WorkflowID = wfid;
        if (kill_us > 0) {
            timer_t timer;
            struct sigevent ev = {};
            ev.sigev_notify = SIGEV_SIGNAL;
            ev.sigev_signo = SIGKILL;
            struct itimerspec when = {};
            when.it_value.tv_sec = kill_us / 1000000;
            when.it_value.tv_nsec = (kill_us % 1000000) * 1000;
            if (timer_create(CLOCK_MONOTONIC, &ev, &timer) == 0) timer_settime(timer, 0, &when, nullptr);
        }
        kp_calls = kp_systems = 0;
        kp_at = kill_at > 0 ? kill_at : 0;
        kp_system_at = kill_at < 0 ? -kill_at : 0;  // at the n-th worklist command
        Partition p;
        lmi_init(p.ac, 7, wfid, 1);
        int recmode = lm_recmode;
        lm_recovery();
        say(out, "R " + std::to_string(recmode) + " ", true, p);
        char buf[32] = "";
        FILE *from = fdopen(in, "r");
        if (!from || !fgets(buf, sizeof buf, from)) _exit(4);
        for (int c = atoi(buf) + 1; c <= LAST; c++) {
            int k = (c + 1) / 2;
            if (c % 2 == 1) p.pass(k);
            else if (p.has_put(k)) p.put(k);
            say(out, "C " + std::to_string(c) + " ", true, p);
        }
        lm_exit();
        say(out, "X " + std::to_string(kp_calls), false, p);
        _exit(0);
    }
    void say(int out, const std::string &text, bool state, Partition &p) {
        if (state) say(out, "K " + std::to_string(kp_calls), false, p);
        if (!state) {
            std::string line = text + "\n";
            (void)!::write(out, line.data(), line.size());
            return;
        }
        pid_t pid = fork();
        if (pid == 0) {
            kp_at = kp_system_at = 0;
            siActivityMode = 42;  // the copy sends and logs nothing
            lm_logmode = 0;
            if (GetParam().restore) siUpdate(p.ac);
            std::string line = text + std::to_string(sent(WorkflowID)) + " " + one_line(p.report()) + "\n";
            (void)!::write(out, line.data(), line.size());
            _exit(0);
        }
        int status;
        waitpid(pid, &status, 0);
    }

    struct Outcome {
        int recmode = -1;
        std::string recovered;      // state after the start-up
        std::vector<std::string> checkpoints;  // "n state" lines, in order
        bool exited = false;
        std::vector<long> calls_at;  // calls made by the start and by each checkpoint
        long calls = 0;
        long micros = 0;
    };

    // Runs one child to its end or its death; `resume` answers the child's
    // recovered state with the checkpoint to go on from.
    template <typename Resume>
    Outcome run(int wfid, long kill_at, long kill_us, Resume resume) {
        int up[2], down[2];
        EXPECT_EQ(pipe(up), 0);
        EXPECT_EQ(pipe(down), 0);
        fflush(nullptr);
        struct timespec t0, t1;
        clock_gettime(CLOCK_MONOTONIC, &t0);
        pid_t pid = fork();
        if (pid == 0) {
            close(up[0]);
            close(down[1]);
            child(wfid, up[1], down[0], kill_at, kill_us);
        }
        close(up[1]);
        close(down[0]);
        Outcome o;
        FILE *from = fdopen(up[0], "r");
        std::string line;
        int c;
        while ((c = fgetc(from)) != EOF) {
            if (c != '\n') {
                line += static_cast<char>(c);
                continue;
            }
            if (line[0] == 'R') {
                size_t sp = line.find(' ', line.find(' ', 2) + 1);
                o.recmode = atoi(line.c_str() + 2);
                o.recovered = line.substr(sp + 1);
                std::string answer = std::to_string(resume(o)) + "\n";
                (void)!::write(down[1], answer.data(), answer.size());
            } else if (line[0] == 'C') {
                o.checkpoints.push_back(line.substr(2));
            } else if (line[0] == 'K') {
                o.calls_at.push_back(atol(line.c_str() + 2));
            } else if (line[0] == 'X') {
                o.exited = true;
                o.calls = atol(line.c_str() + 2);
            }
            line.clear();
        }
        fclose(from);
        close(down[1]);
        int status = 0;
        waitpid(pid, &status, 0);
        // A worklist command of the killed process dies with it or ends
        // before the next start.
        kill(-pid, SIGKILL);
        for (int i = 0; i < 2000 && kill(-pid, 0) == 0; i++) usleep(1000);
        clock_gettime(CLOCK_MONOTONIC, &t1);
        o.micros = (t1.tv_sec - t0.tv_sec) * 1000000L + (t1.tv_nsec - t0.tv_nsec) / 1000;
        // A timer may still kill a child that has ended its run.
        if (o.exited) EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 0) || WIFSIGNALED(status)) << status;
        else EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "status " << status << " (exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ")";
        return o;
    }

    // A checkpoint line: its number, the commands sent by then, the state.
    static int checkpoint_no(const std::string &line) { return atoi(line.c_str()); }
    static int checkpoint_sent(const std::string &line) { return atoi(line.c_str() + line.find(' ') + 1); }
    static std::string checkpoint_state(const std::string &line) {
        return line.substr(line.find(' ', line.find(' ') + 1) + 1);
    }

    using Plan = std::function<void(int round, int last, long *kill_at, long *kill_us)>;
    void reference();
    void trial(int wfid, const std::string &where, const Plan &plan);

    static const int REF = 99;
    std::vector<std::string> ref;
    std::vector<int> ref_sent;
    Outcome straight;
    long kills = 0, in_recovery = 0, twice = 0;
    std::string dir;
    testdb_pg cluster;
};


// The run that is never killed (instance 99): the state at each checkpoint
// and the commands sent by then.
void KillRecoveryTest::reference() {
    ref.assign(LAST + 1, "");
    ref_sent.assign(LAST + 1, 0);
    straight = run(REF, 0, 0, [&](const Outcome &o) {
        ref[0] = o.recovered;
        return 0;
    });
    ASSERT_TRUE(straight.exited);
    ASSERT_EQ(straight.checkpoints.size(), static_cast<size_t>(LAST));
    for (const std::string &line : straight.checkpoints) {
        ref[checkpoint_no(line)] = checkpoint_state(line);
        ref_sent[checkpoint_no(line)] = checkpoint_sent(line);
    }
    ASSERT_GT(sent(REF), 0) << "the workflow dispatches nothing";
}

// One run of instance wfid, killed as plan(round, last checkpoint, &call,
// &microseconds) says and started again until it ends.
void KillRecoveryTest::trial(int wfid, const std::string &where, const Plan &plan) {
    const bool verbose = setting("WF_KILL_VERBOSE", 0) != 0;
    int last = -1;        // last checkpoint known to have committed
    int extra = 0;        // commands of steps that did not commit
    int rounds = 0;
    bool ended = false;   // the run's end committed; a new run follows
    for (;;) {
        ASSERT_LT(++rounds, 40) << where;
        long kill_at = 0, kill_us = 0;
        plan(rounds, last, &kill_at, &kill_us);
        int sent_before = sent(wfid);
        bool fresh_end = false;
        Outcome o = run(wfid, kill_at, kill_us, [&](const Outcome &r) {
            // Nothing goes out while the run is recovered.
            EXPECT_EQ(sent(wfid), sent_before) << where << ": sent during the recovery";
            if (ended || (last == LAST && (r.recmode == 0 || r.recovered == ref[0]))) {
                // Killed after its end had committed: a new run of the
                // instance started (and may have been killed too before it
                // reported), and is ended at once.
                EXPECT_EQ(r.recovered, ref[0]) << where << ": the new run";
                fresh_end = ended = true;
                return LAST;
            }
            int from = last < 0 ? 0 : last;
            int to = last < LAST ? last + 1 : LAST;
            if (r.recmode == 0) {
                EXPECT_LE(last, 0) << where << ": a run with committed steps started afresh";
                to = from;
            }
            int j = -1;
            for (int c = from; c <= to && j < 0; c++)
                if (ref[c] == r.recovered) j = c;
            EXPECT_GE(j, 0) << where << ": recovered after checkpoint " << last << " to\n  " << r.recovered
                            << "\nnot to\n  " << ref[from] << "\nor\n  " << ref[to];
            if (j < 0) j = from;
            // Commands of the step after the checkpoint, sent before the
            // kill, go out once more.
            int over = sent_before - extra - ref_sent[j];
            EXPECT_GE(over, 0) << where << ": a committed command is missing";
            if (over > 0) extra += over;
            last = j;
            return j;
        });
        if (verbose)
            printf("  kill at call %ld / after %ld us: start %d, %zu checkpoints, last %d%s\n", kill_at, kill_us,
                   o.recmode, o.checkpoints.size(), last, o.exited ? ", ended" : "");
        if (fresh_end) EXPECT_EQ(sent(wfid), sent_before) << where;
        for (const std::string &line : o.checkpoints) {
            int c = checkpoint_no(line);
            EXPECT_EQ(checkpoint_state(line), ref[c]) << where << " at checkpoint " << c;
            EXPECT_EQ(checkpoint_sent(line), ref_sent[c] + extra) << where << " at checkpoint " << c;
            last = c;
        }
        if (o.exited) break;
        kills++;
        if (o.recmode < 0) in_recovery++;
        if (HasFailure()) return;
    }
    twice += extra;
    EXPECT_EQ(last, LAST) << where;
    EXPECT_EQ(sent(wfid), sent(REF) + extra) << where;
    // The ended run left no run row and no log behind.
    ASSERT_EQ(esql_connect_default(), 0);
    int rows = -1;
    esql_exec("select count(*)  into :b0  from WFPROCS where ((WFTYPE=:b1 and WFID=:b2) and PID=:b3)",
              {&rows, 7, wfid, 1});
    EXPECT_EQ(rows, 0) << where;
    esql_exec("select count(*)  into :b0  from WFLOG where ((WFTYPE=:b1 and WFID=:b2) and PID=:b3)",
              {&rows, 7, wfid, 1});
    EXPECT_EQ(rows, 0) << where;
    esql_rollback_release();
    for (const char *suffix : {".log", ".snp0", ".snp1", ".snp0.new", ".snp1.new"}) {
        std::string name = dir + "/lm_7_" + std::to_string(wfid) + "_1" + suffix;
        EXPECT_NE(access(name.c_str(), F_OK), 0) << where << ": " << name << " left behind";
    }
}

// Seeded random kills, up to six per run, during start-up and recovery too.
TEST_P(KillRecoveryTest, KilledRunsEndAsTheRunThatWasNeverKilled) {
    LAST = 24;
    ASSERT_NO_FATAL_FAILURE(reference());
    const long trials = setting("WF_KILL_TRIALS", 2);
    const unsigned long first_seed = static_cast<unsigned long>(setting("WF_KILL_SEED", 1000));
    for (long t = 0; t < trials && !HasFailure(); t++) {
        unsigned long seed = first_seed + t;
        std::mt19937_64 rng(seed ^ (std::hash<std::string>()(GetParam().name)));
        std::string where = std::string(GetParam().name) + " seed " + std::to_string(seed) + " (WF_KILL_SEED=" +
                            std::to_string(seed) + " WF_KILL_TRIALS=1)";
        printf("%s\n", where.c_str());
        trial(100 + static_cast<int>(t % 800), where, [&](int round, int last, long *at, long *us) {
            if (round > 6) return;
            // Somewhere in what is left of the run, its start and its end.
            double left = (LAST - std::max(last, 0) + 2.0) / LAST;
            if (rng() % 2) *at = 1 + static_cast<long>(rng() % static_cast<long>(straight.calls * left + 1));
            else *us = 1 + static_cast<long>(rng() % static_cast<long>(straight.micros * left + 1));
        });
    }
    printf("%s: %ld kills survived (%ld before the recovery had ended), %ld commands sent twice\n",
           GetParam().name, kills, in_recovery, twice);
}

// Killed once at each call of the start-up with the first pass and of the
// end of the run (and at every WF_KILL_STRIDE-th call between, default 60),
// then run to its end.
// Without PostgreSQL: its kill points are the random test's.
class KillEachCallTest : public KillRecoveryTest {};

TEST_P(KillEachCallTest, KilledAtEachCallResumes) {
    LAST = 8;  // four passes: a worklist activity starts, goes out and stops
    ASSERT_NO_FATAL_FAILURE(reference());
    // The start-up with the first checkpoint, and the end from the last one.
    long head = straight.calls_at.at(2), tail = straight.calls_at.back();
    const long stride = setting("WF_KILL_STRIDE", 60);
    int wfid = 900;
    for (long n = 1; n <= straight.calls && !HasFailure(); n += (n <= head || n >= tail) ? 1 : stride) {
        std::string where = std::string(GetParam().name) + " killed at call " + std::to_string(n);
        trial(wfid++, where, [&](int round, int, long *at, long *) {
            if (round == 1) *at = n;
        });
    }
    printf("%s: %ld kills survived (%ld before the recovery had ended), %ld commands sent twice\n",
           GetParam().name, kills, in_recovery, twice);
}

// The chained chart, killed once at each call: the events that actions
// generate are seen in the step after, also when a put's step committed
// between the two (G), and the activity that the initial configuration
// starts goes out once, also when no step had committed before the kill,
// and stays stopped once it was stopped.
TEST_P(KillEachCallTest, ActionEventsAndTheFirstStartResume) {
    CHAINED = true;
    LAST = 6;
    ASSERT_NO_FATAL_FAILURE(reference());
    // Pass 1 sends WM_I and generates F; pass 2 sees F and generates G,
    // then a put; pass 3 sees G.  Played back runs report each step's
    // values before its changes are made current.
    const bool settled = GetParam().restore;
    ASSERT_EQ(ref_sent[1], 1);
    ASSERT_NE(ref[1].find("Q0=1 Q1=0 WM_T=0 WM_I=1 M=0 "), std::string::npos) << ref[1];
    ASSERT_NE(ref[settled ? 4 : 5].find("Q0=0 Q1=1 WM_T=1 WM_I=1 M=1 "), std::string::npos);
    if (settled) ASSERT_NE(ref[5].find("Q0=1 Q1=0 WM_T=1 WM_I=0 M=101 "), std::string::npos) << ref[5];
    int wfid = 900;
    // Each call up to the first commit, every other one from there to the
    // first call of the end of the run, which the other sweep covers.
    for (long n = 1; n <= straight.calls_at.at(LAST) + 1 && !HasFailure();
         n += n < straight.calls_at.at(1) ? 1 : 2) {
        std::string where = std::string(GetParam().name) + " chained, killed at call " + std::to_string(n);
        trial(wfid++, where, [&](int round, int, long *at, long *) {
            if (round == 1) *at = n;
        });
    }
    printf("%s: %ld kills survived (%ld before the recovery had ended), %ld commands sent twice\n",
           GetParam().name, kills, in_recovery, twice);
}

// Killed in the step after a worklist activity's start committed, then
// again after a put committed but before the start went out: the start goes
// out once all the same.
TEST_P(KillRecoveryTest, StartNotSentBeforeTwoKillsGoesOutOnce) {
    LAST = 8;
    ASSERT_NO_FATAL_FAILURE(reference());
    ASSERT_EQ(ref_sent[4], 0);  // started by pass 2 (checkpoint 3), sent by pass 3
    ASSERT_EQ(ref_sent[5], 1);
    trial(950, GetParam().name, [&](int round, int, long *at, long *) {
        if (round == 1) *at = straight.calls_at.at(3) + 2;  // in the put of pass 2
        if (round == 2) *at = -1;                            // at the first command
    });
}

std::string mode_name(const ::testing::TestParamInfo<Mode> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Modes, KillRecoveryTest, ::testing::ValuesIn(MODES), mode_name);
INSTANTIATE_TEST_SUITE_P(Modes, KillEachCallTest,
                         ::testing::ValuesIn(std::begin(MODES), std::find_if(std::begin(MODES), std::end(MODES),
                                                                             [](const Mode &m) { return m.postgres; })),
                         mode_name);

}  // namespace
