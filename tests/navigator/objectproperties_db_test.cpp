// The object properties pane offscreen on the three test drivers, with a stand-in form: what
// each tab lists, which selections clear the pane, the copy menu, and Save As to text and HTML
// (the saved bytes).

#include "../dbaccess/dbtestutil.h"
#include "navpane.h"

#include "compare/reports/listexport.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/schema/columnitems.h"
#include "controls/kqmenu.h"
#include "controls/recordgridmodel.h"
#include "controls/recordlistctrl.h"
#include "core/lists/rowmark.h"
#include "dbaccess/schema/objectkinds.h"
#include "navigator/data/exportflags.h"
#include "navigator/exportoptions.h"
#include "navigator/objectpropertiesdlg.h"

#include "support/recordingboxes.h"
#include "support/recordingdesktop.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace kqtest;

namespace {

// Decodes the literal as UTF-8, so names such as Größe and 名前 reach the database and the
// comparisons intact; the source file has to stay UTF-8 for that. It also wraps the SQL text and
// the templates filled with arg.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Gives an empty array both for an empty file and for one that cannot be opened, so a caller that
// needs to tell the two apart must check that the file exists.
QByteArray ReadWhole(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every case runs once per driver on a fresh fixture. The usual order is Make or Run to build the
// schema, Select to fill the host's selection, then Show to create the pane or make it read the
// selection again. Column, Marks and SaveAs use the pane directly, so they need a Show first.
class PropertiesPane : public testing::TestWithParam<TestDbms>
{
protected:
    void SetUp() override
    {
        // A failed assertion here ends SetUp and gtest then skips the test body, so no case runs
        // without an open connection. TearDown still runs, with nothing yet in the dropped list.
        ASSERT_TRUE(TestDatabasesConfigured());
        dbms = GetParam().name;
        dialect = DialectFor(dbms);
        ASSERT_EQ(connection.Open(QString::fromStdString(GetParam().leftDsn)), 1);
    }
    void TearDown() override
    {
        // The pane goes first, since it was given a pointer to the host, whose selection points at
        // the connection still used below.
        pane.reset();
        // Newest first, because later objects depend on earlier ones: the view kq61_clear_v goes
        // before kq61_clear, and kq61_child with its foreign key before kq61_parent.
        for (auto it = dropped.rbegin(); it != dropped.rend(); ++it)
            ExecQuiet(*connection.Database(), *it);
    }
    void Run(const QString& sql) { Exec(*connection.Database(), sql); }
    // A table made for the case, dropped after it (first the statement that drops it).
    void Make(const QString& table, const QString& columns)
    {
        // Quoted because one case uses the name kq61 <a&b>, which is not a valid bare identifier.
        // The same quoted form is used for both drops and the create.
        const QString name = dialect.quote(table);
        // A table left behind by an interrupted run would make the CREATE fail. Normally there is
        // nothing to drop, hence the quiet variant.
        ExecQuiet(*connection.Database(), S("DROP TABLE ") + name);
        // Both values go into one arg call, which replaces the markers in a single pass, so a
        // percent sign followed by a digit inside the name or the column list is not taken for a
        // marker.
        QString ddl = S("CREATE TABLE %1 (%2)").arg(name, columns);
        if (dbms == "MariaDB")
            ddl += S(" CHARACTER SET utf8mb4");
        Run(ddl);
        // Kept in creation order, which TearDown walks backwards. Objects made with Run instead of
        // Make have to be added to this list by the case itself.
        dropped << S("DROP TABLE ") + name;
    }
    // Fills the host's selection only; the pane sees it at the next Show. The fields named in off
    // are added as well, but disabled.
    void Select(const QString& name, int kind, const QStringList& fields = {},
                const QStringList& off = {})
    {
        KQTableInfo& s = host.selection;
        // Starts from a default selection, so no fields, field name or sort mode carry over from
        // an earlier call. A case that needs a sort mode must therefore set it after Select, not
        // before.
        s = KQTableInfo();
        s.m_connection = &connection;
        s.m_name = name;
        s.SetKind(kind);
        // The selection index counts from 0 and the ordinal from 1. With zeta, alpha, hidden, mid
        // the third field gets index 2 and ordinal 3, and although it is disabled it keeps its
        // place, so mid gets 3 and 4.
        std::int16_t i = 0;
        for (const QString& f : fields) {
            KQTableField field;
            field.name = f;
            field.enabled = off.contains(f) ? 0 : 1;
            field.selectIndex = i;
            field.ordinal = static_cast<std::int16_t>(++i);
            s.AddField(field);
        }
    }
    // The pane shown on the tab (made on first use; shown again it reads the selection).
    CObjectPropertiesDlg& Show(int tab)
    {
        // Set before the pane is made, so that the pane finds its tab on first use. To move to
        // another tab, reset the pane first; a second Show without a reset is meant for a new
        // selection on the same tab.
        host.currentTab = tab;
        if (!pane) {
            pane = std::make_unique<CObjectPropertiesDlg>(&host, 0);
            pane->resize(560, 300);
            pane->show();
            // An EXPECT rather than an ASSERT, because gtest's fatal assertions return without a
            // value and this function returns a reference.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        } else {
            pane->ShowSelection();
        }
        return *pane;
    }
    // The texts of one list column from top to bottom, in the order the rows are shown, so
    // comparing the result also checks the sorting.
    QStringList Column(int column) const
    {
        QStringList out;
        for (int r = 0; r < pane->GetList()->GetRowCount(); ++r)
            out << pane->GetList()->GetItemText(r, column);
        return out;
    }
    // The mark stored with each row, in row order, which lets a case check the shading without
    // looking at pixels.
    QList<int> Marks() const
    {
        QList<int> out;
        for (int r = 0; r < pane->GetList()->GetRowCount(); ++r)
            out << pane->GetList()->GetItemData(r);
        return out;
    }
    // Saves the shown list through Save As with the filter; the bytes written.
    QByteArray SaveAs(const QString& file, const char* filter)
    {
        // The answers must be in place before OnSaveAs asks for a file. The bytes are read from
        // exactly the path given here: if the pane adds a suffix to the name, the result is empty
        // and the case has to read the real file itself.
        desktop.saveFileAnswer = dir.filePath(file);
        desktop.saveFilterAnswer = S(filter);
        pane->OnSaveAs();
        return ReadWhole(desktop.saveFileAnswer);
    }
    bool Is(const char* name) const { return dbms == name; }

    std::string dbms;
    Dialect dialect;
    navpane::Place place;
    navpane::Host host;
    KQConnection connection;
    // Collects the message texts shown during a case. Most cases end by checking that it is empty,
    // so an unexpected error box fails the test and its text is printed.
    RecordingBoxes boxes;
    RecordingDesktop desktop;
    // The XXXXXX part is replaced with random characters, giving each case its own directory,
    // which is deleted along with the fixture.
    QTemporaryDir dir{ProcessTempDir() + S("/props-XXXXXX")};
    // Declared after the host, the connection and the recorders, so even without TearDown it would
    // be destroyed before them.
    std::unique_ptr<CObjectPropertiesDlg> pane;
    QStringList dropped;
};

// The columns are declared in an order that is neither alphabetical nor its reverse, so the two
// sort modes give different lists: zeta, alpha, mid by position and alpha, mid, zeta by name. The
// second round reuses the pane, which also checks that showing a new selection replaces the old
// rows and the selected first row.
TEST_P(PropertiesPane, StructureListsTheEnabledColumnsInEitherOrder)
{
    const QString table = S("kq61_struct");
    Make(table, S("zeta INTEGER NOT NULL, alpha VARCHAR(20), hidden INTEGER, mid INTEGER"));
    const QStringList fields{S("zeta"), S("alpha"), S("hidden"), S("mid")};
    struct Case
    {
        const char* name;
        int sortMode;
        QStringList columns;
    };
    const Case cases[] = {
        {"by position", 1, {S("zeta"), S("alpha"), S("mid")}},
        {"by name", 0, {S("alpha"), S("mid"), S("zeta")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(table, KQ_OBJ_TABLE, fields, {S("hidden")});
        // Comes after Select, which resets the whole selection including this mode.
        host.selection.m_sortMode = c.sortMode;
        CObjectPropertiesDlg& p = Show(1);
        EXPECT_EQ(Column(0), c.columns);
        // The declared type, and MariaDB's text column its collation and character set.
        ASSERT_EQ(p.GetList()->GetColumnCount(), Is("MariaDB") ? 10 : 8);
        EXPECT_EQ(p.GetList()->GetColumnName(0), S("Column Name"));
        EXPECT_EQ(p.GetList()->GetColumnName(6), S("Default Value"));
        // Structure rows carry no shade: one zero for each listed column, unlike the alternating
        // marks of the Indexes tab.
        EXPECT_EQ(Marks(), QList<int>(c.columns.size(), 0));
        EXPECT_EQ(p.GetExportListKind(), 8);
        EXPECT_EQ(host.texts[1], table);
        // The first row is selected and its name handed to the form.
        EXPECT_EQ(host.selection.m_fieldName, c.columns.front());
    }
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(S("\n")).toStdString();
}

TEST_P(PropertiesPane, KeysAndIndexesOfATable)
{
    // The primary key is declared as (b, a) while the table has a before b, so a list in table
    // order would show up as a wrong result.
    const QString table = S("kq61_keys");
    Make(table, S("a INTEGER NOT NULL, b INTEGER NOT NULL, c INTEGER, d INTEGER, "
                  "PRIMARY KEY (b, a)"));
    Run(S("CREATE UNIQUE INDEX kq61k_ux ON kq61_keys (c, d)"));
    Run(S("CREATE INDEX kq61k_ix ON kq61_keys (d)"));
    Select(table, KQ_OBJ_TABLE, {S("a"), S("b"), S("c"), S("d")});

    CObjectPropertiesDlg& p = Show(3);
    EXPECT_EQ(Column(0), (QStringList{S("1"), S("2")}));
    // The key's columns in the key's order (the SQLite driver numbers them in table order; the
    // table's own catalog says the key's).
    EXPECT_EQ(Column(2), (QStringList{S("b"), S("a")}));
    EXPECT_EQ(p.GetList()->GetColumnName(1), S("Primary Key Name"));
    EXPECT_EQ(p.GetExportListKind(), 10);
    if (Is("PostgreSQL"))
        SaveScreenshot(&p, S("primarykeys"));

    // A pane is one tab of its form: a new pane for the indexes.
    pane.reset();
    // The reference p belonged to the pane just destroyed, so from here on the list is reached
    // through the pane member.
    Show(4);
    // Each index with its columns in order and its uniqueness (the drivers order the indexes
    // their own way; the primary key's own index is named by each DBMS its own way).
    QMap<QString, QString> indexes;
    // The texts of column 1 (the indexed column) and column 3 (uniqueness) are appended per index
    // name. The two rows of kq61k_ux give "c:YES " and then "d:YES ", so the order of columns
    // within an index is checked while the order of the indexes is not. The prefix test leaves out
    // the primary key's own index.
    const QStringList names = Column(0);
    for (int r = 0; r < names.size(); ++r)
        if (names[r].startsWith(S("kq61k_")))
            indexes[names[r]] += pane->GetList()->GetItemText(r, 1) + S(":") +
                                 pane->GetList()->GetItemText(r, 3) + S(" ");
    EXPECT_EQ(indexes.value(S("kq61k_ux")), S("c:YES d:YES "));
    EXPECT_EQ(indexes.value(S("kq61k_ix")), S("d:NO "));
    // Rows of one index share a shade; the next index takes the other one; the first is A.
    const QList<int> marks = Marks();
    // Fatal, since front() on an empty list is not allowed.
    ASSERT_FALSE(marks.isEmpty());
    EXPECT_EQ(marks.front(), KQ_MARK_SHADE_A);
    for (int r = 1; r < marks.size(); ++r) {
        EXPECT_TRUE(marks[r] == KQ_MARK_SHADE_A || marks[r] == KQ_MARK_SHADE_B) << marks[r];
        // Two neighbouring rows have equal marks exactly when they have equal index names. For
        // rows named ux, ux, ix the marks must go A, A, B; a change of shade inside an index
        // fails, and so does a missing change between two.
        EXPECT_EQ(marks[r] == marks[r - 1], names[r] == names[r - 1]) << r;
    }
    EXPECT_EQ(pane->GetExportListKind(), 9);
    if (Is("PostgreSQL"))
        SaveScreenshot(pane.get(), S("indexes"));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(S("\n")).toStdString();
}

// The attributes the structure comparison reads beyond the seven column properties and the
// index's own columns are columns of the Structure and Indexes tabs, each written as the
// comparison's details write it for the same item; a table whose columns hold none of them
// shows none.
TEST_P(PropertiesPane, AttributesOfTheComparisonAreColumnsOfTheTabs)
{
    // One expected cell, found by row and caption. For the Structure tab the same text is also
    // expected from the comparison's detail rows.
    struct Shown
    {
        const char* row;     // the column (Structure) or the index's column (Indexes)
        const char* caption;
        const char* text;
    };
    // The schema and expectations for one DBMS. An unused slot in indexes is null and is skipped
    // when the statements are run.
    struct Case
    {
        const char* dbms;
        const char* columns;
        const char* indexes[2];
        std::vector<Shown> structure;
        std::vector<Shown> index;
        const char* structureAdded; // the captions after the tab's own, in order
        const char* indexAdded;
    };
    const Case cases[] = {
        {"MariaDB",
         "c VARCHAR(10) COLLATE utf8mb4_bin COMMENT 'why', e ENUM('a','b'), "
         "t TIMESTAMP NULL DEFAULT NULL ON UPDATE CURRENT_TIMESTAMP, k INTEGER CHECK (k > 0), "
         "d TEXT, i BIT(3) INVISIBLE",
         {"CREATE INDEX kq110p_c ON kq110_props (c(5)) IGNORED",
          "CREATE FULLTEXT INDEX kq110p_f ON kq110_props (d)"},
         {{"c", "Collation", "utf8mb4_bin"},
          {"c", "Character Set", "utf8mb4"},
          {"c", "Comment", "why"},
          {"e", "Members", "'a','b'"},
          {"t", "On Update", "current_timestamp()"},
          {"k", "Check", "CHECK (`k` > 0)"},
          {"k", "Comment", ""},
          {"i", "Declared Type", "bit(3)"},
          {"i", "Invisible", "INVISIBLE"}},
         {{"c", "Prefix Length", "5"},
          {"c", "Kind", "BTREE"},
          {"d", "Kind", "FULLTEXT"},
          {"c", "Ignored", "YES"},
          {"d", "Ignored", ""}},
         "Declared Type,Collation,Character Set,Members,Time Precision,On Update,Comment,Check,"
         "Invisible",
         "Kind,Prefix Length,Ignored"},
        {"PostgreSQL",
         "c TEXT COLLATE \"C\", i INTEGER GENERATED ALWAYS AS IDENTITY (START WITH 5), "
         "k INTEGER CHECK (k > 0), e VARCHAR(10)[]",
         {"CREATE INDEX kq110p_h ON kq110_props USING hash (k)",
          "CREATE UNIQUE INDEX kq110p_u ON kq110_props (i DESC NULLS LAST) INCLUDE (c)"},
         {{"c", "Collation", "C"},
          {"i", "Identity", "ALWAYS"},
          {"i", "Identity Options",
           "START WITH 5 INCREMENT BY 1 MINVALUE 1 MAXVALUE 2147483647 CACHE 1"},
          {"k", "Check", "CHECK (k > 0)"},
          {"c", "Identity", ""},
          {"e", "Declared Type", "character varying(10)[]"}},
         {{"k", "Kind", "HASH"},
          {"c", "Included", "YES"},
          {"i", "Included", ""},
          {"i", "Nulls Order", "NULLS LAST"}},
         "Declared Type,Collation,Identity,Identity Options,Check", "Included,Kind,Nulls Order"},
        {"SQLite",
         "c TEXT COLLATE NOCASE, i INTEGER PRIMARY KEY AUTOINCREMENT, k INTEGER CHECK (k > 0), "
         "e INTEGER AS (k * 2)",
         {"CREATE INDEX kq110p_d ON kq110_props (k DESC) WHERE k > 1",
          "CREATE INDEX kq110p_x ON kq110_props (lower(c), k COLLATE RTRIM)"},
         {{"c", "Collation", "NOCASE"},
          {"i", "Identity", "AUTOINCREMENT"},
          {"k", "Check", "CHECK (k > 0)"},
          {"k", "Collation", ""},
          {"e", "Generation Expression", "k * 2"}},
         {{"k", "Sort Type", "DESC"}, {"k", "Condition", "k > 1"}, {"lower(c)", "Index Name",
                                                                     "kq110p_x"}},
         "Declared Type,Collation,Identity,Generated,Generation Expression,Check",
         "Part Collation"},
    };
    for (const Case& c : cases) {
        // The suite already runs once per driver, so each run uses just the case written for its
        // own DBMS.
        if (!Is(c.dbms))
            continue;
        Make(S("kq110_props"), S(c.columns));
        for (const char* sql : c.indexes)
            if (sql)
                Run(S(sql));
        // One field list serves all three tables, although t and d exist only in the MariaDB one.
        Select(S("kq110_props"), KQ_OBJ_TABLE,
               {S("c"), S("e"), S("t"), S("i"), S("k"), S("d")});
        // The comparison's detail rows of each column against itself.
        KQColumnArray columns;
        ASSERT_EQ(KQGetColumnProperties(&connection, S("kq110_props"), &columns), 1);
        // Looks up the text the comparison gives for an attribute. A missing column or caption
        // yields a null string, which Qt treats as equal to an empty one, so an expected "" also
        // holds when the comparison has no such row.
        auto detail = [&](const QString& name, const QString& caption) {
            for (const auto& column : columns)
                if (column->m_columnName == name)
                    for (const KQDetailRow& row :
                         column->AttributeRows(*column, KQComparisonOptions()))
                        if (row.caption == caption)
                            return row.left;
            return QString();
        };
        // The text under a caption in the row whose cell in column key is the row's name ("-"
        // without that caption, "?" without that row).
        auto cell = [&](int key, const QString& row, const QString& caption) {
            // Unlike the lookup above, a missing caption or row gives a visible marker. An
            // expected "", as for the Identity of c on PostgreSQL, thus proves that the column is
            // there and its cell is blank.
            const CRecordListCtrl* list = pane->GetList();
            int column = -1;
            for (int i = 0; i < list->GetColumnCount(); ++i)
                if (list->GetColumnName(i) == caption)
                    column = i;
            if (column < 0)
                return S("-");
            // The first matching row wins. In the SQLite case k belongs to both indexes, so the
            // expected DESC and condition k > 1 rely on the row of kq110p_d being listed before
            // that of kq110p_x.
            for (int r = 0; r < list->GetRowCount(); ++r)
                if (list->GetItemText(r, key) == row)
                    return list->GetItemText(r, column);
            return S("?");
        };
        // The captions after the first `own` columns.
        auto added = [&](int own) {
            QStringList captions;
            for (int i = own; i < pane->GetList()->GetColumnCount(); ++i)
                captions << pane->GetList()->GetColumnName(i);
            return captions.join(QLatin1Char(','));
        };
        Show(1);
        // The first seven captions are the tab's fixed ones. The rest must match in content and
        // order, so an attribute no column of the table has must not appear.
        EXPECT_EQ(added(7), S(c.structureAdded));
        for (const Shown& shown : c.structure) {
            SCOPED_TRACE(std::string("structure ") + shown.row + " " + shown.caption);
            EXPECT_EQ(cell(0, S(shown.row), S(shown.caption)), S(shown.text));
            EXPECT_EQ(detail(S(shown.row), S(shown.caption)), S(shown.text));
        }
        // Wide enough to show the added columns.
        pane->resize(1280, 300);
        SaveScreenshot(pane.get(), S("attributes-%1").arg(S(c.dbms)));
        // Needed before moving from the Structure tab to the Indexes tab, since the next Show then
        // builds a new pane.
        pane.reset();
        Show(4);
        // This tab has six fixed captions, one fewer than Structure.
        EXPECT_EQ(added(6), S(c.indexAdded));
        for (const Shown& shown : c.index) {
            SCOPED_TRACE(std::string("indexes ") + shown.row + " " + shown.caption);
            // Rows are looked up by column 1, the indexed column or expression, because column 0
            // holds the index name. The lower(c) row goes the other way and checks which index it
            // belongs to.
            EXPECT_EQ(cell(1, S(shown.row), S(shown.caption)), S(shown.text));
        }
        pane->resize(1280, 300);
        SaveScreenshot(pane.get(), S("index-attributes-%1").arg(S(c.dbms)));
    }
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(S("\n")).toStdString();
}

TEST_P(PropertiesPane, ForeignKeysWithTheirRules)
{
    if (Is("SQLite"))
        GTEST_SKIP() << "the rules are checked on the servers";
    // The parent has to exist before the child can reference it; TearDown drops them in the
    // opposite order.
    Make(S("kq61_parent"), S("id INTEGER NOT NULL PRIMARY KEY"));
    Make(S("kq61_child"),
         S("id INTEGER NOT NULL PRIMARY KEY, pid INTEGER, "
           "CONSTRAINT kq61_child_fk FOREIGN KEY (pid) REFERENCES kq61_parent (id) "
           "ON UPDATE CASCADE ON DELETE SET NULL"));
    Select(S("kq61_child"), KQ_OBJ_TABLE, {S("id"), S("pid")});
    CObjectPropertiesDlg& p = Show(5);
    // Fatal, because the cells of row 0 are read next.
    ASSERT_EQ(p.GetList()->GetRowCount(), 1);
    QStringList row;
    for (int c = 0; c < p.GetList()->GetColumnCount(); ++c)
        row << p.GetList()->GetItemText(0, c);
    // The order is key name, referenced table and column, then the referencing table and column,
    // then the update rule and the delete rule. The two rules differ on purpose, so swapping them
    // would be noticed.
    EXPECT_EQ(row, (QStringList{S("kq61_child_fk"), S("kq61_parent"), S("id"), S("kq61_child"),
                                S("pid"), S("Cascade"), S("Set Null")}));
    EXPECT_EQ(p.GetExportListKind(), 11);
    if (Is("PostgreSQL"))
        SaveScreenshot(&p, S("foreignkeys"));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(S("\n")).toStdString();
}

TEST_P(PropertiesPane, ProcedureBodyWithoutEmptyLines)
{
    if (Is("SQLite"))
        GTEST_SKIP() << "SQLite has no stored procedures";
    // Clears a procedure left by an interrupted run, which would make the CREATE below fail.
    ExecQuiet(*connection.Database(), S("DROP PROCEDURE kq61_body"));
    if (Is("PostgreSQL"))
        Run(S("CREATE PROCEDURE kq61_body() LANGUAGE plpgsql AS $$\nBEGIN\n\n"
              "  -- a < b && c > 0 <script>x</script>\n\n  RAISE NOTICE 'één';\nEND\n$$"));
    else
        Run(S("CREATE PROCEDURE kq61_body() BEGIN\n\n  -- a < b && c > 0 <script>x</script>\n"
              "\r\n  SELECT 'één';\nEND"));
    dropped << S("DROP PROCEDURE kq61_body");
    Select(S("kq61_body"), KQ_OBJ_PROCEDURE);
    CObjectPropertiesDlg& p = Show(6);
    const QStringList lines = Column(0);
    // The body has four lines with text: BEGIN, the comment, the statement and END. The blank
    // lines between them, one of them ended by CR LF in the MariaDB version, must not become rows.
    ASSERT_GE(lines.size(), 4);
    for (const QString& line : lines)
        EXPECT_FALSE(line.trimmed().isEmpty() && line.isEmpty()) << "an empty row";
    EXPECT_TRUE(lines.contains(S("  -- a < b && c > 0 <script>x</script>")))
        << lines.join(S("|")).toStdString();
    EXPECT_EQ(Marks(), QList<int>(lines.size(), KQ_MARK_PROPERTY_WHITE));
    EXPECT_EQ(p.GetList()->GetColumnName(0), S("Store Procedure Body"));
    EXPECT_FALSE(p.GetButton(CObjectPropertiesDlg::IdOptions)->isVisible());
    EXPECT_FALSE(p.GetList()->showGrid());
    EXPECT_EQ(p.GetCombo()->toolTip(), S("Store Procedure list"));
    if (Is("PostgreSQL"))
        SaveScreenshot(&p, S("procedure"));

    // Text: the body lines only, as they stand.
    const QByteArray text = SaveAs(S("body.txt"), "Text Files (*.txt)");
    // An exact comparison: each line followed by CR LF, including the last, in UTF-8 with no byte
    // order mark, title or quotes.
    EXPECT_EQ(text, (lines.join(S("\r\n")) + S("\r\n")).toUtf8());
    // HTML: every line escaped, no element made from the body.
    const QByteArray html = SaveAs(S("body.htm"), "HTML Files (*.htm)");
    EXPECT_TRUE(html.contains("a &lt; b &amp;&amp; c &gt; 0 &lt;script&gt;x&lt;/script&gt;"));
    // Lowered first, so that a script tag in any mix of cases would be found.
    EXPECT_FALSE(html.toLower().contains("<script"));
    EXPECT_TRUE(html.contains(QByteArray("<TITLE>kq61_body Store Procedure")));
    EXPECT_TRUE(html.contains(S("één").toUtf8()));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(S("\n")).toStdString();
}

// What the selection's kind and the form's tab leave in the pane.
TEST_P(PropertiesPane, KindsWithoutContentClearThePane)
{
    const QString table = S("kq61_clear");
    Make(table, S("id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(10)"));
    ExecQuiet(*connection.Database(), S("DROP VIEW kq61_clear_v"));
    Run(S("CREATE VIEW kq61_clear_v AS SELECT id, name FROM kq61_clear"));
    dropped << S("DROP VIEW kq61_clear_v");
    struct Case
    {
        const char* name;
        QString object;
        int kind;
        int tab;
        bool lists;
    };
    // Pairs each kind with tabs that do and do not apply to it. A view has a structure but no
    // primary keys here, and a field clears the Structure tab even though its table would fill it.
    const Case cases[] = {
        {"view on the primary keys tab", S("kq61_clear_v"), KQ_OBJ_VIEW, 3, false},
        {"view on the structure tab", S("kq61_clear_v"), KQ_OBJ_VIEW, 1, true},
        {"table on the procedure tab", table, KQ_OBJ_TABLE, 6, false},
        {"table on the structure tab", table, KQ_OBJ_TABLE, 1, true},
        {"field on the structure tab", table, KQ_OBJ_FIELD, 1, false},
        {"data source on the indexes tab", table, KQ_OBJ_DSN, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a new pane, because the tab changes between cases and no state of
        // a filled pane may carry over.
        pane.reset();
        Select(c.object, c.kind, {S("id"), S("name")});
        CObjectPropertiesDlg& p = Show(c.tab);
        // The list, the combo box and the Save As and Refresh buttons are switched together: all
        // usable when there is content, all disabled when the pane is cleared.
        EXPECT_EQ(p.GetList()->isEnabled(), c.lists);
        EXPECT_EQ(p.GetCombo()->isEnabled(), c.lists);
        EXPECT_EQ(p.GetButton(CObjectPropertiesDlg::IdSaveAs)->isEnabled(), c.lists);
        EXPECT_EQ(p.GetButton(CObjectPropertiesDlg::IdRefresh)->isEnabled(), c.lists);
        // Counts cannot be negative, so a sum of zero means that neither rows nor columns are
        // left, headers included.
        if (c.lists)
            EXPECT_EQ(Column(0), (QStringList{S("id"), S("name")}));
        else
            EXPECT_EQ(p.GetList()->GetRowCount() + p.GetList()->GetColumnCount(), 0);
        if (!c.lists && c.tab == 3 && Is("PostgreSQL"))
            SaveScreenshot(&p, S("cleared"));
    }
    // The object shown, selected again: no second read, the list only gets the focus.
    pane.reset();
    Select(table, KQ_OBJ_TABLE, {S("id"), S("name")});
    CObjectPropertiesDlg& p = Show(1);
    EXPECT_EQ(p.GetLoadCount(), 1);
    // Changes the table behind the pane's back. Hiding and showing the pane must not read it
    // again, which the unchanged load count shows.
    Run(S("ALTER TABLE kq61_clear ADD extra INTEGER"));
    p.hide();
    p.show();
    EXPECT_EQ(p.GetLoadCount(), 1);
    EXPECT_EQ(Column(0), (QStringList{S("id"), S("name")}));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(S("\n")).toStdString();
}

// The copy menu: the first column of the selected rows, each followed by CR LF.
TEST_P(PropertiesPane, CopySelectedRowsToTheClipboard)
{
    // The names mix non-ASCII letters with characters that mean something in HTML; the clipboard
    // must get them as plain text, unchanged and unescaped.
    const QString table = S("kq61_copy");
    Make(table, dialect.quote(S("Größe")) + S(" INTEGER, ") + dialect.quote(S("名前")) +
                    S(" VARCHAR(10), ") + dialect.quote(S("<b>&x")) + S(" INTEGER, plain INTEGER"));
    Select(table, KQ_OBJ_TABLE, {S("Größe"), S("名前"), S("<b>&x"), S("plain")});
    CObjectPropertiesDlg& p = Show(1);
    ASSERT_EQ(p.GetList()->GetRowCount(), 4);
    EXPECT_EQ(Column(0), (QStringList{S("Größe"), S("名前"), S("<b>&x"), S("plain")}));
    QItemSelectionModel* selection = p.GetList()->selectionModel();
    QClipboard* clipboard = QGuiApplication::clipboard();

    struct Case
    {
        const char* name;
        QList<int> rows; // selected before the copy; -1 for Select All
        QString expected;
    };
    // The first case selects rows 2, 0, 1 and expects them in list order, not in the order of
    // selection. The second expects the clipboard to keep its old text when nothing is selected.
    const Case cases[] = {
        {"three rows", {2, 0, 1}, S("Größe\r\n名前\r\n<b>&x\r\n")},
        {"no row", {}, S("unchanged")},
        {"select all", {-1}, S("Größe\r\n名前\r\n<b>&x\r\nplain\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A known text is set before each copy, so a copy that did nothing cannot pass with the
        // result of the previous case.
        clipboard->setText(S("unchanged"));
        selection->clearSelection();
        for (int row : c.rows) {
            if (row < 0)
                EXPECT_TRUE(p.OnCopyMenuCommand(CObjectPropertiesDlg::IdSelectAll));
            else
                selection->select(p.GetList()->model()->index(row, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // The command reports that it was handled even when no row is selected.
        EXPECT_TRUE(p.OnCopyMenuCommand(CObjectPropertiesDlg::IdCopyRows));
        EXPECT_EQ(clipboard->text(), c.expected);
    }
    // The menu holds the two commands.
    ASSERT_NE(p.GetCopyMenu()->FindAction(CObjectPropertiesDlg::IdSelectAll), nullptr);
    EXPECT_EQ(p.GetCopyMenu()->FindAction(CObjectPropertiesDlg::IdCopyRows)->text(),
              S("Copy Selected Rows to Clipboard"));
}

// Save As: text with the default flags, HTML with every text from the catalog escaped, and
// paths that cannot be written.
TEST_P(PropertiesPane, SaveAsTextAndEscapedHtml)
{
    // The name holds characters that need quoting in SQL, escaping in HTML and replacing in a file
    // name, so one table covers all three.
    const QString table = S("kq61 <a&b>");
    Make(table, S("id INTEGER NOT NULL, note VARCHAR(20) DEFAULT '<b>x</b>'"));
    Select(table, KQ_OBJ_TABLE, {S("id"), S("note")});
    Show(1);
    ASSERT_EQ(Column(0), (QStringList{S("id"), S("note")}));
    // The picker is offered the two filters and the name made safe for a file.
    const QByteArray text = SaveAs(S("columns.txt"), "Text Files (*.txt)");
    ASSERT_EQ(desktop.saveFileAsked.size(), 1);
    // Only the angle brackets become underscores: kq61 <a&b> is offered as kq61 _a&b_, with the
    // space and the ampersand kept.
    EXPECT_TRUE(desktop.saveFileAsked.front().endsWith(
        S("/kq61 _a&b_.txt|Text Files (*.txt);;HTML Files (*.htm)")))
        << desktop.saveFileAsked.front().toStdString();
    EXPECT_EQ(desktop.saveSuffixAsked, QStringList{S("txt")});
    // Splitting at LF gives the titles, two rows and an empty piece after the last line end, hence
    // four. The CR stays at the end of each line, which is why the expected titles end in it.
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 4) << text.constData();
    // The declared type, and MariaDB's text column its collation and character set.
    EXPECT_EQ(lines[0], QByteArray("\"Column Name\",\"Data Type\",\"Length\",\"Precision\","
                                   "\"Scale\",\"Allow Nulls\",\"Default Value\",\"Declared Type\"") +
                            (Is("MariaDB") ? ",\"Collation\",\"Character Set\"\r" : "\r"));
    EXPECT_TRUE(lines[1].startsWith("\"id\",")) << lines[1].constData();
    EXPECT_TRUE(lines[2].startsWith("\"note\",")) << lines[2].constData();
    // Text export leaves markup as it stands; only the HTML export below escapes it.
    EXPECT_TRUE(lines[2].contains("<b>x</b>")) << lines[2].constData();

    // A name chosen without the filter's suffix gets it.
    const QByteArray html = SaveAs(S("columns"), "HTML Files (*.htm)");
    // Nothing was written under the bare name. The file is columns.htm, read in the next
    // statement.
    EXPECT_TRUE(html.isEmpty());
    const QByteArray saved = ReadWhole(dir.filePath(S("columns.htm")));
    EXPECT_TRUE(saved.contains("<TITLE>kq61 &lt;a&amp;b&gt; Table/View Structure"))
        << saved.constData();
    EXPECT_TRUE(saved.contains("<u>kq61 &lt;a&amp;b&gt;</u>"));
    EXPECT_TRUE(saved.contains("&lt;b&gt;x&lt;/b&gt;"));
    EXPECT_FALSE(saved.contains("<b>"));
    EXPECT_FALSE(saved.contains("<a&b>"));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(S("\n")).toStdString();

    // Paths that cannot be written: the export's error once, no file left behind.
    {
        // Creates an empty ordinary file, closed at the end of the block. It is then used as if it
        // were a directory, so plain/columns.txt cannot be created.
        QFile plain(dir.filePath(S("plain")));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    for (const QString& bad : {S("missing/columns.txt"), S("plain/columns.txt")}) {
        SCOPED_TRACE(bad.toStdString());
        // The recorder keeps adding texts, so it is emptied to count just the message of this
        // path.
        boxes.texts.clear();
        SaveAs(bad, "Text Files (*.txt)");
        EXPECT_EQ(boxes.texts,
                  QStringList{S("Error of saving into file %1").arg(dir.filePath(bad))});
        EXPECT_FALSE(QFile::exists(dir.filePath(bad)));
    }
    // Hidden files are listed too, so a temporary file left by a failed save would be noticed. The
    // three names are the two successful exports and the blocking file.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, (QStringList{S("columns.htm"), S("columns.txt"), S("plain")}));

    // The export options the data grid shares: tab delimited, no qualifier, no titles.
    ASSERT_TRUE(KQWriteExportFlagsSetting(KQ_EXPORT_NO_QUALIFIER | KQ_EXPORT_TAB));
    // The menus take over the stored flags here, so this must follow the write above and come
    // before the save.
    pane->GetExportMenus()->CheckFromSetting();
    const QByteArray tabbed = SaveAs(S("tabbed.txt"), "Text Files (*.txt)");
    EXPECT_TRUE(tabbed.startsWith("id\t")) << tabbed.constData();
    // Two line ends for two columns: with titles there would be three.
    EXPECT_EQ(tabbed.count('\n'), 2);
}

INSTANTIATE_TEST_SUITE_P(Drivers, PropertiesPane, testing::ValuesIn(TestDatabases()),
                         [](const testing::TestParamInfo<TestDbms>& info) {
                             // The driver's name becomes the suffix of each test name. gtest needs
                             // these to be unique and made of letters, digits and underscores.
                             return info.param.name;
                         });

} // namespace
