#pragma once
// What the schema comparison tests on the test databases share: both data sources of one DBMS
// open, statements run on either side with the case's table names put in (and identifiers in
// double quotes turned into the DBMS's own quotes), what they made dropped at the end, and the
// rows of a result list as "mark:cells" texts.

#include "../dbaccess/dbtestutil.h"
#include "describe.h"
#include "listdump.h"

#include "compare/merge/datacompare.h"
#include "dbaccess/jobs/exception.h"
#include "controls/recordgridmodel.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/tableinfo.h"

#include "support/recordingboxes.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace kqtest {

class SchemaDbFixture
{
public:
    // Opens both data sources of the DBMS; false (with the boxes' texts) when one does not open.
    bool Open(const TestDbms& dbms)
    {
        m_dbms = dbms;
        return left.Open(QString::fromStdString(dbms.leftDsn)) == 1 &&
               right.Open(QString::fromStdString(dbms.rightDsn)) == 1;
    }
    // Drops what the statements made, the last made first, on fresh connections (a test may
    // have ended a session).
    void DropAll()
    {
        for (int side = 0; side < 2; ++side) {
            KQConnection c;
            if (c.Open(QString::fromStdString(side == 0 ? m_dbms.leftDsn : m_dbms.rightDsn)) != 1)
                continue;
            for (auto it = m_drops[side].rbegin(); it != m_drops[side].rend(); ++it)
                c.ExecDirect(*it);
        }
    }

    bool Is(const char* name) const { return m_dbms.name == name; }
    KQConnection& Side(int side) { return side == 0 ? left : right; }
    QString Dsn(int side) const
    {
        return QString::fromStdString(side == 0 ? m_dbms.leftDsn : m_dbms.rightDsn);
    }

    // The statement with {t} and {p} replaced by the table names and, on MariaDB, "name" quoted
    // as `name`.
    QString Sql(QString sql, const QString& table) const
    {
        sql.replace(QStringLiteral("{t}"), table).replace(QStringLiteral("{p}"), table + "_p");
        if (m_dbms.name == "MariaDB")
            sql.replace(QLatin1Char('"'), QLatin1Char('`'));
        return sql;
    }
    // Runs the statements on one side; a CREATE TABLE or PROCEDURE is dropped at the end (its
    // DROP run first, so a table left by an earlier run goes).
    void Make(int side, const QStringList& statements, const QString& table)
    {
        for (const QString& s : statements) {
            const QString sql = Sql(s, table);
            const QString drop = DropFor(sql);
            if (!drop.isEmpty()) {
                Side(side).ExecDirect(drop);
                m_drops[side].push_back(drop);
            }
            QString error;
            ASSERT_EQ(Side(side).ExecDirect(sql, &error), 1)
                << sql.toStdString() << ": " << error.toStdString();
        }
    }
    // Drops a table of one side through a second connection.
    void DropElsewhere(int side, const QString& table)
    {
        KQConnection other;
        ASSERT_EQ(other.Open(Dsn(side)), 1);
        QString error;
        ASSERT_EQ(other.ExecDirect(QStringLiteral("DROP TABLE ") + table, &error), 1)
            << error.toStdString();
    }

    static std::vector<std::string> Rows(const KQGridData& list, const std::vector<int>& cells = {})
    {
        return ListRows(list, cells);
    }

    RecordingBoxes boxes;
    KQConnection left;
    KQConnection right;

private:
    static QString DropFor(const QString& sql)
    {
        const QStringList words = sql.simplified().split(QLatin1Char(' '));
        if (words.size() < 3 || words[0].compare(QLatin1String("CREATE"), Qt::CaseInsensitive) != 0)
            return {};
        const QString what = words[1].toUpper();
        if (what != QLatin1String("TABLE") && what != QLatin1String("PROCEDURE"))
            return {};
        QString name = words[2];
        name = name.left(name.indexOf(QLatin1Char('(')) >= 0 ? name.indexOf(QLatin1Char('('))
                                                             : name.size());
        return QStringLiteral("DROP %1 IF EXISTS %2").arg(what, name);
    }

    TestDbms m_dbms;
    std::vector<QString> m_drops[2];
};

// A parameterised test on the two data sources of the parameter's DBMS (the parameter, or the
// first member of a tuple parameter).
template <class Param>
class SchemaDbTest : public testing::TestWithParam<Param>, public SchemaDbFixture
{
protected:
    static const TestDbms& DbmsOf(const TestDbms& d) { return d; }
    template <class... More> static const TestDbms& DbmsOf(const std::tuple<TestDbms, More...>& t)
    {
        return std::get<0>(t);
    }
    const TestDbms& Dbms() const { return DbmsOf(this->GetParam()); }
    // The case runs on this DBMS (dbms empty: on every one).
    bool RunsHere(const std::set<std::string>& dbms) const
    {
        return dbms.empty() || dbms.count(Dbms().name) > 0;
    }

    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        ASSERT_TRUE(Open(Dbms())) << boxes.texts.join('\n').toStdString();
    }
    void TearDown() override { DropAll(); }
};

// The comparison throws the exception of a side that could not be read.
inline void ExpectUnreadable(const std::function<void()>& compare, const QString& text, int side,
                             bool connectionLost)
{
    try {
        compare();
        ADD_FAILURE() << "no exception";
    } catch (const KQException& e) {
        EXPECT_EQ(e.GetText(), text);
        EXPECT_EQ(e.GetCode(), 1);
        EXPECT_EQ(e.GetSide(), side);
        EXPECT_EQ(e.IsConnectionLost(), connectionLost);
    }
}

} // namespace kqtest
