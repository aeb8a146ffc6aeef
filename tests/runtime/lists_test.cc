/*
 * Tests the doubly linked record lists, their sort, and the search trees built from them. Recs
 * links a set of records with chosen names and addresses; names() and addrs() read a list back in
 * link order, and checklinks walks it to verify both directions. The list tests sort and compare
 * the result with std::sort. The tree tests call maketree, which sorts the list by the same key,
 * and then look records up by name or address.
 */
#include "runtime/lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The inherited name points into the buffer of text, so a record must neither move nor have its
// text replaced while it is in use.
struct Rec : LSRecord {
    std::string text;
};

// Records at fixed places; the tests check that sorting never moves them.
struct Recs {
    // Gets its full size in the constructor and does not grow afterwards. Growing could move the
    // records and break both the links and the name pointers.
    std::vector<Rec> recs;
    LSList list;
    Recs(const std::vector<std::string> &names, const std::vector<uintptr_t> &addrs = {})
        : recs(names.size())
    {
        LSNewList(&list);
        for (size_t i = 0; i < names.size(); i++) {
            recs[i].text = names[i];
            recs[i].kind = 0;
            recs[i].name = &recs[i].text[0];
            // Without given addresses the records get made-up ones 16 apart: the third has 0x1020.
            // They serve only as keys and are not read through.
            recs[i].address = reinterpret_cast<void *>(addrs.empty() ? 0x1000 + 16 * i : addrs[i]);
            LSAddTail(&list, &recs[i].node);
        }
    }
};

std::vector<std::string> names(LSList *list)
{
    std::vector<std::string> out;
    for (LSNode *p = LSFirstNode(list); LSMoreNodes(p); p = LSNextNode(p))
        out.push_back(LSRecordOf(p)->name);
    return out;
}

std::vector<uintptr_t> addrs(LSList *list)
{
    std::vector<uintptr_t> out;
    for (LSNode *p = LSFirstNode(list); LSMoreNodes(p); p = LSNextNode(p))
        out.push_back(reinterpret_cast<uintptr_t>(LSRecordOf(p)->address));
    return out;
}

// The links both ways agree, and the count matches.
void checklinks(LSList *list)
{
    int n = 0;
    // The list header doubles as the node before the first, so the first pred must point to it. In
    // an empty list prev never moves on, and tailpred must point to the header as well.
    LSNode *prev = reinterpret_cast<LSNode *>(&list->head);
    for (LSNode *p = LSFirstNode(list); LSMoreNodes(p); p = LSNextNode(p)) {
        // ASSERT_EQ leaves only this function; the calling test goes on.
        ASSERT_EQ(p->pred, prev);
        prev = p;
        n++;
    }
    EXPECT_EQ(list->tailpred, prev);
    EXPECT_EQ(list->tail, nullptr);
    EXPECT_EQ(LSUseCount(list), n);
}

TEST(Lists, EmptyListWalksNothing)
{
    LSList list;
    LSNewList(&list);
    EXPECT_FALSE(LSMoreNodes(LSFirstNode(&list)));
    EXPECT_EQ(LSUseCount(&list), 0);
    LSQuickSort(&list, LS_BYNAME);
    // An empty list gives a null tree, and both searches accept one and find nothing, so callers
    // need not check what maketree returned.
    EXPECT_EQ(maketree(&list, LS_BYNAME), nullptr);
    EXPECT_EQ(search_name_rek(nullptr, "X"), nullptr);
    EXPECT_EQ(search_adr_rek(nullptr, &list), nullptr);
}

TEST(Lists, AddHeadGrowsAtTheHeadAndRemoveUnlinks)
{
    // The constructor has linked these records into r.list. Adding them to the second list
    // overwrites their links, so r.list must not be walked from here on.
    Recs r({"a", "b", "c"});
    LSList list;
    LSNewList(&list);
    for (auto &rec : r.recs)
        LSAddHead(&list, &rec.node);
    EXPECT_EQ(names(&list), (std::vector<std::string>{"c", "b", "a"}));
    checklinks(&list);
    LSRemove(&list, &r.recs[1].node);
    EXPECT_EQ(names(&list), (std::vector<std::string>{"c", "a"}));
    checklinks(&list);
    LSInsert(&list, &r.recs[1].node, &r.recs[2].node);  // after c
    EXPECT_EQ(names(&list), (std::vector<std::string>{"c", "b", "a"}));
    checklinks(&list);
    LSRemove(&list, &r.recs[1].node);
    LSInsert(&list, &r.recs[1].node, nullptr);  // null predecessor: the head
    EXPECT_EQ(names(&list), (std::vector<std::string>{"b", "c", "a"}));
    checklinks(&list);
}

TEST(Lists, SortRelinksWithoutMovingRecords)
{
    // Covers a single record, two in either order, reversed input, repeated names and mixed case.
    // Comparison is by byte, so capitals come first: "STORE" sorts before "Store".
    struct Case {
        std::vector<std::string> in;
    } cases[] = {
        {{"one"}},
        {{"b", "a"}},
        {{"a", "b"}},
        {{"e", "d", "c", "b", "a"}},
        {{"m", "a", "m", "z", "a", "b", "m"}},
        {{"WF_EXIT_ACT_DONE", "ORDER_OK", "STORE", "Store", "COUNT", "A"}},
    };
    for (auto &c : cases) {
        Recs r(c.in);
        // The name pointers as they are before the sort. A sort that exchanged the contents of
        // records instead of relinking them would change them.
        std::vector<const void *> places;
        for (auto &rec : r.recs)
            places.push_back(rec.name);
        LSQuickSort(&r.list, LS_BYNAME);
        auto want = c.in;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(names(&r.list), want);
        checklinks(&r.list);
        for (size_t i = 0; i < r.recs.size(); i++)
            EXPECT_EQ(places[i], r.recs[i].name);  // nothing was copied
    }
}

TEST(Lists, LargeShuffledListsSortByBothKeys)
{
    // A fixed seed gives the same lists in every run.
    std::mt19937 rng(7);
    for (int n : {2, 3, 17, 100, 1000}) {
        std::vector<std::string> in;
        std::vector<uintptr_t> ad;
        for (int i = 0; i < n; i++) {
            // Names come from n/2 + 1 values, so large lists must repeat some: 1000 records share
            // at most 501 names.
            in.push_back("V" + std::to_string(rng() % (n / 2 + 1)));
            // The index fills bits below the random part: 999 shifted by 4 is 15984, less than
            // 2^20. No two addresses are equal, whatever the generator returns.
            ad.push_back(uintptr_t(rng()) << 20 | uintptr_t(i) << 4);
        }
        Recs r(in, ad);
        LSQuickSort(&r.list, LS_BYNAME);
        auto nm = names(&r.list);
        EXPECT_TRUE(std::is_sorted(nm.begin(), nm.end())) << n;
        checklinks(&r.list);
        // Starts from the list as the name sort left it, so the second sort must cope with links
        // that were already rearranged.
        LSQuickSort(&r.list, LS_BYADDRESS);
        auto a = addrs(&r.list);
        EXPECT_TRUE(std::is_sorted(a.begin(), a.end())) << n;
        EXPECT_EQ(a.size(), size_t(n));
        checklinks(&r.list);
    }
}

// 20000 names already in order are the worst case for a quicksort that takes an end element as
// pivot: it would recurse once per record. The padding to six digits makes name order equal to
// number order.
TEST(Lists, SortedInputSortsWithoutDeepRecursion)
{
    std::vector<std::string> in;
    for (int i = 0; i < 20000; i++) {
        char buf[16];
        snprintf(buf, sizeof buf, "N%06d", i);
        in.push_back(buf);
    }
    Recs r(in);
    LSQuickSort(&r.list, LS_BYNAME);
    EXPECT_EQ(names(&r.list), in);
}

// Inputs in order, in reverse order, with one key throughout and in two
// runs sort ascending by both keys without moving a record.
TEST(Lists, OrderedReversedAndEqualInputsSortByBothKeys)
{
    // Being a constant, n can be used in the lambdas without a capture, and only lambdas without
    // captures convert to the plain function pointer in Case.
    const int n = 5000;
    struct Case {
        const char *what;
        int (*key)(int i);  // name number of the record linked i-th
    } cases[] = {
        {"ascending", [](int i) { return i; }},
        {"descending", [](int i) { return n - i; }},
        {"equal", [](int) { return 7; }},
        {"organ pipe", [](int i) { return i < n / 2 ? i : n - i; }},
        {"two values", [](int i) { return i % 2; }},
    };
    for (auto &c : cases) {
        std::vector<std::string> in;
        std::vector<uintptr_t> ad;
        for (int i = 0; i < n; i++) {
            char buf[16];
            snprintf(buf, sizeof buf, "N%06d", c.key(i));
            in.push_back(buf);
            // Each key owns 16 addresses and the low bits of i choose one, so addresses follow the
            // order of the keys but still repeat. With key 7 and i = 18 the address is 0x100072,
            // the same as for i = 2.
            ad.push_back(0x100000 + 16 * uintptr_t(c.key(i)) + (i & 15));
        }
        Recs r(in, ad);
        std::vector<const void *> places;
        for (auto &rec : r.recs)
            places.push_back(rec.name);
        LSQuickSort(&r.list, LS_BYNAME);
        auto want = in;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(names(&r.list), want) << c.what;
        checklinks(&r.list);
        LSQuickSort(&r.list, LS_BYADDRESS);
        auto wantad = ad;
        std::sort(wantad.begin(), wantad.end());
        EXPECT_EQ(addrs(&r.list), wantad) << c.what;
        checklinks(&r.list);
        for (size_t i = 0; i < r.recs.size(); i++)
            ASSERT_EQ(places[i], r.recs[i].name) << c.what;
    }
}

// For one record maketree builds no inner node: the tree is the record itself. That is why trees
// are passed as void pointers, and a search must also accept a bare record as root.
TEST(Trees, OneRecordIsItsOwnTree)
{
    Recs r({"ONLY"});
    void *tree = maketree(&r.list, LS_BYNAME);
    EXPECT_EQ(tree, static_cast<void *>(&r.recs[0]));
    EXPECT_EQ(search_name_rek(tree, "ONLY"), &r.recs[0]);
    EXPECT_EQ(search_name_rek(tree, "OTHER"), nullptr);
}

// The sorted list A, B splits into one and one. The root's key is the last name of the left half,
// "A", so a search goes left when the name is equal or smaller: A is found left, B right.
TEST(Trees, TwoRecordsKeyIsTheFirstAndEqualGoesLeft)
{
    Recs r({"B", "A"});
    auto *root = static_cast<cmTreeNode *>(maketree(&r.list, LS_BYNAME));
    ASSERT_EQ(root->kind, LS_BYNAME);
    EXPECT_STREQ(root->key, "A");
    EXPECT_EQ(root->left, static_cast<void *>(&r.recs[1]));
    EXPECT_EQ(search_name_rek(root, "A"), &r.recs[1]);
    EXPECT_EQ(search_name_rek(root, "B"), &r.recs[0]);
}

// Sorted, the names are a to e. The left half takes the extra record, a b c, which makes the
// root's key "c". It splits again into a b and c with key "b", and d e splits with key "d".
TEST(Trees, FiveRecordsSplitThreeAndTwo)
{
    Recs r({"e", "c", "a", "d", "b"});
    auto *root = static_cast<cmTreeNode *>(maketree(&r.list, LS_BYNAME));
    EXPECT_STREQ(root->key, "c");
    auto *left = static_cast<cmTreeNode *>(root->left);
    auto *right = static_cast<cmTreeNode *>(root->right);
    EXPECT_EQ(left->kind, LS_BYNAME);
    EXPECT_STREQ(left->key, "b");
    EXPECT_STREQ(right->key, "d");
    for (auto &rec : r.recs)
        EXPECT_EQ(search_name_rek(root, rec.name), &rec);
    EXPECT_EQ(search_name_rek(root, "C"), nullptr);  // case-sensitive
    EXPECT_EQ(search_name_rek(root, "f"), nullptr);
    EXPECT_EQ(search_name_rek(root, ""), nullptr);
}

// Addresses far apart (more than 2^32) must order the same in sort and
// search; a difference cut to int would misorder them.
TEST(Trees, AddressesFarApartSortAndSearchAlike)
{
    // Cut to 32 bits, 0x7fff00000000 minus 0x10 becomes 0xfffffff0, which is -16 as an int, so the
    // larger address would seem the smaller. The first value has its top bit set and must sort
    // last, as addresses compare unsigned.
    std::vector<uintptr_t> ad = {0xffff800000001000u, 0x10, 0x7fff00000000u, 0x80000010u,
                                 0x100000000u, 0xfffffff0u, 0x7fffffffu};
    Recs r({"a", "b", "c", "d", "e", "f", "g"}, ad);
    void *tree = maketree(&r.list, LS_BYADDRESS);
    // No sort was called here: maketree itself leaves the list in address order.
    auto got = addrs(&r.list);
    auto want = ad;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    for (auto &rec : r.recs)
        EXPECT_EQ(search_adr_rek(tree, rec.address), &rec);
    EXPECT_EQ(search_adr_rek(tree, reinterpret_cast<void *>(0x20)), nullptr);
}

TEST(Trees, NameThenAddressTreesBothFindEveryRecord)
{
    std::mt19937 rng(3);
    std::vector<std::string> in;
    std::vector<uintptr_t> ad;
    for (int i = 0; i < 300; i++) {
        in.push_back("item" + std::to_string(i));
        // As before, the index keeps the addresses distinct: 299 shifted by 3 is 2392, below the
        // random part at bit 24.
        ad.push_back((uintptr_t(rng()) << 24) | uintptr_t(i) << 3);
    }
    Recs r(in, ad);
    void *nt = maketree(&r.list, LS_BYNAME);
    // Building the second tree relinks the list by address. The name tree must keep working, so
    // its nodes may depend on the records but not on the order of the list.
    void *at = maketree(&r.list, LS_BYADDRESS);
    auto got = addrs(&r.list);
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));  // the list ends in address order
    for (auto &rec : r.recs) {
        EXPECT_EQ(search_name_rek(nt, rec.name), &rec);
        EXPECT_EQ(search_adr_rek(at, rec.address), &rec);
    }
}

// The right branch is printed first and each level is indented by eight spaces, so the tree reads
// with its root at the left edge. For a, b, c the root's key is "b"; its left node has key "a"
// over the records a and b, and its right branch is the record c. Names can thus appear twice,
// once as key and once as record.
TEST(Trees, PrintTreeShowsItSideways)
{
    Recs r({"b", "a", "c"});
    void *tree = maketree(&r.list, LS_BYNAME);
    testing::internal::CaptureStdout();
    printtree(tree, 0);
    printlist(&r.list);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "        c\n"
              "b\n"
              "                b\n"
              "        a\n"
              "                a\n"
              "LEL: a\nLEL: b\nLEL: c\n");
}

}  // namespace
