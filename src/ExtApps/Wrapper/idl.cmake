# Code generated from the wrapper servers' interface definition Wrapper.
set(wf_idl_wrapper_src)
wf_omniidl(wf_idl_wrapper_src ${CMAKE_CURRENT_SOURCE_DIR}/Wrapper.idl ${CMAKE_BINARY_DIR}/src/ExtApps/Wrapper)
add_library(wf_idl_wrapper STATIC ${wf_idl_wrapper_src})
set_source_files_properties(${wf_idl_wrapper_src} PROPERTIES COMPILE_OPTIONS "-w")
target_include_directories(wf_idl_wrapper PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/src)
target_link_libraries(wf_idl_wrapper PUBLIC wf_corba)
