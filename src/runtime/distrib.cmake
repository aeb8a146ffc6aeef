# Transport and transaction glue.
add_library(wf_runtime_distrib STATIC ${CMAKE_CURRENT_SOURCE_DIR}/distrib.cc)
target_include_directories(wf_runtime_distrib PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(wf_runtime_distrib PUBLIC wf_idl_flowhost wf_ots wf_corba)
