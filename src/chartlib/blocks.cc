// Block readers of the chart head and the data items, and the skipped
// blocks.
#include "chartlib/blocks.h"

#include <string>

#include "chartlib/activity.h"
#include "chartlib/alloc.h"
#include "chartlib/blockutil.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/files.h"
#include "chartlib/item.h"
#include "chartlib/lineread.h"
#include "chartlib/reader.h"

// Reads the blocks of a chart file line by line: each readline call refills the shared keyword and
// value, and the helpers take their input from there instead of from parameters. The chart head
// reader fills a record owned by its caller and gives up on an unknown key. The item readers
// create a record, run it through itemkey, and either hand it to the chart at the end line or free
// it. Notes and activity occurrences are only counted and skipped. The counters are global and
// keep running from chart to chart.
int schartnum, achartnum, mchartnum;
int statenum, arrownum, connnum;
int actarrownum, actconnnum, activitynum, modulenum;
int eventnum, condnum, dinum, infoflownum;
int reactionnum, labelnum, minispecnum;
int occurrencenum, notenum;
int transnum;

namespace {

// Returns 0 so that a caller can report the repeat and fail in one statement.
int chartdouble(Chart *head, const char *key) {
    errprintf("\nreadchartblock(%s): double '%s' keyword\n", shown(head->name), key);
    return 0;
}

// A text key that may occur once: 1 stored, 0 repeated (message written).
int chartonce(Chart *head, char **field, const char *key) {
    // The stored pointer itself tells whether the key was seen, so these fields must be null when
    // the chart head starts.
    if (*field) return chartdouble(head, key);
    *field = textcopy(value, "readchartblock");
    return 1;
}

int chartparameter(Chart *head) {
    const char *chart = shown(head->name);
    // The usage must already be GENERIC when a parameter line arrives, so in the file the usage
    // line has to come first.
    if (head->usage != CU_GENERIC) {
        errprintf("\nreadchartblock(%s): unexpected parameter %s in regular chart\n", chart, value.c_str());
        return 0;
    }
    std::string name, kind, mode;
    if (!cutthreewords(value, name, kind, mode)) {
        errprintf("\nreadchartblock(%s): parameter '%s' needs a name, a kind and a mode\n", chart,
                  value.c_str());
        return 0;
    }
    int k = paramkind(kind);
    if (!k) {
        errprintf("\nreadchartblock(%s): unknown parameter type %s for parameter %s\n", chart, kind.c_str(),
                  name.c_str());
        return 0;
    }
    // 0 stands for an unknown mode, so the PM_ constants must stay nonzero. The match is exact:
    // IN/OUT gives PM_INOUT, in lower case it is refused.
    int m = mode == "IN" ? PM_IN : mode == "OUT" ? PM_OUT : mode == "IN/OUT" ? PM_INOUT : 0;
    if (!m) {
        errprintf("\nreadchartblock(%s): unknown mode %s for parameter %s\n", chart, mode.c_str(), name.c_str());
        return 0;
    }
    // The record is made after all checks, so no refused parameter leaves one behind to free.
    GenParam *g = newgenparam();
    if (!g) return 0;
    g->name = textcopy(name, "readchartblock");
    g->kind = k;
    g->mode = m;
    // Each parameter goes to the front, so the list runs against the file order: P, Q, R is kept
    // as R, Q, P.
    g->next = head->genparams;
    head->genparams = g;
    return 1;
}

bool typeline(Chart *head) {
    // Statechart and activity chart types match by prefix, so text after the word is accepted;
    // MODULE_CHART must be the whole value.
    if (value.compare(0, 10, "STATECHART") == 0) {
        head->type = CT_STATECHART;
        schartnum++;
    } else if (value.compare(0, 14, "ACTIVITY_CHART") == 0) {
        head->type = CT_ACTIVITY_CHART;
        achartnum++;
    } else if (value == "MODULE_CHART") {
        head->type = CT_MODULE_CHART;
        mchartnum++;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Returns 1 only on the end line. Any error, or input that stops earlier, returns 0 and leaves the
// head partly filled for the caller to deal with.
int readchartblock(Chart *head, FILE *stream) {
    // Type and usage are plain numbers that cannot show whether they were set, so repeats are
    // tracked by flags instead of by the field as in chartonce.
    bool typeseen = false, usageseen = false;
    while (readline(stream, keyword, value) == 0) {
        // Fetched again for every line, because a name line read in between changes what the
        // messages should show.
        const char *chart = shown(head->name);
        if (keyword == "end chart") return 1;
        // A line without a keyword fails the head, whereas the item blocks pass over such lines.
        if (keyword.empty()) {
            errprintf("\nreadchartblock(%s): missing keyword\n", chart);
            return 0;
        }
        if (keyword == "name") {
            if (!chartonce(head, &head->name, "name")) return 0;
        } else if (keyword == "type") {
            if (typeseen) return chartdouble(head, "type");
            typeseen = true;
            if (!typeline(head)) {
                errprintf("\nreadchartblock(%s): unknown type '%s'\n", chart, value.c_str());
                return 0;
            }
        } else if (keyword == "usage") {
            if (usageseen) return chartdouble(head, "usage");
            usageseen = true;
            if (value == "GENERIC") {
                head->usage = CU_GENERIC;
            } else if (value == "REGULAR") {
                head->usage = CU_REGULAR;
            } else {
                errprintf("\nreadchartblock(%s): unknown usage '%s'\n", chart, value.c_str());
                return 0;
            }
        } else if (keyword == "created") {
            if (!chartonce(head, &head->created, "created")) return 0;
        } else if (keyword == "creator") {
            if (!chartonce(head, &head->creator, "creator")) return 0;
        } else if (keyword == "modified") {
            if (!chartonce(head, &head->modified, "modified")) return 0;
        } else if (keyword == "parameter") {
            if (!chartparameter(head)) return 0;
        } else if (keyword == "short description") {
            // The description text stands on the next line, whatever it holds.
            if (readline(stream, keyword, value) != 0) return 0;
        } else {
            errprintf("\nreadchartblock(%s): unknown keyword '%s'\n", chart, keyword.c_str());
            return 0;
        }
    }
    return 0;
}

namespace {

// The keys the event, condition and data item blocks share.  Each block
// names itself in its messages; the event block spells two keys with a blank.
struct ItemBlock {
    const char *reader;
    const char *endline;
    const char *typekey;    // key name in the double-keyword message
    const char *structkey;
    // The flags start false in every ItemBlock, so each block read needs a fresh one; a key
    // repeated within the block fails it.
    bool namedone = false, typedone = false, structdone = false;
};

// KEY_OTHER leaves the line to the calling reader, which may know a key of its own, such as
// definition or consists.
enum { KEY_DONE = 1, KEY_FAILED = 0, KEY_OTHER = 2 };

int itemkey(ItemBlock &b, Dataitem *d, bool datakinds) {
    const char *item = shown(d->name);
    if (keyword == "name") {
        if (b.namedone) {
            errprintf("\n%s(%s): double 'name' keyword\n", b.reader, item);
            return KEY_FAILED;
        }
        b.namedone = true;
        d->name = textcopy(value, b.reader);
        return KEY_DONE;
    }
    if (keyword == "data_type") {
        if (b.typedone) {
            errprintf("\n%s(%s): double '%s' keyword\n", b.reader, item, b.typekey);
            return KEY_FAILED;
        }
        b.typedone = true;
        // With datakinds the line decides the item's kind, so REAL gives DK_REAL. Otherwise the
        // kind was fixed by the reader and SINGLE is the one type accepted.
        if (datakinds) {
            if (value == "STRING") d->kind = DK_STRING;
            else if (value == "INTEGER") d->kind = DK_INTEGER;
            else if (value == "REAL") d->kind = DK_REAL;
        } else if (value == "SINGLE") {
            d->datatype = DI_SINGLE;
        }
        // An unknown word is noticed by the field being unchanged, so for a data item the kind has
        // to be DK_NONE up to here.
        if ((datakinds && d->kind == DK_NONE) || (!datakinds && d->datatype != DI_SINGLE)) {
            errprintf("\n%s(%s): unsupported data type '%s'\n", b.reader, item, value.c_str());
            return KEY_FAILED;
        }
        return KEY_DONE;
    }
    if (keyword == "data_structure") {
        if (b.structdone) {
            errprintf("\n%s(%s): double '%s' keyword\n", b.reader, item, b.structkey);
            return KEY_FAILED;
        }
        b.structdone = true;
        if (value != "SINGLE") {
            errprintf("\n%s(%s): unsupported data structure '%s'\n", b.reader, item, value.c_str());
            return KEY_FAILED;
        }
        d->datastruct = DI_SINGLE;
        return KEY_DONE;
    }
    // Accepted but not stored. Unlike in the chart head, no further line is read for the text.
    if (keyword == "short description") return KEY_DONE;
    return KEY_OTHER;
}

Dataitem *itemrecord(const char *reader, int kind) {
    Dataitem *d = newdataitem();
    if (!d) {
        errprintf("\n%s(%s): out of memory\n", reader, shown(nullptr));
        return nullptr;
    }
    d->kind = kind;
    return d;
}

// From here on the chart holds the item. It is sorted in by name, so this has to wait until the
// whole block has been read.
int itemdone(Chart *chart, Dataitem *d) {
    add_dataitem(chart, d);
    return 1;
}

int itemfailed(Dataitem *d) {
    FreeDataitem(d);
    return 0;
}

// The event and data item blocks; the condition block adds "definition".
int readitemblock(Chart *chart, FILE *stream, ItemBlock b, int kind, bool datakinds) {
    // The record belongs to this function until the end line; every other way out goes through
    // itemfailed.
    Dataitem *d = itemrecord(b.reader, kind);
    if (!d) return 0;
    bool defdone = false;
    while (readline(stream, keyword, value) == 0) {
        if (keyword == b.endline) return itemdone(chart, d);
        int r = itemkey(b, d, datakinds);
        if (r == KEY_FAILED) return itemfailed(d);
        if (r == KEY_DONE || keyword.empty()) continue;
        // In an event or data item block, definition is no known key and gets the message below.
        if (kind == DK_CONDITION && keyword == "definition") {
            if (defdone) {
                errprintf("\nreadconditionblock(%s): double definition block ignored\n", shown(d->name));
                continue;
            }
            defdone = true;
            // This reads on in the same stream and may overwrite keyword and value, so the loop
            // must fetch a new line before it looks at them again.
            d->definition = readdefinitionblock(stream, d->name);
            continue;
        }
        // An unknown key costs only a message here, while in the chart head it ends the reading.
        errprintf("\n%s(%s): unknown keyword '%s' ignored\n", b.reader, shown(d->name), keyword.c_str());
    }
    // Input ended before the end line, so the incomplete item is dropped and never reaches the
    // chart.
    return itemfailed(d);
}

}  // namespace

int readeventblock(Chart *chart, FILE *stream) {
    // Counted on entry, so blocks that fail later are included in the number.
    eventnum++;
    progress("E");
    return readitemblock(chart, stream, {"readeventblock", "end event", "data type", "data structure"}, DK_EVENT,
                         false);
}

int readconditionblock(Chart *chart, FILE *stream) {
    condnum++;
    progress("C");
    return readitemblock(chart, stream, {"readconditionblock", "end condition", "data_type", "data_structure"},
                         DK_CONDITION, false);
}

int readdataitemblock(Chart *chart, FILE *stream) {
    dinum++;
    progress("D");
    // Starts from DK_NONE because only the data_type line tells which kind of item this is.
    return readitemblock(chart, stream, {"readdataitemblock", "end data_item", "data_type", "data_structure"},
                         DK_NONE, true);
}

int readinfoflowblock(Chart *chart, FILE *stream) {
    infoflownum++;
    progress("I");
    Dataitem *d = newdataitem();
    if (!d) {
        errprintf("\nreadinfoflowblock(): out of memory\n");
        return 0;
    }
    d->kind = DK_INFOFLOW;
    ItemBlock b{"readinfoflowblock", "end information_flow", "data_type", "data_structure"};
    while (readline(stream, keyword, value) == 0) {
        if (keyword == b.endline) return itemdone(chart, d);
        int r = itemkey(b, d, false);
        if (r == KEY_FAILED) return itemfailed(d);
        // Lines with any other key are skipped without a message.
        if (r == KEY_DONE || keyword != "consists") continue;
        StructItem *m = newstructitem();
        if (!m) return itemfailed(d);
        m->name = textcopy(value, "readinfoflowblock");
        // Members are put in front, so A then B is kept as B, A. Only names are stored;
        // beMatchInfoflowDataItems looks up the items later, so a flow may name an item that is
        // read after it.
        m->next = d->members;
        d->members = m;
    }
    return itemfailed(d);
}

// Reads up to the end definition line and turns the text into an item tree. When the text cannot
// be read the result is null, and the condition block carries on without a definition.
Item *readdefinitionblock(FILE *stream, const char *condname) {
    progress("d");
    std::string text;
    bool any;
    if (!readtextlines(stream, "end definition", ' ', "\nreaddefinitionblock(%s): empty input line ignored\n",
                       shown(condname), text, &any))
        return nullptr;
    if (labeldebug) errprintf("\nLabel expected is \n%s\n", text.c_str());
    // Passing null keeps a block with no text apart from one whose text is empty.
    Item *def = convertcondition(any ? text.c_str() : nullptr);
    if (labeldebug) {
        char *shownlabel = item2string(def, 0);
        // The string can be null, and printing null with %s is undefined, so an empty one takes
        // its place.
        errprintf("readdefinitionblock(): definition\n%s\n", shownlabel ? shownlabel : "");
    }
    return def;
}

namespace {

int skipto(FILE *stream, const char *endline) {
    while (readline(stream, keyword, value) == 0)
        if (keyword == endline) break;
    // Returns 1 even when the input ends before the end line, so skipping a block is not reported
    // as an error.
    return 1;
}

}  // namespace

int readnoteblock(Chart *, FILE *stream) {
    notenum++;
    progress("N");
    return skipto(stream, "end note");
}

int readaoblock(Chart *, FILE *stream) {
    occurrencenum++;
    progress("O");
    // The block closes at the first end activity line; nothing inside it is kept.
    return skipto(stream, "end activity");
}
