# Log manager: start-up, step transaction, record loggers, index tables,
# interpreter bridge, text routines, name dictionary, activity hooks.
add_library(wf_logman STATIC
  ${CMAKE_CURRENT_LIST_DIR}/startup.cc
  ${CMAKE_CURRENT_LIST_DIR}/steplog.cc
  ${CMAKE_CURRENT_LIST_DIR}/loggers.cc
  ${CMAKE_CURRENT_LIST_DIR}/recovery.cc
  ${CMAKE_CURRENT_LIST_DIR}/index.cc
  ${CMAKE_CURRENT_LIST_DIR}/bridge.cc
  ${CMAKE_CURRENT_LIST_DIR}/textutil.cc
  ${CMAKE_CURRENT_LIST_DIR}/valuetext.cc
  ${CMAKE_CURRENT_LIST_DIR}/logfault.cc
  ${CMAKE_CURRENT_LIST_DIR}/fileopen.cc
  ${CMAKE_CURRENT_LIST_DIR}/dictionary.cc
  ${CMAKE_CURRENT_LIST_DIR}/acthooks.cc
)
target_include_directories(wf_logman PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(wf_logman PUBLIC wf_chartlib wf_runtime_db wf_interpreter wf_corba)
