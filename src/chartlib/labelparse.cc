// Label parser entry points: one label or a ";;"-separated static-reaction
// text is parsed from its own scanner input while the caller's input is kept.
#include "chartlib/labelparse.h"

#include <cstdlib>

#include "chartlib/alloc.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/item.h"
#include "chartlib/labelscan.h"

const char *yyfilename = nullptr;
StaticReaction *thissr = nullptr;
std::string DynErrMsg;

void charterror(const char *message) {
    const char *token = charttext ? charttext : "";
    const char *what = yyfilename ? yyfilename : "";
    int len = snprintf(nullptr, 0, "%s before or at '%s' in line %d while reading %s\n", message,
                       token, chartlineno, what);
    DynErrMsg.assign(len > 0 ? len : 0, '\0');
    snprintf(&DynErrMsg[0], DynErrMsg.size() + 1,
             "%s before or at '%s' in line %d while reading %s\n", message, token, chartlineno,
             what);
    ErrorManagerInterface("chart.tab", 222, 0, "YACC Error:", DynErrMsg.c_str());
    fflush(nullptr);
    exit(1);
}

void add_sr(void) {
    StaticReaction *sr = newstatreact();
    if (!sr) return;
    sr->event = eitem;
    sr->cond = citem;
    sr->action = labelstack;
    if (labelstack) labelstack->stack = nullptr;
    eitem = citem = nullptr;
    labelstack = nullptr;
    labelcnt = -1;
    sr->next = thissr;
    thissr = sr;
}

// Parses text as what (for the error message); the scanner input and
// yyfilename of the caller survive the call.
static void parsetext(const char *text, const char *what, const char *caller) {
    const char *keptname = yyfilename;
    thissr = nullptr;
    startitemdepths();
    chartlineno = 1;
    yyfilename = what;
    yy_buffer_state *kept = chartgetyybuf();
    yy_buffer_state *input = chartswitch2label(text);
    if (labeldebug) errprintf("%s(%s)\n", caller, text);
    chartparse();
    if (labeldebug) errprintf("~%s()\n\n", caller);
    chartdroplabel(input);
    chartswitch2buffer(kept);
    yyfilename = keptname;
}

void parselabel(const char *text) {
    if (!text) {
        if (labeldebug) errprintf("parselabel(NULL)\n\n");
        return;
    }
    parsetext(text, "label", "parselabel");
    if (!thissr) return;
    StaticReaction *head = thissr;
    eitem = head->event;
    citem = head->cond;
    aitem = head->action;
    if (head->next) errprintf("thissr->next=%p\n", (void *)head->next);
    thissr = head->next;
    Free("parselabel", &head, __LINE__);
}

StaticReaction *parsesr(const char *text) {
    if (!text) {
        if (labeldebug) errprintf("parsesr(NULL)\n\n");
        return nullptr;
    }
    parsetext(text, "static reaction", "parsesr");
    return thissr;
}
