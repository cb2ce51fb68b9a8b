// The sources of a merge's side, each route by itself on each test DBMS: the ODBC stream, the
// native session (the SQLite file, libpq, MariaDB Connector/C), the ODBC pages (of the key, in
// ranges of an integer key, of a numbered copy). Each reads a small table's rows in the merge's
// key order with the cells the driver shows, counts them on its route, and ends as stopped when
// stopped after its first row.

#include "../dbaccess/dbtestutil.h"
#include "describe.h"

#include "compare/merge/mergesourcenative.h"
#include "compare/merge/mergesourcepages.h"
#include "compare/merge/mergesourcestream.h"
#include "dbaccess/jobs/stop.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/rows/nativeread.h"
#include "dbaccess/rows/orderfields.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/schema/tableinfo.h"
#include "support/recordingboxes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace kqtest;

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

enum class Route
{
    Stream,
    Native,
    Pages,
    NumberedPages
};

struct SourceCase
{
    std::string name;
    std::string dbms;
    Route route;
    // The table: its columns, its rows as inserted (out of key order), and the rows as the
    // merge reads them ("k|v", NULL as "NULL").
    const char* columns;
    std::vector<const char*> rows;
    std::vector<const char*> expected;
    std::string routeName; // Route(): what the source calls its route ("" : not checked)
};

void PrintTo(const SourceCase& c, std::ostream* os)
{
    *os << c.name;
}

const char* const kIntColumns = "k INTEGER PRIMARY KEY, v VARCHAR(10)";
const std::vector<const char*> kIntRows = {"3, 'c'", "1, 'a'", "5, NULL", "2, 'b'", "4, 'dd'"};
const std::vector<const char*> kIntExpected = {"1|a", "2|b", "3|c", "4|dd", "5|NULL"};
// A text key MariaDB's collation orders otherwise: the merge's order is the code points'.
const char* const kTextColumns = "k VARCHAR(10) PRIMARY KEY, v INTEGER";
const std::vector<const char*> kTextRows = {"'c', 4", "'B', 1", "'d', 5", "'_x', 2", "'a', 3"};
const std::vector<const char*> kTextExpected = {"B|1", "_x|2", "a|3", "c|4", "d|5"};

std::vector<SourceCase> Cases()
{
    std::vector<SourceCase> all;
    for (const TestDbms& d : TestDatabases()) {
        const std::string native = d.name == "SQLite"       ? ""
                                   : d.name == "PostgreSQL" ? "libpq"
                                                            : "MariaDB Connector/C";
        all.push_back({d.name + "_Stream", d.name, Route::Stream, kIntColumns, kIntRows,
                       kIntExpected, "ODBC"});
        all.push_back({d.name + "_Native", d.name, Route::Native, kIntColumns, kIntRows,
                       kIntExpected, native});
        all.push_back({d.name + "_Pages", d.name, Route::Pages, kIntColumns, kIntRows,
                       kIntExpected, "ODBC pages"});
        if (d.name == "MariaDB")
            all.push_back({d.name + "_NumberedPages", d.name, Route::NumberedPages, kTextColumns,
                           kTextRows, kTextExpected, "ODBC pages of a numbered copy"});
    }
    return all;
}

class MergeSourceDb : public testing::TestWithParam<SourceCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        const TestDbms* d = FindTestDbms(GetParam().dbms);
        ASSERT_TRUE(d);
        ASSERT_EQ(connection.Open(QString::fromStdString(d->leftDsn)), 1)
            << boxes.texts.join('\n').toStdString();
        table = L("kqms_") + QString::fromStdString(GetParam().name).toLower();
        ExecQuiet(*connection.Database(), L("DROP TABLE ") + table);
        Exec(*connection.Database(),
             L("CREATE TABLE %1 (%2)").arg(table, QString::fromUtf8(GetParam().columns)));
        for (const char* row : GetParam().rows)
            Exec(*connection.Database(),
                 L("INSERT INTO %1 VALUES (%2)").arg(table, QString::fromUtf8(row)));
        DescribeTable(descriptor, &connection, table, {L("k"), L("v")}, L("k"));
        // What the merge prepares for a side: its key, SELECT, catalog and count.
        KQMergeKeys keys;
        QString error;
        ASSERT_TRUE(KQChooseMergeKeys(&descriptor, &descriptor, 1, &keys, &error))
            << error.toStdString();
        info.tableName = table;
        info.keys = keys.left;
        order = keys.leftOrder;
        classes = keys.classes.left;
        info.select = KQBuildTableSelect(&descriptor, &info.keys, &info.identifierNames, nullptr,
                                         &order, &info.layout);
        info.qualifiedName = KQGetQualifiedName(&connection, table, 1);
        countSql = KQBuildRecordCountSql(info.qualifiedName, QString(),
                                         connection.m_startDelimiter, connection.m_endDelimiter,
                                         KQTableText::Quoted);
        KQGetOrigColumns(&connection, table, &catalog);
        setup.left = setup.right = &descriptor;
        setup.blockRows = 2;
        if (GetParam().route == Route::Pages || GetParam().route == Route::NumberedPages) {
            setup.paging = KQMergeSetup::Paging::Always;
            setup.pageRows = 2; // five rows: three pages
        }
    }
    void TearDown() override
    {
        if (connection.Database())
            ExecQuiet(*connection.Database(), L("DROP TABLE ") + table);
    }

    KQMergeSourceContext Context()
    {
        KQMergeSourceContext c;
        c.table = &descriptor;
        c.setup = &setup;
        c.stop = &stop;
        c.info = &info;
        c.catalog = &catalog;
        c.order = &order;
        c.keyClasses = &keyClasses;
        c.lastKey = &lastKey;
        c.abort = &abort;
        c.traceHold = [] { return nullptr; };
        c.sharedConnection = [] { return false; };
        return c;
    }

    // The source of the case's route, prepared as the merge prepares it.
    std::unique_ptr<KQMergeSource> Make()
    {
        switch (GetParam().route) {
        case Route::Stream:
            return std::make_unique<KQMergeStreamSource>(Context());
        case Route::Native: {
            QString whyNot;
            std::unique_ptr<KQNativeRead> session = KQNativeRead::Open(&connection, &whyNot);
            EXPECT_TRUE(session) << whyNot.toStdString();
            if (!session)
                return nullptr;
            info.native = GetParam().dbms != "SQLite";
            return std::make_unique<KQMergeNativeSource>(Context(), std::move(session),
                                                         info.select, !info.native);
        }
        case Route::Pages:
        case Route::NumberedPages: {
            auto pages = std::make_unique<KQMergePageSource>(Context());
            EXPECT_TRUE(pages->Prepare(classes));
            return pages;
        }
        }
        return nullptr;
    }

    // Reads the rows as the merge's reader does: a row where the cursor has one (Fetch at the
    // end of a page), then Advance; the key of each row read kept for the next page.
    std::vector<std::string> Read(KQMergeSource& source, bool* stopped, bool stopAfterFirst)
    {
        std::vector<std::string> rows;
        *stopped = false;
        for (;;) {
            KQRecordset* rs = source.Cursor();
            if (rs->IsEOF()) {
                if (!source.Fetch(true, stopped))
                    break;
                rs = source.Cursor();
            }
            QStringList cells;
            for (int i = 0; i < 2; ++i) {
                const KQValue v = rs->GetValue(info.layout.firstField + i);
                cells << (v.isNull() ? L("NULL") : v.text());
            }
            rows.push_back(cells.join('|').toStdString());
            lastKey = {rs->GetValue(info.layout.firstField)};
            source.RowRead(static_cast<std::size_t>(cells.join('|').toUtf8().size()));
            if (stopAfterFirst && rows.size() == 1)
                source.Stop();
            if (source.Advance(true)) {
                *stopped = true;
                break;
            }
        }
        return rows;
    }

    RecordingBoxes boxes;
    KQConnection connection;
    QString table;
    KQTableInfo descriptor;
    KQMergeSetup setup;
    KQCompareStop stop;
    KQMergeSideInfo info;
    KQColumnArray catalog;
    KQMergeOrder order;
    std::vector<KQValueClass> classes;
    std::vector<KQValueClass> keyClasses;
    std::vector<KQValue> lastKey;
    std::atomic<bool> abort{false};
    QString countSql;
};

TEST_P(MergeSourceDb, ReadsCountsAndStops)
{
    const SourceCase& c = GetParam();
    keyClasses = {c.route == Route::NumberedPages ? KQValueClass::Text : KQValueClass::Exact};
    const auto expectedRows = static_cast<std::int64_t>(c.expected.size());
    {
        SCOPED_TRACE("Read");
        std::unique_ptr<KQMergeSource> source = Make();
        ASSERT_TRUE(source);
        source->Place();
        bool stopped = false;
        // The count first, as the merge counts before the read (a numbered copy is made here).
        EXPECT_EQ(source->Count(countSql, &stopped), expectedRows);
        EXPECT_FALSE(stopped);
        // A native route counts through its client library too (a session of the count's own,
        // or the SQLite file's read transaction); the others through ODBC.
        if (c.route == Route::Native) {
            EXPECT_FALSE(info.countRoute.isEmpty());
            if (!c.routeName.empty()) {
                EXPECT_EQ(info.countRoute.toStdString(), c.routeName);
            }
        } else {
            EXPECT_TRUE(info.countRoute.isEmpty()) << info.countRoute.toStdString();
        }
        ASSERT_TRUE(source->Open());
        if (!c.routeName.empty()) {
            EXPECT_EQ(source->Route().toStdString(), c.routeName);
        }
        const std::vector<std::string> rows = Read(*source, &stopped, false);
        EXPECT_FALSE(stopped);
        EXPECT_TRUE(source->Ended());
        ASSERT_EQ(rows.size(), c.expected.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i], c.expected[i]) << "row " << i + 1;
        if (c.route == Route::Pages || c.route == Route::NumberedPages) {
            EXPECT_GE(info.pages, 3);
        }
        source->Close();
        EXPECT_EQ(source->Cursor(), nullptr);
    }
    {
        SCOPED_TRACE("StoppedAfterTheFirstRow");
        info.pages = info.pagesOpened = 0;
        std::unique_ptr<KQMergeSource> source = Make();
        ASSERT_TRUE(source);
        source->Place();
        bool stopped = false;
        source->Count(countSql, &stopped);
        ASSERT_TRUE(source->Open());
        const std::vector<std::string> rows = Read(*source, &stopped, true);
        EXPECT_TRUE(stopped);
        EXPECT_EQ(rows.size(), 1u);
        source->Close();
    }
    {
        SCOPED_TRACE("CountAfterAStopRequest");
        std::unique_ptr<KQMergeSource> source = Make();
        ASSERT_TRUE(source);
        stop.request(KQCompareStop::Stop);
        bool stopped = false;
        EXPECT_EQ(source->Count(countSql, &stopped), -1);
        stop.withdraw();
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, MergeSourceDb, testing::ValuesIn(Cases()),
                         KQ_PARAM_NAME(SourceCase, name));

} // namespace
