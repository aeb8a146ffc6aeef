/*
 * Sends messages to a replaceable stream or to handlers installed by the host, and ends the
 * process through a replaceable exit hook. errprintf looks the stream up at each call, so a change
 * of errfile takes effect at once. ErrorManagerInterface falls back to that stream only when
 * neither handler is set.
 */
#include "chartlib/error.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chartlib/alloc.h"

FILE *errfile = nullptr;
int verbose = 0;
void (*chart_exit)(int status) = exit;
CorvelErrorHandler CORVEL_ErrorManagerPtr = nullptr;
TesselErrorHandler Tessel_ErrorManagerPtr = nullptr;

void chart_die(int status) {
    fflush(nullptr);
    chart_exit(status);
    abort();  // a hook that returned
}

FILE *errstream(void) { return errfile ? errfile : stderr; }

void errprintf(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vfprintf(errstream(), fmt, ap);
    va_end(ap);
}

namespace {

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// The first pass only measures and uses up ap, so the second, writing pass needs the copy ap2. A
// negative length gives an empty string.
std::string format(const char *fmt, ...) {
    va_list ap, ap2;
    va_start(ap, fmt);
    va_copy(ap2, ap);
    int n = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string s(n > 0 ? n : 0, '\0');
    if (n > 0) vsnprintf(&s[0], n + 1, fmt, ap2);
    va_end(ap2);
    return s;
}

}  // namespace

// Both handlers run if both are set. The first gets only errnum and extra, which may be null; the
// second gets the built message, such as "clone:12, error 5: text" between newlines.
void ErrorManagerInterface(const char *module, int line, int errnum, const char *text,
                           const char *extra) {
    bool handled = false;
    if (!module) module = "";
    if (!text) text = "";
    if (CORVEL_ErrorManagerPtr) {
        CORVEL_ErrorManagerPtr(errnum, 0, 0, 0, extra, 3);
        handled = true;
    }
    std::string msg = format("\n%s:%d", module, line);
    if (errnum != 0) msg += format(", error %d", errnum);
    msg += format(": %s\n", text);
    if (extra) msg += format("%s\n", extra);
    if (Tessel_ErrorManagerPtr) {
        // The handler gets the whole message, however long.
        size_t room = msg.size() + 1 > 1024 ? msg.size() + 1 : 1024;
        char *buf = static_cast<char *>(Malloc("error", room, __LINE__));
        if (buf) {
            memcpy(buf, msg.c_str(), msg.size() + 1);
            Tessel_ErrorManagerPtr(buf);
            Free("error", &buf, __LINE__);
        } else {
            Tessel_ErrorManagerPtr("Error: can't malloc() in ErrorManagerInterface()\n");
        }
        handled = true;
    }
    if (!handled) fputs(msg.c_str(), errstream());
}
