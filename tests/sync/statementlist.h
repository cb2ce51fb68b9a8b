#pragma once
// Keeps the statements of an SQL-only copy, in the order they were written.

#include "sync/rows/rowsync.h"

#include <QStringList>

class StatementList : public KQScriptSink
{
public:
    bool WriteStatement(const QString& statement) override
    {
        statements << statement;
        return true;
    }
    QStringList statements;
};
