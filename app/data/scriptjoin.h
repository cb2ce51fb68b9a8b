#pragma once
// How the Script menu joins the DDL statements of a table: the CREATE TABLE text T, the primary
// key P and the indexes I (the key's own index left out of I by the caller).

#include "kqappdata_export.h"

#include <QString>

// The script of one table: T and a line break, then P between blank lines when there is one,
// then I after a blank line when there is one.
KQAPPDATA_EXPORT QString KQJoinAggregateScript(const QString& table, const QString& primaryKey,
                                               const QString& indexes);
// The group script so far followed by one table's script and three line breaks.
KQAPPDATA_EXPORT QString KQAppendGroupScript(const QString& script, const QString& table,
                                             const QString& primaryKey, const QString& indexes);
