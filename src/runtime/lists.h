// Doubly linked lists with a tail marker, an in-place quicksort that relinks
// nodes (records never move: hooks and subscriber lists hold their
// addresses), balanced search trees over a sorted list, and the
// communication manager's four lookups by name and by chart-record address.
#pragma once

#include <cstdint>

struct Dataitem;
struct Activity;
struct cmVar;
struct cmActivity;

// Head of every list member.
struct LSNode {
    LSNode *succ;  // next node; the tail marker for the last member
    LSNode *pred;  // previous node; the header for the first member
};

// The header's head field doubles as a node whose successor is the first
// member; tail (always null) and tailpred form the tail marker node.
struct LSList {
    LSNode *head;
    LSNode *tail;
    LSNode *tailpred;
    int count;
};

// Leading fields of every record that is sorted and searched: cmVar and
// cmActivity derive from it.  The node comes first, so a member's node and
// its record share one address (LSRecordOf).
struct LSRecord {
    LSNode node;
    int kind;    // 0: a record, the leaf kind of the trees
    char *name;
    union {      // the chart record it stands for
        void *address;
        Dataitem *dataitem;
        Activity *activity;
    };
};

inline LSRecord *LSRecordOf(LSNode *node) { return reinterpret_cast<LSRecord *>(node); }

// Sort and tree modes.
enum { LS_BYNAME = 1, LS_BYADDRESS = 2 };

// Inner node of a search tree (plain heap, never freed).  kind and key sit
// where a record keeps its kind and name, so a walk tells inner nodes from
// leaves by kind alone.
struct cmTreeNode {
    void *left;   // inner node or record
    void *right;
    int kind;     // LS_BYNAME or LS_BYADDRESS
    union {
        char *key;        // own copy of the name of the left part's last record
        void *adrkey;     // that record's address
    };
};

extern void *cmNameTree;          // over cmVarList, by name
extern void *cmAdrTree;           // over cmVarList, by data item address
extern void *cmActivityNameTree;  // over cmActivityList, by name
extern void *cmActivityAdrTree;   // over cmActivityList, by activity address

void LSNewList(LSList *list);
void LSNewNode(LSNode *node);
void LSInsert(LSList *list, LSNode *node, LSNode *pred);
void LSAddHead(LSList *list, LSNode *node);
void LSAddTail(LSList *list, LSNode *node);
void LSRemove(LSList *list, LSNode *node);
LSNode *LSFirstNode(LSList *list);
LSNode *LSNextNode(LSNode *node);
LSNode *LSPrevNode(LSNode *node);
int LSMoreNodes(LSNode *node);
int LSUseCount(LSList *list);

// The list's members must be LSRecords.  An empty list stays as it is.
void LSQuickSort(LSList *list, int mode);
// Sorts by mode and returns the root of a balanced tree; null for an empty list.
void *maketree(LSList *list, int mode);
void *maketree_rek(LSNode *first, int mode, int n);
LSRecord *search_name_rek(void *tree, const char *name);
LSRecord *search_adr_rek(void *tree, const void *address);

cmVar *FindVarByName(const char *name);
cmVar *FindVarByAddress(const Dataitem *item);
cmActivity *FindActByName(const char *name);
cmActivity *FindActByAddress(const Activity *act);

void printlist(LSList *list);
void printtree(void *tree, int depth);
