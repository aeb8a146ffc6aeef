// Programs on omniidl's plain stubs and skeletons, without the layer:
//   plain_client IOR get VAR | put VAR ACT | startwf T I P
//   plain_server NAME [-ORB options]   (binds itself in the naming service)
#include <omniORB4/CORBA.h>
#include <omniORB4/Naming.hh>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

#include "flowhost.hh"

namespace {

// Guards lastStartwf, since the ORB may run calls from different clients on different threads.
std::mutex mu;
// Arguments of the latest startwf call, such as "7 21 1", which a client reads back with get
// startwf. Empty until the first call.
std::string lastStartwf;

class PlainHost : public POA_flowhost {
 public:
  void startwf(CORBA::Long t, CORBA::Long i, CORBA::Long p) override {
    std::lock_guard<std::mutex> lock(mu);
    lastStartwf = std::to_string(t) + " " + std::to_string(i) + " " + std::to_string(p);
  }
  // The ORB frees the returned string, so it has to be a string_dup copy and never a pointer into
  // lastStartwf.
  char* get(const char* variable) override {
    std::lock_guard<std::mutex> lock(mu);
    if (strcmp(variable, "startwf") == 0) return CORBA::string_dup(lastStartwf.c_str());
    return CORBA::string_dup((std::string("plain ") + variable).c_str());
  }
  // Returns the activity as a number, so the caller can see that the second argument arrived: "5"
  // gives 5, and text without a leading number gives 0.
  CORBA::Short put(const char*, const char* activity) override { return static_cast<CORBA::Short>(atoi(activity)); }
};

int client(int argc, char** argv) {
  // ORB_init removes the -ORB options from argv and lowers argc, so the arguments can be counted
  // only after it.
  CORBA::ORB_var orb = CORBA::ORB_init(argc, argv);
  if (argc < 3) return 2;
  CORBA::Object_var obj = orb->string_to_object(argv[1]);
  flowhost_var fh = flowhost::_narrow(obj);
  std::string op = argv[2];
  if (op == "get" && argc == 4) {
    CORBA::String_var v = fh->get(argv[3]);
    std::cout << v.in() << std::endl;
  } else if (op == "put" && argc == 5) {
    std::cout << fh->put(argv[3], argv[4]) << std::endl;
  } else if (op == "startwf" && argc == 6) {
    fh->startwf(atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
  } else {
    return 2;
  }
  orb->destroy();
  return 0;
}

int server(int argc, char** argv) {
  CORBA::ORB_var orb = CORBA::ORB_init(argc, argv);
  if (argc < 2) return 2;
  CORBA::Object_var obj = orb->resolve_initial_references("RootPOA");
  PortableServer::POA_var poa = PortableServer::POA::_narrow(obj);
  PlainHost* servant = new PlainHost;
  PortableServer::ObjectId_var id = poa->activate_object(servant);
  CORBA::Object_var ref = poa->id_to_reference(id);
  CORBA::Object_var nsObj = orb->resolve_initial_references("NameService");
  CosNaming::NamingContext_var ns = CosNaming::NamingContext::_narrow(nsObj);
  CosNaming::Name name;
  name.length(1);
  name[0].id = CORBA::string_dup(argv[1]);
  name[0].kind = CORBA::string_dup("");
  // Unlike bind, rebind replaces an existing entry, so a server can start again under a name that
  // an earlier one left behind.
  ns->rebind(name, ref);
  PortableServer::POAManager_var mgr = poa->the_POAManager();
  mgr->activate();
  // Printed and flushed only after the name is bound and the POA accepts calls, so whoever waits
  // for this line can call at once.
  std::cout << "ready" << std::endl;
  orb->run();
  return 0;
}

}  // namespace

// Exit status is 0 for success, 2 for wrong arguments and 1 for a CORBA exception, whose name goes
// to stderr. WF_PLAIN_SERVER decides at compile time which of the two programs this source
// becomes.
int main(int argc, char** argv) {
  try {
#ifdef WF_PLAIN_SERVER
    return server(argc, argv);
#else
    return client(argc, argv);
#endif
  } catch (const CORBA::Exception& ex) {
    std::cerr << "exception " << ex._name() << std::endl;
    return 1;
  }
}
