# Database connection (run on each database) and common helpers.
wf_add_gtest(dbs_sqlite_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dbs_test.cc LIBS wf_runtime_db wf_testdb)
target_compile_definitions(dbs_sqlite_test PRIVATE WF_TEST_BACKEND="sqlite3")
wf_add_gtest(dbs_postgresql_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dbs_test.cc LIBS wf_runtime_db wf_testdb
  LABELS integration)
target_compile_definitions(dbs_postgresql_test PRIVATE WF_TEST_BACKEND="postgresql")
wf_add_gtest(common_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/common_test.cc LIBS wf_runtime_db)
