/*
 * Answers, for a picture reference, how that picture is made: from a theme file, drawn by code, or
 * taken from another picture. A hand-written table covers the pictures with a source of their own,
 * and the hot and disabled toolbar ids are derived by comparing the rows of the order tables
 * position by position. Both go into one map, built on the first query and only read afterwards. A
 * new normal toolbar id needs a table entry, or its lookup finds nothing while its hot and
 * disabled ids still point to it.
 */
#include "tools/data/picturesources.h"

#include <QStringList>

#include <map>

namespace {

using G = KQGlyph;
using B = KQBadge;

// One table entry in a form that can be a compile-time constant, which is why the theme name is a
// plain pointer and not a QString. Fields that do not apply stay null, None or 0, and fromPrimary
// tells the cases apart by greyedOf and theme alone.
struct Primary
{
    int id;
    // Set only by the two entries written out in braces; the helper functions below make icons. It
    // keeps bitmaps 249 and 235 apart from the icons with the same numbers.
    bool bitmap;
    const char* theme; // null: drawn (or greyed, when greyedOf is set)
    KQGlyph glyph;
    KQBadge badge;
    int greyedOf; // an icon id, 0 for none
};

// Leaves theme null and greyedOf 0, the combination that fromPrimary turns into a Drawn source.
constexpr Primary drawn(int id, G g, B b = B::None)
{
    return {id, false, nullptr, g, b, 0};
}
// Only the pointer is stored, so the name has to be a string literal or something else that lives
// as long as the table. It carries neither the size folder nor the .png ending.
constexpr Primary theme(int id, const char* name, B b = B::None)
{
    return {id, false, name, G::None, b, 0};
}
// Both numbers are icon ids. The base is an entry with a picture of its own, as in greyed(313,
// 312), where 312 is drawn, so a single step from the greyed id reaches the real picture.
constexpr Primary greyed(int id, int of)
{
    return {id, false, nullptr, G::None, B::None, of};
}

// Every picture that is not a toolbar's hot or disabled one. Those follow from the order tables:
// a hot id takes the picture of the normal id at its position, a disabled id the greyed
// rendering of it.
constexpr Primary kPrimary[] = {
    // main toolbars: navigation
    drawn(105, G::PaneLeft),
    drawn(106, G::PaneRight),
    drawn(107, G::Tree),
    drawn(110, G::Table),
    drawn(118, G::DataGrid),
    drawn(116, G::PrimaryKey),
    drawn(112, G::Index),
    drawn(120, G::ForeignKey),
    drawn(114, G::Sql),
    // comparison
    drawn(125, G::Columns, B::Compare),
    drawn(128, G::Table, B::Compare),
    drawn(131, G::DataGrid, B::Compare),
    drawn(134, G::PrimaryKey, B::Compare),
    drawn(137, G::Index, B::Compare),
    drawn(140, G::ForeignKey, B::Compare),
    drawn(143, G::Sql, B::Compare),
    drawn(282, G::Procedure, B::Compare),
    drawn(146, G::Package, B::Compare),
    drawn(148, G::XmlReport),
    drawn(150, G::XmlReportOff),
    // SQL script
    drawn(153, G::Columns, B::Script),
    drawn(156, G::PrimaryKey, B::Script),
    drawn(159, G::Index, B::Script),
    drawn(162, G::ForeignKey, B::Script),
    drawn(165, G::Table, B::Script),
    drawn(168, G::Package, B::Script),
    // migration
    drawn(170, G::Columns, B::Migrate),
    drawn(172, G::DataGrid, B::Migrate),
    drawn(174, G::Table, B::Migrate),
    drawn(176, G::Wizard, B::Migrate),
    // synchronization
    drawn(340, G::DataGrid, B::Sync),
    drawn(342, G::Wizard, B::Sync),
    // differences dialog
    theme(180, "actions/go-down"),
    theme(183, "actions/go-up"),
    drawn(177, G::Blank),
    drawn(186, G::ScriptPage),
    drawn(189, G::CopyRight),
    drawn(192, G::CopyLeft),
    theme(193, "actions/edit-find", B::ArrowLeft),
    theme(194, "actions/edit-find", B::ArrowRight),
    theme(197, "actions/document-save"),
    theme(200, "actions/mail-message-new"),
    theme(203, "actions/document-properties"),
    drawn(294, G::Procedure, B::Check),
    // record details dialog
    theme(235, "actions/edit-undo"),
    drawn(238, G::Check),
    // custom schema wizard
    drawn(240, G::CheckBox),
    theme(251, "actions/go-down", B::Check),
    theme(259, "actions/go-up", B::Check),
    theme(246, "actions/edit-find"),
    theme(249, "actions/document-new"),
    theme(244, "apps/accessories-text-editor"),
    theme(242, "actions/edit-delete"),
    theme(261, "actions/document-save"),
    // menus and the start page
    drawn(204, G::DataSourcesFolder),
    theme(205, "places/folder"),
    theme(206, "status/folder-open"),
    theme(329, "actions/view-refresh"),
    drawn(332, G::DataSource, B::Add),
    drawn(333, G::DataSource, B::Connect),
    drawn(335, G::DataSource, B::Disconnect),
    drawn(312, G::GroupFolder),
    greyed(313, 312),
    drawn(315, G::Table),
    greyed(316, 315),
    drawn(207, G::Field),
    greyed(208, 207),
    drawn(209, G::FieldOrderBy),
    drawn(210, G::Field, B::Check),
    drawn(211, G::Field, B::Cross),
    theme(212, "actions/edit-copy"),
    theme(213, "actions/edit-paste"),
    theme(214, "actions/document-save-as"),
    drawn(215, G::DataGrid, B::Cross),
    drawn(216, G::Columns),
    drawn(218, G::Columns, B::Compare),
    drawn(223, G::Table, B::Compare),
    drawn(217, G::DataGrid, B::Compare),
    drawn(221, G::PrimaryKey, B::Compare),
    drawn(219, G::Index, B::Compare),
    drawn(224, G::ForeignKey, B::Compare),
    drawn(222, G::Sql, B::Compare),
    drawn(220, G::Package, B::Compare),
    theme(225, "actions/edit-clear"),
    drawn(102, G::ProgramMark),
    theme(328, "apps/help-browser"),
    drawn(317, G::View),
    greyed(318, 317),
    drawn(226, G::Columns, B::Script),
    drawn(227, G::PrimaryKey, B::Script),
    drawn(228, G::Index, B::Script),
    drawn(231, G::ForeignKey, B::Script),
    drawn(229, G::Table, B::Script),
    drawn(230, G::Package, B::Script),
    drawn(314, G::DataSource),
    theme(232, "actions/list-add"),
    theme(233, "actions/list-remove"),
    drawn(319, G::ProcedureFolder),
    greyed(321, 319),
    drawn(320, G::Procedure),
    greyed(322, 320),
    drawn(334, G::DataSource, B::Remove),
    theme(298, "actions/document-open"),
    drawn(299, G::Workspace, B::Add),
    theme(301, "apps/internet-web-browser"),
    theme(302, "actions/document-properties"),
    theme(306, "status/dialog-information"),
    drawn(331, G::Procedure, B::Compare),
    // tree and status bar
    drawn(310, G::Workspace),
    drawn(311, G::Schema),
    drawn(323, G::VirtualTable),
    {249, true, nullptr, G::DataSource, B::Flag, 0},
    {235, true, nullptr, G::DataSourcesFolder, B::None, 0},
    // tree lists of the differences dialog
    drawn(252, G::Blank),
    drawn(253, G::Table, B::Equal),
    drawn(254, G::Table, B::NotEqual),
    drawn(255, G::Table, B::Missing),
    drawn(284, G::Procedure, B::Equal),
    drawn(285, G::Procedure, B::NotEqual),
    drawn(286, G::Procedure, B::Missing),
    drawn(256, G::Equal),
    drawn(257, G::NotEqual),
    // data grid and object properties buttons
    theme(267, "actions/go-down"),
    theme(268, "actions/go-bottom"),
    theme(269, "actions/process-stop"),
    theme(265, "actions/view-refresh"),
    theme(270, "actions/list-add"),
    drawn(271, G::Check),
    theme(272, "actions/list-remove"),
    theme(264, "actions/go-previous"),
    theme(263, "actions/go-next"),
    theme(266, "actions/document-save-as"),
    drawn(273, G::DropDown),
};

// Turns a table entry into the public form. For icon 313 the result is GreyedOf with icon 312 as
// base; for icon 193 it is Theme with the name "actions/edit-find" and the ArrowLeft badge.
KQPictureSource fromPrimary(const Primary& p)
{
    KQPictureSource s;
    // Tested first because a greyed entry has a null theme as well and would otherwise end up as
    // Drawn without a glyph.
    if (p.greyedOf) {
        s.origin = KQPictureSource::GreyedOf;
        s.base = KQPictureRef::MakeIcon(p.greyedOf);
    } else if (p.theme) {
        s.origin = KQPictureSource::Theme;
        s.themeName = QString::fromLatin1(p.theme);
    } else {
        s.origin = KQPictureSource::Drawn;
        s.glyph = p.glyph;
    }
    // Copied for each origin, since a theme picture can carry a badge just as a drawn one can;
    // greyed entries bring None.
    s.badge = p.badge;
    return s;
}

using SourceMap = std::map<KQPictureRef, KQPictureSource>;

// Pairs two rows of one toolbar by position and records each id of the second as coming from the
// normal id at the same place. With normal 180 and disabled 178 at position 0, icon 178 becomes
// GreyedOf with base 180.
void addDerived(SourceMap& map, const KQPictureList& normal, const KQPictureList& other,
                KQPictureSource::Origin origin)
{
    // Stops at the shorter row, so a missing state row, which the loaders give as an empty list,
    // adds nothing.
    for (qsizetype i = 0; i < normal.size() && i < other.size(); ++i) {
        // Pictures shared by both states, such as the gap 177, already have their source; an entry
        // for them here would name itself as its base.
        if (other[i] == normal[i])
            continue;
        KQPictureSource s;
        s.origin = origin;
        s.base = normal[i];
        // emplace keeps an entry that is already there. A table entry therefore wins over a
        // derived one, and an id that appears in two toolbars, such as 127, keeps the source it
        // got first.
        map.emplace(other[i], s);
    }
}

const SourceMap& sources()
{
    // A local static is initialized once, even when several threads ask at the same time, and the
    // reference returned below stays valid until the program ends.
    static const SourceMap map = [] {
        SourceMap m;
        // Must run before the derived entries are added, because the first entry for a reference
        // is the one that stays.
        for (const Primary& p : kPrimary)
            m.emplace(p.bitmap ? KQPictureRef::MakeBitmap(p.id) : KQPictureRef::MakeIcon(p.id),
                      fromPrimary(p));
        // Added by hand because a Primary entry has no way to express the Trademark origin.
        m.emplace(KQPictureRef::MakeIcon(300),
                  KQPictureSource{KQPictureSource::Trademark, {}, G::None, B::None, {}});
        // Hot and disabled rows are both compared with the normal row, not with each other, so
        // every derived base is a normal id: 179 is the same as 180, and 178 is the greyed 180.
        for (KQStateLoader loader : KQStateLoaders()) {
            const KQPictureList normal = loader(KQ_PICTURE_NORMAL);
            addDerived(m, normal, loader(KQ_PICTURE_HOT), KQPictureSource::SameAs);
            addDerived(m, normal, loader(KQ_PICTURE_DISABLED), KQPictureSource::GreyedOf);
        }
        return m;
    }();
    return map;
}

} // namespace

std::optional<KQPictureSource> KQGetPictureSource(KQPictureRef ref)
{
    const SourceMap& map = sources();
    const auto it = map.find(ref);
    // An ordinary answer for an unknown id and not an error; callers have to test the result
    // before using it.
    if (it == map.end())
        return std::nullopt;
    return it->second;
}

QStringList KQThemePictureNames()
{
    QStringList names;
    // Reading the table is enough, since hot and disabled pictures reach their theme file through
    // the base. A name used by several ids, such as "actions/go-down" for 180, 251 and 267, is
    // taken once.
    for (const Primary& p : kPrimary)
        if (p.theme && !names.contains(QLatin1String(p.theme)))
            names.append(QString::fromLatin1(p.theme));
    names.sort();
    return names;
}

QList<int> KQThemePictureSizes()
{
    return {16, 24, 32};
}
