#pragma once
// What the navigator's tests over each test driver share: a connection to the driver's left
// data source and the tables a case makes there, dropped after the case.

#include "../dbaccess/dbtestutil.h"

#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

namespace navtest {

class DriverTables : public testing::TestWithParam<kqtest::TestDbms>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kqtest::TestDatabasesConfigured());
        dbms = GetParam().name;
        ASSERT_EQ(connection.Open(QString::fromStdString(GetParam().leftDsn)), 1);
    }
    void TearDown() override { DropMade(connection); }
    // Drops the tables made so far through the connection.
    void DropMade(KQConnection& through)
    {
        for (const QString& t : made)
            kqtest::ExecQuiet(*through.Database(), QStringLiteral("DROP TABLE ") + t);
        made.clear();
    }
    // Makes the table afresh (in utf8mb4 on MariaDB); it is dropped after the case.
    void Make(const QString& table, const QString& columns)
    {
        kqtest::ExecQuiet(*connection.Database(), QStringLiteral("DROP TABLE ") + table);
        QString ddl = QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns);
        if (dbms == "MariaDB")
            ddl += QStringLiteral(" CHARACTER SET utf8mb4");
        kqtest::Exec(*connection.Database(), ddl);
        made << table;
    }
    // The connection's table of the kind with the fields in this order, all switched on.
    KQTableInfo Table(const QString& table, const QStringList& fields, int kind = KQ_OBJ_TABLE)
    {
        KQTableInfo info;
        info.m_connection = &connection;
        info.m_name = table;
        info.SetKind(kind);
        std::int16_t i = 0;
        for (const QString& f : fields) {
            KQTableField field;
            field.name = f;
            field.selectIndex = i;
            field.ordinal = static_cast<std::int16_t>(++i);
            info.AddField(field);
        }
        return info;
    }

    std::string dbms;
    KQConnection connection;
    QStringList made;
};

} // namespace navtest
