// Charts read from fixture files: the reader's records drive the interpreter.
#include <gtest/gtest.h>

#include <string>

#include "chartlib/chart.h"
#include "chartlib/reader.h"
#include "chartlib/search.h"
#include "fixture.h"
#include "interpreter/driver.h"
#include "interpreter/init.h"

namespace {

std::string fixture(const char *name) { return std::string(WF_FIXTURES) + "/charts/" + name; }

TEST_F(InterpTest, LoadedStatechartEntersItsDefaultStates) {
    Chart *c = buildchart(fixture("DEFAULTS_SC").c_str());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->type, CT_STATECHART);
    auto *sc = static_cast<SChart *>(c);
    siTrace = 1;
    capture();
    siInit(sc);
    siExecuteOnce(sc);
    EXPECT_EQ(out(),
              "/----------------------------\\ starting step 1\n"
              "state DEFAULTS_SC:MAIN entered\n"
              "state DEFAULTS_SC:IDLE entered\n"
              "\\____________________________/ ending   step 1\n"
              "/----------------------------\\ starting step 2\n"
              "\\____________________________/ ending   step 2\n");
    EXPECT_EQ(err(), "");
    State *main = search_state(sc, "MAIN"), *idle = search_state(sc, "IDLE"),
          *work = search_state(sc, "WORK");
    ASSERT_TRUE(main && idle && work);
    EXPECT_TRUE(main->status & SB_ACTIVE);
    EXPECT_TRUE(idle->status & SB_ACTIVE);
    EXPECT_EQ(work->status, 0);
    EXPECT_EQ(main->activeson, idle);
}

}  // namespace
