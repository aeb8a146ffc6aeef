# Chart-tool facilities: outline writers and statistics, cloning, identifier
# truncation and the tools' options.  The engine server calls none of them.
target_sources(wf_chartlib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/outline.cc
  ${CMAKE_CURRENT_LIST_DIR}/clone.cc
  ${CMAKE_CURRENT_LIST_DIR}/ctoptions.cc
)
