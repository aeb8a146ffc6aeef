# Log manager: step transaction, record loggers, recovery, index tables.
add_library(wf_logman STATIC
  ${CMAKE_CURRENT_LIST_DIR}/startup.cc
  ${CMAKE_CURRENT_LIST_DIR}/steplog.cc
  ${CMAKE_CURRENT_LIST_DIR}/loggers.cc
  ${CMAKE_CURRENT_LIST_DIR}/recovery.cc
  ${CMAKE_CURRENT_LIST_DIR}/index.cc
)
target_include_directories(wf_logman PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(wf_logman PUBLIC wf_chartlib)
