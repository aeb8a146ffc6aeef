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
# A statechart given as the top chart has its label names bound first, once
# the binder is part of the chart library.
if(EXISTS ${CMAKE_SOURCE_DIR}/src/chartlib/bind.cc)
  target_compile_definitions(wf_interpreter PRIVATE WF_HAVE_BIND=1)
endif()
