/*
 * Keeps typed settings as rows of a SQLite table, where a long text is spread over several
 * numbered rows. Writers go through WriteValue, which deletes the old rows and inserts the new
 * ones in one transaction, or in the surrounding WriteBatch. Readers go through ReadValue, which
 * joins the rows again and tells a missing value from a failed read, so that defaults are stored
 * only for missing ones. Select loads whole entries into the object instead, and they stay there
 * until the next load or ClearEntries. Names and values are passed as bound parameters; only table
 * and column names become part of the SQL text.
 */
#include "core/settings/settingsstore.h"

#include "core/clocale.h"

#include <climits>

namespace {

// ROWID_U4 is an INTEGER PRIMARY KEY, which SQLite fills in when an INSERT leaves it out. The
// readers sort by it to get the chunks back in the order they were written. SQLite doesn't enforce
// the 255 of VARCHAR; the length limit comes from KQSplitIdbChunks.
QString createTableSql(const QString& table)
{
    return QStringLiteral("CREATE TABLE %1 (\"ROWID_U4\"\t\t\tINTEGER PRIMARY KEY, "
                          "\"VALUE_TYPE_U4\"\t\tINTEGER, "
                          "\"SECTION_NAME_S255\"\tVARCHAR (255) DEFAULT '' NOT NULL, "
                          "\"VALUE_NAME_S255\"    VARCHAR (255) DEFAULT '' NOT NULL, "
                          "\"VALUE_S255\"         VARCHAR (255) DEFAULT '' NOT NULL, "
                          "\"CONTINUE_U4\"\t\tINTEGER)")
        .arg(table);
}

// Adds "column <op> ?" for each given argument, joined with AND.
KQSqlWhere buildWhere(const QList<std::pair<const char*, QString>>& terms, const char* op)
{
    KQSqlWhere where;
    QStringList parts;
    for (const auto& [column, value] : terms) {
        // Null means "don't filter by this column", while an empty text is a real condition. With
        // all terms null the clause stays empty and the statement covers the whole table.
        if (value.isNull())
            continue;
        parts.append(QStringLiteral("\"%1\" %2").arg(QLatin1String(column), QLatin1String(op)));
        where.params.append(value);
    }
    if (!parts.isEmpty())
        where.clause = QStringLiteral(" WHERE (%1)").arg(parts.join(QStringLiteral(" AND ")));
    return where;
}

} // namespace

// Reads leading white space, one optional sign and then digits up to the first other character: "
// -42abc" gives -42, and a text without digits gives 0. Numbers out of range end at INT_MAX or
// INT_MIN.
int KQParseSettingInt(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == QLatin1Char(' ') || (text.at(i).unicode() >= 9
                                                                   && text.at(i).unicode() <= 13)))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        // Capping in every round keeps the next multiplication by 10 within long long, however
        // many digits follow. The cap is INT_MAX + 1 = 2147483648 because "-2147483648" needs that
        // magnitude; without the minus sign the return below lowers it to 2147483647.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        return static_cast<int>(-value);   // INT_MIN at most
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

void KQSettingEntry::Reset()
{
    *this = KQSettingEntry();
}

void KQSettingEntry::Set(int rowId, int valueType, const QString& section, const QString& name,
                         const QString& value)
{
    m_rowId = rowId;
    m_valueType = valueType;
    m_section = section;
    m_name = name;
    m_value = value;
}

KQSettingsStore::KQSettingsStore(int scope, const QString& path)
    : KQIdbFile(scope, path)
{
    // The result is not kept: if the table can't be made, later statements on it fail, and reads
    // then answer their default.
    if (IsOpen())
        EnsureTable();
}

KQSettingsStore::~KQSettingsStore() = default;

QString KQSettingsStore::GetTableName() const
{
    switch (GetStorageType()) {
    case KQ_SCOPE_APPLICATION:
        return QStringLiteral("SETTINGS");
    case KQ_SCOPE_WORKSPACE:
        return QStringLiteral("WS_SETTINGS");
    case KQ_SCOPE_CONNECTION:
        return QStringLiteral("CON_SETTINGS");
    default:
        return QString();
    }
}

bool KQSettingsStore::EnsureTable()
{
    const QString table = GetTableName();
    if (table.isEmpty())
        return false;
    return EnsureTableOnce(table, [&] { return Db()->Exec(createTableSql(table)); });
}

bool KQSettingsStore::ExecSql(const QString& statement, const KQSqlParams& params)
{
    if (statement.isNull() || !IsOpen())
        return false;
    const bool ok = Db()->Exec(statement, params);
    TakeDbError();
    return ok;
}

// Compares with "=", not LIKE, so "_" and "%" in a data source name stand for themselves. NOCASE
// folds ASCII letters only.
KQSqlWhere KQSettingsStore::BuildLikeWhere(const QString& section, const QString& name) const
{
    return buildWhere({{"SECTION_NAME_S255", section}, {"VALUE_NAME_S255", name}},
                      "= ? COLLATE NOCASE");
}

KQSqlWhere KQSettingsStore::BuildExactWhere(const QString& section, const QString& name,
                                            const QString& value) const
{
    return buildWhere(
        {{"SECTION_NAME_S255", section}, {"VALUE_NAME_S255", name}, {"VALUE_S255", value}}, "= ?");
}

bool KQSettingsStore::Delete(const QString& section, const QString& name)
{
    const QString table = GetTableName();
    if (table.isEmpty())
        return false;
    // A null name widens the deletion to the whole section, and a null section to all sections, so
    // callers must check for null first.
    const KQSqlWhere where = BuildLikeWhere(section, name);
    const bool ok = IsOpen()
        && ExecSql(QStringLiteral("DELETE FROM \"%1\"%2").arg(table, where.clause), where.params);
    // Inside a transaction its end tells.
    return InTransaction() ? ok : NoteWrite(ok);
}

bool KQSettingsStore::InsertValue(const QString& section, const QString& name,
                                  const QString& text, int valueType)
{
    const QString table = GetTableName();
    if (!IsOpen() || table.isEmpty() || section.isNull() || name.isNull() || text.isNull())
        return false;
    // A text of 600 plain characters becomes chunks of 254, 254 and 92, numbered 1 to 3 in
    // CONTINUE_U4. An empty text still needs its one row, because ReadValue takes no rows to mean
    // a missing value.
    QStringList chunks = KQSplitIdbChunks(text);
    if (chunks.isEmpty())
        chunks.append(KQSqlText(QString()));   // an empty text is one row
    const QString insert = QStringLiteral(
        "INSERT INTO \"%1\" (\"VALUE_TYPE_U4\",\"SECTION_NAME_S255\",\"VALUE_NAME_S255\","
        "\"VALUE_S255\",\"CONTINUE_U4\") VALUES (?,?,?,?,?)")
                               .arg(table);
    for (int i = 0; i < chunks.size(); ++i) {
        if (!ExecSql(insert, {valueType, section, name, chunks.at(i), i + 1}))
            return false;
    }
    return true;
}

bool KQSettingsStore::WriteValue(const QString& section, const QString& name, const QString& text,
                                 int valueType)
{
    if (!IsOpen())
        return NoteWrite(false);
    SetErrorText(QString());
    if (section.isNull() || name.isNull() || text.isNull()) {
        SetErrorText(QStringLiteral("A setting needs a section, a name and a value."));
        return false;
    }
    const auto write = [&] {
        // Deleting first, with the same case-blind match that ReadValue uses, keeps one value per
        // name; otherwise old and new rows would be joined into one text. Both steps share a
        // transaction, so a failed insert brings the old value back.
        return Delete(section, name) && InsertValue(section, name, text, valueType);
    };
    return m_inBatch ? write() : WriteTransaction(write);
}

// Groups several writes into one transaction. work must pass on a false from any write: if it
// answers true, the batch is committed, even where an old value was deleted and its replacement
// not inserted. A nested call joins the outer batch.
bool KQSettingsStore::WriteBatch(const std::function<bool()>& work)
{
    if (!work)
        return false;
    if (m_inBatch)
        return work();
    m_inBatch = true;
    const bool ok = WriteTransaction(work);
    m_inBatch = false;
    return ok;
}

bool KQSettingsStore::SetInt(const QString& section, const QString& name, int value)
{
    return WriteValue(section, name, QString::fromStdString(KQFormatC("%d", value)), kIntValue);
}

bool KQSettingsStore::SetString(const QString& section, const QString& name, const QString& text)
{
    return WriteValue(section, name, text, kTextValue);
}

KQValueRead KQSettingsStore::ReadValue(const QString& section, const QString& name, int valueType,
                                       QString* text)
{
    const QString table = GetTableName();
    if (!IsOpen() || !text || table.isEmpty() || section.isNull() || name.isNull())
        return KQValueRead::Failed;   // the error text still says why nothing is open
    SetErrorText(QString());
    const KQSqlWhere where = BuildLikeWhere(section, name);
    QList<KQSqlRow> rows;
    // A chunk holds at most kChunkLength characters; one of a file from elsewhere is read no
    // longer than a few of them.
    const bool ok = Db()->Exec(QStringLiteral("SELECT \"VALUE_TYPE_U4\","
                                              "substr(\"VALUE_S255\", 1, 1024),\"CONTINUE_U4\" "
                                              "FROM \"%1\"%2 ORDER BY ROWID_U4")
                                   .arg(table, where.clause),
                               where.params, &rows);
    TakeDbError();
    if (!ok)
        return KQValueRead::Failed;
    // The type of the first row decides. A value of the other type counts as missing, so a read
    // with create = 1 replaces it with the default.
    if (rows.isEmpty() || KQParseSettingInt(rows.first().value(0)) != valueType)
        return KQValueRead::Missing;
    QString value = KQSqlText(QString());
    for (const KQSqlRow& row : rows)
        value += row.value(1);
    *text = value;
    return KQValueRead::Found;
}

int KQSettingsStore::GetInt(const QString& section, const QString& name, int defaultValue,
                            int create)
{
    QString text;
    switch (ReadValue(section, name, kIntValue, &text)) {
    case KQValueRead::Found:
        return KQParseSettingInt(text);
    case KQValueRead::Missing:
        if (create == 1)
            SetInt(section, name, defaultValue);
        return defaultValue;
    // Nothing is stored here: the value may exist and just be unreadable at the moment, and
    // writing the default would overwrite it.
    case KQValueRead::Failed:
        break;
    }
    return defaultValue;
}

QString KQSettingsStore::GetString(const QString& section, const QString& name,
                                   const QString& defaultText, int create)
{
    QString text;
    switch (ReadValue(section, name, kTextValue, &text)) {
    case KQValueRead::Found:
        return text;
    case KQValueRead::Missing:
        // A null default can't be stored, since WriteValue refuses null texts.
        if (create == 1 && !defaultText.isNull())
            SetString(section, name, defaultText);
        break;
    case KQValueRead::Failed:
        break;
    }
    return KQSqlText(defaultText);
}

// The value is compared with single rows, so a text longer than one chunk can't be found by its
// full value.
int KQSettingsStore::Select(const QString& section, const QString& name, const QString& value)
{
    if (!IsOpen())
        return 0;
    if (!LoadEntries(BuildExactWhere(section, name, value)))
        return 0;
    return GetEntryCount();
}

bool KQSettingsStore::LoadEntries(const KQSqlWhere& where)
{
    // Clearing first means that a failed load leaves no entries of an earlier one behind.
    ClearEntries();
    const QString table = GetTableName();
    if (!IsOpen() || table.isEmpty())
        return false;
    SetErrorText(QString());
    QList<KQSqlRow> rows;
    const bool ok = Db()->Exec(
        QStringLiteral("SELECT \"ROWID_U4\",\"VALUE_TYPE_U4\",\"SECTION_NAME_S255\","
                       "\"VALUE_NAME_S255\",\"VALUE_S255\",\"CONTINUE_U4\" FROM \"%1\"%2 "
                       "ORDER BY ROWID_U4")
            .arg(table, where.clause),
        where.params, &rows);
    TakeDbError();
    if (!ok)
        return false;
    int previousChunk = 0;
    for (const KQSqlRow& row : rows) {
        const int chunk = KQParseSettingInt(row.value(5));
        // A rising chunk number continues the current entry; an equal or lower one starts the
        // next. Numbers 1, 2, 3, 1, 1, 2 give three entries, of three, one and two rows. This
        // relies on the rows of one value following each other in ROWID_U4 order.
        if (!m_entries.empty() && chunk > previousChunk) {
            m_entries.back()->AppendValue(row.value(4));
        } else {
            auto entry = std::make_unique<KQSettingEntry>();
            entry->Set(KQParseSettingInt(row.value(0)), KQParseSettingInt(row.value(1)),
                       row.value(2), row.value(3), row.value(4));
            m_entries.push_back(std::move(entry));
        }
        previousChunk = chunk;
    }
    return !m_entries.empty();
}

// The store keeps ownership; the pointer is valid until the next Select, ClearEntries or the end
// of the store.
const KQSettingEntry* KQSettingsStore::GetEntry(unsigned index) const
{
    return index < m_entries.size() ? m_entries[index].get() : nullptr;
}

void KQSettingsStore::ClearEntries()
{
    m_entries.clear();
}
