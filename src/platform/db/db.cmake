# Embedded-SQL runtime over SOCI (SQLite and PostgreSQL); Debian ships no CMake
# config for SOCI, so its libraries are found by name.
find_library(SOCI_CORE_LIB soci_core REQUIRED)
find_library(SOCI_SQLITE3_LIB soci_sqlite3 REQUIRED)
find_library(SOCI_POSTGRESQL_LIB soci_postgresql REQUIRED)
find_library(PQ_LIB pq REQUIRED)

add_library(wf_db STATIC
  ${CMAKE_CURRENT_LIST_DIR}/esql.cc
  ${CMAKE_CURRENT_LIST_DIR}/dialect.cc
  ${CMAKE_CURRENT_LIST_DIR}/settings.cc)
target_include_directories(wf_db PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_include_directories(wf_db SYSTEM PUBLIC /usr/include/soci /usr/include/postgresql)
target_link_libraries(wf_db PUBLIC ${SOCI_SQLITE3_LIB} ${SOCI_POSTGRESQL_LIB} ${SOCI_CORE_LIB} ${PQ_LIB} ${CMAKE_DL_LIBS})

# Applies a schema file to the database of the settings.
add_executable(wf_dbschema ${CMAKE_CURRENT_LIST_DIR}/dbschema.cc)
target_link_libraries(wf_dbschema PRIVATE wf_db)
