// Committed single-row inserts per second, through the database layer and
// through SOCI directly, on SQLite and on a throwaway PostgreSQL cluster.
// The row is the log manager's sequential-log record (ten bound values).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include "platform/db/esql.h"
#include "tests/platform_db/testdb.h"

namespace {

// Inserts and commits one row per iteration, either through the esql layer or through SOCI with
// the statement prepared each time or once. main sets the two connect strings before the
// benchmarks run, and the BM_ functions pass them to the two shared loops. A database that could
// not be set up leaves its string empty, and its benchmarks are skipped while the others still
// run.
std::string sqlite_connect, pg_connect;  // empty: that database is not available

const char LAYER_INSERT[] = "insert into WFLOG values (:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,:b8,:b9)";
// The values are bound by position, so the order of the use() calls must follow this list; lsn is
// given twice, for :lsn and :st.
const char SOCI_INSERT[] = "insert into WFLOG values (:t,:ty,:id,:p,:lsn,:st,:ph,:k,:i,:w)";

void layer_inserts(benchmark::State &state, const std::string &connect, const char *user) {
  if (connect.empty()) return state.SkipWithError("database not available");
  if (esql_connect(connect, user, "") != 0) return state.SkipWithError(esql_status.message.c_str());
  int lsn = 0;
  std::string value = "a string value";
  for (auto _ : state) {
    ++lsn;
    // Insert and commit are both inside the timed loop, so each iteration is a transaction of its
    // own.
    if (esql_exec(LAYER_INSERT, {1700000000L, 7, 20, 1, lsn, lsn, "X", "STRING", 3, value}) != 0 ||
        esql_commit() != 0)
      return state.SkipWithError(esql_status.message.c_str());
  }
  esql_commit_release();
  state.SetItemsProcessed(state.iterations());
}

// SOCI's plain form (prepared each time), or one statement prepared once.
void soci_inserts(benchmark::State &state, const std::string &connect, const char *user, bool pg,
                  bool prepare_once) {
  if (connect.empty()) return state.SkipWithError("database not available");
  std::string params = connect.substr(connect.find("://") + 3);
  std::unique_ptr<soci::session> sql;
  if (pg) sql = std::make_unique<soci::session>(soci::postgresql, params + " user=" + user);
  else sql = std::make_unique<soci::session>(soci::sqlite3, params);
  int lsn = 0, wftype = 7, wfid = 20, pid = 1, id = 3;
  long t = 1700000000L;
  std::string phase = "X", kind = "STRING", value = "a string value";
  // use() binds references, so the statement sees each new lsn without being bound again, and the
  // variables must outlive it. It is prepared before the loop, outside the timing, even when
  // prepare_once is false.
  soci::statement once = (sql->prepare << SOCI_INSERT, soci::use(t), soci::use(wftype), soci::use(wfid),
                          soci::use(pid), soci::use(lsn), soci::use(lsn), soci::use(phase), soci::use(kind),
                          soci::use(id), soci::use(value));
  for (auto _ : state) {
    ++lsn;
    // Without the commit below, for instance after an exception, the destructor rolls the insert
    // back.
    soci::transaction tr(*sql);
    if (prepare_once)
      once.execute(true);
    else
      *sql << SOCI_INSERT, soci::use(t), soci::use(wftype), soci::use(wfid), soci::use(pid), soci::use(lsn),
          soci::use(lsn), soci::use(phase), soci::use(kind), soci::use(id), soci::use(value);
    tr.commit();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Layer_SQLite(benchmark::State &s) { layer_inserts(s, sqlite_connect, ""); }
void BM_Soci_SQLite(benchmark::State &s) { soci_inserts(s, sqlite_connect, "", false, false); }
void BM_SociPrepared_SQLite(benchmark::State &s) { soci_inserts(s, sqlite_connect, "", false, true); }
void BM_Layer_PostgreSQL(benchmark::State &s) { layer_inserts(s, pg_connect, "postgres"); }
void BM_Soci_PostgreSQL(benchmark::State &s) { soci_inserts(s, pg_connect, "postgres", true, false); }
void BM_SociPrepared_PostgreSQL(benchmark::State &s) { soci_inserts(s, pg_connect, "postgres", true, true); }
// Run with --benchmark_enable_random_interleaving=true --benchmark_repetitions=5:
// the database files grow while it runs, so neither side should always go first.
BENCHMARK(BM_Soci_SQLite)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_SociPrepared_SQLite)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Layer_SQLite)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Soci_PostgreSQL)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_SociPrepared_PostgreSQL)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Layer_PostgreSQL)->MinTime(2.0)->UseRealTime();
}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  std::string dir = testdb_mkdtemp("wfbench");
  testdb_pg cluster;
  sqlite_connect = "sqlite3://db=" + dir + "/bench.db timeout=5";
  // The schema is applied before the timing starts, as both loops need WFLOG to exist.
  if (!testdb_apply_schema(sqlite_connect, "", "schema.sqlite.sql")) {
    std::fprintf(stderr, "SQLite: %s\n", esql_status.message.c_str());
    sqlite_connect.clear();
  }
  std::string why;
  if (cluster.start(dir, &why)) {
    pg_connect = cluster.connect();
    if (!testdb_apply_schema(pg_connect, "postgres", "schema.postgresql.sql")) pg_connect.clear();
  } else {
    std::fprintf(stderr, "PostgreSQL not available: %s\n", why.c_str());
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The cluster's files lie in dir, so it is stopped before the directory is removed.
  cluster.stop();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
