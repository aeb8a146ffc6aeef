/* Label grammar.  Rules are written in the order of their numbers; every
   mid-rule action is a numbered empty rule of its own, placed by bison right
   before the rule that holds it, so bison's rule numbers are the ones the
   trace prints.  The actions only call the item builder. */

%define api.prefix {chart}
%define parse.trace

%{
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "chartlib/item.h"
#include "chartlib/labelparse.h"
#include "chartlib/labelscan.h"

/* The state stack starts at 150 entries and doubles when full, bounded only
   by memory. */
#define YYINITDEPTH 150
#define YYMAXDEPTH (PTRDIFF_MAX / 64)

/* Bison's trace goes through labeltrace, which prints the few lines of our
   own trace format and drops the rest. */
#define YYFPRINTF labeltrace
static void labeltrace(FILE *, const char *format, ...);

/* Tokens reach the parser through labeltoken, which traces them. */
#undef yylex
#define yylex labeltoken
static int labeltoken(void);

/* Bison's own message texts pass through YY_; a stack that cannot grow is
   reported as a stack overflow. */
#define YY_(msgid) labelmessage(msgid)
static const char *labelmessage(const char *msgid);

static void pushoperator(int type) {
    Item *item = makeitem(type, 0);
    if (item) pushitem(item);
}
%}

%token Identifier 257 Integer 258 Integer2 259 String 260
%token L_NOT 261 L_AND 262 L_OR 263
%token L_ST_ACT 264 L_SP_ACT 265 L_TR_ACT 266 L_FS_ACT 267
%token L_ST_EVE 268 L_SP_EVE 269 L_TR_EVE 270 L_FS_EVE 271 L_IN_CON 272
%token L_CH_EVE 273 L_EN_EVE 274 L_EX_EVE 275 L_TM_EVE 276
%token L_AC_CON 277 L_HG_CON 278
%token L_LEQ 279 L_GEQ 280 L_NEQ 281 L_LT 282 L_GT 283 L_ASSIGN 284
%token L_ENTERING 285 L_EXITING 286
%token L_IF 287 L_ELSE 288 L_THEN 289 L_ENDIF 290
%token EQUAL 291 DOUBLE 292 COMMA 293 SEMICOLON 294
%token BRACE_O 295 BRACE_C 296 BRACE2_O 297 BRACE2_C 298 BRACE3_O 299 BRACE3_C 300
%token SLASH 301 PLUS 302 MINUS 303 MULTIPLY 304 DOUBLESEMICOLON 305
%token ERROR 306 DOTS 307 DOT 308 ARROW 309 ARROW_L 310

%start Root

%%

Root
    : L_Source
    ;

L_Source
    : L_Label { add_sr(); } L_Label_Opt
    ;

L_Label_Opt
    : %empty
    | DOUBLESEMICOLON L_Label { add_sr(); } L_Label_Opt
    ;

L_Label
    : L_Event_Opt { lswitch(1); } L_Condition_Opt { lswitch(2); } L_Action_Opt
    ;

L_Event_Opt
    : %empty
    | L_EventExpr
    ;

L_Condition_Opt
    : %empty
    | BRACE_O L_ConditionExpr BRACE_C
    ;

L_Action_Opt
    : %empty
    | SLASH L_ActionExpr_Star
    ;

L_ActionExpr_Star
    : %empty
    | L_ActionExpr
    | L_ActionExpr SEMICOLON L_ActionExpr_Star { joinactions(); }
    ;

L_Action4If
    : L_ActionExpr
    | L_ActionExpr SEMICOLON
    | L_ActionExpr SEMICOLON L_Action4If { joinactions(); }
    ;

L_ActionExpr
    : L_EventName { pushident(ctptr.c_str()); }
    | L_ST_ACT L_ActivityName BRACE2_C { pushstmfunction(IST_ST_ACT, ctptr.c_str()); }
    | L_SP_ACT L_ActivityName BRACE2_C { pushstmfunction(IST_SP_ACT, ctptr.c_str()); }
    | L_TR_ACT L_ConditionName BRACE2_C { pushstmfunction(IST_TR_ACT, ctptr.c_str()); }
    | L_FS_ACT L_ConditionName BRACE2_C { pushstmfunction(IST_FS_ACT, ctptr.c_str()); }
    | L_DataitemName { pushident(ctptr.c_str()); }
      L_ASSIGN { pushbinaryopt(IST_ASSIGN); }
      L_GeneralExpr { joinbinaryopt(); }
    | L_IF L_ConditionExpr L_THEN L_Action4If { joinif(); } L_ElseOpt L_ENDIF
    ;

L_ElseOpt
    : %empty
    | L_ELSE L_Action4If { joinelse(); }
    ;

L_ActivityName  : Identifier ;
L_ConditionName : Identifier ;
L_DataitemName  : Identifier ;
L_StateName     : Identifier ;
L_EventName     : Identifier ;

L_ConditionExpr
    : L_CondOrExpr
    ;

L_CondOrExpr
    : L_CondOrExpr L_OR { pushoperator(IT_OR); } L_CondAndExpr { joinor(); }
    | L_CondAndExpr
    ;

L_CondAndExpr
    : L_CondAndExpr L_AND { pushoperator(IT_AND); } L_CondBasicExpr { joinand(); }
    | L_CondBasicExpr
    ;

L_CondBasicExpr
    : L_NOT { pushoperator(IT_NOT); } L_CondBasicExpr { joinnot(); }
    | BRACE2_O L_CondOrExpr BRACE2_C
    | L_DataitemName { pushident(ctptr.c_str()); }
      L_LT { pushbinaryopt(IST_LT); } L_GeneralExpr { joinbinaryopt(); }
    | L_DataitemName { pushident(ctptr.c_str()); }
      L_GT { pushbinaryopt(IST_GT); } L_GeneralExpr { joinbinaryopt(); }
    | L_DataitemName { pushident(ctptr.c_str()); }
      L_LEQ { pushbinaryopt(IST_LEQ); } L_GeneralExpr { joinbinaryopt(); }
    | L_DataitemName { pushident(ctptr.c_str()); }
      L_GEQ { pushbinaryopt(IST_GEQ); } L_GeneralExpr { joinbinaryopt(); }
    | L_DataitemName { pushident(ctptr.c_str()); }
      EQUAL { pushbinaryopt(IST_EQ); } L_GeneralExpr { joinbinaryopt(); }
    | L_DataitemName { pushident(ctptr.c_str()); }
      L_NEQ { pushbinaryopt(IST_NEQ); } L_GeneralExpr { joinbinaryopt(); }
    | L_IN_CON L_StateName BRACE2_C { pushstmfunction(IST_IN_CON, ctptr.c_str()); }
    | L_AC_CON L_ActivityName BRACE2_C { pushstmfunction(IST_AC_CON, ctptr.c_str()); }
    | L_HG_CON L_ActivityName BRACE2_C { pushstmfunction(IST_HG_CON, ctptr.c_str()); }
    | L_ConditionName { pushident(ctptr.c_str()); }
    ;

L_EventExpr
    : L_EventOrExpr
    ;

L_EventOrExpr
    : L_EventOrExpr L_OR { pushoperator(IT_OR); } L_EventAndExpr { joinor(); }
    | L_EventAndExpr
    ;

L_EventAndExpr
    : L_EventAndExpr L_AND { pushoperator(IT_AND); } L_EventBasicExpr { joinand(); }
    | L_EventBasicExpr
    ;

L_EventBasicExpr
    : L_NOT { pushoperator(IT_NOT); } L_EventBasicExpr { joinnot(); }
    | BRACE2_O L_EventOrExpr BRACE2_C
    | L_ST_EVE L_ActivityName BRACE2_C { pushstmfunction(IST_ST_EVE, ctptr.c_str()); }
    | L_SP_EVE L_ActivityName BRACE2_C { pushstmfunction(IST_SP_EVE, ctptr.c_str()); }
    | L_TR_EVE L_ConditionName BRACE2_C { pushstmfunction(IST_TR_EVE, ctptr.c_str()); }
    | L_FS_EVE L_ConditionName BRACE2_C { pushstmfunction(IST_FS_EVE, ctptr.c_str()); }
    | L_EN_EVE L_StateName BRACE2_C { pushstmfunction(IST_EN_EVE, ctptr.c_str()); }
    | L_EX_EVE L_StateName BRACE2_C { pushstmfunction(IST_EX_EVE, ctptr.c_str()); }
    | L_CH_EVE L_DataitemName BRACE2_C { pushstmfunction(IST_CH_EVE, ctptr.c_str()); }
    | L_EventName { pushident(ctptr.c_str()); }
    | L_ENTERING { pushstmfunction(IST_ENTERING, nullptr); }
    | L_EXITING { pushstmfunction(IST_EXITING, nullptr); }
    | L_TM_EVE L_EventExpr COMMA Integer { pushinteger(num); } BRACE2_C { jointm(); }
    ;

L_GeneralExpr
    : String { pushstring(ctptr.c_str()); }
    | L_GeneralExpr2
    ;

L_GeneralExpr2
    : L_GeneralExpr2 PLUS { pushbinaryopt(IST_PLUS); } L_GeneralTerm { joinbinaryopt(); }
    | L_GeneralExpr2 MINUS { pushbinaryopt(IST_MINUS); } L_GeneralTerm { joinbinaryopt(); }
    | L_GeneralTerm
    ;

L_GeneralTerm
    : L_GeneralTerm MULTIPLY { pushbinaryopt(IST_MULTIPLY); } L_GeneralFactor { joinbinaryopt(); }
    | L_GeneralTerm SLASH { pushbinaryopt(IST_DIVIDE); } L_GeneralFactor { joinbinaryopt(); }
    | L_GeneralFactor
    ;

L_GeneralFactor
    : Integer { pushinteger(num); }
    | L_DataitemName { pushident(ctptr.c_str()); }
    | MINUS { pushunaryopt(IST_NEG); } L_GeneralFactor { joinunaryopt(); }
    | BRACE2_O L_GeneralExpr2 BRACE2_C
    ;

%%

/* Trace texts by rule number; a mid-rule action shows its rule written up
   to the action. */
static const char *const ruletext[] = {
    /*   0 */ "$accept : Root $end",
    /*   1 */ "Root : L_Source",
    /*   2 */ "L_Source : L_Label",
    /*   3 */ "L_Source : L_Label L_Label_Opt",
    /*   4 */ "L_Label_Opt : (empty)",
    /*   5 */ "L_Label_Opt : DOUBLESEMICOLON L_Label",
    /*   6 */ "L_Label_Opt : DOUBLESEMICOLON L_Label L_Label_Opt",
    /*   7 */ "L_Label : L_Event_Opt",
    /*   8 */ "L_Label : L_Event_Opt L_Condition_Opt",
    /*   9 */ "L_Label : L_Event_Opt L_Condition_Opt L_Action_Opt",
    /*  10 */ "L_Event_Opt : (empty)",
    /*  11 */ "L_Event_Opt : L_EventExpr",
    /*  12 */ "L_Condition_Opt : (empty)",
    /*  13 */ "L_Condition_Opt : BRACE_O L_ConditionExpr BRACE_C",
    /*  14 */ "L_Action_Opt : (empty)",
    /*  15 */ "L_Action_Opt : SLASH L_ActionExpr_Star",
    /*  16 */ "L_ActionExpr_Star : (empty)",
    /*  17 */ "L_ActionExpr_Star : L_ActionExpr",
    /*  18 */ "L_ActionExpr_Star : L_ActionExpr SEMICOLON L_ActionExpr_Star",
    /*  19 */ "L_Action4If : L_ActionExpr",
    /*  20 */ "L_Action4If : L_ActionExpr SEMICOLON",
    /*  21 */ "L_Action4If : L_ActionExpr SEMICOLON L_Action4If",
    /*  22 */ "L_ActionExpr : L_EventName",
    /*  23 */ "L_ActionExpr : L_ST_ACT L_ActivityName BRACE2_C",
    /*  24 */ "L_ActionExpr : L_SP_ACT L_ActivityName BRACE2_C",
    /*  25 */ "L_ActionExpr : L_TR_ACT L_ConditionName BRACE2_C",
    /*  26 */ "L_ActionExpr : L_FS_ACT L_ConditionName BRACE2_C",
    /*  27 */ "L_ActionExpr : L_DataitemName",
    /*  28 */ "L_ActionExpr : L_DataitemName L_ASSIGN",
    /*  29 */ "L_ActionExpr : L_DataitemName L_ASSIGN L_GeneralExpr",
    /*  30 */ "L_ActionExpr : L_IF L_ConditionExpr L_THEN L_Action4If",
    /*  31 */ "L_ActionExpr : L_IF L_ConditionExpr L_THEN L_Action4If L_ElseOpt L_ENDIF",
    /*  32 */ "L_ElseOpt : (empty)",
    /*  33 */ "L_ElseOpt : L_ELSE L_Action4If",
    /*  34 */ "L_ActivityName : Identifier",
    /*  35 */ "L_ConditionName : Identifier",
    /*  36 */ "L_DataitemName : Identifier",
    /*  37 */ "L_StateName : Identifier",
    /*  38 */ "L_EventName : Identifier",
    /*  39 */ "L_ConditionExpr : L_CondOrExpr",
    /*  40 */ "L_CondOrExpr : L_CondOrExpr L_OR",
    /*  41 */ "L_CondOrExpr : L_CondOrExpr L_OR L_CondAndExpr",
    /*  42 */ "L_CondOrExpr : L_CondAndExpr",
    /*  43 */ "L_CondAndExpr : L_CondAndExpr L_AND",
    /*  44 */ "L_CondAndExpr : L_CondAndExpr L_AND L_CondBasicExpr",
    /*  45 */ "L_CondAndExpr : L_CondBasicExpr",
    /*  46 */ "L_CondBasicExpr : L_NOT",
    /*  47 */ "L_CondBasicExpr : L_NOT L_CondBasicExpr",
    /*  48 */ "L_CondBasicExpr : BRACE2_O L_CondOrExpr BRACE2_C",
    /*  49 */ "L_CondBasicExpr : L_DataitemName",
    /*  50 */ "L_CondBasicExpr : L_DataitemName L_LT",
    /*  51 */ "L_CondBasicExpr : L_DataitemName L_LT L_GeneralExpr",
    /*  52 */ "L_CondBasicExpr : L_DataitemName",
    /*  53 */ "L_CondBasicExpr : L_DataitemName L_GT",
    /*  54 */ "L_CondBasicExpr : L_DataitemName L_GT L_GeneralExpr",
    /*  55 */ "L_CondBasicExpr : L_DataitemName",
    /*  56 */ "L_CondBasicExpr : L_DataitemName L_LEQ",
    /*  57 */ "L_CondBasicExpr : L_DataitemName L_LEQ L_GeneralExpr",
    /*  58 */ "L_CondBasicExpr : L_DataitemName",
    /*  59 */ "L_CondBasicExpr : L_DataitemName L_GEQ",
    /*  60 */ "L_CondBasicExpr : L_DataitemName L_GEQ L_GeneralExpr",
    /*  61 */ "L_CondBasicExpr : L_DataitemName",
    /*  62 */ "L_CondBasicExpr : L_DataitemName EQUAL",
    /*  63 */ "L_CondBasicExpr : L_DataitemName EQUAL L_GeneralExpr",
    /*  64 */ "L_CondBasicExpr : L_DataitemName",
    /*  65 */ "L_CondBasicExpr : L_DataitemName L_NEQ",
    /*  66 */ "L_CondBasicExpr : L_DataitemName L_NEQ L_GeneralExpr",
    /*  67 */ "L_CondBasicExpr : L_IN_CON L_StateName BRACE2_C",
    /*  68 */ "L_CondBasicExpr : L_AC_CON L_ActivityName BRACE2_C",
    /*  69 */ "L_CondBasicExpr : L_HG_CON L_ActivityName BRACE2_C",
    /*  70 */ "L_CondBasicExpr : L_ConditionName",
    /*  71 */ "L_EventExpr : L_EventOrExpr",
    /*  72 */ "L_EventOrExpr : L_EventOrExpr L_OR",
    /*  73 */ "L_EventOrExpr : L_EventOrExpr L_OR L_EventAndExpr",
    /*  74 */ "L_EventOrExpr : L_EventAndExpr",
    /*  75 */ "L_EventAndExpr : L_EventAndExpr L_AND",
    /*  76 */ "L_EventAndExpr : L_EventAndExpr L_AND L_EventBasicExpr",
    /*  77 */ "L_EventAndExpr : L_EventBasicExpr",
    /*  78 */ "L_EventBasicExpr : L_NOT",
    /*  79 */ "L_EventBasicExpr : L_NOT L_EventBasicExpr",
    /*  80 */ "L_EventBasicExpr : BRACE2_O L_EventOrExpr BRACE2_C",
    /*  81 */ "L_EventBasicExpr : L_ST_EVE L_ActivityName BRACE2_C",
    /*  82 */ "L_EventBasicExpr : L_SP_EVE L_ActivityName BRACE2_C",
    /*  83 */ "L_EventBasicExpr : L_TR_EVE L_ConditionName BRACE2_C",
    /*  84 */ "L_EventBasicExpr : L_FS_EVE L_ConditionName BRACE2_C",
    /*  85 */ "L_EventBasicExpr : L_EN_EVE L_StateName BRACE2_C",
    /*  86 */ "L_EventBasicExpr : L_EX_EVE L_StateName BRACE2_C",
    /*  87 */ "L_EventBasicExpr : L_CH_EVE L_DataitemName BRACE2_C",
    /*  88 */ "L_EventBasicExpr : L_EventName",
    /*  89 */ "L_EventBasicExpr : L_ENTERING",
    /*  90 */ "L_EventBasicExpr : L_EXITING",
    /*  91 */ "L_EventBasicExpr : L_TM_EVE L_EventExpr COMMA Integer",
    /*  92 */ "L_EventBasicExpr : L_TM_EVE L_EventExpr COMMA Integer BRACE2_C",
    /*  93 */ "L_GeneralExpr : String",
    /*  94 */ "L_GeneralExpr : L_GeneralExpr2",
    /*  95 */ "L_GeneralExpr2 : L_GeneralExpr2 PLUS",
    /*  96 */ "L_GeneralExpr2 : L_GeneralExpr2 PLUS L_GeneralTerm",
    /*  97 */ "L_GeneralExpr2 : L_GeneralExpr2 MINUS",
    /*  98 */ "L_GeneralExpr2 : L_GeneralExpr2 MINUS L_GeneralTerm",
    /*  99 */ "L_GeneralExpr2 : L_GeneralTerm",
    /* 100 */ "L_GeneralTerm : L_GeneralTerm MULTIPLY",
    /* 101 */ "L_GeneralTerm : L_GeneralTerm MULTIPLY L_GeneralFactor",
    /* 102 */ "L_GeneralTerm : L_GeneralTerm SLASH",
    /* 103 */ "L_GeneralTerm : L_GeneralTerm SLASH L_GeneralFactor",
    /* 104 */ "L_GeneralTerm : L_GeneralFactor",
    /* 105 */ "L_GeneralFactor : Integer",
    /* 106 */ "L_GeneralFactor : L_DataitemName",
    /* 107 */ "L_GeneralFactor : MINUS",
    /* 108 */ "L_GeneralFactor : MINUS L_GeneralFactor",
    /* 109 */ "L_GeneralFactor : BRACE2_O L_GeneralExpr2 BRACE2_C",
};

static_assert(sizeof ruletext / sizeof ruletext[0] == YYNRULES,
              "one trace text per grammar rule");

static const char *tokenname(int token) {
    if (token == CHARTEMPTY) return "-none-";
    if (token <= CHARTEOF) return "end-of-file";
    return yysymbol_name(YYTRANSLATE(token));
}

static int labeltoken(void) {
    int token = chartlex();
    if (chartdebug) printf("Received token %s\n", tokenname(token));
    return token;
}

// Only called while chartdebug is set.  Bison's reduce line carries the
// rule number of its grammar report, which is ours (its internal number is
// one above).
static void labeltrace(FILE *, const char *format, ...) {
    va_list args;
    va_start(args, format);
    if (strcmp(format, "Entering state %d\n") == 0) {
        int state = va_arg(args, int);
        printf("State %d, token %s\n", state, tokenname(chartchar));
    } else if (strcmp(format, "Reducing stack by rule %d (line %d):\n") == 0) {
        int rule = va_arg(args, int);
        if (rule >= 0 && rule < YYNRULES)
            printf("Reduce by (%d) \"%s\"\n", rule, ruletext[rule]);
    }
    va_end(args);
}

static const char *labelmessage(const char *msgid) {
    if (strcmp(msgid, "memory exhausted") == 0) return "yacc stack overflow";
    return msgid;
}
