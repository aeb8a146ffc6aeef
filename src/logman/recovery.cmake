# Log manager, recovery half: snapshot log, restore from snapshots and from
# the latest logged values, database log readers, script export.
target_sources(wf_logman PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/snapshot.cc
  ${CMAKE_CURRENT_LIST_DIR}/restore.cc
  ${CMAKE_CURRENT_LIST_DIR}/dbreaders.cc
  ${CMAKE_CURRENT_LIST_DIR}/export.cc
)
