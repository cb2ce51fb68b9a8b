#pragma once
// What the connection properties dialog shows and edits for one data source, apart from any
// window: the settings the system keeps for it in the workspace settings file (loaded with the
// creation rules of the properties page, saved all at once) and what the machine's ODBC
// configuration says about it.

#include "dbaccess/connectionsettingnames.h"
#include "kqnavdata_export.h"

#include <QString>
#include <QStringList>

class KQConnection;
class KQWorkspace;

// The per-data-source settings of the current workspace, as the properties page edits them.
class KQNAVDATA_EXPORT KQConnectionSettings
{
public:
    // The schema modes of the page's list, by their item data.
    static constexpr int kUserSchema = 0;
    static constexpr int kAllSchemas = 1;
    static constexpr int kCustomSchema = 4;

    // Reads every value of the data source. Missing values give the system's defaults; only
    // the ten post-connection commands, "UseDelimiters", "UseDbDelimiters" and
    // "UseDbTransaction" are written when missing, and "DefaultPersonalSchema" (as the first
    // custom schema) when the data source has custom schemas. False when the settings file
    // could not be read (no workspace open, the file unreadable): the defaults are kept.
    bool Load(const QString& dataSourceName);
    // Writes every value in one write transaction of the settings file: either all are
    // stored or (the file locked or unwritable) none, and the old ones stay. The schema mode
    // is written only when SetSchemaMode changed it, and then only bits 1 and 4 of
    // "UsegeFlags" change; the delimiter codes go back as loaded unless SetDelimiters was
    // called. Commands are trimmed and stored without gaps from "Command1" on.
    bool Save();
    // Why the last Load or Save failed.
    QString ErrorText() const { return m_error; }

    QString DataSourceName() const { return m_dataSourceName; }

    // The schema mode the flags stand for: custom when bit 4 is set, else all schemas when
    // bit 1 is, else the user's schema (the order the connect path tests them).
    static int SchemaModeOf(int usageFlags);
    int SchemaMode() const { return SchemaModeOf(usageFlags); }
    void SetSchemaMode(int mode);

    // The delimiters as the page's two lists give them (character codes).
    void SetDelimiters(int startCode, int endCode);

    // The condition file a newly checked "Auto Save/Load Conditions" shows: the one stored
    // now, else the workspace's default path for the data source.
    QString ConditionFileWhenChecked(const KQWorkspace* workspace) const;

    int usageFlags = kqcon::kDefaultUsageFlags;
    int timeout = kqcon::kDefaultTimeout;
    QString orderSuffix = kqcon::kDefaultOrderSuffix;
    int autoLoadPersonalSchema = kqcon::kDefaultAutoLoadPersonalSchema;
    QString defaultPersonalSchema;
    QStringList personalSchemas;   // the non-empty custom schema names, in stored order
    int autoCondition = kqcon::kDefaultAutoCondition;
    QString conditionFile;
    int useDelimiters = kqcon::kDefaultUseDelimiters;
    int useDbDelimiters = kqcon::kDefaultUseDbDelimiters;
    int startDelimiter = 0;        // as stored; 0 when missing
    int endDelimiter = 0;
    int useDbTransaction = kqcon::kDefaultUseDbTransaction;
    QStringList commands;          // always ten rows

private:
    QString m_dataSourceName;
    QString m_error;
    bool m_schemaModeChanged = false;
};

// What the ODBC configuration of the machine says about a data source, as the driver manager
// reads it when connecting (the user definition wins over a system one of the same name).
struct KQDataSourceGeneralInfo
{
    QString database;     // "Database", else "DBQ"
    QString server;       // "Server", else "Servername"
    QString driverName;   // the data source's "Driver" value
    QString library;      // the driver's library (the value itself when it names a path)
    QString vendor;       // the driver's "Description", else "Unavailable"
};

KQNAVDATA_EXPORT KQDataSourceGeneralInfo KQReadDataSourceGeneralInfo(const QString& dataSourceName);

// An open connection takes its data source's delimiter and transaction settings again, by the
// rule the connection uses when it opens (a stored 0 reads as the square brackets).
KQNAVDATA_EXPORT void KQRereadConnectionSettings(KQConnection* connection);
