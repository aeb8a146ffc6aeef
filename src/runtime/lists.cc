/*
 * Keeps records in doubly linked lists, sorts them by relinking, and builds search trees whose
 * leaves are the records themselves. maketree sorts the list and then halves it recursively; the
 * Find functions walk such a tree down to one leaf and compare its key. Header and tail marker
 * take part in the links as nodes, so inserting and removing need no special case at the ends. A
 * tree is a snapshot: a record added later, or given another key, is found reliably only after the
 * tree is built again.
 */
#include "runtime/lists.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/cmrecords.h"

void *cmNameTree;
void *cmAdrTree;
void *cmActivityNameTree;
void *cmActivityAdrTree;

static_assert(offsetof(LSRecord, kind) == offsetof(cmTreeNode, kind),
              "tree walks read the kind of records and inner nodes alike");
static_assert(offsetof(LSRecord, name) == offsetof(cmTreeNode, key),
              "keys sit where records keep their names");

// The header seen as the node before the first member, and the tail marker
// seen as the node after the last one.
static LSNode *headnode(LSList *list) { return reinterpret_cast<LSNode *>(&list->head); }
static LSNode *tailnode(LSList *list) { return reinterpret_cast<LSNode *>(&list->tail); }

// An empty list links header and tail marker to each other. The tail field must stay null, because
// it is both the header's pred and the tail marker's succ, and LSMoreNodes ends a walk on that
// null succ.
void LSNewList(LSList *list)
{
    list->head = tailnode(list);
    list->tail = nullptr;
    list->tailpred = headnode(list);
    list->count = 0;
}

void LSNewNode(LSNode *node)
{
    node->succ = nullptr;
    node->pred = nullptr;
}

// A null pred inserts at the front. Otherwise pred must be a member or the header; the tail marker
// has no successor to link to.
void LSInsert(LSList *list, LSNode *node, LSNode *pred)
{
    if (!pred)
        pred = headnode(list);
    LSNode *succ = pred->succ;
    node->succ = succ;
    node->pred = pred;
    succ->pred = node;
    pred->succ = node;
    list->count++;
}

void LSAddHead(LSList *list, LSNode *node) { LSInsert(list, node, headnode(list)); }
void LSAddTail(LSList *list, LSNode *node) { LSInsert(list, node, list->tailpred); }

void LSRemove(LSList *list, LSNode *node)
{
    node->pred->succ = node->succ;
    node->succ->pred = node->pred;
    list->count--;
}

LSNode *LSFirstNode(LSList *list) { return list->head; }
LSNode *LSNextNode(LSNode *node) { return node->succ; }
LSNode *LSPrevNode(LSNode *node) { return node->pred; }
int LSMoreNodes(LSNode *node) { return node->succ != nullptr; }
int LSUseCount(LSList *list) { return list->count; }

// Kind of a tree element: 0 for a record (leaf), else an inner node.
static int treekind(const void *element)
{
    int kind;
    memcpy(&kind, static_cast<const char *>(element) + offsetof(cmTreeNode, kind), sizeof kind);
    return kind;
}

static int cmpaddr(const void *a, const void *b)
{
    // Compared as integers, because the language leaves < between pointers to unrelated objects
    // unspecified.
    uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

static int cmpname(const char *a, const char *b) { return strcmp(a ? a : "", b ? b : ""); }

// Compares the keys of two records; names byte-wise, addresses unsigned, in
// sort and search alike.
static int lscompare(const LSNode *a, const LSNode *b, int mode)
{
    const LSRecord *ra = reinterpret_cast<const LSRecord *>(a);
    const LSRecord *rb = reinterpret_cast<const LSRecord *>(b);
    return mode == LS_BYNAME ? cmpname(ra->name, rb->name) : cmpaddr(ra->address, rb->address);
}

// Exchanges the places of two distinct nodes; both have neighbours on each
// side (the boundary nodes see to that).
static void lsswap(LSNode *a, LSNode *b)
{
    // Makes a the earlier of two neighbours, so one adjacent case is enough below. The general
    // relinking would leave neighbours pointing at themselves.
    if (b->succ == a) {
        LSNode *t = a;
        a = b;
        b = t;
    }
    LSNode *pa = a->pred, *nb = b->succ;
    if (a->succ == b) {
        pa->succ = b;
        b->pred = pa;
        b->succ = a;
        a->pred = b;
        a->succ = nb;
        nb->pred = a;
        return;
    }
    LSNode *na = a->succ, *pb = b->pred;
    pa->succ = b;
    b->pred = pa;
    b->succ = na;
    na->pred = b;
    pb->succ = a;
    a->pred = pb;
    a->succ = nb;
    nb->pred = a;
}

// The record of median key among the first, the middle and the last one.
static LSNode *lsmedian(LSNode *first, LSNode *last, int mode)
{
    LSNode *mid = first, *back = last;
    // The cursors close in from both ends: with five records mid stops on the third, with four on
    // the second, with two on the first.
    while (mid != back && mid->succ != back) {
        mid = mid->succ;
        back = back->pred;
    }
    if (lscompare(first, mid, mode) < 0) {
        if (lscompare(mid, last, mode) < 0)
            return mid;
        return lscompare(first, last, mode) < 0 ? last : first;
    }
    if (lscompare(first, last, mode) < 0)
        return first;
    // Keys 5, 1, 3 arrive here and yield last, the 3.
    return lscompare(mid, last, mode) < 0 ? last : mid;
}

// Hoare's partition over first..last with the first record's key as pivot.
// The median of three is moved to the front first, so that sorted and
// reversed ranges split in halves.  Moving end nodes are handed back
// through first and last.
static LSNode *lspartition(LSNode **first, LSNode **last, int mode)
{
    LSNode *median = lsmedian(*first, *last, mode);
    if (median != *first) {
        lsswap(*first, median);
        if (median == *last)
            *last = *first;
        *first = median;
    }
    LSNode *pivot = *first;
    // Both cursors start one place outside the range, since the loops step before they compare.
    LSNode *i = (*first)->pred, *j = (*last)->succ;
    bool met = false;
    for (;;) {
        do {
            j = j->pred;
            if (i == j)
                met = true;
        } while (lscompare(pivot, j, mode) < 0);
        do {
            i = i->succ;
            if (i == j)
                met = true;
        } while (lscompare(pivot, i, mode) > 0);
        // List nodes have no index to compare, so met records that the cursors touched. j then
        // ends the left part: keys up to it are at most the pivot, keys after it at least the
        // pivot. Keys 2, 1 are swapped once and return the node of 1, leaving one record on either
        // side.
        if (met)
            return j;
        lsswap(i, j);
        if (i == *first)
            *first = j;
        if (j == *last)
            *last = i;
        // The nodes traded places, so the cursors trade nodes: i stays the left position and j the
        // right one.
        LSNode *t = i;
        i = j;
        j = t;
    }
}

static void lsquicksort(LSNode *first, LSNode *last, int mode)
{
    while (first != last) {
        LSNode *p = lspartition(&first, &last, mode);
        // Read before the recursion, which may move p away from the end of the left part.
        LSNode *right = p->succ;
        lsquicksort(first, p, mode);
        first = right;  // the right part iteratively
    }
}

void LSQuickSort(LSList *list, int mode)
{
    if (list->count <= 0 || !LSMoreNodes(list->head))
        return;
    LSNode *first = list->head, *last = list->tailpred;
    // Temporary neighbours for the end records, so the partition can step outside the range. They
    // carry no key, are not compared, and must be unlinked before they go out of scope.
    LSNode before, after;
    LSAddHead(list, &before);
    LSAddTail(list, &after);
    lsquicksort(first, last, mode);
    LSRemove(list, &before);
    LSRemove(list, &after);
}

void *maketree_rek(LSNode *first, int mode, int n)
{
    if (n == 1)
        return first;
    // The left part gets the odd record: n = 5 splits into 3 and 2, and the third record supplies
    // the key. n must be at least 1, since only n == 1 ends the recursion.
    int nleft = n - n / 2;
    LSNode *lastleft = first;
    for (int k = 1; k < nleft; k++)
        lastleft = lastleft->succ;
    LSNode *firstright = lastleft->succ;
    cmTreeNode *node = static_cast<cmTreeNode *>(malloc(sizeof *node));
    if (!node) {
        printf("ERROR 200010 *** Called in \"%s\" with size = %d.", "maketree_rek", (int)sizeof *node);
        fflush(stdout);
        exit(88);
    }
    LSRecord *rec = LSRecordOf(lastleft);
    node->kind = mode;
    if (mode == LS_BYNAME)
        node->key = strdup(rec->name ? rec->name : "");
    else
        node->adrkey = rec->address;
    node->left = maketree_rek(first, mode, nleft);
    node->right = maketree_rek(firstright, mode, n / 2);
    return node;
}

void *maketree(LSList *list, int mode)
{
    // Sorting again in another mode leaves an earlier tree over this list usable, because its
    // leaves point at records and not at list positions.
    LSQuickSort(list, mode);
    int n = 0;
    for (LSNode *p = LSFirstNode(list); LSMoreNodes(p); p = LSNextNode(p))
        n++;
    if (n == 0)
        return nullptr;
    return maketree_rek(LSFirstNode(list), mode, n);
}

// An equal key goes left, because a node's key is that of the last record on its left. Among
// duplicate names this reaches the first in sort order. A name that is absent still ends at some
// leaf, hence the final comparison; an empty tree gives null.
LSRecord *search_name_rek(void *tree, const char *name)
{
    while (tree && treekind(tree) != 0) {
        cmTreeNode *node = static_cast<cmTreeNode *>(tree);
        tree = cmpname(name, node->key) > 0 ? node->right : node->left;
    }
    LSRecord *rec = static_cast<LSRecord *>(tree);
    return rec && cmpname(name, rec->name) == 0 ? rec : nullptr;
}

LSRecord *search_adr_rek(void *tree, const void *address)
{
    while (tree && treekind(tree) != 0) {
        cmTreeNode *node = static_cast<cmTreeNode *>(tree);
        tree = cmpaddr(address, node->adrkey) > 0 ? node->right : node->left;
    }
    LSRecord *rec = static_cast<LSRecord *>(tree);
    return rec && cmpaddr(address, rec->address) == 0 ? rec : nullptr;
}

cmVar *FindVarByName(const char *name)
{
    return static_cast<cmVar *>(search_name_rek(cmNameTree, name));
}

cmVar *FindVarByAddress(const Dataitem *item)
{
    return static_cast<cmVar *>(search_adr_rek(cmAdrTree, item));
}

cmActivity *FindActByName(const char *name)
{
    return static_cast<cmActivity *>(search_name_rek(cmActivityNameTree, name));
}

cmActivity *FindActByAddress(const Activity *act)
{
    return static_cast<cmActivity *>(search_adr_rek(cmActivityAdrTree, act));
}

void printlist(LSList *list)
{
    for (LSNode *p = LSFirstNode(list); LSMoreNodes(p); p = LSNextNode(p))
        printf("LEL: %s\n", LSRecordOf(p)->name);
}

// Prints the right part first, so the output is the tree turned on its side, with the root at the
// left margin and 8 columns per level. The tree must be one built by name, as key is printed as
// text.
void printtree(void *tree, int depth)
{
    if (!tree)
        return;
    if (treekind(tree) != 0) {
        cmTreeNode *node = static_cast<cmTreeNode *>(tree);
        printtree(node->right, depth + 1);
        printf("%*s%s\n", 8 * depth, "", node->key);
        printtree(node->left, depth + 1);
    } else {
        printf("%*s%s\n", 8 * depth, "", static_cast<LSRecord *>(tree)->name);
    }
}
