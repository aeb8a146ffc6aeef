# Code generated from the engine's interface definitions: flowhost, and the
# client side of wfqserver with engine_id and DBError.
set(wf_idl_flowhost_src)
wf_omniidl(wf_idl_flowhost_src ${CMAKE_CURRENT_SOURCE_DIR}/flowhost.idl ${CMAKE_BINARY_DIR}/src/flowhost)
wf_omniidl(wf_idl_flowhost_src ${CMAKE_CURRENT_SOURCE_DIR}/wfqserver.idl ${CMAKE_BINARY_DIR}/src/flowhost
  INCLUDES ${WF_OMNIIDL_INCLUDE}/COS)
add_library(wf_idl_flowhost STATIC ${wf_idl_flowhost_src})
set_source_files_properties(${wf_idl_flowhost_src} PROPERTIES COMPILE_OPTIONS "-w")
target_include_directories(wf_idl_flowhost PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/src)
target_link_libraries(wf_idl_flowhost PUBLIC wf_corba wf_ots)
