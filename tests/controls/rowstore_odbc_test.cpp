// Values read from real text columns through ODBC keep every character in the grid's store,
// an embedded NUL included, and the columns after them stay in place.

#include "controls/recordgridmodel.h"

#include "support/odbcdiag.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

namespace {

// Each byte becomes one UTF-16 unit on its own, with no decoding, so the result is right only for
// ASCII such as the DSN strings here. Text with other characters goes through QString instead, as
// Exec does.
std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// One data source with the SQL that differs between its dialect and the other's. The fixture reads
// it through GetParam, so the test body itself has no branch per driver.
struct Case
{
    std::string dsn;
    std::string textType;   // a column type that holds any Unicode text
    std::string nulValue;   // SQL that yields 'a', NUL, 'b'
    // How the text column is selected. The SQLite driver ends a text value at its first NUL
    // whatever C type is asked for (SQLite itself keeps the whole value); the value's bytes
    // come through as a BLOB.
    std::string selectValue;
};

class GridOdbcRoundTrip : public testing::TestWithParam<Case>
{
protected:
    // A failed ASSERT leaves SetUp at once. GoogleTest then skips the test body but still runs
    // TearDown, which is why the handles start as null and m_connected turns true only after a
    // successful connect.
    void SetUp() override
    {
        ASSERT_TRUE(kqtest::TestDatabasesConfigured()) << "scripts/testdb has not run";
        ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env)));
        // The ODBC version has to be set before a connection handle is allocated from the
        // environment; the driver manager refuses the allocation otherwise.
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc)));
        std::u16string in = Wide("DSN=" + GetParam().dsn + ";");
        SQLWCHAR out[1024];
        SQLSMALLINT outLen = 0;
        // The lengths passed here count characters, not bytes. SQL_DRIVER_NOPROMPT makes an
        // incomplete DSN fail with a diagnostic instead of opening a dialog that would block the
        // test run.
        const SQLRETURN rc = SQLDriverConnectW(
            m_dbc, nullptr, reinterpret_cast<SQLWCHAR*>(in.data()),
            static_cast<SQLSMALLINT>(in.size()), out, 1024, &outLen, SQL_DRIVER_NOPROMPT);
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << kqtest::OdbcDiagnostics(SQL_HANDLE_DBC, m_dbc);
        m_connected = true;
        // A run that was aborted may have left the table behind, and the test's CREATE TABLE would
        // then fail.
        Exec("DROP TABLE IF EXISTS kq_i10_gridcells", true);
    }

    // The order is fixed by ODBC: drop the table while connected, disconnect, free the connection,
    // then free the environment. A connection handle cannot be freed while connected, nor an
    // environment that still has connections.
    void TearDown() override
    {
        if (m_connected) {
            Exec("DROP TABLE IF EXISTS kq_i10_gridcells", true);
            SQLDisconnect(m_dbc);
        }
        if (m_dbc)
            SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        if (m_env)
            SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }

    // Runs one statement on a handle of its own, so no open cursor or state passes from one call
    // to the next. With mayFail set, a failed execution is not reported, though a failed handle
    // allocation still is.
    void Exec(const std::string& sql, bool mayFail = false)
    {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt)));
        std::u16string w = QString::fromStdString(sql).toStdU16String();
        const SQLRETURN rc = SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR*>(w.data()),
                                            static_cast<SQLINTEGER>(w.size()));
        if (!mayFail) {
            // An EXPECT rather than an ASSERT, so control still reaches the SQLFreeHandle below.
            // The diagnostics belong to the statement handle and must be read before it is freed.
            EXPECT_TRUE(SQL_SUCCEEDED(rc)) << sql << "\n" << kqtest::OdbcDiagnostics(SQL_HANDLE_STMT, stmt);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }

    // Inserts a value through a bound wide parameter.
    void InsertBound(int id, const QString& value)
    {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt)));
        // The constant 'after' in column w is the marker for the column behind the text: if the
        // text's length were misjudged, this is the cell that would show it.
        std::u16string sql = u"INSERT INTO kq_i10_gridcells (id, v, w) VALUES (?, ?, 'after')";
        ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepareW(stmt, reinterpret_cast<SQLWCHAR*>(sql.data()),
                                              static_cast<SQLINTEGER>(sql.size()))))
            << kqtest::OdbcDiagnostics(SQL_HANDLE_STMT, stmt);
        SQLINTEGER key = id;
        std::u16string text = value.toStdU16String();
        // The length is in bytes although the buffer holds UTF-16 units: "Ω€ü" is 3 units and
        // gives 6, and the smile text is 8 units, its emoji taking two, and gives 16.
        SQLLEN textLen = static_cast<SQLLEN>(text.size() * sizeof(char16_t));
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0,
                         nullptr);
        // Binding stores only the addresses of text and textLen, and of key above, so all three
        // must stay alive and unchanged until SQLExecute has run. The column size counts
        // characters, and the added one keeps it above zero for an empty text.
        SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                         static_cast<SQLULEN>(text.size() + 1), 0, text.data(), textLen, &textLen);
        EXPECT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << kqtest::OdbcDiagnostics(SQL_HANDLE_STMT, stmt);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }

    // Every row's two text columns with their lengths.
    std::vector<QStringList> ReadAll()
    {
        std::vector<QStringList> rows;
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        EXPECT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt)));
        std::u16string sql = QString::fromStdString("SELECT " + GetParam().selectValue +
                                                    ", w FROM kq_i10_gridcells ORDER BY id")
                                 .toStdU16String();
        EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR*>(sql.data()),
                                                 static_cast<SQLINTEGER>(sql.size()))))
            << kqtest::OdbcDiagnostics(SQL_HANDLE_STMT, stmt);
        // The loop ends on an error just as it does at the end of the rows. The caller's check of
        // the row count is what notices a result that stopped early.
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
            QStringList cells;
            for (SQLUSMALLINT c = 1; c <= 2; ++c) {
                // The text's bytes (UTF-8 on both servers): the drivers' wide conversion ends a
                // value at its first NUL, their byte transfer does not.
                std::vector<char> buffer(16384);
                SQLLEN len = 0;
                SQLGetData(stmt, c, SQL_C_BINARY, buffer.data(),
                           static_cast<SQLLEN>(buffer.size()), &len);
                // The length reported by the driver decides where the value ends, not a
                // terminator: 'a', NUL, 'b' arrives with len 3 and becomes three characters. SQL
                // NULL reports a negative length and becomes a null QString.
                cells << (len >= 0 ? QString::fromUtf8(buffer.data(), static_cast<qsizetype>(len))
                                   : QString());
            }
            rows.push_back(cells);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return rows;
    }

    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    bool m_connected = false;
};

// Sends three texts through bound parameters and one through an SQL expression, reads them back,
// fills the grid model and compares at each stage. Checking the texts as read before those from
// the model tells a driver's change from one made by the model.
TEST_P(GridOdbcRoundTrip, TextColumnsComeBackByteExact)
{
    Exec("CREATE TABLE kq_i10_gridcells (id INTEGER, v " + GetParam().textType +
         ", w VARCHAR(20))");
    // The three values cover characters of two and three UTF-8 bytes, Chinese text, and a
    // character outside the Basic Multilingual Plane that needs a surrogate pair in UTF-16.
    const std::vector<QString> values{QString::fromUtf8("Ω€ü"), QString::fromUtf8("数据库同步"),
                                      QString::fromUtf8("smile \xF0\x9F\x98\x80")};
    for (std::size_t i = 0; i < values.size(); ++i)
        InsertBound(static_cast<int>(i), values[i]);
    // The server builds this value itself, so the NUL does not depend on parameter binding. Id 9
    // sorts behind the ids 0 to 2 of the bound values, which makes this the last row that ReadAll
    // returns.
    Exec("INSERT INTO kq_i10_gridcells (id, v, w) VALUES (9, " + GetParam().nulValue +
         ", 'after')");
    // The explicit length of 3 is needed: without it the conversion would stop at the NUL and give
    // only "a".
    const QString withNul = QString::fromUtf16(u"a\0b", 3);

    const std::vector<QStringList> rows = ReadAll();
    ASSERT_EQ(rows.size(), values.size() + 1);
    RecordGridModel model;
    model.InsertColumn(0, QStringLiteral("v"));
    model.InsertColumn(1, QStringLiteral("w"));
    KQWStringList wide;   // one list for every row, as a reader keeps it
    for (const QStringList& cells : rows) {
        // The list is emptied for the next row while the model already holds earlier ones, so the
        // checks below pass only if the model keeps its own copy of the texts.
        wide.Clear();
        for (const QString& cell : cells)
            wide.Add(cell);
        ASSERT_EQ(model.AddRowW(&wide, 0, 0, 0), 1);
    }
    model.ResetItemCount();

    QByteArray expectedJoin;
    // The loop runs one past the bound values: index 3 stands for the row with the NUL.
    for (std::size_t i = 0; i <= values.size(); ++i) {
        const QString expected = i < values.size() ? values[i] : withNul;
        EXPECT_EQ(rows[i][0], expected) << "as read, row " << i;
        QStringList back;
        model.GetRowTexts(static_cast<int>(i), &back);
        ASSERT_EQ(back.size(), 2);
        EXPECT_EQ(back[0], expected) << "row " << i;
        EXPECT_EQ(back[1], QStringLiteral("after")) << "row " << i;
        // The separator follows each value, the last one included, so the expected text ends in
        // "|".
        expectedJoin += expected.toUtf8() + "|";
    }
    EXPECT_EQ(model.JoinColumnText(0, QStringLiteral("|")), expectedJoin);
    // Exactly one NUL, the one inside the last value: the join must neither lose it nor leave a
    // terminator between cells.
    EXPECT_EQ(model.JoinColumnText(0, QStringLiteral("|")).count('\0'), 1);
}

// The dialects differ in more than the column type. MariaDB's utf8mb4 is needed for the four-byte
// emoji, CONCAT is used because || means OR there by default, and USING makes CHAR(0) a character
// string instead of a binary one.
INSTANTIATE_TEST_SUITE_P(
    DataSources, GridOdbcRoundTrip,
    testing::Values(Case{"KQ_SQLite_Left", "TEXT", "'a' || char(0) || 'b'", "CAST(v AS BLOB)"},
                    Case{"KQ_MariaDB_Left", "TEXT CHARACTER SET utf8mb4",
                         "CONCAT('a', CHAR(0 USING utf8mb4), 'b')", "v"}),
    [](const testing::TestParamInfo<Case>& tpi) {
        // Takes the part between the first two underscores: in "KQ_SQLite_Left" the second one is
        // at 9, so 6 characters from position 3 give "SQLite". Test names may hold only letters,
        // digits and underscores.
        return tpi.param.dsn.substr(3, tpi.param.dsn.find('_', 3) - 3);
    });

} // namespace
