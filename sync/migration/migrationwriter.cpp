// The routes a migration's rows are written by.

#include "sync/migration/migrationwriter.h"

#include "core/appcontext.h"
#include "core/utf8text.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/rows/mariadbread.h"
#include "dbaccess/rows/nativeread.h"
#include "dbaccess/rows/pgread.h"
#include "dbaccess/rows/sqlitefile.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/connectionkind.h"
#include "sync/longoperation.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <libpq-fe.h>
#include <mysql.h>
#include <sqlite3.h>

#include <charconv>
#include <future>
#include <optional>
#include <string>

namespace {

// Rows a bulk route sends at once, and the bytes after which it sends them earlier.
constexpr std::size_t kBatchRows = 5000;
// The PostgreSQL route uses both limits as they are. The MariaDB route takes a fifth of the rows
// and a quarter of the bytes, so 1000 rows or 1 MiB. The ODBC and SQLite routes execute row by row
// and need neither.
constexpr std::size_t kBatchBytes = 4u << 20;

// The shortest text that reads back as the same double, with a point as decimal sign whatever the
// locale.
QString NumberText(double d)
{
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, d);
    return QString::fromLatin1(text, static_cast<qsizetype>(r.ptr - text));
}

// The bytes a form is written as by the client libraries (texts as UTF-8, with the bytes a
// text kept from a source that was not UTF-8).
QByteArray FormBytes(const KQMigrationSent& s)
{
    // NULL and an empty text both come out as no bytes, so a caller must test the form for Null
    // before it asks for the bytes.
    switch (s.form) {
    case KQMigrationSent::Null:
        return {};
    case KQMigrationSent::Text:
        return KQToUtf8Bytes(s.value.text());
    case KQMigrationSent::Bytes:
        return s.value.bytes();
    case KQMigrationSent::Integer:
        return QByteArray::number(s.integer);
    case KQMigrationSent::Double:
        return NumberText(s.number).toLatin1();
    }
    return {};
}

QString Rows(std::int64_t first, std::int64_t last)
{
    return first == last ? QStringLiteral("row %1").arg(first)
                         : QStringLiteral("rows %1 to %2").arg(first).arg(last);
}

// ---- ODBC, one INSERT a row ------------------------------------------------------------------

class RowsWriter final : public KQMigrationWriter
{
public:
    RowsWriter(KQConnection* target, KQLongOperationContext* context)
        : m_target(target), m_context(context), m_prepared(target)
    {
    }
    ~RowsWriter() override
    {
        // This runs before m_prepared is destroyed, so the context gives up the statement while it
        // still exists.
        if (m_context && m_prepared.Statement())
            m_context->unregisterStatement(m_prepared.Statement());
    }

    bool Begin(bool clear, std::int64_t* cleared, QString* error, QString* statement) override
    {
        *cleared = 0;
        if (clear) {
            // The rows are deleted through m_rowsTable, while the INSERT names m_table; SetTable
            // may give the two different names.
            const QString del = QStringLiteral("DELETE FROM %1").arg(m_rowsTable);
            std::int64_t deleted = 0;
            if (!m_target->ExecDirect(del, &deleted, error)) {
                *statement = del;
                return false;
            }
            *cleared = std::max<std::int64_t>(deleted, 0);
        }
        if (!m_prepared.Prepare(Statement(), error)) {
            *statement = Statement();
            return false;
        }
        if (m_context)
            m_context->registerStatement(m_prepared.Statement());
        // Sized once, before the first row: the bindings in m_bound point into m_holders, and
        // resizing it later would leave them pointing at freed values.
        m_holders.resize(m_columns.size());
        m_bound.resize(m_columns.size());
        return true;
    }
    bool Add(const std::vector<KQMigrationSent>& row, QString* error, QString* statement) override
    {
        // Row i of the forms fills parameter i. A column without a catalog entry is bound with a
        // null description.
        for (std::size_t i = 0; i < row.size() && i < m_bound.size(); ++i)
            m_bound[i] = KQMigrationBinding(row[i], i < m_catalog.size() ? m_catalog[i] : nullptr,
                                            *m_target, &m_holders[i]);
        std::int64_t changed = 0;
        int ok = 0;
        {
            KQLongOperationCallScope scope(m_context, m_prepared.Statement());
            ok = m_prepared.Execute(m_bound, &changed, error);
        }
        // Counted before the outcome is looked at, so a failure names the row just tried, with the
        // first row as 1.
        ++m_rows;
        if (!ok)
            *statement = Statement() + QStringLiteral(" -- ") + Rows(m_rows, m_rows) +
                         QStringLiteral(": ") + RowText(row);
        return ok != 0;
    }
    bool Flush(QString*, QString*) override { return true; }
    // This route begins no transaction, so Commit has nothing to do and Rollback answers
    // NoTransaction. Whether the rows can be undone depends on the connection's own transaction.
    bool OwnsTransaction() const override { return false; }
    bool Commit(QString*) override { return true; }
    KQRollback Rollback() override { return KQRollback::NoTransaction; }
    QString Statement() const override { return InsertText(m_overriding); }
    QString RouteName() const override { return QStringLiteral("ODBC, one INSERT a row"); }

private:
    KQConnection* m_target;
    KQLongOperationContext* m_context;
    KQPreparedStatement m_prepared;
    std::vector<KQValue> m_holders;
    std::vector<KQBoundValue> m_bound;
    std::int64_t m_rows = 0;
};

// ---- PostgreSQL: COPY through libpq ----------------------------------------------------------

// One COPY a batch, sent by a thread of its own while the job reads and forms the next batch: the
// server writes one batch as the next is read. At most one batch is on its way; the session is
// only used by that thread while it is, and by the job's thread otherwise.
class PgCopyWriter final : public KQMigrationWriter
{
public:
    // The cast relies on OpenBulk handing over a session opened for a PostgreSQL target. m_conn is
    // taken from m_session and not from the parameter, which is empty after the move, so m_session
    // must stay declared before m_conn.
    explicit PgCopyWriter(std::unique_ptr<KQNativeRead> session)
        : m_session(std::move(session)), m_conn(static_cast<KQPgRead*>(m_session.get())->Handle())
    {
    }
    ~PgCopyWriter() override
    {
        // The sending thread uses the connection and this object's members, so it must have
        // finished before the ROLLBACK and before the members go.
        Settle();
        if (m_inTransaction)
            Exec("ROLLBACK", nullptr);
    }

    bool Begin(bool clear, std::int64_t* cleared, QString* error, QString* statement) override
    {
        *cleared = 0;
        // The transaction opens before the DELETE, so a later failure brings the old rows back
        // together with removing the new ones.
        if (!Exec("BEGIN", error)) {
            *statement = QStringLiteral("BEGIN");
            return false;
        }
        m_inTransaction = true;
        if (clear) {
            const QString del = QStringLiteral("DELETE FROM %1").arg(m_rowsTable);
            PGresult* r = PQexec(m_conn, del.toUtf8().constData());
            const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            // PQcmdTuples gives the number of deleted rows as text.
            if (ok)
                *cleared = QByteArray(PQcmdTuples(r)).toLongLong();
            else
                *error = ResultText(r);
            PQclear(r);
            if (!ok) {
                *statement = del;
                return false;
            }
        }
        return true;
    }
    bool Add(const std::vector<KQMigrationSent>& row, QString* error, QString* statement) override
    {
        // The batch's COPY text is written by the thread that sends it.
        for (const KQMigrationSent& s : row)
            m_bytes += s.form == KQMigrationSent::Text    ? static_cast<std::size_t>(s.value.text().size())
                       : s.form == KQMigrationSent::Bytes ? 2 * static_cast<std::size_t>(s.value.bytes().size())
                                                          : 8;
        m_pending.push_back(row);
        // The size is an estimate that is cheap to take: characters for a text, two hexadecimal
        // digits a byte for bytes, 8 for the rest. The limit is tested after the row is added, so
        // a batch can exceed it by one row.
        if (m_pending.size() >= kBatchRows || m_bytes >= kBatchBytes)
            return Send(error, statement);
        return true;
    }
    bool Flush(QString* error, QString* statement) override
    {
        // Send returns as soon as the last rows are on their way, so the Wait is needed to learn
        // whether they arrived. With no rows pending, Send does nothing and the Wait still covers
        // an earlier batch.
        return Send(error, statement) && Wait(error, statement);
    }
    bool OwnsTransaction() const override { return true; }
    bool Commit(QString* error) override
    {
        QString statement;
        // Commit waits for a batch on its way but sends no pending rows, so Flush must come before
        // it. If the batch failed, the transaction is left open for Rollback.
        if (!Wait(error, &statement))
            return false;
        const bool ok = Exec("COMMIT", error);
        m_inTransaction = false;
        return ok;
    }
    KQRollback Rollback() override
    {
        // The ROLLBACK needs the connection for itself, so the batch on its way is waited for
        // first and its failure is ignored.
        Settle();
        if (!m_inTransaction)
            return KQRollback::NoTransaction;
        m_inTransaction = false;
        return Exec("ROLLBACK", nullptr) ? KQRollback::Undone : KQRollback::Failed;
    }
    QString Statement() const override
    {
        // COPY writes the values given for identity columns, so it needs no counterpart to the
        // INSERT's OVERRIDING SYSTEM VALUE.
        return QStringLiteral("COPY %1 ( %2 ) FROM STDIN").arg(m_table, m_columns.join(QStringLiteral(", ")));
    }
    QString RouteName() const override { return QStringLiteral("PostgreSQL COPY through libpq"); }
    // Reaches the session without waiting for the batch on its way, since waiting would defeat a
    // cancel. Commit, Rollback and the next Send do wait before they use the connection.
    void Cancel() override { m_session->Interrupt(); }

private:
    // A batch on its way: its rows (to name the one that failed), the number of the first, and
    // the server's answer once it came.
    struct Batch
    {
        std::vector<std::vector<KQMigrationSent>> rows;
        std::int64_t first = 0;
        std::future<std::optional<QString>> failure;
    };

    // Starts the rows that wait on their way, once the batch before has arrived.
    bool Send(QString* error, QString* statement)
    {
        if (m_pending.empty())
            return true;
        // A batch's failure therefore shows up here, when a later batch is about to go, or in
        // Flush or Commit. The statement then names a row of the earlier batch, not one just
        // added.
        if (!Wait(error, statement))
            return false;
        m_flight.emplace();
        // The thread keeps a reference to this object, so m_flight must not be moved or reset
        // until its future has been read.
        Batch& b = *m_flight;
        b.rows.swap(m_pending);
        m_bytes = 0;
        // Row numbers run over the whole table: after a first batch of 5000 rows, the next one
        // starts at 5001.
        b.first = m_sent + 1;
        m_sent += static_cast<std::int64_t>(b.rows.size());
        // The COPY statement is built on the job's thread and captured by value, so the sending
        // thread does not read the table and column names while it runs.
        b.failure = std::async(std::launch::async, [this, copy = Statement().toUtf8(), &b] {
            std::string text;
            for (const std::vector<KQMigrationSent>& row : b.rows)
                Write(row, &text);
            std::optional<QString> failure = Copy(copy, text);
            // The rows are kept only to name the one that failed; freed here, off the job's
            // thread.
            if (!failure)
                std::vector<std::vector<KQMigrationSent>>().swap(b.rows);
            return failure;
        });
        return true;
    }
    // Waits for the batch on its way when the work is undone, whatever became of it (a batch
    // that ran out of memory too: the rollback undoes it).
    void Settle()
    {
        try {
            Wait(nullptr, nullptr);
        } catch (const std::exception&) {
            m_flight.reset();
        }
    }
    // Waits for the batch on its way; false with its failure (the statement names its row).
    bool Wait(QString* error, QString* statement)
    {
        if (!m_flight)
            return true;
        // get blocks until the thread is done and rethrows what it threw. It has to come before
        // the move below, because until then the thread may still write into *m_flight.
        const std::optional<QString> failure = m_flight->failure.get();
        const Batch b = std::move(*m_flight);
        m_flight.reset();
        if (!failure)
            return true;
        if (error)
            *error = *failure;
        if (statement) {
            // "COPY t, line 3, column v: ..." names the batch's row.
            static const QRegularExpression line(QStringLiteral("COPY [^,]*, line (\\d+)"));
            const QRegularExpressionMatch m = line.match(*failure);
            const std::size_t at = m.hasMatch() ? m.captured(1).toULongLong() : 0;
            *statement = Statement() + QStringLiteral(" -- ");
            if (at >= 1 && at <= b.rows.size())
                *statement += Rows(b.first + static_cast<std::int64_t>(at) - 1,
                                   b.first + static_cast<std::int64_t>(at) - 1) +
                              QStringLiteral(": ") + RowText(b.rows[at - 1]);
            else
                *statement += Rows(b.first, b.first + static_cast<std::int64_t>(b.rows.size()) - 1);
        }
        return false;
    }
    // One COPY of the text: nothing when it went in, else the server's text. A failure names
    // the batch's line, and the next batch starts clean.
    std::optional<QString> Copy(const QByteArray& copy, const std::string& text)
    {
        PGresult* r = PQexec(m_conn, copy.constData());
        // Data may only follow once the server has answered with PGRES_COPY_IN; any other status
        // means the COPY did not start, and its error text is the failure.
        const bool copying = PQresultStatus(r) == PGRES_COPY_IN;
        QString error = copying ? QString() : ResultText(r);
        PQclear(r);
        if (!copying)
            return error;
        const bool sent = PQputCopyData(m_conn, text.data(), static_cast<int>(text.size())) == 1;
        const QString notSent = sent ? QString() : QString::fromUtf8(PQerrorMessage(m_conn));
        // EndCopy stands first in the test so that the COPY is ended even if the data could not be
        // sent. The server's reason is preferred, and the send error serves when there is none.
        if (EndCopy(&error) && sent)
            return std::nullopt;
        if (error.isEmpty())
            error = notSent;
        return error;
    }
    // A row as a line of COPY's text form.
    static void Write(const std::vector<KQMigrationSent>& row, std::string* out)
    {
        // Columns are parted by tabs and the row closes with a newline. Raw tabs and newlines
        // inside a text are escaped, so they cannot be taken for either.
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0)
                out->push_back('\t');
            const KQMigrationSent& s = row[i];
            switch (s.form) {
            case KQMigrationSent::Null:
                // The unescaped \N is COPY's mark for NULL; an empty text writes nothing between
                // its tabs and so stays distinct from it.
                out->append("\\N");
                break;
            case KQMigrationSent::Bytes: {
                // bytea's hexadecimal input form, its backslash escaped for COPY.
                static constexpr char digits[] = "0123456789abcdef";
                const QByteArray& bytes = s.value.bytes();
                // Two backslashes reach the server and COPY reads them as one, which leaves bytea
                // the form \x. The bytes 4F 0A are written as \\x4f0a.
                out->append("\\\\x");
                for (const char c : bytes) {
                    // The cast to unsigned char matters where char is signed: a byte such as FF
                    // would otherwise shift to a negative index into digits.
                    out->push_back(digits[static_cast<unsigned char>(c) >> 4]);
                    out->push_back(digits[static_cast<unsigned char>(c) & 15]);
                }
                break;
            }
            case KQMigrationSent::Integer:
            case KQMigrationSent::Double: {
                // Written in place: the forms FormBytes gives, which need no escape.
                char text[32];
                const auto r = s.form == KQMigrationSent::Integer
                                   ? std::to_chars(text, text + sizeof text, s.integer)
                                   : std::to_chars(text, text + sizeof text, s.number);
                out->append(text, static_cast<std::size_t>(r.ptr - text));
                break;
            }
            case KQMigrationSent::Text:
                Escape(FormBytes(s), out);
                break;
            }
        }
        out->push_back('\n');
    }
    static void Escape(const QByteArray& bytes, std::string* out)
    {
        // Doubling the backslash also keeps a text that reads \N from arriving as NULL. Going byte
        // by byte is right for UTF-8, since the bytes of a multibyte character are 0x80 or above
        // and cannot equal one of the escaped characters.
        for (const char c : bytes) {
            switch (c) {
            case '\\':
                out->append("\\\\");
                break;
            case '\n':
                out->append("\\n");
                break;
            case '\r':
                out->append("\\r");
                break;
            case '\t':
                out->append("\\t");
                break;
            default:
                out->push_back(c);
            }
        }
    }
    static QString ResultText(const PGresult* r)
    {
        QString text = QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
        const QString context = QString::fromUtf8(PQresultErrorField(r, PG_DIAG_CONTEXT));
        if (!context.isEmpty())
            text += QStringLiteral(" (") + context + QLatin1Char(')');
        return text.isEmpty() ? QString::fromUtf8(PQresultErrorMessage(r)).trimmed() : text;
    }
    // Ends the running COPY; false with the server's text.
    bool EndCopy(QString* error)
    {
        if (PQputCopyEnd(m_conn, nullptr) != 1) {
            *error = QString::fromUtf8(PQerrorMessage(m_conn));
            return false;
        }
        bool ok = true;
        // libpq accepts no new command until PQgetResult has returned null, so the loop reads to
        // the end even after an error. The first error's text is kept, as later ones would
        // overwrite the cause.
        while (PGresult* r = PQgetResult(m_conn)) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK) {
                if (ok)
                    *error = ResultText(r);
                ok = false;
            }
            PQclear(r);
        }
        return ok;
    }
    // error may be null, for the rollbacks whose text nobody reads.
    bool Exec(const char* sql, QString* error)
    {
        PGresult* r = PQexec(m_conn, sql);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok && error)
            *error = ResultText(r);
        PQclear(r);
        return ok;
    }

    std::unique_ptr<KQNativeRead> m_session;
    PGconn* m_conn;
    std::vector<std::vector<KQMigrationSent>> m_pending;
    std::size_t m_bytes = 0;
    std::int64_t m_sent = 0;
    std::optional<Batch> m_flight;
    bool m_inTransaction = false;
};

// ---- MariaDB/MySQL: array binding through Connector/C ----------------------------------------

class MariaDbWriter final : public KQMigrationWriter
{
public:
    explicit MariaDbWriter(std::unique_ptr<KQNativeRead> session)
        : m_session(std::move(session)), m_db(static_cast<KQMariaDbRead*>(m_session.get())->Handle())
    {
    }
    ~MariaDbWriter() override
    {
        // The statement is closed while its connection still exists; m_session goes after this
        // body.
        if (m_statement)
            mysql_stmt_close(m_statement);
        if (m_inTransaction)
            mysql_query(m_db, "ROLLBACK");
    }

    bool Begin(bool clear, std::int64_t* cleared, QString* error, QString* statement) override
    {
        *cleared = 0;
        // Values the columns cannot take are refused, never cut or clamped with a warning.
        const char* strict = "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), "
                             "'STRICT_ALL_TABLES')";
        // NULLIF turns an empty mode into NULL, which CONCAT_WS skips, so the result has no
        // leading comma: an empty mode becomes STRICT_ALL_TABLES, and any other keeps its settings
        // with that one added.
        for (const char* sql : {strict, "START TRANSACTION"})
            if (!Query(QString::fromLatin1(sql), error, statement))
                return false;
        m_inTransaction = true;
        if (clear) {
            if (!Query(QStringLiteral("DELETE FROM %1").arg(m_rowsTable), error, statement))
                return false;
            *cleared = static_cast<std::int64_t>(mysql_affected_rows(m_db));
        }
        // The statement is prepared once for the whole table; later batches rebind it with their
        // own arrays and sizes.
        m_statement = mysql_stmt_init(m_db);
        const QByteArray sql = Statement().toUtf8();
        if (!m_statement || mysql_stmt_prepare(m_statement, sql.constData(), sql.size()) != 0) {
            *error = m_statement ? QString::fromUtf8(mysql_stmt_error(m_statement))
                                 : QString::fromUtf8(mysql_error(m_db));
            *statement = Statement();
            return false;
        }
        // Null stands for a column whose type in the batch is still open; the first value that is
        // not NULL settles it in Add.
        m_types.assign(m_columns.size(), KQMigrationSent::Null);
        return true;
    }
    bool Add(const std::vector<KQMigrationSent>& row, QString* error, QString* statement) override
    {
        // A batch binds a column as one type: a row that would change it starts the next.
        for (std::size_t i = 0; i < row.size() && i < m_types.size(); ++i)
            if (row[i].form != KQMigrationSent::Null && m_types[i] != KQMigrationSent::Null &&
                row[i].form != m_types[i] && !Flush(error, statement))
                return false;
        // This comes after the type check above, because a Flush there sets the types back to Null
        // and the new row has to settle them again. A NULL leaves the type alone, as it fits any.
        for (std::size_t i = 0; i < row.size() && i < m_types.size(); ++i) {
            if (row[i].form != KQMigrationSent::Null)
                m_types[i] = row[i].form;
            m_bytes += static_cast<std::size_t>(row[i].value.text().size() + row[i].value.bytes().size());
        }
        m_pending.push_back(row);
        // That makes 1000 rows or 1 MiB. Integers and doubles add nothing to the size, so a batch
        // of numbers is ended by its row count.
        if (m_pending.size() >= kBatchRows / 5 || m_bytes >= kBatchBytes / 4)
            return Flush(error, statement);
        return true;
    }
    // Binds the pending rows column by column as arrays and runs the INSERT once for all of them.
    // A row must have a form for each column. Success or not, the batch is dropped and the types
    // are open again at the end, so a failed batch is not sent twice.
    bool Flush(QString* error, QString* statement) override
    {
        if (m_pending.empty())
            return true;
        const std::size_t n = m_pending.size();
        const std::size_t columns = m_types.size();
        // The binds point into the vectors declared here, so these live outside the loop and keep
        // their sizes until the execute is over.
        std::vector<MYSQL_BIND> binds(columns);
        std::vector<std::vector<QByteArray>> data(columns);
        std::vector<std::vector<char*>> pointers(columns);
        std::vector<std::vector<unsigned long>> lengths(columns);
        std::vector<std::vector<char>> indicators(columns);
        std::vector<std::vector<long long>> integers(columns);
        std::vector<std::vector<double>> doubles(columns);
        for (std::size_t c = 0; c < columns; ++c) {
            MYSQL_BIND& b = binds[c];
            std::memset(&b, 0, sizeof b);
            indicators[c].assign(n, STMT_INDICATOR_NONE);
            const KQMigrationSent::Form type = m_types[c];
            // Numbers lie side by side in one buffer, while texts and bytes need an array of
            // pointers with an array of lengths. A column that is NULL in the whole batch takes
            // the text branch with null pointers.
            if (type == KQMigrationSent::Integer) {
                integers[c].assign(n, 0);
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = integers[c].data();
            } else if (type == KQMigrationSent::Double) {
                doubles[c].assign(n, 0);
                b.buffer_type = MYSQL_TYPE_DOUBLE;
                b.buffer = doubles[c].data();
            } else {
                data[c].resize(n);
                pointers[c].assign(n, nullptr);
                lengths[c].assign(n, 0);
                b.buffer_type = type == KQMigrationSent::Bytes ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
                b.buffer = pointers[c].data();
                b.length = lengths[c].data();
            }
            b.u.indicator = indicators[c].data();
            for (std::size_t r = 0; r < n; ++r) {
                const KQMigrationSent& s = m_pending[r][c];
                if (s.form == KQMigrationSent::Null) {
                    // The indicator alone makes the value NULL; the slot in the buffer keeps its
                    // initial 0 or null pointer.
                    indicators[c][r] = STMT_INDICATOR_NULL;
                } else if (type == KQMigrationSent::Integer) {
                    integers[c][r] = s.integer;
                } else if (type == KQMigrationSent::Double) {
                    doubles[c][r] = s.number;
                } else {
                    data[c][r] = FormBytes(s);
                    // An empty value still needs a buffer.
                    static char empty = 0;
                    // The pointer refers to the bytes held in data, not to the temporary that
                    // FormBytes returned. The static byte gives an empty value an address with the
                    // length 0.
                    pointers[c][r] = data[c][r].isEmpty() ? &empty : data[c][r].data();
                    lengths[c][r] = static_cast<unsigned long>(data[c][r].size());
                }
            }
        }
        unsigned int size = static_cast<unsigned int>(n);
        // The array size is set anew for each batch, because the last one is usually shorter. The
        // && chain stops at the first failing call, whose message is read below.
        bool ok = mysql_stmt_attr_set(m_statement, STMT_ATTR_ARRAY_SIZE, &size) == 0 &&
                  mysql_stmt_bind_param(m_statement, binds.data()) == 0 &&
                  mysql_stmt_execute(m_statement) == 0;
        if (!ok)
            *error = QString::fromUtf8(mysql_stmt_error(m_statement));
        else
            ok = Warnings(error);
        if (!ok) {
            // "... at row 3" names the batch's row.
            static const QRegularExpression at(QStringLiteral("at row (\\d+)"));
            const QRegularExpressionMatch m = at.match(*error);
            // The server counts rows from 1 within the batch: with 1000 rows sent before, "at row
            // 3" is row 1003. A message without a row number gives the batch's range.
            const std::size_t row = m.hasMatch() ? m.captured(1).toULongLong() : 0;
            *statement = Statement() + QStringLiteral(" -- ");
            if (row >= 1 && row <= n)
                *statement += Rows(m_sent + static_cast<std::int64_t>(row),
                                   m_sent + static_cast<std::int64_t>(row)) +
                              QStringLiteral(": ") + RowText(m_pending[row - 1]);
            else
                *statement += Rows(m_sent + 1, m_sent + static_cast<std::int64_t>(n));
        }
        // This has to follow the message above, which counts from the rows sent before this batch.
        m_sent += static_cast<std::int64_t>(n);
        m_pending.clear();
        m_bytes = 0;
        std::fill(m_types.begin(), m_types.end(), KQMigrationSent::Null);
        return ok;
    }
    bool OwnsTransaction() const override { return true; }
    // Rows still pending are not sent here, so Flush must have been called before.
    bool Commit(QString* error) override
    {
        m_inTransaction = false;
        QString statement;
        return Query(QStringLiteral("COMMIT"), error, &statement);
    }
    KQRollback Rollback() override
    {
        if (!m_inTransaction)
            return KQRollback::NoTransaction;
        m_inTransaction = false;
        if (mysql_query(m_db, "ROLLBACK") != 0)
            return KQRollback::Failed;
        // A table without transactions keeps what it was given (warning 1196).
        bool kept = false;
        // SHOW WARNINGS reports on the statement before it, so it has to come straight after the
        // ROLLBACK. A table whose engine has no transactions makes the answer NotUndone, although
        // the ROLLBACK itself succeeded.
        if (mysql_warning_count(m_db) > 0 && mysql_query(m_db, "SHOW WARNINGS") == 0)
            if (MYSQL_RES* res = mysql_store_result(m_db)) {
                while (MYSQL_ROW row = mysql_fetch_row(res))
                    kept = kept || (row[1] && std::strcmp(row[1], "1196") == 0);
                mysql_free_result(res);
            }
        return kept ? KQRollback::NotUndone : KQRollback::Undone;
    }
    QString Statement() const override { return InsertText(false); }
    QString RouteName() const override
    {
        return QStringLiteral("MariaDB array binding through Connector/C");
    }

private:
    bool Query(const QString& sql, QString* error, QString* statement)
    {
        const QByteArray text = sql.toUtf8();
        if (mysql_real_query(m_db, text.constData(), static_cast<unsigned long>(text.size())) == 0)
            return true;
        *error = QString::fromUtf8(mysql_error(m_db));
        *statement = sql;
        return false;
    }
    // The warnings of the last statement that are more than notes, as a failure.
    bool Warnings(QString* error)
    {
        if (mysql_warning_count(m_db) == 0)
            return true;
        if (mysql_query(m_db, "SHOW WARNINGS") != 0)
            return true;
        MYSQL_RES* res = mysql_store_result(m_db);
        if (!res)
            return true;
        QStringList texts;
        // The columns of SHOW WARNINGS are the level, the code and the message. Levels other than
        // Note are gathered, so a value the server accepted with a warning still fails the batch.
        while (MYSQL_ROW row = mysql_fetch_row(res))
            if (row[0] && std::strcmp(row[0], "Note") != 0)
                texts << QString::fromUtf8(row[2] ? row[2] : "");
        mysql_free_result(res);
        if (texts.isEmpty())
            return true;
        *error = texts.join(QStringLiteral(" "));
        return false;
    }

    std::unique_ptr<KQNativeRead> m_session;
    MYSQL* m_db;
    MYSQL_STMT* m_statement = nullptr;
    std::vector<KQMigrationSent::Form> m_types;
    std::vector<std::vector<KQMigrationSent>> m_pending;
    std::size_t m_bytes = 0;
    std::int64_t m_sent = 0;
    bool m_inTransaction = false;
};

// ---- SQLite: its own library, one transaction ------------------------------------------------

class SqliteWriter final : public KQMigrationWriter
{
public:
    // Takes over the open connection; the destructor closes it after finalizing the statement and
    // rolling back.
    SqliteWriter(sqlite3* db) : m_db(db) {}
    ~SqliteWriter() override
    {
        if (m_statement)
            sqlite3_finalize(m_statement);
        if (m_inTransaction)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(m_db);
    }

    bool Begin(bool clear, std::int64_t* cleared, QString* error, QString* statement) override
    {
        *cleared = 0;
        // IMMEDIATE takes the write lock at once, so a file that is in use shows here, before any
        // row is read or deleted, and not at the first INSERT.
        if (!Exec(QStringLiteral("BEGIN IMMEDIATE"), error, statement))
            return false;
        m_inTransaction = true;
        if (clear) {
            if (!Exec(QStringLiteral("DELETE FROM %1").arg(m_rowsTable), error, statement))
                return false;
            *cleared = sqlite3_changes64(m_db);
        }
        const QByteArray sql = Statement().toUtf8();
        if (sqlite3_prepare_v2(m_db, sql.constData(), static_cast<int>(sql.size()), &m_statement,
                               nullptr) != SQLITE_OK) {
            *error = QString::fromUtf8(sqlite3_errmsg(m_db));
            *statement = Statement();
            return false;
        }
        return true;
    }
    bool Add(const std::vector<KQMigrationSent>& row, QString* error, QString* statement) override
    {
        for (std::size_t i = 0; i < row.size(); ++i) {
            const KQMigrationSent& s = row[i];
            // SQLite counts its parameters from 1.
            const int at = static_cast<int>(i) + 1;
            switch (s.form) {
            case KQMigrationSent::Null:
                sqlite3_bind_null(m_statement, at);
                break;
            case KQMigrationSent::Integer:
                sqlite3_bind_int64(m_statement, at, s.integer);
                break;
            case KQMigrationSent::Double:
                sqlite3_bind_double(m_statement, at, s.number);
                break;
            case KQMigrationSent::Bytes: {
                const QByteArray& b = s.value.bytes();
                sqlite3_bind_blob64(m_statement, at, b.constData(), static_cast<sqlite3_uint64>(b.size()),
                                    SQLITE_TRANSIENT);
                break;
            }
            case KQMigrationSent::Text: {
                const QByteArray t = KQToUtf8Bytes(s.value.text());
                // SQLITE_TRANSIENT makes SQLite copy the bytes, which it must do because t is gone
                // before the step below runs.
                sqlite3_bind_text64(m_statement, at, t.constData(), static_cast<sqlite3_uint64>(t.size()),
                                    SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            }
        }
        const int rc = sqlite3_step(m_statement);
        // The statement must be reset before the next row can be bound. After a failed step the
        // reset reports the same error, so the message read below still fits.
        sqlite3_reset(m_statement);
        ++m_rows;
        if (rc == SQLITE_DONE)
            return true;
        *error = QString::fromUtf8(sqlite3_errmsg(m_db));
        *statement = Statement() + QStringLiteral(" -- ") + Rows(m_rows, m_rows) +
                     QStringLiteral(": ") + RowText(row);
        return false;
    }
    bool Flush(QString*, QString*) override { return true; }
    bool OwnsTransaction() const override { return true; }
    bool Commit(QString* error) override
    {
        // With m_statement back to null the destructor does not finalize it a second time, and no
        // row can be added until a new Begin prepares it.
        if (m_statement) {
            sqlite3_finalize(m_statement);
            m_statement = nullptr;
        }
        QString statement;
        m_inTransaction = false;
        return Exec(QStringLiteral("COMMIT"), error, &statement);
    }
    KQRollback Rollback() override
    {
        if (m_statement) {
            sqlite3_finalize(m_statement);
            m_statement = nullptr;
        }
        if (!m_inTransaction)
            return KQRollback::NoTransaction;
        m_inTransaction = false;
        return sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK
                   ? KQRollback::Undone
                   : KQRollback::Failed;
    }
    QString Statement() const override { return InsertText(false); }
    QString RouteName() const override { return QStringLiteral("SQLite's own library"); }

private:
    bool Exec(const QString& sql, QString* error, QString* statement)
    {
        char* message = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK)
            return true;
        *error = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
        // The message was allocated by SQLite, so it is freed with sqlite3_free once copied; null
        // is accepted there.
        sqlite3_free(message);
        *statement = sql;
        return false;
    }

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
    std::int64_t m_rows = 0;
    bool m_inTransaction = false;
};

// The first value of a query on the ODBC connection; empty when it fails.
QString FirstText(KQConnection* c, const QString& sql)
{
    // An exception and a failed query both end in an empty text, so the caller cannot tell them
    // from an empty value.
    try {
        odbc::Statement st(*c->Database());
        std::optional<QString> out;
        if (odbc::Succeeded(KQQueryFirstText(st, sql, &out)) && out)
            return *out;
    } catch (const std::exception&) {
    }
    return {};
}

std::unique_ptr<KQMigrationWriter> OpenSqlite(KQConnection* target, KQConnection* source,
                                              QString* whyNot)
{
    QString file;
    int busyTimeout = 0;
    if (!KQSqliteConnectionFile(target, &file, &busyTimeout, whyNot))
        return nullptr;
    if (source && source->m_dbType == KQ_DB_SQLITE) {
        // Its read would hold the file the writes need.
        QString sourceFile;
        int unused = 0;
        QString why;
        // A source whose file cannot be found out is treated as the same file, to be on the
        // cautious side. The canonical paths resolve links and relative parts, so two spellings of
        // one file compare equal.
        if (source == target || !KQSqliteConnectionFile(source, &sourceFile, &unused, &why) ||
            QFileInfo(sourceFile).canonicalFilePath() == QFileInfo(file).canonicalFilePath()) {
            *whyNot = QStringLiteral("the source is read from the same file");
            return nullptr;
        }
    }
    // The driver's foreign key setting holds for these writes too.
    const QString foreignKeys = FirstText(target, QStringLiteral("PRAGMA foreign_keys"));
    sqlite3* db = nullptr;
    // Without the create flag a missing file is an error; otherwise a new empty database would be
    // made in its place.
    const int rc = sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        *whyNot = QStringLiteral("the file '%1' cannot be opened: %2")
                      .arg(file, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
        // A failed open can still leave a handle, which has to be closed; closing null does
        // nothing.
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, busyTimeout);
    const QByteArray pragma = QByteArrayLiteral("PRAGMA foreign_keys = ") +
                              (foreignKeys == QLatin1String("1") ? "ON" : "OFF");
    sqlite3_exec(db, pragma.constData(), nullptr, nullptr, nullptr);
    return std::make_unique<SqliteWriter>(db);
}

} // namespace

KQMigrationWriter::~KQMigrationWriter() = default;

// Must come before Begin, which builds its statements from these names. Rows are inserted into
// m_table and deleted from m_rowsTable, which are the same unless rowsName is given. The catalog
// keeps pointers, so the columns must live as long as rows are added.
void KQMigrationWriter::SetTable(const QString& qualifiedName, const QStringList& quotedColumns,
                                 const std::vector<const KQOrigColumn*>& columns, bool overriding,
                                 const QString& rowsName)
{
    m_table = qualifiedName;
    m_rowsTable = rowsName.isEmpty() ? qualifiedName : rowsName;
    m_columns = quotedColumns;
    m_catalog = columns;
    m_overriding = overriding;
}

// Two columns a and b of t give INSERT INTO t ( a, b ) VALUES (?, ?). OVERRIDING SYSTEM VALUE lets
// explicit values into identity columns that are generated always; the MariaDB and SQLite writers
// pass false, as their SQL has no such clause.
QString KQMigrationWriter::InsertText(bool overriding) const
{
    QStringList markers;
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        markers << QStringLiteral("?");
    return QStringLiteral("INSERT INTO %1 ( %2 ) %3VALUES (%4)")
        .arg(m_table, m_columns.join(QStringLiteral(", ")),
             overriding ? QStringLiteral("OVERRIDING SYSTEM VALUE ") : QString(),
             markers.join(QStringLiteral(", ")));
}

// For error messages, not for running again: texts are neither quoted nor escaped, so the text
// NULL looks the same as a missing value.
QString KQMigrationWriter::RowText(const std::vector<KQMigrationSent>& row)
{
    QStringList shown;
    for (const KQMigrationSent& s : row)
        switch (s.form) {
        case KQMigrationSent::Null:
            shown << QStringLiteral("NULL");
            break;
        case KQMigrationSent::Bytes:
            shown << QString::fromLatin1(s.value.bytes().toHex().toUpper());
            break;
        case KQMigrationSent::Integer:
            shown << QString::number(s.integer);
            break;
        case KQMigrationSent::Double:
            shown << NumberText(s.number);
            break;
        case KQMigrationSent::Text:
            shown << s.value.text();
            break;
        }
    return shown.join(QStringLiteral(", "));
}

std::unique_ptr<KQMigrationWriter> KQMigrationWriter::OpenBulk(KQConnection* target,
                                                               KQConnection* source,
                                                               QString* whyNot)
{
    // When no bulk route fits, the result is null and *whyNot says why; nothing has been written
    // by then.
    if (!target || !target->Database()) {
        *whyNot = QStringLiteral("the target is not open");
        return nullptr;
    }
    if (target->m_dbType == KQ_DB_SQLITE)
        return OpenSqlite(target, source, whyNot);
    if (target->m_dbType != KQ_DB_POSTGRESQL && target->m_dbType != KQ_DB_MYSQL) {
        *whyNot = QStringLiteral("no client library of this DBMS");
        return nullptr;
    }
    // A session of its own, opened where the driver connects, with the data source's own
    // commands run and in UTC, as the comparison's reads open theirs.
    std::unique_ptr<KQNativeRead> session = KQNativeRead::Open(target, whyNot);
    if (!session)
        return nullptr;
    // The writers cast the session to the reader class of their DBMS, so this choice must match
    // the type of the target it was opened for.
    if (target->m_dbType == KQ_DB_POSTGRESQL)
        return std::make_unique<PgCopyWriter>(std::move(session));
    return std::make_unique<MariaDbWriter>(std::move(session));
}

std::unique_ptr<KQMigrationWriter> KQMigrationWriter::OpenRows(KQConnection* target,
                                                               KQLongOperationContext* context)
{
    return std::make_unique<RowsWriter>(target, context);
}
