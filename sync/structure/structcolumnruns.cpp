// The run that makes a target table's columns like the source's: the questions it asks, the
// replaced and renamed columns, and the statements in their order.

#include "sync/structure/structsyncparts.h"
#include "sync/structure/structcolumnparts.h"

#include "controls/recordgridmodel.h"
#include "core/appcontext.h"
#include "core/options/comparisonoptions.h"
#include "core/programinfo.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/datarowitem.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/sqlliteral.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "sync/structure/ddl/ddlcatalog.h"
#include "sync/structure/ddl/ddlscript.h"
#include "sync/migration/migration.h"
#include "sync/structure/renametable.h"
#include "sync/rows/rowsync.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

using namespace kqstructsync;

namespace {

// What the user is asked before a column change that loses values or makes them up, and the
// refusal when the answer is no (also without anyone to ask): empty when nothing is lost.
struct ColumnQuestion
{
    QString question;
    QString refusal;
    qlonglong count = 0; // the values at stake
};

ColumnQuestion DropQuestion(const KQTableInfo* target, const QString& column)
{
    KQConnection* connection = target->m_connection;
    const QStringList counts = FirstRow(connection,
                                        QStringLiteral("SELECT COUNT(%1), COUNT(*) FROM %2")
                                            .arg(KQQuoteColumnName(connection, column),
                                                 KQGetQualifiedName(connection, target->m_name, 1)),
                                        2);
    const qlonglong values = counts.value(0).toLongLong();
    if (counts.isEmpty() || values == 0)
        return {};
    const QString held = QStringLiteral("Column '%1' of table '%2' holds %3 %4")
                             .arg(column, target->m_name)
                             .arg(values)
                             .arg(values == 1 ? QStringLiteral("value") : QStringLiteral("values"));
    return {held + QStringLiteral(" (in %1 rows); dropping the column loses %2.\r\nDo you want "
                                  "to drop column '%3'?")
                       .arg(counts.value(1),
                            values == 1 ? QStringLiteral("it") : QStringLiteral("them"), column),
            held + QStringLiteral("; it was not dropped."), values};
}

ColumnQuestion AddQuestion(const KQTableInfo* source, const KQTableInfo* target,
                           const QString& column)
{
    const KQDbmsRules& rules = KQRulesOf(target->m_connection->m_dbType);
    if (!rules.FillsNotNullColumns())
        return {};
    ColumnRead from;
    QString error;
    if (!ReadColumn(source->m_connection, source->m_name, column, &from, &error, target) ||
        from.item->m_allowNulls == QLatin1String("Y") || !from.item->m_defaultValue.isEmpty() ||
        rules.ColumnTakesNoDefault(from.item->m_dataType, from.raw->sqlType) ||
        from.item->m_dataType.contains(QLatin1String("AUTO_INCREMENT"), Qt::CaseInsensitive))
        return {};
    KQConnection* connection = target->m_connection;
    const qlonglong rows = FirstRow(connection,
                                    QStringLiteral("SELECT COUNT(*) FROM %1")
                                        .arg(KQGetQualifiedName(connection, target->m_name, 1)),
                                    1)
                               .value(0)
                               .toLongLong();
    if (rows == 0)
        return {};
    const QString made =
        QStringLiteral("Column '%1' is NOT NULL without a default: added to table '%2', it gets a "
                       "made-up value in %3")
            .arg(column, target->m_name,
                 rows == 1 ? QStringLiteral("its one row")
                           : QStringLiteral("each of the %1 rows").arg(rows));
    return {made + QStringLiteral(" (%1 fills in 0, an empty text or a zero date).\r\nDo you want "
                                  "to add column '%2'?")
                       .arg(rules.Name(), column),
            made + QStringLiteral("; it was not added.")};
}

// A type of characters or bytes of a given length: a value longer than it is cut, which the
// servers refuse in a column change (PostgreSQL always, MariaDB in the strict mode the change
// runs under) rather than round as they do numbers and fractions of seconds.
bool CutsValues(const QString& type)
{
    static const QRegularExpression kind(
        QStringLiteral("^\\s*(n?var)?(char|character|binary|bit|varying)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return kind.match(type).hasMatch();
}

// A change of the column's type that would round, cut or otherwise change values it holds, as
// the target's server counts them. Values the server would refuse to cut make the change fail:
// then there is nothing to ask, and refused says so.
ColumnQuestion AlterQuestion(const KQTableInfo* source, const KQTableInfo* target,
                             const QString& sourceColumn, const QString& targetColumn,
                             bool* refused)
{
    *refused = false;
    ColumnRead from;
    ColumnRead to;
    QString error;
    if (!ReadSourceColumn(source, sourceColumn, &from, &error, target) ||
        !ReadColumn(target->m_connection, target->m_name, targetColumn, &to, &error, target))
        return {};
    const QString oldType = KQGetColumnTypeText(to.item, to.raw, target);
    const QString newType = KQGetColumnTypeText(from.item, from.raw, target);
    if (oldType == newType)
        return {};
    KQConnection* connection = target->m_connection;
    const KQDbmsRules& rules = KQRulesOf(connection->m_dbType);
    const QString sql =
        rules.ChangedValuesCountSql(KQGetQualifiedName(connection, target->m_name, 1),
                                    KQQuoteColumnName(connection, targetColumn), oldType, newType);
    const QStringList count = sql.isEmpty() ? QStringList() : FirstRow(connection, sql, 1);
    const qlonglong changed = count.value(0).toLongLong();
    if (changed == 0)
        return {};
    const bool one = changed == 1;
    const QString held =
        QStringLiteral("Column '%1' of table '%2' holds %3 %4 that the change of its type from "
                       "%5 to %6")
            .arg(targetColumn, target->m_name)
            .arg(changed)
            .arg(one ? QStringLiteral("value") : QStringLiteral("values"))
            .arg(oldType, newType);
    if (CutsValues(newType)) {
        *refused = true;
        const QString text = held + QStringLiteral(" would cut: %1 refuses to cut a value in a "
                                                   "column change, so the change would fail. "
                                                   "The column was not changed.")
                                        .arg(rules.Name());
        return {text, text};
    }
    // MariaDB cuts the fraction digits of a time it stores with fewer (it rounds numbers).
    static const QRegularExpression time(QStringLiteral("^\\s*(datetime|timestamp|time)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    const bool cutsFractions =
        DbTypeOf(target) == KQ_DB_MYSQL && time.match(newType).hasMatch();
    const QString fate =
        QStringLiteral(" changes: %1 %2 (a value outside the new type's range makes it refuse the "
                       "whole change, which then changes nothing)")
            .arg(rules.Name(),
                 (cutsFractions ? QStringLiteral("cuts %1 to the new type's fraction digits")
                                : QStringLiteral("rounds %1 to the new type"))
                     .arg(one ? QStringLiteral("it") : QStringLiteral("them")));
    return {held + fate +
                QStringLiteral(".\r\nDo you want to change column '%1'?").arg(targetColumn),
            held + fate + QStringLiteral("; the column was not changed.")};
}

// True when the user lets the change go ahead (nothing to ask counts as yes).
bool Allowed(const ColumnQuestion& q)
{
    return q.question.isEmpty() ||
           KQMessageBox(nullptr, KQGetProductTitleText(), q.question, kq::KQ_IDR_MAINFRAME,
                        kq::MB_YESNO | kq::MB_ICONQUESTION | kq::MB_DEFBUTTON2) == kq::IDYES;
}

// Two columns of different names are different columns, also where the comparison pairs them
// by their places: on DBMSs that fold column names, by more than letter case.
bool OtherColumn(const KQTableInfo* target, const QString& sourceColumn,
                 const QString& targetColumn)
{
    const Qt::CaseSensitivity cs =
        DbTypeOf(target) == KQ_DB_POSTGRESQL ? Qt::CaseSensitive : Qt::CaseInsensitive;
    return !sourceColumn.isEmpty() && !targetColumn.isEmpty() &&
           sourceColumn.compare(targetColumn, cs) != 0;
}

// The source's column added and the target's column of another name dropped, in that order,
// after asking each question its own copy asks; a No to either keeps the table as it is.
KQStructSyncResult ReplaceColumn(KQTableInfo* source, KQTableInfo* target,
                                 const KQGridData* sourceList, const KQGridData* targetList,
                                 int row, KQScriptSink* script)
{
    const QString added = Cell(sourceList, row, 0);
    const QString dropped = Cell(targetList, row, 0);
    KQStructSyncResult r;
    QString error;
    const QString add = KQCreateAddColumnSql(source, target, sourceList, targetList, row, &error);
    const QString drop = KQCreateDropColumnSql(source, target, sourceList, targetList, row);
    if (add.isEmpty() || drop.isEmpty()) {
        r.errorText = KQStatementNotBuiltText(add.isEmpty() ? added : dropped);
        if (!error.isEmpty())
            r.errorText += QStringLiteral("\r\n") + error;
        return r;
    }
    QStringList types;
    if (!TypeStatements(source, target, added, &types, &error)) {
        r.errorText = error;
        return r;
    }
    r.statement = WithTypes(types, add) + QStringLiteral("\r\n") + drop;
    if (script) {
        script->SetTarget(target->m_connection->m_dbType);
        for (const QString& statement : types + QStringList{add, drop})
            if (!script->WriteStatement(statement)) {
                r.errorText = script->ErrorText();
                return r;
            }
        r.result = 1;
        return r;
    }
    // Both questions come before anything runs, each saying what the whole copy does: a No to
    // either changes nothing.
    const QString whole = QStringLiteral("The copy adds column '%1' and drops column '%2', which "
                                         "the comparison pairs with it.\r\n")
                              .arg(added, dropped);
    ColumnQuestion addQuestion = AddQuestion(source, target, added);
    if (!addQuestion.question.isEmpty())
        addQuestion.question.prepend(whole);
    if (!Allowed(addQuestion)) {
        r.errorText = addQuestion.refusal + QStringLiteral(" Column '%1' was not dropped; nothing "
                                                           "was changed.")
                                                .arg(dropped);
        r.declined = true;
        return r;
    }
    ColumnQuestion dropQuestion = DropQuestion(target, dropped);
    if (!dropQuestion.question.isEmpty())
        dropQuestion.question.prepend(whole);
    if (!Allowed(dropQuestion)) {
        r.errorText = dropQuestion.refusal + QStringLiteral(" Column '%1' was not added; nothing "
                                                            "was changed.")
                                                 .arg(added);
        r.declined = true;
        return r;
    }
    {
        const std::unique_ptr<KQSessionSetting> strict =
            KQRulesOf(DbTypeOf(target)).StrictColumnChanges(target->m_connection);
        for (const QString& statement : types + QStringList{add})
            if (!Run(target->m_connection, statement, &error)) {
                r.errorText = error;
                r.errorSql = statement;
                return r;
            }
    }
    r.executed = true;
    if (!Run(target->m_connection, drop, &error)) {
        r.errorText = QStringLiteral("Column '%1' was added. ").arg(added) + error;
        r.errorSql = drop;
        return r;
    }
    r.result = 1;
    return r;
}

// PostgreSQL keeps "Name" and name apart: a target column whose name differs from the source's
// only in letter case, where neither table holds the other's name as well, is the same column
// under another spelling, renamed with its values.
bool CaseOnlyRename(const KQTableInfo* target, const KQGridData* sourceList,
                    const KQGridData* targetList, int row)
{
    const QString name = Cell(sourceList, row, 0);
    const QString old = Cell(targetList, row, 0);
    if (DbTypeOf(target) != KQ_DB_POSTGRESQL || name.isEmpty() || name == old ||
        name.compare(old, Qt::CaseInsensitive) != 0)
        return false;
    for (int i = 0; i < RowCount(targetList); ++i)
        if (Cell(targetList, i, 0) == name)
            return false;
    for (int i = 0; i < RowCount(sourceList); ++i)
        if (Cell(sourceList, i, 0) == old)
            return false;
    return true;
}

// The target's column renamed to the source's spelling and made like it, in one transaction
// (PostgreSQL's DDL takes part in it): its values stay.
KQStructSyncResult RenameColumn(KQTableInfo* source, KQTableInfo* target,
                                const KQGridData* sourceList, const KQGridData* targetList, int row,
                                KQScriptSink* script)
{
    const QString name = Cell(sourceList, row, 0);
    const QString old = Cell(targetList, row, 0);
    KQConnection* connection = target->m_connection;
    KQStructSyncResult r;
    QString error;
    const QString alter = AlterSql(source, target, name, old, name, &error);
    if (alter.isEmpty()) {
        r.errorText = KQStatementNotBuiltText(name);
        if (!error.isEmpty())
            r.errorText += QStringLiteral("\r\n") + error;
        return r;
    }
    QStringList statements;
    if (!TypeStatements(source, target, name, &statements, &error)) {
        r.errorText = error;
        return r;
    }
    statements << QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3")
                      .arg(KQGetQualifiedName(connection, target->m_name, 1),
                           KQQuoteColumnName(connection, old), KQQuoteColumnName(connection, name))
               << alter;
    r.statement = statements.join(QStringLiteral(";\r\n"));
    if (script) {
        script->SetTarget(connection->m_dbType);
        for (const QString& statement : statements)
            if (!script->WriteStatement(statement)) {
                r.errorText = script->ErrorText();
                return r;
            }
        r.result = 1;
        return r;
    }
    bool refused = false;
    const ColumnQuestion question = AlterQuestion(source, target, name, old, &refused);
    if (refused) {
        r.errorText = question.refusal;
        return r;
    }
    if (!Allowed(question)) {
        r.errorText = question.refusal;
        r.declined = true;
        return r;
    }
    const bool inTransaction = connection->BeginTrans() == 1;
    for (const QString& statement : statements)
        if (!Run(connection, statement, &error)) {
            if (inTransaction)
                connection->RollbackTrans();
            r.errorText =
                error +
                QStringLiteral("\r\nColumn '%1' was not renamed to '%2'%3.")
                    .arg(old, name,
                         inTransaction ? QStringLiteral("; the table is as it was") : QString());
            r.errorSql = statement;
            return r;
        }
    if (inTransaction && !connection->CommitTrans()) {
        connection->RollbackTrans();
        r.errorText = QStringLiteral("The change could not be committed. ") +
                      KQGetOdbcErrorText(nullptr, connection);
        return r;
    }
    r.executed = true;
    r.result = 1;
    return r;
}

// A MariaDB or PostgreSQL column's generation and the column before it in the table (empty: it
// is the first); nothing where the catalog cannot tell.
struct ColumnPlace
{
    bool read = false;
    bool generated = false;
    QString before;
};

ColumnPlace PlaceOf(const KQTableInfo* table, const QString& column)
{
    KQConnection* connection = table->m_connection;
    const bool doubles = KQDoublesBackslashes(*connection);
    const QStringList row = FirstRow(
        connection,
        QStringLiteral("SELECT c.IS_GENERATED, COALESCE((SELECT p.COLUMN_NAME FROM "
                       "information_schema.COLUMNS p WHERE p.TABLE_SCHEMA = c.TABLE_SCHEMA AND "
                       "p.TABLE_NAME = c.TABLE_NAME AND p.ORDINAL_POSITION < c.ORDINAL_POSITION "
                       "ORDER BY p.ORDINAL_POSITION DESC LIMIT 1), '') FROM "
                       "information_schema.COLUMNS c WHERE c.TABLE_SCHEMA = "
                       "COALESCE(NULLIF(%1, ''), %4) AND c.TABLE_NAME = %2 AND "
                       "c.COLUMN_NAME = %3")
            .arg(KQQuoteSqlString(KQGetQualifier(connection), doubles),
                 KQQuoteSqlString(table->m_name, doubles), KQQuoteSqlString(column, doubles),
                 connection->m_dbType == KQ_DB_POSTGRESQL ? QStringLiteral("current_schema()")
                                                          : QStringLiteral("DATABASE()")),
        2);
    if (row.size() != 2)
        return {};
    return {true, row[0].compare(QLatin1String("NEVER"), Qt::CaseInsensitive) != 0, row[1]};
}

// Neither MariaDB ("not yet supported for generated columns") nor PostgreSQL makes a column
// generated in place: such a column is dropped and added again (MariaDB at its place,
// PostgreSQL as the table's last column), in one statement (which changes all or nothing), and
// its values become those its expression computes. Empty where the change is no such one.
QString RemadeGeneratedSql(const KQTableInfo* source, const KQTableInfo* target,
                           const QString& sourceColumn, const QString& targetColumn, QString* error)
{
    const int dbType = DbTypeOf(target);
    if ((dbType != KQ_DB_MYSQL && dbType != KQ_DB_POSTGRESQL) || DbTypeOf(source) != dbType ||
        KQIsVirtualKind(source->GetKind()))
        return {};
    const ColumnPlace from = PlaceOf(source, sourceColumn);
    const ColumnPlace to = PlaceOf(target, targetColumn);
    if (!from.read || !to.read || !from.generated || to.generated)
        return {};
    ColumnRead column;
    QString lineEnd;
    QStringList checks;
    if (!ReadSourceColumn(source, sourceColumn, &column, error, target) ||
        !CheckClauses(source, sourceColumn, target, targetColumn, QStringLiteral("changed"),
                      &lineEnd, &checks, error))
        return {};
    KQConnection* connection = target->m_connection;
    const QString table = KQGetQualifiedName(connection, target->m_name, 1);
    const QString place =
        dbType == KQ_DB_POSTGRESQL ? QString()
        : to.before.isEmpty()      ? QStringLiteral(" FIRST")
                                   : QStringLiteral(" AFTER ") +
                                    KQQuoteColumnName(connection, to.before);
    return KQRulesOf(dbType).WithCheckClauses(
        QStringLiteral("ALTER TABLE %1 DROP COLUMN %2, ADD COLUMN %3%4")
            .arg(table, KQQuoteColumnName(connection, targetColumn),
                 WholeColumnLine(column, targetColumn, target) + lineEnd, place),
        table, checks);
}

ColumnQuestion RemadeQuestion(const KQTableInfo* target, const QString& column)
{
    const ColumnQuestion drop = DropQuestion(target, column);
    if (drop.question.isEmpty())
        return {};
    const int dbType = DbTypeOf(target);
    const QString held =
        QStringLiteral("Column '%1' of table '%2' becomes a generated column, "
                       "which %3 cannot make of a column in place: the "
                       "column is dropped and made again%4, and the %5 %6 it "
                       "holds %7 replaced by those its expression computes")
            .arg(column, target->m_name, KQRulesOf(dbType).Name(),
                 dbType == KQ_DB_POSTGRESQL ? QStringLiteral(" as the table's last column")
                                            : QString())
            .arg(drop.count)
            .arg(drop.count == 1 ? QStringLiteral("value") : QStringLiteral("values"),
                 drop.count == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    return {held + QStringLiteral(".\r\nDo you want to make column '%1' again?").arg(column),
            held + QStringLiteral("; the column was not changed.")};
}

// What a column change the server refused left: the statement failed whole (a PostgreSQL or
// MariaDB ALTER TABLE changes all or nothing), so the column is as it was; the statements that
// gave the target the column's type ran before it and stand.
QString NotChangedText(Change change, const QString& column, bool typesRan)
{
    const QString done = change == Change::Add    ? QStringLiteral("added")
                         : change == Change::Drop ? QStringLiteral("dropped")
                                                  : QStringLiteral("changed");
    return QStringLiteral("\r\nColumn '%1' was not %2%3.")
        .arg(column, done,
             typesRan ? QStringLiteral(" (the statements before it, which make its type, stand)")
                      : QStringLiteral("; the table is as it was"));
}

} // namespace

KQStructSyncResult KQSynchronizeColumns(KQTableInfo* source, KQTableInfo* target,
                                        const KQGridData* sourceList, const KQGridData* targetList,
                                        int row, int collectErrors, KQScriptSink* script)
{
    Q_UNUSED(collectErrors);
    KQStructSyncResult r;
    if (!Usable(source) || !Usable(target) || !sourceList || !targetList || row < 0)
        return r;
    if (row >= RowCount(sourceList))
        return r;
    QString sql;
    QString error;
    const Change change = ChangeOf(sourceList, targetList, row);
    if (change == Change::Alter && CaseOnlyRename(target, sourceList, targetList, row))
        return RenameColumn(source, target, sourceList, targetList, row, script);
    if (change == Change::Alter &&
        OtherColumn(target, Cell(sourceList, row, 0), Cell(targetList, row, 0)))
        return ReplaceColumn(source, target, sourceList, targetList, row, script);
    QString name = Cell(change == Change::Drop ? targetList : sourceList, row, 0);
    bool remade = false; // a column made generated: dropped and added again
    switch (change) {
    case Change::Alter:
        sql = RemadeGeneratedSql(source, target, name, Cell(targetList, row, 0), &error);
        remade = !sql.isEmpty();
        if (!remade && error.isEmpty())
            sql = KQCreateAlterColumnSql(source, target, sourceList, targetList, row, &error);
        break;
    case Change::Add:
        sql = KQCreateAddColumnSql(source, target, sourceList, targetList, row, &error);
        break;
    case Change::Drop:
        sql = KQCreateDropColumnSql(source, target, sourceList, targetList, row);
        break;
    case Change::None:
        return r;
    }
    if (sql.isEmpty()) {
        r.errorText = KQStatementNotBuiltText(name);
        if (!error.isEmpty())
            r.errorText += QStringLiteral("\r\n") + error;
        return r;
    }
    // A type the column is written with goes to the target first.
    QStringList types;
    if (change != Change::Drop &&
        !TypeStatements(source, target, Cell(sourceList, row, 0), &types, &error)) {
        r.errorText = error;
        return r;
    }
    r.statement = WithTypes(types, sql);
    if (script) {
        script->SetTarget(target->m_connection->m_dbType);
        for (const QString& statement : types + QStringList{sql})
            if (!script->WriteStatement(statement)) {
                r.errorText = script->ErrorText();
                return r;
            }
        r.result = 1;
        return r;
    }
    // A column that holds values is dropped, its type changed where that changes values it
    // holds, and a NOT NULL column without a default added to rows the DBMS would fill with
    // made-up values, only when the user says so.
    bool refused = false;
    const ColumnQuestion question =
        change == Change::Drop  ? DropQuestion(target, name)
        : change == Change::Add ? AddQuestion(source, target, name)
        : remade                ? RemadeQuestion(target, Cell(targetList, row, 0))
        : change == Change::Alter
            ? AlterQuestion(source, target, name, Cell(targetList, row, 0), &refused)
            : ColumnQuestion();
    if (refused) {
        r.errorText = question.refusal;
        return r;
    }
    if (!Allowed(question)) {
        r.errorText = question.refusal;
        r.declined = true;
        return r;
    }
    // Under the DBMS's strictest rules: a change that would cut or make up values fails.
    const std::unique_ptr<KQSessionSetting> strict =
        change == Change::Drop
            ? nullptr
            : KQRulesOf(DbTypeOf(target)).StrictColumnChanges(target->m_connection);
    for (const QString& statement : types)
        if (!Run(target->m_connection, statement, &error)) {
            r.errorText = error + NotChangedText(change, name, statement != types.first());
            r.errorSql = statement;
            return r;
        }
    if (!Run(target->m_connection, sql, &error)) {
        r.errorText = error + NotChangedText(change, name, !types.isEmpty());
        r.errorSql = sql;
        return r;
    }
    r.executed = true;
    r.result = 1;
    return r;
}
