# Statechart interpreter: step driver, update and step phases, evaluation,
# setters and hooks, update and request messages, activity dispatch.
add_library(wf_interpreter STATIC
  ${CMAKE_CURRENT_LIST_DIR}/init.cc
  ${CMAKE_CURRENT_LIST_DIR}/trace.cc
  ${CMAKE_CURRENT_LIST_DIR}/driver.cc
  ${CMAKE_CURRENT_LIST_DIR}/initfile.cc
  ${CMAKE_CURRENT_LIST_DIR}/update.cc
  ${CMAKE_CURRENT_LIST_DIR}/eval.cc
  ${CMAKE_CURRENT_LIST_DIR}/step.cc
  ${CMAKE_CURRENT_LIST_DIR}/entry.cc
  ${CMAKE_CURRENT_LIST_DIR}/setters.cc
  ${CMAKE_CURRENT_LIST_DIR}/hooks.cc
  ${CMAKE_CURRENT_LIST_DIR}/messages.cc
  ${CMAKE_CURRENT_LIST_DIR}/dispatch.cc
)
target_include_directories(wf_interpreter PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(wf_interpreter PUBLIC wf_chartlib wf_logman)
