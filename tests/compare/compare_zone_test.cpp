// Time stamps with a zone compared between two sessions that started in different zones: equal
// instants are identical, different instants are different, whatever each session's own zone
// was; time stamps without a zone are read as stored.

#include "../dbaccess/dbtestutil.h"
#include "describe.h"

#include "compare/merge/datacompare.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"

#include "support/recordingboxes.h"

#include <gtest/gtest.h>

using namespace kqtest;

namespace {

struct ZoneCase
{
    std::string name;
    std::string leftDsn;
    std::string rightDsn;   // may be a private data source made by the test
    const char* leftPgZone; // PGTZ while the side opens (PostgreSQL)
    const char* rightPgZone;
    const char* zoneType;   // the column type with a zone
    const char* plainType;  // and without one
    const char* utcSession; // sets a raw session to UTC before the rows are written
};

void PrintTo(const ZoneCase& z, std::ostream* os)
{
    *os << z.name;
}

const ZoneCase kCases[] = {
    {"PostgreSQL", "KQ_PostgreSQL_Left", "KQ_PostgreSQL_Right", "UTC", "Europe/Berlin",
     "TIMESTAMPTZ", "TIMESTAMP", "SET TIME ZONE 'UTC'"},
    // The right session starts at +01:00 through the data source's initial statement.
    {"MariaDB", "KQ_MariaDB_Left", "kq16_maria_plus1", nullptr, nullptr, "TIMESTAMP NULL",
     "DATETIME", "SET time_zone = '+00:00'"},
};

class ZoneRunDb : public testing::TestWithParam<ZoneCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        ASSERT_TRUE(sources.Add(QStringLiteral("kq16_maria_plus1"),
                                QStringLiteral("KQ_MariaDB_Right"),
                                {QStringLiteral("INITSTMT=SET time_zone = '+01:00'")}));
        previousZone = qgetenv("PGTZ");
    }
    void TearDown() override
    {
        if (previousZone.isNull())
            qunsetenv("PGTZ");
        else
            qputenv("PGTZ", previousZone);
    }

    void Open(KQConnection& c, const std::string& dsn, const char* pgZone)
    {
        if (pgZone)
            qputenv("PGTZ", pgZone);
        ASSERT_EQ(c.Open(QString::fromStdString(dsn)), 1) << boxes.texts.join('\n').toStdString();
    }

    // Rows (id, at, plain) written by a session of its own in UTC.
    void Make(const std::string& dsn, const QString& table,
              const std::vector<std::pair<int, const char*>>& rows)
    {
        const ZoneCase& z = GetParam();
        odbc::Connection raw;
        raw.connect(QStringLiteral("DSN=") + QString::fromStdString(dsn));
        Exec(raw, QString::fromLatin1(z.utcSession));
        ExecQuiet(raw, QStringLiteral("DROP TABLE ") + table);
        Exec(raw,
             QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, at %2, plain %3)")
                 .arg(table, QString::fromLatin1(z.zoneType), QString::fromLatin1(z.plainType)));
        for (const auto& [id, at] : rows)
            Exec(raw, QStringLiteral("INSERT INTO %1 VALUES (%2, '%3', '2024-01-01 10:00:00')")
                          .arg(table)
                          .arg(id)
                          .arg(QString::fromLatin1(at)));
    }

    SettingsPlace place;
    RecordingBoxes boxes;
    PrivateDataSources sources;
    QByteArray previousZone;
};

TEST_P(ZoneRunDb, InstantsCompareAlikeFromSessionsInOtherZones)
{
    const ZoneCase& z = GetParam();
    const QString t = QStringLiteral("kq16z_at");
    // Row 1: 10:00 UTC against 09:00 UTC, which a session at +01:00 reads as 10:00. Row 2: the
    // same instant on both sides, which that session reads an hour later.
    Make(z.leftDsn, t, {{1, "2024-01-01 10:00:00"}, {2, "2024-01-01 10:00:00"}});
    Make(z.rightDsn, t, {{1, "2024-01-01 09:00:00"}, {2, "2024-01-01 10:00:00"}});
    KQConnection left, right;
    Open(left, z.leftDsn, z.leftPgZone);
    Open(right, z.rightDsn, z.rightPgZone);
    KQTableInfo lt, rt;
    const QStringList fields{QStringLiteral("id"), QStringLiteral("at"), QStringLiteral("plain")};
    DescribeTable(lt, &left, t, fields, QStringLiteral("id"));
    DescribeTable(rt, &right, t, fields, QStringLiteral("id"));
    KQDataCompareJob job{&lt, &rt, {}, 0};
    RecordingCompareProgress progress;
    KQCompareStop stop;
    KQDataCompareResult result;
    KQRunDataComparison(job, progress, stop, result);
    ASSERT_EQ(result.outcome, KQCompareOutcome::Complete);
    EXPECT_EQ(result.different, 1);
    EXPECT_EQ(result.identical, 1);
    EXPECT_EQ(result.differenceRows, (std::vector<std::uint32_t>{0}));
    ASSERT_EQ(result.left->store.GetRowCount(), 2);
    ASSERT_EQ(result.right->store.GetRowCount(), 2);
    struct Shown
    {
        int row;
        const char* left;
        const char* right;
    };
    for (const Shown& s : {Shown{0, "2024-01-01 10:00:00", "2024-01-01 09:00:00"},
                           Shown{1, "2024-01-01 10:00:00", "2024-01-01 10:00:00"}}) {
        SCOPED_TRACE(s.row);
        EXPECT_TRUE(result.left->store.GetRow(s.row)->GetCell(1).startsWith(QLatin1String(s.left)))
            << result.left->store.GetRow(s.row)->GetCell(1).toStdString();
        EXPECT_TRUE(
            result.right->store.GetRow(s.row)->GetCell(1).startsWith(QLatin1String(s.right)))
            << result.right->store.GetRow(s.row)->GetCell(1).toStdString();
        // Without a zone the value is what was written, on both sides.
        EXPECT_TRUE(result.left->store.GetRow(s.row)->GetCell(2).startsWith(
            QLatin1String("2024-01-01 10:00:00")));
        EXPECT_EQ(result.right->store.GetRow(s.row)->GetCell(2),
                  result.left->store.GetRow(s.row)->GetCell(2));
    }
    EXPECT_EQ(KQCompareDataSilent(&lt, &rt, KQComparisonOptions(), nullptr, nullptr, nullptr), 0);
    ExecQuiet(*left.Database(), QStringLiteral("DROP TABLE ") + t);
    ExecQuiet(*right.Database(), QStringLiteral("DROP TABLE ") + t);
}

INSTANTIATE_TEST_SUITE_P(Drivers, ZoneRunDb, testing::ValuesIn(kCases),
                         KQ_PARAM_NAME(ZoneCase, name));

} // namespace
