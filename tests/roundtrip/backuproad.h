#pragma once
// The roads of the round-trip test that go through a command file: the table data backup (read
// through the DBMS's own library or through ODBC) then the restore of that file, as the
// navigator's Data Backup and Data Restore run them.

#include "harness.h"

#include <QStringList>

class KQConnection;

namespace kqroundtrip {

// The table's columns as the program's catalog reader gives them to the navigator's tree, in
// catalog order: the fields a window's descriptor holds.
QStringList CatalogFields(KQConnection* connection, const QString& table);

// The case made by its script on the data source, backed up into a file in `folder`, emptied
// by the client, restored; the client reads the table back and must find every value again,
// and the backup's and the restore's counts must be the table's rows.
Outcome BackupThenRestore(const Table& t, const QString& dsn, const QString& folder, bool odbc);

// What a whole backup of the table says it wrote where that is not the table's rows (empty when
// it says so, or when it failed: the walk tells that).
QString BackupCountFault(const Table& t, const QString& dsn, const QString& folder);

} // namespace kqroundtrip
