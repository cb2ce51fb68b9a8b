/*
 * Turns a comparison kind, the two sides' object kinds and DBMS types, and the dialog's settings
 * into plain values: texts, button states, icon numbers and pane widths. The functions share no
 * state, so each result depends on its arguments alone. The toolbar is first built with every
 * entry visible and enabled, and a series of rules then takes states away. The copy buttons pass
 * through three stages: the set-up disables them, KQDiffCopyButtons says what a new layout
 * changes, and KQDiffCopyRowButtons answers again for the marks and the current row.
 */
#include "compare/jobs/diffrules.h"

#include "compare/diffkind.h"
#include "core/lists/rowmark.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"

#include <algorithm>
#include <initializer_list>

// Both procedure kinds share one title. A kind without a case gives a null string, so a new kind
// needs its own case here as well as in KQDiffIdenticalText.
QString KQDiffWindowTitle(int kind)
{
    switch (kind) {
    case KQ_DIFF_STRUCTURE:
        return QStringLiteral("Table Structure Differences");
    case KQ_DIFF_PRIMARY_KEY:
        return QStringLiteral("Table Primary Key Differences");
    case KQ_DIFF_INDEXES:
        return QStringLiteral("Table Index Differences");
    case KQ_DIFF_FOREIGN_KEYS:
        return QStringLiteral("Table Foreign Key Differences");
    case KQ_DIFF_DATA:
        return QStringLiteral("Table Data Differences ");
    case KQ_DIFF_PROCEDURES:
    case KQ_DIFF_PROCEDURE_PACKAGE:
        return QStringLiteral("Store Procedures Differences");
    case KQ_DIFF_QUERIES:
        return QStringLiteral("SQL Query Differences");
    case KQ_DIFF_PACKAGE:
        return QStringLiteral("Packages Differences");
    default:
        return QString();
    }
}

QString KQDiffIdenticalText(int kind)
{
    switch (kind) {
    case KQ_DIFF_STRUCTURE:
        return QStringLiteral("The structure of the selected tables is identical.");
    case KQ_DIFF_PRIMARY_KEY:
        return QStringLiteral("The primary keys of the selected tables are identical.");
    case KQ_DIFF_INDEXES:
        return QStringLiteral("The indexes of selected tables are identical.");
    case KQ_DIFF_FOREIGN_KEYS:
        return QStringLiteral("The foreign keys of the selected tables are identical.");
    case KQ_DIFF_DATA:
        return QStringLiteral("The data of the selected tables is identical.");
    case KQ_DIFF_QUERIES:
        return QStringLiteral("The results of the SQL queries are identical.");
    case KQ_DIFF_PACKAGE:
        return QStringLiteral("The selected Table/View group is identical.");
    // The two procedure kinds land here although they have a window title, so
    // KQDiffIdenticalQuestion asks its question for them without a first line.
    default:
        return QString();
    }
}

QString KQDiffIdenticalQuestion(int kind)
{
    const QString question =
        QStringLiteral("Do you want to display the results of the comparison on the screen?");
    const QString text = KQDiffIdenticalText(kind);
    return text.isEmpty() ? question : text + QLatin1Char('\n') + question;
}

namespace {

// Matches exactly these two object kinds and serves the toolbar set-up only; the row rule further
// down calls KQIsVirtualKind instead, so a change here does not reach it.
bool IsVirtualSide(int objectKind)
{
    return objectKind == KQ_OBJ_VIRTUALTABLE || objectKind == KQ_OBJ_VIRTUALFIELD;
}

// The pointer leads into the vector itself and stays valid only while no button is added or
// removed. An unknown id gives null.
KQDiffToolbarButton* Find(std::vector<KQDiffToolbarButton>& buttons, int id)
{
    for (KQDiffToolbarButton& b : buttons)
        if (b.id == id)
            return &b;
    return nullptr;
}

// Combines by AND, so a call can take visibility or enablement away but never give it back. The
// rules in KQDiffToolbarButtons can therefore overlap and run in any order: a button disabled by
// one and hidden by another ends up both. Ids that are not in the list are skipped.
void Set(std::vector<KQDiffToolbarButton>& buttons, std::initializer_list<int> ids, bool visible,
         bool enabled)
{
    for (int id : ids)
        if (KQDiffToolbarButton* b = Find(buttons, id)) {
            b->visible = b->visible && visible;
            b->enabled = b->enabled && enabled;
        }
}

// Passing true for enabled leaves that state as it was, since x && true is x; Disable does the
// same with visible.
void Hide(std::vector<KQDiffToolbarButton>& buttons, std::initializer_list<int> ids)
{
    Set(buttons, ids, false, true);
}

void Disable(std::vector<KQDiffToolbarButton>& buttons, std::initializer_list<int> ids)
{
    Set(buttons, ids, true, false);
}

} // namespace

std::vector<KQDiffToolbarButton> KQDiffToolbarButtons(const KQDiffToolbarInput& in)
{
    struct Entry
    {
        int id;
        const char* tooltip; // null: a separator
    };
    // The order here is the order of the result. It is not the numeric order of the ids (32820
    // stands between 32818 and 32819), so the table must not be sorted. A null tooltip makes a
    // separator, while "" makes a real button that has no tooltip text, as for the last two.
    static const Entry entries[] = {
        {KQ_ID_NEXT_DIFFERENCE, "Next Different Record"},
        {KQ_ID_PREVIOUS_DIFFERENCE, "Previous Different Record"},
        {KQ_ID_SEPARATOR_1, nullptr},
        {KQ_ID_SQL_ONLY, "Generate SQL of synchronizing only"},
        {KQ_ID_COPY_TO_RIGHT, "Copy to Right"},
        {KQ_ID_COPY_TO_LEFT, "Copy to Left"},
        {KQ_ID_SEPARATOR_2, nullptr},
        {KQ_ID_FIND_LEFT, "Find at the Left"},
        {KQ_ID_SEARCH_TEXT, "Search for Text"},
        {KQ_ID_FIND_RIGHT, "Find at the Right"},
        {KQ_ID_SEPARATOR_3, nullptr},
        {KQ_ID_COMPARE_STRUCTURES, "Compare Table/View Structures"},
        {KQ_ID_COMPARE_DATA, "Compare Table/View Data"},
        {KQ_ID_COMPARE_PRIMARY_KEYS, "Compare Table Primary Keys"},
        {KQ_ID_COMPARE_INDEXES, "Compare Table Indexes"},
        {KQ_ID_COMPARE_FOREIGN_KEYS, "Compare Table Foreign Keys"},
        {KQ_ID_SEPARATOR_4, nullptr},
        {KQ_ID_SAVE_TO_FILE, "Save to File"},
        {KQ_ID_SEND_EMAIL, "Send Email"},
        {KQ_ID_RECORD_DETAILS, "Show Record Details"},
        {KQ_ID_SEPARATOR_5, nullptr},
        {KQ_ID_RECOMPARE_PROCEDURES, ""},
        {KQ_ID_SAVE_PROCEDURE_CHANGES, ""},
    };
    std::vector<KQDiffToolbarButton> buttons;
    for (const Entry& e : entries) {
        KQDiffToolbarButton b;
        b.id = e.id;
        b.separator = e.tooltip == nullptr;
        b.tooltip = e.tooltip ? QString::fromLatin1(e.tooltip) : QString();
        buttons.push_back(b);
    }

    const int kind = in.kind;
    const bool package = KQIsPackageKind(kind);
    // Taken only after the loop has added the last button, because a later push_back could move
    // the elements and leave these pointers dangling. Both ids are in the table above, so neither
    // lookup gives null.
    KQDiffToolbarButton* sqlOnly = Find(buttons, KQ_ID_SQL_ONLY);
    sqlOnly->checkable = true;
    sqlOnly->checked = in.sqlOnlyChecked;
    KQDiffToolbarButton* details = Find(buttons, KQ_ID_RECORD_DETAILS);
    details->checkable = true;
    // A package kind ignores the stored setting: the button stays unchecked and disabled, and a
    // rule below hides it too.
    if (package)
        details->enabled = false;
    else
        details->checked = in.recordDetailsChecked;

    // These start disabled for every kind, as nothing has been compared or selected at set-up. No
    // rule below can enable them again, so that is left to the code using the result.
    Disable(buttons, {KQ_ID_NEXT_DIFFERENCE, KQ_ID_PREVIOUS_DIFFERENCE, KQ_ID_COPY_TO_RIGHT,
                      KQ_ID_COPY_TO_LEFT, KQ_ID_SAVE_PROCEDURE_CHANGES});
    // A range test, so kinds numbered between the two named ones are caught as well. Changing the
    // numbering of the kinds changes who loses these buttons.
    if (kind >= KQ_DIFF_PROCEDURES && kind <= KQ_DIFF_PROCEDURE_PACKAGE)
        Disable(buttons, {KQ_ID_COMPARE_STRUCTURES, KQ_ID_COMPARE_DATA, KQ_ID_COMPARE_PRIMARY_KEYS,
                          KQ_ID_COMPARE_INDEXES});
    if (in.eitherAccess)
        Disable(buttons, {KQ_ID_COMPARE_PRIMARY_KEYS});
    if (!in.mailConfigured)
        Disable(buttons, {KQ_ID_SEND_EMAIL});

    if (package)
        Hide(buttons, {KQ_ID_FIND_LEFT, KQ_ID_SEARCH_TEXT, KQ_ID_FIND_RIGHT, KQ_ID_RECORD_DETAILS});
    // The separators on both sides of the compare group go with it, otherwise two dividers would
    // stand next to each other. The SQL button is only disabled: it stays visible and keeps its
    // checked state.
    if (package || kind == KQ_DIFF_PROCEDURES) {
        Disable(buttons, {KQ_ID_SQL_ONLY});
        Hide(buttons, {KQ_ID_SEPARATOR_3, KQ_ID_COMPARE_STRUCTURES, KQ_ID_COMPARE_DATA,
                       KQ_ID_COMPARE_INDEXES, KQ_ID_COMPARE_PRIMARY_KEYS,
                       KQ_ID_COMPARE_FOREIGN_KEYS, KQ_ID_SEPARATOR_4});
    } else if (IsVirtualSide(in.leftObjectKind) || IsVirtualSide(in.rightObjectKind)) {
        // With a virtual side, comparing structures and data stays on offer, so the separators
        // around the group stay too.
        Hide(buttons,
             {KQ_ID_COMPARE_INDEXES, KQ_ID_COMPARE_PRIMARY_KEYS, KQ_ID_COMPARE_FOREIGN_KEYS});
    }
    if (kind != KQ_DIFF_PROCEDURES)
        Hide(buttons,
             {KQ_ID_SEPARATOR_5, KQ_ID_RECOMPARE_PROCEDURES, KQ_ID_SAVE_PROCEDURE_CHANGES});
    return buttons;
}

// The counterpart of Find for callers holding a const list; the result points into the caller's
// vector and must not outlive it.
const KQDiffToolbarButton* KQFindDiffToolbarButton(const std::vector<KQDiffToolbarButton>& buttons,
                                                   int id)
{
    for (const KQDiffToolbarButton& b : buttons)
        if (b.id == id)
            return &b;
    return nullptr;
}

KQCopyButtonChanges KQDiffCopyButtons(int kind, int leftDbType, int rightDbType, int leftObjectKind,
                                      int rightObjectKind)
{
    // Relies on the kinds from primary key to data being numbered without a foreign kind between
    // them. For structures the types are equal by the time SQLite is tested, so looking at the
    // left one covers both.
    const bool copies =
        (kind >= KQ_DIFF_PRIMARY_KEY && kind <= KQ_DIFF_DATA) ||
        (kind == KQ_DIFF_STRUCTURE && leftDbType == rightDbType && leftDbType != KQ_DB_SQLITE);
    KQCopyButtonChanges changes;
    if (!copies) {
        changes.copyToRight = changes.copyToLeft = KQButtonChange::Disable;
        return changes;
    }
    // Looks at the receiving side. A side that cannot receive leaves its button at Keep, not
    // Disable: with a virtual field on the right and a table on the left the result is Keep for
    // "Copy to Right" and Enable for "Copy to Left".
    auto copiesInto = [](int objectKind) {
        return objectKind != KQ_OBJ_VIRTUALTABLES && objectKind != KQ_OBJ_VIRTUALFIELD;
    };
    if (copiesInto(rightObjectKind))
        changes.copyToRight = KQButtonChange::Enable;
    if (copiesInto(leftObjectKind))
        changes.copyToLeft = KQButtonChange::Enable;
    return changes;
}

// Works in three steps: the kind must allow copying at all, then marked rows decide, and only
// without marks does the current row count. Each early return hands back what is set so far, which
// is both buttons off unless marks have set one.
KQCopyRowButtons KQDiffCopyRowButtons(const KQCopyRowButtonsInput& in)
{
    KQCopyRowButtons b;
    const bool sameDbms = in.leftDbType == in.rightDbType;
    // Data and key kinds copy between different DBMS types; procedures need the same type, and
    // structures additionally rule out SQLite. Kinds not listed keep the gate shut.
    bool gate = false;
    switch (in.kind) {
    case KQ_DIFF_DATA:
        gate = true;
        break;
    case KQ_DIFF_PRIMARY_KEY:
    case KQ_DIFF_INDEXES:
    case KQ_DIFF_FOREIGN_KEYS:
        gate = true;
        break;
    case KQ_DIFF_PROCEDURES:
        gate = sameDbms;
        break;
    case KQ_DIFF_STRUCTURE:
        gate = sameDbms && in.leftDbType != KQ_DB_SQLITE;
        break;
    default:
        break;
    }
    if (!gate)
        return b;
    const bool leftVirtual = KQIsVirtualKind(in.leftObjectKind);
    const bool rightVirtual = KQIsVirtualKind(in.rightObjectKind);
    // Left marks win when both lists have marks, and then only "Copy to Right" can come on. The
    // current row is not looked at, so it may be -1 here.
    if (in.leftMarked) {
        b.copyToRight = !rightVirtual;
        return b;
    }
    if (in.rightMarked) {
        b.copyToLeft = !leftVirtual;
        return b;
    }
    // Guards the marks below, which mean something only for an existing row; row -1 and an empty
    // list both end here.
    if (in.row < 0 || in.row >= in.rowCount)
        return b;
    // Each pair is compared as a whole, so mixed ones fail: a different row on the left against a
    // placeholder on the right leaves both buttons off, as does an identical pair.
    const std::pair<int, int> pair(in.leftMark, in.rightMark);
    const bool qualifies =
        pair == std::pair<int, int>(KQ_MARK_DIFFERENT, KQ_MARK_DIFFERENT) ||
        pair == std::pair<int, int>(KQ_MARK_THIS_SIDE_ONLY, KQ_MARK_PLACEHOLDER) ||
        pair == std::pair<int, int>(KQ_MARK_PLACEHOLDER, KQ_MARK_THIS_SIDE_ONLY) ||
        pair == std::pair<int, int>(KQ_MARK_THIS_SIDE_ONLY, KQ_MARK_THIS_SIDE_ONLY);
    if (!qualifies)
        return b;
    switch (in.kind) {
    case KQ_DIFF_DATA:
        b.copyToLeft = !leftVirtual;
        b.copyToRight = !rightVirtual;
        break;
    // The receiving side must be a table or the list of tables. With a table on the left and a
    // view on the right, only "Copy to Left" comes on.
    case KQ_DIFF_STRUCTURE:
        b.copyToLeft = !leftVirtual &&
                       (in.leftObjectKind == KQ_OBJ_TABLES || in.leftObjectKind == KQ_OBJ_TABLE);
        b.copyToRight = !rightVirtual &&
                        (in.rightObjectKind == KQ_OBJ_TABLES || in.rightObjectKind == KQ_OBJ_TABLE);
        break;
    default:
        b.copyToLeft = b.copyToRight = true;
        break;
    }
    return b;
}

int KQDiffStatusIcon(int objectKind)
{
    switch (objectKind) {
    case KQ_OBJ_TABLES:
    case KQ_OBJ_TABLE:
    case KQ_OBJ_FIELD:
        return 4;
    case KQ_OBJ_VIEWS:
    case KQ_OBJ_VIEW:
        return 5;
    case KQ_OBJ_PROCEDURE:
        return 6;
    default:
        return KQ_STATUS_ICON_DATA_SOURCE;
    }
}

// Halves are cut to whole pixels. Lists of 201 and 300 give 100, 89, 150 and 150. A left half of
// 10 would make pane 1 -1 wide, so it becomes 0, as it also does by subtraction at 11.
KQDiffPaneWidths KQDiffStatusPaneWidths(int leftListWidth, int rightListWidth)
{
    const int left = std::max(leftListWidth / 2, 0);
    const int right = std::max(rightListWidth / 2, 0);
    KQDiffPaneWidths w;
    w.width[0] = left;
    w.width[1] = left <= 10 ? 0 : left - 11;
    w.width[2] = right;
    w.width[3] = right;
    return w;
}

QString KQGetDatabaseCaption(const KQTableInfo* table, const QString& name)
{
    if (!table || !table->m_connection)
        return QString();
    const KQConnection* c = table->m_connection;
    QString caption = c->m_databaseName;
    // The object name only decides whether the owner is shown and is never part of the caption
    // itself: database "sales" with owner "app" gives "sales [app]" for a named object and "sales"
    // for an empty name.
    if (!name.isEmpty() && !c->m_owner.isEmpty())
        caption += QStringLiteral(" [") + c->m_owner + QLatin1Char(']');
    return caption;
}
