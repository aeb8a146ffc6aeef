// Automatic activities with real processes: omniNames, the activation
// daemon and the layer's test wrapper server, which keeps the fields of the
// last "start" it received.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "ExtApps/Wrapper/Wrapper_idl.h"
#include "chartbuild.h"
#include "fixture.h"
#include "interpreter/autoact.h"
#include "interpreter/dispatch.h"
#include "interpreter/workflow.h"
#include "tests/platform_corba/services.h"
#include "tests/flowhost/probe.h"

namespace {

const std::string kServer = TEST_BIN("tests/platform_corba/wf_test_server");

// The services run once for all tests of the program: the ORB of this
// process reads where they listen only at its first call.
class AutoActivity : public InterpTest {
protected:
    static void SetUpTestSuite() {
        svc = new TestServices;
        std::string err;
        started = svc->start(err);
        if (!started) failure = err;
        for (const char *name : {"WrapperWM_NOTIFY", "WrapperHM_WRITE"})
            if (started && svc->actreg({"add", name, kServer, "wrapper"}) != 0) {
                started = false;
                failure = std::string("cannot register ") + name;
            }
    }
    static void TearDownTestSuite() {
        svc->stop();
        delete svc;
        svc = nullptr;
    }
    void SetUp() override {
        InterpTest::SetUp();
        ASSERT_TRUE(started) << failure;
        setenv("WF_WRAPPER_DATA_LINK", "/data/link", 1);
        WorkflowType = 7;
        WorkflowID = 21;
        ThisProc = 2;
        ac = cb_actchart("AC");
        parent = cb_activity(ac, nullptr, "ORDER", ACT_INTERNAL);
        parent->implementedby = cb_text("Clerk");
    }
    Activity *activity(const char *name) {
        Activity *a = cb_activity(ac, parent, name, ACT_INTERNAL);
        a->implementedby = cb_text("AUTO");
        a->status = SB_ACTIVE | SB_ENTERED;
        return a;
    }
    static TestServices *svc;
    static bool started;
    static std::string failure;
    AChart *ac = nullptr;
    Activity *parent = nullptr;
};

TestServices *AutoActivity::svc;
bool AutoActivity::started;
std::string AutoActivity::failure;

TEST_F(AutoActivity, WorklistWrapperGetsTheStructWithRole) {
    Activity *a = activity("WM_NOTIFY_ACT");
    capture();
    EXPECT_EQ(siDispatchActivity(a), 0);
    const std::string &o = out();
    EXPECT_EQ(probe_lastStart(":WrapperWM_NOTIFY"),
              "7|21|2|WM_NOTIFY_ACT|/data/link|" + probe_hostName() + "|||Clerk");
    EXPECT_EQ(o,
              "DEBUG [siAutoActivity]:     WM_NOTIFY_ACT\n111\nDebug: siAutoActivityImpl(WM_NOTIFY_ACT)\n222\n"
              "Rolle Clerk\n[siwrapper] WrapperName: :WrapperWM_NOTIFY\n333\n"
              "[siwrapper] Aufruf der Wrapper-Funktion start ...fertig\n"
              "DEBUG [siAutoActivity]:     WM_NOTIFY_ACT handeled\nAutomatische activity gestartet\n");
}

// HM names go to the one HM wrapper, without a role; a parent without a
// text gives WM names the role DEFAULT.
TEST_F(AutoActivity, HmNamesAndDefaultRole) {
    appserver = const_cast<char *>("127.0.0.1");
    capture();
    EXPECT_EQ(siAutoActivity(activity("HM_X")), 0);
    stop();
    EXPECT_EQ(probe_lastStart(":WrapperHM_WRITE"), "7|21|2|HM_X|/data/link|" + probe_hostName() + "|||");
    parent->implementedby = nullptr;
    capture();
    EXPECT_EQ(siAutoActivity(activity("WM_NOTIFY_ACT")), 0);
    stop();
    EXPECT_EQ(probe_lastStart(":WrapperWM_NOTIFY"),
              "7|21|2|WM_NOTIFY_ACT|/data/link|" + probe_hostName() + "|||DEFAULT");
}

TEST_F(AutoActivity, UnregisteredWrapperFailsTheBind) {
    capture();
    EXPECT_EQ(siAutoActivity(activity("AUTO_UNKNOWN_ACT")), -1);
    std::string stars(56, '*');
    std::string head = stars + "\nBind to :WrapperAUTO_UNKNOWN on " + probe_hostName() +
                       " failed\nCORBA::OBJECT_NOT_EXIST";
    EXPECT_EQ(err().rfind(head, 0), 0u)
        << err();
    EXPECT_EQ(err().substr(err().size() - 57), stars + "\n");
}

}  // namespace
