// Update and request messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>

#include "chartbuild.h"
#include "fixture.h"
#include "interpreter/messages.h"
#include "interpreter/update.h"

namespace {

// Sends update and request texts to the message handlers of a hand-built activity chart and checks
// the data items behind them. An update is a list of name=value items parted by "#", with a bare
// event name allowed at its end, and it writes pending values; a later update phase makes them
// current. A request reads one item back as text. The last test lets siExit write its notice to a
// temporary file in place of the pipe, and has to put the output globals back afterwards.
class Messages : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        ac = cb_actchart("AC");
        C = cb_data(ac, "C", DK_CONDITION);
        COUNT = cb_data(ac, "COUNT", DK_INTEGER);
        EV = cb_data(ac, "EV", DK_EVENT);
        R = cb_data(ac, "R", DK_REAL);
        S = cb_data(ac, "S", DK_STRING);
    }
    void update(const char *text) {
        std::string msg = text;
        _siHandleFifoUpdateMsg(ac, &msg[0]);
    }
    // An allocated string is expected even for an unknown name or a null chart, so the copy and
    // the free need no null check.
    std::string request(Chart *chart, const char *name) {
        char *r = _siHandleFifoNewRequestMsg(chart, name);
        std::string s = r;
        free(r);
        return s;
    }
    AChart *ac;
    Dataitem *C, *COUNT, *EV, *R, *S;
};

TEST_F(Messages, UpdateSetsPendingValuesByKind) {
    update("COUNT=1#C=2#R=2.5#S=a b#c");
    EXPECT_EQ(COUNT->pvalue.i, 1);
    EXPECT_EQ(COUNT->value.i, 0);
    // The byte is stored as sent, not reduced to 0 or 1.
    EXPECT_EQ(C->pvalue.b, 2);
    EXPECT_EQ(R->pvalue.d, 2.5);
    EXPECT_STREQ(S->pvalue.s, "a b");  // a value ends at "#"
    siUpdateDataItems(ac);
    // From 0 to 2 is a change, but 2 does not count as true, hence the became-false flag.
    EXPECT_EQ(C->changed, DC_CHANGED | DC_BECAME_FALSE);
}

TEST_F(Messages, UpdateStopsAtTheFirstUnknownName) {
    capture();
    // Items are taken from left to right: COUNT is written before NOPE fails, and C is not
    // reached, so it leaves no line in the messages.
    update("COUNT=3#NOPE=1#C=1");
    EXPECT_EQ(COUNT->pvalue.i, 3);
    EXPECT_EQ(C->pvalue.b, 0);
    EXPECT_EQ(err(),
              "\nsiHandleFifoUpdateMsg(): attempt to set COUNT to 3\n"
              "successful\n"
              "\nsiHandleFifoUpdateMsg(): attempt to set NOPE to 1\n"
              "\nsiHandleFifoUpdateMsg(): var NOPE not found\n");
}

TEST_F(Messages, BareNameGeneratesAnEventOnlyAsTheLastItem) {
    update("COUNT=2#EV");
    EXPECT_EQ(COUNT->pvalue.i, 2);
    EXPECT_EQ(EV->pvalue.b, 1);

    // Clears the first message's event, so that the last check speaks for the second message
    // alone.
    EV->pvalue.b = 0;
    capture();
    update("EV#COUNT=5");  // the name runs to the "="
    EXPECT_NE(at(err(), "var EV#COUNT not found"), std::string::npos) << err();
    EXPECT_EQ(EV->pvalue.b, 0);
}

TEST_F(Messages, RequestAnswersPendingValueWhenSetElseCurrent) {
    COUNT->value.i = 7;
    C->value.b = 1;
    R->value.d = 0.5;
    EXPECT_EQ(request(ac, "COUNT"), "7");
    EXPECT_EQ(request(ac, "C"), "1");
    EXPECT_EQ(request(ac, "R"), "0.500000");
    EXPECT_EQ(request(ac, "S"), "");  // never set

    update("COUNT=9#R=1.25#S=new");
    EXPECT_EQ(request(ac, "COUNT"), "9");
    EXPECT_EQ(request(ac, "R"), "1.250000");
    EXPECT_EQ(request(ac, "S"), "new");

    update("COUNT=0#C=0");  // 0 pending answers the old value
    // No update phase has run, so the current value is still 7 after 9 and then 0 were written as
    // pending.
    EXPECT_EQ(request(ac, "COUNT"), "7");
    EXPECT_EQ(request(ac, "C"), "1");
}

TEST_F(Messages, RequestOfAnEventOrUnknownNameAnswersEmpty) {
    capture();
    EXPECT_EQ(request(ac, "EV"), "");
    EXPECT_EQ(request(ac, "NOPE"), "");
    EXPECT_NE(at(err(), "\nsiHandleFifoRequestMsg(): unexpected dataitem type for EV\n"),
              std::string::npos);
    EXPECT_NE(at(err(), "\nsiHandleFifoRequestMsg(): dataitem NOPE not found\n"),
              std::string::npos);
    // Each request leaves its prefix on standard output without a line end. err() above has
    // already ended the capture of both streams, and out() returns the saved text.
    EXPECT_EQ(out(), "get-value : get-value : ");
}

TEST_F(Messages, LongTextsAndNoChart) {
    std::string big(5000, 'x');
    update(("S=" + big).c_str());
    EXPECT_EQ(request(ac, "S"), big);

    std::string msg = "COUNT=1";
    _siHandleFifoUpdateMsg(nullptr, &msg[0]);
    EXPECT_EQ(request(nullptr, "COUNT"), "");
}

TEST_F(Messages, DeleteNoticeNeedsAnOutputPipe) {
    capture();
    // Relies on siOutFifoName being unset here. The fixture does not reset it, so this test must
    // restore it at its end.
    EXPECT_EQ(siExit(), 1);
    EXPECT_NE(at(err(), ": siHandleFifoRequestMsg(): siOutFifoName unset\n"), std::string::npos)
        << err();

    char path[] = "/tmp/siexitXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    siOutFifoName = path;
    capture();
    EXPECT_EQ(siExit(), 0);
    EXPECT_EQ(err(), "\nsiHandleFifoRequestMsg(): sent delete message\n");
    // There is room for three words but the notice has two: reading 8 bytes and not 12 shows that
    // nothing follows them.
    int32_t notice[3] = {0, 0, 0};
    EXPECT_EQ(read(fd, notice, sizeof notice), 8);
    EXPECT_EQ(notice[0], 6);
    EXPECT_EQ(notice[1], 0);
    close(fd);
    // siExit leaves its descriptor open in siOutFifo, so the test closes it and resets the global.
    close(siOutFifo);
    siOutFifo = -1;
    // path is a local array, and the global must not point to it once the test returns.
    siOutFifoName = nullptr;
    unlink(path);
}

}  // namespace
