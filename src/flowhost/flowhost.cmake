# The engine server: servant, thread filter and settings in a library that
# the tests link, main in the program.
add_library(wf_flowhost STATIC
  ${CMAKE_CURRENT_LIST_DIR}/servant.cc
  ${CMAKE_CURRENT_LIST_DIR}/filter.cc
  ${CMAKE_CURRENT_LIST_DIR}/settings.cc)
target_include_directories(wf_flowhost PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(wf_flowhost PUBLIC wf_idl_flowhost wf_runtime wf_engine)

add_executable(flowhost ${CMAKE_CURRENT_LIST_DIR}/main.cc)
target_link_libraries(flowhost PRIVATE wf_flowhost)
