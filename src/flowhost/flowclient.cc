// wf_flowclient TYPE INSTANCE PARTITION get VARIABLE
// wf_flowclient TYPE INSTANCE PARTITION put VARIABLE ACTIVITY
//
// A small client of a running partition: finds its engine server in the
// naming service under "flowhostT_I_P", as the wrapper servers do, and calls
// get (prints the reply; a name the chart does not hold reads as the empty
// text) or put. Exit status 0 done; 1 no such engine, an engine or naming
// service that does not answer, or a put that the engine refused (a reply
// other than 0); 2 usage. Every failure is one line on standard error.
#include <charconv>
#include <cstring>
#include <iostream>
#include <string>

#include "flowhost/flowhost_idl.h"
#include "platform/corba/naming.h"
#include "platform/corba/orb.h"

namespace {

int usage() {
  std::cerr << "usage: wf_flowclient TYPE INSTANCE PARTITION get VARIABLE\n"
               "       wf_flowclient TYPE INSTANCE PARTITION put VARIABLE ACTIVITY"
            << std::endl;
  return 2;
}

bool is_number(const char *text) {
  int n = 0;
  auto r = std::from_chars(text, text + std::strlen(text), n);
  return r.ec == std::errc() && *r.ptr == '\0';
}

int fail(const std::string &what, const CORBA::SystemException *ex = nullptr) {
  std::cerr << "wf_flowclient: " << what;
  if (ex) std::cerr << " (" << ex->_name() << ")";
  std::cerr << std::endl;
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  std::string op = argc > 4 ? argv[4] : "";
  if (!((op == "get" && argc == 6) || (op == "put" && argc == 7))) return usage();
  for (int k = 1; k <= 3; ++k)
    if (!is_number(argv[k])) return usage();
  std::string server = std::string("flowhost") + argv[1] + "_" + argv[2] + "_" + argv[3];

  // Resolved here rather than with the layer's lookup, which takes a naming
  // service that does not answer for one without the name.
  CORBA::Object_var obj;
  try {
    CORBA::Object_var root = corba_orb()->resolve_initial_references("NameService");
    CosNaming::NamingContext_var ctx = CosNaming::NamingContext::_narrow(root);
    if (CORBA::is_nil(ctx)) return fail("no naming service is configured (WF_NAMING)");
    obj = ctx->resolve(corba_nsName(server.c_str()));
  } catch (const CosNaming::NamingContext::NotFound &) {
  } catch (const CORBA::SystemException &ex) {
    return fail("the naming service does not answer (WF_NAMING)", &ex);
  } catch (const CORBA::Exception &) {
    return fail("the naming service refused the name " + server);
  }
  if (CORBA::is_nil(obj)) return fail(server + " is not in the naming service: its partition has not been started");

  try {
    flowhost_var engine = flowhost::_narrow(obj);
    if (CORBA::is_nil(engine)) return fail(server + " in the naming service is not an engine");
    if (op == "get") {
      CORBA::String_var value = engine->get(argv[5]);
      std::cout << value.in() << std::endl;
    } else {
      CORBA::Short reply = engine->put(argv[5], argv[6]);
      if (reply != 0)
        return fail("the engine " + server + " refused put " + argv[5] + " " + argv[6] + " (reply " +
                    std::to_string(reply) + ")");
    }
  } catch (const CORBA::SystemException &ex) {
    return fail("the engine " + server + " does not answer: it has ended or cannot be reached", &ex);
  }
  return 0;
}
