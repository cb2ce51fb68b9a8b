// The order tables of the tools library's loaders and the source of every picture: what the
// windows address by position, and that every position has a picture to show.

#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/tree/treehelpers.h"
#include "tools/data/pictureorder.h"
#include "tools/data/picturesources.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <functional>
#include <set>
#include <vector>

namespace {

// Compares the picture lists of the loaders with tables written out here, then follows the
// pictures to the drawings they come from. Lists are flattened to plain numbers with bitmaps
// negated, so an icon and a bitmap of the same id stay distinct. Further tests tie tree positions
// to the object kinds read back from them, and hot and disabled lists to the normal list of the
// same loader. Position is what counts throughout: a picture inserted in the middle of a list
// moves all those after it.
std::vector<int> Ids(const KQPictureList& list)
{
    std::vector<int> ids;
    for (const KQPictureRef& r : list)
        ids.push_back(r.kind == KQPictureRef::Bitmap ? -r.id : r.id);
    return ids;
}

// One list and its expected content. The loader is held as a function object so that those without
// arguments go in directly and the others through a lambda that fixes state and kind.
struct OrderCase
{
    const char* name;
    std::function<KQPictureList()> load;
    std::vector<int> ids; // a bitmap as its negative id
};

// The first argument of the toolbar loaders is the state, 0 normal, 1 hot and 2 disabled; a second
// one picks the toolbar.
TEST(PictureOrder, EveryLoaderRowGivesItsIdsInOrder)
{
    // Repeated ids belong to the order and must not be merged: 177 returns many times in the
    // differences rows and 215 stands twice in the menu, and dropping one would shift the pictures
    // behind it. The same id may also serve two states, as 148 and 150 do in the normal and
    // disabled rows of toolbar 1.
    const std::vector<OrderCase> cases = {
        {"toolbar 0 normal",
         [] { return KQToolBarPictures(0, 0); },
         {105, 106, 107, 110, 118, 116, 112, 120, 114}},
        {"toolbar 0 hot",
         [] { return KQToolBarPictures(1, 0); },
         {105, 106, 108, 109, 117, 115, 111, 119, 113}},
        {"toolbar 0 disabled",
         [] { return KQToolBarPictures(2, 0); },
         {105, 106, 107, 110, 118, 116, 112, 120, 114}},
        {"toolbar 1 normal",
         [] { return KQToolBarPictures(0, 1); },
         {125, 128, 131, 134, 137, 140, 143, 282, 146, 148, 150}},
        {"toolbar 1 hot",
         [] { return KQToolBarPictures(1, 1); },
         {124, 127, 130, 133, 136, 139, 142, 281, 145, 147, 149}},
        {"toolbar 1 disabled",
         [] { return KQToolBarPictures(2, 1); },
         {123, 126, 129, 132, 135, 138, 141, 283, 144, 148, 150}},
        {"toolbar 3 normal",
         [] { return KQToolBarPictures(0, 3); },
         {153, 156, 159, 162, 165, 168}},
        {"toolbar 3 hot", [] { return KQToolBarPictures(1, 3); }, {152, 155, 157, 161, 164, 167}},
        {"toolbar 3 disabled",
         [] { return KQToolBarPictures(2, 3); },
         {151, 154, 158, 160, 163, 166}},
        {"toolbar 4 normal", [] { return KQToolBarPictures(0, 4); }, {170, 172, 174, 176}},
        {"toolbar 4 hot", [] { return KQToolBarPictures(1, 4); }, {169, 171, 173, 175}},
        {"toolbar 4 disabled", [] { return KQToolBarPictures(2, 4); }, {324, 325, 326, 327}},
        {"toolbar 5 normal", [] { return KQToolBarPictures(0, 5); }, {340, 342}},
        {"toolbar 5 hot", [] { return KQToolBarPictures(1, 5); }, {338, 341}},
        {"toolbar 5 disabled", [] { return KQToolBarPictures(2, 5); }, {339, 343}},
        {"differences normal",
         [] { return KQDiffToolBarPictures(0, 4); },
         {180, 183, 177, 186, 189, 192, 177, 193, 177, 194, 177, 128,
          131, 134, 137, 140, 177, 197, 200, 203, 177, 282, 294}},
        {"differences hot",
         [] { return KQDiffToolBarPictures(1, 1); },
         {179, 181, 177, 185, 188, 191, 177, 193, 177, 194, 177, 127,
          130, 133, 136, 139, 177, 196, 199, 202, 177, 281, 293}},
        {"differences disabled",
         [] { return KQDiffToolBarPictures(2, 0); },
         {178, 182, 177, 184, 187, 190, 177, 193, 177, 194, 177, 126,
          129, 132, 135, 138, 177, 195, 198, 201, 177, 283, 295}},
        {"differences package normal",
         [] { return KQDiffToolBarPictures(0, 7); },
         {180, 183, 177, 186, 189, 192, 177, 193, 177, 194, 177,
          128, 131, 134, 137, 140, 177, 197, 200, 177, 282, 294}},
        {"differences package disabled",
         [] { return KQDiffToolBarPictures(2, 7); },
         {178, 182, 177, 184, 187, 190, 177, 193, 177, 194, 177,
          126, 129, 132, 135, 138, 177, 195, 198, 177, 283, 295}},
        {"record details normal",
         [] { return KQRecordDetailsToolBarPictures(0); },
         {189, 192, 235, 238}},
        {"record details hot",
         [] { return KQRecordDetailsToolBarPictures(1); },
         {188, 191, 234, 237}},
        {"record details disabled",
         [] { return KQRecordDetailsToolBarPictures(2); },
         {187, 190, 236, 239}},
        {"schema list normal",
         [] { return KQSchemaListToolBarPictures(0); },
         {240, 177, 251, 259, 177, 246, 177}},
        {"schema list hot",
         [] { return KQSchemaListToolBarPictures(1); },
         {240, 177, 251, 259, 177, 246, 177}},
        {"schema list disabled",
         [] { return KQSchemaListToolBarPictures(2); },
         {241, 177, 258, 260, 177, 247, 177}},
        {"schema actions normal",
         [] { return KQSchemaActionToolBarPictures(0); },
         {249, 177, 244, 177, 242, 177, 261}},
        {"schema actions hot",
         [] { return KQSchemaActionToolBarPictures(1); },
         {249, 177, 244, 177, 242, 177, 261}},
        {"schema actions disabled",
         [] { return KQSchemaActionToolBarPictures(2); },
         {250, 177, 245, 177, 243, 177, 262}},
        {"menu", KQMenuPictures, {204, 205, 206, 329, 332, 333, 335, 312, 313, 315, 316,
                                  207, 208, 209, 210, 211, 212, 213, 214, 215, 215, 216,
                                  218, 223, 217, 221, 219, 224, 222, 220, 225, 102, 328,
                                  317, 318, 226, 227, 228, 231, 229, 230, 314, 232, 233,
                                  319, 321, 320, 322, 334, 298, 299, 301, 302, 306, 331}},
        {"tree",
         KQTreePictures,
         {310, 204, 314, 312, 315, 317, 320, 322, 208, 207, 209, 316, 318, -249, 311, 323, 319}},
        {"status bar", KQStatusBarPictures, {310, -235, 312, 314, 315, 317, 311, 323, 319, 320}},
        {"tree list tables",
         [] { return KQTreeListPictures(false); },
         {252, 253, 254, 255, 256, 257, 256, 257, 256, 257, 256, 257, 256, 257}},
        {"tree list procedures",
         [] { return KQTreeListPictures(true); },
         {252, 284, 285, 286, 256, 257, 256, 257, 256, 257, 256, 257, 256, 257}},
        {"property tabs",
         KQTabPropertiesPictures,
         {267, 268, 269, 265, 270, 271, 272, 264, 263, 266, 273}},
        {"trademark", KQTrademarkPictures, {300}},
    };
    // EXPECT lets the loop go on after a mismatch, so one run names all the lists that differ.
    for (const OrderCase& c : cases)
        EXPECT_EQ(Ids(c.load()), c.ids) << c.name;
}

// An unknown argument gives an empty list and not a neighbour's pictures.
TEST(PictureOrder, UnknownKindsAndStatesGiveNothing)
{
    // 2 is a gap between the known kinds 0, 1, 3, 4 and 5, and -1 and 6 lie just outside them.
    // Kind 7 means something to the differences loader but nothing to this one.
    for (int kind : {-1, 2, 6, 7})
        for (int state : {0, 1, 2})
            EXPECT_TRUE(KQToolBarPictures(state, kind).isEmpty()) << kind << "/" << state;
    // The values next to the valid range 0 to 2, each combined with a kind that does have
    // pictures, so the state alone must empty the list.
    for (int state : {-1, 3}) {
        EXPECT_TRUE(KQToolBarPictures(state, 0).isEmpty());
        EXPECT_TRUE(KQDiffToolBarPictures(state, 4).isEmpty());
        EXPECT_TRUE(KQRecordDetailsToolBarPictures(state).isEmpty());
        EXPECT_TRUE(KQSchemaListToolBarPictures(state).isEmpty());
        EXPECT_TRUE(KQSchemaActionToolBarPictures(state).isEmpty());
    }
}

// Kind 7 leaves out the picture at position 19, which is 203 in the normal state. What follows
// moves up by one, so 282 is at 20 there and at 21 for the other kinds; code that addresses this
// toolbar by position has to know which kind it has.
TEST(PictureOrder, ThePackageDifferencesToolbarHasOnePictureFewer)
{
    for (int state : {0, 1, 2})
        for (int kind = 0; kind <= 8; ++kind)
            EXPECT_EQ(KQDiffToolBarPictures(state, kind).size(), kind == 7 ? 22 : 23)
                << state << "/" << kind;
}

TEST(PictureOrder, TheLibraryHas213IconsAndTwoBitmaps)
{
    const KQPictureList all = KQAllLoaderPictures();
    EXPECT_EQ(all.size(), 215);
    // A set drops repeats, so it shows which bitmaps occur while the total of 215 above fixes how
    // many entries there are in all.
    std::set<int> bitmaps;
    for (const KQPictureRef& r : all) {
        if (r.kind == KQPictureRef::Bitmap) {
            bitmaps.insert(r.id);
            continue;
        }
        // The bounds are the lowest and highest icon ids in the tables above, 102 in the menu and
        // 343 in the disabled row of toolbar 5.
        EXPECT_GE(r.id, 102);
        EXPECT_LE(r.id, 343);
    }
    EXPECT_EQ(bitmaps, (std::set<int>{235, 249}));
    // 300 is the sole entry of the trademark list, which a collection made from the toolbars, menu
    // and tree would miss.
    EXPECT_TRUE(all.contains(KQPictureRef::MakeIcon(300)));
}

// The tree's pictures stand for the object kinds the navigator reads back from them.
TEST(PictureOrder, TreePositionsShowTheirObjectKinds)
{
    // What each glyph may stand for; a greyed picture is the switched-off form.
    struct Shown
    {
        KQGlyph glyph;
        bool greyed;
        KQBadge badge;
    };
    // Follows a derived picture from base to base until it reaches one with a drawing of its own,
    // and returns that glyph and badge. The walk ends because a chain of bases does not lead back
    // to itself. A picture without a source comes out as no glyph, which none of the cases
    // expects.
    auto shown = [](KQPictureRef ref) {
        std::optional<KQPictureSource> s = KQGetPictureSource(ref);
        bool greyed = false;
        while (s &&
               (s->origin == KQPictureSource::GreyedOf || s->origin == KQPictureSource::SameAs)) {
            // Once set, the flag stays set, so a single greyed link anywhere in the chain makes
            // the result count as greyed.
            greyed = greyed || s->origin == KQPictureSource::GreyedOf;
            s = KQGetPictureSource(s->base);
        }
        return s ? Shown{s->glyph, greyed, s->badge} : Shown{KQGlyph::None, false, KQBadge::None};
    };
    // A position alone does not settle the kind. Position 3 is told apart by the name, as Tables,
    // Views or Virtual Tables, and position 9 by the parent's picture: under 4 it is a field,
    // under 15 a virtual field.
    struct KindCase
    {
        int position;
        QString name;    // for the group picture
        int parentImage; // for the field pictures
        std::int32_t kind;
        KQGlyph glyph;
        bool greyed;
    };
    // Twenty cases cover seventeen positions, because 3 appears three times and 9 twice.
    const std::vector<KindCase> cases = {
        {0, {}, -1, KQ_OBJ_ROOT, KQGlyph::Workspace, false},
        {1, {}, 0, KQ_OBJ_DATASOURCES, KQGlyph::DataSourcesFolder, false},
        {2, {}, 1, KQ_OBJ_DSN, KQGlyph::DataSource, false},
        {3, QStringLiteral("Tables"), 14, KQ_OBJ_TABLES, KQGlyph::GroupFolder, false},
        {3, QStringLiteral("Views"), 14, KQ_OBJ_VIEWS, KQGlyph::GroupFolder, false},
        {3, QStringLiteral("Virtual Tables"), 14, KQ_OBJ_VIRTUALTABLES, KQGlyph::GroupFolder,
         false},
        {4, {}, 3, KQ_OBJ_TABLE, KQGlyph::Table, false},
        {5, {}, 3, KQ_OBJ_VIEW, KQGlyph::View, false},
        {6, {}, 16, KQ_OBJ_PROCEDURE, KQGlyph::Procedure, false},
        {7, {}, 16, KQ_OBJ_PROCEDURE_OFF, KQGlyph::Procedure, true},
        {8, {}, 4, KQ_OBJ_FIELD_OFF, KQGlyph::Field, true},
        {9, {}, 4, KQ_OBJ_FIELD, KQGlyph::Field, false},
        {10, {}, 4, KQ_OBJ_FIELD, KQGlyph::FieldOrderBy, false},
        {9, {}, 15, KQ_OBJ_VIRTUALFIELD, KQGlyph::Field, false},
        {11, {}, 3, KQ_OBJ_TABLE_OFF, KQGlyph::Table, true},
        {12, {}, 3, KQ_OBJ_VIEW_OFF, KQGlyph::View, true},
        {13, {}, 1, KQ_OBJ_DSN_FLAGGED, KQGlyph::DataSource, false},
        {14, {}, 2, KQ_OBJ_SCHEMA, KQGlyph::Schema, false},
        {15, {}, 3, KQ_OBJ_VIRTUALTABLE, KQGlyph::VirtualTable, false},
        {16, {}, 14, KQ_OBJ_PROCEDURES, KQGlyph::ProcedureFolder, false},
    };
    const KQPictureList tree = KQTreePictures();
    std::set<int> positions;
    for (const KindCase& c : cases) {
        positions.insert(c.position);
        EXPECT_EQ(KQTreeKindOfImage(c.position, c.name, c.parentImage), c.kind) << c.position;
        const Shown s = shown(tree[c.position]);
        EXPECT_EQ(s.glyph, c.glyph) << c.position;
        EXPECT_EQ(s.greyed, c.greyed) << c.position;
    }
    // Keeps the cases complete: a position lost from the table above would otherwise go untested
    // without a failure.
    EXPECT_EQ(positions.size(), 17u);
    // Positions 2 and 13 share the data source glyph, so the badge is what lets the user tell them
    // apart.
    EXPECT_EQ(shown(tree[13]).badge, KQBadge::Flag);
}

// Hot pictures are the normal ones at their position, disabled ones their greyed rendering,
// and every picture of every list has a source.
TEST(PictureSources, EveryPictureHasItsSource)
{
    for (const KQPictureRef& ref : KQAllLoaderPictures())
        EXPECT_TRUE(KQGetPictureSource(ref).has_value()) << ref.kind << ":" << ref.id;
    // 101 lies just below the lowest icon id. 310 exists as an icon but not as a bitmap, so the
    // lookup has to respect the kind as well as the number.
    EXPECT_FALSE(KQGetPictureSource(KQPictureRef::MakeIcon(101)).has_value());
    EXPECT_FALSE(KQGetPictureSource(KQPictureRef::MakeBitmap(310)).has_value());

    for (KQStateLoader loader : KQStateLoaders()) {
        const KQPictureList normal = loader(0);
        for (int state : {1, 2}) {
            const KQPictureList other = loader(state);
            // Must hold before the loop below, which uses one index for both lists and would read
            // past the end of a shorter one.
            ASSERT_EQ(other.size(), normal.size());
            for (qsizetype i = 0; i < normal.size(); ++i) {
                // A picture shared by both states has nothing to be derived from and may have a
                // drawing of its own, so its origin is not checked.
                if (other[i] == normal[i])
                    continue;
                const std::optional<KQPictureSource> s = KQGetPictureSource(other[i]);
                ASSERT_TRUE(s.has_value());
                EXPECT_EQ(s->origin,
                          state == 1 ? KQPictureSource::SameAs : KQPictureSource::GreyedOf)
                    << other[i].id;
                // The base must be the normal picture at the same position, compared as a whole
                // reference. A hot or disabled picture placed one position off fails here even if
                // its origin is right.
                EXPECT_EQ(s->base, normal[i]) << other[i].id;
            }
        }
    }
}

// Looks in the source tree named at compile time, so a file missing there is found without any
// window having to load it.
TEST(PictureSources, EveryThemeFileIsInTheRepository)
{
    const QStringList names = KQThemePictureNames();
    // Without a lower bound, an empty list of names would let the loops below pass with nothing
    // checked.
    EXPECT_GE(names.size(), 20);
    // The size fills both places of %1 and the name then fills %2, so size 16 gives
    // 16x16/name.png. A folder of that name does not count as a file.
    for (const QString& name : names)
        for (int size : KQThemePictureSizes())
            EXPECT_TRUE(
                QFileInfo(
                    QStringLiteral(KQ_SOURCE_DIR "/tools/icons/%1x%1/%2.png").arg(size).arg(name))
                    .isFile())
                << name.toStdString() << " " << size;
}

} // namespace
