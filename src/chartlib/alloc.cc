// Tagged allocator.  Bookkeeping blocks are laid out as
//   [MemHeader | padding | leading guard][data][trailing guard]
// with the leading guard right before the data and the header padded so the
// data keeps the system heap's alignment.  Released blocks are poisoned and
// kept, never handed back, so a second release can still be recognised.
// Every block handed out in bookkeeping mode is also entered in an address
// index, so a pointer the allocator never saw is rejected without reading
// the memory in front of it.
#include "chartlib/alloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "chartlib/error.h"

int memdebug = 0;
int statistics = 0;
int freedebug = 0;

long memcnt = 0;
long maxmemusage = 0;
int mems = 0;
int frees = 0;
int badfrees = 0;

MemHeader **memory = nullptr;
int maxmem = 0;

namespace {

const size_t kAlign = alignof(std::max_align_t);
// Bytes in front of the data: header, padding, leading guard.
const size_t kLead = (sizeof(MemHeader) + MEM_GUARD + kAlign - 1) / kAlign * kAlign;
const char kLeadGuard = '#';
const char kTrailGuard = 0x40;
const char kPoison = '!';

// Data address -> header of every block handed out in bookkeeping mode,
// live or released.  Never destroyed: Free may run from exit handlers.
std::unordered_map<const void *, MemHeader *> &blocks() {
    static auto *index = new std::unordered_map<const void *, MemHeader *>;
    return *index;
}

bool bookkeeping() { return memdebug || statistics || freedebug; }

bool functiontag(const char *tag) {
    size_t n = strlen(tag);
    return n > 0 && tag[n - 1] == ')';
}

const char *safetag(const char *tag) { return tag ? tag : "(null)"; }

unsigned char *dataof(MemHeader *h) { return reinterpret_cast<unsigned char *>(h) + kLead; }

MemHeader *lookup(const void *data) {
    auto &idx = blocks();
    if (idx.empty()) return nullptr;
    auto it = idx.find(data);
    return it == idx.end() ? nullptr : it->second;
}

// Reports every guard byte of one block that lost its value.
void checkblock(MemHeader *h) {
    if (!h->guarded) return;
    unsigned char *data = dataof(h);
    unsigned char *lead = data - MEM_GUARD;
    unsigned char *trail = data + h->size;
    for (int b = MEM_GUARD; b >= 1; b--)
        if (lead[b - 1] != (unsigned char)kLeadGuard)
            errprintf("\n####Memory before %p trashed, byte %d [allocated in file %s, line %d]####\n",
                      (void *)data, b, h->tag, h->line);
    for (int b = MEM_GUARD; b >= 1; b--)
        if (trail[b - 1] != (unsigned char)kTrailGuard)
            errprintf("\n####Memory after %p trashed, byte %d [allocated in file %s, line %d]####\n",
                      (void *)data, b, h->tag, h->line);
}

void tablegrow() {
    if (!memory) {
        errprintf("\nMalloc(): initializing memlist for %d elements\n", MEM_TABLE_INIT);
        memory = static_cast<MemHeader **>(calloc(MEM_TABLE_INIT, sizeof(MemHeader *)));
        if (!memory) {
            errprintf("\nMalloc(): can't malloc() memlist, aborting\n");
            chart_die(1);
        }
        maxmem = MEM_TABLE_INIT;
    } else if (mems >= maxmem) {
        int slots = maxmem + MEM_TABLE_STEP;
        errprintf("\nMalloc(): increasing memlist by %d, now %d\n", MEM_TABLE_STEP, slots);
        auto *grown = static_cast<MemHeader **>(realloc(memory, slots * sizeof(MemHeader *)));
        if (!grown) {
            errprintf("\nMalloc(): can't realloc() memlist, aborting\n");
            chart_die(1);
        }
        memset(grown + maxmem, 0, MEM_TABLE_STEP * sizeof(MemHeader *));
        memory = grown;
        maxmem = slots;
    }
}

void *bookmalloc(const char *tag, size_t size, int line) {
    memcnt += (long)size;
    if (memcnt > maxmemusage) maxmemusage = memcnt;
    tablegrow();
    if (memdebug == 2) {
        errprintf("malloc(%d) [total %ld] ", (int)size, memcnt);
        if (functiontag(tag))
            errprintf("by %s line %d", tag, line);
        else
            errprintf("in subsystem %s line %d", tag, line);
        errprintf("[checking memory...");
    }
    if (memdebug) checkmem();
    if (memdebug == 2) errprintf("done]");
    auto *h = static_cast<MemHeader *>(malloc(kLead + size + MEM_GUARD));
    if (memdebug == 2) errprintf(" = %p\n", h ? (void *)dataof(h) : nullptr);
    if (!h) return nullptr;
    h->size = (int)size;
    h->line = line;
    h->tag = strdup(tag);
    h->id = MEM_LIVE;
    h->slot = mems;
    h->guarded = memdebug != 0;
    unsigned char *data = dataof(h);
    if (h->guarded) {
        memset(data - MEM_GUARD, kLeadGuard, MEM_GUARD);
        memset(data + size, kTrailGuard, MEM_GUARD);
    }
    memory[mems++] = h;
    blocks()[data] = h;
    return data;
}

// Clears the block's table entry; a released block's entry is never reused.
void untable(MemHeader *h) {
    if (h->slot >= 0 && h->slot < maxmem && memory[h->slot] == h) memory[h->slot] = nullptr;
}

void badfree(const char *what, void *p, const char *tag, int line, int id) {
    errprintf(what, p, line, tag, id);
    badfrees++;
}

}  // namespace

void *Malloc(const char *tag, size_t size, int line) {
    if (size == 0) {
        errprintf("\nMalloc(): size 0 ignored\n");
        return nullptr;
    }
    if (size > (size_t)INT32_MAX - 3) return nullptr;  // the header holds 32 bits
    size = (size + 3) & ~(size_t)3;
    if (!bookkeeping()) return malloc(size);
    return bookmalloc(safetag(tag), size, line);
}

void Free(const char *tag, void *pp, int line) {
    frees++;
    if (!bookkeeping()) return;
    tag = safetag(tag);
    void *p = pp ? *static_cast<void **>(pp) : nullptr;
    if (!p) {
        errprintf("\nFree(): free NULL pointer, file %s, line %d\n", tag, line);
        badfrees++;
        return;
    }
    MemHeader *h = lookup(p);
    if (!h) {
        // Not ours (or taken in plain mode): nothing in front of it is read.
        badfree("\nFree(): [ignored] attempt to free alien memory at %p, line %d of %s [id=%4x]\n", p, tag,
                line, 0);
        return;
    }
    if (h->id == MEM_FREED) {
        badfree("\nFree(): [ignored] attempt to free already freed memory at %p, line %d of %s [id=%4x]\n",
                p, tag, line, h->id);
        return;
    }
    if (h->id != MEM_LIVE) {
        badfree("\nFree(): [ignored] attempt to free alien memory at %p, line %d of %s [id=%4x]\n", p, tag,
                line, h->id);
        return;
    }
    if (memdebug == 2) {
        errprintf("free(%p) size %d [total %ld] ", p, h->size, memcnt - h->size);
        if (functiontag(tag))
            errprintf("by %s\n", tag);
        else
            errprintf("in subsystem %s line %d\n", tag, line);
    }
    memcnt -= h->size;
    if (memdebug) {
        checkblock(h);
        memset(dataof(h) - MEM_GUARD, kPoison, MEM_GUARD + h->size + MEM_GUARD);
    }
    untable(h);
    h->id = MEM_FREED;
}

void FreeOwned(const char *tag, void *pp, int line) {
    if (bookkeeping()) {
        Free(tag, pp, line);
        return;
    }
    frees++;
    void *p = pp ? *static_cast<void **>(pp) : nullptr;
    if (p) FreeOSMem(p);
}

void *Realloc(const char *tag, void *ptr, size_t size, int line) {
    tag = safetag(tag);
    MemHeader *h = ptr ? lookup(ptr) : nullptr;
    if (!bookkeeping()) {
        if (!h) return realloc(ptr, size);
        // A block from a bookkeeping phase: it is not the system heap's.
        void *n = size ? malloc(size) : nullptr;
        if (n) memcpy(n, ptr, size < (size_t)h->size ? size : (size_t)h->size);
        return n;
    }
    if (memdebug == 2) {
        errprintf("realloc(%p) size %d ", ptr, (int)size);
        if (functiontag(tag))
            errprintf("by %s", tag);
        else
            errprintf("in file %s", tag);
        errprintf(" in line %d...\n", line);
    }
    if (!ptr) return Malloc(tag, size, __LINE__);
    if (size == 0) {
        Free("realloc()", &ptr, __LINE__);
        return nullptr;
    }
    // Taken in plain mode, before bookkeeping was switched on: the system
    // heap's block, so the system heap resizes it.
    if (!h) return realloc(ptr, size);
    void *n = Malloc("realloc()", size, __LINE__);
    if (!n) return nullptr;
    MemCopy(n, ptr, size < (size_t)h->size ? size : (size_t)h->size);
    Free("realloc()", &ptr, __LINE__);
    return n;
}

void *MemCopy(void *dst, const void *src, size_t count) {
    auto *d = static_cast<unsigned char *>(dst);
    auto *s = static_cast<const unsigned char *>(src);
    for (size_t i = 0; i < count; i++) d[i] = s[i];
    return dst;
}

void checkmem(void) {
    for (int i = mems - 1; i >= 0; i--)
        if (memory[i]) checkblock(memory[i]);
}

void printmemusage(void) {
    errprintf("\nMemory statistics:\n");
    errprintf("------------------\n");
    errprintf("max dynamic memory usage: %d bytes\n", (int)maxmemusage);
    errprintf("last memory usage       : %ld bytes\n", memcnt);
    errprintf("number of malloc()'s    : %d\n", mems);
    errprintf("number of free()'s      : %d\n", frees);
}

void CheckFreeMems(void) {
    errprintf("\nCheckFreeMems() starting...\n");
    int lost = 0;
    long lostbytes = 0;
    for (int i = 0; i < mems; i++) {
        MemHeader *h = memory[i];
        if (!h) continue;
        errprintf("\nmemory at %p not freed, allocated in line %d", (void *)dataof(h), h->line);
        if (functiontag(h->tag))
            errprintf(" of function %s\n", h->tag);
        else
            errprintf(" of file %s\n", h->tag);
        lostbytes += h->size;
        lost++;
    }
    if (lost)
        errprintf("\nCheckFreeMems() finished, %d out of %d malloc()s lost [%d bytes]\n", lost, mems,
                  (int)lostbytes);
    else
        errprintf("\nCheckFreeMems() finished, no memory lost\n");
    if (badfrees) errprintf("\n\nCheckFreeMems(): %d bad free()s\n", badfrees);
}

// A block from a bookkeeping mode begins before the address its owner got,
// and the table must forget it before the system heap takes it back.
void FreeOSMem(void *ptr) {
    MemHeader *h = ptr ? lookup(ptr) : nullptr;
    if (!h) {
        free(ptr);
        return;
    }
    if (h->id == MEM_LIVE) memcnt -= h->size;
    untable(h);
    blocks().erase(ptr);
    free(h);
}
