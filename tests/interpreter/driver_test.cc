// Step driver: initialisation, change counting and the step banners.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "chartbuild.h"
#include "fixture.h"
#include "interpreter/driver.h"
#include "interpreter/init.h"
#include "interpreter/initfile.h"
#include "interpreter/setters.h"

namespace {

TEST_F(InterpTest, FirstStepKeepsTheChangesOfInitialisation) {
    SChart *sc = cb_statechart("SC");
    Dataitem *E = cb_data(sc, "E", DK_EVENT);
    State *root = cb_state(sc, nullptr, "ROOT", ST_OR);
    State *a = cb_state(sc, root, "A", ST_BASIC);
    State *b = cb_state(sc, root, "B", ST_BASIC);
    cb_default(root, a);
    cb_trans(a, b, cb_ident(E));
    siInit(sc);
    EXPECT_EQ(siStepCnt, 1);
    EXPECT_EQ(siNumChanges, 2);  // ROOT and A entered
    siGenerate(E);
    // Initialisation does not clear the counter, so its 2 changes carry over: 2 + 1 for the event
    // + 1 for leaving A + 1 for entering B = 5.
    EXPECT_EQ(siExecuteOnce(sc), 5);  // + generate, exit A, enter B
    EXPECT_EQ(lm_step_has_changes, 1);
    EXPECT_EQ(siStepCnt, 2);
    // The event lasted one step and B has no way out: the counter starts from 0 again, yet the
    // step itself is still counted.
    EXPECT_EQ(siExecuteOnce(sc), 0);
    EXPECT_EQ(siStepCnt, 3);
}

TEST_F(InterpTest, BannersCarryTheStepNumber) {
    SChart *sc = cb_statechart("SC");
    cb_state(sc, nullptr, "A", ST_BASIC);
    siTrace = 1;
    capture();
    siInit(sc);
    siExecuteOnce(sc);
    EXPECT_EQ(out(),
              "/----------------------------\\ starting step 1\n"
              "state SC:A entered\n"
              "\\____________________________/ ending   step 1\n"
              "/----------------------------\\ starting step 2\n"
              "\\____________________________/ ending   step 2\n");
}

TEST_F(InterpTest, InitialisationMessages) {
    // The DIAGRAM top made by cb_actchart does not count as a top-level activity; with no son
    // below it the message appears. The module chart has nothing to enter and gives no message,
    // and each siInit starts again at step 1.
    AChart *ac = cb_actchart("AC");
    Chart *mc = newchart();
    mc->type = CT_MODULE_CHART;
    siTrace = 1;
    capture();
    siInit(ac);
    siInit(mc);
    EXPECT_EQ(err(), "\nsiInitActivities(AC): top-level activity not found\n");
    EXPECT_EQ(out(),
              "/----------------------------\\ starting step 1\n"
              "\\____________________________/ ending   step 1\n"
              "/----------------------------\\ starting step 1\n"
              "\\____________________________/ ending   step 1\n");
}

TEST_F(InterpTest, InitialValueFileWritesPendingValues) {
    SChart *sc = cb_statechart("SC");
    cb_state(sc, nullptr, "A", ST_BASIC);
    Dataitem *C = cb_data(sc, "C", DK_CONDITION);
    Dataitem *X = cb_data(sc, "X", DK_INTEGER);
    Dataitem *S = cb_data(sc, "S", DK_STRING);
    char path[] = "/tmp/siinitXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Blanks around the equals sign are optional, and the value runs to the line end, so S keeps
    // its inner blank. NOPE names no item and X 5 has no equals sign: both are reported and
    // skipped, and X stays 42.
    const char text[] = "C = true\nX=42\nS = two words\nNOPE = 1\nX 5\n";
    ASSERT_EQ(write(fd, text, sizeof text - 1), ssize_t(sizeof text - 1));
    close(fd);
    // Has to be open before siInit, which reads the lines and closes the file.
    ASSERT_NE(siOpenInitFile(path), nullptr);
    capture();
    siInit(sc);
    unlink(path);
    EXPECT_EQ(siInitFile, nullptr);  // closed at the end
    EXPECT_EQ(C->pvalue.b, 1);
    EXPECT_EQ(X->pvalue.i, 42);
    EXPECT_STREQ(S->pvalue.s, "two words");
    EXPECT_EQ(err(),
              "\nsiHandleInitLine(): dataitem NOPE not found\n"
              "\nsiHandleInitLine(): illegal character after dataitem name: 5\n");
}

}  // namespace
