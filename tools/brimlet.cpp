#include "tools/brimlet.h"

#include "core/appcontext.h"
#include "tools/data/pictureorder.h"
#include "tools/ui/picturecache.h"
#include "tools/ui/splashscreen.h"

#include <QStringList>

namespace {

int append(KQImageList* list, const KQPictureList& pictures)
{
    return KQPictureCache::Instance().Append(list, pictures);
}

} // namespace

long long VYM_ShowSplash(const char* text)
{
    QWidget* window = KQSplashScreen::Instance().Show(text ? QString::fromUtf8(text) : QString());
    if (!window)
        KQTrace("VYM_ShowSplash - no application object, no splash window\n");
    return reinterpret_cast<long long>(window);
}

int VYM_CloseSplash()
{
    return KQSplashScreen::Instance().Close();
}

const QIcon* VYM_LoadIcon(unsigned id)
{
    if (id > 0xFFFF)
        return nullptr;
    return KQPictureCache::Instance().Find(KQPictureRef::MakeIcon(static_cast<int>(id)));
}

int VYM_LoadToolBarImageList(KQImageList* list, int state, int toolbarKind)
{
    return append(list, KQToolBarPictures(state, toolbarKind));
}

int VYM_LoadToolBarImageListDiffDlg(KQImageList* list, int state, int comparisonKind)
{
    return append(list, KQDiffToolBarPictures(state, comparisonKind));
}

int VYM_LoadToolBarImageListSinglDiffDlg(KQImageList* list, int state)
{
    return append(list, KQRecordDetailsToolBarPictures(state));
}

int VYM_LoadToolBarImageListPersonalSchemaDlg(KQImageList* list, int state)
{
    return append(list, KQSchemaListToolBarPictures(state));
}

int VYM_LoadToolBarImageListPersonalSchemaActDlg(KQImageList* list, int state)
{
    return append(list, KQSchemaActionToolBarPictures(state));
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

// The dialogs behind the next exports come with their own windows; until then a call answers
// 0 and shows nothing.

int VYM_CreateWorkSpace(char* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    return 0;
}

int VYM_AddDSNToWorkSpace(KQWorkspace* workspace)
{
    if (!workspace)
        return 0;
    return 0;
}

int VYM_RemoveDSNFromWorkSpace(KQWorkspace* workspace, const char* dataSource)
{
    if (!workspace || !dataSource)
        return 0;
    return 0;
}

int VYM_RequestBackupInfo(KQBackupRequestInfo* info)
{
    if (!info)
        return 0;
    return 0;
}

int VYM_SelectSchemasList(QWidget* parent, const QStringList* schemas, QStringList* unchecked)
{
    (void)parent;
    if (!schemas || !unchecked)
        return 0;
    return 0;
}

void VYM_ClearIgnoreSchemasPos(QStringList* unchecked)
{
    if (unchecked)
        unchecked->clear();
}
