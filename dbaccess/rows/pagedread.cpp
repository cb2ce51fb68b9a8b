#include "dbaccess/rows/pagedread.h"

#include "core/appcontext.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/connectionkind.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>

namespace {

constexpr std::size_t kPageBytes = std::size_t(4) << 20;
constexpr std::size_t kMaxPageRows = 20000;
constexpr std::size_t kLongValueBytes = std::size_t(256) << 10;
// The bytes MariaDB sorts a value by unless told otherwise (max_sort_length), and the most a
// reading session is told to sort a key by.
constexpr int kServerSortBytes = 1024;
constexpr int kMostSortBytes = 1 << 20;
std::atomic<std::size_t> g_pageRowsCap{0};
std::atomic<unsigned> g_copyNumber{0};

int TypeOf(const KQOrigColumn& column)
{
    return column.sqlType != 0 ? column.sqlType : column.sqlDataType;
}

// Values that may hold more bytes than the server sorts by: a size counts characters of up to
// 4 bytes.
bool LongerThanSorted(const KQOrigColumn& column)
{
    return column.columnSize <= 0 || column.columnSize > kServerSortBytes / 4;
}

QByteArray U8(const QString& text)
{
    return text.toUtf8();
}

// One server's copies, made one after another where asked. Two Aria tables filled at once on one server
// share its page cache and slow each other far beyond the sum of their times (measured, two
// copies of a million rows: 1.6 s each alone, one after the other 3.3 s, side by side 7.8 s
// each); copies on different servers go on side by side.
std::mutex& ServerCopyLock(const QString& server)
{
    static std::mutex guard;
    static std::map<QString, std::unique_ptr<std::mutex>> locks;
    const std::lock_guard<std::mutex> lock(guard);
    std::unique_ptr<std::mutex>& found = locks[server];
    if (!found)
        found = std::make_unique<std::mutex>();
    return *found;
}

// The server the connection's session runs on: its host, port and data folder (empty when it
// cannot be asked; such copies share one lock).
QString ServerOf(KQConnection* connection)
{
    try {
        odbc::Cursor cursor(*connection->Database(),
                            QStringLiteral("SELECT CONCAT(@@hostname, ':', @@port, ':', "
                                           "@@datadir)"));
        if (cursor.next())
            return cursor.text(0).value_or(QString());
    } catch (const odbc::DbError&) {
    }
    return QString();
}

} // namespace

bool KQReadsInPages(const KQConnection* connection)
{
    return connection && connection->m_dbType == KQ_DB_MYSQL && connection->Database() &&
           !connection->Database()->streamsResults();
}

void KQPageOrderColumns(const KQColumnArray& catalog, QStringList* exact, QStringList* longer)
{
    for (int i = 0; i < catalog.GetOrigCount(); ++i) {
        const KQOrigColumn* column = catalog.GetOrigAt(i);
        const int type = TypeOf(*column);
        const KQValueClass cls = KQGetValueClass(type);
        if (exact && type != 0 && cls != KQValueClass::Text && cls != KQValueClass::Padded)
            *exact << column->columnName;
        if (longer && LongerThanSorted(*column))
            *longer << column->columnName;
    }
}

std::size_t KQPageRowsFor(const KQColumnArray& catalog, const QStringList* columns)
{
    std::size_t rowBytes = 64;
    for (int i = 0; i < catalog.GetOrigCount(); ++i) {
        const KQOrigColumn* column = catalog.GetOrigAt(i);
        if (columns && !columns->contains(column->columnName, Qt::CaseInsensitive))
            continue;
        // Texts as UTF-8 and as the client's copy: up to 4 bytes a character, twice.
        const std::size_t declared =
            column->columnSize > 0 ? 8 + 8 * static_cast<std::size_t>(column->columnSize)
                                   : kLongValueBytes;
        rowBytes += std::min(declared, kLongValueBytes);
    }
    const std::size_t rows = std::clamp(kPageBytes / rowBytes, std::size_t(1), kMaxPageRows);
    const std::size_t cap = g_pageRowsCap.load();
    return cap ? std::min(rows, cap) : rows;
}

std::size_t KQPageRowsForBytes(std::size_t rows, std::size_t bytes, bool twoPages)
{
    const std::size_t rowBytes = 2 * (bytes / std::max<std::size_t>(rows, 1)) + 64;
    return std::clamp((twoPages ? kPageBytes / 2 : kPageBytes) / rowBytes, std::size_t(1),
                      kMaxPageRows);
}

std::size_t KQSetPageRowsCap(std::size_t rows)
{
    return g_pageRowsCap.exchange(rows);
}

std::size_t KQPageRowsCap()
{
    return g_pageRowsCap.load();
}

int KQSortBytesFor(const KQColumnArray& catalog, const QStringList& textKeys)
{
    int bytes = 0;
    for (int i = 0; i < catalog.GetOrigCount(); ++i) {
        const KQOrigColumn* column = catalog.GetOrigAt(i);
        if (!textKeys.contains(column->columnName, Qt::CaseInsensitive))
            continue;
        const long long size =
            column->columnSize > 0 ? 4LL * column->columnSize : static_cast<long long>(kMostSortBytes);
        bytes = static_cast<int>(std::max<long long>(bytes, std::min<long long>(size, kMostSortBytes)));
    }
    return bytes > kServerSortBytes ? bytes : 0;
}

int KQRaiseSortLength(KQConnection* connection, int bytes, QString* error, QString* before)
{
    if (!connection)
        return 0;
    if (before)
        before->clear();
    if (bytes <= 0)
        return 1;
    if (before) {
        QString sortLength, sortBuffer;
        try {
            odbc::Cursor cursor(*connection->Database(),
                                QStringLiteral("SELECT @@SESSION.max_sort_length, "
                                               "@@SESSION.sort_buffer_size"));
            if (cursor.next()) {
                sortLength = cursor.text(0).value_or(QString());
                sortBuffer = cursor.text(1).value_or(QString());
            }
        } catch (const odbc::DbError& e) {
            if (error)
                *error = e.message();
            return 0;
        }
        *before = sortLength + QLatin1Char(';') + sortBuffer;
    }
    // The sort buffer holds a few dozen values of that length, as it holds them of the server's
    // own length by default.
    return connection->ExecDirect(KQSortLengthSql(bytes), error);
}

QString KQSortLengthSql(int bytes)
{
    return QStringLiteral("SET SESSION max_sort_length = %1, sort_buffer_size = GREATEST("
                          "@@SESSION.sort_buffer_size, %2)")
        .arg(bytes)
        .arg(64LL * bytes);
}

void KQRestoreSortLength(KQConnection* connection, const QString& before)
{
    const QStringList values = before.split(QLatin1Char(';'));
    bool number = values.size() == 2;
    for (const QString& v : values) {
        bool ok = false;
        v.toLongLong(&ok);
        number = number && ok;
    }
    if (!connection || !number)
        return;
    QString error;
    if (connection->ExecDirect(
            QStringLiteral("SET SESSION max_sort_length = %1, sort_buffer_size = %2")
                .arg(values[0], values[1]),
            &error) != 1)
        KQTrace("The session's sort settings could not be set back: %s\n", U8(error).constData());
}

int KQStartReadSnapshot(KQConnection* connection, QString* error)
{
    if (!connection)
        return 0;
    // A page's last key may be a zero date or a date with zero parts, which a session that
    // refuses them would cast to NULL: no row would follow it.
    const char* steps[] = {
        "SET SESSION sql_mode = TRIM(BOTH ',' FROM REPLACE(REPLACE(REPLACE(CONCAT(',', "
        "@@SESSION.sql_mode, ','), ',NO_ZERO_IN_DATE,', ','), ',NO_ZERO_DATE,', ','), "
        "',TRADITIONAL,', ','))",
        "SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ",
        "START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY"};
    for (const char* sql : steps)
        if (connection->ExecDirect(QString::fromLatin1(sql), error) != 1)
            return 0;
    return 1;
}

bool KQSessionInTransaction(KQConnection* connection)
{
    if (!connection || connection->m_dbType != KQ_DB_MYSQL)
        return false;
    std::optional<std::int64_t> value;
    std::int64_t changed = 0;
    QString error;
    return connection->ExecBound(QStringLiteral("SELECT @@SESSION.in_transaction"), {}, &changed,
                                 &error, &value) == 1 &&
           value && *value != 0;
}

KQNumberedCopy::KQNumberedCopy(KQConnection* connection) : m_connection(connection)
{
    m_name = QStringLiteral("kq_page_rows_%1").arg(g_copyNumber.fetch_add(1) + 1);
}

KQNumberedCopy::~KQNumberedCopy()
{
    Drop();
}

namespace {

const QString kNumberColumn = QStringLiteral("kq_page_row");

} // namespace

int KQNumberedCopy::Fill(const QString& select, int sortBytes, QString* error, const Runner& run,
                         bool oneAtATime)
{
    Drop();
    if (!m_connection || m_connection->m_dbType != KQ_DB_MYSQL) {
        if (error)
            *error = QStringLiteral("Only MariaDB and MySQL read through a numbered copy");
        return 0;
    }
    std::unique_lock<std::mutex> serverCopies;
    if (oneAtATime)
        serverCopies = std::unique_lock<std::mutex>(ServerCopyLock(ServerOf(m_connection)));
    // The next transaction only (a session inside one refuses it, and is read as it sees the
    // rows instead).
    if (m_connection->ExecDirect(
            QStringLiteral("SET TRANSACTION ISOLATION LEVEL READ COMMITTED"), error) != 1)
        return 0;
    QString sortLength;
    if (!KQRaiseSortLength(m_connection, sortBytes, error, &sortLength))
        return 0;
    const QString name = KQQuoteColumnName(m_connection, m_name);
    const QString number = KQQuoteColumnName(m_connection, kNumberColumn);
    const QString head = QStringLiteral("CREATE TEMPORARY TABLE %1 (%2 BIGINT NOT NULL "
                                        "AUTO_INCREMENT PRIMARY KEY INVISIBLE)")
                             .arg(name, number);
    std::int64_t rows = -1;
    // Aria keeps the copy's rows in pages that a range of the number reads from its cache (MyISAM
    // reads each row with a call of its own) and in a file of its own that goes with the copy
    // (InnoDB's temporary tablespace keeps the room it grew to); a server that refuses it takes
    // its default engine.
    // A session whose autocommit is off is inside a transaction after the copy. It was in none
    // before (it would have refused the isolation asked for above), so the copy's read is all
    // that transaction holds: it ends there, and the user's next change begins one of its own.
    const auto endCopyTransaction = [this] {
        if (KQSessionInTransaction(m_connection))
            m_connection->ExecDirect(QStringLiteral("COMMIT"), nullptr);
    };
    const auto copy = [this, &run](const QString& sql, std::int64_t* copied, QString* text) {
        return run ? run(sql, copied, text) : m_connection->ExecDirect(sql, copied, text);
    };
    QString failed;
    int done =
        copy(head + QStringLiteral(" ENGINE=Aria TRANSACTIONAL=0 ROW_FORMAT=PAGE ") + select, &rows,
             &failed);
    if (done != 1) {
        KQTrace("The numbered copy '%s' is made in the server's default engine: %s\n",
                U8(m_name).constData(), U8(failed).constData());
        endCopyTransaction();
        // The isolation asked for applied to the failed statement only.
        m_connection->ExecDirect(QStringLiteral("SET TRANSACTION ISOLATION LEVEL READ COMMITTED"),
                                 nullptr);
        done = copy(head + QLatin1Char(' ') + select, &rows, error);
    }
    endCopyTransaction();
    KQRestoreSortLength(m_connection, sortLength);
    if (done != 1)
        return 0;
    m_filled = true;
    if (rows < 0) {
        std::optional<std::int64_t> count;
        std::int64_t changed = 0;
        if (m_connection->ExecBound(QStringLiteral("SELECT COUNT(*) FROM ") + name, {}, &changed,
                                    error, &count) != 1 ||
            !count) {
            Drop();
            return 0;
        }
        rows = *count;
    }
    m_rows = rows;
    return 1;
}

QString KQNumberedCopy::PageSql() const
{
    const QString number = KQQuoteColumnName(m_connection, kNumberColumn);
    return QStringLiteral("SELECT * FROM %1 WHERE %2 > ? AND %2 <= ? ORDER BY %2")
        .arg(KQQuoteColumnName(m_connection, m_name), number);
}

void KQNumberedCopy::Drop()
{
    if (!m_filled)
        return;
    m_filled = false;
    m_rows = 0;
    QString error;
    if (m_connection && m_connection->Database() && m_connection->Database()->isConnected() &&
        m_connection->ExecDirect(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") +
                                     KQQuoteColumnName(m_connection, m_name),
                                 &error) != 1)
        KQTrace("The numbered copy '%s' could not be dropped: %s\n", U8(m_name).constData(),
                U8(error).constData());
}
