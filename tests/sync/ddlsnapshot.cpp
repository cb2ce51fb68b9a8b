/*
 * Reads one table's structure through the open connection and writes it out as text lines, so two
 * tables can be compared by comparing their lines. DdlSnapshot makes one catalog read per part of
 * the structure and appends that part's lines before going on to the next, so the parts stand in a
 * fixed order. The reads are checked with EXPECT: a failed one fails the running test, but the
 * function goes on and still returns a list. JoinLines makes one string of such a list.
 */
#include "tests/sync/ddlsnapshot.h"

#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/dbmsrules.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/keyitems.h"
#include "sync/structure/ddl/ddlcatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace kqtest {

std::vector<std::string> DdlSnapshot(KQConnection& c, const QString& name)
{
    std::vector<std::string> lines;
    std::vector<KQNativeColumn> columns;
    QString error;
    EXPECT_EQ(KQReadNativeColumns(&c, name, &columns, &error), 1) << error.toStdString();
    // The collation and CHECKs of each column as the comparison's catalog reads them (the
    // collation where PostgreSQL names one other than the type's own, or SQLite one other than
    // BINARY: a MariaDB column always has one, which follows the server's and the table's
    // defaults), and SQLite's AUTOINCREMENT.
    KQColumnArray read;
    EXPECT_EQ(KQGetColumnProperties(&c, name, &read), 1);
    // The map points into the items of read, so read must stay alive and unchanged while it is
    // used. A column that is missing here gets a null item below, and its line then leaves out
    // collation, identity and checks.
    std::map<QString, const KQColumnItem*> described;
    for (int i = 0; i < read.GetSize(); ++i)
        described[read.GetAt(i)->m_columnName] = read.GetAt(i);
    for (const KQNativeColumn& col : columns) {
        const auto found = described.find(col.name);
        const KQColumnItem* item = found != described.end() ? found->second : nullptr;
        // A column id of type INTEGER that is NOT NULL and has no default gives "column id INTEGER
        // not null default[]". The brackets are written even when empty, while the other parts
        // appear only when they hold something.
        lines.push_back("column " + col.name.toStdString() + " " + col.type.toStdString() +
                        (col.generated ? col.attributes.toStdString() : std::string()) +
                        (col.notNull ? " not null" : "") + " default[" +
                        col.defaultText.toStdString() + "]" +
                        (col.autoIncrement ? " auto_increment" : "") +
                        (item && c.m_dbType != KQ_DB_MYSQL && !item->m_collation.isEmpty()
                             ? " collate[" + item->m_collation.toStdString() + "]"
                             : std::string()) +
                        (item && c.m_dbType == KQ_DB_SQLITE && !item->m_identity.isEmpty()
                             ? " identity[" + item->m_identity.toStdString() + "]"
                             : std::string()) +
                        (item && !item->m_checks.isEmpty() ? " " + item->m_checks.toStdString()
                                                           : std::string()));
    }
    // The CHECKs that name no column, which no column's line shows.
    std::vector<KQCheckConstraint> tableChecks;
    QString checkError;
    // Here any result but 0 passes, while the other reads must return exactly 1.
    EXPECT_NE(KQRulesOf(c.m_dbType).ReadTableChecks(&c, name, &tableChecks, &checkError), 0)
        << checkError.toStdString();
    for (const KQCheckConstraint& check : tableChecks)
        lines.push_back("table check " + check.definition.toStdString());
    // The columns' comments and members, which the declared columns leave out.
    for (int i = 0; i < read.GetSize(); ++i) {
        const KQColumnItem* item = read.GetAt(i);
        if (!item->m_comment.isEmpty())
            lines.push_back("comment " + item->m_columnName.toStdString() + " " +
                            item->m_comment.toStdString());
        if (!item->m_members.isEmpty())
            lines.push_back("members " + item->m_columnName.toStdString() + " " +
                            item->m_members.toStdString());
    }
    QStringList key;
    if (c.m_dbType == KQ_DB_SQLITE) {
        std::vector<const KQNativeColumn*> ordered;
        for (const KQNativeColumn& col : columns)
            if (col.primaryKeyPosition > 0)
                ordered.push_back(&col);
        // The key's own order counts, not the table's: for columns a, b with PRIMARY KEY (b, a)
        // the positions are a=2 and b=1, and the line reads "primary key b,a".
        std::sort(ordered.begin(), ordered.end(), [](auto* x, auto* y) {
            return x->primaryKeyPosition < y->primaryKeyPosition;
        });
        for (const KQNativeColumn* col : ordered)
            key << col->name;
    } else {
        KQPrimaryKeyArray pk;
        EXPECT_EQ(KQGetPrimaryKeyProperties(&c, name, &pk), 1);
        std::vector<std::pair<int, QString>> ordered;
        // The sequence arrives as text and is made a number before sorting; as text, "10" would
        // come before "2".
        for (const auto& row : pk)
            ordered.push_back({row->m_keySeq.toInt(), row->m_columnName});
        std::sort(ordered.begin(), ordered.end());
        for (const auto& [seq, column] : ordered)
            key << column;
    }
    // A table without a primary key still gets this line, with nothing after the words.
    lines.push_back("primary key " + key.join(QLatin1Char(',')).toStdString());

    KQIndexArray indexes;
    EXPECT_EQ(KQGetIndexProperties(&c, name, &indexes, 0), 1);
    KQIndexPartDetails details;
    EXPECT_EQ(KQReadIndexPartDetails(&c, name, &details, &error), 1) << error.toStdString();
    // One text per index, built up over its rows. The map orders the indexes by name, so the order
    // in which the catalog lists them doesn't show, but the parts of one index keep the order of
    // their rows.
    std::map<std::string, std::string> byName;
    for (const auto& row : indexes) {
        const auto detail = details.find({row->m_indexName, row->m_columnName});
        // Either source can say that a part is descending: the index row itself or the separately
        // read details.
        const bool desc = row->m_sortType == QLatin1String("DESC") ||
                          (detail != details.end() && detail->second.descending);
        const std::string prefix =
            detail != details.end() ? detail->second.prefixLength.toStdString() : "";
        // The names the DBMS gives the key's index are its own.
        std::string index = row->m_indexName.toStdString();
        if (row->m_indexName.startsWith(QLatin1String("sqlite_autoindex_")) ||
            row->m_indexName.endsWith(QLatin1String("_pkey")) ||
            row->m_indexName == QLatin1String("PRIMARY"))
            index = "(key)";
        // The first row of an index finds an empty text and writes the head; later rows add only
        // their part. A unique index ix on a and b, with b descending, becomes "index ix unique a
        // b desc".
        std::string& text = byName[index];
        if (text.empty())
            text = "index " + index + (row->m_unique == QLatin1String("YES") ? " unique" : "");
        text += " " + row->m_columnName.toStdString() +
                (prefix.empty() ? "" : "(" + prefix + ")") + (desc ? " desc" : "");
    }
    for (const auto& [index, text] : byName)
        lines.push_back(text);
    std::vector<KQExpressionIndex> expressions;
    EXPECT_EQ(KQReadExpressionIndexes(&c, name, &expressions, &error), 1)
        << error.toStdString();
    for (const KQExpressionIndex& index : expressions)
        lines.push_back("expression index " + index.name.toStdString() +
                        (index.unique ? " unique " : " ") +
                        index.parts.join(QStringLiteral(", ")).toStdString() + " where[" +
                        index.predicate.toStdString() + "]");

    KQForeignKeyArray fks;
    EXPECT_EQ(KQGetForeignKeyProperties(&c, name, &fks), 1);
    // SQLite's keys have no names: the reader makes them up in the order it reads them.
    const bool named = c.m_dbType != KQ_DB_SQLITE;
    std::map<std::string, std::string> keys;
    for (const auto& row : fks) {
        // Rows of one key share its name, so a key over two columns becomes one line ending in,
        // say, " a=x b=y".
        std::string& text = keys[row->m_fkName.toStdString()];
        if (text.empty())
            text = "foreign key " + (named ? row->m_fkName.toStdString() : "") + " -> " +
                   row->m_pkTable.toStdString() + " update[" +
                   row->m_updateRule.toStdString() + "] delete[" +
                   row->m_deleteRule.toStdString() + "]";
        text += " " + row->m_fkColumn.toStdString() + "=" + row->m_pkColumn.toStdString();
    }
    std::vector<std::string> keyLines;
    for (const auto& [fk, text] : keys)
        keyLines.push_back(text);
    // The map sorted by key name, which for SQLite depends on the reading order. Sorting the
    // finished texts again makes the order depend on what the keys say.
    std::sort(keyLines.begin(), keyLines.end());
    lines.insert(lines.end(), keyLines.begin(), keyLines.end());
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

} // namespace kqtest
