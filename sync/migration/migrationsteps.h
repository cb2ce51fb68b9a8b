#pragma once
// The steps of a migration's table job, shared by the files that hold them: the planning of the
// data step's INSERT and reads (migrationplan.cpp), the structure step (migrationstructure.cpp),
// the data step with its write routes (migrationdata.cpp), and the job's bookkeeping
// (migration.cpp: the transaction, the result, the report row).

#include "sync/migration/migration.h"
#include "sync/migration/migrationvalues.h"

#include "dbaccess/connection.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/tableinfo.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <vector>

class KQConnection;
class KQMigrationWriter;
struct KQOrigColumn;

namespace kqsync::migration {

inline QByteArray U8(const QString& s)
{
    return s.toUtf8();
}

inline bool Open(const KQTableInfo* t)
{
    return t && t->m_connection && t->m_connection->IsOpen();
}

// The job's record and context (migration.cpp).
void SetError(KQAutoCopyArgs& args, const QString& text, const QString& statement);
QString ErrorText(const KQAutoCopyArgs& args);
QString ErrorStatement(const KQAutoCopyArgs& args);
bool StopRequested(const KQAutoCopyArgs& args);
void SetRange(const KQAutoCopyArgs& args, std::int64_t n);
void Step(const KQAutoCopyArgs& args);

// Planning (migrationplan.cpp).
// Everything the data step needs about the target's INSERT.
struct InsertPlan
{
    KQColumnArray sourceCatalog;
    KQColumnArray targetCatalog;
    std::vector<KQMigrationPair> pairs;
    QString head;                // "INSERT INTO t ( a, b ) [OVERRIDING SYSTEM VALUE ]VALUES "
    QStringList identityColumns; // PostgreSQL serial and identity columns of the target
    bool overriding = false;     // one of them is GENERATED ALWAYS
    QStringList unconstrained;   // PostgreSQL numeric columns of the target without a scale
    // MySQL/MariaDB time columns of the target and the fraction digits their type keeps (the
    // driver's catalog does not tell them all).
    std::map<QString, int> fractionDigits;
};

int PlanInsert(const KQTableInfo& source, const KQTableInfo& target, InsertPlan* plan,
               QString* error);

// How the data step reads one pair's source column: the select items and the kind of its
// values.
struct ReadPlan
{
    KQMigrationSource source;
    int value = -1;           // the item of the value (its text, its bytes, or hex of bytes)
    int real = -1;            // SQLite: the item of the exact REAL, where the column holds some
    int kind = -1;            // SQLite: the item of typeof() where the column holds several kinds
    KQMigrationKind fixed = KQMigrationKind::Text; // the kind where no item tells it
    bool hex = false;         // the value item is hexadecimal of bytes
    bool padded = false;      // the source pads its values: the pad is not copied
};

bool SameSqliteFile(KQConnection* a, KQConnection* b);
KQMigrationSource DescribeSource(const KQOrigColumn* from, const QString& name, int dbType);
bool IsDateTime(int sqlType);

// The structure step (migrationstructure.cpp).
int MigrateStructure(KQAutoCopyArgs& args, const QString& newName, bool* created);

// The data step (migrationdata.cpp).
int AdvanceSequences(KQConnection* tc, const QString& table, const QStringList& columns,
                     QString* error, QString* statement);
int MigrateData(KQAutoCopyArgs& args, int clearTarget, KQMigrationWriter* bulk,
                std::int64_t* rows, std::int64_t* total, std::int64_t* cleared,
                QStringList* identityColumns);

} // namespace kqsync::migration
