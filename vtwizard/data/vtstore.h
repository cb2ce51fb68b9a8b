#pragma once
// Where a virtual table's definition lives (the workspace settings, section "CUSTOMTABLE_" and
// the data source name, value name = the virtual table's name) and the Test of its statement.

#include "core/sqltext/sqldialect.h"
#include "kqvtwdata_export.h"

#include <QString>

#include <sql.h>

// "CUSTOMTABLE_" + the data source name.
KQVTWDATA_EXPORT QString KQVtSettingsSection(const QString& dataSource);

// The settings of the connection scope: storePath is an explicit workspace settings file, or
// empty for the file of the store context in force.
class KQVTWDATA_EXPORT KQVtDefinitions
{
public:
    explicit KQVtDefinitions(const QString& dataSource, const QString& storePath = QString());

    enum class SaveResult { Saved, NameTaken, Failed };

    // The stored statement; a missing one is written as an empty value and read as "".
    QString Read(const QString& name);
    // Whether a definition of that name exists for the data source (ASCII letter case aside).
    bool Exists(const QString& name);
    // Stores text under name. With mustBeNew a name that exists is refused and nothing written.
    // Failed keeps the old value; *error (when given) then holds the store's message.
    SaveResult Save(const QString& name, const QString& text, bool mustBeNew,
                    QString* error = nullptr);

private:
    QString m_section;
    QString m_storePath;
};

// "The Virtual Table named <name> has been registered already for current DSN.\r\n..."
KQVTWDATA_EXPORT QString KQVtNameTakenMessage(const QString& name);

// The way names are enclosed for a run of the wizard: the block's delimiters and, for delimiters
// switched off, the driver's SQL_IDENTIFIER_QUOTE_CHAR read on the connection handle ("" when it
// reports none or a blank).
struct KQVtDelimiters;
KQVTWDATA_EXPORT KQVtDelimiters KQVtDelimitersFor(SQLHDBC connection, const QString& start,
                                                  const QString& end);

// Executes the one statement of text once on the host's connection handle, fetching nothing,
// when the text is one statement as the dialect reads it (KQCheckVirtualTableStatement) and its
// DBMS confirms that it only reads (KQConfirmStatementReads); otherwise nothing else is sent.
// True on success; otherwise *error receives "[SQLSTATE] message", or the check's message.
KQVTWDATA_EXPORT bool KQVtTestSelect(SQLHDBC connection, const QString& text, QString* error,
                                     const KQSqlDialect& dialect = KQSqlDialect::Generic());
