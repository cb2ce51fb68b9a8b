/*
 * Builds the SQL, sample data and surroundings that the database tests run on. A dialect picked by
 * DBMS name supplies column types and literals, which tests splice into statements and run through
 * Exec or ExecQuiet. Parameter lists are derived from what TestDatabases() returns, so an absent
 * DBMS yields fewer cases, not a failure. Two classes work by lifetime: one points ODBCINI at its
 * own file until destroyed, the other holds a store context over a temporary workspace.
 */
#include "dbtestutil.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <chrono>
#include <thread>

namespace kqtest {

QString Dialect::hexLiteral(const QByteArray& bytes) const
{
    const QString hex = QString::fromLatin1(bytes.toHex().toUpper());
    // The bytes 01 AB become '\x01AB'::bytea here and X'01AB' for the others.
    if (dbms == "PostgreSQL")
        return QStringLiteral("'\\x") + hex + QStringLiteral("'::bytea");
    return QStringLiteral("X'") + hex + QStringLiteral("'");
}

QString Dialect::quote(const QString& name) const
{
    // MariaDB takes double quotes as string delimiters unless ANSI_QUOTES is set. The name is
    // wrapped as it stands, so it must not contain the quoting character.
    if (dbms == "MariaDB")
        return QLatin1Char('`') + name + QLatin1Char('`');
    return QLatin1Char('"') + name + QLatin1Char('"');
}

Dialect DialectFor(const std::string& dbms)
{
    if (dbms == "PostgreSQL")
        return {dbms, QStringLiteral("TEXT"), QStringLiteral("BYTEA"), QStringLiteral("NUMERIC"),
                QStringLiteral("TIMESTAMP")};
    if (dbms == "MariaDB")
        return {dbms, QStringLiteral("LONGTEXT"), QStringLiteral("LONGBLOB"),
                QStringLiteral("DECIMAL(40,8)"), QStringLiteral("DATETIME")};
    // SQLite has no exact numeric: a NUMERIC column turns 31 digits into a REAL on insert.
    return {dbms, QStringLiteral("TEXT"), QStringLiteral("BLOB"), QStringLiteral("TEXT"),
            QStringLiteral("TIMESTAMP")};
}

QString LongStatement(const std::string& dbms)
{
    if (dbms == "PostgreSQL")
        return QStringLiteral("SELECT pg_sleep(30) AS z");
    if (dbms == "MariaDB")
        return QStringLiteral("SELECT SLEEP(30) AS z");
    return QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE "
                          "x < 1000000000) SELECT count(*) AS z FROM c");
}

void Exec(const odbc::Connection& c, const QString& sql)
{
    odbc::Statement st(c);
    ASSERT_TRUE(st.ok()) << st.error(st.allocResult()).what();
    const SQLRETURN rc = st.execDirect(sql);
    // ODBC 3 drivers answer SQL_NO_DATA when an UPDATE or DELETE touches no row, which counts as
    // success. A failed ASSERT leaves only this function; the calling test runs on unless it
    // checks for the failure.
    ASSERT_TRUE(odbc::Succeeded(rc) || rc == SQL_NO_DATA)
        << st.error(rc, sql.left(300)).what();
}

void ExecQuiet(const odbc::Connection& c, const QString& sql)
{
    odbc::Statement st(c);
    st.execDirect(sql);
}

std::vector<TextPath> TextPaths()
{
    std::vector<TextPath> paths;
    for (const TestDbms& d : TestDatabases()) {
        // The first initializer fills the TestDbms base, the other two the fields of TextPath.
        paths.push_back({d, false, d.name + "_Wide"});
        if (d.name != "PostgreSQL")
            paths.push_back({d, true, d.name + "_Utf8"});
    }
    return paths;
}

QString LongText(int n)
{
    QString s;
    s.reserve(n + 2);
    const char32_t pieces[] = {U'a', U'b', U'\u00e9', U'\u4e2d', U'\U0001F600', U'z', U'\U00010348', U'9'};
    int i = 0;
    while (s.size() < n) {
        const char32_t c = pieces[i++ % 8];
        // n counts UTF-16 units, and a non-BMP character takes two. If only one unit is left, an
        // 'x' fills it, so the size is exactly n: LongText(5) gives four BMP characters, then 'x'
        // in place of the emoji.
        if (c > 0xFFFF && s.size() + 2 > n) {
            s += QLatin1Char('x');
            continue;
        }
        s += QString::fromUcs4(&c, 1);
    }
    return s;
}

QByteArray LongBytes(int n)
{
    QByteArray b(n, '\0');
    // i * 7 alone would repeat every 256 bytes. The i / 251 term shifts the pattern, so a lost or
    // swapped block shows: byte 0 is 0, byte 256 is 1.
    for (int i = 0; i < n; ++i)
        b[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return b;
}

} // namespace kqtest

namespace kqtest {

SettingsPlace::SettingsPlace() : m_dir(ProcessTempDir() + QStringLiteral("/place-XXXXXX"))
{
    m_workspace = std::make_unique<KQWorkspace>(m_dir.path(), QStringLiteral("Conn"));
    KQStoreContext c;
    c.productTitle = QStringLiteral("VYM: Tidewell 4.0");
    c.productVersion = QStringLiteral("4.0");
    c.build = QStringLiteral("4.0.27956");
    c.appSettingsFolder = m_dir.path() + QStringLiteral("/app/");
    // The lambda keeps a plain pointer. Members are destroyed in reverse order, so the scope goes
    // before the workspace, and the folder last; keep their declaration order.
    KQWorkspace* ws = m_workspace.get();
    c.currentWorkspace = [ws] { return ws; };
    m_scope = std::make_unique<KQStoreContextScope>(c);
}

PrivateDataSources::PrivateDataSources() : m_previous(qgetenv("ODBCINI"))
{
    static std::atomic<int> serial{0};
    m_file = ProcessTempDir() + QStringLiteral("/odbc-%1.ini").arg(++serial);
    // The shared file may be rewritten by another test this moment: read until it holds the
    // test data sources.
    for (int attempt = 0; attempt < 50 && !m_ok; ++attempt) {
        QFile in(QString::fromLocal8Bit(m_previous));
        if (!in.open(QIODevice::ReadOnly))
            break;
        const QString text = QString::fromUtf8(in.readAll());
        // One missing section header clears the flag again; the loop then sleeps 20 ms and
        // rereads, for about a second over 50 tries.
        m_ok = true;
        for (const TestDbms& d : TestDatabases())
            m_ok = m_ok &&
                   text.contains(QStringLiteral("[%1]").arg(QString::fromStdString(d.leftDsn))) &&
                   text.contains(QStringLiteral("[%1]").arg(QString::fromStdString(d.rightDsn)));
        if (m_ok)
            m_lines = text.split(QLatin1Char('\n'));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!m_ok)
        return;
    QFile out(m_file);
    m_ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           out.write(m_lines.join(QLatin1Char('\n')).toUtf8()) >= 0;
    // Closing flushes the text to disk before ODBCINI names the file.
    out.close();
    if (m_ok)
        qputenv("ODBCINI", m_file.toLocal8Bit());
}

PrivateDataSources::~PrivateDataSources()
{
    qputenv("ODBCINI", m_previous);
    QFile::remove(m_file);
}

bool PrivateDataSources::Add(const QString& name, const QString& base,
                             const QStringList& attributes)
{
    if (!m_ok)
        return false;
    auto key = [](const QString& line) { return line.section(QLatin1Char('='), 0, 0).trimmed(); };
    QStringList keys;
    for (const QString& a : attributes)
        keys << key(a).toLower();
    QStringList section{QStringLiteral("[%1]").arg(name)};
    const QString header = QStringLiteral("[%1]").arg(base);
    bool inBase = false;
    bool found = false;
    for (const QString& line : std::as_const(m_lines)) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('['))) {
            inBase = t == header;
            found = found || inBase;
            continue;
        }
        // Keys compare without case or surrounding spaces: the attribute "database=b" drops the
        // base's "Database = a".
        if (inBase && t.contains(QLatin1Char('=')) && !keys.contains(key(t).toLower()))
            section << t;
    }
    if (!found)
        return false;
    section << attributes << QString();
    // Kept in memory too, so a later Add writes this section again and can use it as its base.
    m_lines << QString() << section;
    QFile out(m_file);
    const bool written = out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         out.write(m_lines.join(QLatin1Char('\n')).toUtf8()) >= 0;
    return written;
}

std::vector<DbmsPair> DbmsPairs(const std::vector<std::pair<const char*, const char*>>& wanted)
{
    std::vector<DbmsPair> pairs;
    const auto& all = TestDatabases();
    // The pointers refer into the list held by `all`; push_back copies the entries, so the pairs
    // do not depend on it.
    auto find = [&](const char* n) -> const TestDbms* {
        for (const TestDbms& d : all)
            if (d.name == n)
                return &d;
        return nullptr;
    };
    for (const auto& [l, r] : wanted)
        if (const TestDbms* a = find(l))
            if (const TestDbms* b = find(r))
                pairs.push_back({std::string(l) + "_" + r, *a, *b});
    return pairs;
}

} // namespace kqtest
