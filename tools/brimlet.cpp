/*
 * Answers the library's C calls by handing them to the picture cache, the splash window and the
 * dialogs. A loader fetches a picture list for its toolbar, menu or tree and passes it through
 * append or appendState to the cache, which fills the caller's image list. A dialog call first
 * checks its arguments and the application object, then runs a dialog that lives for that call and
 * copies results out once it is accepted. The cache and the splash window are single instances
 * shared between calls.
 */
#include "tools/brimlet.h"

#include "core/appcontext.h"
#include "core/documents/workspace.h"
#include "tools/data/pictureorder.h"
#include "tools/ui/adddatasourcedlg.h"
#include "tools/ui/backupdlg.h"
#include "tools/ui/createworkspacedlg.h"
#include "tools/ui/deleteconnectiondlg.h"
#include "tools/ui/picturecache.h"
#include "tools/ui/selectschemasdlg.h"
#include "tools/ui/splashscreen.h"

#include <QApplication>
#include <QStringList>

#include <cstring>

namespace {

// The list is passed on untested, so the cache has to cope with a null one.
int append(KQImageList* list, const KQPictureList& pictures)
{
    return KQPictureCache::Instance().Append(list, pictures);
}

// A toolbar's set of a state; the disabled set greyed wherever it shares the normal picture.
template <typename Load>
int appendState(KQImageList* list, int state, Load load)
{
    // State 2 loads two lists, the disabled and the normal one, so that the cache can see which
    // pictures they share; state 1 loads just its own.
    if (state == KQ_PICTURE_DISABLED)
        return KQPictureCache::Instance().AppendDisabled(list, load(KQ_PICTURE_DISABLED),
                                                         load(KQ_PICTURE_NORMAL));
    return append(list, load(state));
}

} // namespace

long long VYM_ShowSplash(const char* text)
{
    QWidget* window = KQSplashScreen::Instance().Show(text ? QString::fromUtf8(text) : QString());
    if (!window)
        KQTrace("VYM_ShowSplash - no application object, no splash window\n");
    // The null pointer then goes through the same cast and reaches the caller as 0.
    return reinterpret_cast<long long>(window);
}

int VYM_CloseSplash()
{
    return KQSplashScreen::Instance().Close();
}

const QIcon* VYM_LoadIcon(unsigned id)
{
    // Tested before the cast to int, where a large unsigned value could turn negative: 0xFFFF is
    // still looked up, 0x10000 is not.
    if (id > 0xFFFF)
        return nullptr;
    return KQPictureCache::Instance().Find(KQPictureRef::MakeIcon(static_cast<int>(id)));
}

int VYM_LoadToolBarImageList(KQImageList* list, int state, int toolbarKind)
{
    // appendState calls its loader with a state alone, so the lambda carries the toolbar kind
    // along. Picture functions that take nothing but a state are passed directly.
    return appendState(list, state, [toolbarKind](int s) { return KQToolBarPictures(s, toolbarKind); });
}

int VYM_LoadToolBarImageListDiffDlg(KQImageList* list, int state, int comparisonKind)
{
    return appendState(list, state,
                       [comparisonKind](int s) { return KQDiffToolBarPictures(s, comparisonKind); });
}

int VYM_LoadToolBarImageListSinglDiffDlg(KQImageList* list, int state)
{
    return appendState(list, state, KQRecordDetailsToolBarPictures);
}

int VYM_LoadToolBarImageListPersonalSchemaDlg(KQImageList* list, int state)
{
    return appendState(list, state, KQSchemaListToolBarPictures);
}

int VYM_LoadToolBarImageListPersonalSchemaActDlg(KQImageList* list, int state)
{
    return appendState(list, state, KQSchemaActionToolBarPictures);
}

int VYM_LoadMenuImageList(KQImageList* list)
{
    return append(list, KQMenuPictures());
}

int VYM_LoadTreeImageList(KQImageList* list)
{
    return append(list, KQTreePictures());
}

int VYM_LoadStatusBarImageList(KQImageList* list)
{
    return append(list, KQStatusBarPictures());
}

void VYM_LoadTreeListImageList(KQImageList* list, int procedures)
{
    // Any non-zero value selects the procedures' pictures. The count is dropped, as this loader
    // answers nothing.
    append(list, KQTreeListPictures(procedures != 0));
}

int VYM_LoadTabPropertiesImageList(KQImageList* list)
{
    return append(list, KQTabPropertiesPictures());
}

int VYM_LoadZOTremontTMImageList(KQImageList* list)
{
    return append(list, KQTrademarkPictures());
}

// The dialogs need a QApplication; without one a call answers 0 and shows nothing.
namespace {

bool HaveWidgets()
{
    // A QCoreApplication or QGuiApplication is not enough, because Qt cannot create widgets
    // without a QApplication. With no application object at all the cast gets null and gives null.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

int VYM_CreateWorkSpace(char* buffer, int size)
{
    if (!buffer || size <= 0 || !HaveWidgets())
        return 0;
    CCreateWorkspaceDlg dialog;
    // The dialog learns the limit beforehand, so that it can turn down a long path before it
    // creates the workspace.
    dialog.SetMaxPathBytes(size);
    if (dialog.exec() != 1)
        return 0;
    const QByteArray path = dialog.GetResultPath().toUtf8();
    // Counted in UTF-8 bytes, not characters, with one byte kept for the terminator: a size of 10
    // takes a path of at most 9 bytes.
    if (path.size() >= size)
        return 0; // refused by the dialog already
    std::memcpy(buffer, path.constData(), static_cast<std::size_t>(path.size()));
    buffer[path.size()] = '\0';
    // The user adds data sources to the new workspace at once.
    KQWorkspace workspace{QString(), QString()};
    // The workspace exists by now, so neither a failed load nor a cancelled second dialog changes
    // the answer 1.
    if (workspace.Load(dialog.GetResultPath()) == 1)
        VYM_AddDSNToWorkSpace(&workspace);
    return 1;
}

int VYM_AddDSNToWorkSpace(KQWorkspace* workspace)
{
    return VYM_AddDSNToWorkSpaceList(workspace, nullptr);
}

int VYM_AddDSNToWorkSpaceList(KQWorkspace* workspace, QStringList* chosen)
{
    if (!workspace || !HaveWidgets())
        return 0;
    CAddDataSourceDlg dialog(workspace);
    const int result = dialog.exec();
    // Appends, so names already in the caller's list stay; on any other result the list is left
    // alone.
    if (result == 1 && chosen)
        *chosen += dialog.Chosen();
    return result;
}

int VYM_RemoveDSNFromWorkSpace(KQWorkspace* workspace, const char* dataSource)
{
    if (!workspace || !dataSource || !HaveWidgets())
        return 0;
    CDeleteConnectionDlg dialog(workspace, QString::fromUtf8(dataSource));
    // The result goes out as it is, because Escape (2) differs from No (0). Callers must compare
    // with 1: a test for non-zero would take Escape as confirmed.
    return dialog.exec();
}

// The Backup dialog comes with the navigator's backup command; until then a call answers 0 and
// shows nothing.
int VYM_RequestBackupInfo(KQBackupRequestInfo* info)
{
    if (!info || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 0;
    CBackupDlg dialog(info->fileName, info->tableName, info->objectKind);
    // The title changes just where the shown name adds something, such as "s.t" for table "t".
    if (!info->shownName.isEmpty() && info->shownName != info->tableName)
        dialog.setWindowTitle(QStringLiteral("Backup - %1").arg(info->shownName));
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    // Reached on OK alone, so a cancelled dialog leaves the block as the caller filled it. Table
    // name and WHERE clause are cut to 128 and 4095 characters, the file name is not.
    info->tableName = dialog.m_tableName.left(KQBackupRequestInfo::kMaxTableName);
    info->fileName = dialog.m_fileName;
    info->whereClause = dialog.m_whereClause.left(KQBackupRequestInfo::kMaxWhereClause);
    return 1;
}

int VYM_SelectSchemasList(QWidget* parent, const QStringList* schemas, QStringList* unchecked)
{
    if (!schemas || !unchecked || !HaveWidgets())
        return 0;
    CSelectSchemasDlg dialog(*schemas, parent);
    if (dialog.exec() != 1)
        return 0;
    *unchecked << dialog.GetUnchecked();
    return 1;
}

// VYM_SelectSchemasList appends to its list, so a caller that asks again has to empty it first or
// names from the earlier round remain.
void VYM_ClearIgnoreSchemasPos(QStringList* unchecked)
{
    if (unchecked)
        unchecked->clear();
}
