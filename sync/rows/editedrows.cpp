#include "sync/rows/editedrows.h"

#include "core/appcontext.h"
#include "controls/rowstore.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/strictwrites.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/tableinfo.h"
#include "sync/valueliteral.h"

#include <QFileInfo>
#include <QStringList>

namespace {

const QString kCantExecute = QStringLiteral("Application can not execute this change");

void TraceFailure(const KQConnection* c, const QString& error, const QString& sql)
{
    KQTrace("~~~~~~Connection %s Error '%s' SQL '%s'\n", c->m_databaseName.toUtf8().constData(),
            error.toUtf8().constData(), sql.toUtf8().constData());
}

QString SideName(int side)
{
    return side == 0 ? QStringLiteral("left") : QStringLiteral("right");
}

} // namespace

void KQMakeEditedRow(const std::vector<KQValue>& cells, const std::vector<bool>& notRead,
                     KQRow* out)
{
    if (!out)
        return;
    out->Free();
    for (size_t i = 0; i < cells.size(); ++i) {
        const int column = static_cast<int>(i);
        if (i < notRead.size() && notRead[i])
            out->SetCell(QString::fromLatin1(KQ_BINARY_TEXT), column, KQRowCellKind::NotRead);
        else
            KQSetRowCellValue(out, column, cells[i]);
    }
}

int KQExecEditedStatement(KQTableInfo* table, const QString& sql,
                          const std::vector<KQBoundValue>& bind, std::int64_t expectedRows,
                          QString* errorText, QString* errorSql, KQConnection* on)
{
    if (!table)
        return 0;
    KQConnection* c = on ? on : table->m_connection;
    if (!c || !c->IsOpen() || sql.trimmed().isEmpty())
        return 0;
    std::int64_t affected = -1;
    QString error;
    if (!c->ExecBound(sql, bind, &affected, &error)) {
        TraceFailure(c, error, sql);
        if (errorText)
            *errorText = error;
        if (errorSql)
            *errorSql = sql;
        return 0;
    }
    if (affected != expectedRows) {
        const QString details = sql + QStringLiteral("\r\n%1 rows were affected, %2 expected.")
                                          .arg(affected)
                                          .arg(expectedRows);
        TraceFailure(c, kCantExecute, details);
        if (errorText)
            *errorText = kCantExecute;
        if (errorSql)
            *errorSql = details;
        // Rows the statement did change are told apart by the caller from the count.
        return affected > 0 ? -1 : 0;
    }
    return 1;
}

bool KQSameSqliteFile(const KQConnection* left, const KQConnection* right)
{
    if (!left || !right || left == right || left->m_dbType != KQ_DB_SQLITE ||
        right->m_dbType != KQ_DB_SQLITE)
        return false;
    const QString a = QFileInfo(left->m_databaseName).canonicalFilePath();
    const QString b = QFileInfo(right->m_databaseName).canonicalFilePath();
    return !a.isEmpty() && a == b;
}

QString KQStatementLiteralText(const KQRowStatement& statement, const KQConnection& target)
{
    const QString& sql = statement.sql;
    const QString start = target.m_startDelimiter;
    const QString end = target.m_endDelimiter;
    QString out;
    size_t marker = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar ch = sql[i];
        if (ch == QLatin1Char('\'')) {
            // A string literal whole (doubled quotes stay inside it).
            const qsizetype close = sql.indexOf(QLatin1Char('\''), i + 1);
            const qsizetype stop = close < 0 ? sql.size() : close + 1;
            out += sql.mid(i, stop - i);
            i = stop - 1;
            continue;
        }
        if (!start.isEmpty() && sql.mid(i, start.size()) == start) {
            const qsizetype close = end.isEmpty() ? -1 : sql.indexOf(end, i + start.size());
            const qsizetype stop = close < 0 ? sql.size() : close + end.size();
            out += sql.mid(i, stop - i);
            i = stop - 1;
            continue;
        }
        if (ch == QLatin1Char('?') && marker < statement.values.size()) {
            KQOrigColumn column;
            if (marker < statement.bind.size()) {
                column.sqlType = static_cast<std::int16_t>(statement.bind[marker].sqlType);
                column.columnSize = statement.bind[marker].columnSize;
                column.decimalDigits =
                    static_cast<std::int16_t>(statement.bind[marker].decimalDigits);
            }
            out += KQValueToSqlLiteral(statement.values[marker], &column, nullptr, target);
            ++marker;
            continue;
        }
        out += ch;
    }
    return out;
}

bool KQIsSqliteRowIdAlias(KQConnection* connection, const QString& table, const QString& column)
{
    if (!connection || !connection->IsOpen() || connection->m_dbType != KQ_DB_SQLITE)
        return false;
    const KQValue t = KQValue::Text(table);
    const KQValue c = KQValue::Text(column);
    std::vector<KQBoundValue> bind(3);
    bind[0].value = &t;
    bind[1].value = &c;
    bind[2].value = &t;
    std::int64_t changed = 0;
    std::optional<std::int64_t> n;
    QString error;
    const QString sql = QStringLiteral(
        "SELECT COUNT(*) FROM pragma_table_info(?) WHERE pk = 1 AND upper(type) = 'INTEGER' "
        "AND name = ? COLLATE NOCASE AND (SELECT COUNT(*) FROM pragma_table_info(?) WHERE pk > "
        "0) = 1");
    if (!connection->ExecBound(sql, bind, &changed, &error, &n))
        return false;
    return n && *n == 1;
}

QString KQWriteEditedResult::Details() const
{
    QString text = statement;
    for (int side = 0; side < 2; ++side)
        if (saved[side] && !keptText[side].isEmpty())
            text += QStringLiteral("\r\nThe %1 side was saved: %2, so its change stays.")
                        .arg(SideName(side), keptText[side]);
        else if (saved[side])
            text += QStringLiteral("\r\nThe %1 side was saved.").arg(SideName(side));
        else if (!keptText[side].isEmpty())
            text += QStringLiteral("\r\nThe %1 side: %2.").arg(SideName(side), keptText[side]);
    return text;
}

namespace {

KQWriteEditedResult WriteEditedRows(const KQEditedSide& left, const KQEditedSide& right);

// What an edited side that does not stand holds, for the outcome record.
QString SideHolds(const KQWriteEditedResult& r, int side)
{
    const QString name = SideName(side);
    if (!r.keptText[side].isEmpty())
        return QStringLiteral("the %1 side: %2").arg(name, r.keptText[side]);
    switch (r.outcome[side]) {
    case KQEditOutcome::RolledBack:
        return QStringLiteral("the %1 side's change was rolled back").arg(name);
    case KQEditOutcome::NotRun:
        return QStringLiteral("the %1 side's change did not run").arg(name);
    case KQEditOutcome::Failed:
        return QStringLiteral("the %1 side's change failed").arg(name);
    case KQEditOutcome::Applied:
    case KQEditOutcome::Kept:
        break;
    }
    return QString();
}

} // namespace

KQWriteEditedResult KQWriteEditedRows(const KQEditedSide& left, const KQEditedSide& right)
{
    KQWriteEditedResult r = WriteEditedRows(left, right);
    KQRunOutcome& o = r.run;
    o.unit = QStringLiteral("changes");
    o.end = r.Ok() ? KQRunOutcome::End::Finished : KQRunOutcome::End::Failed;
    o.planned = (left.edited ? 1 : 0) + (right.edited ? 1 : 0);
    o.standing = (r.saved[0] ? 1 : 0) + (r.saved[1] ? 1 : 0);
    o.standingKnown = !r.notKnown[0] && !r.notKnown[1];
    const bool edited[2] = {left.edited, right.edited};
    QStringList holds;
    for (int side = 0; side < 2; ++side)
        if (edited[side] && !r.saved[side])
            holds << SideHolds(r, side);
    holds.removeAll(QString());
    // Both rolled back alike: said once, so that the line fits a status bar.
    if (holds.size() == 2 && r.outcome[0] == KQEditOutcome::RolledBack &&
        r.outcome[1] == KQEditOutcome::RolledBack && r.keptText[0].isEmpty() &&
        r.keptText[1].isEmpty())
        holds = QStringList{QStringLiteral("both sides' changes were rolled back")};
    o.holds = holds.join(QStringLiteral("; "));
    return r;
}

namespace {

KQWriteEditedResult WriteEditedRows(const KQEditedSide& left, const KQEditedSide& right)
{
    KQWriteEditedResult r;
    const KQEditedSide* sides[2] = {&left, &right};
    KQConnection* conns[2] = {nullptr, nullptr};
    for (int side = 0; side < 2; ++side) {
        const KQEditedSide& s = *sides[side];
        if (s.edited && s.table)
            conns[side] = s.table->m_connection;
    }
    if (left.edited && right.edited && KQSameSqliteFile(conns[0], conns[1])) {
        // One file: the second connection would wait for the first one's write lock.
        conns[1] = conns[0];
        r.sharedConnection = true;
    }
    bool inTrans[2] = {false, false};
    bool ownsTrans[2] = {false, false}; // the side that ends the transaction
    // Values a column cannot hold are refused, also on a lenient session; each session gets its
    // own setting back as the write ends, after its commit or rollback.
    std::unique_ptr<KQSessionSetting> strict[2];
    // Whether each side's change could be undone, known before anything runs.
    KQTableUndo undo[2];
    for (int side = 0; side < 2; ++side)
        if (conns[side] && conns[side]->IsOpen())
            undo[side] = KQGetTableUndo(conns[side], sides[side]->table->m_name);
    KQRollback rollback[2] = {KQRollback::Undone, KQRollback::Undone};
    // A side whose change ran in a transaction that was rolled back: undone, or kept where the
    // server could not undo it (its change is then in the database, and its list row follows).
    auto settle = [&](int side, KQRollback how) {
        if (KQChangesUndone(undo[side], how)) {
            r.outcome[side] = KQEditOutcome::RolledBack;
            r.saved[side] = false;
            return;
        }
        if (how == KQRollback::Failed && undo[side].state != KQTableUndo::KeepsChanges) {
            // Only a COMMIT that lost its session comes here (a rollback before COMMIT counts a
            // lost session as undone): not known, so the side is not called saved.
            r.outcome[side] = KQEditOutcome::Failed;
            r.saved[side] = false;
            r.notKnown[side] = true;
            r.keptText[side] =
                QStringLiteral("the session was lost during the COMMIT, so whether the change "
                               "of the table '%1' stays is not known")
                    .arg(undo[side].table);
            return;
        }
        r.outcome[side] = KQEditOutcome::Kept;
        r.saved[side] = true;
        r.keptText[side] =
            undo[side].CanUndo()
                ? QStringLiteral("the server could not roll back the change of the table '%1'")
                      .arg(undo[side].table)
                : undo[side].KeepsText();
    };
    auto rollBackOthers = [&](int upTo) {
        for (int side = 0; side < upTo; ++side) {
            if (!inTrans[side])
                continue;
            if (ownsTrans[side])
                rollback[side] = KQRollbackBeforeCommit(conns[side]->RollbackWork());
            // The right side in the left connection's transaction shares its fate.
            settle(side, ownsTrans[side] ? rollback[side] : rollback[0]);
            inTrans[side] = false;
        }
    };

    // Run every edited side in order; the first failure ends the run.
    for (int side = 0; side < 2; ++side) {
        const KQEditedSide& s = *sides[side];
        if (!s.edited)
            continue;
        KQConnection* c = conns[side];
        if (!s.statement || !c || !c->IsOpen()) {
            r.outcome[side] = KQEditOutcome::Failed;
            r.failingSide = side;
            r.errorText = kCantExecute;
            rollBackOthers(side);
            return r;
        }
        const bool shared = side == 1 && r.sharedConnection;
        if (shared) {
            inTrans[1] = inTrans[0];
        } else {
            strict[side] = KQStrictWrites(c);
            inTrans[side] = c->BeginTrans() != 0;
            ownsTrans[side] = inTrans[side];
        }
        static const std::vector<KQBoundValue> kNone;
        const QString& sql = s.useText ? s.text : s.statement->sql;
        const std::vector<KQBoundValue>& bind = s.useText ? kNone : s.statement->bind;
        QString error, failed;
        const int ok = KQExecEditedStatement(s.table, sql, bind, s.statement->expectedRows, &error,
                                             &failed, c);
        if (ok == 1) {
            if (!inTrans[side])
                r.saved[side] = true;
            r.outcome[side] = inTrans[side] ? KQEditOutcome::RolledBack : KQEditOutcome::Applied;
            continue;
        }
        r.failingSide = side;
        r.errorText = error.isEmpty() ? kCantExecute : error;
        r.statement = failed.isEmpty() ? sql : failed;
        if (inTrans[side]) {
            // The shared transaction belongs to the left side, which rolls it back below. The
            // failed statement changed nothing that stays, whatever the rollback undid.
            if (ownsTrans[side])
                rollback[side] = c->RollbackWork();
            inTrans[side] = false;
            r.outcome[side] = KQEditOutcome::RolledBack;
        } else {
            // Without a transaction rows the statement did change stay changed.
            r.outcome[side] = KQEditOutcome::Failed;
            r.saved[side] = ok < 0;
        }
        rollBackOthers(side);
        return r;
    }

    // Every statement ran: commit in the same order, each commit checked.
    for (int side = 0; side < 2; ++side) {
        if (!inTrans[side]) {
            if (sides[side]->edited && r.outcome[side] != KQEditOutcome::NotRun)
                r.outcome[side] = KQEditOutcome::Applied;
            continue;
        }
        if (!ownsTrans[side]) {
            // The right side in the left connection's transaction: its fate is the left one's.
            r.outcome[side] = r.outcome[0];
            r.saved[side] = r.saved[0];
            continue;
        }
        KQConnection* c = conns[side];
        if (c->CommitTrans()) {
            inTrans[side] = false;
            r.outcome[side] = KQEditOutcome::Applied;
            r.saved[side] = true;
            continue;
        }
        r.failingSide = side;
        r.errorText = KQGetOdbcErrorText(nullptr, c);
        if (r.errorText.isEmpty())
            r.errorText = kCantExecute;
        const KQEditedSide& s = *sides[side];
        r.statement = s.useText ? s.text : s.statement->sql;
        TraceFailure(c, r.errorText, r.statement);
        // Ends the transaction the failed commit left open (SQLite keeps its write lock).
        rollback[side] = c->RollbackWork();
        inTrans[side] = false;
        settle(side, rollback[side]);
        if (side == 0 && r.sharedConnection) {
            settle(1, rollback[0]);
            inTrans[1] = false;
        }
        // Every later side still in a transaction is rolled back as well.
        for (int later = side + 1; later < 2; ++later) {
            if (inTrans[later] && ownsTrans[later])
                rollback[later] = KQRollbackBeforeCommit(conns[later]->RollbackWork());
            if (inTrans[later])
                settle(later, rollback[later]);
            inTrans[later] = false;
        }
        return r;
    }
    return r;
}

} // namespace
