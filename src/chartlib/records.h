// Shared by the record units: allocation and release of records and texts.
#pragma once

#include "chartlib/alloc.h"
#include "chartlib/error.h"
#include "chartlib/item.h"

// A record from the allocator with the tag "structs", filled by its init
// function; null after the constructor's own out-of-memory message.
template <class T>
T *recnew(void (*init)(T *), const char *oommsg, int line) {
    T *r = static_cast<T *>(Malloc("structs", sizeof(T), line));
    if (!r) {
        errprintf("%s", oommsg);
        return nullptr;
    }
    init(r);
    return r;
}

// Releases an owned field; an absent one is skipped, so that bookkeeping
// mode does not count a NULL release.
template <class T>
inline void recfree(T *&p, int line) {
    if (p) Free("free", &p, line);
}

// Releases an owned list or tree through its destructor, when present.
template <class T>
inline void freechain(T *p, void (*release)(T *)) {
    if (p) release(p);
}

inline void freetree(Item *t) {
    if (t) FreeItem(t);
}
