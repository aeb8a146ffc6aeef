// Measuring, printing, copying and dumping label trees.  One walker does
// both the measuring and the printing, so a length always covers exactly
// what the print writes, malformed trees included.
#include "chartlib/item.h"

#include <cstring>

#include "chartlib/alloc.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/files.h"

namespace {

// Where the walker goes: a buffer (print) or only a count (measure).
struct Out {
    char *p;     // null while measuring
    int n;
    bool print() const { return p != nullptr; }
    void put(const char *s) {
        size_t len = strlen(s);
        if (p) {
            memcpy(p, s, len);
            p += len;
        }
        n += (int)len;
    }
    void putc(char c) {
        if (p) *p++ = c;
        n++;
    }
};

bool goodmode(int mode) { return mode == 0 || mode == 1; }

struct TextForm {
    int subtype;
    const char *before;
    const char *after;
};

const TextForm kTextForms[] = {
    {IST_IDENT, "", ""},      {IST_ST_ACT, "st!(", ")"}, {IST_SP_ACT, "sp!(", ")"},
    {IST_IN_CON, "in(", ")"}, {IST_STRING, "'", "'"},    {IST_ST_EVE, "st(", ")"},
    {IST_SP_EVE, "sp(", ")"}, {IST_EX_EVE, "ex(", ")"},  {IST_EN_EVE, "en(", ")"},
    {IST_TR_EVE, "tr(", ")"}, {IST_FS_EVE, "fs(", ")"},  {IST_CH_EVE, "ch(", ")"},
    {IST_TR_ACT, "tr!(", ")"}, {IST_FS_ACT, "fs!(", ")"}, {IST_INTEGER, "", ""},
    {IST_TEXT, "", ""},       {IST_AC_CON, "ac(", ")"},  {IST_HG_CON, "hg(", ")"},
};

struct BinaryForm {
    int subtype;
    const char *op;
};

const BinaryForm kBinaryForms[] = {
    {IST_LT, "<"},     {IST_EQ, "="},    {IST_GT, ">"},        {IST_LEQ, "<="},
    {IST_GEQ, ">="},   {IST_NEQ, "/="},  {IST_ASSIGN, ":="},   {IST_PLUS, "+"},
    {IST_MINUS, "-"},  {IST_MULTIPLY, "*"}, {IST_DIVIDE, "/"},
};

void emit(Out &o, Item *it, int mode);
void emitactions(Out &o, Item *list, int mode);

void illegal(Out &o, const char *msg) {
    if (o.print()) errprintf("%s", msg);
}

void emitparen(Out &o, Item *it, int mode) {
    o.put("(");
    emit(o, it, mode);
    o.put(")");
}

// AND and OR walk the whole operand chain.
void emitjunction(Out &o, Item *it, int mode) {
    bool isand = it->type == IT_AND;
    if (!o.print() && !goodmode(mode)) {
        errprintf(isand ? "\nandlength(): illegal mode %d\n" : "\norlength(): illegal mode %d\n", mode);
        return;
    }
    const char *sep = isand ? (mode == 1 ? " & " : " AND ") : (mode == 1 ? " | " : " OR ");
    for (Item *x = it->son; x; x = x->next) {
        if (x != it->son) o.put(sep);
        if (isand && x->type == IT_OR)
            emitparen(o, x, mode);
        else
            emit(o, x, mode);
    }
}

void emitnot(Out &o, Item *it, int mode) {
    if (!o.print() && !goodmode(mode)) {
        errprintf("\nnotlength(): illegal mode %d\n", mode);
        return;
    }
    o.put(mode == 1 ? "- " : "NOT ");
    Item *x = it->son;
    if (!x) return;
    if (x->next) illegal(o, "\nprintnot(): not unary\n");
    if (x->type == IT_AND || x->type == IT_OR)
        emitparen(o, x, mode);
    else
        emit(o, x, mode);
}

void emittext(Out &o, Item *it, int mode, const TextForm &f) {
    o.put(f.before);
    if (it->text) {
        if (it->subtype == IST_IDENT && mode == 1) {
            for (const char *c = it->text; *c; c++) o.putc(*c == '#' ? '_' : *c);
        } else {
            o.put(it->text);
        }
    }
    o.put(f.after);
}

void emittm(Out &o, Item *it, int mode) {
    o.put("tm(");
    Item *event = it->son;
    if (!event) return illegal(o, "\nprintitem(): illegal tm() expr");
    emit(o, event, mode);
    Item *delay = event->next;
    if (!delay) return illegal(o, "\nprintitem(): illegal tm() expr");
    o.put(",");
    emit(o, delay, mode);
    o.put(")");
}

void emitif(Out &o, Item *it, int mode) {
    const char *bad = "\nprintitem(): illegal IF expr";
    o.put("if (");
    Item *cond = it->son;
    if (!cond) return illegal(o, bad);
    emit(o, cond, mode);
    o.put(") then ");
    Item *then = cond->next;
    if (!then || then->subtype != IST_IFACTION || !then->son) return illegal(o, bad);
    emitactions(o, then->son, mode);
    if (Item *otherwise = then->next) {
        if (otherwise->subtype != IST_ELSEACTION || !otherwise->son) return illegal(o, bad);
        o.put(" else ");
        emitactions(o, otherwise->son, mode);
    }
    o.put(" end if");
}

void emitbasic(Out &o, Item *it, int mode) {
    for (const TextForm &f : kTextForms)
        if (f.subtype == it->subtype) return emittext(o, it, mode, f);
    for (const BinaryForm &f : kBinaryForms)
        if (f.subtype == it->subtype) {
            Item *left = it->son;
            emit(o, left, mode);
            o.put(f.op);
            if (left) emit(o, left->next, mode);
            return;
        }
    switch (it->subtype) {
    case IST_NEG:
        o.put("-");
        emit(o, it->son, mode);
        return;
    case IST_ENTERING:
        return o.put("entering");
    case IST_EXITING:
        return o.put("exiting");
    case IST_EMPTY:
        return;
    case IST_TM_EVE:
        return emittm(o, it, mode);
    case IST_IF:
        return emitif(o, it, mode);
    case IST_STATE:
        if (o.print()) return errprintf("\nprintitem(): unexpected subtype IST_STATE\n");
        break;
    }
    if (o.print())
        errprintf("#unknown subtype %d#", it->subtype);
    else
        errprintf("\nitemlength(): unknown subtype %d\n", it->subtype);
}

void emit(Out &o, Item *it, int mode) {
    if (!it) return;
    switch (it->type) {
    case IT_AND:
    case IT_OR:
        return emitjunction(o, it, mode);
    case IT_NOT:
        return emitnot(o, it, mode);
    case IT_BASIC:
        return emitbasic(o, it, mode);
    }
    if (o.print())
        errprintf("*unknown type %d*", it->type);
    else
        errprintf("\nitemlength(): unknown type %d\n", it->type);
}

void emitactions(Out &o, Item *list, int mode) {
    for (Item *a = list; a; a = a->next) {
        if (a != list) o.put("; ");
        emit(o, a, mode);
    }
}

int measure(void (*walk)(Out &, Item *, int), Item *it, int mode) {
    Out o{nullptr, 0};
    walk(o, it, mode);
    return o.n;
}

char *write(void (*walk)(Out &, Item *, int), char *buffer, Item *it, int mode) {
    Out o{buffer, 0};
    walk(o, it, mode);
    *o.p = '\0';
    return o.p;
}

char *printchecked(const char *badmode, char *buffer, Item *it, int mode) {
    if (!goodmode(mode)) {
        errprintf(badmode, mode);
        return nullptr;
    }
    return write(emit, buffer, it, mode);
}

char *tostring(void (*walk)(Out &, Item *, int), Item *it, int mode) {
    int n = measure(walk, it, mode);
    char *s = static_cast<char *>(Malloc("labels", n + 1, __LINE__));
    if (!s) return nullptr;
    s[0] = '\0';
    if (goodmode(mode)) write(walk, s, it, mode);
    else errprintf("\nprintitem(): illegal mode %d\n", mode);
    return s;
}

char emptylabel[1] = "";

}  // namespace

int itemlength(Item *item, int mode) { return measure(emit, item, mode); }
int andlength(Item *item, int mode) { return measure(emit, item, mode); }
int orlength(Item *item, int mode) { return measure(emit, item, mode); }
int notlength(Item *item, int mode) { return measure(emit, item, mode); }
int actionitemlength(Item *list, int mode) { return measure(emitactions, list, mode); }

char *printitem(char *buffer, Item *item, int mode) {
    return printchecked("\nprintitem(): illegal mode %d\n", buffer, item, mode);
}
char *printand(char *buffer, Item *item, int mode) {
    return printchecked("\nprintand(): illegal mode %d\n", buffer, item, mode);
}
char *printor(char *buffer, Item *item, int mode) {
    return printchecked("\nprintor(): illegal mode %d\n", buffer, item, mode);
}
char *printnot(char *buffer, Item *item, int mode) {
    return printchecked("\nprintnot(): illegal mode %d\n", buffer, item, mode);
}
char *printactionitem(char *buffer, Item *list, int mode) { return write(emitactions, buffer, list, mode); }

char *item2string(Item *item, int mode) { return tostring(emit, item, mode); }
char *action2string(Item *list, int mode) { return tostring(emitactions, list, mode); }

char *printlabelparts(Item *event, Item *cond, Item *actions) {
    int n = itemlength(event, 0);
    if (cond) n += itemlength(cond, 0) + 2;
    if (actions) n += actionitemlength(actions, 0) + 1;
    if (n == 0) return emptylabel;
    char *s = static_cast<char *>(Malloc("labels", n + 1, __LINE__));
    if (!s) return nullptr;
    char *p = printitem(s, event, 0);
    if (cond) {
        *p++ = '[';
        p = printitem(p, cond, 0);
        *p++ = ']';
    }
    if (actions) {
        *p++ = '/';
        p = printactionitem(p, actions, 0);
    }
    *p = '\0';
    return s;
}

Item *copyitemnorek(Item *item) {
    if (!item) return nullptr;
    Item *c = makeitem(item->type, item->subtype);
    if (!c) return nullptr;
    if (item->text) c->text = internal_strmove2(item->text, "labels");
    c->ref = item->ref;
    return c;
}

Item *copyitem(Item *item) {
    Item *first = nullptr;
    Item **tail = &first;
    for (Item *it = item; it; it = it->next) {
        Item *c = copyitemnorek(it);
        if (!c) break;
        c->son = copyitem(it->son);
        *tail = c;
        tail = &c->next;
    }
    return first;
}

void printbuggyitems(Item *item, int depth) {
    if (!item) {
        errprintf("printbuggyitems(NULL,%d)\n", depth);
        return;
    }
    for (Item *it = item; it; it = it->next) {
        for (int i = 0; i < depth; i++) errprintf("\t");
        switch (it->type) {
        case IT_AND:
            errprintf("AND\n");
            break;
        case IT_OR:
            errprintf("OR\n");
            break;
        case IT_NOT:
            errprintf("NOT\n");
            break;
        case IT_BASIC:
            errprintf("BASIC (%d) (%s)\n", it->subtype, it->text ? it->text : "no label");
            if (it->subtype == 0) errprintf("\n@@@@@@@ NO SUBTYPE @@@@@@@\n\n");
            break;
        default:
            errprintf("???\n");
        }
        if (it->son) printbuggyitems(it->son, depth + 1);
    }
}

// A line is cut at the first blank or "/" from its 21st character on; the
// blank is dropped, the "/" begins the next line.
char *trimtranslabel(Transition *trans) {
    if (!trans || (!trans->event && !trans->cond && !trans->action)) return nullptr;
    char *label = printlabelparts(trans->event, trans->cond, trans->action);
    if (!label) return nullptr;
    size_t len = strlen(label);
    size_t slashes = 0;
    for (const char *c = label; *c; c++) slashes += *c == '/';
    char *out = static_cast<char *>(Malloc("labels", len + slashes + 101, __LINE__));
    if (out) {
        char *p = out;
        int pos = 0;
        for (const char *c = label; *c; c++) {
            pos++;
            bool blank = strchr(" \t\n\v\f\r", *c) != nullptr;
            if (pos >= 21 && (blank || *c == '/')) {
                *p++ = '\n';
                pos = 0;
                if (blank) continue;
                pos = 1;
            }
            *p++ = *c;
        }
        *p = '\0';
    }
    if (label != emptylabel) Free("labels", &label, __LINE__);
    return out;
}
