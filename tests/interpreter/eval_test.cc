// Evaluation of label trees against current values.
#include <gtest/gtest.h>

#include <climits>

#include "chartbuild.h"
#include "fixture.h"
#include "interpreter/eval.h"

namespace {

class Eval : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        sc = cb_statechart("SC");
        X = cb_data(sc, "X", DK_INTEGER);
        S = cb_data(sc, "S", DK_STRING);
        C = cb_data(sc, "C", DK_CONDITION);
        C2 = cb_data(sc, "C2", DK_CONDITION);
        E = cb_data(sc, "E", DK_EVENT);
    }
    // The message of the last capture: the expected one, or none.
    void expectmsg(const char *what, const char *msg) {
        // A null msg demands silence: a right result with an unexpected message fails too. Call
        // capture just before each evaluation.
        if (msg)
            EXPECT_NE(at(err(), msg), std::string::npos) << what << ": " << err();
        else
            EXPECT_EQ(err(), "") << what;
    }
    SChart *sc;
    Dataitem *X, *S, *C, *C2, *E;
};

TEST_F(Eval, IntegerArithmeticWrapsAndDivisionByZeroGivesZero) {
    // Results are taken modulo 2 to the 32: INT_MAX + 1 becomes INT_MIN, and INT_MAX * 2 =
    // 4294967294 becomes -2. Division rounds toward zero, so -7/2 is -3, and INT_MIN / -1, whose
    // true quotient 2147483648 does not fit, stays INT_MIN.
    X->value.i = INT_MAX;
    // An operand of the wrong type gives 0 and a message; a missing right one leaves the left
    // value, here 7.
    struct Case {
        const char *what;
        Item *expr;
        int32_t want;
        const char *msg;  // expected message, or null for none
    } cases[] = {
        {"7+5", cb_op(IST_PLUS, cb_int(7), cb_int(5)), 12, nullptr},
        {"7-9", cb_op(IST_MINUS, cb_int(7), cb_int(9)), -2, nullptr},
        {"6*7", cb_op(IST_MULTIPLY, cb_int(6), cb_int(7)), 42, nullptr},
        {"-7/2", cb_op(IST_DIVIDE, cb_int(-7), cb_int(2)), -3, nullptr},
        {"7/0", cb_op(IST_DIVIDE, cb_int(7), cb_int(0)), 0, "division by zero"},
        {"X+1", cb_op(IST_PLUS, cb_ident(X), cb_int(1)), INT_MIN, nullptr},
        {"X*2", cb_op(IST_MULTIPLY, cb_ident(X), cb_int(2)), -2, nullptr},
        {"min/-1", cb_op(IST_DIVIDE, cb_int(INT_MIN), cb_int(-1)),
         INT_MIN, nullptr},
        {"-min", cb_op(IST_NEG, cb_int(INT_MIN)), INT_MIN, nullptr},
        {"7+", cb_op(IST_PLUS, cb_int(7)), 7, "second argument missing in PLUS expression"},
        {"C", cb_ident(C), 0, "wrong type for dataitem C"},
        {"text", cb_str("a"), 0, "unknown subtype 11"},
    };
    for (const Case &c : cases) {
        capture();
        EXPECT_EQ(siEvaluateIntegerExpression(c.expr), c.want) << c.what;
        expectmsg(c.what, c.msg);
    }
}

TEST_F(Eval, Comparisons) {
    X->value.i = 3;
    S->value.s = cb_text("abc");
    // Its string pointer is still null. A comparison with it is 0 for EQ and LT alike and without
    // a message, so unset is not treated as an empty string, which would sort before abc.
    Dataitem *U = cb_data(sc, "U", DK_STRING);  // never set
    // The left side has to be a data item, while the right side may be an expression such as 1+2.
    // A form that cannot be evaluated counts as false and is told apart from a plain false only by
    // its message.
    struct Case {
        const char *what;
        Item *cond;
        int want;
        const char *msg;
    } cases[] = {
        {"X<4", cb_op(IST_LT, cb_ident(X), cb_int(4)), 1, nullptr},
        {"X=3", cb_op(IST_EQ, cb_ident(X), cb_int(3)), 1, nullptr},
        {"X>3", cb_op(IST_GT, cb_ident(X), cb_int(3)), 0, nullptr},
        {"X=1+2", cb_op(IST_EQ, cb_ident(X), cb_op(IST_PLUS, cb_int(1), cb_int(2))), 1, nullptr},
        {"X<=3", cb_op(IST_LEQ, cb_ident(X), cb_int(3)), 0, "unknown subtype 8"},
        {"S='abc'", cb_op(IST_EQ, cb_ident(S), cb_str("abc")), 1, nullptr},
        {"S>'abb'", cb_op(IST_GT, cb_ident(S), cb_str("abb")), 1, nullptr},
        {"U='abc'", cb_op(IST_EQ, cb_ident(U), cb_str("abc")), 0, nullptr},
        {"U<'abc'", cb_op(IST_LT, cb_ident(U), cb_str("abc")), 0, nullptr},
        {"S=U", cb_op(IST_EQ, cb_ident(S), cb_ident(U)), 0, nullptr},
        {"S=X", cb_op(IST_EQ, cb_ident(S), cb_ident(X)), 0,
         "not a string dataitem in EQUAL expression"},
        {"C=1", cb_op(IST_EQ, cb_ident(C), cb_int(1)), 0,
         "unsupported expression type 1 in EUQAL expression"},
        {"1<X", cb_op(IST_LT, cb_int(1), cb_ident(X)), 0,
         "left part is not a data item in LT expression"},
        {"X>", cb_op(IST_GT, cb_ident(X)), 0, "missing right part in GT expression"},
    };
    for (const Case &c : cases) {
        capture();
        EXPECT_EQ(siEvalConditions(c.cond), c.want) << c.what;
        expectmsg(c.what, c.msg);
    }
}

TEST_F(Eval, TruthValuesCombineBitwise) {
    // In binary 2 is 10 and 1 is 01. AND gives 0 although both are nonzero, OR gives 3, and NOT is
    // logical: NOT 2 is 0 and NOT of the 0 from the AND is 1. A result must therefore be tested
    // for nonzero, not compared with 1.
    C->value.b = 2;  // a remote update may store any number
    C2->value.b = 1;
    EXPECT_EQ(siEvalConditions(cb_and(cb_ident(C), cb_ident(C2))), 0);
    EXPECT_EQ(siEvalConditions(cb_or(cb_ident(C), cb_ident(C2))), 3);
    EXPECT_EQ(siEvalConditions(cb_not(cb_ident(C))), 0);
    EXPECT_EQ(siEvalConditions(cb_not(cb_and(cb_ident(C), cb_ident(C2)))), 1);
}

TEST_F(Eval, EventsReadStatusAndChangeFlags) {
    State *st = cb_state(sc, nullptr, "A", ST_BASIC);
    // Entered but not exited, so en(A) fires and ex(A) does not; in(A) is a condition on the same
    // status word. Likewise C became true, so tr(C) fires and fs(C) does not.
    st->status = SB_ACTIVE | SB_ENTERED | SB_CHANGED;
    C->changed = DC_CHANGED | DC_BECAME_TRUE;
    E->value.b = 1;
    EXPECT_EQ(siEvalEvents(cb_ident(E)), 1);
    EXPECT_EQ(siEvalEvents(cb_ref(IST_EN_EVE, st, "A")), 1);
    EXPECT_EQ(siEvalEvents(cb_ref(IST_EX_EVE, st, "A")), 0);
    EXPECT_EQ(siEvalEvents(cb_ref(IST_TR_EVE, C, "C")), 1);
    EXPECT_EQ(siEvalEvents(cb_ref(IST_FS_EVE, C, "C")), 0);
    EXPECT_EQ(siEvalConditions(cb_ref(IST_IN_CON, st, "A")), 1);

    // One capture takes the messages of both calls below; each call still returns 0, so an unknown
    // event simply does not fire.
    capture();
    EXPECT_EQ(siEvalEvents(cb_item(IT_BASIC, IST_TM_EVE, "tm")), 0);  // never fires
    EXPECT_EQ(siEvalEvents(cb_ident(C)), 0);
    EXPECT_NE(at(err(), "\nsiEvalEvents(): unknown subtype 32\n"), std::string::npos);
    EXPECT_NE(at(err(), "\nsiEvalEvents(C): not an event\n"), std::string::npos);
}

TEST_F(Eval, StringExpressions) {
    S->value.s = cb_text("abc");
    Dataitem *U = cb_data(sc, "U", DK_STRING);
    char *t = siEvaluateStringExpression(cb_str("lit"));
    EXPECT_STREQ(t, "lit");
    t = siEvaluateStringExpression(cb_ident(S));
    EXPECT_STREQ(t, "abc");
    EXPECT_NE(t, S->value.s);  // a copy
    // Here an unset string does read as empty, unlike in the comparisons.
    EXPECT_STREQ(siEvaluateStringExpression(cb_ident(U)), "");
    capture();
    // Null marks a wrong type, so a caller can tell it from an unset string.
    EXPECT_EQ(siEvaluateStringExpression(cb_ident(X)), nullptr);
    EXPECT_NE(at(err(), "\nsiEvaluateStringExpression(): non-string dataitem\n"),
              std::string::npos);
}

}  // namespace
