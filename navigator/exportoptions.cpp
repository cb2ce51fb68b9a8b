/*
 * Runs the popup menu of text export options, asks for the target file and carries out a list
 * export. The menu's check marks mirror a stored setting: they are set from it before the menu
 * opens, and a chosen command turns them into flags that are normalised, shown again, saved and
 * announced with flagsChanged. KQRunListExport is independent of the menu: it runs a job in a
 * modal dialog and reports the saved file in the status pane.
 */
#include "navigator/exportoptions.h"

#include "compare/reports/listexport.h"
#include "compare/ui/reportsave.h"
#include "controls/kqmenu.h"
#include "core/documents/startfolder.h"
#include "core/statuspane.h"
#include "navigator/data/exportflags.h"
#include "platform/desktopservices.h"
#include "platform/paths.h"
#include "platform/wintypes.h"
#include "sync/ui/autocopydlg.h"

#include <QActionGroup>
#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace {

// The items of the main menu and of both submenus. Marks are set and read by looping over this
// table, so an option missing here would be neither shown as checked nor counted in the flags.
constexpr int kAllCommands[] = {KQ_EXPORT_CMD_FIELD_NAMES, KQ_EXPORT_CMD_QUOTE,
                                KQ_EXPORT_CMD_APOSTROPHE,  KQ_EXPORT_CMD_NO_QUALIFIER,
                                KQ_EXPORT_CMD_TAB,         KQ_EXPORT_CMD_SEMICOLON,
                                KQ_EXPORT_CMD_COMMA,       KQ_EXPORT_CMD_SPACE};

CKQMenuItem Item(int id, const QString& text)
{
    CKQMenuItem item;
    item.commandId = id;
    item.text = text;
    return item;
}

void HighlightColour(CKQMenu* menu)
{
    // Changes the highlight alone; the menu's other colours are read first and written back as
    // they were.
    CKQMenu::Colours colours = menu->GetColours();
    colours.highlight = QApplication::palette().color(QPalette::Highlight);
    menu->SetColours(colours);
}

// The items of one exclusive group.
void Exclusive(CKQMenu* menu, std::initializer_list<int> ids)
{
    // The menu owns the group. An id without an action in this menu is skipped.
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (int id : ids)
        if (QAction* action = menu->FindAction(id))
            group->addAction(action);
}

} // namespace

void KQCheckExportMenus(CKQMenu* menu, int flags)
{
    if (!menu)
        return;
    const QSet<int> checked = KQExportMenuChecks(flags);
    // Goes through every command, not just the checked ones, so that old marks are removed too.
    for (int id : kAllCommands)
        menu->CheckItem(id, checked.contains(id));
}

CExportOptionsMenus::CExportOptionsMenus(QWidget* parent) : QObject(parent)
{
    m_menu = new CKQMenu(parent);
    m_qualifier = new CKQMenu(m_menu);
    m_delimiter = new CKQMenu(m_menu);
    // Only a starting state, with several items of a group checked at once; CheckFromSetting sets
    // the real marks at the end of the constructor.
    const unsigned checked = kq::MF_CHECKED;
    m_qualifier->AppendItem(checked, Item(KQ_EXPORT_CMD_QUOTE, QStringLiteral("   \"")));
    m_qualifier->AppendItem(checked, Item(KQ_EXPORT_CMD_APOSTROPHE, QStringLiteral("   '")));
    m_qualifier->AppendItem(checked,
                            Item(KQ_EXPORT_CMD_NO_QUALIFIER, QStringLiteral("{none}")));
    m_delimiter->AppendItem(checked, Item(KQ_EXPORT_CMD_TAB, QStringLiteral("Tab")));
    m_delimiter->AppendItem(checked, Item(KQ_EXPORT_CMD_SEMICOLON, QStringLiteral("Semicolon")));
    m_delimiter->AppendItem(checked, Item(KQ_EXPORT_CMD_COMMA, QStringLiteral("Comma")));
    m_delimiter->AppendItem(checked, Item(KQ_EXPORT_CMD_SPACE, QStringLiteral("Space")));
    m_menu->AppendItem(checked,
                       Item(KQ_EXPORT_CMD_FIELD_NAMES, QStringLiteral("Include Field Name")));
    m_menu->AppendPopup(0, m_qualifier, Item(0, QStringLiteral("Text Field Qualifier")));
    m_menu->AppendPopup(0, m_delimiter, Item(0, QStringLiteral("Field Delimiter")));
    // Each submenu has colours of its own, so setting the main menu's is not enough.
    for (CKQMenu* menu : {m_menu, m_qualifier, m_delimiter})
        HighlightColour(menu);
    Exclusive(m_qualifier,
              {KQ_EXPORT_CMD_QUOTE, KQ_EXPORT_CMD_APOSTROPHE, KQ_EXPORT_CMD_NO_QUALIFIER});
    Exclusive(m_delimiter, {KQ_EXPORT_CMD_TAB, KQ_EXPORT_CMD_SEMICOLON, KQ_EXPORT_CMD_COMMA,
                            KQ_EXPORT_CMD_SPACE});
    // Done before the signal is connected, so nothing during construction can reach OnCommand and
    // write the setting.
    CheckFromSetting();
    connect(m_menu, &CKQMenu::commandIssued, this, &CExportOptionsMenus::OnCommand);
}

CExportOptionsMenus::~CExportOptionsMenus() = default;

int CExportOptionsMenus::GetExportFlags()
{
    QSet<int> checked;
    for (int id : kAllCommands)
        if (QAction* action = m_menu->FindAction(id); action && action->isChecked())
            checked.insert(id);
    const int flags = KQExportFlagsFromChecks(&checked);
    // Writes the flags back to the menu, so that its marks agree with the value returned. Nothing
    // is saved and no signal is sent.
    KQCheckExportMenus(m_menu, flags);
    return flags;
}

void CExportOptionsMenus::CheckFromSetting()
{
    KQCheckExportMenus(m_menu, KQReadExportFlagsSetting());
}

void CExportOptionsMenus::Popup(QWidget* button)
{
    // Reads the setting at each opening, so the marks also follow a change made outside this menu.
    // Without a button the menu opens at (0, 0).
    CheckFromSetting();
    const QPoint at = button ? button->mapToGlobal(button->rect().bottomLeft()) : QPoint();
    m_menu->popup(at);
}

void CExportOptionsMenus::OnCommand(int commandId)
{
    if (!KQIsExportMenuCommand(commandId))
        return;
    // 6201 has toggled itself; a group's item is made the only one checked in its group.
    QSet<int> checked;
    for (int id : kAllCommands)
        if (QAction* action = m_menu->FindAction(id); action && action->isChecked())
            checked.insert(id);
    // The choice must be settled in the set before the flags are computed from it. The setting is
    // written before the signal, so a receiver that reads it finds the new value.
    KQChooseExportItem(commandId, &checked);
    const int flags = KQNormalizeExportFlags(KQExportFlagsFromChecks(&checked));
    KQCheckExportMenus(m_menu, flags);
    KQWriteExportFlagsSetting(flags);
    emit flagsChanged(flags);
}

QString KQChooseTextExportFile(QWidget* owner, const QString& name)
{
    QString path = KQGetSaveFileName(owner, QStringLiteral("Save As"),
                                     KQSaveStartPath(KQMakeFileNameSafe(name)),
                                     QStringLiteral("Text Files (*.txt)"), nullptr,
                                     QStringLiteral("txt"));
    // No file was chosen, so the remembered folder stays as it was.
    if (path.isEmpty())
        return path;
    KQRememberSaveFolder(path);
    // Any other ending is kept and extended: "list.csv" becomes "list.csv.txt", while "LIST.TXT"
    // stays.
    if (!path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        path += QStringLiteral(".txt");
    return path;
}

int KQRunListExport(QWidget* owner, KQListExportInfo* info)
{
    if (!info)
        return 0;
    // Declared before the dialog, which holds a pointer to it, so that the job is destroyed after
    // the dialog.
    KQListExportOperation job(info);
    CAutoCopyDlg dialog(owner);
    dialog.m_kind = info->listKind;
    dialog.m_job = &job;
    dialog.exec();
    const int saved = dialog.GetSuccess();
    // Only 1 counts as saved and gives a message; any other value is just returned to the caller.
    if (saved == 1) {
        const KQAutoCopyArgs& args = dialog.GetArgs();
        QString message = KQSavedFileMessage(QStringLiteral("'%1'").arg(info->title),
                                             info->fileName, dialog.GetContext().stopRequested(),
                                             args.done, args.total);
        if (!info->note.isEmpty())
            message += QStringLiteral(". ") + info->note;
        KQShowStatusMessage(message);
    }
    return saved;
}
