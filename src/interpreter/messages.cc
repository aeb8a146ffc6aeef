/*
 * Sets and reads data items by name from text messages, and sends a delete notice through a pipe.
 * An update message is cut into name and value pairs, and each pair goes through the setters, so
 * its value stays pending until the update phase. A request looks at the pending value before the
 * current one. siExit stands apart from both and shares only the descriptor in siOutFifo between
 * its calls.
 */
#include "interpreter/messages.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "chartlib/activity.h"
#include "chartlib/chart.h"
#include "chartlib/error.h"
#include "chartlib/search.h"
#include "interpreter/setters.h"
#include "interpreter/trace.h"

char *siOutFifoName = nullptr;
int siOutFifo = -1;

static void applyitem(Dataitem *d, const char *value) {
    switch (d->kind) {
    case DK_CONDITION:
        siSetCondition(d, static_cast<char>(strtol(value, nullptr, 10)));
        break;
    case DK_EVENT:
        siGenerate(d);
        break;
    case DK_INTEGER:
        siSetInteger(d, static_cast<int32_t>(strtol(value, nullptr, 10)));
        break;
    case DK_REAL:
        siSetDouble(d, strtod(value, nullptr));
        break;
    case DK_STRING:
        siSetString(d, value);
        break;
    default:
        break;
    }
}

// For "a=1#b=2" the first pass sets a to 1 and moves on to "b=2"; the second finds no "#", so next
// points at the closing zero and the loop ends. The message must be writable memory. An unknown
// name ends the whole message, but the pairs before it stay applied.
void _siHandleFifoUpdateMsg(Chart *chart, char *message) {
    if (!chart || !message) return;
    char *p = message;
    while (*p) {
        // A name ends only at "=" or at the end; a value at "#" or at the end.
        char *name = p;
        char *eq = strchr(name, '=');
        char *value, *next;
        if (eq) {
            *eq = '\0';
            value = eq + 1;
            char *hash = strchr(value, '#');
            if (hash) {
                *hash = '\0';
                next = hash + 1;
            } else {
                next = value + strlen(value);
            }
        } else {
            // This lets a bare name generate an event, since applyitem does not look at the value
            // for that kind.
            value = name + strlen(name);  // the empty text
            next = value;
        }
        errprintf("\nsiHandleFifoUpdateMsg(): attempt to set %s to %s\n", name, value);
        Dataitem *d = search_dataitem(chart, name);
        if (!d) {
            errprintf("\nsiHandleFifoUpdateMsg(): var %s not found\n", name);
            return;
        }
        applyitem(d, value);
        errprintf("successful\n");
        p = next;
    }
}

// A number as text; the room holds "%f" of the largest double.
template <class T>
static std::string number(const char *fmt, T value) {
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // makes 317 characters and the closing zero.
    char buf[400];
    snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

// The value as text, the pending one when it is set.
static std::string reply(Dataitem *d) {
    switch (d->kind) {
    case DK_CONDITION:
        return number("%d", d->pvalue.b ? d->pvalue.b : d->value.b);
    case DK_INTEGER:
        return number("%d", d->pvalue.i ? d->pvalue.i : d->value.i);
    case DK_REAL:
        return number("%f", d->pvalue.d != 0.0 ? d->pvalue.d : d->value.d);
    case DK_STRING:
        return d->pvalue.s ? d->pvalue.s : d->value.s ? d->value.s : "";
    default:
        errprintf("\nsiHandleFifoRequestMsg(): unexpected dataitem type for %s\n",
                  siStr(d->name));
        return "";
    }
}

// A null chart, a null name and an unknown item give a copy of the empty text, so the caller frees
// the result in these cases too.
char *_siHandleFifoRequestMsg(Chart *chart, const char *name) {
    std::string text;
    Dataitem *d = chart && name ? search_dataitem(chart, name) : nullptr;
    if (d)
        text = reply(d);
    else if (chart)
        errprintf("\nsiHandleFifoRequestMsg(): dataitem %s not found\n", siStr(name));
    printf("get-value : %s", text.c_str());
    return strdup(text.c_str());
}

char *_siHandleFifoNewRequestMsg(Chart *chart, const char *name) {
    return _siHandleFifoRequestMsg(chart, name);
}

int siExit(void) {
    if (!siOutFifoName) {
        ErrorManagerInterface("interpret", __LINE__, 0,
                              "siHandleFifoRequestMsg(): siOutFifoName unset\n", nullptr);
        return 1;
    }
    if (siOutFifo < 0) {
        // The descriptor is kept for later calls. Opening a FIFO for writing only blocks until
        // some process has it open for reading.
        siOutFifo = open(siOutFifoName, O_WRONLY);
        if (siOutFifo < 0) {
            errprintf("%s: %s\n", "\nsiHandleFifoRequestMsg(): can't open out fifo",
                      strerror(errno));
            return 1;
        }
    }
    int32_t notice[2] = {6, 0};  // the delete code, no argument
    if (write(siOutFifo, notice, sizeof notice) < static_cast<ssize_t>(sizeof notice))
        errprintf("\nsiHandleFifoRequestMsg(): write to out fifo failed\nError: %s\n",
                  strerror(errno));
    errprintf("\nsiHandleFifoRequestMsg(): sent delete message\n");
    return 0;
}
