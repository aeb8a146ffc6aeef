# Chart file reader: line reader, block readers, driver, statechart assembly
# and arrows into transitions.
target_sources(wf_chartlib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/lineread.cc
  ${CMAKE_CURRENT_LIST_DIR}/blockutil.cc
  ${CMAKE_CURRENT_LIST_DIR}/readindex.cc
  ${CMAKE_CURRENT_LIST_DIR}/blocks.cc
  ${CMAKE_CURRENT_LIST_DIR}/stateblocks.cc
  ${CMAKE_CURRENT_LIST_DIR}/actblocks.cc
  ${CMAKE_CURRENT_LIST_DIR}/assemble.cc
  ${CMAKE_CURRENT_LIST_DIR}/arrows.cc
  ${CMAKE_CURRENT_LIST_DIR}/reader.cc
)
