#include "sync/restore/tablebackup.h"

#include "core/appcontext.h"
#include "core/filesaver.h"
#include "core/runoutcome.h"
#include "core/records/commandfile.h"
#include "core/reporttext.h"
#include "core/settings/settings.h"
#include "core/utf8text.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/connectionsettingnames.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/rows/nativeread.h"
#include "dbaccess/rows/pagedread.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/tree/treetableinfo.h"
#include "dbaccess/virtualstatement.h"
#include "dbaccess/odbc/statement.h"
#include "sync/valueliteral.h"
#include "platform/messagebox.h"
#include "sync/rows/commandbuilders.h"
#include "sync/longopservice.h"
#include "tools/brimlet.h"


#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace {

QByteArray U8(const QString& text)
{
    return text.toUtf8();
}

bool StopAsked(const KQAutoCopyArgs& args, const KQLongOperationContext* context)
{
    if (args.stop && args.stop->load(std::memory_order_acquire) != 0)
        return true;
    return context && context->stopRequested();
}

// Registers the recordset with the context while it lives.
class RecordsetRegistration
{
public:
    RecordsetRegistration(KQLongOperationContext* context, KQRecordset* recordset)
        : m_context(context), m_recordset(recordset)
    {
        if (m_context)
            m_context->registerRecordset(m_recordset);
    }
    ~RecordsetRegistration()
    {
        if (m_context)
            m_context->unregisterStatement(m_recordset);
    }
    RecordsetRegistration(const RecordsetRegistration&) = delete;
    RecordsetRegistration& operator=(const RecordsetRegistration&) = delete;

private:
    KQLongOperationContext* m_context;
    KQRecordset* m_recordset;
};

// The records of the rows read, made and written on a thread of their own: the rows go to it a
// block at a time, and while it turns one block into records and hands them to the file the
// next block is read. A few blocks circulate; their values' buffers serve the rows read next.
// The records reach the file in the order of the rows. The first record that cannot be made or
// written stops the making; the rows handed after it are dropped.
class RecordMaker
{
public:
    struct Block
    {
        std::vector<std::vector<KQValue>> rows;
        size_t used = 0;
    };
    static constexpr size_t kBlockRows = 256;

    RecordMaker(KQInsertCommandBuilder& builder, KQCommandFileWriter& writer)
        : m_builder(builder), m_writer(writer)
    {
        for (Block& b : m_blocks) {
            b.rows.resize(kBlockRows);
            m_free.push_back(&b);
        }
        m_thread = std::thread([this] { Make(); });
    }
    ~RecordMaker()
    {
        QString ignored;
        bool unwritable = false;
        Finish(&ignored, &unwritable);
    }
    RecordMaker(const RecordMaker&) = delete;
    RecordMaker& operator=(const RecordMaker&) = delete;

    // A block to fill (emptied), once one is free.
    Block* Take()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_free.empty(); });
        Block* b = m_free.front();
        m_free.pop_front();
        b->used = 0;
        return b;
    }
    // Hands the block's rows on to be made into records; false once the making has failed
    // (then the block is dropped).
    bool Hand(Block* b)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_failed) {
                m_free.push_back(b);
                return false;
            }
            m_full.push_back(b);
        }
        m_changed.notify_all();
        return true;
    }
    // Waits until every block handed on has been made into records and ends the thread; false
    // after a failure, with its reason in *failure, or *unwritable set where a row had no
    // column that can be written.
    bool Finish(QString* failure, bool* unwritable)
    {
        if (m_thread.joinable()) {
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_done = true;
            }
            m_changed.notify_all();
            m_thread.join();
        }
        *failure = m_failure;
        *unwritable = m_unwritable;
        return !m_failed;
    }

private:
    void Make()
    {
        KQSqlCommandInfo command;
        for (;;) {
            Block* b = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_full.empty() || m_done; });
                if (m_full.empty())
                    return;
                b = m_full.front();
                m_full.pop_front();
            }
            bool failed = false, unwritable = false;
            QString failure;
            try {
                for (size_t r = 0; r < b->used && !failed; ++r) {
                    command = KQSqlCommandInfo();
                    const QString& text = m_builder.Build(b->rows[r], &command);
                    if (text.isEmpty()) {
                        KQTrace("Error: SQL insert string size is 0\n");
                        failed = unwritable = true;
                        break;
                    }
                    command.SetText(text);
                    if (!m_writer.Write(command)) {
                        KQTrace("Write to file error\n");
                        failed = true;
                        failure = m_writer.GetError();
                    }
                }
            } catch (const std::exception& e) {
                failed = true;
                failure = QString::fromUtf8(e.what());
            }
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                if (failed && !m_failed) {
                    m_failed = true;
                    m_unwritable = unwritable;
                    m_failure = failure;
                }
                m_free.push_back(b);
                // After a failure the blocks still waiting are dropped.
                if (m_failed)
                    while (!m_full.empty()) {
                        m_free.push_back(m_full.front());
                        m_full.pop_front();
                    }
            }
            m_changed.notify_all();
        }
    }

    KQInsertCommandBuilder& m_builder;
    KQCommandFileWriter& m_writer;
    Block m_blocks[4];
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Block*> m_free;
    std::deque<Block*> m_full;
    bool m_done = false;
    bool m_failed = false;
    bool m_unwritable = false;
    QString m_failure;
    std::thread m_thread;
};

// A SQLite column of numeric affinity (DECIMAL, NUMERIC, BOOLEAN, ...) that the driver reads as
// text: a REAL value in it would come with 15 significant digits, so its reals are read with
// every digit (its integers and texts as stored).
bool SqliteNumericAsText(const KQOrigColumn& column)
{
    switch (column.sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
        break;
    default:
        return false;
    }
    const QString type = column.typeName.toUpper();
    if (type.isEmpty())
        return false;
    for (const char* other : {"INT", "CHAR", "CLOB", "TEXT", "BLOB", "REAL", "FLOA", "DOUB"})
        if (type.contains(QLatin1String(other)))
            return false;
    return true;
}

// The texts of the table's enabled columns that a read through the driver would change:
// empty when none, else why the backup is refused. SQLite's driver cuts a text at its first
// zero character.
QString ZerosTheDriverCuts(KQConnection* c, const KQTableInfo& t, const QString& rowsName,
                           const QString& filter)
{
    QStringList cut;
    for (const KQTableField& f : t.Fields()) {
        if (!f.enabled)
            continue;
        const QString q = KQQuoteColumnName(c, f.name);
        cut << QStringLiteral("(typeof(%1) = 'text' AND instr(CAST(%1 AS BLOB), X'00') > 0)").arg(q);
    }
    if (cut.isEmpty())
        return {};
    QString where = QStringLiteral("(") + cut.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    const QString f = filter.trimmed();
    if (!f.isEmpty())
        where += QStringLiteral(" AND (") +
                 (f.startsWith(QLatin1String("WHERE"), Qt::CaseInsensitive) ? f.mid(5) : f) +
                 QLatin1Char(')');
    const std::int64_t held = KQGetRecordCountBySql(
        c, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(rowsName, where));
    if (held == 0)
        return {};
    return QStringLiteral("%1 rows of '%2' hold a text with a zero character, which the SQLite "
                          "driver's read cuts there. Back the table up through the SQLite file "
                          "read (the data source's database file, readable by this program).")
        .arg(held < 0 ? QStringLiteral("Some") : QString::number(held), t.m_name);
}

// MariaDB: a session whose character set is not utf8mb4 reads each character it cannot hold as
// '?'. Empty when the table's texts read whole through the connection's session; else why not:
// the values of the enabled character columns that the session's set would change.
QString ValuesTheDriverLoses(KQConnection* c, const KQTableInfo& t, const QString& rowsName,
                             const QString& filter, const KQColumnArray& catalog)
{
    if (c->m_dbType == KQ_DB_SQLITE && c->Database())
        return ZerosTheDriverCuts(c, t, rowsName, filter);
    if (c->m_dbType != KQ_DB_MYSQL || !c->Database())
        return {};
    std::optional<QString> set;
    try {
        odbc::Statement st(*c->Database());
        if (!odbc::Succeeded(KQQueryFirstText(
                st, QStringLiteral("SELECT @@SESSION.character_set_results"), &set)))
            return {};
    } catch (...) {
        return {};
    }
    const QString name = set.value_or(QString()).trimmed().toLower();
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9_]+$"));
    if (name.isEmpty() || name == QLatin1String("utf8mb4") || name == QLatin1String("binary") ||
        !plain.match(name).hasMatch())
        return {};
    QStringList changed;
    QStringList columns;
    for (const KQTableField& f : t.Fields()) {
        const KQOrigColumn* column = f.enabled ? catalog.FindOrigColumn(f.name) : nullptr;
        if (!column || KQGetLiteralClass(column->sqlType) != KQLiteralClass::Character)
            continue;
        const QString q = KQQuoteColumnName(c, f.name);
        changed << QStringLiteral("BINARY CONVERT(CONVERT(%1 USING %2) USING utf8mb4) <> BINARY "
                                  "CONVERT(%1 USING utf8mb4)")
                       .arg(q, name);
        columns << f.name;
    }
    if (changed.isEmpty())
        return {};
    QString where = QStringLiteral("(") + changed.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    const QString f = filter.trimmed();
    if (!f.isEmpty())
        where += QStringLiteral(" AND (") +
                 (f.startsWith(QLatin1String("WHERE"), Qt::CaseInsensitive) ? f.mid(5) : f) +
                 QLatin1Char(')');
    const std::int64_t lost = KQGetRecordCountBySql(
        c, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(rowsName, where));
    if (lost == 0)
        return {};
    return QStringLiteral("The data source's session reads texts in the character set %1, which "
                          "cannot hold the characters of %2 rows of '%3' (columns %4): they would "
                          "be written as '?'. Back the table up through a data source whose "
                          "character set is utf8mb4.")
        .arg(name, lost < 0 ? QStringLiteral("some") : QString::number(lost), t.m_name,
             columns.join(QStringLiteral(", ")));
}

} // namespace

QString KQBackupSelect(KQTableInfo* t, const QString& filter, std::vector<short>* columnTypes,
                       bool* storageClasses, QString* fileSelect)
{
    if (storageClasses)
        *storageClasses = false;
    KQConnection* c = t->m_connection;
    if (t->GetFieldCount() == 0) {
        // No field list (a descriptor not filled from the tree): every column.
        KQColumnArray columns;
        KQGetOrigColumns(c, t->m_name, &columns);
        for (int i = 0; i < columns.GetOrigCount(); ++i) {
            KQTableField field;
            field.name = columns.GetOrigAt(i)->columnName;
            field.selectIndex = static_cast<std::int16_t>(i);
            field.ordinal = static_cast<std::int16_t>(i + 1);
            t->AddField(field);
        }
    }
    // Generated columns stay out of the records: the server computes them as a row is restored.
    const QStringList computed = KQGetGeneratedColumns(c, t->m_name);
    for (KQTableField& field : t->Fields())
        if (computed.contains(field.name))
            field.enabled = 0;
    KQMergeOrder order;
    const bool sqlite = c->m_dbType == KQ_DB_SQLITE;
    const bool postgres = c->m_dbType == KQ_DB_POSTGRESQL;
    if (sqlite || postgres) {
        KQColumnArray described;
        KQGetOrigColumns(c, t->m_name, &described);
        for (int i = 0; i < described.GetOrigCount(); ++i) {
            const int type = described.GetOrigAt(i)->sqlType;
            if (sqlite ? type == SQL_REAL || type == SQL_FLOAT || type == SQL_DOUBLE
                       : type == SQL_TYPE_DATE || type == SQL_DATE)
                order.exactReadFields << described.GetOrigAt(i)->columnName;
            else if (sqlite && SqliteNumericAsText(*described.GetOrigAt(i)))
                order.exactTextFields << described.GetOrigAt(i)->columnName;
            else if (KQReadsAsNumeric(c, *described.GetOrigAt(i)))
                order.numericReadFields << described.GetOrigAt(i)->columnName;
        }
    }
    order.storageClasses = sqlite && storageClasses;
    const KQOrderByList noKeys;
    const QStringList noIdentifiers;
    KQSelectLayout layout;
    const QString select = KQBuildTableSelect(
        t, &noKeys, &noIdentifiers, filter.trimmed().isEmpty() ? nullptr : &filter,
        order.exactReadFields.isEmpty() && order.exactTextFields.isEmpty() &&
                order.numericReadFields.isEmpty() && !order.storageClasses
            ? nullptr
            : &order,
        &layout);
    if (storageClasses)
        *storageClasses = order.storageClasses && !select.isEmpty();
    if (fileSelect) {
        *fileSelect = select;
        // The file gives a double whole (as SQLite's own text where that reads back as it, else
        // the shortest text that does), and the storage classes turn every double of a column
        // read as text into its shortest text anyway: no column needs printf's digits from it.
        const bool wholeTexts = order.storageClasses && !order.exactTextFields.isEmpty();
        if (sqlite && (!order.exactReadFields.isEmpty() || wholeTexts) && !select.isEmpty()) {
            KQMergeOrder whole = order;
            whole.exactReadFields.clear();
            if (order.storageClasses)
                whole.exactTextFields.clear();
            KQSelectLayout same;
            const bool plain = whole.exactTextFields.isEmpty() &&
                               whole.numericReadFields.isEmpty() && !whole.storageClasses;
            *fileSelect = KQBuildTableSelect(t, &noKeys, &noIdentifiers,
                                             filter.trimmed().isEmpty() ? nullptr : &filter,
                                             plain ? nullptr : &whole, &same);
        }
    }
    if (!order.exactReadFields.isEmpty()) {
        int at = layout.firstField;
        for (const KQTableField& f : t->Fields()) {
            if (!f.enabled)
                continue;
            if (order.exactReadFields.contains(f.name)) {
                columnTypes->resize(static_cast<size_t>(at) + 1, 0);
                (*columnTypes)[static_cast<size_t>(at)] = sqlite ? SQL_DOUBLE : SQL_TYPE_DATE;
            }
            ++at;
        }
    }
    return select;
}

void KQApplyStorageClasses(std::vector<KQValue>* values, QStringView classes)
{
    const size_t n = std::min(values->size(), static_cast<size_t>(classes.size()));
    for (size_t i = 0; i < n; ++i) {
        KQValue& v = (*values)[i];
        const QChar storage = classes[static_cast<qsizetype>(i)];
        if (storage == QLatin1Char('b') && !v.isNull() && !v.isBinary()) {
            const QString& text = v.text();
            if (text.size() < 3 || !text.startsWith(QLatin1String("X'")) ||
                !text.endsWith(QLatin1Char('\'')))
                continue;
            if (text.size() == 3) {
                v.SetBinary(QByteArrayView());
                continue;
            }
            int length = 0;
            const QByteArray bytes = KQHexDecode(text.mid(2, text.size() - 3), &length);
            if (!bytes.isNull())
                v.SetBinary(bytes);
        } else if (storage == QLatin1Char('t') && v.isBinary()) {
            v.SetText(KQFromUtf8Bytes(v.bytes().constData(), v.bytes().size()));
        } else if ((storage == QLatin1Char('i') || storage == QLatin1Char('r')) && v.isBinary()) {
            // A number a BLOB column holds, read as the bytes of its digits: written as the
            // number it is.
            const QByteArray digits = v.bytes();
            v.SetText(QString::fromLatin1(digits));
            v.SetStorageClass(storage == QLatin1Char('i') ? KQStorageClass::Integer
                                                          : KQStorageClass::Real);
        } else if (storage == QLatin1Char('i') && !v.isNull() && !v.isBinary()) {
            // An integer is written bare whatever the column declares, so that a column
            // without a type takes it back as an integer, not as the text of its digits.
            v.SetStorageClass(KQStorageClass::Integer);
        } else if (storage == QLatin1Char('r') && !v.isNull() && !v.isBinary()) {
            // A double read with every digit (17 of them) is written as the shortest text that
            // reads back as it. (Either read gives a REAL as a text of under 32 ASCII
            // characters; any other text is left as it is.)
            const QString& text = v.text();
            char digits[32];
            if (text.size() > qsizetype(sizeof digits))
                continue;
            char* end = digits;
            bool ascii = true;
            for (const QChar ch : text) {
                ascii = ch.unicode() < 0x80;
                if (!ascii)
                    break;
                *end++ = static_cast<char>(ch.unicode());
            }
            double d = 0;
            const auto r = std::from_chars(digits, end, d);
            if (!ascii || r.ec != std::errc() || r.ptr != end || std::isnan(d))
                continue;
            if (std::isinf(d)) {
                // SQLite's own text of an infinity ("Inf", "-Inf"), written as the real it is.
                v.SetStorageClass(KQStorageClass::Real);
                continue;
            }
            char shortest[32];
            const int length = KQFormatDoubleTo(shortest, d);
            if (QLatin1StringView(shortest, length) != text)
                v.SetLatin1Text(shortest, length);
            v.SetStorageClass(KQStorageClass::Real);
        }
    }
}

odbc::CursorOptions KQBackupCursorOptions(const std::vector<short>& columnTypes)
{
    odbc::CursorOptions options;
    options.columnTypes = columnTypes;
    options.prefetch = true;
    return options;
}

int KQBackupDataProcedure(const KQAutoCopyArgs& args, KQCommandFileWriter* writer,
                          KQLongOperationContext* context, QString* error)
{
    QString failure;
    const auto fail = [&](const QString& text) {
        failure = text;
        if (error)
            *error = text;
        return 0;
    };
    KQTableInfo* table = args.secondTable ? args.secondTable : args.firstTable;
    KQTrace("BackUp Data Procedure Start for table '%s'\n",
            U8(table ? table->m_name : QString()).constData());
    if (!writer) {
        KQTrace("File handle is not valid\n");
        return fail(QStringLiteral("File handle is not valid"));
    }
    if (!table || !table->m_connection || !table->m_connection->Database()) {
        KQTrace("Migration Info is not valid\n");
        return fail(QStringLiteral("Migration Info is not valid"));
    }
    KQConnection* c = table->m_connection;
    QString insertName;
    QString filter;
    if (args.request) {
        insertName = args.request->tableName;
        filter = args.request->whereClause;
    }
    if (insertName.isEmpty())
        insertName = table->m_name;

    int result = 1;
    try {
        const bool isVirtual = table->GetKind() == KQ_OBJ_VIRTUALTABLE;
        // The connection the rows are read through, where it is not c.
        std::unique_ptr<KQConnection> snapshot;
        const KQCatalogKindScope kindScope(c, table->GetKind());
        QString select;
        QString fileSelect; // the statement a read from a SQLite file runs
        std::int64_t count = -1;
        std::vector<short> columnTypes;
        bool storageClasses = false;
        KQColumnArray catalog;
        if (isVirtual) {
            select = KQGetConSettingString(kqcon::CustomTableSection(c->m_dataSourceName),
                                           table->m_name, QString(), 0);
            QString refused;
            if (!KQCheckVirtualTableStatement(select, c, table->m_name, &refused))
                return fail(refused);
            // Counted and read on a read-only session of its own.
            if (!KQOpenVirtualTableSession(c, &snapshot, &refused))
                return fail(refused);
            if (context && !select.isEmpty())
                count = KQGetRecordCountBySql(snapshot ? snapshot.get() : c,
                                              KQBuildDefinitionCountSql(c, select));
            KQTrace("Virtual table query for backup - '%s'\n", U8(select).constData());
            KQGetVirtualOrigColumns(c, table->m_name, &catalog);
            if (select.trimmed().isEmpty())
                return fail(QStringLiteral("The virtual table '%1' has no stored SELECT.")
                                .arg(table->m_name));
        } else {
            const QString qualified = KQGetQualifiedName(c, table->m_name, 1);
            // The count only sizes the progress bar: a backup that shows none does not read
            // the table twice for it.
            if (context)
                count = KQGetTableRecordCount(c, KQRowsName(c, table->m_name, qualified), filter,
                                              KQTableText::Quoted);
            KQTrace("Full table name for backup - '%s'\n", U8(qualified).constData());
            select = KQBackupSelect(table, filter, &columnTypes, &storageClasses, &fileSelect);
            KQGetOrigColumns(c, table->m_name, &catalog);
        }
        KQTrace("BackUp Data Procedure records count -'%lld'\n", static_cast<long long>(count));
        if (context)
            context->setRange(count);
        KQTrace("Select string for backup - '%s'\n", U8(select).constData());
        if (select.isEmpty())
            return fail(QStringLiteral("No column of '%1' can be read.").arg(table->m_name));

        // A table is read through its DBMS's own client library where it can be: one statement
        // streamed from the server (or read from the SQLite file), each cell handed out as the
        // driver would hand it, so that the records are the ones a read through ODBC gives.
        std::unique_ptr<KQNativeRead> native;
        if (!isVirtual) {
            QString whyNot;
            native = KQNativeRead::Open(c, &whyNot);
            if (!native)
                KQTrace("Backup of '%s' read through ODBC: %s\n", U8(table->m_name).constData(),
                        U8(whyNot).constData());
        }
        const QString nativeSql = fileSelect.isEmpty() ? select : fileSelect;
        // A column the route refuses is read by the driver: where the driver would hold the
        // whole result (MariaDB's), that is known before the read, which then goes in pages.
        if (native && KQReadsInPages(c)) {
            QString why;
            if (KQNativeRefuses(c, native.get(), select, nativeSql,
                                KQBackupCursorOptions(columnTypes), &why)) {
                KQTrace("Backup of '%s' read through ODBC: %s\n", U8(table->m_name).constData(),
                        U8(why).constData());
                native.reset();
            }
        }
        // A session that cannot carry a text's characters reads no row.
        if (!native && !isVirtual) {
            const QString lost = ValuesTheDriverLoses(
                c, *table, KQRowsName(c, table->m_name, KQGetQualifiedName(c, table->m_name, 1)),
                filter, catalog);
            if (!lost.isEmpty())
                return fail(lost);
        }
        // Where the driver would hold the whole result, the rows come a page at a time from a
        // numbered copy of them (one consistent read), made on a connection of its own.
        std::size_t pageRows = 0;
        if (!native && !isVirtual && KQReadsInPages(c)) {
            QString snapshotError;
            snapshot = c->OpenCompanion(&snapshotError);
            if (!snapshot)
                return fail(snapshotError);
            pageRows = KQPageRowsFor(catalog);
            KQTrace("Backup of '%s' read in pages of a numbered copy\n",
                    U8(table->m_name).constData());
        }
        KQRecordset rs(snapshot ? snapshot.get() : c);
        rs.SetCursorOptions(KQBackupCursorOptions(columnTypes));
        rs.SetPageRows(pageRows);
        if (native)
            rs.SetNativeRead(native.get(), nativeSql);
        const RecordsetRegistration registration(context, &rs);
        QString openError;
        int opened = 0;
        {
            const KQLongOperationCallScope scope(context, &rs);
            opened = KQOpenRecordset(&rs, select, c->m_dbType, nullptr, &openError);
        }
        if (!opened) {
            KQTrace("Select operation Error - '%s'\n", U8(openError).constData());
            return fail(openError);
        }
        if (native && rs.NativeRefused().isEmpty())
            KQTrace("Backup of '%s' read through %s\n", U8(table->m_name).constData(),
                    U8(native->RouteName()).constData());
        else if (native)
            KQTrace("Backup of '%s' read through ODBC: %s\n", U8(table->m_name).constData(),
                    U8(rs.NativeRefused()).constData());
        KQTrace("BackUp Data Procedure select data - OK\n");
        QStringList names;
        // The storage classes' column is no column of the table.
        const int fields = rs.GetODBCFieldCount() - (storageClasses ? 1 : 0);
        if (isVirtual) {
            // A stored SELECT's columns are known by the names of its result.
            for (int i = 0; i < fields; ++i) {
                KQFieldInfo info;
                rs.GetODBCFieldInfo(i, info);
                names << info.m_strName;
            }
        } else {
            // The table's columns as the select named them, one a result column in turn: a
            // driver may name its result otherwise (SQLite's LongNames: "table.column").
            for (const KQTableField& f : table->Fields())
                if (f.enabled)
                    names << f.name;
            if (names.size() != fields)
                return fail(QStringLiteral("The read of '%1' gave %2 columns where %3 were asked.")
                                .arg(table->m_name)
                                .arg(fields)
                                .arg(names.size()));
        }
        const KQSyncColumnMap map(*c, names, catalog, QStringList());
        // The records name the table under the qualifier it was read with, so that a restore
        // reaches this table and no other of the same name.
        KQInsertCommandBuilder builder(map, KQGetQualifiedName(c, insertName, 1));
        KQValue classes;
        const QString unwritable =
            QStringLiteral("No column of '%1' can be written.").arg(table->m_name);
        // 1 when every row handed on was written, else the failure.
        const auto made = [&](RecordMaker& m) {
            QString why;
            bool none = false;
            return m.Finish(&why, &none) ? 1 : fail(none ? unwritable : why);
        };
        RecordMaker maker(builder, *writer);
        RecordMaker::Block* block = maker.Take();
        while (!rs.IsEOF()) {
            // The values are assigned in place: their buffers serve a later row.
            std::vector<KQValue>& values = block->rows[block->used];
            if (!KQReadRowValues(&rs, &values, static_cast<int>(names.size()), 0, nullptr)) {
                made(maker);
                return fail(QStringLiteral("Row %1 of '%2' cannot be read.")
                                .arg(rs.GetRowsRead())
                                .arg(table->m_name));
            }
            if (storageClasses) {
                rs.ReadValue(fields, &classes);
                KQApplyStorageClasses(&values, classes.text());
            }
            if (++block->used == block->rows.size()) {
                if (!maker.Hand(block))
                    return made(maker);
                block = maker.Take();
            }
            if (context)
                context->step();
            if (StopAsked(args, context))
                break;
            {
                const KQLongOperationCallScope scope(context, &rs);
                rs.MoveNext();
            }
        }
        maker.Hand(block);
        if (!made(maker))
            return 0;
        // A read the stop ended is complete up to the last row read.
        if (rs.IsStopped() && !StopAsked(args, context))
            return fail(QStringLiteral("The read of '%1' was stopped.").arg(table->m_name));
    } catch (const odbc::DbError& e) {
        result = 0;
        failure = e.message();
        KQTrace("BackUp Data Procedure DB Exception. Error - '%s'\n", U8(failure).constData());
    } catch (const std::exception& e) {
        result = 0;
        failure = QString::fromUtf8(e.what());
        KQTrace("BackUp Data Procedure Exception. Error - '%s'\n", U8(failure).constData());
    }
    if (result && writer->HasFailed()) {
        result = 0;
        failure = writer->GetError();
    }
    if (!result && error)
        *error = failure;
    KQTrace("BackUp Data Procedure End - '%s'\n", result ? "Successfully" : "Error");
    return result;
}

int KQBackupJob::run(KQLongOperationContext& context)
{
    QString error;
    const int result = KQBackupDataProcedure(context.args(), m_writer, &context, &error);
    m_stopped = context.stopRequested();
    if (!result)
        context.setError(error, QString());
    return result;
}

int KQBackupTableData(KQTableInfo* table, const KQTreeModel* tree, const QStringList* tableNames,
                      KQBackupRequestInfo* request, QString* error, bool showBox,
                      KQRunOutcome* outcome)
{
    if (outcome) {
        outcome->end = KQRunOutcome::End::Failed;
        outcome->unit = QStringLiteral("records");
        outcome->standing = 0;
        outcome->standingKnown = true;
        outcome->holds.clear();
    }
    if (!table || !tableNames || !request || !table->m_connection)
        return 0;
    const QString path = request->fileName;
    // An older file of that name stays whole unless the backup ends whole.
    const bool older = !path.isEmpty() && QFileInfo::exists(path);
    bool stopped = false;
    QString failure;
    QString failedTable = tableNames->isEmpty() ? QString() : tableNames->first();

    std::unique_ptr<KQFileSaver> file;
    std::unique_ptr<KQCommandFileWriter> writer;
    QString reason;
    if (path.isEmpty()) {
        failure = QStringLiteral("No file is named.");
    } else if (!KQReportTargetWritable(path, &reason)) {
        failure = QStringLiteral("%1 '%2'").arg(reason, path);
    } else {
        file = std::make_unique<KQFileSaver>(path);
        if (!file->Open()) {
            failure = file->ErrorString();
            file.reset();
        }
    }
    if (!failure.isEmpty())
        KQTrace("Store Table Data Exception. Error - '%s'\n", U8(failure).constData());
    else {
        writer = std::make_unique<KQCommandFileWriter>(file->Device());
        writer->SetBackgroundWrites(); // the file is written while the next rows are read
    }

    const std::int32_t kind =
        request->objectKind == KQ_OBJ_VIRTUALTABLE ? KQ_OBJ_VIRTUALTABLE : KQ_OBJ_TABLE;
    for (int i = 0; failure.isEmpty() && i < tableNames->size(); ++i) {
        const QString& name = tableNames->at(i);
        KQTrace("Backup Table Data for table - '%s'\n", U8(name).constData());
        if (name.isEmpty())
            continue;
        failedTable = name;
        table->m_name = name;
        table->SetKind(kind);
        if (tree && kind == KQ_OBJ_TABLE)
            KQTableInfoFromSelection(kind, tree, name, table);

        KQBackupJob job(writer.get());
        if (KQLongOperationDialogService* service = KQGetLongOperationDialogService()) {
            KQLongOperationDialogService::Request r;
            r.kind = KQ_AUTOCOPY_BACKUP;
            r.job = &job;
            r.firstTable = table;
            r.secondTable = table;
            r.name = name;
            r.file = file->Device();
            r.request = request;
            const KQLongOperationDialogService::Outcome ran = service->Run(r);
            // A stop that ended a statement is a stop, not a failure.
            if (job.Stopped()) {
                stopped = true;
                break;
            }
            if (!ran.success)
                failure = ran.errorText.isEmpty() ? QStringLiteral("The backup did not complete.")
                                                  : ran.errorText;
        } else {
            KQAutoCopyArgs args;
            args.firstTable = table;
            args.secondTable = table;
            args.name = name;
            args.file = file->Device();
            args.request = request;
            QString text;
            if (!KQBackupDataProcedure(args, writer.get(), nullptr, &text))
                failure = text;
        }
    }
    if (stopped) {
        // The records read before the stop are not the table: no file replaces the older one.
        writer.reset();
        file->Cancel();
        const QString text =
            older ? QStringLiteral("The backup of '%1' was stopped: nothing was written, and the "
                                   "older file '%2' is left as it was.")
                        .arg(failedTable, path)
                  : QStringLiteral("The backup of '%1' was stopped: no file was written.")
                        .arg(failedTable);
        KQTrace("%s\n", U8(text).constData());
        if (error)
            *error = text;
        if (outcome) {
            outcome->end = KQRunOutcome::End::Stopped;
            outcome->holds = older ? QStringLiteral("the older file is left as it was")
                                   : QStringLiteral("no file was written");
        }
        if (showBox)
            KQMessageBox(nullptr, QStringLiteral("VYM       Attention"), text, kq::KQ_IDR_MAINFRAME,
                         kq::MB_OK | kq::MB_ICONINFORMATION);
        return 0;
    }
    qint64 written = 0;
    if (failure.isEmpty()) {
        // Every byte reaches the file before it replaces the old one (the saver checks its
        // own flush before the rename).
        if (!writer->Flush())
            failure = writer->GetError();
        written = writer->GetRecordCount();
        writer.reset();
        if (failure.isEmpty() && !file->Commit())
            failure = file->ErrorString();
    }
    if (!failure.isEmpty()) {
        writer.reset();
        if (file)
            file->Cancel();
        KQTrace("Store Table Data Exception. Error - '%s'\n", U8(failure).constData());
        if (error)
            *error = failure;
        if (showBox)
            KQMessageBox(nullptr, QStringLiteral(KQ_BACKUP_ERROR_CAPTION),
                         QStringLiteral("Backup of table '%1' - failed. Error - '%2'")
                             .arg(failedTable, failure),
                         kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONERROR);
        if (outcome && older)
            outcome->holds = QStringLiteral("the older file is left as it was");
        return 0;
    }
    if (outcome) {
        // The file now holds every record written.
        outcome->end = KQRunOutcome::End::Finished;
        outcome->standing = written;
        outcome->holds.clear();
    }
    return 1;
}
