#pragma once
// Where each picture of the tools library comes from: a file of the Tango icon theme copied
// into tools/icons (generic actions: open, save, find, arrows, ...), a picture drawn in code
// (the database objects, comparison and synchronization pictures), the picture of another id
// (a toolbar's hot picture is its normal one), or the greyed rendering of another id (a
// toolbar's disabled picture, the switched-off tree objects).

#include "kqtoolsdata_export.h"
#include "tools/data/pictureorder.h"

#include <QString>

#include <optional>

// What a drawn picture shows.
enum class KQGlyph : int
{
    None = 0,
    Blank,             // fully transparent (the toolbars' gap picture)
    ProgramMark,       // the program's own mark
    Workspace,         // the workspace root: a window of two panes
    DataSourcesFolder, // folder with a database
    DataSource,        // a database cylinder
    Schema,            // an owner
    GroupFolder,       // folder of tables, views or virtual tables
    ProcedureFolder,   // folder of stored procedures
    Table,
    View,
    VirtualTable,
    Field,
    FieldOrderBy, // a field in the ORDER BY list
    Procedure,    // a stored procedure: a cog
    Columns,      // the column properties of a table
    DataGrid,     // rows of data
    PrimaryKey,
    Index,
    ForeignKey,
    Sql,     // a page with "SQL"
    Package, // several tables
    Tree,    // the data source tree
    PaneLeft,
    PaneRight,
    ScriptPage, // a page of SQL script
    XmlReport,
    XmlReportOff,
    Wizard,
    CheckBox,
    Check, // a green tick: commit, identical
    Equal,
    NotEqual,
    CopyRight, // arrow to the right-hand side
    CopyLeft,
    DropDown,
};

// A small picture in the bottom right corner of the main one.
enum class KQBadge : int
{
    None = 0,
    Compare,    // two opposed arrows
    Script,     // a small script page
    Sync,       // a green arrow onto the other side
    Migrate,    // a violet arrow
    Add,        // green plus
    Remove,     // red minus
    Cross,      // red cross
    Check,      // green tick
    Connect,    // green plug arrow
    Disconnect, // red broken link
    Flag,       // red flag
    ArrowLeft,
    ArrowRight,
    Equal,
    NotEqual,
    Missing, // a yellow "?"
};

struct KQTOOLSDATA_EXPORT KQPictureSource
{
    enum Origin : int
    {
        Theme,    // themeName: "actions/document-open" (tools/icons/<size>/<name>.png)
        Drawn,    // glyph
        SameAs,   // base: the same picture
        GreyedOf, // base: its greyed rendering
        Trademark // the maker's trademark picture, drawn at 101 x 57
    };
    Origin origin = Drawn;
    QString themeName;
    KQGlyph glyph = KQGlyph::None;
    KQBadge badge = KQBadge::None; // over a theme picture or a drawn one
    KQPictureRef base;
};

// The source of a picture; nothing for an id the library has no picture for.
KQTOOLSDATA_EXPORT std::optional<KQPictureSource> KQGetPictureSource(KQPictureRef ref);

// The theme files the pictures use ("actions/document-open", ...), each once.
KQTOOLSDATA_EXPORT QStringList KQThemePictureNames();
// The sizes the theme files are kept in (16, 24 and 32 pixels).
KQTOOLSDATA_EXPORT QList<int> KQThemePictureSizes();
