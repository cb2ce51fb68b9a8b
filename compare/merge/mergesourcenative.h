#pragma once
// A side read through its DBMS's own client library (KQNativeRead: the SQLite file, libpq or
// MariaDB Connector/C, one class per DBMS below it): the rows of one statement on a session of
// the read's own, handed to the merge through the same recordset code as the driver's cells.
// A column the route cannot read exactly makes the recordset read the statement through ODBC.

#include "compare/merge/mergesourcestream.h"

class KQCOMPARE_EXPORT KQMergeNativeSource : public KQMergeStreamSource
{
public:
    // session: the side's native session; select: the statement run there (a SQLite file's
    // reads the columns themselves, where the driver reads expressions that give REAL values
    // with every digit); fromFile: the session is a SQLite file's, in its read transaction,
    // where the count runs too.
    KQMergeNativeSource(const KQMergeSourceContext& context, std::unique_ptr<KQNativeRead> session,
                        const QString& select, bool fromFile);
    ~KQMergeNativeSource() override;

    bool Open() override;
    std::int64_t Count(const QString& sql, bool* stopped) override;
    bool CountsBeside() const override { return !m_fromFile; }
    std::unique_ptr<KQNativeRead> OpenCountSession() const override;
    void Close() override;
    QString Route() const override;

protected:
    void SetSortLength() override;

private:
    std::unique_ptr<KQNativeRead> m_session;
    QString m_select;
    bool m_fromFile = false;
};
