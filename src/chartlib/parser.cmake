# Label scanner and parser: flex and bison generate them at build time into
# the build tree; the token header is reached as "chartlib/labelgram.h".
find_package(FLEX REQUIRED)
find_package(BISON REQUIRED)

set(WF_LABEL_GEN ${CMAKE_BINARY_DIR}/src/chartlib)
file(MAKE_DIRECTORY ${WF_LABEL_GEN})
bison_target(wf_labelgram ${CMAKE_CURRENT_LIST_DIR}/labelgram.y ${WF_LABEL_GEN}/labelgram.cc
  DEFINES_FILE ${WF_LABEL_GEN}/labelgram.h
  COMPILE_FLAGS "-Wall")
flex_target(wf_labelscan ${CMAKE_CURRENT_LIST_DIR}/labelscan.l ${WF_LABEL_GEN}/labelscan.cc)
add_flex_bison_dependency(wf_labelscan wf_labelgram)

target_sources(wf_chartlib PRIVATE
  ${BISON_wf_labelgram_OUTPUTS}
  ${FLEX_wf_labelscan_OUTPUTS}
  ${CMAKE_CURRENT_LIST_DIR}/labelparse.cc
  ${CMAKE_CURRENT_LIST_DIR}/labelconvert.cc
)
target_include_directories(wf_chartlib PUBLIC ${CMAKE_BINARY_DIR}/src)
# Generated code: flex's tables compare signed and unsigned sizes.
set_source_files_properties(${FLEX_wf_labelscan_OUTPUTS} PROPERTIES COMPILE_OPTIONS "-Wno-sign-compare")
