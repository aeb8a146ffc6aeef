/*
 * Starts an automatic activity by sending one oneway request to a wrapper server. The activity's
 * name picks the object to bind, while the partition's global numbers and the settings fill the
 * struct that travels with the request. The object is bound on the appserver host or, when that is
 * null, on this machine. A result of 0 means that sending raised nothing; it does not tell whether
 * the wrapper did its work.
 */
#include "interpreter/autoact.h"

#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>

#include "ExtApps/Wrapper/Wrapper_idl.h"
#include "chartlib/activity.h"
#include "interpreter/dispatch.h"
#include "interpreter/settings.h"
#include "interpreter/workflow.h"

static const size_t DATALINK_MAX = 99;

std::string siWrapperObjectName(const char *name) {
    if (strncmp(name, "HM", 2) == 0) return ":WrapperHM_WRITE";
    std::string n(name);
    // The size test keeps the unsigned subtraction from wrapping: a name of four characters or
    // fewer yields just ":Wrapper". "ORDER_ACT" has nine characters, keeps the first five and
    // yields ":WrapperORDER".
    return ":Wrapper" + n.substr(0, n.size() > 4 ? n.size() - 4 : 0);
}

static std::string local_host(void) {
    char host[256] = {0};
    // The last byte of the zeroed buffer is held back, so the text is terminated even if the host
    // name is cut.
    gethostname(host, sizeof host - 1);
    return host;
}

int siAutoActivity(Activity *act) {
    const char *name = act->name;
    std::cout << "DEBUG [siAutoActivity]:     " << name << std::endl;
    if (strncmp(name, "HM", 2) == 0) {
        std::cout << "[siwrapper] HMWrapper gestartet!" << std::endl;
    } else {
        std::cout << 111 << std::endl;
        std::cout << "Debug: siAutoActivityImpl(" << name << ")" << std::endl;
    }
    std::string object = siWrapperObjectName(name);
    if (strncmp(name, "HM", 2) != 0) std::cout << 222 << std::endl;

    i2wrapper v;
    if (strncmp(name, "WM", 2) == 0) {
        // The role is read from the parent, because on the way through dispatch_by_text the
        // activity's own implementedby holds the AUTO text.
        const char *role = act->parent && act->parent->implementedby ? act->parent->implementedby : "DEFAULT";
        v.rolle = role;
        std::cout << "Rolle " << role << std::endl;
    }
    std::cout << "[siwrapper] WrapperName: " << object << std::endl;
    v.WFType = std::to_string(WorkflowType).c_str();
    v.WFInst = std::to_string(WorkflowID).c_str();
    v.WFEng = std::to_string(ThisProc).c_str();
    std::cout << 333 << std::endl;
    v.aname = name;
    v.datalink = siWrapperDataLink().substr(0, DATALINK_MAX).c_str();
    std::string self = local_host();
    // This names the machine the engine runs on, even when the wrapper is bound on another host.
    v.server = self.c_str();

    std::string bindhost = appserver ? appserver : self;
    Wrapper_var wrapper;
    try {
        wrapper = corba_bind<Wrapper>(object.c_str(), bindhost.c_str());
    } catch (const CORBA::SystemException &ex) {
        std::string stars(56, '*');
        std::cerr << stars << std::endl
                  << "Bind to " << object << " on " << bindhost << " failed" << std::endl
                  << &ex << std::endl
                  << stars << std::endl;
        return -1;
    }
    CORBA::String_var host = CORBA::string_dup(bindhost.c_str());
    std::cout << "[siwrapper] Aufruf der Wrapper-Funktion start ..." << std::flush;
    try {
        // Out arguments travel only in a reply, which a oneway never gets:
        // the request carries the struct alone (an out argument would make
        // the ORB refuse the oneway on the client side).
        CORBA::Request_var req = wrapper->_request("start");
        req->add_in_arg() <<= v;
        req->send_oneway();
        // A failure may be left in the request's environment instead of being thrown; raising it
        // lets a system exception reach the handler below and become -1.
        if (CORBA::Exception *ex = req->env()->exception()) ex->_raise();
        std::cout << "fertig" << std::endl;
    } catch (const CORBA::SystemException &ex) {
        std::cerr << "Unexpected system exception" << std::endl
                  << &ex << std::endl
                  << "*****************KATASTROFE***********" << std::endl
                  << name << " ist abgestuerzt" << std::endl;
        return -1;
    }
    std::cout << "DEBUG [siAutoActivity]:     " << name << " handeled" << std::endl;
    return 0;
}
