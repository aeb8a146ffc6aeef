// Chart reader driver: opens a chart file, dispatches its blocks, finishes
// the chart after its last block.  A load that fails anywhere returns no
// chart; nested loads (sub-charts) run inside the block that names them.
#include "chartlib/reader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "chartlib/activity.h"
#include "chartlib/alloc.h"
#include "chartlib/arrows.h"
#include "chartlib/blocks.h"
#include "chartlib/blockutil.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/files.h"
#include "chartlib/lineread.h"
#include "chartlib/readindex.h"
#include "chartlib/actchart.h"
#include "chartlib/bind.h"
#include "chartlib/labelparse.h"

namespace {

// Files being read, innermost last: a file met again names itself.
std::vector<std::pair<dev_t, ino_t>> loading;
// Why the last buildchart gave no chart: true when it refused or failed
// (as opposed to a file that cannot be opened or holds no chart).
bool lastfailed = false;

struct Load {
    const char *file;
    FILE *stream;
    Chart *head;
    Chart *chart = nullptr;  // the record of the file's type
    bool chartread = false;
    int ok = 1;
};

// Block keywords that need the chart record ("chart", "note" and
// "activity occurrence" are handled before).
bool isblock(const std::string &k) {
    static const char *const blocks[] = {"chart",  "state", "arrow",     "connector", "activity",
                                         "module", "event", "condition", "data_item", "information_flow",
                                         "note",   "activity occurrence"};
    for (const char *b : blocks)
        if (k == b) return true;
    return false;
}

const char *chartshown(Load &l) {
    if (!l.chart) return "[no chartblock]";
    return shown(l.chart->name);
}

// The chart block: the head is read, then copied into the record of its type.
int chartblock(Load &l) {
    if (l.chartread) {
        errprintf("\nbuildchart(%s): more than one chartblock, stm file corrupt?\n", chartshown(l));
        return 0;
    }
    l.chartread = true;
    int ok = readchartblock(l.head, l.stream);
    Chart *rec = nullptr;
    switch (l.head->type) {
    case CT_STATECHART:
        rec = newschart();
        break;
    case CT_ACTIVITY_CHART:
        rec = newachart();
        break;
    case CT_MODULE_CHART:
        rec = newmchart();
        break;
    default:
        errprintf("\nbuildchart(%s): unexpected chart type\n", shown(l.head->name));
        return 0;
    }
    if (!rec) return 0;
    *rec = *l.head;  // the head's fields; the type is the record's own
    Free("free", &l.head, __LINE__);
    l.head = nullptr;
    l.chart = rec;
    ri_open(rec);
    return ok;
}

int unknownkeyword(Load &l) {
    errprintf("\nbuildchart(%s): keyword '%s' unknown\n", chartshown(l), keyword.c_str());
    return 0;
}

// Statecharts: before the first arrow every waiting state must be placed.
void emptywaiting(SChart *c) {
    while (c->waiting && consumestatelist(c) > 0) {
    }
    if (c->waiting) errprintf("\n***Serious problem: cannot empty waiting states!\n");
}

void emptywaitingacts(AChart *c) {
    while (c->waiting && consumeactivitylist(c) > 0) {
    }
    if (c->waiting) errprintf("\n***Serious problem: cannot empty waiting activities!\n");
}

void emptywaitingmods(MChart *c) {
    while (c->waiting && consumemodulelist(c) > 0) {
    }
    if (c->waiting) errprintf("\n***Serious problem: cannot empty waiting modules!\n");
}

// One line at the top level of the file: a block keyword, an empty line,
// or an error.
int dispatch(Load &l) {
    const std::string &k = keyword;
    if (k == "chart") return chartblock(l);
    if (k == "note") return readnoteblock(l.chart, l.stream);
    if (k == "activity occurrence") return readaoblock(l.chart, l.stream);
    if (k.empty()) {
        if (value.empty()) return 1;
        errprintf("\nbuildchart(%s): keyword missing: %s\n", chartshown(l), value.c_str());
        return 0;
    }
    if (!isblock(k)) return unknownkeyword(l);
    if (!l.chart) {
        errprintf("\nbuildchart(%s): '%s' block before the chart block\n", chartshown(l), k.c_str());
        return 0;
    }
    Chart *c = l.chart;
    if (k == "event") return readeventblock(c, l.stream);
    if (k == "condition") return readconditionblock(c, l.stream);
    if (k == "data_item") return readdataitemblock(c, l.stream);
    if (k == "information_flow") return readinfoflowblock(c, l.stream);
    int type = c->type;
    if (type == CT_STATECHART) {
        SChart *sc = static_cast<SChart *>(c);
        if (k == "state") return readstateblock(c, l.stream);
        if (k == "arrow") {
            emptywaiting(sc);
            return readarrowblock(c, l.stream);
        }
        if (k == "connector") return readconnectorblock(c, l.stream);
        return unknownkeyword(l);
    }
    if (type == CT_ACTIVITY_CHART) {
        if (k == "activity") return readactivityblock(c, l.stream);
        if (k == "arrow") {
            emptywaitingacts(static_cast<AChart *>(c));
            return readactarrowblock(c, l.stream);
        }
        if (k == "connector") return readactconnectorblock(c, l.stream);
        return unknownkeyword(l);
    }
    if (k == "module") return readmoduleblock(c, l.stream);
    if (k == "arrow" || k == "connector") return 1;  // its lines are read as top-level lines
    return unknownkeyword(l);
}

// After the last block; l.ok tells whether every block was read.
void finish(Load &l) {
    Chart *c = l.chart;
    // One pass after each block places a record whose parent came in that
    // block, but not a record waiting behind another waiting one; without
    // an arrow block after them such records would be lost unreported.
    if (c->type == CT_STATECHART) emptywaiting(static_cast<SChart *>(c));
    if (c->type == CT_ACTIVITY_CHART) emptywaitingacts(static_cast<AChart *>(c));
    if (c->type == CT_MODULE_CHART) emptywaitingmods(static_cast<MChart *>(c));
    if (c->type == CT_STATECHART) {
        SChart *sc = static_cast<SChart *>(c);
        if (l.ok) makearrows(sc);
        if (l.ok) l.ok = consumearrowlist(sc);
        if (l.ok) makebasicstates(sc);
        if (l.ok) look4ctrlstates(sc);
    }
    if (c->type == CT_ACTIVITY_CHART) {
        AChart *ac = static_cast<AChart *>(c);
        if (l.ok) l.ok = consumeactarrowlist(ac);
        if (l.ok) {
            makebasicactivities(ac);
            beScanAC4Statecharts(c);
        }
    }
    if (c->type == CT_MODULE_CHART) matchactivityroles(static_cast<MChart *>(c));
    buildchartsize(c);
    beMatchInfoflowDataItems(c);
    c->flags |= CF_FROMFILE | CF_LAYOUT;
}

bool openedbefore(FILE *f, std::pair<dev_t, ino_t> *id) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0) return false;
    *id = {st.st_dev, st.st_ino};
    for (const auto &l : loading)
        if (l == *id) return true;
    return false;
}

}  // namespace

Chart *buildchart(const char *name) {
    lastfailed = false;
    Chart *head = newchart();
    if (!head) {
        errprintf("\nbuildchart(): out of memory for chart\n");
        return nullptr;
    }
    if (!name) {
        errprintf("\nbuildchart(): no chart name\n");
        Free("free", &head, __LINE__);
        return nullptr;
    }
    FILE *f = newfopen(name, "r");
    if (!f) {
        int err = errno;
        errprintf("Konnte File nicht oeffnen: %s\n", name);
        errprintf("Fehler :%s\n", strerror(err));
        Free("free", &head, __LINE__);
        return nullptr;
    }
    std::pair<dev_t, ino_t> id{};
    if (openedbefore(f, &id)) {
        errprintf("\nbuildchart(%s): chart names itself, load refused\n", name);
        fclose(f);
        Free("free", &head, __LINE__);
        lastfailed = true;
        return nullptr;
    }
    loading.push_back(id);
    addsearchpath(name);
    const char *savedfile = yyfilename;
    yyfilename = name;
    long savedline = linecount;
    linecount = 0;
    if (verbose) {
        errprintf("(%s:", name);
        fflush(stdout);
    }
    std::string header;
    for (int i = 0; i < 2; i++) readrawline(f, header);

    Load l{name, f, head};
    std::string failedblock;  // the block keyword of a failed block
    long failedline = 0;
    while (l.ok) {
        int r = readline(f, keyword, value);
        if (r == 3) break;
        if (r != 0) {
            l.ok = 0;
            break;
        }
        std::string opened = keyword;
        long line = linecount;
        l.ok = dispatch(l);
        if (!l.ok && isblock(opened)) {
            failedblock = opened;
            failedline = line;
        }
    }
    if (l.chart && l.ok) finish(l);
    if (verbose) {
        errprintf(")");
        fflush(stdout);
    }
    fclose(f);
    yyfilename = savedfile;
    linecount = savedline;
    loading.pop_back();
    if (l.head) Free("free", &l.head, __LINE__);

    Chart *c = l.chart;
    if (c) ri_close(c);
    if (l.ok && c) {
        lastfailed = false;
        return c;
    }
    if (!l.ok) {
        lastfailed = true;
        if (!failedblock.empty())
            errprintf("\nbuildchart(%s): %s block of line %ld failed, chart not loaded\n", name,
                      failedblock.c_str(), failedline);
        else
            errprintf("\nbuildchart(%s): chart not loaded\n", name);
    }
    if (c) FreeChart(c);
    return nullptr;
}

int buildsubchart(const char *reader, const char *object, const char *name, Chart **sub) {
    *sub = buildchart(name);
    if (*sub || !lastfailed) return 1;
    errprintf("\n%s(%s): sub-chart <%s> not loaded\n", reader, object, name);
    return 0;
}
