# Partition runtime: lists and search trees, workflow configuration reader,
# shared-variable files, messages between partitions, process table and
# start-up, communication manager.
add_library(wf_runtime STATIC
  ${CMAKE_CURRENT_LIST_DIR}/lists.cc
  ${CMAKE_CURRENT_LIST_DIR}/config.cc
  ${CMAKE_CURRENT_LIST_DIR}/svb.cc
  ${CMAKE_CURRENT_LIST_DIR}/messages.cc
  ${CMAKE_CURRENT_LIST_DIR}/cmdynamic.cc
  ${CMAKE_CURRENT_LIST_DIR}/cm.cc
)
target_include_directories(wf_runtime PUBLIC ${CMAKE_SOURCE_DIR}/src)
# The list header doubles as the nodes before the first and after the last
# member; keep the compiler from assuming the two views never alias.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/lists.cc PROPERTIES COMPILE_OPTIONS -fno-strict-aliasing)
target_link_libraries(wf_runtime PUBLIC wf_engine wf_runtime_db wf_runtime_distrib wf_interpreter
  wf_chartlib wf_logman)
