// Label expression items: the tree of a parsed label (event[cond]/actions),
// the semantic stack the label parser builds it on, and measuring,
// printing, copying and dumping of trees.
#pragma once

struct Arrow;
struct State;
struct Transition;

// ItemType
enum { IT_AND = 1, IT_OR = 2, IT_NOT = 4, IT_BASIC = 8 };

// ItemSubtype of BASIC items
enum {
    IST_IDENT = 1, IST_ST_ACT = 2, IST_SP_ACT = 3, IST_IN_CON = 4,
    IST_LT = 5, IST_EQ = 6, IST_GT = 7, IST_LEQ = 8, IST_GEQ = 9, IST_NEQ = 10,
    IST_STRING = 11, IST_ST_EVE = 12, IST_SP_EVE = 13, IST_EX_EVE = 14,
    IST_EN_EVE = 15, IST_TR_EVE = 16, IST_FS_EVE = 17, IST_CH_EVE = 18,
    IST_TR_ACT = 19, IST_FS_ACT = 20, IST_ASSIGN = 21, IST_INTEGER = 22,
    IST_PLUS = 23, IST_MINUS = 24, IST_NEG = 25, IST_MULTIPLY = 26,
    IST_DIVIDE = 27, IST_TEXT = 28, IST_ENTERING = 29, IST_EXITING = 30,
    IST_EMPTY = 31, IST_TM_EVE = 32, IST_IF = 33, IST_AC_CON = 34,
    IST_HG_CON = 35, IST_IFACTION = 36, IST_ELSEACTION = 37, IST_STATE = 38
};

struct Item {
    Item *next;     // right operand, next operand, next action, IF holder
    Item *son;      // first child
    int type;       // ItemType
    int subtype;    // ItemSubtype; 0 for AND, OR, NOT
    char *text;     // owned
    Item *stack;    // item below on the semantic stack
    void *ref;      // bound State, Activity or Dataitem; not owned
};

// Semantic stack and the results of the last conversion.
extern Item *labelstack;  // top
extern int labelcnt;      // items on the stack minus one
extern Item *eitem;
extern Item *citem;
extern Item *aitem;
extern int labeldebug;

// Deepest nesting of a label tree that the parser builds; a deeper one is
// a syntax error.
enum { ITEM_DEPTH_LIMIT = 2000 };
// Forgets the depths of the trees built so far (start of a parse).
void startitemdepths(void);

Item *makeitem(int type, int subtype);
void pushitem(Item *item);
Item *popitem(void);
void FreeItem(Item *item);  // text, son tree, next chain, record

void pushident(const char *text);
void pushstring(const char *text);
void pushstmfunction(int subtype, const char *text);
void pushbinaryopt(int subtype);
void pushunaryopt(int subtype);
void pushinteger(int value);
void joinand(void);
void joinor(void);
void joinnot(void);
void joinbinaryopt(void);
void joinunaryopt(void);
void joinactions(void);
void joinif(void);
void joinelse(void);
void jointm(void);
void lswitch(int which);

// Conversion entry points; they run the label parser and live with it.
int convertarrowlabel(Arrow *arrow, const char *text);
int convertstaticreaction(State *state);
Item *convertcondition(const char *text);
Item *convertevent(const char *text);
Item *convertaction(const char *text);
char *rawconvertlabel(const char *text);

// Measuring and printing; mode 0 label syntax, 1 alternative operators.
int itemlength(Item *item, int mode);
int andlength(Item *item, int mode);
int orlength(Item *item, int mode);
int notlength(Item *item, int mode);
int actionitemlength(Item *list, int mode);
char *printitem(char *buffer, Item *item, int mode);
char *printand(char *buffer, Item *item, int mode);
char *printor(char *buffer, Item *item, int mode);
char *printnot(char *buffer, Item *item, int mode);
char *printactionitem(char *buffer, Item *list, int mode);
char *item2string(Item *item, int mode);
char *action2string(Item *list, int mode);
// A label with no parts gives a shared empty string that must not be freed.
char *printlabelparts(Item *event, Item *cond, Item *actions);

Item *copyitem(Item *item);
Item *copyitemnorek(Item *item);
void printbuggyitems(Item *item, int depth);
char *trimtranslabel(Transition *trans);
