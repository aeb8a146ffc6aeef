# Log manager calls of the partition runtime that do nothing yet.
target_sources(wf_logman PRIVATE ${CMAKE_CURRENT_LIST_DIR}/runtimecalls.cc)
