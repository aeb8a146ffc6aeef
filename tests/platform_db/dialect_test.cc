// Translation of the system's statements for each database.
#include <gtest/gtest.h>

#include "platform/db/dialect.h"

namespace {

// One translation: the statement as the program writes it, the target database, and the exact text
// expected, blanks included.
struct Case {
  const char *in;
  esql_dialect d;
  const char *out;
};

TEST(Dialect, StatementsBecomeTheDatabasesOwn) {
  // Numbering counts the placeholders left after the INTO list is gone: in the second case :b0:b1
  // disappears and :b5 becomes :h1. In the first, the two uses of :b1 become :h1 and :h2, so a
  // caller passes that value twice.
  const Case cases[] = {
      // placeholders renamed one per occurrence, INTO list taken out
      {"select Status into :b0  from WFC_Processes where ProcID=:b1 and WorkflowID=:b1", ESQL_SQLITE,
       "select Status from WFC_Processes where ProcID=:h1 and WorkflowID=:h2"},
      {"select WERT into :b0:b1  from WFLOG wf1 where ID=:b5", ESQL_PG, "select WERT from WFLOG wf1 where ID=:h1"},
      // '' is NULL; other texts, also with '' inside and colons, stay
      {"update t set a='',b='it''s :x' where c=':y'", ESQL_SQLITE,
       "update t set a=NULL,b='it''s :x' where c=':y'"},
      // INTO inside a subquery or an INSERT is no host-variable list
      {"insert into t select * from u", ESQL_PG, "insert into t select * from u"},
      {"values (SYSDATE,(SYSDATE+1), sysdate - 2.5)", ESQL_SQLITE,
       "values (datetime('now','localtime'),(datetime('now','localtime','+1 days')), "
       "datetime('now','localtime','-2.5 days'))"},
      {"values (SYSDATE+1)", ESQL_PG,
       "values ((CAST(date_trunc('second', statement_timestamp()) AS timestamp(0)) + 1 * INTERVAL '1 day'))"},
      {"values (WORKFLOW_TYPE(:b3,:b4, (1+2)),1)", ESQL_PG,
       "values (CAST(ROW(CAST(:h1 AS integer), CAST(:h2 AS integer), CAST((1+2) AS integer)) AS "
       "workflow_type),1)"},
      {"values (WORKFLOW_TYPE(:b3,:b4,:b5))", ESQL_SQLITE,
       "values (('(' || coalesce(CAST(:h1 AS INTEGER), '') || ',' || coalesce(CAST(:h2 AS INTEGER), '') || "
       "',' || coalesce(CAST(:h3 AS INTEGER), '') || ')'))"},
  };
  for (const Case &c : cases) {
    esql_stmt st = esql_translate(c.in, c.d);
    // An empty error text is the sign of success, so it is checked before the translated text.
    EXPECT_EQ(st.error, "") << c.in;
    EXPECT_EQ(st.sql, c.out) << c.in;
  }
}

TEST(Dialect, PlaceholdersKindsAndErrors) {
  // Three placeholders and not four: :yi directly after :y is its indicator and belongs to the
  // same entry. x and y are read into, z is an input.
  esql_stmt st = esql_translate("select a, b into :x, :y:yi from t where c=:z", ESQL_PG);
  ASSERT_EQ(st.ph.size(), 3u);
  EXPECT_TRUE(st.ph[0].into);
  EXPECT_EQ(st.ph[1].name, "y");
  EXPECT_FALSE(st.ph[2].into);
  EXPECT_EQ(st.n_into, 2u);
  EXPECT_EQ(st.kind, esql_stmt::READ);
  // The leading blank must not hide the verb.
  EXPECT_TRUE(esql_translate(" update t set a=1", ESQL_PG).dml);
  // WORKFLOW_TYPE needs three arguments; two give an error text instead of a statement.
  EXPECT_NE(esql_translate("values (WORKFLOW_TYPE(:a,:b))", ESQL_PG).error, "");
  // A constant cannot be read into, so the INTO list is refused.
  EXPECT_NE(esql_translate("select a into :a, 3 from t", ESQL_PG).error, "");
}

TEST(Dialect, BlockBindsByNameInOrderOfFirstUse) {
  // Unlike a plain statement, a block gets one entry per name: :wfid occurs several times but is
  // listed once, before :wftype, because the SELECT uses it first.
  esql_stmt st = esql_translate(
      "begin SELECT MAX ( wfid ) + 1 INTO :wfid FROM WFENGINE WHERE wftype = :wftype ; IF :wfid IS NULL THEN "
      ":wfid := 20 ; END IF ; INSERT INTO WFENGINE VALUES ( :wftype , :wfid ) ; END ;",
      ESQL_SQLITE);
  EXPECT_EQ(st.kind, esql_stmt::BLOCK);
  EXPECT_EQ(st.error, "");
  EXPECT_EQ(st.names, (std::vector<std::string>{"wfid", "wftype"}));
  ASSERT_EQ(st.pieces.size(), 4u);
  // The assignment stays with its condition in one piece, while END IF is not part of it.
  EXPECT_EQ(st.pieces[1], "IF :wfid IS NULL THEN :wfid := 20");
  // A block of another form is refused in translation.
  EXPECT_NE(esql_translate("begin null;", ESQL_SQLITE).error, "");
}

TEST(Dialect, ScriptSplitsOnlyAtStatementEnds) {
  // Semicolons inside a quoted text, a line comment, a $$ body and a block comment must not split.
  // Three real statement ends remain, and the trailing comment makes no fourth piece.
  auto p = esql_split("create table a(x text default ';'); -- a; comment\n"
                      "DO $$ BEGIN CREATE TYPE t AS (a int); EXCEPTION WHEN others THEN NULL; END $$;\n"
                      "/* ; */ insert into a values ('x;y') ;  -- trailing\n");
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0], "create table a(x text default ';')");
  // A comment after a semicolon goes to the statement that follows it.
  EXPECT_EQ(p[1].substr(0, 6), "-- a; ");
  EXPECT_EQ(p[2], "/* ; */ insert into a values ('x;y')");
}

}  // namespace
