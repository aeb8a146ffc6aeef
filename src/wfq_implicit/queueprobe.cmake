# Transactional queue test client.
add_executable(queueprobe ${CMAKE_CURRENT_LIST_DIR}/queueprobe.cc)
target_link_libraries(queueprobe PRIVATE wf_idl_flowhost)
