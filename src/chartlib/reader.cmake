# Chart file reader: line reader, block readers, driver, statechart assembly
# and arrows into transitions.
target_sources(wf_chartlib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/lineread.cc
  ${CMAKE_CURRENT_LIST_DIR}/blockutil.cc
  ${CMAKE_CURRENT_LIST_DIR}/readindex.cc
  ${CMAKE_CURRENT_LIST_DIR}/blocks.cc
  ${CMAKE_CURRENT_LIST_DIR}/stateblocks.cc
  ${CMAKE_CURRENT_LIST_DIR}/assemble.cc
  ${CMAKE_CURRENT_LIST_DIR}/arrows.cc
  ${CMAKE_CURRENT_LIST_DIR}/reader.cc
)
# The activity-chart assembly, binding and insertion come in their own
# units; the reader calls them once they are part of the library.
foreach(unit actchart bind insert)
  string(TOUPPER ${unit} flag)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${unit}.cc)
    target_compile_definitions(wf_chartlib PRIVATE WF_HAVE_${flag}=1)
  endif()
endforeach()
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/actchart.cc AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/insert.cc)
  target_sources(wf_chartlib PRIVATE ${CMAKE_CURRENT_LIST_DIR}/actblocks.cc)
  target_compile_definitions(wf_chartlib PRIVATE WF_HAVE_ACTBLOCKS=1)
endif()
