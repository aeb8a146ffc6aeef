# wf_add_gtest(NAME SOURCES s... LIBS l... [LABELS l...])
# One test executable; gtest_discover_tests runs every test in its own
# process, because the engine's modules keep their state in globals.
function(wf_add_gtest name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    WF_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    WF_BINARY_DIR="${CMAKE_BINARY_DIR}"
    WF_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
  set(labels unit)
  if(A_LABELS)
    set(labels ${A_LABELS})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
  # The discovery hands its properties on as one flat list, which splits a
  # list of labels; the labels are set by a script of their own that runs
  # after the discovered tests are known.
  set(label_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${label_file}"
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_file}")
endfunction()

# wf_add_bench(NAME SOURCES s... LIBS l...)
function(wf_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    WF_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    WF_BINARY_DIR="${CMAKE_BINARY_DIR}"
    WF_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
endfunction()
