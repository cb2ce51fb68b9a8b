// The Custom Schema Wizard's commands, its save and the running light that shows a load.

#include "navigator/customschemawizarddlg.h"
#include "navigator/customschemawizardparts.h"

#include "compare/jobs/listrows.h"
#include "controls/imagelist.h"
#include "controls/kqmenu.h"
#include "controls/recordlistctrl.h"
#include "controls/toolbarex.h"
#include "core/appcontext.h"
#include "core/documents/customschema.h"
#include "core/documents/workspace.h"
#include "core/settings/idbfile.h"
#include "core/settings/settings.h"
#include "core/settings/settingsstore.h"
#include "dbaccess/connection.h"
#include "dbaccess/texthelpers.h"
#include "navigator/data/customschemaload.h"
#include "navigator/data/customschemarules.h"
#include "navigator/navigatorinternal.h"
#include "navigator/renametabledlg.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/registry.h"
#include "platform/wintypes.h"
#include "tools/brimlet.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <mutex>
#include <numeric>

using namespace kqcustomschema;

// ----------------------------------------------------------------------------------- commands

void CCustomSchemaWizardDlg::OnCommand(int commandId)
{
    // The toolbars and both menus end here with a command id. The scope and delete menus differ: a
    // scope choice is just remembered in its check marks, while the delete button first opens a
    // menu whose answer comes back through this same method as a second id.
    switch (commandId) {
    case KQ_CSW_CREATE_NEW:
        CreateNew();
        break;
    case KQ_CSW_EDIT:
        EditSchema();
        break;
    case KQ_CSW_DELETE:
        PopDeleteMenu();
        break;
    case KQ_CSW_DELETE_ALL:
        DeleteSchemas(true);
        break;
    case KQ_CSW_DELETE_CURRENT:
        DeleteSchemas(false);
        break;
    case KQ_CSW_SAVE:
        Save();
        UpdateSchemaButtons();
        break;
    case KQ_CSW_CURRENT_SCHEMA:
    case KQ_CSW_ALL_SCHEMAS:
        // Exactly one of the two scope items stays checked, and nothing is loaded here. StartLoad
        // reads the check mark when the next load begins.
        m_scopeMenu->CheckItem(KQ_CSW_CURRENT_SCHEMA, commandId == KQ_CSW_CURRENT_SCHEMA);
        m_scopeMenu->CheckItem(KQ_CSW_ALL_SCHEMAS, commandId == KQ_CSW_ALL_SCHEMAS);
        break;
    case KQ_CSW_CHECK_ALL:
        CheckAll();
        break;
    case KQ_CSW_NEXT_CHECKED:
        StepChecked(true);
        break;
    case KQ_CSW_PREVIOUS_CHECKED:
        StepChecked(false);
        break;
    case KQ_CSW_FIND:
        Find();
        break;
    default:
        break;
    }
}

// Asks for a name, shows it in the box and loads the catalog under it. Nothing is written or
// registered until Save, so the name exists just in the combo box and in m_currentName for now.
void CCustomSchemaWizardDlg::CreateNew()
{
    kqnav::WaitCursor wait;
    if (AskToSave() == SaveAnswer::Stop)
        return;
    ClearList();
    const QString dataSource = m_dataSources->currentText();
    // A data source named Sales proposes Sales_PS. After a refusal the loop reopens the prompt
    // with the refused text, so the user corrects it instead of typing it again.
    QString name = dataSource + QStringLiteral("_PS");
    for (;;) {
        CRenameTableDlg prompt(this);
        prompt.m_strCaption = QStringLiteral("New Custom Shema Name");
        prompt.m_strText = name;
        // The wait cursor must end before the prompt opens, or it would cover the time the user
        // spends typing.
        wait.End();
        if (prompt.exec() != QDialog::Accepted)
            return;
        name = prompt.GetText();
        KQSettingsStore scope(KQ_SCOPE_CONNECTION);
        const QString refusal = KQCheckCustomSchemaName(&scope, name);
        if (refusal.isEmpty())
            break;
        Ask(this, refusal, kq::MB_OK);
    }
    m_currentPath = KQProposeCustomSchemaPath(KQGetWorkspaceDirectory(m_workspace), name);
    {
        // Signals stay blocked because both the insertion and the selection can change the current
        // index. OnSchemaChanged would then run for a name that has no setting yet and clear the
        // state prepared here.
        const QSignalBlocker block(m_schemas);
        m_schemas->setCurrentIndex(AddSorted(m_schemas, name));
    }
    // With the box's signals blocked, the name is set by hand. It has to be in place before
    // StartLoad, which copies m_currentName into the job.
    m_currentName = name;
    m_modified = false;
    if (!StartLoad(KQ_CUSTOM_SCHEMA_NEW)) {
        // The load did not start, so the unsaved name is taken out again and the first remaining
        // one is selected, or none when the box is empty. The path stays empty until a later step,
        // such as an edit load, fills it from the stored setting.
        const QSignalBlocker block(m_schemas);
        const int at = m_schemas->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (at >= 0)
            m_schemas->removeItem(at);
        m_schemas->setCurrentIndex(m_schemas->count() > 0 ? 0 : -1);
        m_currentName = m_schemas->currentText();
        m_currentPath.clear();
    }
    UpdateSchemaButtons();
}

void CCustomSchemaWizardDlg::EditSchema()
{
    if (AskToSave() == SaveAnswer::Stop)
        return;
    ClearList();
    // The name is read after AskToSave because a dropped change refills the box. An unsaved name
    // that was showing is gone by then and another one may be selected.
    m_currentName = m_schemas->currentText();
    if (!m_currentName.isEmpty()) {
        m_modified = false;
        StartLoad(KQ_CUSTOM_SCHEMA_EDIT);
        return;
    }
    if (Ask(this, QStringLiteral("Do you want to create new Custom Schema?"), kq::MB_YESNO) ==
        kq::IDYES)
        CreateNew();
}

void CCustomSchemaWizardDlg::PopDeleteMenu()
{
    // The menu opens under the lower left corner of the Delete button, or at the dialog's own
    // corner when the toolbar has no widget for the action.
    QWidget* button = m_schemaActions->widgetForAction(m_actions.value(KQ_CSW_DELETE));
    const QPoint at = button ? button->mapToGlobal(QPoint(0, button->height()))
                             : mapToGlobal(QPoint(0, 0));
    // The delete menu has no signal connected to OnCommand, unlike the scope menu. The chosen id
    // is returned here and passed on by hand; 0 means nothing was chosen.
    const int chosen = m_deleteMenu->TrackPopup(at, kq::TPM_RETURNCMD);
    if (chosen != 0)
        OnCommand(chosen);
}

// Works in two passes: first it gathers the names, their files and the files that other
// registrations use, then it asks, and only after a Yes does it remove anything. A No therefore
// leaves settings and files as they were.
void CCustomSchemaWizardDlg::DeleteSchemas(bool all)
{
    const QString dataSource = m_dataSources->currentText();
    const QString name = m_schemas->currentText();
    if (dataSource.isEmpty() || name.isEmpty())
        return;
    const QString section = dataSource + kSchemaSection;
    QStringList registered;
    KQListConSettingNames(section, &registered);
    QStringList targets;
    // For a single schema the comparison is case sensitive and the loop stops at the match. If the
    // shown name was never saved, targets stays empty.
    for (const QString& value : registered) {
        if (all || value == name)
            targets << value;
        if (!all && value == name)
            break;
    }

    // Every other registration of the workspace keeps the file it names.
    QStringList otherPaths;
    {
        KQSettingsStore scope(KQ_SCOPE_CONNECTION);
        scope.Select(QString(), QString(), QString());
        for (int i = 0; i < scope.GetEntryCount(); ++i) {
            const KQSettingEntry* entry = scope.GetEntry(static_cast<unsigned>(i));
            if (!entry->GetSection().endsWith(kSchemaSection, Qt::CaseInsensitive))
                continue;
            // A registration counts as a target only when both its section and its name match. If
            // data sources A and B register the same file and A's entry is deleted, B's entry puts
            // the path into otherPaths, and the fate check can then spare the file.
            const bool target = entry->GetSection() == section && targets.contains(entry->GetName());
            if (!target)
                otherPaths << entry->GetValue();
        }
    }
    const QString folder = KQGetWorkspaceDirectory(m_workspace);
    QStringList paths;
    QStringList toDelete;
    for (const QString& value : targets) {
        // The paths are collected before any setting is deleted, since the setting is the sole
        // place that links a name to its file. paths runs parallel to targets, index for index,
        // and the second pass relies on that.
        const QString path = KQGetConSettingString(section, value, QString(), 0);
        paths << path;
        if (KQCustomSchemaFileFateOf(path, folder, otherPaths) == KQCustomSchemaFileFate::Delete &&
            !toDelete.contains(path))
            toDelete << path;
    }
    if (Ask(this, KQCustomSchemaDeleteQuestion(all, name, toDelete), kq::MB_YESNO) != kq::IDYES)
        return;

    QStringList kept;
    for (int i = 0; i < targets.size(); ++i) {
        const QString& path = paths.at(i);
        const KQCustomSchemaFileFate fate = KQCustomSchemaFileFateOf(path, folder, otherPaths);
        // The registration goes whatever the file's fate is. A file that should be deleted but
        // cannot be removed joins the kept ones, so the closing message names it.
        KQDeleteConSetting(section, targets.at(i));
        if (fate == KQCustomSchemaFileFate::Delete) {
            if (!QFile::remove(path))
                kept << path;
        } else if (fate == KQCustomSchemaFileFate::Keep && !kept.contains(path)) {
            kept << path;
        }
    }
    if (!kept.isEmpty())
        Ask(this, KQCustomSchemaKeptFilesText(kept), kq::MB_OK | kq::MB_ICONINFORMATION);
    ClearList();
    m_modified = false;
    // FillSchemaList rereads the settings and moves m_currentName and m_currentPath to the first
    // remaining schema. Its signals are blocked, so no question about saving appears.
    FillSchemaList();
    UpdateSchemaButtons();
}

void CCustomSchemaWizardDlg::CheckAll()
{
    QAction* button = m_actions.value(KQ_CSW_CHECK_ALL);
    // The action is checkable and has already toggled when the command arrives, so its state is
    // the wanted state for the rows.
    const bool on = button && button->isChecked();
    const int count = m_list->GetItemCount();
    // The row numbers 0 to count - 1 go to the model in one call. With three rows that is 0, 1, 2.
    std::vector<int> rows(static_cast<std::size_t>(count));
    std::iota(rows.begin(), rows.end(), 0);
    m_list->GetListModel()->SetChecks(rows, on ? 1 : 0);
    // An empty list has nothing to change and leaves the flag alone. Otherwise the flag is set
    // even if the rows already had the wanted state.
    if (count > 0)
        m_modified = true;
}

void CCustomSchemaWizardDlg::SelectRow(int row)
{
    m_list->SetItemState(row, KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED,
                         KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED);
    m_list->EnsureVisible(row, false);
    m_list->setFocus();
}

void CCustomSchemaWizardDlg::StepChecked(bool forward)
{
    const int count = m_list->GetItemCount();
    const int selected = m_list->GetSelectedRow();
    if (forward) {
        // The search begins after the selected row, or at the top without a selection: row 4
        // selected starts at 5, and -1 starts at 0. It does not wrap, so past the last checked row
        // the selection stays where it is.
        for (int row = selected < 0 ? 0 : selected + 1; row < count; ++row)
            if (m_list->GetCheck(row)) {
                SelectRow(row);
                return;
            }
        return;
    }
    // Without a selection, or with row 0 selected, no row lies above, so stepping back does
    // nothing.
    if (selected <= 0)
        return;
    for (int row = selected - 1; row >= 0; --row)
        if (m_list->GetCheck(row)) {
            SelectRow(row);
            return;
        }
}

void CCustomSchemaWizardDlg::Find()
{
    const QString text = m_findBox->currentText();
    if (text.isEmpty())
        return;
    QStringList history;
    for (int i = 0; i < m_findBox->count(); ++i)
        history << m_findBox->itemText(i);
    // The helper updates the copied history and answers the place of the text in it. The box is
    // rebuilt only if its count or its entry at that place differs.
    const int at = KQAddCustomSchemaFindText(&history, text);
    {
        // Rebuilding clears the edit text too; selecting the entry at the returned index brings it
        // back, with signals blocked meanwhile.
        const QSignalBlocker block(m_findBox);
        if (history.size() != m_findBox->count() || m_findBox->itemText(at) != history.at(at)) {
            m_findBox->clear();
            m_findBox->addItems(history);
        }
        m_findBox->setCurrentIndex(at);
    }
    // Starting one row below the selection makes a repeated Find move on to the next match. With
    // row 9 of 10 selected, 9 + 1 = 10 is past the end and the search starts at row 0; no
    // selection gives -1 + 1 = 0.
    int start = m_list->GetSelectedRow() + 1;
    if (start >= m_list->GetItemCount())
        start = 0;
    const int found = KQFindTextInList(text, m_list->GetListModel(), start);
    if (found >= 0) {
        SelectRow(found);
        return;
    }
    Ask(this, QStringLiteral("Cannot find the string '%1'").arg(text),
        kq::MB_OK | kq::MB_ICONINFORMATION);
}

bool CCustomSchemaWizardDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the box and on its line edit, and both are checked here. The key is
    // consumed even while the box is disabled, so it cannot reach the default button; other events
    // go on to QDialog.
    if (event->type() == QEvent::KeyPress && m_findBox &&
        (watched == m_findBox || watched == m_findBox->lineEdit())) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter in the find box finds; it does not press OK.
            if (m_findBox->isEnabled())
                Find();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// --------------------------------------------------------------------------------------- save

bool CCustomSchemaWizardDlg::Save()
{
    // Answers true only when the file is written and its path is registered under the current
    // name. AskToSave and accept rely on this to stay where they are after a failed save.
    const QString dataSource = m_dataSourceName;
    if (m_currentName.isEmpty() || dataSource.isEmpty())
        return false;
    QString path = m_currentPath;
    const QString registered = StoredPath(m_currentName);
    // A new custom schema, or one whose file could not be read, never replaces a file silently:
    // the chooser's own question decides.
    const bool ask = path.isEmpty() || (registered.isEmpty() && QFileInfo::exists(path)) ||
                     (!m_unreadablePath.isEmpty() && path == m_unreadablePath);
    // A registered schema whose file was readable is overwritten without a question. An empty
    // path, an unregistered name whose proposed file already exists, or the file a load reported
    // as unreadable opens the chooser.
    if (ask) {
        QString start = path;
        if (start.isEmpty())
            start = KQGetWorkspaceDirectory(m_workspace);
        path = KQGetSaveFileName(this, QStringLiteral("Save Custom Schema"), start,
                                 QStringLiteral("XML Files (*.xml);;All Files (*)"), nullptr,
                                 QStringLiteral("xml"));
    }
    bool ok = false;
    if (!path.isEmpty()) {
        // The suffix test ignores case: orders becomes orders.xml, while orders.XML stays as it
        // is.
        if (!path.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
            path += QStringLiteral(".xml");
        try {
            std::vector<KQObjectNameRow> rows;
            const int count = m_list->GetItemCount();
            rows.reserve(static_cast<std::size_t>(count));
            for (int row = 0; row < count; ++row) {
                KQObjectNameRow r;
                for (int column = 0; column < 4; ++column)
                    r.cells << m_list->GetItemText(row, column);
                r.checked = m_list->GetCheck(row) != 0;
                rows.push_back(std::move(r));
            }
            KQCustomSchema document;
            KQBuildCustomSchema(&document, m_connection ? m_connection->m_catalog : QString(),
                                rows);
            // The objects of the custom schema being edited that the list does not show (the
            // list may hold one schema only) stay in it.
            if (!registered.isEmpty() && QFileInfo(registered).isFile()) {
                // The stored file is read before SaveToFile, because both paths are often the same
                // and writing first would lose the unlisted objects.
                const KQCustomSchema stored(registered);
                if (stored.IsLoaded())
                    KQKeepUnlistedObjects(&document, stored, rows);
            }
            // The setting is written only after the file was saved, so a failed write leaves the
            // old registration pointing where it did.
            ok = document.SaveToFile(path) == 1 &&
                 KQSetConSettingString(dataSource + kSchemaSection, m_currentName, path);
        } catch (...) {
            ok = false;
        }
    }
    if (!ok) {
        KQTrace("Personal Schema Wizard: Error of saving into file '%s'\n", U8(path).constData());
        Ask(this, QStringLiteral("Error of saving into file %1").arg(path), kq::MB_OK);
        return false;
    }
    if (path == m_unreadablePath)
        m_unreadablePath.clear(); // replaced on the user's word
    // From here the name is registered with this path, so the next Save writes to it without
    // asking.
    m_currentPath = path;
    m_modified = false;
    // Done: the wizard says so where it reports its work (the file's name; its whole path in
    // the tooltip).
    const QString said = QStringLiteral("Custom schema '%1' saved: %2");
    m_status->setToolTip(said.arg(m_currentName, QDir::toNativeSeparators(path)));
    // The text is shortened to the label's present width, since the label ignores its text when it
    // is laid out.
    m_status->setText(m_status->fontMetrics().elidedText(
        said.arg(m_currentName, QFileInfo(path).fileName()), Qt::ElideRight,
        std::max(m_status->width(), 0)));
    return true;
}

void CCustomSchemaWizardDlg::accept()
{
    // OK does nothing while a load runs, as the list would be saved half filled.
    if (IsLoading())
        return;
    if (IsModified()) {
        const int answer =
            Ask(this, QStringLiteral("Do you want to save the Custom Schema?"), kq::MB_YESNOCANCEL);
        // Cancel, or a Yes whose save fails, keeps the wizard open. No closes it and leaves the
        // settings untouched.
        if (answer == kq::IDCANCEL || (answer == kq::IDYES && !Save()))
            return;
    }
    QDialog::accept();
}

void CCustomSchemaWizardDlg::reject()
{
    if (IsLoading()) {
        // The first Cancel stops the load; the wizard stays open.
        kqnav::WaitCursor wait;
        // This only asks the worker to stop. Its thread, job and connection stay until its last
        // report reaches OnLoadEnded, which also enables the controls again.
        if (m_job)
            m_job->stop.request();
        m_animating = false;
        m_lightTimer->stop();
        m_counter->clear();
        return;
    }
    StopLight();
    QDialog::reject();
}

// ---------------------------------------------------------------------------------- the light

void CCustomSchemaWizardDlg::StartLight()
{
    m_animating = true;
    // A running light starts at frame 1, while StopLight goes back to frame 0. The timer then
    // calls AdvanceLight for each further frame.
    m_frame = 1;
    ShowLight();
    m_lightTimer->start();
}

void CCustomSchemaWizardDlg::StopLight()
{
    m_animating = false;
    m_frame = 0;
    ShowLight();
    if (m_lightTimer)
        m_lightTimer->stop();
}

void CCustomSchemaWizardDlg::AdvanceLight()
{
    // A timeout that arrives after the light was stopped must not move the frame on.
    if (!m_animating)
        return;
    m_frame = KQNextCustomSchemaLightFrame(m_frame);
    ShowLight();
}

void CCustomSchemaWizardDlg::ShowLight()
{
    // Bit i of the mask belongs to lamp i: a mask of 5 shows lamps 0 and 2 and hides the others.
    const int mask = KQCustomSchemaLightMask(m_frame);
    for (std::size_t i = 0; i < m_lights.size(); ++i)
        if (m_lights[i])
            m_lights[i]->setVisible((mask & (1 << i)) != 0);
}

int KQRunCustomSchemaWizard(QWidget* parent, const QString& dataSourceName,
                            KQWorkspace* workspace)
{
    // Both members must be set before exec, because the first show event runs Prepare, which reads
    // them to fill the lists. The wizard's destructor runs on return and closes the connection.
    CCustomSchemaWizardDlg wizard(parent);
    wizard.m_dataSourceName = dataSourceName;
    wizard.m_workspace = workspace;
    return wizard.exec();
}
