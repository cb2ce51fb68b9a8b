#pragma once
// The pieces the row change statements, their counts and questions, the read-back and the
// catalog questions share (inside the library).

#include "sync/rows/rowchange.h"

#include "controls/recordgridmodel.h"
#include "core/utf8text.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/tableinfo.h"
#include "sync/rows/rowcondition.h"
#include "sync/valueliteral.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace kqrowchange {

extern const QString kCantExecute;

using kqsync::ForColumn;
using kqsync::IsRowIdName;
using kqsync::UsableInCondition;

int ColumnCount(const KQGridData* list);
QString Caption(const KQGridData* list, int column);
// The saved column name, or the caption when none was saved.
QString SavedName(const KQGridData* list, int column);
int FindColumn(const KQGridData* list, const QString& caption);
const KQOrigColumn* FindOrig(const KQColumnArray* columns, const QString& name);

struct Built
{
    QString text;
    std::vector<KQValue> values;
    std::vector<const KQOrigColumn*> columns;
    // A script's first value that its column cannot hold (KQClientValueRefusal): no statement.
    QString refusal;
};

// Collects a statement's values: a "?" and the value when executed, the literal otherwise (for
// the program's own run, or for a script the target DBMS's client runs).
class Writer
{
public:
    Writer(const KQConnection& connection, bool literals, std::vector<KQValue>& values,
           std::vector<const KQOrigColumn*>& columns)
        : m_connection(connection), m_literals(literals), m_values(values), m_columns(columns)
    {
    }
    // A script's writer (literals for the client when script is true), or an executed one.
    Writer(const KQConnection& connection, bool script, Built& built)
        : Writer(connection, script, built.values, built.columns)
    {
        if (script)
            m_refusal = &built.refusal;
    }
    QString Value(const KQValue& value, const KQOrigColumn* column)
    {
        if (!m_literals) {
            m_values.push_back(column ? ForColumn(value, column->typeName, m_connection.m_dbType)
                                      : value);
            m_columns.push_back(column);
            // PostgreSQL infers a marker's type from where it stands, but not in a comparison
            // with a composite column ("input of anonymous composite types is not
            // implemented"). Such a type, like every type its driver does not know, the driver
            // describes as characters: the marker of a column described so whose type is no
            // character type names that type, as the rows of a statement of several rows do
            // (not bit, whose name alone is bit(1)).
            if (column && m_connection.m_dbType == KQ_DB_POSTGRESQL &&
                odbc::IsCharacterSqlType(column->sqlType) && !column->typeName.isEmpty() &&
                !KQPgTakesCollation(column->typeName) &&
                KQPgBaseTypeName(column->typeName) != QLatin1String("bit"))
                return QStringLiteral("CAST(? AS %1)").arg(column->typeName);
            return QStringLiteral("?");
        }
        const KQTypeInfo* type = m_connection.FindTypeInfo(column->typeName);
        if (!m_refusal)
            return KQValueToSqlLiteral(value, column, type, m_connection);
        // A script runs in the target DBMS's own client: a value its column cannot hold is
        // refused here, as the server refuses it from the program's own run.
        if (m_refusal->isEmpty())
            *m_refusal = KQClientValueRefusal(value, *column, m_connection);
        return KQValueToSqlLiteral(value, column, type, m_connection, KQLiteralFor::Client);
    }

private:
    const KQConnection& m_connection;
    bool m_literals;
    std::vector<KQValue>& m_values;
    std::vector<const KQOrigColumn*>& m_columns;
    QString* m_refusal = nullptr;
};

void Finish(KQRowStatement& st, Built&& built, const KQConnection& target);

// What a row condition compares beyond the row's identity.
struct ConditionSpec
{
    // The values compared: the target list's row unless set (a row as a change left it).
    const KQRow* row = nullptr;
    // The key form compares these list columns too, with their values as read (the columns an
    // UPDATE writes; every column for a DELETE, guardAll): a row another session changed there
    // since it was read is not found, and nothing overwrites what the user did not see.
    std::vector<int> guards;
    bool guardAll = false;
    // List columns never compared (a read-back leaves out the columns a change wrote).
    std::vector<int> leaveOut;
};

// What the builders share for one call.
struct Context
{
    const KQRowChangeArgs& args;
    KQConnection* target = nullptr;
    const KQColumnArray* targetColumns = nullptr;
    std::unique_ptr<KQColumnArray> targetHolder;
    // Row-id pseudo columns of a key (ROWID, _ROWID_, OID), which the catalog does not list.
    mutable std::vector<std::unique_ptr<KQOrigColumn>> pseudoColumns;
    QString name;
    QString rows; // the name that reads and changes the table's own rows
    ConditionSpec spec; // what the conditions built now compare

    explicit Context(const KQRowChangeArgs& a) : args(a) {}

    bool Prepare(bool needSourceRow)
    {
        if (!args.target || !args.target->m_connection || !args.targetList)
            return false;
        target = args.target->m_connection;
        if (args.row < 0 || !args.target->m_connection->Database())
            return false;
        if (needSourceRow && (!args.sourceList || args.row >= args.sourceList->store.GetRowCount()))
            return false;
        targetColumns = KQRowChangeColumns(args.target, targetHolder);
        if (!targetColumns)
            return false;
        name = args.targetName.isEmpty() ? KQGetQualifiedName(target, args.target->m_name, 1)
                                         : args.targetName;
        rows = !args.targetRowsName.isEmpty() ? args.targetRowsName
                                              : KQRowsName(target, args.target->m_name, name);
        return !name.isEmpty();
    }

    QString Quote(const QString& column) const
    {
        return args.run ? args.run->QuotedName(column) : KQQuoteColumnName(target, column);
    }

    // Whether the value of the source list's column ends in a pad its DBMS added (the copy of a
    // compared row; values typed into a grid or an edited row are written as typed). The
    // source's columns are looked up on the first value that ends in a blank.
    bool SourcePadded(int column, const KQValue& value) const
    {
        if (args.editedRow || !args.sourceList || args.sourceList == args.targetList ||
            value.isNull() || value.isBinary() || !value.text().endsWith(QLatin1Char(' ')))
            return false;
        const KQConnection* source = args.source ? args.source->m_connection : nullptr;
        if (!source || !source->Database() || source->m_dbType == KQ_DB_SQLITE)
            return false;
        if (!sourceColumns)
            sourceColumns = KQRowChangeColumns(args.source, sourceHolder);
        const KQOrigColumn* c = FindOrig(sourceColumns, SavedName(args.sourceList, column));
        return c && kqsync::PadsItsValues(*source, *c);
    }
    // The value as it goes into the target's column (ForTarget). A date-time of a server's
    // column reads here with at least three fraction digits (".000" for a whole second) where
    // the server's own text has none; SQLite keeps a date-time as the text it is given, so a
    // whole second goes there without the fraction, as a script writes it.
    KQValue ForTarget(int column, const KQValue& value) const
    {
        KQValue v = kqsync::ForTarget(value, *target, SourcePadded(column, value));
        if (target->m_dbType == KQ_DB_SQLITE && v.isBinary() &&
            v.storageClass() != KQStorageClass::None) {
            // The text or number a SQLite column of BLOB affinity held, read as its bytes, goes
            // into SQLite as what it was.
            KQValue held =
                KQValue::Text(KQFromUtf8Bytes(v.bytes().constData(), v.bytes().size()));
            held.SetStorageClass(v.storageClass());
            return held;
        }
        if (target->m_dbType != KQ_DB_SQLITE || v.isNull() || v.isBinary() || args.editedRow ||
            !args.sourceList || args.sourceList == args.targetList)
            return v;
        QString whole = kqsync::WithoutZeroFraction(v.text());
        if (whole.size() == v.text().size())
            return v;
        const KQConnection* source = args.source ? args.source->m_connection : nullptr;
        if (!source || !source->Database() || source->m_dbType == KQ_DB_SQLITE)
            return v;
        if (!sourceColumns)
            sourceColumns = KQRowChangeColumns(args.source, sourceHolder);
        const KQOrigColumn* c = FindOrig(sourceColumns, SavedName(args.sourceList, column));
        if (!c)
            return v;
        const KQLiteralClass kind =
            KQGetLiteralClass(c->sqlType != 0 ? c->sqlType : c->sqlDataType);
        if (kind != KQLiteralClass::Timestamp && kind != KQLiteralClass::Time)
            return v;
        return KQValue::Text(whole);
    }
    mutable const KQColumnArray* sourceColumns = nullptr;
    mutable std::unique_ptr<KQColumnArray> sourceHolder;
};

// A base table (or a field of one): rows that agree in every column are copies there. A view's
// rows that agree in every column it shows may come from different rows of its tables (a view
// of the names of two people called Ann), so they are never taken for copies.
bool IsBaseTable(const KQTableInfo* table);

// The row condition: the key form when every key column can be used and its value was read
// (followed by the guarded columns' terms), otherwise every usable column of the row. *complete:
// the target is a base table and the condition compares every one of its columns (no key form,
// nothing left out), so the rows it matches are copies of one another, as far as the columns in
// *unpinned (quoted names) are stored alike too: their terms match every value equal to the one
// read, however stored. *sources (when given): where each term's value came from. *exact (when
// given): the target's columns whose term matches only the value read, stored as read (never
// NULL).
QString Condition(const Context& cx, bool script, bool breaks, Writer& w, bool* complete = nullptr,
                  QStringList* unpinned = nullptr, std::vector<KQConditionCell>* sources = nullptr,
                  QStringList* exact = nullptr);

// The WHERE clause that picks one of the rows the condition matches (copies of one another),
// on DBMSs that have a way: PostgreSQL by the row's physical address, MariaDB/MySQL by LIMIT,
// SQLite by the rowid. Empty elsewhere.
QString OneRowWhere(const Context& cx, const QString& condition);

// Whether the condition matches at most one row whatever the table holds: every column of one
// of the target table's unique keys is compared exactly (exact: Condition's) in a base table.
bool PinsUniqueKey(const Context& cx, const QStringList& exact);

// Counts the rows the condition matches and asks about more than one. False when the
// statement must not run (st's status tells why). Where the condition compares every column
// (complete), the rows it matches are stored alike in the unpinned columns and the DBMS can
// change one row of several, copies of the row are not asked about: *oneRow is set and the
// statement changes one of them. A condition that pins a unique key (pinned) is not counted:
// the statement changes that row or none, and a run that changed none tells it as the count
// would have (st.notFound).
bool CheckRowCount(const Context& cx, const QString& condition, const Built& built,
                   KQRowStatement& st, bool isDelete, bool complete = false, bool* oneRow = nullptr,
                   const QStringList& unpinned = {}, bool pinned = false);

} // namespace kqrowchange
