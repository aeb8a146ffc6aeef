# Partition runtime: lists and trees, configuration, shared variables,
# messages, process table, communication manager.
set(rt ${CMAKE_CURRENT_LIST_DIR})
wf_add_gtest(runtime_lists_test SOURCES ${rt}/lists_test.cc LIBS wf_runtime)
