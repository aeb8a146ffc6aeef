/*
 * Computes the value of a label tree by walking its items recursively. siEvalEvents and
 * siEvalConditions both hand their inner nodes to logical(), passing themselves as the callback,
 * and resolve basic items by subtype. Comparisons go from siEvalConditions through compare() to
 * comparesign(), which calls the integer evaluator for an integer left side. A tree that cannot be
 * evaluated counts as false, 0 or null, in many cases after a message, so callers cannot tell a
 * failure from a real 0. No state is kept between calls.
 */
#include "interpreter/eval.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "chartlib/activity.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/files.h"
#include "chartlib/item.h"
#include "interpreter/trace.h"

// ref is an untyped link, so this cast is right only for items whose subtype refers to a data
// item.
static Dataitem *dataref(Item *item) { return static_cast<Dataitem *>(item->ref); }

// Gives exactly 0 or 1, whatever the position of the bit, so that logical() can combine the result
// bitwise. An item without a link counts as false.
static int actstatus(Item *item, int bit) {
    auto *act = static_cast<Activity *>(item->ref);
    return act && (act->status & bit) ? 1 : 0;
}

static int statestatus(Item *item, int bit) {
    auto *st = static_cast<State *>(item->ref);
    return st && (st->status & bit) ? 1 : 0;
}

// tr(C) and fs(C): the change flags of the last update.
static int condchange(Item *item, int flag, const char *nocondmsg) {
    Dataitem *d = dataref(item);
    // An item without a link is false and gives no message.
    if (!d) return 0;
    if (d->kind != DK_CONDITION) {
        // The message is used as a format and must hold one %s for the name.
        errprintf(nocondmsg, siStr(d->name));
        return 0;
    }
    return d->changed & flag ? 1 : 0;
}

// AND, OR and NOT over truth values, combined bitwise; every operand is
// evaluated, also after one decided the result.
static int logical(Item *item, int (*eval)(Item *), const char *badtype) {
    int r;
    switch (item->type) {
    case IT_AND:
        // Starting from 1 means that & keeps the lowest bit alone, so operands should yield 0 or
        // 1: 1 & 2 would be 0. An AND without operands is true, an OR without operands false.
        r = 1;
        for (Item *op = item->son; op; op = op->next) r &= eval(op);
        return r;
    case IT_OR:
        r = 0;
        for (Item *op = item->son; op; op = op->next) r |= eval(op);
        return r;
    case IT_NOT:
        // Looks at the first son only. A missing son evaluates to 0, so the NOT is then true.
        return eval(item->son) == 0 ? 1 : 0;
    default:
        errprintf(badtype, item->type);
        return 0;
    }
}

// Events last one step: the tests below read the bits and flags of the last update. A null tree is
// false; a caller that wants an empty label to count as true must test for it first.
int siEvalEvents(Item *item) {
    if (!item) return 0;
    if (item->type != IT_BASIC)
        return logical(item, siEvalEvents, "\nsiEvalEvents(): unknown type %d\n");
    switch (item->subtype) {
    case IST_IDENT: {
        Dataitem *d = dataref(item);
        if (!d) return 0;
        if (d->kind != DK_EVENT) {
            errprintf("\nsiEvalEvents(%s): not an event\n", siStr(d->name));
            return 0;
        }
        return d->value.b;
    }
    case IST_ST_EVE:
        return actstatus(item, SB_ENTERED);
    case IST_SP_EVE:
        return actstatus(item, SB_EXITED);
    case IST_EX_EVE:
        return statestatus(item, SB_EXITED);
    case IST_EN_EVE:
        return statestatus(item, SB_ENTERED);
    case IST_TR_EVE:
        return condchange(item, DC_BECAME_TRUE, "\nsiEvalEvents(): tr(%s) for non-condition\n");
    case IST_FS_EVE:
        return condchange(item, DC_BECAME_FALSE, "\nsiEvalEvents(): fs(%s) for non-condition\n");
    case IST_ENTERING:
    case IST_EXITING:
        return 0;  // these take effect in the update phase
    default:
        errprintf("\nsiEvalEvents(): unknown subtype %d\n", item->subtype);
        return 0;
    }
}

// Messages of one comparison operator.
struct CompareMsgs {
    const char *illegal;  // null: no message
    const char *leftnotdata;
    // A format with one %s for the text of the left item.
    const char *leftlink;
    const char *noright;
    // A format with one %d for the kind of the left data item.
    const char *badtype;
    // A format with one %s for the text of the right item.
    const char *rightlink;
    const char *notstring;
};

// The three tables are filled by position, so a new field in CompareMsgs must be added at the same
// place in each of them.
static const CompareMsgs ltmsgs = {
    "\nsiEvaluateCondition(): illegal LT expression\n",
    "\nsiEvaluateCondition(): left part is not a data item in LT expression\n",
    "\nsiEvaluateCondition(): missing argument link for dataitem %s in LT expression\n",
    "\nsiEvaluateCondition(): missing right part in LT expression\n",
    "\nsiEvaluateConditions(): unsupported expression type %d in LT expression\n",
    "\nsiEvaluateConditions(): missing argument link for dataitem %s in LT expression\n",
    "\nsiEvaluateConditions(): not a string dataitem in LT expression\n",
};
static const CompareMsgs eqmsgs = {
    "\nsiEvaluateCondition(): illegal EQUAL expression\n",
    "\nsiEvaluateCondition(): left part is not a data item in EQUAL expression\n",
    "\nsiEvaluateCondition(): missing argument link for dataitem %s in EQUAL expression\n",
    "\nsiEvaluateCondition(): missing right part in EQUAL expression\n",
    "\nsiEvaluateConditions(): unsupported expression type %d in EUQAL expression\n",
    "\nsiEvaluateConditions(): missing argument link for dataitem %s in EQUAL expression\n",
    "\nsiEvaluateConditions(): not a string dataitem in EQUAL expression\n",
};
static const CompareMsgs gtmsgs = {
    nullptr,
    "\nsiEvaluateCondition(): left part is not a data item in GT expression\n",
    "\nsiEvaluateCondition(): missing argument link for dataitem %s in GT expression\n",
    "\nsiEvaluateCondition(): missing right part in GT expression\n",
    "\nsiEvaluateConditions(): unsupported expression type %d in GT expression\n",
    "\nsiEvaluateConditions(): missing argument link for dataitem %s in GT expression\n",
    "\nsiEvaluateConditions(): not a string dataitem in GT expression\n",
};
static const char stringcmpmsg[] =
    "\nsiEvaluateConditions(): unsupported expression in string comparision expression\n";

static bool isident(const Item *item) {
    return item->type == IT_BASIC && item->subtype == IST_IDENT;
}

// Sign of the comparison of L with R, or 0 with *ok false when it cannot be
// made (after its message).
static int comparesign(Item *left, Item *right, const CompareMsgs &m, bool *ok) {
    *ok = false;
    // The link is not tested here; compare() has already made sure that it is set.
    Dataitem *l = dataref(left);
    if (l->kind == DK_INTEGER) {
        // The right side may be a whole arithmetic tree. Comparing a and b directly avoids the
        // overflow that a - b could cause, for example with 2147483647 and -1.
        int32_t a = l->value.i, b = siEvaluateIntegerExpression(right);
        *ok = true;
        return a < b ? -1 : a > b ? 1 : 0;
    }
    // Only integer and string data items can stand on the left; other kinds end here with a
    // message.
    if (l->kind != DK_STRING) {
        errprintf(m.badtype, l->kind);
        return 0;
    }
    if (right->type != IT_BASIC) {
        errprintf("%s", stringcmpmsg);
        return 0;
    }
    // Points into the item or the data item without copying, so there is nothing to free.
    const char *rtext;
    if (right->subtype == IST_STRING) {
        rtext = right->text;
    } else if (right->subtype == IST_IDENT) {
        Dataitem *r = dataref(right);
        if (!r) {
            errprintf(m.rightlink, siStr(right->text));
            return 0;
        }
        if (r->kind != DK_STRING) {
            errprintf("%s", m.notstring);
            return 0;
        }
        rtext = r->value.s;
    } else {
        errprintf("%s", stringcmpmsg);
        return 0;
    }
    if (!l->value.s || !rtext) return 0;  // an unset text compares as false
    *ok = true;
    // strcmp may return any positive or negative number, so callers may rely on the sign but not
    // on the size.
    return strcmp(l->value.s, rtext);
}

static int compare(Item *item) {
    // Any subtype other than IST_LT and IST_EQ is treated as greater-than, here and in the switch
    // below. siEvalConditions passes just these three.
    const CompareMsgs &m =
        item->subtype == IST_LT ? ltmsgs : item->subtype == IST_EQ ? eqmsgs : gtmsgs;
    Item *left = item->son;
    if (!left) {
        if (m.illegal) errprintf("%s", m.illegal);
        return 0;
    }
    if (!isident(left)) {
        errprintf("%s", m.leftnotdata);
        return 0;
    }
    if (!left->ref) {
        errprintf(m.leftlink, siStr(left->text));
        return 0;
    }
    Item *right = left->next;
    if (!right) {
        errprintf("%s", m.noright);
        return 0;
    }
    bool ok;
    int sign = comparesign(left, right, m, &ok);
    // Needed because a failed comparison also returns sign 0, which would otherwise make an EQUAL
    // expression true.
    if (!ok) return 0;
    switch (item->subtype) {
    case IST_LT:
        return sign < 0;
    case IST_EQ:
        return sign == 0;
    default:
        return sign > 0;
    }
}

int siEvalConditions(Item *item) {
    if (!item) return 0;
    if (item->type != IT_BASIC)
        return logical(item, siEvalConditions, "\nsiEvalConditions(): unknown type %d\n");
    switch (item->subtype) {
    case IST_IDENT: {
        Dataitem *d = dataref(item);
        if (!d) return 0;
        if (d->kind != DK_CONDITION) {
            errprintf("\nsiEvalConditions(%s): not a condition\n", siStr(d->name));
            return 0;
        }
        // The byte is read as signed, so a stored 255 gives -1. That still counts as true in an
        // AND, since 1 & -1 is 1.
        return static_cast<signed char>(d->value.b);
    }
    case IST_IN_CON:
        return statestatus(item, SB_ACTIVE);
    case IST_AC_CON:
        // Tested here just for the message; actstatus() would give 0 for the missing link anyway.
        if (!item->ref) {
            errprintf("\nsiEvalConditions(): missing argument link for ac(%s)\n",
                      siStr(item->text));
            return 0;
        }
        return actstatus(item, SB_ACTIVE);
    case IST_LT:
    case IST_EQ:
    case IST_GT:
        return compare(item);
    default:
        errprintf("\nsiEvalConditions(): unknown subtype %d\n", item->subtype);
        return 0;
    }
}

// 32-bit arithmetic that wraps instead of overflowing.
static int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// One operand is widened before each operation, so the 64-bit result is exact; even the largest
// product, 2 to the power 62, fits. 100000 * 100000 gives 10000000000, which wraps to 1410065408.
static int32_t arith(int subtype, int32_t a, int32_t b) {
    switch (subtype) {
    case IST_PLUS:
        return wrap(int64_t(a) + b);
    case IST_MINUS:
        return wrap(int64_t(a) - b);
    case IST_MULTIPLY:
        return wrap(int64_t(a) * b);
    // Stands for IST_DIVIDE. The quotient is cut towards zero, so -7 / 2 gives -3.
    default:
        if (b == 0) {
            errprintf("\nsiEvaluateIntegerExpression(): division by zero\n");
            return 0;
        }
        return wrap(int64_t(a) / b);  // INT32_MIN / -1 wraps to INT32_MIN
    }
}

static const char *opname(int subtype) {
    switch (subtype) {
    case IST_PLUS:
        return "PLUS";
    case IST_MINUS:
        return "MINUS";
    case IST_MULTIPLY:
        return "MULTIPLY";
    default:
        return "DIVIDE";
    }
}

// Recurses through the operands of arithmetic items. Each failing operand counts as 0 and the
// surrounding expression is still computed: 5 plus an unlinked data item gives 5.
int32_t siEvaluateIntegerExpression(Item *item) {
    if (!item) return 0;
    if (item->type != IT_BASIC) {
        errprintf("\nsiEvaluateIntegerExpression(): nonbasic item ignored\n");
        return 0;
    }
    switch (item->subtype) {
    case IST_IDENT: {
        Dataitem *d = dataref(item);
        if (!d) {
            errprintf("\nsiEvaluateIntegerExpression(): argument link missing for dataitem %s\n",
                      siStr(item->text));
            return 0;
        }
        if (d->kind != DK_INTEGER) {
            errprintf("\nsiEvaluateIntegerExpression(): wrong type for dataitem %s\n",
                      siStr(item->text));
            return 0;
        }
        return d->value.i;
    }
    case IST_INTEGER:
        // strtoll stops at the first character that is not a digit and limits values beyond 64
        // bits; wrap() then cuts the result to 32 bits.
        return item->text ? wrap(strtoll(item->text, nullptr, 10)) : 0;
    case IST_PLUS:
    case IST_MINUS:
    case IST_MULTIPLY:
    case IST_DIVIDE: {
        // The operands are the first son and its next sibling. Further siblings are ignored.
        Item *left = item->son;
        if (!left) {
            errprintf("\nsiEvaluateIntegerExpression(): first argument missing in %s expression\n",
                      opname(item->subtype));
            // Yields 0 for every operator; for a division the zero check in arith() adds a second
            // message.
            return arith(item->subtype, 0, 0);
        }
        int32_t a = siEvaluateIntegerExpression(left), b = 0;
        // A missing right side leaves b at 0, so PLUS returns the left value while DIVIDE reports
        // a division by zero.
        if (left->next)
            b = siEvaluateIntegerExpression(left->next);
        else
            errprintf("\nsiEvaluateIntegerExpression(): second argument missing in %s expression\n",
                      opname(item->subtype));
        return arith(item->subtype, a, b);
    }
    case IST_NEG:
        if (!item->son) {
            errprintf("\nsiEvaluateIntegerExpression(): argument missing in NEG expression\n");
            return 0;
        }
        // Negated in 64 bits, because -2147483648 has no positive 32-bit counterpart; it wraps
        // back to itself.
        return wrap(-int64_t(siEvaluateIntegerExpression(item->son)));
    default:
        errprintf("\nsiEvaluateIntegerExpression(): unknown subtype %d\n", item->subtype);
        return 0;
    }
}

// Handles a literal or a single string data item; there are no string operators. The result is a
// copy, so it stays valid when the data item changes later.
char *siEvaluateStringExpression(Item *item) {
    if (!item) return nullptr;
    if (item->type != IT_BASIC) {
        errprintf("\nsiEvaluateStringExpression(): nonbasic item ignored\n");
        return nullptr;
    }
    switch (item->subtype) {
    case IST_STRING:
        return internal_strmove2(siStr(item->text), "interpret");
    case IST_IDENT: {
        Dataitem *d = dataref(item);
        if (!d) {
            errprintf("\nsiEvaluateStringExpression(): missing argument link for dataitem %s\n",
                      siStr(item->text));
            return nullptr;
        }
        if (d->kind != DK_STRING) {
            errprintf("\nsiEvaluateStringExpression(): non-string dataitem\n");
            return nullptr;
        }
        return internal_strmove2(siStr(d->value.s), "interpret");
    }
    default:
        errprintf("\nsiEvaluateStringExpression(): unknown subtype %d\n", item->subtype);
        return nullptr;
    }
}
