# The wrapper servers of the order-processing application and the trivial
# implementation NullAdapter.
add_library(wf_wrapper STATIC
  ${CMAKE_CURRENT_LIST_DIR}/frame.cc
  ${CMAKE_CURRENT_LIST_DIR}/worklist.cc
  ${CMAKE_CURRENT_LIST_DIR}/depotfinder.cc)
target_include_directories(wf_wrapper PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(wf_wrapper PUBLIC wf_idl_wrapper wf_idl_flowhost wf_db)

foreach(program WrapperWM_Notify WrapperWM_Order WrapperWM_Ware WrapperDepotFinder)
  add_executable(${program} ${CMAKE_CURRENT_LIST_DIR}/${program}.cc)
  target_link_libraries(${program} PRIVATE wf_wrapper)
endforeach()

add_library(wf_nulladapter STATIC ${CMAKE_CURRENT_LIST_DIR}/NullAdapter.cc)
target_link_libraries(wf_nulladapter PUBLIC wf_wrapper)
