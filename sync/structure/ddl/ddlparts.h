#pragma once
// The pieces the table, key and index scripts share (inside the library).

#include "dbaccess/schema/columnitems.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class KQColumnArray;
class KQConnection;
class KQTableInfo;
struct KQGridData;
struct KQNativeColumn;

namespace kqddl {

extern const QString kCrLf;
// Scripts are written for the connection's current database (KQDdlForCurrentDatabase).
extern thread_local bool tForCurrentDatabase;

bool IsVirtualKind(std::int32_t kind);
int DbTypeOf(const KQTableInfo* table);
bool Usable(const KQTableInfo* table);
void SetError(QString* error, const QString& text);
// The reason a catalog read failed: the catalog readers keep the driver's text to themselves, so
// it is asked again of the DBMS's own catalog where there is one, else of the connection.
QString ReadError(const KQTableInfo* table, const QString& what);
// The table is still there and its catalog can be read: the columns' catalog names it.
bool CheckTableExists(const KQTableInfo* table, QString* error);
// The text of one cell of a list row; empty outside the list.
QString Cell(const KQGridData* list, int row, int column);
// Whether a script of the table without a target names it without its database.
bool UnqualifiedFor(const KQConnection& connection, const KQTableInfo* target);
// The columns as the DBMS declares them, in place of the sizes and defaults of the ODBC catalog.
bool ApplyNativeColumns(const KQTableInfo* table, KQColumnArray* columns,
                        std::vector<KQNativeColumn>* native, QString* error,
                        bool attributes = true);
// The primary key's columns in key order: SQLite's declared order, else the catalog's.
bool PrimaryKeyColumns(const KQTableInfo* table, const std::vector<KQNativeColumn>& native,
                       QStringList* columns, QString* name, QString* error);
QString QuotedList(const QStringList& names, const QString& s, const QString& e);

// The items grouped by a key in first-seen order.
template <typename T, typename KeyOf>
std::vector<std::pair<QString, std::vector<const T*>>> GroupByName(const KQItemArray<T>& rows,
                                                                  KeyOf keyOf)
{
    std::vector<std::pair<QString, std::vector<const T*>>> groups;
    std::map<QString, size_t> at;
    for (const auto& row : rows) {
        const QString key = keyOf(*row);
        auto found = at.find(key);
        if (found == at.end()) {
            at.emplace(key, groups.size());
            groups.push_back({key, {row.get()}});
        } else {
            groups[found->second].second.push_back(row.get());
        }
    }
    return groups;
}

} // namespace kqddl
