#pragma once
// The settings kept per data source in the connection scope of the workspace settings file:
// section and value names with the defaults the system uses (and creates) when a value is
// missing. Every reader and writer of these settings takes its names from here.
//
// Section = the data source name:
//   "UsegeFlags"                int   0      schema mode bits (1 all schemas, 2 hidden, 4 custom)
//   "Timeout"                   int   600    seconds, applied when the connection opens
//   "ConnectTimeout"            int   30     seconds a connect may wait for the server (every
//                                            open, reopen and second session; below 1: 30)
//   "Post Order Param"          text  "ASC"  appended after an ORDER BY column list
//   "AutoLoadPersonalSchema"    int   0      0 always the default custom schema, 1 ask
//   "DefaultPersonalSchema"     text  ""     name of the default custom schema
//   "Auto Save/Load Condition"  int   0      load the condition file on connect, save on close
//   "Default Condition File"    text  ""     that condition file
//   "UseDelimiters"             int   1      quote identifiers at all
//   "UseDbDelimiters"           int   1      1 the driver's quote, 0 the two characters below
//   "StartDelimiter"            int   91     character code; a stored 0 counts as "["
//   "EndDelimiter"              int   93     character code; a stored 0 counts as "]"
//   "UseDbTransaction"          int   1      the connection may work in transactions
// Section = name + "_PostConnectCommand_": "Command1".."Command10", run in order after opening.
// Section = name + "_PersonalSchema_": custom schema name -> path of its file.
// Section = "CUSTOMTABLE_" + name: virtual table name -> its SELECT statement.

#include <QString>

namespace kqcon {

inline const QString kUsageFlags = QStringLiteral("UsegeFlags");
inline const QString kTimeout = QStringLiteral("Timeout");
inline const QString kConnectTimeout = QStringLiteral("ConnectTimeout");
inline const QString kOrderSuffix = QStringLiteral("Post Order Param");
inline const QString kAutoLoadPersonalSchema = QStringLiteral("AutoLoadPersonalSchema");
inline const QString kDefaultPersonalSchema = QStringLiteral("DefaultPersonalSchema");
inline const QString kAutoCondition = QStringLiteral("Auto Save/Load Condition");
inline const QString kConditionFile = QStringLiteral("Default Condition File");
inline const QString kUseDelimiters = QStringLiteral("UseDelimiters");
inline const QString kUseDbDelimiters = QStringLiteral("UseDbDelimiters");
inline const QString kStartDelimiter = QStringLiteral("StartDelimiter");
inline const QString kEndDelimiter = QStringLiteral("EndDelimiter");
inline const QString kUseDbTransaction = QStringLiteral("UseDbTransaction");

inline const QString kPostConnectSuffix = QStringLiteral("_PostConnectCommand_");
inline const QString kPersonalSchemaSuffix = QStringLiteral("_PersonalSchema_");
inline const QString kCustomTablePrefix = QStringLiteral("CUSTOMTABLE_");

inline constexpr int kDefaultUsageFlags = 0;
inline constexpr int kDefaultTimeout = 600;
inline constexpr int kDefaultConnectTimeout = 30;
inline const QString kDefaultOrderSuffix = QStringLiteral("ASC");
inline constexpr int kDefaultAutoLoadPersonalSchema = 0;
inline constexpr int kDefaultAutoCondition = 0;
inline constexpr int kDefaultUseDelimiters = 1;
inline constexpr int kDefaultUseDbDelimiters = 1;
inline constexpr int kDefaultStartDelimiter = '[';
inline constexpr int kDefaultEndDelimiter = ']';
inline constexpr int kDefaultUseDbTransaction = 1;

// "UsegeFlags" bits.
inline constexpr int kAllSchemasBit = 1;
inline constexpr int kHiddenBit = 2;
inline constexpr int kCustomSchemaBit = 4;

// Post-connection commands: at most this many, "Command1" on.
inline constexpr int kMaxPostConnectCommands = 10;

inline QString PostConnectSection(const QString& dataSourceName)
{
    return dataSourceName + kPostConnectSuffix;
}

inline QString PersonalSchemaSection(const QString& dataSourceName)
{
    return dataSourceName + kPersonalSchemaSuffix;
}

inline QString CustomTableSection(const QString& dataSourceName)
{
    return kCustomTablePrefix + dataSourceName;
}

// "Command" followed by n (1 to kMaxPostConnectCommands).
inline QString PostConnectCommandName(int n)
{
    return QStringLiteral("Command%1").arg(n);
}

} // namespace kqcon
