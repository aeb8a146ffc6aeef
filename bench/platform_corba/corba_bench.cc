// Two-way get-shaped calls per second: to a server built on the layer (bound
// through the activation daemon, with a request filter installed, as the
// engine has) and to a plain omniidl servant, in one run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "flowhost/flowhost_idl.h"
#include "platform/corba/naming.h"
#include "services.h"

namespace {

// Times the same get call against two servers, one bound through the activation daemon and one
// plain servant found by name. setUp must fill both references before the benchmarks run; these
// only hand one of them to callGet. main cleans up and returns 1 if set-up failed.
TestServices svc;
flowhost_ptr layerHost = flowhost::_nil();
flowhost_ptr plainHost = flowhost::_nil();
pid_t plainPid = -1;

bool setUp() {
  std::string err;
  if (!svc.start(err)) {
    std::cerr << err << std::endl;
    return false;
  }
  // The name must be registered before corba_bind asks for it on the next line.
  if (svc.actreg({"add", "BenchHost", TEST_BIN("tests/platform_corba/wf_test_server"), "flowhost"}) != 0) return false;
  layerHost = corba_bind<flowhost>("wf_b:BenchHost", "");
  plainPid = test_spawn({TEST_BIN("tests/platform_corba/wf_test_plain_server"), "PlainBench", "-ORBInitRef",
                         "NameService=corbaloc::127.0.0.1:" + std::to_string(svc.namingPort) + "/NameService",
                         "-ORBendPoint", "giop:tcp:127.0.0.1:"},
                        svc.dir + "/plain.log");
  // The spawned server needs time to register its name: up to 500 tries with 20 ms between them,
  // about 10 seconds.
  for (int i = 0; i < 500 && CORBA::is_nil(plainHost); ++i) {
    CORBA::Object_var obj = corba_nsResolveName("PlainBench");
    plainHost = flowhost::_narrow(obj);
    if (CORBA::is_nil(plainHost)) usleep(20000);
  }
  return !CORBA::is_nil(plainHost);
}

void callGet(benchmark::State& state, flowhost_ptr host) {
  for (auto _ : state) {
    // The String_var frees the returned string in each iteration, so that cost is part of the
    // time.
    CORBA::String_var v = host->get("STORE");
    benchmark::DoNotOptimize(v.in());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_GetThroughLayer(benchmark::State& state) { callGet(state, layerHost); }
void BM_GetPlainOmniidl(benchmark::State& state) { callGet(state, plainHost); }

// Each benchmark is registered twice, in turn, so drift during the run shows as a difference
// between its two figures.
BENCHMARK(BM_GetPlainOmniidl)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_GetThroughLayer)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_GetPlainOmniidl)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_GetThroughLayer)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  int status = 1;
  if (setUp()) {
    benchmark::RunSpecifiedBenchmarks();
    status = 0;
  }
  test_kill(plainPid);
  svc.stop();
  return status;
}
