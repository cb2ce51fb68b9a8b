#include "dbaccess/connection.h"

#include "core/appcontext.h"
#include "core/programinfo.h"
#include "core/settings/settings.h"
#include "dbaccess/connectionsettingnames.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/rows/pgconsole.h"
#include "dbaccess/texthelpers.h"
#include "platform/messagebox.h"
#include "platform/odbcinstaller.h"
#include "platform/wintypes.h"

#include <QFileInfo>

namespace {

QByteArray U8(const QString& s)
{
    return s.toUtf8();
}

void TraceInfoLabel(const QString& dsn, const char* label)
{
    KQTrace("Get Info - DSN '%s' - %s\n", U8(dsn).constData(), label);
}

} // namespace

QString KQSupportAddress()
{
    return QStringLiteral("https://support.tidewell.example/odbc-drivers");
}

KQDelimiters KQChooseDelimiters(int useDelimiters, int useDbDelimiters, int startCode, int endCode,
                                const QString& quote)
{
    if (useDelimiters == 0)
        return {};
    if (useDbDelimiters != 0)
        return {quote, quote};
    const char start = static_cast<char>(startCode & 0xFF);
    const char end = static_cast<char>(endCode & 0xFF);
    return {QString(QLatin1Char(start ? start : '[')), QString(QLatin1Char(end ? end : ']'))};
}

KQDelimiters KQReadDelimiters(const QString& dsn, const QString& quote)
{
    const int use = KQGetConSettingInt(dsn, kqcon::kUseDelimiters, kqcon::kDefaultUseDelimiters, 1);
    const int useDb =
        KQGetConSettingInt(dsn, kqcon::kUseDbDelimiters, kqcon::kDefaultUseDbDelimiters, 1);
    int start = kqcon::kDefaultStartDelimiter;
    int end = kqcon::kDefaultEndDelimiter;
    if (use != 0 && useDb == 0) {
        start = KQGetConSettingInt(dsn, kqcon::kStartDelimiter, kqcon::kDefaultStartDelimiter, 1);
        end = KQGetConSettingInt(dsn, kqcon::kEndDelimiter, kqcon::kDefaultEndDelimiter, 1);
    }
    return KQChooseDelimiters(use, useDb, start, end, quote);
}

QString KQFormatOdbcErrorText(const QString& sqlState, const QString& message)
{
    // Drop only the leading "[component]" groups (blanks between groups too); a "]" in the
    // message body stays.
    qsizetype pos = 0;
    qsizetype bodyStart = 0;
    for (;;) {
        qsizetype p = pos;
        while (p < message.size() && message.at(p) == QLatin1Char(' ') && pos > 0)
            ++p;
        if (p >= message.size() || message.at(p) != QLatin1Char('['))
            break;
        const qsizetype close = message.indexOf(QLatin1Char(']'), p + 1);
        if (close < 0)
            break;
        pos = close + 1;
        bodyStart = pos;
    }
    return QStringLiteral("[%1] %2").arg(sqlState, message.mid(bodyStart));
}

int KQConnectTimeout(const QString& dsn)
{
    const int seconds =
        KQGetConSettingInt(dsn, kqcon::kConnectTimeout, kqcon::kDefaultConnectTimeout, 0);
    return seconds >= 1 ? seconds : kqcon::kDefaultConnectTimeout;
}

QString KQBuildConnectString(const QString& dsn, const QString& driverLibrary,
                             const QString& characterSet, int connectTimeout)
{
    // A name that could end the attribute goes between braces (which the names a connection
    // accepts never hold closing ones); others stay plain, since psqlODBC looks a braced name
    // up with its braces.
    const bool braces =
        dsn.contains(QLatin1Char(';')) || dsn.contains(QLatin1Char('{')) || dsn != dsn.trimmed();
    QString s =
        braces ? QStringLiteral("DSN={") + dsn + QLatin1Char('}') : QStringLiteral("DSN=") + dsn;
    const QString base = QFileInfo(driverLibrary).fileName();
    if (base == QLatin1String("libsqlite3odbc.so") || base == QLatin1String("sqlite3odbc.so"))
        s += QStringLiteral(";StepAPI=1");
    else if (base == QLatin1String("psqlodbcw.so") || base == QLatin1String("psqlodbca.so"))
        // Statements with bound values go to the server in one round trip, with the values
        // written by the driver (a statement prepared on the server takes two: measured, the
        // copy of 14,000 rows took 1.7 times as long as the same statements sent as text).
        s += QStringLiteral(";UseDeclareFetch=1;Fetch=1000;UseServerSidePrepare=0");
    else if (base == QLatin1String("libmaodbc.so") || base == QLatin1String("maodbc.so")) {
        // Added to the data source's own options: an UPDATE answers the rows it found, not only
        // those whose values changed (bit 2), and forward-only results stream from the server
        // instead of being held whole in the client (bit 1048576, MariaDB Connector/ODBC 3.1.17
        // and later; earlier versions ignore it). Only the long reads ask for forward-only
        // cursors (odbc::Cursor); every other statement keeps the driver's cached result.
        // The data source's multi-statement bit (67108864) is taken off: the server then
        // refuses a text of several statements before it runs any of them, so that a
        // statement the program sends (a record of a command file, a piece of a script) runs
        // as exactly one.
        QString option;
        KQReadDataSourceValue(KQDsnScope::Both, dsn, QStringLiteral("OPTION"), &option);
        bool ok = false;
        const qulonglong value = option.trimmed().toULongLong(&ok);
        s += QStringLiteral(";OPTION=%1")
                 .arg(((ok ? value : 0) & ~qulonglong(kMariaDbMultiStatements)) | 2 | 1048576);
        // Texts are then read as UTF-8, and whole: a data source's utf8 (utf8mb3) holds no
        // character beyond U+FFFF, which the server would send as '?'.
        if (KQDriverCharacterSet(characterSet) != characterSet)
            s += QStringLiteral(";CHARSET=utf8mb4");
        // The driver waits for the server's greeting as long as CONN_TIMEOUT says (without
        // end when it is 0), whatever the login timeout.
        QString own;
        KQReadDataSourceValue(KQDsnScope::Both, dsn, QStringLiteral("CONN_TIMEOUT"), &own);
        if (connectTimeout > 0 && own.trimmed().toInt() <= 0)
            s += QStringLiteral(";CONN_TIMEOUT=%1").arg(connectTimeout);
    }
    return s;
}

QString KQDriverCharacterSet(const QString& characterSet)
{
    const QString name = characterSet.trimmed().toLower();
    return name.isEmpty() || name == QLatin1String("utf8") || name == QLatin1String("utf8mb3")
               ? QStringLiteral("utf8mb4")
               : characterSet;
}

QString KQDataSourceDriverLibrary(const QString& dsn)
{
    QString driver;
    KQReadDataSourceValue(KQDsnScope::Both, dsn, QStringLiteral("Driver"), &driver);
    if (driver.isEmpty() || driver.contains(QLatin1Char('/')))
        return driver;
    QString library;
    KQReadOdbcDriverValue(driver, QStringLiteral("Driver"), &library);
    return library.isEmpty() ? driver : library;
}

KQConnection::KQConnection() : m_database(std::make_unique<odbc::Connection>()) {}

KQConnection::~KQConnection()
{
    m_consoleSession.reset();
    m_consoleConnection.reset();
    if (m_connectionLost) {
        // The handle may still be in use where the failure happened: leave it alone.
        (void)m_database.release();
    } else if (m_database) {
        m_database->disconnect();
    }
    Reset();
}

int KQConnection::IsOpen() const
{
    return m_database && m_database->isConnected() ? 1 : 0;
}

void KQConnection::Close()
{
    // A connection given up as lost is let go too: the run that lost it has ended, and nothing
    // else uses its handles. The object can be opened again afterwards.
    m_consoleSession.reset();
    m_consoleConnection.reset();
    m_consoleTransactionOpen = false;
    if (m_database)
        m_database->disconnect();
    m_connectionLost = 0;
    m_connectString.clear();
    m_openString.clear();
    m_reopenError.clear();
    Reset();
}

void KQConnection::Reset()
{
    m_typeInfo.clear();
    m_catalog.clear();
    m_owner.clear();
    m_openedOwner.clear();
    m_databaseName.clear();
    m_dbmsName.clear();
    m_serverName.clear();
    m_dataSourceName.clear();
    m_displayName.clear();
    m_dbType = KQ_DB_OTHER;
    m_navigatorItem = nullptr;
    m_defaultIsolation = 0;
    m_canTransact = 0;
    m_inTransaction = 0;
    m_useDbTransaction = 0;
    m_backslashEscapes = 0;
    m_ansiQuotes = 0;
    m_standardStrings = 1;
}

int KQConnection::RecognizeDbmsType() const
{
    return RecognizeDbmsType(m_dbmsName, m_databaseName);
}

int KQConnection::RecognizeDbmsType(const QString& n, const QString& databaseName)
{
    auto has = [&n](const char* s) { return n.contains(QLatin1String(s), Qt::CaseSensitive); };
    if (n.compare(QLatin1String("TEXT"), Qt::CaseInsensitive) == 0)
        return KQ_DB_TEXT;
    if (has("SQL") && !has("SQLite") && !has("MySQL") && !has("Postgre") && has("Microsoft"))
        return KQ_DB_SQLSERVER;
    if (has("Oracle") || has("oracle") || has("ORACLE"))
        return KQ_DB_ORACLE;
    if (has("ACCESS"))
        return KQ_DB_ACCESS;
    if (has("dBase") || has("DBASE"))
        return KQ_DB_DBASE;
    if (has("EXCEL") || has("Excel"))
        return KQ_DB_EXCEL;
    if (has("FoxPro"))
        return databaseName.toUpper().contains(QLatin1String(".DBC")) ? KQ_DB_FOXPRO : KQ_DB_DBASE;
    if (has("Paradox"))
        return KQ_DB_PARADOX;
    if (has("SQLite"))
        return KQ_DB_SQLITE;
    if (has("MySQL"))
        return KQ_DB_MYSQL;
    // MariaDB Connector/ODBC names its DBMS "MariaDB": the MySQL dialect serves it.
    if (has("MariaDB"))
        return KQ_DB_MYSQL;
    if (has("DB2") || has("db2"))
        return KQ_DB_DB2;
    if (has("Postgre"))
        return KQ_DB_POSTGRESQL;
    if (has("Sybase SQL Anywhere") || has("SYBASE") || has("Sybase") || has("sybase") ||
        (has("SQL Server") && !has("Microsoft")))
        return KQ_DB_SYBASE;
    if (has("Informix") || has("INFORMIX"))
        return KQ_DB_INFORMIX;
    if (has("INTERBASE") || has("InterBase"))
        return KQ_DB_INTERBASE;
    if (has("SOLID Server"))
        return KQ_DB_SOLID;
    if (has("SQLBase"))
        return KQ_DB_SQLBASE;
    if (has("Adaptive Server Anywhere"))
        return KQ_DB_ASA;
    return KQ_DB_OTHER;
}

void KQConnection::ShowMessage(QObject* owner, const QString& text) const
{
    KQMessageBox(owner, KQGetProductTitleText(), text, kq::KQ_IDR_MAINFRAME,
                 kq::MB_OK | kq::MB_ICONINFORMATION);
}

QString KQConnection::OwnerForPostgreSql()
{
    // The schema statements without a schema go to; SQL_USER_NAME names a login, which is a
    // schema only by chance.
    odbc::Statement st(*m_database);
    if (!st.ok() || !odbc::Succeeded(st.execDirect(QStringLiteral("SELECT current_schema()"))))
        return {};
    std::optional<QString> schema;
    if (odbc::Succeeded(st.fetch()))
        st.getText(1, &schema);
    return schema.value_or(QString());
}

int KQConnection::Open(const QString& dsn, QObject* owner)
{
    m_dataSourceName = dsn;
    if (!m_database)
        return 0;
    m_usageFlags = KQGetConSettingInt(dsn, kqcon::kUsageFlags, kqcon::kDefaultUsageFlags, 0);
    m_useDbTransaction =
        KQGetConSettingInt(dsn, kqcon::kUseDbTransaction, kqcon::kDefaultUseDbTransaction, 1);
    if (m_database->handle()) {
        ShowMessage(owner, QStringLiteral("Connection Error"));
        return 1;
    }

    const QByteArray name = U8(dsn);
    KQTrace("Open connection - DSN '%s' \n", name.constData());
    if (!KQIsUsableDataSourceName(dsn)) {
        // The name goes into the connect string: refused before anything connects.
        const QString message =
            QStringLiteral("The data source name '%1' cannot be opened: a name "
                           "has 1 to 32 characters and no '}' or control character.")
                .arg(dsn);
        KQTrace("Open connection - DSN '%s' - ERROR - %s\n", name.constData(),
                U8(message).constData());
        ShowMessage(owner, message);
        return 0;
    }
    QString characterSet;
    KQReadDataSourceValue(KQDsnScope::Both, dsn, QStringLiteral("CHARSET"), &characterSet);
    m_connectTimeout = KQConnectTimeout(dsn);
    m_database->setLoginTimeout(m_connectTimeout);
    const QString connectString = KQBuildConnectString(dsn, KQDataSourceDriverLibrary(dsn),
                                                       characterSet, m_connectTimeout);
    try {
        const QString completed = m_database->connect(connectString);
        m_connectString = connectString + completed;
        m_openString = connectString;
        m_reopenError.clear();
    } catch (const odbc::DbError& e) {
        KQTrace("Open connection - DSN '%s' - ERROR - %s\n", name.constData(),
                U8(e.message()).constData());
        ShowMessage(owner, e.message());
        return 0;
    } catch (...) {
        KQTrace("Open connection - DSN '%s' - ERROR - %s\n", name.constData(), "Connect Error");
        ShowMessage(owner, QStringLiteral("Connect Error"));
        return 0;
    }
    KQTrace("Open connection - DSN '%s' - SUCCESS \n", name.constData());

    odbc::Connection& db = *m_database;
    QString text;
    TraceInfoLabel(dsn, "ODBC DRIVER LEVEL");
    db.getInfoText(SQL_DRIVER_ODBC_VER, &text);
    KQTrace("ODBC DRIVER LEVEL for DSN '%s' - is '%s'\n", name.constData(), U8(text).constData());

    TraceInfoLabel(dsn, "Case Sensitive DB object Names");
    SQLUSMALLINT identifierCase = 0;
    const bool caseKnown = db.getInfo16(SQL_IDENTIFIER_CASE, &identifierCase) == SQL_SUCCESS;
    KQTrace("Case Sensitive DB object Names for DSN '%s' - is '%s'\n", name.constData(), "");

    TraceInfoLabel(dsn, "SQL_CONCAT_NULL_BEHAVIOR");
    SQLUSMALLINT concat = 0;
    if (db.getInfo16(SQL_CONCAT_NULL_BEHAVIOR, &concat) == SQL_SUCCESS) {
        if (concat == SQL_CB_NULL)
            m_concatNullIsNull = 1;
        else if (concat == SQL_CB_NON_NULL)
            m_concatNullIsNull = 0;
    }

    TraceInfoLabel(dsn, "SQL_DEFAULT_TXN_ISOLATION");
    m_defaultIsolation = 0;
    db.getInfo32(SQL_DEFAULT_TXN_ISOLATION, &m_defaultIsolation);
    m_canTransact = db.canTransact() ? 1 : 0;
    KQTrace("Transactions for DSN '%s' - default isolation %u, capable %d\n", name.constData(),
            static_cast<unsigned>(m_defaultIsolation), m_canTransact);

    TraceInfoLabel(dsn, "SQL_DATABASE_NAME");
    db.getInfoText(SQL_DATABASE_NAME, &m_databaseName);
    if (m_databaseName.isEmpty())
        m_databaseName = dsn;

    TraceInfoLabel(dsn, "SQL_DBMS_NAME");
    db.getInfoText(SQL_DBMS_NAME, &m_dbmsName);
    m_dbType = RecognizeDbmsType();
    KQTrace("Recognizer for database '%s'. Type is '%d'\n", U8(m_dbmsName).constData(), m_dbType);
    // A data source that asks for TLS is never used in clear.
    if (const QString clear = SessionTlsRefusal(); !clear.isEmpty()) {
        KQTrace("Open connection - DSN '%s' - ERROR - %s\n", name.constData(), U8(clear).constData());
        ShowMessage(owner, clear);
        Close();
        return 0;
    }

    if (m_dbType == KQ_DB_ORACLE && caseKnown &&
        (identifierCase == SQL_IC_UPPER || identifierCase == SQL_IC_SENSITIVE))
        m_caseSensitiveNames = 1;

    TraceInfoLabel(dsn, "SQL_SERVER_NAME");
    db.getInfoText(SQL_SERVER_NAME, &m_serverName);
    m_serverName = m_serverName.trimmed();

    TraceInfoLabel(dsn, "SQL_DESC_CATALOG_NAME");
    db.getInfoText(SQL_DBMS_NAME, &text);
    if (m_dbType == KQ_DB_SQLITE)
        m_catalog = text;
    else if (m_dbType == KQ_DB_EXCEL)
        m_catalog = m_databaseName;
    // MariaDB/MySQL: the database is read once the post-connection commands have run (a USE
    // among them chooses it).

    TraceInfoLabel(dsn, "SQL_OWNER_TERM");
    QString term;
    db.getInfoText(SQL_OWNER_TERM, &term);
    const bool userTerm = term.compare(QLatin1String("User Name"), Qt::CaseInsensitive) == 0 ||
                          term.compare(QLatin1String("owner"), Qt::CaseInsensitive) == 0 ||
                          (term.compare(QLatin1String("schema"), Qt::CaseInsensitive) == 0 &&
                           m_dbType == KQ_DB_POSTGRESQL);
    if (userTerm && m_dbType != KQ_DB_SYBASE) {
        if (m_dbType == KQ_DB_POSTGRESQL) {
            m_owner = OwnerForPostgreSql();
        } else {
            TraceInfoLabel(dsn, "SQL_USER_NAME");
            db.getInfoText(SQL_USER_NAME, &m_owner);
        }
    } else if (m_dbType == KQ_DB_DB2 || m_dbType == KQ_DB_SYBASE) {
        m_owner = GetCurrentSchema();
    }
    m_openedOwner = m_owner;

    const int timeout = KQGetConSettingInt(dsn, kqcon::kTimeout, kqcon::kDefaultTimeout, 1);
    db.setQueryTimeout(timeout);
    KQTrace("Set Timeout - DSN '%s' - timeout = %d\n", name.constData(), timeout);
    db.setAttr(SQL_ATTR_CONNECTION_TIMEOUT, static_cast<SQLULEN>(timeout < 0 ? 0 : timeout));

    m_decimalSeparator = KQDecimalSeparator;
    KQTrace("Load System Info: - decimal separator is '%c' \n", m_decimalSeparator);

    KQTrace("Load Database types info - DSN '%s' \n", name.constData());
    const QString driverMessage =
        QStringLiteral(
            "This ODBC driver is not correct \r\nWe recommend you to use other driver.\r\n"
            "For more detailed information ") +
        KQSupportAddress();
    int typesLoaded = 0;
    try {
        typesLoaded = LoadTypeInfo();
    } catch (...) {
        KQTrace("Exception Load DataTypes\n");
        ShowMessage(owner, driverMessage);
        Close();
        return 0;
    }
    if (!typesLoaded) {
        KQTrace("Error - Load DataTypes \n");
        ShowMessage(owner, driverMessage);
        Close();
        return 0;
    }
    KQTrace("Load Database types info SUCCESS - DSN '%s' \n", name.constData());

    m_orderSuffix = KQGetConSettingString(dsn, kqcon::kOrderSuffix, kqcon::kDefaultOrderSuffix, 1);
    m_autoCondition =
        KQGetConSettingInt(dsn, kqcon::kAutoCondition, kqcon::kDefaultAutoCondition, 1);
    m_conditionFile = KQGetConSettingString(dsn, kqcon::kConditionFile, QString(), 1);

    // The encoding psqlODBC converts texts with, which a command may change under it.
    const QString driverEncoding = PgClientEncoding(
        !KQGetConSettingString(kqcon::PostConnectSection(m_dataSourceName),
                               kqcon::PostConnectCommandName(1),
                               QString(), 1)
             .isEmpty());
    RunPostConnectCommands();
    // After the data source's own commands: whether texts are read as UTF-8 follows the
    // session's character sets as those commands left them; on PostgreSQL the driver's own
    // encoding comes back (under another one its texts would come empty or garbled).
    m_dataSourceCharacterSet = KQDriverCharacterSet(characterSet);
    SettleSessionCharacterSet(m_dataSourceCharacterSet);
    RestorePgClientEncoding(driverEncoding);
    // After the data source's own commands, so that time stamps with a zone are always UTC.
    SetSessionTimeZoneUtc();
    // After the data source's own commands too: they may change the session's sql_mode or
    // standard_conforming_strings.
    ReadSqlDialect();
    if (m_dbType == KQ_DB_MYSQL) {
        // Empty when the data source names no database (the driver's catalog attribute then
        // reads "null"); the tree then lists nothing and says why.
        m_catalog = SessionDatabase();
        if (m_catalog.isEmpty())
            ShowMessage(owner, KQNoDatabaseText(m_dataSourceName));
    }

    TraceInfoLabel(dsn, "SQL_IDENTIFIER_QUOTE_CHAR");
    QString quote;
    const SQLRETURN qrc = db.getInfoText(SQL_IDENTIFIER_QUOTE_CHAR, &quote);
    if (qrc != SQL_ERROR && odbc::Succeeded(qrc) && !quote.isEmpty() && quote != QLatin1String(" "))
        m_identifierQuote = quote;

    const KQDelimiters d = KQReadDelimiters(dsn, m_identifierQuote);
    m_startDelimiter = d.start;
    m_endDelimiter = d.end;
    return 1;
}
