# Transaction log server.
add_executable(txlogd ${CMAKE_CURRENT_LIST_DIR}/txlogd.cc)
target_link_libraries(txlogd PRIVATE wf_ots)
