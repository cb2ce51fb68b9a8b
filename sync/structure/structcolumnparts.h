#pragma once
// The column statements' pieces that the column run shares (inside the library).

#include "dbaccess/schema/columnitems.h"

#include <QString>
#include <QStringList>

class KQConnection;
class KQTableInfo;

namespace kqstructsync {

// One column's properties and raw record; on SQLite, PostgreSQL and MySQL/MariaDB with the
// type, nullability and default the DBMS declares.
struct ColumnRead
{
    KQColumnArray columns;
    const KQColumnItem* item = nullptr;
    const KQOrigColumn* raw = nullptr;
};

bool ReadColumn(KQConnection* connection, const QString& table, const QString& column,
                ColumnRead* out, QString* error, const KQTableInfo* writtenFor);

// The first row of a query's values on the connection; empty when it could not be read.
QStringList FirstRow(KQConnection* connection, const QString& sql, int columns);

// The source column of the row. Behind a virtual table: the real column of the table its
// definition names for certain, or else the column as the virtual table's own description
// gives it (the definition's cursor), never a table the qualifier merely shares a name with.
bool ReadSourceColumn(const KQTableInfo* source, const QString& listColumn, ColumnRead* out,
                      QString* error, const KQTableInfo* writtenFor);

// The statements that give the target the type the source's column is written with there (a
// PostgreSQL enum type made or given its labels), to run before the column's own; false with the
// reason where the target's type cannot become the source's.
bool TypeStatements(const KQTableInfo* source, const KQTableInfo* target, const QString& column,
                    QStringList* statements, QString* error);

// The type's statements and the column's as one text, each ended.
QString WithTypes(const QStringList& types, const QString& sql);

// What carries the source column's CHECK constraints onto the target's column (targetColumn
// empty: a column added): the text its line ends with (MariaDB's column-level CHECKs, which a
// MODIFY without them takes away) and the ALTER TABLE clauses that drop the target's others and
// add the source's. False with the reason, before anything runs, where they cannot be read or
// the tables are of two DBMSs (a CHECK's expression is the DBMS's own).
bool CheckClauses(const KQTableInfo* source, const QString& sourceColumn, const KQTableInfo* target,
                  const QString& targetColumn, const QString& done, QString* lineEnd,
                  QStringList* clauses, QString* error);

// The source column's whole line as written for the target (type, and where the line is read
// as declared also character set, collation, generated expression, comment, ON UPDATE),
// default and nullability, under the given name: what a DBMS whose MODIFY and ADD define the
// whole column takes.
QString WholeColumnLine(const ColumnRead& from, const QString& name, const KQTableInfo* target);

// The statement that makes the target's column like the source's; writtenAs names the column
// in it where a statement before it renames the column (else the target's own name).
QString AlterSql(const KQTableInfo* source, const KQTableInfo* target, const QString& sourceColumn,
                 const QString& targetColumn, const QString& writtenAs, QString* error);

} // namespace kqstructsync
