/*
 * Carries messages as files, so that processes of a test can exchange them without a network.
 * ft_setup makes the directory and puts the function table into distrib_hook; from then on the
 * runtime's sends, reads, transactions and sleeps arrive here. A send writes a file into the
 * receiver's queue folder, and a read takes the first name from the folder of ThisProc. Inside a
 * transaction a read file is moved aside and noted in fttaken, so that commit can delete it and
 * abort can move it back.
 */
#include "faketransport.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "runtime/distrib.h"

std::vector<int> ft_sleeps;
bool ft_realsleep;
std::function<void(int)> ft_onsleep;
int ft_aborts, ft_commits, ft_begins, ft_shutdowns;
std::vector<int> ft_failto;

// Empty while no mailbox is set up; ft_teardown relies on this.
static std::string ftdir;
static std::vector<std::string> fttaken;  // files read in the open intake
static bool ftintx;
// Never reset, so two messages from one process cannot get the same file name.
static int ftseq;


static std::string queuedir(int procid) { return ftdir + "/q" + std::to_string(procid); }
static std::string takendir(int procid) { return ftdir + "/t" + std::to_string(procid); }

// Declared ahead because ft_setup needs the table, which can only be defined after the functions
// it lists.
static distrib_hooks *ft_hooks(void);

std::string ft_setup(void)
{
    ft_teardown();  // a test that sets up twice leaves no directory behind
    // Must be a writable array: mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/wfft.XXXXXX";
    const char *d = mkdtemp(tmpl);
    ftdir = d ? d : "";
    fttaken.clear();
    ftintx = false;
    ft_sleeps.clear();
    ft_onsleep = nullptr;
    ft_aborts = ft_commits = ft_begins = ft_shutdowns = 0;
    ft_failto.clear();
    distrib_hook = ft_hooks();
    return ftdir;
}

void ft_teardown(void)
{
    // Empty if no setup ran or an earlier teardown did the work, so a repeated call removes
    // nothing.
    if (!ftdir.empty()) {
        std::string cmd = "rm -rf '" + ftdir + "'";
        if (system(cmd.c_str()) != 0)
            fprintf(stderr, "could not remove %s\n", ftdir.c_str());
    }
    ftdir.clear();
    ft_onsleep = nullptr;  // it may hold references into the ended test
    distrib_hook = nullptr;
}

static std::vector<std::string> listqueue(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    // A queue folder first appears with its first message, so a folder that cannot be opened
    // counts as an empty queue.
    if (!d)
        return names;
    // Message names begin with m, which also skips the entries "." and "..". readdir gives no
    // order; the sort below brings the oldest to the front.
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] == 'm')
            names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

static std::string readtext(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void ft_send(int procid, const std::string &text)
{
    std::string q = queuedir(procid);
    // The result is ignored, since from the second message on the folder exists already.
    mkdir(q.c_str(), 0700);
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    char name[96];
    // Zero padding makes the order of names the order of time. Second 5, nanosecond 40, process 12
    // and counter 3 give m00000000005000000040-00000012-000003. Process id and counter keep names
    // apart when the times are equal.
    snprintf(name, sizeof name, "m%011lld%09ld-%08d-%06d", (long long)ts.tv_sec, ts.tv_nsec,
             (int)getpid(), ftseq++);
    // Written outside the queue and then renamed into it, so a reader in another process never
    // sees half a text. The inner block closes the stream, and so flushes it, before the rename.
    std::string tmp = ftdir + "/tmp." + name;
    {
        std::ofstream out(tmp, std::ios::binary);
        out << text;
    }
    rename(tmp.c_str(), (q + "/" + name).c_str());
}

std::vector<std::string> ft_peek(int procid)
{
    std::vector<std::string> out;
    for (auto &n : listqueue(queuedir(procid)))
        out.push_back(readtext(queuedir(procid) + "/" + n));
    return out;
}

std::vector<std::string> ft_drain(int procid)
{
    std::vector<std::string> out;
    for (auto &n : listqueue(queuedir(procid))) {
        std::string path = queuedir(procid) + "/" + n;
        out.push_back(readtext(path));
        unlink(path.c_str());
    }
    return out;
}

extern int ThisProc;

static int ftsendmsg(const char *msg, int flags, int procid)
{
    // A refused send writes no file, so the receiver's queue stays as it was.
    if (std::find(ft_failto.begin(), ft_failto.end(), procid) != ft_failto.end())
        return 1;
    ft_send(procid, msg);
    return 0;
}

static int ftreadmsg(std::string &msg)
{
    msg.clear();
    // Returns 0 with or without a message; the caller knows an empty queue by the empty msg.
    auto names = listqueue(queuedir(ThisProc));
    if (names.empty())
        return 0;
    std::string from = queuedir(ThisProc) + "/" + names[0];
    msg = readtext(from);
    if (ftintx) {
        mkdir(takendir(ThisProc).c_str(), 0700);
        std::string to = takendir(ThisProc) + "/" + names[0];
        rename(from.c_str(), to.c_str());
        fttaken.push_back(names[0]);
    } else {
        unlink(from.c_str());
    }
    return 0;
}

static int ftbegin()
{
    ft_begins++;
    ftintx = true;
    return 1;
}

static int ftcommit()
{
    ft_commits++;
    for (auto &n : fttaken)
        unlink((takendir(ThisProc) + "/" + n).c_str());
    fttaken.clear();
    ftintx = false;
    return 1;
}

static int ftabort()
{
    ft_aborts++;
    // The files go back under their old names, so they sort into their old places, ahead of
    // anything that was sent later.
    for (auto &n : fttaken)
        rename((takendir(ThisProc) + "/" + n).c_str(), (queuedir(ThisProc) + "/" + n).c_str());
    fttaken.clear();
    ftintx = false;
    return 1;
}

static int ftshutdown(int unused)
{
    ft_shutdowns++;
    printf("distrib_shutdown()\n");
    return 1;
}

static void ftsleep(int milliseconds)
{
    // Recorded before ft_onsleep runs, so the callback finds its own sleep as the last entry.
    ft_sleeps.push_back(milliseconds);
    if (ft_realsleep)
        usleep(milliseconds * 1000);
    // Runs last, so messages the callback feeds are queued when the caller goes on.
    if (ft_onsleep)
        ft_onsleep(milliseconds);
}

// Filled by position, so the order must match the members of distrib_hooks.
static distrib_hooks fthooks_table = {ftsendmsg, ftreadmsg, ftbegin, ftcommit, ftabort, ftshutdown, ftsleep};
static distrib_hooks *ft_hooks(void) { return &fthooks_table; }
