# Instance number allocator.
add_executable(installoc ${CMAKE_CURRENT_LIST_DIR}/installoc.cc)
target_link_libraries(installoc PRIVATE wf_db)
