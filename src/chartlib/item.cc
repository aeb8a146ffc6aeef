// Label items: construction, release and the semantic stack the label
// parser builds its trees on.
#include "chartlib/item.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "chartlib/alloc.h"
#include "chartlib/error.h"
#include "chartlib/files.h"
#include "chartlib/labelparse.h"

Item *labelstack = nullptr;
int labelcnt = -1;
Item *eitem = nullptr;
Item *citem = nullptr;
Item *aitem = nullptr;
int labeldebug = 0;

namespace {

// In the allocator's plain mode Free only counts and nothing is handed back,
// so items, and the texts of named items, are cut one after another from
// large "labels" blocks: a chart's labels cost few allocations and little
// memory.  The bookkeeping modes check each Free against their table of
// blocks, so there every item and every text is a block of its own.
bool plainmode(void) { return !(memdebug || statistics || freedebug); }

const size_t kItemChunk = 256 * 1024;

void *itemblock(size_t size) {
    static char *pos, *end;
    if (!plainmode() || size > kItemChunk / 16) return Malloc("labels", size, __LINE__);
    size = (size + alignof(Item) - 1) & ~(alignof(Item) - 1);
    if ((size_t)(end - pos) < size) {
        char *chunk = static_cast<char *>(Malloc("labels", kItemChunk, __LINE__));
        if (!chunk) return Malloc("labels", size, __LINE__);
        pos = chunk;
        end = chunk + kItemChunk;
    }
    void *p = pos;
    pos += size;
    return p;
}

}  // namespace

namespace {

// Nesting depth of the trees being built, by the head item of a tree or an
// action list (the deepest of the list); items not entered are leaves.
// Every walk over a tree recurses into sons, so the joins refuse a tree
// deeper than ITEM_DEPTH_LIMIT.
std::unordered_map<const Item *, int> depths;

int depthof(const Item *it) {
    if (!it) return 0;
    auto d = depths.find(it);
    return d == depths.end() ? 1 : d->second;
}

// Enters the depth of a joined item; one too deep is a syntax error.
void setdepth(const Item *it, int depth) {
    depths[it] = depth;
    if (depth > ITEM_DEPTH_LIMIT) charterror("yacc stack overflow");
}

}  // namespace

void startitemdepths(void) { depths.clear(); }

Item *makeitem(int type, int subtype) {
    Item *it = static_cast<Item *>(itemblock(sizeof(Item)));
    if (!it) {
        errprintf("\nmakeitem(%d): out of memory\n", type);
        return nullptr;
    }
    if (!depths.empty()) depths.erase(it);  // a released item's address again
    it->next = it->son = it->stack = nullptr;
    it->type = type;
    it->subtype = subtype;
    it->text = nullptr;
    it->ref = nullptr;
    return it;
}

void FreeItem(Item *item) {
    while (item) {
        Item *next = item->next;
        if (item->text) Free("free", &item->text, __LINE__);
        if (item->son) FreeItem(item->son);
        Free("free", &item, __LINE__);
        item = next;
    }
}

// An item that could not be made is not pushed: the stack stays consistent.
void pushitem(Item *item) {
    if (!item) return;
    item->stack = labelstack;
    labelstack = item;
    labelcnt++;
}

Item *popitem(void) {
    if (labelcnt < 0 || !labelstack) return nullptr;
    Item *it = labelstack;
    labelstack = it->stack;
    it->stack = nullptr;
    labelcnt--;
    return it;
}

namespace {

void trace(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void trace(const char *fmt, ...) {
    if (!labeldebug) return;
    va_list ap;
    va_start(ap, fmt);
    vfprintf(errstream(), fmt, ap);
    va_end(ap);
}

// A named item with its text right behind it, in plain mode only.
Item *makeitemwithtext(int subtype, const char *text, size_t len) {
    if (!plainmode()) return nullptr;
    Item *it = static_cast<Item *>(itemblock(sizeof(Item) + len + 1));
    if (!it) return nullptr;
    it->next = it->son = it->stack = nullptr;
    it->type = IT_BASIC;
    it->subtype = subtype;
    it->text = reinterpret_cast<char *>(it + 1);
    memcpy(it->text, text, len + 1);
    it->ref = nullptr;
    return it;
}

void pushbasic(int subtype, const char *text, size_t len) {
    Item *it = text ? makeitemwithtext(subtype, text, len) : nullptr;
    if (!it) {
        it = makeitem(IT_BASIC, subtype);
        if (!it) return;
        if (text) it->text = internal_strmove2(text, "labels");
    }
    pushitem(it);
}

void pushbasic(int subtype, const char *text) {
    pushbasic(subtype, text, text ? strlen(text) : 0);
}

// Items a failed join had already popped are dropped.
void drop(Item *a, Item *b = nullptr, Item *c = nullptr) {
    if (a) FreeItem(a);
    if (b) FreeItem(b);
    if (c) FreeItem(c);
}

// op.son = left, left.next = right, for AND, OR and binary operators.
void jointhree(const char *toosmall) {
    if (labelcnt < 2) {
        errprintf("%s", toosmall);
        return;
    }
    Item *right = popitem();
    Item *op = popitem();
    Item *left = popitem();
    op->son = left;
    left->next = right;
    pushitem(op);
    setdepth(op, 1 + std::max(depthof(left), depthof(right)));
}

void jointwo(const char *toosmall) {
    if (labelcnt < 1) {
        errprintf("%s", toosmall);
        return;
    }
    Item *operand = popitem();
    Item *op = popitem();
    op->son = operand;
    pushitem(op);
    setdepth(op, 1 + depthof(operand));
}

}  // namespace

void pushident(const char *text) {
    trace("*******pushident(%s)\n", text ? text : "[NULL]");
    pushbasic(IST_IDENT, text);
}

void pushstring(const char *text) {
    trace("*******pushstring(%s)\n", text ? text : "[NULL]");
    pushbasic(IST_STRING, text);
}

void pushstmfunction(int subtype, const char *text) {
    trace("*******pushstmfunction(%d,%s)\n", subtype, text ? text : "[NULL]");
    pushbasic(subtype, text);
}

void pushbinaryopt(int subtype) {
    trace("*******pushbinaryopt(%d)\n", subtype);
    pushbasic(subtype, nullptr);
}

void pushunaryopt(int subtype) {
    trace("*******pushunaryopt(%d)\n", subtype);
    pushbasic(subtype, nullptr);
}

void pushinteger(int value) {
    trace("*******pushinteger(%d)\n", value);
    // The text of "%d", written backwards from the end of the buffer.
    char buf[30];
    char *p = buf + sizeof buf - 1;
    *p = '\0';
    unsigned int v = value < 0 ? 0u - (unsigned int)value : (unsigned int)value;
    do *--p = (char)('0' + v % 10); while (v /= 10);
    if (value < 0) *--p = '-';
    pushbasic(IST_INTEGER, p, (size_t)(buf + sizeof buf - 1 - p));
}

void joinand(void) {
    trace("#######joinand(%d)\n", labelcnt);
    jointhree("\njoinand(): stack too small\n");
}

void joinor(void) {
    trace("#######joinor(%d)\n", labelcnt);
    jointhree("\njoinor(): stack too small\n");
}

void joinnot(void) {
    trace("#######joinnot(%d)\n", labelcnt);
    jointwo("\njoinnot(): stack too small\n");
}

void joinbinaryopt(void) {
    trace("******joinbinaryopt(%d)\n", labelcnt);
    jointhree("\njoinbinary(): stack too small\n");
}

void joinunaryopt(void) {
    trace("******joinunaryopt(%d)\n", labelcnt);
    jointwo("\njoinunaryopt(): stack too small\n");
}

void joinactions(void) {
    trace("*******joinactions(%d)\n", labelcnt);
    if (labelcnt < 0) {
        errprintf("\njoinactions(): stack too small\n");
        return;
    }
    if (labelcnt == 0) return;
    Item *action = popitem();
    Item *list = popitem();
    Item *last = list;
    while (last->next) last = last->next;
    last->next = action;
    pushitem(list);
    setdepth(list, std::max(depthof(list), depthof(action)));
}

void joinif(void) {
    trace("joinif()\n");
    Item *then = popitem();
    if (!then) {
        errprintf("\njoinif(): THEN part not found\n");
        return;
    }
    Item *cond = popitem();
    if (!cond) {
        errprintf("\njoinif(): @@@@condition not found (2)\n");
        drop(then);
        return;
    }
    Item *ifitem = makeitem(IT_BASIC, IST_IF);
    Item *holder = makeitem(IT_BASIC, IST_IFACTION);
    if (!ifitem || !holder) {
        drop(ifitem, holder);
        errprintf("\njoinif(): out of memory\n");
        drop(then, cond);
        return;
    }
    ifitem->son = cond;
    cond->next = holder;
    holder->son = then;
    pushitem(ifitem);
    setdepth(ifitem, 1 + std::max(depthof(cond), 1 + depthof(then)));
}

void joinelse(void) {
    trace("joinelse()\n");
    Item *holder = makeitem(IT_BASIC, IST_ELSEACTION);
    if (!holder) {
        errprintf("\njoinelse(): out of memory\n");
        return;
    }
    Item *elselist = popitem();
    if (!elselist) {
        errprintf("\njoinelse(): ELSE part not found\n");
        drop(holder);
        return;
    }
    Item *ifitem = popitem();
    const char *fault = nullptr;
    if (!ifitem)
        fault = "\njoinelse(): IF part not found\n";
    else if (!ifitem->son)
        fault = "\njoinelse(): condition missing\n";
    else if (!ifitem->son->next)
        fault = "\njoinelse(): THEN part missing\n";
    if (fault) {
        errprintf("%s", fault);
        drop(holder, elselist, ifitem);
        return;
    }
    ifitem->son->next->next = holder;
    holder->son = elselist;
    pushitem(ifitem);
    setdepth(ifitem, std::max(depthof(ifitem), 2 + depthof(elselist)));
}

void jointm(void) {
    Item *tm = makeitem(IT_BASIC, IST_TM_EVE);
    if (!tm) {
        errprintf("\njointm(): out of memory\n");
        return;
    }
    Item *delay = popitem();
    if (!delay) {
        errprintf("\njointm(): delay not found\n");
        drop(tm);
        return;
    }
    if (delay->subtype != IST_INTEGER) {
        errprintf("\njointm(): unexpected subtype %d\n", delay->subtype);
        drop(tm, delay);
        return;
    }
    Item *event = popitem();
    if (!event) {
        errprintf("\njointm(): event part not found\n");
        drop(tm, delay);
        return;
    }
    tm->son = event;
    event->next = delay;
    pushitem(tm);
    setdepth(tm, 1 + depthof(event));
}

void lswitch(int which) {
    if (which != 1 && which != 2) {
        printf("\nlswitch(): illegal parameter %d\n", which);
        return;
    }
    if (which == 1)
        eitem = labelstack;
    else
        citem = labelstack;
    // Items left below the top are no longer on a stack.
    for (Item *it = labelstack; it;) {
        Item *below = it->stack;
        it->stack = nullptr;
        it = below;
    }
    labelstack = nullptr;
    labelcnt = -1;
}
