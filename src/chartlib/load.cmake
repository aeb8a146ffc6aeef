# Activity and module charts, identifier binding, geometry transforms and
# sub-chart insertion: the parts of the load path after the block readers.
target_sources(wf_chartlib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/actchart.cc
  ${CMAKE_CURRENT_LIST_DIR}/bind.cc
  ${CMAKE_CURRENT_LIST_DIR}/geometry.cc
  ${CMAKE_CURRENT_LIST_DIR}/insert.cc
)
