# Chart library foundation: records, tagged allocator, error reporter, file
# lookup and string helpers, label items, search.  Other pieces of the chart
# library add their sources to wf_chartlib with target_sources() in their own
# fragments.
add_library(wf_chartlib STATIC
  ${CMAKE_CURRENT_LIST_DIR}/alloc.cc
  ${CMAKE_CURRENT_LIST_DIR}/error.cc
  ${CMAKE_CURRENT_LIST_DIR}/chart.cc
  ${CMAKE_CURRENT_LIST_DIR}/activity.cc
  ${CMAKE_CURRENT_LIST_DIR}/truncate.cc
  ${CMAKE_CURRENT_LIST_DIR}/files.cc
  ${CMAKE_CURRENT_LIST_DIR}/item.cc
  ${CMAKE_CURRENT_LIST_DIR}/itemprint.cc
  ${CMAKE_CURRENT_LIST_DIR}/search.cc
)
target_include_directories(wf_chartlib PUBLIC ${CMAKE_SOURCE_DIR}/src)
