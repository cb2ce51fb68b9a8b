/*
 * Moves one data source's settings between the settings store and an editable object, and looks up
 * its ODBC description. Load resets the object and remembers the name that Save and
 * ConditionFileWhenChecked use later, so it has to come first. Between the two, callers edit the
 * public fields, but change the schema mode through SetSchemaMode, because Save writes the flags
 * only when that was called. The free functions at the end keep no state: one reads the ODBC
 * configuration, the other refreshes an open connection from the stored settings.
 */
#include "navigator/data/connectionsettings.h"

#include "core/settings/idbfile.h"
#include "core/settings/settings.h"
#include "core/settings/settingsstore.h"
#include "dbaccess/connection.h"
#include "dbaccess/connectionsettingnames.h"
#include "navigator/data/datasourcecommands.h"
#include "platform/odbcinstaller.h"

using namespace kqcon;

bool KQConnectionSettings::Load(const QString& dataSourceName)
{
    *this = KQConnectionSettings();
    m_dataSourceName = dataSourceName;
    // The rows are made before the store is opened, so a failed Load still leaves the full number
    // of them, and the loop below can assign by index.
    for (int n = 0; n < kMaxPostConnectCommands; ++n)
        commands.append(QString());
    KQSettingsStore store(KQ_SCOPE_CONNECTION);
    if (!store.IsOpen() || dataSourceName.isEmpty()) {
        m_error = store.GetErrorText();
        return false;
    }
    const QString& dsn = dataSourceName;
    startDelimiter = store.GetInt(dsn, kStartDelimiter, 0, 0);
    endDelimiter = store.GetInt(dsn, kEndDelimiter, 0, 0);
    const QString commandSection = PostConnectSection(dsn);
    // Command names count from 1 and rows from 0: "Command1" fills commands[0]. The final 1
    // creates a missing entry, where a 0 only reads.
    for (int n = 1; n <= kMaxPostConnectCommands; ++n)
        commands[n - 1] =
            store.GetString(commandSection, PostConnectCommandName(n), QStringLiteral(""), 1);
    usageFlags = store.GetInt(dsn, kUsageFlags, kDefaultUsageFlags, 0);
    timeout = store.GetInt(dsn, kTimeout, kDefaultTimeout, 0);
    orderSuffix = store.GetString(dsn, kOrderSuffix, kDefaultOrderSuffix, 0);

    const int listed = store.Select(PersonalSchemaSection(dsn), QString(), QString());
    for (int i = 0; i < listed; ++i) {
        const QString name = store.GetEntry(static_cast<unsigned>(i))->GetName();
        if (!name.isEmpty())
            personalSchemas.append(name);
    }
    store.ClearEntries();
    // Without custom schemas there is no first name to fall back on; the default stays empty, and
    // Save then leaves the stored one alone.
    if (!personalSchemas.isEmpty())
        defaultPersonalSchema =
            store.GetString(dsn, kDefaultPersonalSchema, personalSchemas.first(), 1);

    autoCondition = store.GetInt(dsn, kAutoCondition, kDefaultAutoCondition, 0);
    autoLoadPersonalSchema =
        store.GetInt(dsn, kAutoLoadPersonalSchema, kDefaultAutoLoadPersonalSchema, 0);
    conditionFile = store.GetString(dsn, kConditionFile, QStringLiteral(""), 0);
    useDelimiters = store.GetInt(dsn, kUseDelimiters, kDefaultUseDelimiters, 1);
    useDbDelimiters = store.GetInt(dsn, kUseDbDelimiters, kDefaultUseDbDelimiters, 1);
    useDbTransaction = store.GetInt(dsn, kUseDbTransaction, kDefaultUseDbTransaction, 1);
    return true;
}

bool KQConnectionSettings::Save()
{
    m_error.clear();
    if (m_dataSourceName.isEmpty()) {
        m_error = QStringLiteral("No data source.");
        return false;
    }
    KQSettingsStore store(KQ_SCOPE_CONNECTION);
    if (!store.IsOpen()) {
        m_error = store.GetErrorText();
        return false;
    }
    const QString& dsn = m_dataSourceName;
    // A false return from the lambda at any write gives up the whole batch.
    const bool ok = store.WriteBatch([&] {
        if (m_schemaModeChanged) {
            // Only the schema bits follow the list; the hidden bit and any other stay.
            int stored = kDefaultUsageFlags;
            QString text;
            // The flags are read again inside the batch, so bits changed in the store since Load
            // are kept and not overwritten by the loaded copy.
            if (store.ReadValue(dsn, kUsageFlags, KQSettingsStore::kIntValue, &text) ==
                KQValueRead::Found)
                stored = KQParseSettingInt(text);
            // With 3 stored and the custom mode chosen, 3 & ~5 leaves 2, and adding 4 gives 6.
            const int flags =
                (stored & ~(kAllSchemasBit | kCustomSchemaBit)) | (usageFlags & (kAllSchemasBit | kCustomSchemaBit));
            if (!store.SetInt(dsn, kUsageFlags, flags))
                return false;
            usageFlags = flags;
        }
        if (!store.SetInt(dsn, kTimeout, timeout) ||
            !store.SetString(dsn, kOrderSuffix, orderSuffix))
            return false;
        if (!defaultPersonalSchema.isEmpty() &&
            !store.SetString(dsn, kDefaultPersonalSchema, defaultPersonalSchema))
            return false;
        const QString commandSection = PostConnectSection(dsn);
        // Every slot is emptied first; otherwise a list that became shorter would leave its old
        // last commands behind.
        for (int n = 1; n <= kMaxPostConnectCommands; ++n)
            if (!store.Delete(commandSection, PostConnectCommandName(n)))
                return false;
        int next = 1;
        for (const QString& row : commands) {
            const QString command = row.trimmed();
            // Blank rows use up no number: the rows "", " A ", "B" are stored as Command1 = A and
            // Command2 = B. Filled rows beyond the maximum are dropped.
            if (command.isEmpty() || next > kMaxPostConnectCommands)
                continue;
            if (!store.SetString(commandSection, PostConnectCommandName(next++), command))
                return false;
        }
        return store.SetInt(dsn, kAutoCondition, autoCondition) &&
               store.SetString(dsn, kConditionFile,
                               conditionFile.isNull() ? QStringLiteral("") : conditionFile) &&
               store.SetInt(dsn, kAutoLoadPersonalSchema, autoLoadPersonalSchema) &&
               store.SetInt(dsn, kUseDelimiters, useDelimiters) &&
               store.SetInt(dsn, kUseDbDelimiters, useDbDelimiters) &&
               store.SetInt(dsn, kEndDelimiter, endDelimiter) &&
               store.SetInt(dsn, kStartDelimiter, startDelimiter) &&
               store.SetInt(dsn, kUseDbTransaction, useDbTransaction);
    });
    if (!ok) {
        m_error = store.GetErrorText();
        if (m_error.isEmpty())
            m_error = QStringLiteral("The settings were not written.");
        return false;
    }
    // Cleared only after success, so a repeated Save after a failure still writes the schema mode.
    m_schemaModeChanged = false;
    return true;
}

int KQConnectionSettings::SchemaModeOf(int flags)
{
    // The custom bit is tested first, so flags with both bits set, such as 5, mean custom schemas.
    if (flags & kCustomSchemaBit)
        return kCustomSchema;
    if (flags & kAllSchemasBit)
        return kAllSchemas;
    return kUserSchema;
}

void KQConnectionSettings::SetSchemaMode(int mode)
{
    // An unknown mode must not reach the OR below, where a value such as 2 would set a bit that is
    // no schema bit.
    if (mode != kUserSchema && mode != kAllSchemas && mode != kCustomSchema)
        mode = kUserSchema;
    // The mode numbers are the bits themselves, so the mode can be put in directly: 7 with the
    // user mode becomes 2, with all schemas 3.
    usageFlags = (usageFlags & ~(kAllSchemasBit | kCustomSchemaBit)) | mode;
    m_schemaModeChanged = true;
}

void KQConnectionSettings::SetDelimiters(int startCode, int endCode)
{
    startDelimiter = startCode;
    endDelimiter = endCode;
}

QString KQConnectionSettings::ConditionFileWhenChecked(const KQWorkspace* workspace) const
{
    // Asks the store again instead of using conditionFile, so a path edited but not yet saved does
    // not count.
    const QString stored =
        KQGetConSettingString(m_dataSourceName, kConditionFile, QStringLiteral(""), 0);
    return stored.isEmpty() ? KQDefaultConditionFilePath(workspace, m_dataSourceName) : stored;
}

KQDataSourceGeneralInfo KQReadDataSourceGeneralInfo(const QString& dsn)
{
    KQDataSourceGeneralInfo info;
    // An empty data source name skips the lookup; every field then stays empty except the vendor,
    // which becomes "Unavailable".
    const auto read = [&dsn](const QString& key) {
        QString value;
        if (!dsn.isEmpty())
            KQReadDataSourceValue(KQDsnScope::Both, dsn, key, &value);
        return value;
    };
    info.database = read(QStringLiteral("Database"));
    if (info.database.isEmpty())
        info.database = read(QStringLiteral("DBQ"));
    info.server = read(QStringLiteral("Server"));
    if (info.server.isEmpty())
        info.server = read(QStringLiteral("Servername"));
    info.driverName = read(QStringLiteral("Driver"));
    QString vendor;
    // A slash marks the value as the path of the library itself. Such a driver has no name to look
    // up, so its vendor stays "Unavailable"; a plain name leads to the driver's own entry for both
    // library and description.
    if (info.driverName.contains(QLatin1Char('/'))) {
        info.library = info.driverName;
    } else if (!info.driverName.isEmpty()) {
        KQReadOdbcDriverValue(info.driverName, QStringLiteral("Driver"), &info.library);
        KQReadOdbcDriverValue(info.driverName, QStringLiteral("Description"), &vendor);
    }
    info.vendor = vendor.isEmpty() ? QStringLiteral("Unavailable") : vendor;
    return info;
}

// Changes only the delimiters and the transaction flag of the connection object, and does nothing
// for null. The connection's identifier quote takes part in choosing the delimiters, so it must be
// known by then.
void KQRereadConnectionSettings(KQConnection* connection)
{
    if (!connection)
        return;
    const QString& dsn = connection->m_dataSourceName;
    const KQDelimiters delimiters = KQReadDelimiters(dsn, connection->m_identifierQuote);
    connection->m_startDelimiter = delimiters.start;
    connection->m_endDelimiter = delimiters.end;
    // Any stored value other than 0 becomes 1.
    connection->m_useDbTransaction =
        KQGetConSettingInt(dsn, kUseDbTransaction, kDefaultUseDbTransaction, 1) != 0 ? 1 : 0;
}
