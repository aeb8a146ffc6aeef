# Database connection and common helpers of the partition runtime.
add_library(wf_runtime_db STATIC
  ${CMAKE_CURRENT_LIST_DIR}/dbs.cc
  ${CMAKE_CURRENT_LIST_DIR}/common.cc)
target_include_directories(wf_runtime_db PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(wf_runtime_db PUBLIC wf_db wf_chartlib)
