// The SQL texts the driver sends, as it writes them, each with the rows it expects: DDL and DML of tables with
// their bind markers, catalog queries, keys, defaults, comments, object kinds and the identifier sequence.
#include <gtest/gtest.h>

#include <cstring>

#include "oci_client_helpers.h"

namespace ocitest {
namespace {

// Parenthesized list of schema names, appended after either "NOT IN " or "IN " in the catalog
// lister queries, so one text splits user owners from system owners. With SYSTEM's table created
// in CatalogListerQueries, NOT IN keeps only APP's objects and IN keeps only SYSTEM's SYSTAB.
const char kSystemSchemas[] =
    "('AURORA$ORB$UNAUTHENTICATED','AURORA$JIS$UTILITY$','OSE$HTTP$ADMIN','CTXSYS','DBSNMP','DIP','DMSYS','EXFSYS',"
    "'LBACSYS','MDDATA','MDSYS','MGMT_VIEW','MTSSYS','ODM','ODM_MTR','OLAPSYS','OWBSYS','ORDPLUGINS','ORDSYS','OUTLN',"
    "'SI_INFORMTN_SCHEMA','SYS','SYSMAN','SYSTEM','TSMSYS','WK_TEST','WKSYS','WKPROXY','WMSYS','XDB')";

// Each test gets a fresh data source, user APP logged on through app, and ITEMS with seven
// columns: key ID, a text, a numeric with a literal default, a date defaulting to SYSDATE, a CLOB,
// a BLOB and a TIMESTAMP(3). Tests rely on this shape, for example seven described columns with
// the CLOB at position 5.
class DriverSql : public ::testing::Test {
 protected:
  OciLibrary& lib = OciLibrary::Default();
  // A data source name made with the DRIVER prefix; SetUp creates user APP in it before logging
  // on.
  std::string ds = UniqueDataSource("DRIVER");
  // Members are initialized in declaration order, so lib must stay declared above app, which is
  // built from it.
  OciClient app{lib};

  // The ASSERTs stop the test before its body if the user, the logon or the table cannot be made;
  // the table's error text is streamed to show why.
  void SetUp() override {
    // CreateUser reports success as 0, unlike the OCI-style calls, which are compared with
    // oci::kSuccess.
    ASSERT_EQ(lib.CreateUser(ds.c_str(), "APP", "pw"), 0);
    ASSERT_EQ(app.Logon(ds, "APP", "pw"), oci::kSuccess);
    // The quoted upper-case "ITEMS" is the same name as the unquoted ITEMS used elsewhere. Its
    // primary key gets the generated name SYS_C_ITEMS_1, which the key listing and the constraint
    // step expect.
    ASSERT_EQ(app.Exec("CREATE TABLE \"ITEMS\"( ID NUMERIC(10,0)  PRIMARY KEY , NAME VARCHAR2(20), "
                       "CODE NUMERIC(5,0) DEFAULT 7, D DATE DEFAULT SYSDATE, M CLOB, B BLOB, TS TIMESTAMP(3) )"),
              oci::kSuccess)
        << app.ErrorText();
  }
};

TEST_F(DriverSql, TableDdlIndexesKeysAndDrop) {
  // An unquoted index name declared without UNIQUE, so the key listing reports it as NONUNIQUE.
  ASSERT_EQ(app.Exec("CREATE  INDEX QZIDX17000000010 ON \"ITEMS\" ( NAME ) "), oci::kSuccess) << app.ErrorText();
  // A two-column unique index, CODE first, so CODE has COLUMN_POSITION 1 and NAME has 2.
  ASSERT_EQ(app.Exec("CREATE UNIQUE INDEX \"ITEMS_K\" ON \"ITEMS\" ( CODE,NAME ) "), oci::kSuccess) << app.ErrorText();
  // Index columns are joined with their index on name and owner, and only APP.ITEMS is kept. Index
  // names sort ascending, but COLUMN_POSITION DESC lists NAME (2) before CODE (1) within ITEMS_K.
  const std::string keys =
      "SELECT ALL_IND_COLUMNS.INDEX_NAME, ALL_IND_COLUMNS.COLUMN_NAME, ALL_IND_COLUMNS.COLUMN_POSITION, "
      "ALL_INDEXES.UNIQUENESS FROM  SYS.ALL_IND_COLUMNS,SYS.ALL_INDEXES WHERE "
      "ALL_IND_COLUMNS.INDEX_NAME=ALL_INDEXES.INDEX_NAME AND ALL_IND_COLUMNS.INDEX_OWNER=ALL_INDEXES.OWNER "
      "AND ALL_IND_COLUMNS.TABLE_OWNER='APP' AND ALL_IND_COLUMNS.TABLE_NAME='ITEMS' "
      "ORDER BY INDEX_NAME,COLUMN_POSITION DESC";
  // The four rows are both ITEMS_K columns, the plain index and the key's generated index.
  // Positions and counts come back as text.
  EXPECT_EQ(app.Query(keys), (Rows{{"ITEMS_K", "NAME", "2", "UNIQUE"},
                                   {"ITEMS_K", "CODE", "1", "UNIQUE"},
                                   {"QZIDX17000000010", "NAME", "1", "NONUNIQUE"},
                                   {"SYS_C_ITEMS_1", "ID", "1", "UNIQUE"}}))
      << app.ErrorText();
  // Only columns with a declared default appear: CODE's literal 7 and D's SYSDATE expression, both
  // as text.
  EXPECT_EQ(app.Query("SELECT COLUMN_NAME, DATA_DEFAULT FROM ALL_TAB_COLUMNS WHERE OWNER = 'APP' AND "
                      "TABLE_NAME = 'ITEMS' AND DATA_DEFAULT IS NOT NULL"),
            (Rows{{"CODE", "7"}, {"D", "SYSDATE"}}));
  // A LIKE with no wildcard acts as equality here, and COLUMN_ID gives declaration order.
  // NUMERIC(10,0) reports as NUMBER 10,0, and the primary key makes ID not nullable. Types without
  // precision give <null>, while TIMESTAMP keeps its fraction digits in the type name.
  EXPECT_EQ(app.Query("SELECT COLUMN_NAME, DATA_TYPE, DATA_PRECISION, DATA_SCALE, NULLABLE FROM ALL_TAB_COLUMNS "
                      "WHERE OWNER LIKE 'APP' AND TABLE_NAME LIKE 'ITEMS' ORDER BY COLUMN_ID"),
            (Rows{{"ID", "NUMBER", "10", "0", "N"},
                  {"NAME", "VARCHAR2", "<null>", "<null>", "Y"},
                  {"CODE", "NUMBER", "5", "0", "Y"},
                  {"D", "DATE", "<null>", "<null>", "Y"},
                  {"M", "CLOB", "<null>", "<null>", "Y"},
                  {"B", "BLOB", "<null>", "<null>", "Y"},
                  {"TS", "TIMESTAMP(3)", "<null>", "<null>", "Y"}}));
  // UPPER on both sides lets the lower-case literal 'items' match the stored upper-case name.
  EXPECT_EQ(app.Query("SELECT  OBJECT_TYPE FROM SYS.ALL_OBJECTS WHERE UPPER(OBJECT_NAME)=UPPER('items') AND "
                      "OBJECT_TYPE LIKE 'TABLE' AND OWNER='APP' "),
            (Rows{{"TABLE"}}));
  // NOT LIKE 'INDEX%' drops the three index objects, leaving only the table.
  EXPECT_EQ(app.Query("SELECT  OWNER,OBJECT_NAME,OBJECT_TYPE FROM ALL_OBJECTS WHERE OBJECT_NAME='ITEMS' AND "
                      "OBJECT_TYPE NOT LIKE 'INDEX%' AND OWNER='APP' "),
            (Rows{{"APP", "ITEMS", "TABLE"}}));
  // Two more columns, the second sized in characters. The 7 columns from SetUp plus these 2 give
  // the 9 counted next.
  ASSERT_EQ(app.Exec("ALTER TABLE ITEMS ADD (EXTRA NUMBER(3), LABEL VARCHAR2(5 CHAR))"), oci::kSuccess)
      << app.ErrorText();
  EXPECT_EQ(app.Query("SELECT COUNT(*) FROM ALL_TAB_COLUMNS WHERE TABLE_NAME = 'ITEMS'"), (Rows{{"9"}}));
  // One row, so that TRUNCATE has something to remove.
  ASSERT_EQ(app.Exec("INSERT INTO ITEMS (ID) VALUES (1)"), oci::kSuccess);
  ASSERT_EQ(app.Exec("TRUNCATE TABLE ITEMS"), oci::kSuccess) << app.ErrorText();
  EXPECT_EQ(app.Query("SELECT COUNT(*) FROM ITEMS"), (Rows{{"0"}}));
  // After this drop APP owns no objects at all, so the indexes and the key went with the table.
  ASSERT_EQ(app.Exec("DROP TABLE \"ITEMS\" CASCADE CONSTRAINT"), oci::kSuccess) << app.ErrorText();
  EXPECT_EQ(app.Query("SELECT COUNT(*) FROM SYS.ALL_OBJECTS WHERE OWNER='APP'"), (Rows{{"0"}}));
  // A second drop of the same table fails with ORA-942, the code for a table or view that does not
  // exist.
  EXPECT_EQ(app.Exec("DROP TABLE \"ITEMS\" CASCADE CONSTRAINT"), oci::kError);
  EXPECT_EQ(app.ErrorCode(), 942);
}

TEST_F(DriverSql, RecordStatementsWithRowids) {
  // INSERT ... RETURNING ROWID INTO an out bind, then the row found again by its ROWID.
  OCIStmt* stmt = nullptr;
  // The statement is driven by hand through the library so that :3 can be bound as an output
  // buffer; the handle is freed before the row is looked up again.
  lib.HandleAlloc(app.env, reinterpret_cast<void**>(&stmt), oci::kHtypeStmt, 0, nullptr);
  const std::string insert = "INSERT INTO \"ITEMS\" (ID, NAME) VALUES ( :1, :2 ) RETURNING ROWID INTO :3";
  ASSERT_EQ(lib.StmtPrepare(stmt, app.err, reinterpret_cast<const OraText*>(insert.data()),
                            static_cast<ub4>(insert.size()), 1, 0),
            oci::kSuccess);
  std::int32_t id = 5;
  char name[] = "five";
  // Forty zeroed bytes hold the 18-character ROWID plus its terminator, and the zero fill keeps
  // strlen defined even if nothing is written.
  char rowid[40] = {};
  // After execution, 0 here means the returned ROWID is not null.
  sb2 rowidIndicator = 0;
  OCIBind* b1 = nullptr;
  OCIBind* b2 = nullptr;
  OCIBind* b3 = nullptr;
  // :1 is a 4-byte integer. :2 is a terminated string whose length includes the terminator. :3 is
  // the output string buffer with its indicator.
  lib.BindByName(stmt, &b1, app.err, reinterpret_cast<const OraText*>(":1"), 2, &id, 4, oci::kSqltInt, nullptr,
                 nullptr, nullptr, 0, nullptr, 0);
  lib.BindByName(stmt, &b2, app.err, reinterpret_cast<const OraText*>(":2"), 2, name, sizeof name, oci::kSqltStr,
                 nullptr, nullptr, nullptr, 0, nullptr, 0);
  lib.BindByName(stmt, &b3, app.err, reinterpret_cast<const OraText*>(":3"), 2, rowid, sizeof rowid, oci::kSqltStr,
                 &rowidIndicator, nullptr, nullptr, 0, nullptr, 0);
  // One iteration, committed on success, so the row is visible to the helper's later statements.
  ASSERT_EQ(lib.StmtExecute(app.svc, stmt, app.err, 1, 0, nullptr, nullptr, oci::kCommitOnSuccess), oci::kSuccess)
      << app.ErrorText();
  // The row count attribute reports the one inserted row.
  ub4 rows = 0;
  lib.AttrGet(stmt, oci::kHtypeStmt, &rows, nullptr, oci::kAttrRowCount, app.err);
  EXPECT_EQ(rows, 1u);
  // The statement type is read as a ub2, and the text is classed as an insert despite its
  // RETURNING clause.
  ub2 type = 0;
  lib.AttrGet(stmt, oci::kHtypeStmt, &type, nullptr, oci::kAttrStmtType, app.err);
  EXPECT_EQ(type, oci::kStmtInsert);
  // The handle is freed while the ROWID text stays in the local buffer, which the later binds use.
  lib.HandleFree(stmt, oci::kHtypeStmt);
  ASSERT_EQ(std::strlen(rowid), 18u);
  EXPECT_EQ(rowidIndicator, 0);

  // The ROWID text bound as :1 finds the row, and ROWIDTOCHAR gives back the same text, so the
  // third column equals the buffer.
  EXPECT_EQ(app.Query("SELECT ID, NAME,ROWIDTOCHAR(ROWID) FROM \"ITEMS\" WHERE  ROWID=:1", {{"1", rowid}}),
            (Rows{{"5", "five", rowid}}));
  ASSERT_EQ(app.Exec("UPDATE \"ITEMS\" SET NAME = :1 WHERE  ROWID=:2", {{"1", "cinq"}, {"2", rowid}}), oci::kSuccess);
  // The alias leaves the single count row unchanged; only the NAME set through the ROWID update
  // matches.
  EXPECT_EQ(app.Query("SELECT COUNT(*) AS QZACCESNATIF_NBENR FROM \"ITEMS\" WHERE NAME = 'cinq'"), (Rows{{"1"}}));
  // A count over a derived table still sees the one row.
  EXPECT_EQ(app.Query("SELECT COUNT(*) AS QZACCESNATIF_NBENR FROM  (SELECT * FROM \"ITEMS\")"), (Rows{{"1"}}));
  // DELETE without FROM is accepted, and the row is found by the same ROWID.
  ASSERT_EQ(app.Exec("DELETE \"ITEMS\" WHERE  ROWID=:1", {{"1", rowid}}), oci::kSuccess) << app.ErrorText();
  EXPECT_EQ(app.Query("SELECT COUNT(*) FROM \"ITEMS\""), (Rows{{"0"}}));
}

TEST_F(DriverSql, CatalogListerQueries) {
  // A view and a synonym, so the union listing has one object of each kind for APP.
  ASSERT_EQ(app.Exec("CREATE VIEW V_ITEMS AS SELECT ID, NAME FROM ITEMS"), oci::kSuccess) << app.ErrorText();
  ASSERT_EQ(app.Exec("CREATE SYNONYM S_ITEMS FOR APP.ITEMS"), oci::kSuccess) << app.ErrorText();
  // A second session logs on as SYSTEM and creates a table owned by a schema on the system list.
  OciClient admin(lib);
  ASSERT_EQ(admin.Logon(ds, "SYSTEM", "manager"), oci::kSuccess);
  ASSERT_EQ(admin.Exec("CREATE TABLE SYSTAB (X NUMBER)"), oci::kSuccess);

  const std::string tables = std::string("SELECT OWNER,TABLE_NAME,'TABLE' AS TYPE FROM SYS.ALL_TABLES WHERE OWNER NOT IN ") +
                             kSystemSchemas;
  // Synonyms are filtered on TABLE_OWNER, the owner of the object named, which here is APP, not
  // the synonym's owner.
  const std::string views = std::string("SELECT OWNER,VIEW_NAME AS TABLE_NAME,'VIEW' AS TYPE FROM SYS.ALL_VIEWS WHERE "
                                        "OWNER NOT IN ") + kSystemSchemas +
                            " UNION SELECT OWNER, SYNONYM_NAME AS TABLE_NAME,'SYNONYM' AS TYPE FROM SYS.ALL_SYNONYMS "
                            "WHERE TABLE_OWNER NOT IN " + kSystemSchemas;
  const std::string order = " ORDER BY OWNER,TABLE_NAME,TYPE";
  // The three parts are joined by UNION with one ORDER BY at the end. Sorting by owner, then name,
  // gives ITEMS, S_ITEMS, V_ITEMS, and SYSTAB is left out by NOT IN.
  EXPECT_EQ(app.Query(tables + " UNION " + views + order),
            (Rows{{"APP", "ITEMS", "TABLE"}, {"APP", "S_ITEMS", "SYNONYM"}, {"APP", "V_ITEMS", "VIEW"}}))
      << app.ErrorText();
  // With IN, only SYSTEM's table is listed.
  EXPECT_EQ(app.Query(std::string("SELECT OWNER,TABLE_NAME,'TABLE' AS TYPE FROM SYS.ALL_TABLES WHERE OWNER IN ") +
                      kSystemSchemas),
            (Rows{{"SYSTEM", "SYSTAB", "TABLE"}}));
  // No procedures or functions exist, so the rows are empty. The status check below tells an empty
  // result apart from a failed query.
  EXPECT_EQ(app.Query("SELECT OWNER,NAME AS TABLE_NAME, TYPE FROM SYS.ALL_SOURCE WHERE TYPE IN "
                      "('PROCEDURE','FUNCTION') GROUP BY OWNER,NAME,TYPE ORDER BY OWNER,TABLE_NAME,TYPE"),
            Rows{});
  EXPECT_EQ(app.lastStatus, oci::kSuccess) << app.ErrorText();
}

// Statements a server answers otherwise than SQLite would, in order, each with the server's answer: the ORA number
// of its refusal (0 when it runs) and, for a query, its rows. Two sessions of the same user meet on locks.
TEST_F(DriverSql, StatementsAnswerAsAServerDoes) {
  // A second session of the same user, for the lock steps at the end of the table.
  OciClient other(lib);
  ASSERT_EQ(other.Logon(ds, "APP", "pw"), oci::kSuccess);
  // Each step names its session, text, expected ORA number (0 for success), rows, named binds and
  // whether its transaction stays open.
  const struct {
    OciClient* by;
    std::string sql;
    int error;
    Rows rows;
    std::vector<std::pair<std::string, std::string>> binds;
    bool hold;  // the session's transaction stays open
  } steps[] = {
      // Quoted names keep their case, unquoted ones are read in upper case.
      {&app, "CREATE TABLE T1 (\"lower\" NUMBER(5,2), UP NUMBER, IV INTERVAL DAY(2) TO SECOND)", 0, {}, {}, false},
      {&app, "CREATE TABLE \"t1\" (X NUMBER(10) CONSTRAINT T1_FK REFERENCES ITEMS)", 0, {}, {}, false},
      {&app, "CREATE TABLE \"T1\" (X NUMBER)", 955, {}, {}, false},
      {&app, "SELECT TABLE_NAME FROM USER_TABLES WHERE UPPER(TABLE_NAME) = 'T1' ORDER BY 1", 0, {{"T1"}, {"t1"}}, {}, false},
      {&app, "SELECT COLUMN_NAME FROM USER_TAB_COLUMNS WHERE TABLE_NAME = 'T1'", 0, {{"lower"}, {"UP"}, {"IV"}}, {}, false},
      {&app, "SELECT LOWER FROM T1", 904, {}, {}, false},
      // Constraint names as created, and the key a reference names.
      {&app, "SELECT CONSTRAINT_NAME, R_CONSTRAINT_NAME FROM USER_CONSTRAINTS WHERE TABLE_NAME = 't1'", 0,
       {{"T1_FK", "SYS_C_ITEMS_1"}}, {}, false},
      // NUMBER(p,s) rounds to its scale and refuses more digits than its precision; no NUMBER reaches 10^126.
      {&app, "INSERT INTO T1 (\"lower\", UP) VALUES (123.456, 0.5)", 0, {}, {}, false},
      {&app, "INSERT INTO T1 (\"lower\") VALUES (999.995)", 1438, {}, {}, false},
      {&app, "INSERT INTO T1 (UP) VALUES (1e126)", 1426, {}, {}, false},
      {&app, "SELECT \"lower\", TO_CHAR(UP) FROM T1", 0, {{"123.46", ".5"}}, {}, false},
      {&app, "UPDATE T1 SET UP = 304697195943911059.", 0, {}, {}, false},
      {&app, "SELECT TO_CHAR(UP) FROM T1", 0, {{"304697195943911059"}}, {}, false},
      // A text bound into a NUMBER column is the number.
      {&app, "UPDATE T1 SET UP = :V", 0, {}, {{"V", "0.000000000000000000000000000000000001"}}, false},
      {&app, "SELECT TO_CHAR(UP) FROM T1", 0, {{".000000000000000000000000000000000001"}}, {}, false},
      // TIMESTAMP(f), INTERVAL DAY TO SECOND(f) and FLOAT(b) round what they are given (carrying on into the larger
      // fields), no NUMBER is below 1e-130 but 0, and a RAW keeps the bytes of a hexadecimal text.
      {&app, "CREATE TABLE T2 (TS TIMESTAMP(2), DS INTERVAL DAY(2) TO SECOND(1), FL FLOAT(5), N NUMBER, R RAW(2))", 0,
       {}, {}, false},
      {&app, "INSERT INTO T2 VALUES (TO_TIMESTAMP('2024-12-31 23:59:59.996', 'YYYY-MM-DD HH24:MI:SS.FF'), "
             "INTERVAL '1.55' SECOND, 123.45, 9e-131, '0aff')", 0, {}, {}, false},
      {&app, "SELECT TO_CHAR(TS, 'YYYY-MM-DD HH24:MI:SS.FF3') FROM T2", 0, {{"2025-01-01 00:00:00.000"}}, {}, false},
      {&app, "SELECT COUNT(*) FROM T2 WHERE DS = INTERVAL '1.6' SECOND", 0, {{"1"}}, {}, false},
      {&app, "SELECT TO_CHAR(FL) FROM T2", 0, {{"120"}}, {}, false},
      {&app, "SELECT TO_CHAR(N) FROM T2", 0, {{"0"}}, {}, false},
      {&app, "SELECT R FROM T2", 0, {{"0AFF"}}, {}, false},
      {&app, "INSERT INTO T2 (FL, N) SELECT FL + 0.5, -N - 1e-131 FROM T2", 0, {}, {}, false},
      {&app, "UPDATE T2 SET FL = :V, N = :W WHERE N = 0", 0, {}, {{"V", "-0.0012345"}, {"W", "1.5e-200"}}, false},
      {&app, "SELECT TO_CHAR(FL), TO_CHAR(N) FROM T2", 0, {{"-.0012", "0"}, {"-.0012", "0"}}, {}, false},
      {&app, "UPDATE T2 SET TS = TO_TIMESTAMP('9999-12-31 23:59:59.999', 'YYYY-MM-DD HH24:MI:SS.FF')", 1841, {}, {},
       false},
      {&app, "UPDATE T2 SET DS = INTERVAL '99 23:59:59.96' DAY TO SECOND", 1873, {}, {}, false},
      {&app, "UPDATE T2 SET FL = :V", 1426, {}, {{"V", "2e126"}}, false},
      {&app, "UPDATE T2 SET R = :V", 1465, {}, {{"V", "0g"}}, false},
      {&app, "SELECT RAWTOHEX(HEXTORAW('abc')) FROM DUAL", 0, {{"0ABC"}}, {}, false},
      // A value longer than its column is refused (bytes of VARCHAR2 and CHAR, characters of NVARCHAR2 and of a
      // length in characters), the row unchanged; INTEGER rounds to a whole number of any size, FLOAT(126) keeps 38
      // digits; DATE and TIMESTAMP literals; a text compared with a RAW is hexadecimal.
      {&app, "CREATE TABLE T3 (V VARCHAR2(3), C CHAR(2), W NVARCHAR2(2), K VARCHAR2(2 CHAR), I INTEGER, "
             "F FLOAT(126), D DATE)", 0, {}, {}, false},
      {&app, "INSERT INTO T3 VALUES ('abc', 'ab', '\xC3\xA9\xC3\xA9', '\xC3\xA9\xC3\xA9', 2.5, "
             "12345678901234567890123456789012345678, TO_DATE('2024-02-29', 'YYYY-MM-DD'))", 0, {}, {}, false},
      {&app, "SELECT TO_CHAR(I), TO_CHAR(F) FROM T3", 0, {{"3", "12345678901234567890123456789012345678"}}, {}, false},
      {&app, "UPDATE T3 SET V = '\xC3\xA9\xC3\xA9'", 12899, {}, {}, false},
      {&app, "UPDATE T3 SET C = :V", 12899, {}, {{"V", "abc"}}, false},
      {&app, "UPDATE T3 SET W = 'abc'", 12899, {}, {}, false},
      {&app, "UPDATE T2 SET R = '0aff01'", 12899, {}, {}, false},
      {&app, "UPDATE T3 SET I = -1000000000000000000000000000000000000002.5 WHERE D = DATE '2024-02-29'", 0, {}, {},
       false},
      {&app, "SELECT V, C, W, K, TO_CHAR(I) FROM T3", 0,
       {{"abc", "ab", "\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9", "-1000000000000000000000000000000000000003"}}, {}, false},
      {&app, "UPDATE T2 SET TS = TIMESTAMP '2024-12-31 23:59:59.994'", 0, {}, {}, false},
      {&app, "SELECT TO_CHAR(TS, 'YYYY-MM-DD HH24:MI:SS.FF3') FROM T2 WHERE R = '0aff'", 0,
       {{"2024-12-31 23:59:59.990"}}, {}, false},
      // INTERVAL literals, within the column's leading precision.
      {&app, "UPDATE T1 SET IV = INTERVAL '2' DAY", 0, {}, {}, false},
      {&app, "SELECT COUNT(*) FROM T1 WHERE IV = INTERVAL '48' HOUR", 0, {{"1"}}, {}, false},
      {&app, "UPDATE T1 SET IV = INTERVAL '100' DAY(3)", 1873, {}, {}, false},
      // A synonym is written and locked as its table; a table another session holds is not dropped.
      {&app, "CREATE SYNONYM S1 FOR APP.T1", 0, {}, {}, false},
      {&other, "UPDATE S1 SET UP = 2 WHERE S1.UP > 0", 0, {}, {}, false},
      {&other, "SELECT UP FROM S1 FOR UPDATE NOWAIT", 0, {{"2"}}, {}, true},
      {&app, "SELECT UP FROM T1 FOR UPDATE NOWAIT", 54, {}, {}, false},
      {&app, "DROP TABLE T1", 54, {}, {}, false},
      {&other, "COMMIT", 0, {}, {}, false},
      {&app, "DROP TABLE T1", 0, {}, {}, false},
  };
  // Steps depend on earlier ones: tables made early are filled, changed and dropped later. For
  // example, 999.995 into NUMBER(5,2) rounds to 1000.00, six digits, and is refused with 1438,
  // while 123.45 into FLOAT(5) keeps about two digits and reads back as 120.
  for (const auto& step : steps) {
    // A held step runs without commit, so its FOR UPDATE lock outlasts the step. Every other step
    // commits on success and holds nothing afterward.
    const ub4 mode = step.hold ? oci::kDefault : oci::kCommitOnSuccess;
    // rfind at position 0 is a prefix test. Only text starting with SELECT, upper case and with no
    // leading space, goes through Query; COMMIT and all DDL and DML go through Exec.
    const bool query = step.sql.rfind("SELECT", 0) == 0;
    // Non-queries are compared against empty Rows, so their steps must list {}.
    const Rows rows = query ? step.by->Query(step.sql, step.binds, mode) : Rows{};
    // Query reports its status through lastStatus, while Exec returns it directly.
    const sword status = query ? step.by->lastStatus : step.by->Exec(step.sql, step.binds, mode);
    EXPECT_EQ(status, step.error ? oci::kError : oci::kSuccess) << step.sql << ": " << step.by->ErrorText();
    if (step.error) {
      // Only failing steps have their ORA number checked; a success leaves ErrorCode unchecked.
      EXPECT_EQ(step.by->ErrorCode(), step.error) << step.sql;
    }
    // A failed query is expected to yield no rows, as each failing SELECT step lists {}.
    EXPECT_EQ(rows, step.rows) << step.sql;
  }
}

TEST_F(DriverSql, ForeignKeysCarryTheirDeleteRule) {
  ASSERT_EQ(app.Exec("CREATE TABLE DEPT (ID NUMBER(5) PRIMARY KEY)"), oci::kSuccess) << app.ErrorText();
  // D1 declares ON DELETE CASCADE, and D2 declares no rule.
  ASSERT_EQ(app.Exec("CREATE TABLE EMP (ID NUMBER(5) PRIMARY KEY, D1 NUMBER(5) REFERENCES DEPT(ID) ON DELETE CASCADE, "
                     "D2 NUMBER(5) REFERENCES DEPT(ID))"),
            oci::kSuccess)
      << app.ErrorText();
  // There is no owner filter. In the sort, DEPT's key comes first, then EMP's key, then EMP's
  // references, where CASCADE sorts before NO ACTION. The keys' rule is <null>, and the undeclared
  // rule reads NO ACTION.
  EXPECT_EQ(app.Query("SELECT CONSTRAINT_TYPE, DELETE_RULE FROM ALL_CONSTRAINTS WHERE TABLE_NAME IN ('DEPT','EMP') "
                      "ORDER BY TABLE_NAME, CONSTRAINT_TYPE, DELETE_RULE"),
            (Rows{{"P", "<null>"}, {"P", "<null>"}, {"R", "CASCADE"}, {"R", "NO ACTION"}}))
      << app.ErrorText();
}

TEST_F(DriverSql, CommentsAndDescribeOfTablesViewsSynonymsAndSequences) {
  // A column comment and a table comment, read back from two separate catalog views.
  ASSERT_EQ(app.Exec("COMMENT ON COLUMN ITEMS.NAME IS 'the name'"), oci::kSuccess) << app.ErrorText();
  ASSERT_EQ(app.Exec("COMMENT ON TABLE ITEMS IS 'things'"), oci::kSuccess);
  // COMMENTS IS NOT NULL leaves out the columns that have no comment, leaving only NAME.
  EXPECT_EQ(app.Query("SELECT COLUMN_NAME, COMMENTS FROM SYS.ALL_COL_COMMENTS WHERE COMMENTS IS NOT NULL AND "
                      "TABLE_NAME='ITEMS' AND OWNER='APP' "),
            (Rows{{"NAME", "the name"}}));
  EXPECT_EQ(app.Query("SELECT COMMENTS FROM ALL_TAB_COMMENTS WHERE TABLE_NAME='ITEMS'"), (Rows{{"things"}}));

  OCIDescribe* describe = nullptr;
  // One describe handle serves every DescribeAny below and is freed at the end of the test.
  lib.HandleAlloc(app.env, reinterpret_cast<void**>(&describe), oci::kHtypeDescribe, 0, nullptr);
  // The name is passed with an explicit length, so it need not be terminated. The type argument
  // says which object kind is expected.
  auto describeAs = [&](const std::string& name, ub1 type) {
    return lib.DescribeAny(app.svc, app.err, const_cast<char*>(name.data()), static_cast<ub4>(name.size()), 1, 0,
                           type, describe);
  };
  // Reads the describe handle's top parameter, so it must be called after the describe it should
  // reflect.
  auto rootParam = [&]() {
    void* param = nullptr;
    lib.AttrGet(describe, oci::kHtypeDescribe, &param, nullptr, oci::kAttrParam, app.err);
    return param;
  };
  // A quoted, schema-qualified name, described as a table.
  ASSERT_EQ(describeAs("\"APP\".\"ITEMS\"", oci::kPtypeTable), oci::kSuccess) << app.ErrorText();
  void* param = rootParam();
  ub1 ptype = 0;
  ub2 columns = 0;
  void* list = nullptr;
  lib.AttrGet(param, oci::kDtypeParam, &ptype, nullptr, oci::kAttrPtype, app.err);
  lib.AttrGet(param, oci::kDtypeParam, &columns, nullptr, oci::kAttrNumCols, app.err);
  lib.AttrGet(param, oci::kDtypeParam, &list, nullptr, oci::kAttrListColumns, app.err);
  EXPECT_EQ(ptype, oci::kPtypeTable);
  // The column list is a parameter of its own kind, with the published type number of a list.
  lib.AttrGet(list, oci::kDtypeParam, &ptype, nullptr, oci::kAttrPtype, app.err);
  EXPECT_EQ(ptype, 11);
  // Seven columns, from the table made in SetUp.
  ASSERT_EQ(columns, 7);
  void* column = nullptr;
  // ParamGet positions start at 1: position 5 is M, the CLOB.
  ASSERT_EQ(lib.ParamGet(list, oci::kDtypeParam, app.err, &column, 5), oci::kSuccess);
  ub2 dataType = 0;
  // The preset 9 differs from the expected 10, so a read that writes nothing fails the check.
  ub1 precision = 9;
  lib.AttrGet(column, oci::kDtypeParam, &dataType, nullptr, oci::kAttrDataType, app.err);
  EXPECT_EQ(dataType, oci::kSqltClob);
  // Position 1 is ID, NUMERIC(10,0), whose precision is read into a ub1.
  ASSERT_EQ(lib.ParamGet(list, oci::kDtypeParam, app.err, &column, 1), oci::kSuccess);
  lib.AttrGet(column, oci::kDtypeParam, &precision, nullptr, oci::kAttrPrecision, app.err);
  EXPECT_EQ(precision, 10);

  ASSERT_EQ(app.Exec("CREATE VIEW V_ITEMS AS SELECT ID FROM ITEMS"), oci::kSuccess);
  // A view described as a table is refused, while describing it as unknown finds it and reports
  // the view type.
  EXPECT_EQ(describeAs("V_ITEMS", oci::kPtypeTable), oci::kError);
  ASSERT_EQ(describeAs("V_ITEMS", oci::kPtypeUnknown), oci::kSuccess);
  lib.AttrGet(rootParam(), oci::kDtypeParam, &ptype, nullptr, oci::kAttrPtype, app.err);
  EXPECT_EQ(ptype, oci::kPtypeView);

  // A public synonym for APP.ITEMS through the link FARAWAY. The describe below reads the schema
  // and the link back from it.
  ASSERT_EQ(app.Exec("CREATE PUBLIC SYNONYM EVERYWHERE FOR APP.ITEMS@FARAWAY"), oci::kSuccess) << app.ErrorText();
  ASSERT_EQ(describeAs("EVERYWHERE", oci::kPtypeUnknown), oci::kSuccess) << app.ErrorText();
  param = rootParam();
  lib.AttrGet(param, oci::kDtypeParam, &ptype, nullptr, oci::kAttrPtype, app.err);
  EXPECT_EQ(ptype, oci::kPtypeSyn);
  const char* text = nullptr;
  ub4 size = 0;
  // The text is not terminated, so it is read with its size into std::string.
  lib.AttrGet(param, oci::kDtypeParam, &text, &size, oci::kAttrSchemaName, app.err);
  EXPECT_EQ(std::string(text, size), "APP");
  lib.AttrGet(param, oci::kDtypeParam, &text, &size, oci::kAttrLink, app.err);
  EXPECT_EQ(std::string(text, size), "FARAWAY");

  // The identifier sequence: not there, created, then counted per session.
  EXPECT_EQ(describeAs("QUORVIX_SEQ", oci::kPtypeSeq), oci::kError);
  // ORA-4043 is raised for an object that does not exist.
  EXPECT_EQ(app.ErrorCode(), 4043);
  ASSERT_EQ(app.Exec("CREATE SEQUENCE QUORVIX_SEQ"), oci::kSuccess) << app.ErrorText();
  EXPECT_EQ(describeAs("QUORVIX_SEQ", oci::kPtypeSeq), oci::kSuccess);
  // A new sequence starts at 1, and each NEXTVAL adds 1.
  EXPECT_EQ(app.Query("SELECT QUORVIX_SEQ.NEXTVAL FROM DUAL"), (Rows{{"1"}}));
  EXPECT_EQ(app.Query("SELECT QUORVIX_SEQ.NEXTVAL FROM DUAL"), (Rows{{"2"}}));
  // CURRVAL repeats this session's last NEXTVAL without advancing.
  EXPECT_EQ(app.Query("SELECT QUORVIX_SEQ.CURRVAL FROM DUAL"), (Rows{{"2"}}));
  // Creating the sequence a second time fails with 955, because the name is in use.
  EXPECT_EQ(app.Exec("CREATE SEQUENCE QUORVIX_SEQ"), oci::kError);
  EXPECT_EQ(app.ErrorCode(), 955);
  OciClient other(lib);
  ASSERT_EQ(other.Logon(ds, "APP", "pw"), oci::kSuccess);
  // CURRVAL before any NEXTVAL in this session fails with 8002, and the result is discarded.
  other.Query("SELECT QUORVIX_SEQ.CURRVAL FROM DUAL");
  EXPECT_EQ(other.ErrorCode(), 8002);
  // The counter is shared across sessions: after the first session's 1 and 2, the schema-qualified
  // NEXTVAL gives 3.
  EXPECT_EQ(other.Query("SELECT APP.QUORVIX_SEQ.NEXTVAL FROM DUAL"), (Rows{{"3"}}));
  // NEXTVAL inside an INSERT gives 4, the only row in ITEMS.
  ASSERT_EQ(app.Exec("INSERT INTO ITEMS (ID) VALUES (QUORVIX_SEQ.NEXTVAL)"), oci::kSuccess) << app.ErrorText();
  EXPECT_EQ(app.Query("SELECT ID FROM ITEMS"), (Rows{{"4"}}));
  lib.HandleFree(describe, oci::kHtypeDescribe);
}

}  // namespace
}  // namespace ocitest

namespace ocitest {
namespace {

TEST_F(DriverSql, RefCursorOpenedByABlockIsDescribedAndFetched) {
  // Rows 1 to 3, named n1 to n3, with both values bound as text.
  for (int k = 1; k <= 3; ++k) {
    ASSERT_EQ(app.Exec("INSERT INTO ITEMS (ID, NAME) VALUES (:1, :2)", {{"1", std::to_string(k)}, {"2", "n" + std::to_string(k)}}),
              oci::kSuccess);
  }
  OCIStmt* block = nullptr;
  OCIStmt* cursor = nullptr;
  lib.HandleAlloc(app.env, reinterpret_cast<void**>(&block), oci::kHtypeStmt, 0, nullptr);
  // A second, empty statement handle that the block's OPEN fills with the query.
  lib.HandleAlloc(app.env, reinterpret_cast<void**>(&cursor), oci::kHtypeStmt, 0, nullptr);
  const std::string sql = "BEGIN OPEN :C FOR SELECT ID, NAME FROM ITEMS WHERE ID > :MIN ORDER BY ID; END;";
  ASSERT_EQ(lib.StmtPrepare(block, app.err, reinterpret_cast<const OraText*>(sql.data()), static_cast<ub4>(sql.size()),
                            1, 0),
            oci::kSuccess);
  ub2 type = 0;
  lib.AttrGet(block, oci::kHtypeStmt, &type, nullptr, oci::kAttrStmtType, app.err);
  EXPECT_EQ(type, oci::kStmtBegin);
  OCIBind* b1 = nullptr;
  OCIBind* b2 = nullptr;
  std::int32_t minimum = 1;
  // :C is bound with the address of the cursor handle as a result set, so the block opens the
  // query on cursor. :MIN is bound as the integer 1, so only IDs above 1 are kept.
  lib.BindByName(block, &b1, app.err, reinterpret_cast<const OraText*>(":C"), 2, &cursor, sizeof cursor,
                 oci::kSqltRset, nullptr, nullptr, nullptr, 0, nullptr, 0);
  lib.BindByName(block, &b2, app.err, reinterpret_cast<const OraText*>(":MIN"), 4, &minimum, 4, oci::kSqltInt,
                 nullptr, nullptr, nullptr, 0, nullptr, 0);
  ASSERT_EQ(lib.StmtExecute(app.svc, block, app.err, 1, 0, nullptr, nullptr, oci::kCommitOnSuccess), oci::kSuccess)
      << app.ErrorText();

  // Describe-only execution, with 0 iterations, gives the opened cursor's column count without
  // fetching.
  ASSERT_EQ(lib.StmtExecute(app.svc, cursor, app.err, 0, 0, nullptr, nullptr, oci::kDescribeOnly), oci::kSuccess);
  ub4 count = 0;
  lib.AttrGet(cursor, oci::kHtypeStmt, &count, nullptr, oci::kAttrParamCount, app.err);
  EXPECT_EQ(count, 2u);
  std::int32_t id = 0;
  // Eight bytes are enough for "n2" or "n3" and the terminator.
  char name[8] = {};
  OCIDefine* d1 = nullptr;
  OCIDefine* d2 = nullptr;
  lib.DefineByPos(cursor, &d1, app.err, 1, &id, 4, oci::kSqltInt, nullptr, nullptr, nullptr, 0);
  lib.DefineByPos(cursor, &d2, app.err, 2, name, sizeof name, oci::kSqltStr, nullptr, nullptr, nullptr, 0);
  std::vector<std::string> seen;
  // Fetches one row at a time until the status is no longer success, at end of data or on error.
  while (lib.StmtFetch(cursor, app.err, 1, oci::kFetchNext, 0) == oci::kSuccess) {
    // The ID and the name are joined, so row 2 becomes "2n2".
    seen.push_back(std::to_string(id) + name);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"2n2", "3n3"}));

  // The block handle is prepared again with a call to DoSomething. The prepare's status is not
  // checked, and execution fails with ORA-6550.
  const std::string other = "BEGIN DoSomething(:X); END;";
  lib.StmtPrepare(block, app.err, reinterpret_cast<const OraText*>(other.data()), static_cast<ub4>(other.size()), 1, 0);
  EXPECT_EQ(lib.StmtExecute(app.svc, block, app.err, 1, 0, nullptr, nullptr, 0), oci::kError);
  EXPECT_EQ(app.ErrorCode(), 6550);
  lib.HandleFree(cursor, oci::kHtypeStmt);
  lib.HandleFree(block, oci::kHtypeStmt);
}

}  // namespace
}  // namespace ocitest

namespace ocitest {
namespace {

TEST_F(DriverSql, LikeComparesCaseSensitively) {
  // The three rows differ in case and in an underscore.
  ASSERT_EQ(app.Exec("INSERT INTO ITEMS (ID, NAME) VALUES (1, 'abc')"), oci::kSuccess) << app.ErrorText();
  ASSERT_EQ(app.Exec("INSERT INTO ITEMS (ID, NAME) VALUES (2, 'ABC')"), oci::kSuccess) << app.ErrorText();
  ASSERT_EQ(app.Exec("INSERT INTO ITEMS (ID, NAME) VALUES (3, 'a_c')"), oci::kSuccess) << app.ErrorText();
  // Matching is case-sensitive: 'a%' matches abc and a_c but not ABC.
  EXPECT_EQ(app.Query("SELECT ID FROM ITEMS WHERE NAME LIKE 'a%' ORDER BY ID"), (Rows{{"1"}, {"3"}}));
  EXPECT_EQ(app.Query("SELECT ID FROM ITEMS WHERE NAME LIKE 'A%' ORDER BY ID"), (Rows{{"2"}}));
  // NOT LIKE gives the complement among these names, leaving only ABC.
  EXPECT_EQ(app.Query("SELECT ID FROM ITEMS WHERE NAME NOT LIKE 'a%' ORDER BY ID"), (Rows{{"2"}}));
  // The ! escapes _, so the underscore is literal and only a_c matches, not abc.
  EXPECT_EQ(app.Query("SELECT ID FROM ITEMS WHERE NAME LIKE 'a!_c' ESCAPE '!' ORDER BY ID"), (Rows{{"3"}}));
  // The same escaped pattern in upper case matches no row.
  EXPECT_EQ(app.Query("SELECT ID FROM ITEMS WHERE NAME LIKE 'A!_C' ESCAPE '!' ORDER BY ID"), (Rows{}));
}

}  // namespace
}  // namespace ocitest
