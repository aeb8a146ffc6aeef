# Engine interface between the partition runtime and the interpreter.  It
# calls up into the runtime (callbacks, lists, configuration), and the
# runtime calls it: the two static libraries name each other.
add_library(wf_engine STATIC
  ${CMAKE_CURRENT_LIST_DIR}/engine.cc
  ${CMAKE_CURRENT_LIST_DIR}/enginetables.cc
)
target_include_directories(wf_engine PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(wf_engine PUBLIC wf_interpreter wf_chartlib wf_logman wf_runtime)
