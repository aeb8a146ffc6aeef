// Tagged allocator: every dynamic block of the chart library, the
// interpreter and the runtime goes through Malloc/Free/Realloc with a tag
// (who asks) and a line (where).  In plain mode these are thin wrappers of
// the system heap and Free only counts; the bookkeeping modes keep a table
// of live blocks, usage counters, guard bytes and a leak report.
#pragma once

#include <cstddef>

// Mode flags, all 0 at start.  Any of them non-zero selects bookkeeping mode.
extern int memdebug;    // 1 guard bytes and checks, 2 also traces every call
extern int statistics;  // keep the live-block table and the counters
extern int freedebug;   // as statistics; the tool clean-up prints the leak report

// Counters of bookkeeping mode (frees counts in every mode).
extern long memcnt;       // bytes held by live blocks (rounded sizes)
extern long maxmemusage;  // highest memcnt so far
extern int mems;          // blocks ever entered in the table
extern int frees;         // Free calls
extern int badfrees;      // rejected Free calls

// Block header of bookkeeping mode; the caller's data follows the leading
// guard, which sits right before the data.
struct MemHeader {
    int size;         // data size after rounding
    int line;         // caller's line
    char *tag;        // own copy of the tag, never released
    int id;           // MEM_LIVE or MEM_FREED
    int slot;         // index in memory[]
    int guarded;      // guards written (taken under memdebug)
};

enum { MEM_LIVE = 0xDEAD, MEM_FREED = 0xBEEF };

// Live-block table: entry i is the i-th block allocated in bookkeeping mode,
// null once released; created with MEM_TABLE_INIT slots, grows by
// MEM_TABLE_STEP.
extern MemHeader **memory;
extern int maxmem;
enum { MEM_TABLE_INIT = 10000, MEM_TABLE_STEP = 5000, MEM_GUARD = 12 };

void *Malloc(const char *tag, size_t size, int line);
// pp is the address of the caller's pointer variable; it is never cleared.
void Free(const char *tag, void *pp, int line);
// Releases a block whose only owner is the caller (a data item's text and
// its copies): the bookkeeping of Free in the debug modes, the system heap's
// release in plain mode.  The caller's pointer is not cleared.
void FreeOwned(const char *tag, void *pp, int line);
void *Realloc(const char *tag, void *ptr, size_t size, int line);
void *MemCopy(void *dst, const void *src, size_t count);
void checkmem(void);
void printmemusage(void);
void CheckFreeMems(void);
void FreeOSMem(void *ptr);
