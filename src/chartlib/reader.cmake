# Chart file reader: line reader, block readers, driver, statechart assembly
# and arrows into transitions.
target_sources(wf_chartlib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/lineread.cc
)
