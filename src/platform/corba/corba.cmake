# CORBA layer over omniORB: the layer library, the activation daemon and its
# registration command, and the omniidl rule that every IDL fragment uses.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OMNIORB REQUIRED IMPORTED_TARGET GLOBAL omniORB4 omniDynamic4)
find_program(WF_OMNIIDL omniidl REQUIRED)
set(WF_OMNIIDL_INCLUDE /usr/share/idl/omniORB CACHE PATH "omniORB's IDL files")

# wf_omniidl(VAR IDL OUTDIR [INCLUDES dir...])
# Generates X.hh, XSK.cc and XDynSK.cc into OUTDIR at build time and appends
# the two .cc files to VAR.
function(wf_omniidl var idl outdir)
  cmake_parse_arguments(A "" "" "INCLUDES" ${ARGN})
  get_filename_component(base ${idl} NAME_WE)
  set(incs -I${WF_OMNIIDL_INCLUDE})
  foreach(i IN LISTS A_INCLUDES)
    list(APPEND incs -I${i})
  endforeach()
  file(MAKE_DIRECTORY ${outdir})
  add_custom_command(
    OUTPUT ${outdir}/${base}.hh ${outdir}/${base}SK.cc ${outdir}/${base}DynSK.cc
    COMMAND ${WF_OMNIIDL} -bcxx -Wba ${incs} -C${outdir} ${idl}
    DEPENDS ${idl}
    COMMENT "omniidl ${base}.idl"
    VERBATIM)
  set(${var} ${${var}} ${outdir}/${base}SK.cc ${outdir}/${base}DynSK.cc PARENT_SCOPE)
endfunction()

set(WF_CORBA_GEN ${CMAKE_BINARY_DIR}/src/platform/corba)
set(wf_corba_gen_src)
wf_omniidl(wf_corba_gen_src ${CMAKE_CURRENT_SOURCE_DIR}/actd.idl ${WF_CORBA_GEN})

add_library(wf_corba STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/settings.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/orb.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/servant.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/bind.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/naming.cc
  ${wf_corba_gen_src})
target_include_directories(wf_corba PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/src)
target_link_libraries(wf_corba PUBLIC PkgConfig::OMNIORB Threads::Threads)
# omniidl's generated code trips a few of the project's warnings.
set_source_files_properties(${wf_corba_gen_src} PROPERTIES COMPILE_OPTIONS "-w")

add_library(wf_actd_repo STATIC ${CMAKE_CURRENT_SOURCE_DIR}/actd_repo.cc)
target_include_directories(wf_actd_repo PUBLIC ${CMAKE_SOURCE_DIR}/src)

add_executable(wf_actd ${CMAKE_CURRENT_SOURCE_DIR}/actd.cc)
target_link_libraries(wf_actd PRIVATE wf_corba wf_actd_repo)

add_executable(wf_actreg ${CMAKE_CURRENT_SOURCE_DIR}/actreg.cc)
target_link_libraries(wf_actreg PRIVATE wf_corba wf_actd_repo)
