/*
 * Holds the fixed sequences of picture ids for toolbars, menus, trees and the status bar, and
 * hands each out as a list of picture references. The toolbar functions pick one row by state, so
 * a button keeps its position whether it is normal, hot or disabled; the others build one fixed
 * list. KQStateLoaders gathers the state-dependent functions under one signature, and
 * KQAllLoaderPictures runs both groups to name every picture once. Inserting or removing an id
 * shifts each later position in its list.
 */
#include "tools/data/pictureorder.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Keeps the given order and any repeats, since a repeated id still takes up a position of its own.
KQPictureList icons(std::initializer_list<int> ids)
{
    KQPictureList list;
    list.reserve(static_cast<qsizetype>(ids.size()));
    for (int id : ids)
        list.append(KQPictureRef::MakeIcon(id));
    return list;
}

// One row per state: normal, hot, disabled.
using StateRows = std::initializer_list<std::initializer_list<int>>;

// The nested rows live only until the end of the caller's expression, so the chosen row is copied
// into a list here and must not be kept by reference.
KQPictureList byState(int state, StateRows rows)
{
    // Has to come before the pointer arithmetic below: with three rows, state 3 or -1 gives an
    // empty list instead of reading outside them.
    if (state < 0 || state >= static_cast<int>(rows.size()))
        return {};
    return icons(*(rows.begin() + state));
}

// The differences dialog's toolbar; 0 stands for the record-details picture, left out for a
// package comparison.
const int kDiffToolBar[3][23] = {
    {180, 183, 177, 186, 189, 192, 177, 193, 177, 194, 177, 128,
     131, 134, 137, 140, 177, 197, 200, 203, 177, 282, 294},
    {179, 181, 177, 185, 188, 191, 177, 193, 177, 194, 177, 127,
     130, 133, 136, 139, 177, 196, 199, 202, 177, 281, 293},
    {178, 182, 177, 184, 187, 190, 177, 193, 177, 194, 177, 126,
     129, 132, 135, 138, 177, 195, 198, 201, 177, 283, 295},
};
// Counted from 0, this is the column with the ids 203, 202 and 201 in the rows above.
constexpr int kDiffRecordDetailsPosition = 19;

} // namespace

KQPictureList KQToolBarPictures(int state, int kind)
{
    // Kind 2 has no case of its own and gets the empty default.
    switch (kind) {
    case 0:
        // The normal and disabled rows are equal, so a disabled navigation button is listed with
        // its normal picture.
        return byState(state, {{105, 106, 107, 110, 118, 116, 112, 120, 114},
                               {105, 106, 108, 109, 117, 115, 111, 119, 113},
                               {105, 106, 107, 110, 118, 116, 112, 120, 114}});
    case 1:
        return byState(state, {{125, 128, 131, 134, 137, 140, 143, 282, 146, 148, 150},
                               {124, 127, 130, 133, 136, 139, 142, 281, 145, 147, 149},
                               {123, 126, 129, 132, 135, 138, 141, 283, 144, 148, 150}});
    case 3:
        return byState(state, {{153, 156, 159, 162, 165, 168},
                               {152, 155, 157, 161, 164, 167},
                               {151, 154, 158, 160, 163, 166}});
    case 4:
        return byState(state, {{170, 172, 174, 176}, {169, 171, 173, 175}, {324, 325, 326, 327}});
    case 5:
        return byState(state, {{340, 342}, {338, 341}, {339, 343}});
    default:
        return {};
    }
}

KQPictureList KQDiffToolBarPictures(int state, int comparisonKind)
{
    if (state < 0 || state > 2)
        return {};
    KQPictureList list;
    for (int i = 0; i < 23; ++i) {
        // Leaving this one out moves the rest down a place: in the normal row 177 then stands at
        // 19, 282 at 20 and 294 at 21.
        if (i == kDiffRecordDetailsPosition && comparisonKind == KQ_DIFF_KIND_PACKAGE)
            continue;
        list.append(KQPictureRef::MakeIcon(kDiffToolBar[state][i]));
    }
    return list;
}

KQPictureList KQRecordDetailsToolBarPictures(int state)
{
    return byState(state, {{189, 192, 235, 238}, {188, 191, 234, 237}, {187, 190, 236, 239}});
}

KQPictureList KQSchemaListToolBarPictures(int state)
{
    return byState(state, {{240, 177, 251, 259, 177, 246, 177},
                           {240, 177, 251, 259, 177, 246, 177},
                           {241, 177, 258, 260, 177, 247, 177}});
}

KQPictureList KQSchemaActionToolBarPictures(int state)
{
    return byState(state, {{249, 177, 244, 177, 242, 177, 261},
                           {249, 177, 244, 177, 242, 177, 261},
                           {250, 177, 245, 177, 243, 177, 262}});
}

KQPictureList KQMenuPictures()
{
    // Icon 215 stands twice, at positions 19 and 20; dropping the repeat would move 216 and
    // everything after it.
    return icons({204, 205, 206, 329, 332, 333, 335, 312, 313, 315, 316, 207, 208, 209,
                  210, 211, 212, 213, 214, 215, 215, 216, 218, 223, 217, 221, 219, 224,
                  222, 220, 225, 102, 328, 317, 318, 226, 227, 228, 231, 229, 230, 314,
                  232, 233, 319, 321, 320, 322, 334, 298, 299, 301, 302, 306, 331});
}

KQPictureList KQTreePictures()
{
    KQPictureList list = icons({310, 204, 314, 312, 315, 317, 320, 322, 208, 207, 209, 316, 318});
    // Takes position 13. This is not the icon 249 of the schema action toolbar, because the kind
    // is part of the reference.
    list.append(KQPictureRef::MakeBitmap(249));
    list.append(icons({311, 323, 319}));
    return list;
}

KQPictureList KQStatusBarPictures()
{
    KQPictureList list = icons({310});
    list.append(KQPictureRef::MakeBitmap(235));
    list.append(icons({312, 314, 315, 317, 311, 323, 319, 320}));
    return list;
}

KQPictureList KQTreeListPictures(bool procedures)
{
    KQPictureList list = icons({252});
    // Either set fills positions 1 to 3, so the positions after it do not depend on the flag.
    list.append(procedures ? icons({284, 285, 286}) : icons({253, 254, 255}));
    // Five pairs fill positions 4 to 13, with 256 at the even positions and 257 at the odd ones.
    for (int i = 0; i < 5; ++i)
        list.append(icons({256, 257}));
    return list;
}

KQPictureList KQTabPropertiesPictures()
{
    return icons({267, 268, 269, 265, 270, 271, 272, 264, 263, 266, 273});
}

KQPictureList KQTrademarkPictures()
{
    return icons({300});
}

QList<KQStateLoader> KQStateLoaders()
{
    // Lambdas without captures convert to the plain function pointer type. The differences toolbar
    // is asked for with kind 0, which keeps all 23 pictures; the package kind would lose 203, 202
    // and 201.
    return {
        [](int s) { return KQToolBarPictures(s, 0); },
        [](int s) { return KQToolBarPictures(s, 1); },
        [](int s) { return KQToolBarPictures(s, 3); },
        [](int s) { return KQToolBarPictures(s, 4); },
        [](int s) { return KQToolBarPictures(s, 5); },
        [](int s) { return KQDiffToolBarPictures(s, 0); },
        KQRecordDetailsToolBarPictures,
        KQSchemaListToolBarPictures,
        KQSchemaActionToolBarPictures,
    };
}

KQPictureList KQAllLoaderPictures()
{
    KQPictureList all;
    for (KQStateLoader loader : KQStateLoaders())
        for (int state = 0; state < 3; ++state)
            all.append(loader(state));
    all.append(KQMenuPictures());
    all.append(KQTreePictures());
    all.append(KQStatusBarPictures());
    all.append(KQTreeListPictures(false));
    all.append(KQTreeListPictures(true));
    all.append(KQTabPropertiesPictures());
    all.append(KQTrademarkPictures());
    // std::unique removes only neighbouring repeats, so equal references are brought together
    // first; 177, which several toolbars share, is then left once.
    std::sort(all.begin(), all.end(), [](const KQPictureRef& a, const KQPictureRef& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.id < b.id;
    });
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}
