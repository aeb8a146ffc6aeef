/*
 * Checks the allocator through its return values, its global counters and the exact texts it
 * writes to the error output. The flags statistics, freedebug and memdebug choose between plain
 * allocation and bookkeeping in a table, and memdebug adds guard bytes and poisoning. Several
 * tests expect absolute totals or a table not yet set up, so each must start with the flags and
 * counters in their initial state.
 */
#include "chartlib/alloc.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>

#include "capture.h"

namespace {

// Formats with %p so that the expected texts can be matched with the addresses in the allocator's
// messages.
std::string hex(const void *p) {
    char buf[32];
    snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

// memcnt moves by the rounded size, not by the one asked for: 13 bytes count as 16, while 4 stays
// 4.
TEST(Alloc, SizesAreRoundedToFourBytes) {
    statistics = 1;
    ErrCapture cap;
    const struct { size_t asked, taken; } cases[] = {{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 8}, {13, 16}};
    for (auto c : cases) {
        long before = memcnt;
        void *p = Malloc("test", c.asked, 1);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(memcnt - before, (long)c.taken) << c.asked;
    }
}

TEST(Alloc, SizeZeroIsRefusedInEveryMode) {
    for (int mode = 0; mode <= 2; mode++) {
        memdebug = mode;
        ErrCapture cap;
        EXPECT_EQ(Malloc("test", 0, 1), nullptr);
        EXPECT_NE(cap.text().find("\nMalloc(): size 0 ignored\n"), std::string::npos) << mode;
    }
    memdebug = 0;
}

// In plain mode Free neither releases the block nor clears the pointer; the contents stay readable
// and only frees goes up. The test hands the block back with free itself.
TEST(Alloc, PlainFreeOnlyCounts) {
    char *p = static_cast<char *>(Malloc("test", 8, 1));
    ASSERT_NE(p, nullptr);
    strcpy(p, "keep");
    char *same = p;
    int f = frees, b = badfrees;
    ErrCapture cap;
    Free("test", &p, 2);
    EXPECT_EQ(p, same);
    EXPECT_STREQ(p, "keep");
    EXPECT_EQ(frees, f + 1);
    EXPECT_EQ(badfrees, b);
    EXPECT_EQ(cap.text(), "");
    free(p);
}

// Mode 0 is plain, 1 is statistics and 2 is memdebug. Whatever the allocator puts in front of the
// data must keep the alignment that malloc promises for every type.
TEST(Alloc, DataIsAlignedInEveryMode) {
    for (int mode = 0; mode < 3; mode++) {
        memdebug = mode == 2;
        statistics = mode == 1;
        ErrCapture cap;
        for (size_t n : {1, 4, 12, 24, 100}) {
            void *p = Malloc("test", n, 1);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << mode << " " << n;
        }
    }
}

TEST(Alloc, DoubleFreeIsReportedOnce) {
    statistics = 1;
    ErrCapture cap;
    void *p = Malloc("test", 16, 1);
    int b = badfrees;
    // Free leaves the value of p unchanged, so the second call presents the same address and is
    // the one counted as bad.
    Free("test", &p, 10);
    EXPECT_EQ(badfrees, b);
    Free("test", &p, 11);
    EXPECT_EQ(badfrees, b + 1);
    EXPECT_NE(cap.text().find("\nFree(): [ignored] attempt to free already freed memory at " + hex(p) +
                              ", line 11 of test [id=beef]\n"),
              std::string::npos)
        << cap.text();
}

TEST(Alloc, NullPointerFreeIsReported) {
    statistics = 1;
    ErrCapture cap;
    void *p = nullptr;
    int b = badfrees;
    Free("mod", &p, 3);
    EXPECT_EQ(badfrees, b + 1);
    EXPECT_NE(cap.text().find("\nFree(): free NULL pointer, file mod, line 3\n"), std::string::npos);
}

// The sanitizer build would catch any read in front of these pointers.
TEST(Alloc, UnknownPointersAreRejectedWithoutReadingThem) {
    char onstack[4];
    // Must be taken while all modes are off; taken after memdebug is set, it would be in the table
    // and count as known.
    void *plain = Malloc("test", 4, 1);  // taken before bookkeeping starts
    void *heap = malloc(4);
    memdebug = 1;
    ErrCapture cap;
    int b = badfrees;
    for (void *p : {(void *)onstack, plain, heap}) {
        void *q = p;
        Free("test", &q, 20);
        EXPECT_NE(cap.text().find("attempt to free alien memory at " + hex(p) + ", line 20 of test [id=   0]"),
                  std::string::npos)
            << cap.text();
    }
    EXPECT_EQ(badfrees, b + 3);
    free(heap);
}

// Guard bytes are numbered from 1 upwards in address. p[8] is the first byte behind the 8 data
// bytes, hence byte 1, and p[-1] is the last one in front of them, byte 12.
TEST(Alloc, GuardDamageIsReportedAtNextMallocAndAtFree) {
    memdebug = 1;
    ErrCapture cap;
    char *p = static_cast<char *>(Malloc("guards", 8, 42));
    p[8] = 'x';   // trailing guard, byte 1
    p[-1] = 'y';  // leading guard, byte 12
    std::string after = "\n####Memory after " + hex(p) + " trashed, byte 1 [allocated in file guards, line 42]####\n";
    std::string before = "\n####Memory before " + hex(p) + " trashed, byte 12 [allocated in file guards, line 42]####\n";
    // This allocation has nothing to do with the damaged block: each Malloc under memdebug checks
    // the blocks already in the table.
    Malloc("other", 4, 1);
    std::string t = cap.text();
    EXPECT_NE(t.find(after), std::string::npos) << t;
    EXPECT_NE(t.find(before), std::string::npos) << t;
    EXPECT_LT(t.find(before), t.find(after));
    size_t len = t.size();
    Free("guards", &p, 50);
    // The search starts behind the earlier output, so only a new report made by Free can match.
    EXPECT_NE(cap.text().find(after, len), std::string::npos);
    EXPECT_EQ(p[0], '!');  // poisoned, kept
}

// The first block is in the table but was made without guards. Later checks must remember this per
// block, or its neighbouring bytes would be reported as damage.
TEST(Alloc, BlocksTakenBeforeMemdebugHaveNoGuardsToReport) {
    statistics = 1;
    void *p = Malloc("test", 8, 1);
    memdebug = 1;
    ErrCapture cap;
    Malloc("test", 8, 2);
    Free("test", &p, 3);
    EXPECT_EQ(cap.text().find("trashed"), std::string::npos) << cap.text();
}

// Malloc and Free trace the rounded size, 8 for the 6 bytes asked, whereas Realloc traces the
// request as given, 10. Its line must be the first thing the call writes.
TEST(Alloc, TraceModeWritesEveryCall) {
    memdebug = 2;
    ErrCapture cap;
    void *p = Malloc("misc", 6, 7);
    Free("FreeThing()", &p, 8);
    std::string t = cap.text();
    EXPECT_NE(t.find("malloc(8) [total 8] in subsystem misc line 7[checking memory...done] = " + hex(p) + "\n"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("free(" + hex(p) + ") size 8 [total 0] by FreeThing()\n"), std::string::npos) << t;
    void *q = Malloc("misc", 4, 9);
    size_t len = cap.text().size();
    Realloc("misc", q, 10, 10);
    std::string line = "realloc(" + hex(q) + ") size 10 in file misc in line 10...\n";
    EXPECT_EQ(cap.text().substr(len, line.size()), line);
}

TEST(Alloc, TableStartsAt10000SlotsAndGrowsBy5000) {
    statistics = 1;
    ErrCapture cap;
    Malloc("t", 4, 1);
    EXPECT_EQ(cap.text(), "\nMalloc(): initializing memlist for 10000 elements\n");
    EXPECT_EQ(maxmem, 10000);
    while (mems < 10000) Malloc("t", 4, 1);
    EXPECT_EQ(maxmem, 10000);
    // Block 10000 still fits; number 10001 makes the table grow to 15000, and number 15001 to
    // 20000.
    Malloc("t", 4, 1);
    EXPECT_EQ(maxmem, 15000);
    EXPECT_NE(cap.text().find("\nMalloc(): increasing memlist by 5000, now 15000\n"), std::string::npos);
    while (mems < 15001) Malloc("t", 4, 1);
    EXPECT_EQ(maxmem, 20000);
}

TEST(Alloc, ReallocKeepsContentsAndReleasesTheOldBlock) {
    memdebug = 1;
    ErrCapture cap;
    char *p = static_cast<char *>(Malloc("test", 16, 1));
    strcpy(p, "abcdefghijklmno");
    char *small = static_cast<char *>(Realloc("test", p, 4, 2));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(memcmp(small, "abcd", 4), 0);
    // The old block can still be read because memdebug poisons released blocks and keeps them.
    EXPECT_EQ(p[0], '!');  // old block released
    char *big = static_cast<char *>(Realloc("test", small, 64, 3));
    EXPECT_EQ(memcmp(big, "abcd", 4), 0);
    // Size 0 releases the block and returns null, while a null block, as in the next call, makes
    // Realloc allocate.
    EXPECT_EQ(Realloc("test", big, 0, 4), nullptr);
    EXPECT_EQ(big[0], '!');
    char *fresh = static_cast<char *>(Realloc("test", nullptr, 8, 5));
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(cap.text().find("trashed"), std::string::npos);
    EXPECT_EQ(cap.text().find("Free()"), std::string::npos);
}

// The block was taken in plain mode, so the table has no size for it, yet its text must survive
// the move to 100 bytes.
TEST(Alloc, ReallocOfAPlainBlockAfterTheModeChange) {
    char *p = static_cast<char *>(Malloc("test", 8, 1));
    strcpy(p, "plain");
    statistics = 1;
    ErrCapture cap;
    char *q = static_cast<char *>(Realloc("test", p, 100, 2));
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q, "plain");
    free(q);
}

// The system heap takes the whole block back, and the table forgets it, so
// that later guard checks and the leak report do not read released memory.
TEST(Alloc, BlocksGoBackToTheSystemHeapWhole) {
    memdebug = 1;
    ErrCapture cap;
    void *p = Malloc("os", 24, 1);
    long held = memcnt;
    FreeOSMem(p);
    EXPECT_EQ(memcnt, held - 24);
    Malloc("os", 4, 2);
    CheckFreeMems();
    // Both Malloc calls are counted, but only the 4-byte block is lost, as the 24 bytes went back
    // through FreeOSMem.
    EXPECT_NE(cap.text().find("1 out of 2 malloc()s lost [4 bytes]"), std::string::npos) << cap.text();
    memdebug = 0;
    // With the modes off, it also takes a block straight from malloc, and null.
    FreeOSMem(malloc(8));
    FreeOSMem(nullptr);
}

// A block with one owner goes back to the system heap in plain mode; in the
// debug modes it is released exactly as Free releases it.
TEST(Alloc, OwnedBlocksAreReleasedInEveryMode) {
    long long before = (long long)mallinfo2().uordblks;
    for (int i = 0; i < 1000; i++) {
        void *p = Malloc("own", 1000, 1);
        FreeOwned("own", &p, 2);
    }
    // If the blocks were kept, the heap in use would grow by about 1000 * 1000 bytes; the limit of
    // 10000 leaves room for the heap's own variation.
    EXPECT_LT((long long)mallinfo2().uordblks - before, 10000);
    for (int *mode : {&statistics, &freedebug, &memdebug}) {
        *mode = 1;
        char *p = static_cast<char *>(Malloc("own", 8, 3));
        long held = memcnt;
        int f = frees;
        ErrCapture cap;
        FreeOwned("own", &p, 4);
        EXPECT_EQ(memcnt, held - 8);
        EXPECT_EQ(frees, f + 1);
        // p still holds the old address, and the table still knows the block, so the repeated
        // release is recognised.
        FreeOwned("own", &p, 5);
        EXPECT_NE(cap.text().find("attempt to free already freed memory"), std::string::npos) << cap.text();
        if (mode == &memdebug) EXPECT_EQ(p[0], '!');
        *mode = 0;
    }
}

// The sizes 10, 4 and 4 count as 12 + 4 + 4 = 20 bytes at the peak, and 16 remain after one
// release. The repeated Free counts both as a free and as a bad one. An allocator name that ends
// in "()" is reported as a function instead of a file.
TEST(Alloc, LeakReportAndStatistics) {
    freedebug = 1;
    ErrCapture cap;
    void *kept = Malloc("leaky", 10, 77);
    void *fn = Malloc("maker()", 4, 78);
    void *gone = Malloc("test", 4, 79);
    Free("test", &gone, 80);
    Free("test", &gone, 81);
    CheckFreeMems();
    printmemusage();
    std::string t = cap.text();
    EXPECT_NE(t.find("\nCheckFreeMems() starting...\n"), std::string::npos);
    EXPECT_NE(t.find("\nmemory at " + hex(kept) + " not freed, allocated in line 77 of file leaky\n"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("\nmemory at " + hex(fn) + " not freed, allocated in line 78 of function maker()\n"),
              std::string::npos);
    EXPECT_NE(t.find("\nCheckFreeMems() finished, 2 out of 3 malloc()s lost [16 bytes]\n"), std::string::npos);
    EXPECT_NE(t.find("\n\nCheckFreeMems(): 1 bad free()s\n"), std::string::npos);
    EXPECT_NE(t.find("\nMemory statistics:\n------------------\nmax dynamic memory usage: 20 bytes\n"
                     "last memory usage       : 16 bytes\nnumber of malloc()'s    : 3\n"
                     "number of free()'s      : 2\n"),
              std::string::npos)
        << t;
}

}  // namespace
