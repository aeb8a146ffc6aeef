# The engine server.
add_executable(flowhost
  ${CMAKE_CURRENT_LIST_DIR}/main.cc
  ${CMAKE_CURRENT_LIST_DIR}/servant.cc
  ${CMAKE_CURRENT_LIST_DIR}/filter.cc
  ${CMAKE_CURRENT_LIST_DIR}/settings.cc)
target_link_libraries(flowhost PRIVATE wf_idl_flowhost wf_runtime wf_engine)
