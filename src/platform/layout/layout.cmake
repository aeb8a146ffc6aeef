# The graph layouter command of the automatic layout, over Graphviz dot.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GRAPHVIZ REQUIRED IMPORTED_TARGET libgvc libcgraph)

add_executable(wf_vcglayout ${CMAKE_CURRENT_LIST_DIR}/vcglayout.cc)
target_link_libraries(wf_vcglayout PRIVATE PkgConfig::GRAPHVIZ)
