/*
 * Keeps definitions in the settings store, one section per data source, and runs a statement once
 * as a test. Each method that touches the store opens its own KQSettingsStore, so the object holds
 * only the section and the path between calls. KQVtTestSelect takes the text through the statement
 * check, the cut to one statement and the read confirmation, in that order, before it executes
 * that statement on the host's handle.
 */
#include "vtwizard/data/vtstore.h"

#include "core/settings/idbfile.h"
#include "core/settings/settingsstore.h"
#include "core/sqltext/scriptsplitter.h"
#include "dbaccess/connection.h"
#include "dbaccess/connectionsettingnames.h"
#include "dbaccess/odbc/connection.h"
#include "dbaccess/odbc/wide.h"
#include "dbaccess/virtualstatement.h"
#include "vtwizard/data/vtselect.h"

#include <sqlext.h>

QString KQVtSettingsSection(const QString& dataSource)
{
    return kqcon::CustomTableSection(dataSource);
}

KQVtDefinitions::KQVtDefinitions(const QString& dataSource, const QString& storePath)
    : m_section(KQVtSettingsSection(dataSource)), m_storePath(storePath)
{
}

QString KQVtDefinitions::Read(const QString& name)
{
    KQSettingsStore store(KQ_SCOPE_CONNECTION, m_storePath);
    // A non-null empty default: a missing definition is written back as an empty value.
    return store.GetString(m_section, name, QStringLiteral(""), 1);
}

bool KQVtDefinitions::Exists(const QString& name)
{
    KQSettingsStore store(KQ_SCOPE_CONNECTION, m_storePath);
    QString text;
    // Asks through ReadValue because Read would store an empty value for a missing name, and a
    // mere check would leave an entry behind. Any result but Found counts as not existing.
    return store.ReadValue(m_section, name, KQSettingsStore::kTextValue, &text) ==
           KQValueRead::Found;
}

KQVtDefinitions::SaveResult KQVtDefinitions::Save(const QString& name, const QString& text,
                                                  bool mustBeNew, QString* error)
{
    if (error)
        error->clear();
    // error has been cleared by now and stays empty for NameTaken; KQVtNameTakenMessage has the
    // words for that case.
    if (mustBeNew && Exists(name))
        return SaveResult::NameTaken;
    KQSettingsStore store(KQ_SCOPE_CONNECTION, m_storePath);
    if (store.SetString(m_section, name, text))
        return SaveResult::Saved;
    if (error) {
        *error = store.GetErrorText();
        if (error->isEmpty())
            *error = QStringLiteral("The settings database could not be written.");
    }
    return SaveResult::Failed;
}

QString KQVtNameTakenMessage(const QString& name)
{
    return QStringLiteral("The Virtual Table named <%1> has been registered already for current "
                          "DSN.\r\nPlease save the Virtual Table with another name.")
        .arg(name);
}

bool KQVtTestSelect(SQLHDBC connection, const QString& text, QString* error,
                    const KQSqlDialect& dialect)
{
    if (!KQCheckVirtualTableStatement(text, dialect, QString(), error))
        return false;
    // The host's connection runs the text only once its DBMS has confirmed that it reads; a
    // statement its server refuses comes back with the server's words.
    const QString statement = KQSingleStatement(text, dialect);
    const KQReadConfirmation answer = KQConfirmStatementReads(connection, statement, dialect);
    if (!answer.confirmed) {
        // No SQLSTATE, or 25006, the standard state for a write in a read-only transaction, gives
        // the refusal message. Any other state is shown as the driver's own error.
        const QString& state = answer.driver.sqlState;
        if (error)
            *error = state.isEmpty() || state == QLatin1String("25006")
                         ? KQReadRefusalMessage(QString(), answer)
                         : KQFormatOdbcErrorText(state, answer.driver.message);
        return false;
    }
    odbc::DiagRecord record;
    // What was confirmed is what runs: the one statement, without what follows it.
    if (odbc::ExecuteOnForeignHandle(connection, statement, &record)) {
        if (error)
            error->clear();
        return true;
    }
    if (error)
        *error = KQFormatOdbcErrorText(record.sqlState, record.message);
    return false;
}

KQVtDelimiters KQVtDelimitersFor(SQLHDBC connection, const QString& start, const QString& end)
{
    KQVtDelimiters d{start, end, QString()};
    if (connection) {
        SQLWCHAR quote[16] = {};
        SQLSMALLINT length = 0;
        // The buffer length is in bytes, as SQLGetInfoW expects. ODBC drivers without an
        // identifier quote return a blank, trimmed here to empty; a null handle or a failed call
        // leaves it empty too. With both delimiters empty, KQVtQuoteName then writes names as they
        // stand.
        if (SQL_SUCCEEDED(SQLGetInfoW(connection, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof(quote),
                                      &length)))
            d.driverQuote = odbc::FromWide(quote).trimmed();
    }
    return d;
}
