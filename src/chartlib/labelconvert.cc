// Label conversion: the entry points the chart reader calls for each label
// text.  Each starts from an empty semantic stack; a label that leaves more
// than one item on it is refused.
#include <cstring>

#include "chartlib/alloc.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/item.h"
#include "chartlib/labelparse.h"

static void emptystack(void) {
    labelstack = nullptr;
    labelcnt = -1;
}

static void startlabel(void) {
    emptystack();
    eitem = citem = aitem = nullptr;
}

// Parses text as a label; false when items are left over.
static bool convertlabel(const char *text) {
    startlabel();
    parselabel(text);
    return labelcnt <= 0;
}

int convertarrowlabel(Arrow *arrow, const char *text) {
    if (!arrow || !text) return 0;
    if (!convertlabel(text)) return 2;
    arrow->event = eitem;
    arrow->cond = citem;
    arrow->action = aitem;
    return 0;
}

int convertstaticreaction(State *state) {
    if (!state) return 0;
    emptystack();
    state->statreacts = parsesr(state->srtext);
    if (state->statreacts) return 1;
    errprintf("\nconvertstaticreaction(%s): cannot convert\n", state->name);
    return 0;
}

Item *convertcondition(const char *text) {
    if (!text) {
        if (labeldebug) errprintf("convertcondition(NULL)\n");
        return nullptr;
    }
    if (labeldebug) errprintf("convertcondition(%s)\n", text);
    startlabel();
    size_t len = strlen(text);
    char *wrapped = static_cast<char *>(Malloc("convertcondition", len + 3, __LINE__));
    if (wrapped) {
        wrapped[0] = '[';
        memcpy(wrapped + 1, text, len);
        wrapped[len + 1] = ']';
        wrapped[len + 2] = '\0';
        parselabel(wrapped);
        Free("convertcondition", &wrapped, __LINE__);
    } else {
        errprintf("\nconvertcondition(): out of memory\n");
    }
    if (eitem) errprintf("\nconvertcondition(): eitem=%p\n", (void *)eitem);
    if (aitem) errprintf("\nconvertcondition(): aitem=%p\n", (void *)aitem);
    if (labelstack) errprintf("\nconvertcondition(): labelstack=%p\n", (void *)labelstack);
    return labelcnt <= 0 ? citem : nullptr;
}

Item *convertevent(const char *text) {
    if (!text || !convertlabel(text)) return nullptr;
    return eitem;
}

Item *convertaction(const char *text) {
    if (!text || !convertlabel(text)) return nullptr;
    return aitem;
}

char *rawconvertlabel(const char *text) {
    if (!text || !convertlabel(text)) return nullptr;
    return printlabelparts(eitem, citem, aitem);
}
