/*
 * Joins DDL texts by plain concatenation; the group form wraps the single-table form and leaves
 * the script passed in unchanged.
 */
#include "app/data/scriptjoin.h"

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

} // namespace

QString KQJoinAggregateScript(const QString& table, const QString& primaryKey,
                              const QString& indexes)
{
    QString script = table + kLineBreak;
    // With key "P" and no indexes, table "T" becomes T, a blank line, P and a closing line break.
    if (!primaryKey.isEmpty())
        script += kLineBreak + primaryKey + kLineBreak;
    if (!indexes.isEmpty())
        script += kLineBreak + indexes;
    return script;
}

QString KQAppendGroupScript(const QString& script, const QString& table,
                            const QString& primaryKey, const QString& indexes)
{
    return script + KQJoinAggregateScript(table, primaryKey, indexes) + kLineBreak + kLineBreak +
           kLineBreak;
}
