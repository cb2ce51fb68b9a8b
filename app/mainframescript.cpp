// The main window's Script menu: the DDL of the table selected in the active form (CREATE
// TABLE, primary key, indexes, foreign keys, the three first together, or every enabled table
// of the selected "Tables" group) in the "SQL Script" viewer, written for the DBMS's own client
// (sync/scriptfile.h), and the active form's SQL console text saved to and loaded from a file.

#include "app/commandwaitcursor.h"
#include "app/data/commandids.h"
#include "app/data/consoletext.h"
#include "app/data/scriptjoin.h"
#include "app/mainformdlg.h"
#include "app/mainframe.h"
#include "core/appcontext.h"
#include "core/documents/workspace.h"
#include "core/options/comparisonoptions.h"
#include "core/programinfo.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/tree/groupnames.h"
#include "dbaccess/tree/treetableinfo.h"
#include "navigator/navigatortreedlg.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "sync/structure/ddl/ddlscript.h"
#include "sync/scriptfile.h"
#include "sync/ui/scriptdialogs.h"

#include <QDir>
#include <QFileDevice>
#include <QStringList>

namespace {

const QString kScriptCaption = QStringLiteral("SQL Script");
const QString kConsoleFile = QStringLiteral("SQL_VYM.sql");
const QString kConsoleFilters = QStringLiteral("SQL script Files (*.sql);;All Files (*)");

bool IsTableField(const KQTableInfo& record)
{
    return (record.GetKind() == KQ_OBJ_FIELD || record.GetKind() == KQ_OBJ_FIELD_OFF) &&
           record.m_parentKind == KQ_OBJ_TABLE;
}

// Whether the command takes the selection: a table or a field of one; Table Structure also a
// virtual table and its fields.
bool Accepts(int command, const KQTableInfo& record)
{
    const int kind = record.GetKind();
    if (kind == KQ_OBJ_TABLE || IsTableField(record))
        return true;
    return command == KQ_CMD_SCRIPT_TABLE_STRUCTURE &&
           (kind == KQ_OBJ_VIRTUALTABLE || kind == KQ_OBJ_VIRTUALFIELD);
}

QString NotFoundText(int command)
{
    switch (command) {
    case KQ_CMD_SCRIPT_PRIMARY_KEY:
        return QStringLiteral("Primary key for this table is not found.");
    case KQ_CMD_SCRIPT_INDEXES:
        return QStringLiteral("Indexes for this table was not found.");
    case KQ_CMD_SCRIPT_FOREIGN_KEY:
        return QStringLiteral("Foreign key for this table is not found.");
    default:
        return QString();
    }
}

QString ViewerCaption(int command, const QString& name)
{
    switch (command) {
    case KQ_CMD_SCRIPT_TABLE_STRUCTURE:
        return QStringLiteral("SQL Script of Structure for Table '%1'").arg(name);
    case KQ_CMD_SCRIPT_PRIMARY_KEY:
        return QStringLiteral("SQL Script of Primary Key for Table '%1'").arg(name);
    case KQ_CMD_SCRIPT_INDEXES:
        return QStringLiteral("SQL Script of Indexes for Table '%1'").arg(name);
    case KQ_CMD_SCRIPT_FOREIGN_KEY:
        return QStringLiteral("SQL Script of Foreign Key for Table '%1'").arg(name);
    default:
        return QStringLiteral("SQL Script for Table '%1'").arg(name);
    }
}

// The table's CREATE TABLE, primary key and indexes joined (the key's own index left out);
// empty with the reason when a part could not be read.
QString AggregateScript(const KQTableInfo& table, QString* error)
{
    const QString create = KQCreateSqlScriptTable(&table, QString(), QString(), QString(),
                                                  nullptr, 0, error);
    if (create.isEmpty())
        return QString();
    QString keyName;
    const QString key = KQCreateSqlScriptPrimaryKey(&table, &keyName, error);
    if (!error->isEmpty())
        return QString();
    const QString indexes = KQCreateSqlScriptIndexes(&table, keyName, error);
    if (!error->isEmpty())
        return QString();
    return KQJoinAggregateScript(create, key, indexes);
}

void ScriptMessage(QWidget* owner, const QString& text)
{
    KQMessageBox(owner, kScriptCaption, text, kq::KQ_IDR_MAINFRAME, kq::MB_OK);
}

void ShowViewer(QWidget* owner, const KQTableInfo& record, const QString& caption,
                const QString& script)
{
    CSqlScriptDlg viewer(owner);
    int dbType = 0;
    if (const KQConnection* connection = record.m_connection) {
        viewer.m_startDelimiter = connection->m_startDelimiter;
        viewer.m_endDelimiter = connection->m_endDelimiter;
        dbType = connection->m_dbType;
    }
    viewer.m_caption = caption;
    // Shown as it is saved: for the DBMS's own client, with the session rules its literals
    // need and in one transaction.
    viewer.m_script = KQClientScript(dbType, script, true);
    viewer.exec();
}

void FileAccessError(QWidget* owner, QFileDevice::FileError error)
{
    KQMessageBox(owner, KQGetProductTitleText(),
                 QStringLiteral("File Access Error %1").arg(static_cast<int>(error)),
                 kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONERROR);
}

} // namespace

void CMainFrame::ConnectScriptCommands()
{
    for (int command : {KQ_CMD_SCRIPT_TABLE_STRUCTURE, KQ_CMD_SCRIPT_PRIMARY_KEY,
                        KQ_CMD_SCRIPT_INDEXES, KQ_CMD_SCRIPT_FOREIGN_KEY, KQ_CMD_SCRIPT_AGGREGATE})
        SetCommandHandler(command, [this, command] { OnScriptCommand(command); });
    SetCommandHandler(KQ_CMD_SCRIPT_TABLE_GROUP, [this] { OnScriptTableGroup(); });
    SetCommandHandler(KQ_CMD_SAVE_SQL, [this] { OnSaveSqlClause(); });
    SetCommandHandler(KQ_CMD_LOAD_SQL, [this] { OnLoadSqlClause(); });
}

void CMainFrame::OnScriptCommand(int command)
{
    const CMainFormDlg* form = GetForm(GetActiveFormSide());
    if (!form)
        return;
    const KQTableInfo& record = form->m_Selection;
    CommandWaitCursor waiting;
    QString script;
    QString error;
    if (Accepts(command, record)) {
        // The catalog is read for the selection's own kind (a virtual table's columns come from
        // its stored SELECT).
        const KQCatalogKindScope kind(record.m_connection, record.GetKind());
        // The script is for the database the user's client is in.
        const KQDdlForCurrentDatabase current;
        switch (command) {
        case KQ_CMD_SCRIPT_TABLE_STRUCTURE:
            script = KQCreateSqlScriptTable(&record, QString(), QString(), QString(), nullptr, 0,
                                            &error);
            break;
        case KQ_CMD_SCRIPT_PRIMARY_KEY:
            script = KQCreateSqlScriptPrimaryKey(&record, nullptr, &error);
            break;
        case KQ_CMD_SCRIPT_INDEXES:
            script = KQCreateSqlScriptIndexes(&record, QString(), &error);
            break;
        case KQ_CMD_SCRIPT_FOREIGN_KEY:
            script = KQCreateSqlScriptForeignKey(&record, KQCurrentComparisonOptions(), &error);
            break;
        default:
            script = AggregateScript(record, &error);
            break;
        }
    }
    waiting.Lift();
    // A table that could not be read is said as such, not as a table without keys.
    if (!error.isEmpty()) {
        ScriptMessage(this, error);
        return;
    }
    if (script.isEmpty()) {
        const QString text = NotFoundText(command);
        if (!text.isEmpty())
            ScriptMessage(this, text);
        return;
    }
    ShowViewer(this, record, ViewerCaption(command, record.m_name), script);
}

void CMainFrame::OnScriptTableGroup()
{
    const CMainFormDlg* form = GetForm(GetActiveFormSide());
    const CNavigatorTreeDlg* navigator = form ? form->GetNavigatorTree() : nullptr;
    const KQTreeModel* tree = navigator ? navigator->GetTreeModel() : nullptr;
    if (!tree)
        return;
    // A copy: the form's own record stays as the navigator set it.
    KQTableInfo local;
    local.CopyFrom(form->m_Selection);
    CommandWaitCursor waiting;
    QStringList names;
    KQGetGroupObjectNames(tree, &names, KQ_OBJ_TABLES);
    // Every name is looked up in the same "Tables" group, whatever was selected below it.
    local.m_kind = KQ_OBJ_TABLE;
    const KQCatalogKindScope tables(local.m_connection, KQ_OBJ_TABLE);
    const KQDdlForCurrentDatabase current;
    QString script;
    QStringList failed;
    for (const QString& name : names) {
        if (!KQTableInfoFromSelection(KQ_OBJ_TABLE, tree, name, &local)) {
            KQTrace("Table Group script - table '%s' not found in the tree\n",
                    name.toUtf8().constData());
            continue;
        }
        local.m_name = name;
        QString error;
        const QString table = AggregateScript(local, &error);
        if (!error.isEmpty()) {
            KQTrace("Table Group script - table '%s' - %s\n", name.toUtf8().constData(),
                    error.toUtf8().constData());
            failed << QStringLiteral("%1: %2").arg(name, error);
            continue;
        }
        script += table + QStringLiteral("\r\n\r\n\r\n");
    }
    waiting.Lift();
    if (!failed.isEmpty())
        ScriptMessage(this, QStringLiteral("The script of these tables could not be made:\n%1")
                                .arg(failed.join(QLatin1Char('\n'))));
    if (script.isEmpty())
        return;
    QString caption = QStringLiteral("SQL Script for Table/View Package");
    if (local.m_connection && !local.m_connection->m_owner.isEmpty())
        caption += QStringLiteral(". Schema '%1'").arg(local.m_connection->m_owner);
    ShowViewer(this, local, caption, script);
}

// ------------------------------------------------------------------------- console text

namespace {

QString ConsoleFileProposal(const KQWorkspace* workspace)
{
    if (!workspace)
        return kConsoleFile;
    return QDir(workspace->GetDirectory()).filePath(kConsoleFile);
}

} // namespace

void CMainFrame::OnSaveSqlClause()
{
    const int side = GetActiveFormSide();
    if (!HasSqlConsole(side))
        return;
    const QString text = GetSqlConsoleText(side);
    if (text.isEmpty())
        return;
    const QString path =
        KQGetSaveFileName(this, QString(), ConsoleFileProposal(m_pWorkspace), kConsoleFilters);
    if (path.isEmpty())
        return;
    const QFileDevice::FileError error = KQWriteConsoleText(path, text);
    if (error != QFileDevice::NoError)
        FileAccessError(this, error);
}

void CMainFrame::OnLoadSqlClause()
{
    const int side = GetActiveFormSide();
    if (!HasSqlConsole(side))
        return;
    const QString path =
        KQGetOpenFileName(this, QString(), ConsoleFileProposal(m_pWorkspace), kConsoleFilters);
    if (path.isEmpty())
        return;
    QString text;
    const QFileDevice::FileError error = KQReadConsoleText(path, &text);
    if (error != QFileDevice::NoError) {
        FileAccessError(this, error);
        return;
    }
    SetSqlConsoleText(side, text);
}
