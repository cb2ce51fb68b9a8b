#pragma once
// The order in which the tools library's loaders append pictures to an image list. The order
// is what the windows rely on: they address a picture by its position (toolbar button image,
// menu item image, tree item image of an object kind). Pictures are named by resource id; icons
// and bitmaps have ids of their own.

#include "kqtoolsdata_export.h"

#include <QList>

struct KQTOOLSDATA_EXPORT KQPictureRef
{
    enum Kind : int
    {
        Icon = 0,
        Bitmap = 1
    };
    Kind kind = Icon;
    int id = 0;

    static constexpr KQPictureRef MakeIcon(int n) { return {Icon, n}; }
    static constexpr KQPictureRef MakeBitmap(int n) { return {Bitmap, n}; }
    bool operator==(const KQPictureRef&) const = default;
    auto operator<=>(const KQPictureRef&) const = default;
};

using KQPictureList = QList<KQPictureRef>;

// Toolbar states of the toolbar loaders.
inline constexpr int KQ_PICTURE_NORMAL = 0;
inline constexpr int KQ_PICTURE_HOT = 1;
inline constexpr int KQ_PICTURE_DISABLED = 2;

// The differences dialog's comparison kind that drops the record-details picture (a package
// of table pairs).
inline constexpr int KQ_DIFF_KIND_PACKAGE = 7;

// Main window toolbars: kinds 0 (navigation), 1 (comparison), 3 (SQL script), 4 (migration,
// loaded by nobody) and 5 (synchronization); any other kind or state gives nothing.
KQTOOLSDATA_EXPORT KQPictureList KQToolBarPictures(int state, int kind);
// The differences dialog's toolbar: 23 pictures, 22 for a package comparison.
KQTOOLSDATA_EXPORT KQPictureList KQDiffToolBarPictures(int state, int comparisonKind);
// The record details dialog's toolbar.
KQTOOLSDATA_EXPORT KQPictureList KQRecordDetailsToolBarPictures(int state);
// The custom schema wizard's two toolbars (list tools, schema actions).
KQTOOLSDATA_EXPORT KQPictureList KQSchemaListToolBarPictures(int state);
KQTOOLSDATA_EXPORT KQPictureList KQSchemaActionToolBarPictures(int state);
// Menu and start-page pictures, positions 0 to 54.
KQTOOLSDATA_EXPORT KQPictureList KQMenuPictures();
// The navigator tree's 17 pictures; the position is the tree image of an object kind.
KQTOOLSDATA_EXPORT KQPictureList KQTreePictures();
// The main window's status bar pictures (10).
KQTOOLSDATA_EXPORT KQPictureList KQStatusBarPictures();
// The differences dialog's tree lists (14): the stored procedure set when procedures is set.
KQTOOLSDATA_EXPORT KQPictureList KQTreeListPictures(bool procedures);
// The buttons of the data grid and object properties panes (11).
KQTOOLSDATA_EXPORT KQPictureList KQTabPropertiesPictures();
// The maker's trademark picture (one, 101 x 57).
KQTOOLSDATA_EXPORT KQPictureList KQTrademarkPictures();

// The loaders that fill a normal, a hot and a disabled list, each a function of the state
// (the main toolbars of every kind, the differences dialog's, the record details dialog's and
// the custom schema wizard's two).
using KQStateLoader = KQPictureList (*)(int state);
KQTOOLSDATA_EXPORT QList<KQStateLoader> KQStateLoaders();

// Every picture any loader appends, each once, in id order (icons before bitmaps).
KQTOOLSDATA_EXPORT KQPictureList KQAllLoaderPictures();
