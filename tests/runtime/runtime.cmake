# Partition runtime: lists and trees, configuration, shared variables,
# messages, process table, communication manager.
set(rt ${CMAKE_CURRENT_LIST_DIR})
wf_add_gtest(runtime_lists_test SOURCES ${rt}/lists_test.cc LIBS wf_runtime)
add_library(wf_runtime_testaids STATIC ${rt}/rtfixture.cc ${rt}/faketransport.cc)
target_compile_definitions(wf_runtime_testaids PRIVATE WF_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
  WF_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_link_libraries(wf_runtime_testaids PUBLIC wf_runtime GTest::gtest)
wf_add_gtest(runtime_config_test SOURCES ${rt}/config_test.cc LIBS wf_runtime_testaids)
wf_add_gtest(runtime_svb_test SOURCES ${rt}/svb_test.cc LIBS wf_runtime_testaids)
wf_add_gtest(runtime_messages_test SOURCES ${rt}/messages_test.cc LIBS wf_runtime_testaids)
wf_add_gtest(runtime_engine_test SOURCES ${rt}/engine_test.cc LIBS wf_runtime_testaids)
wf_add_gtest(runtime_startup_test SOURCES ${rt}/cmdynamic_test.cc LIBS wf_runtime_testaids)
wf_add_gtest(runtime_cm_test SOURCES ${rt}/cm_test.cc LIBS wf_runtime_testaids)
