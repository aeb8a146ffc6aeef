# Automatic layout over the graph layouter command wf_vcglayout.
target_sources(wf_chartlib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/layout.cc
  ${CMAKE_CURRENT_LIST_DIR}/layoutwalk.cc
  ${CMAKE_CURRENT_LIST_DIR}/layoutarrows.cc)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/layout.cc APPEND PROPERTY COMPILE_DEFINITIONS
  WF_VCGLAYOUT_DEFAULT="$<TARGET_FILE:wf_vcglayout>")
add_dependencies(wf_chartlib wf_vcglayout)
