# Transaction service layer: the CosTransactions stubs generated from
# omniORB's COS IDL, and process-local transactions behind Current.
set(WF_OTS_GEN ${CMAKE_BINARY_DIR}/src/platform/ots)
set(wf_ots_gen_src)
wf_omniidl(wf_ots_gen_src ${WF_OMNIIDL_INCLUDE}/COS/CosTransactions.idl ${WF_OTS_GEN})
set_source_files_properties(${wf_ots_gen_src} PROPERTIES COMPILE_OPTIONS "-w")
add_library(wf_ots STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/ots.cc
  ${wf_ots_gen_src})
# The generated headers include CosTransactions.hh and COS_sysdep.h by bare name.
target_include_directories(wf_ots PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/src ${WF_OTS_GEN} /usr/include/COS)
target_link_libraries(wf_ots PUBLIC wf_corba)
