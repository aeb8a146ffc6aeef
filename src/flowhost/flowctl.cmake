# Engine start client.
add_executable(flowctl ${CMAKE_CURRENT_LIST_DIR}/flowctl.cc)
target_link_libraries(flowctl PRIVATE wf_idl_flowhost)
