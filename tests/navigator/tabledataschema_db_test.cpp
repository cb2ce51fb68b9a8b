// The data grid pane follows the schema of the tree's selection on PostgreSQL: a table of the
// same name chosen in another schema is another table, read anew, and a Delete in the grid
// removes the row shown from that schema's table only.

#include "../dbaccess/dbtestutil.h"
#include "navpane.h"

#include "controls/recordgridmodel.h"
#include "controls/recordlistctrl.h"
#include "core/lists/rowmark.h"
#include "dbaccess/schema/objectkinds.h"
#include "navigator/tabledatadlg.h"
#include "platform/wintypes.h"

#include "support/scriptedboxes.h"

#include <gtest/gtest.h>

#include <QTest>

#include <optional>

using namespace kqtest;

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// One connection serves the fixture's SQL, the pane's selection and the final checks. The
// selection's name, kind and fields are set once in SetUp and stay the same, so the connection's
// m_owner is all that tells the two tables apart.
class TableDataSchema : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        for (const TestDbms& d : TestDatabases()) {
            if (d.name == "PostgreSQL") {
                ASSERT_EQ(connection.Open(QString::fromStdString(d.leftDsn)), 1);
            }
        }
        // Still null when the configuration lists no PostgreSQL entry. The assertion then ends
        // SetUp, but TearDown runs all the same and so tests for null before it drops anything.
        ASSERT_NE(connection.Database(), nullptr);
        Drop();
        for (const char* schema : {"kq75g1", "kq75g2"}) {
            Exec(*connection.Database(), S("CREATE SCHEMA %1").arg(S(schema)));
            Exec(*connection.Database(),
                 S("CREATE TABLE %1.kq75_g (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(10))")
                     .arg(S(schema)));
        }
        // Both tables hold the ids 1 and 2 and differ only in v, so a statement that reached the
        // wrong schema would still find its row.
        Exec(*connection.Database(), S("INSERT INTO kq75g1.kq75_g VALUES (1, 'one'), (2, 'uno')"));
        Exec(*connection.Database(), S("INSERT INTO kq75g2.kq75_g VALUES (1, 'two'), (2, 'dos')"));
        host.selection.m_connection = &connection;
        host.selection.m_name = S("kq75_g");
        host.selection.SetKind(KQ_OBJ_TABLE);
        std::int16_t i = 0;
        for (const char* f : {"id", "v"}) {
            KQTableField field;
            field.name = S(f);
            // selectIndex counts from 0 and ordinal from 1: id gets 0 and 1, v gets 1 and 2.
            field.selectIndex = i;
            field.ordinal = static_cast<std::int16_t>(++i);
            host.selection.AddField(field);
        }
        boxes.answer = [](const ScriptedBoxes::Box&) { return int(kq::IDYES); };
    }
    void TearDown() override
    {
        // The pane was given a pointer to host and works on this connection, so it goes before the
        // schemas are dropped.
        pane.reset();
        if (connection.Database())
            Drop();
    }
    void Drop()
    {
        for (const char* schema : {"kq75g1", "kq75g2"})
            ExecQuiet(*connection.Database(), S("DROP SCHEMA IF EXISTS %1 CASCADE").arg(S(schema)));
    }
    // The tree's selection of the table in the schema, as the form records it.
    void Choose(const char* schema)
    {
        connection.m_owner = S(schema);
        pane->ShowSelection();
    }
    QString Shown() const
    {
        QStringList cells;
        RecordGridModel* m = pane->GetGrid()->GetGridModel();
        // Only column 1 (v) is joined, in the grid's row order, as in "one,uno".
        for (int r = 0; r < m->GetRowCount(); ++r)
            cells << m->GetItemText(r, 1);
        return cells.join(QLatin1Char(','));
    }
    // Asks the server rather than the grid, giving id:v pairs by id, such as "1:one,2:uno". An
    // empty table (string_agg yields NULL) and a failed query both come back as an empty string.
    QString Rows(const char* schema)
    {
        odbc::Statement st(*connection.Database());
        std::optional<QString> text;
        if (odbc::Succeeded(st.execDirect(
                S("SELECT string_agg(id::text || ':' || v::text, ',' ORDER BY id) FROM %1.kq75_g")
                    .arg(S(schema)))) &&
            odbc::Succeeded(st.fetch()))
            st.getText(1, &text);
        return text.value_or(QString());
    }

    navpane::Place place;
    navpane::Host host;
    ScriptedBoxes boxes;
    KQConnection connection;
    // Declared last, so it is destroyed before the host and connection it uses.
    std::unique_ptr<CTableDataDlg> pane;
};

TEST_F(TableDataSchema, AnotherSchemasTableIsReadAndEditedThere)
{
    pane = std::make_unique<CTableDataDlg>(&host, 0);
    pane->resize(620, 360);
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    Choose("kq75g1");
    EXPECT_EQ(Shown(), S("one,uno"));
    Choose("kq75g2");
    // Fatal, so that Delete is not pressed on rows of the wrong table.
    ASSERT_EQ(Shown(), S("two,dos")) << "the grid still shows the other schema's rows";
    ASSERT_TRUE(pane->GetLoader().AllRowsRead());
    // Row 1 counts from 0: the record with id 2, 'dos'.
    pane->GetGrid()->setCurrentIndex(pane->GetGrid()->GetGridModel()->index(1, 0));
    QTest::keyClick(pane->GetGrid(), Qt::Key_Delete);
    QTest::qWait(20);
    EXPECT_EQ(Rows("kq75g2"), S("1:two"));
    // Had the Delete gone to the first schema, its own id 2 would be missing here.
    EXPECT_EQ(Rows("kq75g1"), S("1:one,2:uno"));
}

} // namespace
