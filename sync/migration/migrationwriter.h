#pragma once
// Where a migration's data step writes its rows: one INSERT a row through the target's ODBC
// connection, or the target's own bulk route through its client library on a session of its
// own (PostgreSQL COPY through libpq, MariaDB/MySQL array binding through Connector/C, SQLite
// through its library in one transaction). Every route is sent the same forms
// (KQMigrationWatch::Send) and writes the same values.
//
// A bulk route holds the job's transaction itself: Begin starts it (and clears the table when
// asked), Commit and Rollback end it. The ODBC route works inside the connection's own bracket,
// which the job ends. Failures name the row they happened on where the route tells it, else the
// batch of rows.

#include "dbaccess/undo.h"
#include "kqsync_export.h"
#include "sync/migration/migrationvalues.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class KQConnection;
class KQLongOperationContext;
struct KQOrigColumn;

class KQSYNC_EXPORT KQMigrationWriter
{
public:
    virtual ~KQMigrationWriter();

    // The bulk route for the target connection, opened before the job's ODBC transaction
    // begins: null with the reason in *whyNot where there is none (switched off, a data source
    // setting the target's client library cannot follow, the source being the same SQLite file).
    static std::unique_ptr<KQMigrationWriter> OpenBulk(KQConnection* target,
                                                       KQConnection* source, QString* whyNot);
    // One INSERT a row through the connection, inside its own transaction bracket.
    static std::unique_ptr<KQMigrationWriter> OpenRows(KQConnection* target,
                                                       KQLongOperationContext* context);

    // The table and columns the rows go to: the owner-qualified name, the quoted column names,
    // the catalog columns (for the ODBC bindings), and whether an identity that refuses values
    // is given them (PostgreSQL OVERRIDING SYSTEM VALUE). rowsName: the table as the clear
    // names its own rows (KQGetRowsQualifiedName); empty: the qualified name.
    void SetTable(const QString& qualifiedName, const QStringList& quotedColumns,
                  const std::vector<const KQOrigColumn*>& columns, bool overriding,
                  const QString& rowsName = QString());

    // Starts the work: the transaction of a bulk route, then the clear when asked (*cleared:
    // the rows it deleted). false with the failure.
    virtual bool Begin(bool clear, std::int64_t* cleared, QString* error, QString* statement) = 0;
    // One row; sent now or with the next ones. false with the failure (the statement names the
    // row or the batch it failed in).
    virtual bool Add(const std::vector<KQMigrationSent>& row, QString* error,
                     QString* statement) = 0;
    // Sends the rows that wait.
    virtual bool Flush(QString* error, QString* statement) = 0;
    // A bulk route's end of the transaction (the ODBC route leaves it to the connection).
    virtual bool OwnsTransaction() const = 0;
    virtual bool Commit(QString* error) = 0;
    virtual KQRollback Rollback() = 0;
    // The text a failure shows for a row.
    static QString RowText(const std::vector<KQMigrationSent>& row);
    // The statement the rows are written with, for the trace and failures.
    virtual QString Statement() const = 0;
    virtual QString RouteName() const = 0;
    // Ends what a bulk route's own session runs (a COPY that waits for another session's row),
    // from any thread; the job then fails where it waited. Nothing for the ODBC route, whose
    // statements the job's context cancels itself.
    virtual void Cancel() {}

protected:
    // "INSERT INTO <table> ( <columns> ) [OVERRIDING SYSTEM VALUE ]VALUES (?, ...)".
    QString InsertText(bool overriding) const;

    QString m_table;
    QString m_rowsTable; // what the clear deletes from
    QStringList m_columns;
    std::vector<const KQOrigColumn*> m_catalog;
    bool m_overriding = false;
};
