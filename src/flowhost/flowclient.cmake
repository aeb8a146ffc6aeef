# A small get/put client of a running partition (the main-job script uses it).
add_executable(wf_flowclient ${CMAKE_CURRENT_LIST_DIR}/flowclient.cc)
target_link_libraries(wf_flowclient PRIVATE wf_idl_flowhost)
