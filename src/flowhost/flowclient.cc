// wf_flowclient TYPE INSTANCE PARTITION get VARIABLE
// wf_flowclient TYPE INSTANCE PARTITION put VARIABLE ACTIVITY
//
// A small client of a running partition: finds its engine server in the
// naming service under "flowhostT_I_P", as the wrapper servers do, and calls
// get (prints the reply) or put. Exit status 0 done, 1 no such engine or a
// CORBA failure, 2 usage.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "flowhost/flowhost_idl.h"
#include "platform/corba/naming.h"

int main(int argc, char **argv) {
  std::string op = argc > 4 ? argv[4] : "";
  if (!((op == "get" && argc == 6) || (op == "put" && argc == 7))) {
    std::cerr << "usage: wf_flowclient TYPE INSTANCE PARTITION get VARIABLE\n"
                 "       wf_flowclient TYPE INSTANCE PARTITION put VARIABLE ACTIVITY"
              << std::endl;
    return 2;
  }
  std::string server = std::string("flowhost") + argv[1] + "_" + argv[2] + "_" + argv[3];
  try {
    CORBA::Object_var obj = corba_nsResolveName(server.c_str());
    flowhost_var engine = flowhost::_narrow(obj);
    if (CORBA::is_nil(engine)) {
      std::cerr << "wf_flowclient: " << server << " is not in the naming service" << std::endl;
      return 1;
    }
    if (op == "get") {
      CORBA::String_var value = engine->get(argv[5]);
      std::cout << value.in() << std::endl;
    } else {
      engine->put(argv[5], argv[6]);
    }
  } catch (const CORBA::SystemException &ex) {
    std::cerr << "wf_flowclient: " << &ex << std::endl;
    return 1;
  }
  return 0;
}
