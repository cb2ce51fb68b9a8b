#pragma once
// The differences dialog's rules that need no widget: its title and messages by kind, which
// toolbar buttons it shows and enables, when the copy buttons may copy, the status bar's icons,
// pane widths and side captions.

#include "kqcompare_export.h"

#include <QString>

#include <vector>

class KQTableInfo;

// The window title by kind ("Table Data Differences " ends in one blank); empty for others.
KQCOMPARE_EXPORT QString KQDiffWindowTitle(int kind);
// The text when nothing differs ("The data of the selected tables is identical."); empty for
// kinds 5 and 8 and any other.
KQCOMPARE_EXPORT QString KQDiffIdenticalText(int kind);
// The question asked when nothing differs: the kind's text followed by "\nDo you want to
// display the results of the comparison on the screen?", the question alone without a text.
KQCOMPARE_EXPORT QString KQDiffIdenticalQuestion(int kind);

// The toolbar's command ids, in the toolbar's order.
inline constexpr int KQ_ID_NEXT_DIFFERENCE = 32814;
inline constexpr int KQ_ID_PREVIOUS_DIFFERENCE = 32815;
inline constexpr int KQ_ID_SEPARATOR_1 = 32842;
inline constexpr int KQ_ID_SQL_ONLY = 32844;
inline constexpr int KQ_ID_COPY_TO_RIGHT = 32816;
inline constexpr int KQ_ID_COPY_TO_LEFT = 32817;
inline constexpr int KQ_ID_SEPARATOR_2 = 32846;
inline constexpr int KQ_ID_FIND_LEFT = 32818;
inline constexpr int KQ_ID_SEARCH_TEXT = 32820;
inline constexpr int KQ_ID_FIND_RIGHT = 32819;
inline constexpr int KQ_ID_SEPARATOR_3 = 32847;
inline constexpr int KQ_ID_COMPARE_STRUCTURES = 32838;
inline constexpr int KQ_ID_COMPARE_DATA = 32839;
inline constexpr int KQ_ID_COMPARE_PRIMARY_KEYS = 32840;
inline constexpr int KQ_ID_COMPARE_INDEXES = 32841;
inline constexpr int KQ_ID_COMPARE_FOREIGN_KEYS = 32922;
inline constexpr int KQ_ID_SEPARATOR_4 = 32858;
inline constexpr int KQ_ID_SAVE_TO_FILE = 32859;
inline constexpr int KQ_ID_SEND_EMAIL = 32860;
inline constexpr int KQ_ID_RECORD_DETAILS = 32894;
inline constexpr int KQ_ID_SEPARATOR_5 = 32940;
inline constexpr int KQ_ID_RECOMPARE_PROCEDURES = 32941;
inline constexpr int KQ_ID_SAVE_PROCEDURE_CHANGES = 32942;

// What the dialog knows when it sets its toolbar up.
struct KQCOMPARE_EXPORT KQDiffToolbarInput
{
    int kind = 4;
    int leftObjectKind = 7; // the descriptors' object kinds (KQ_OBJ_*)
    int rightObjectKind = 7;
    bool eitherAccess = false;        // either side's connection is an Access data source
    bool mailConfigured = false;      // both mail settings are set
    bool sqlOnlyChecked = false;      // setting "CopyPerview"
    bool recordDetailsChecked = true; // setting "Record Details"
};

struct KQCOMPARE_EXPORT KQDiffToolbarButton
{
    int id = 0;
    bool separator = false;
    bool checkable = false;
    bool checked = false;
    bool visible = true;
    bool enabled = true;
    QString tooltip;
};

// Every button of the toolbar in order, with its state after the dialog's set-up (the copy
// buttons as the set-up leaves them, before KQDiffCopyButtons).
KQCOMPARE_EXPORT std::vector<KQDiffToolbarButton>
KQDiffToolbarButtons(const KQDiffToolbarInput& input);
// The button of that id in the list; null when there is none.
KQCOMPARE_EXPORT const KQDiffToolbarButton*
KQFindDiffToolbarButton(const std::vector<KQDiffToolbarButton>& buttons, int id);

// What a rule does to a button.
enum class KQButtonChange
{
    Keep,
    Enable,
    Disable
};

struct KQCOMPARE_EXPORT KQCopyButtonChanges
{
    KQButtonChange copyToRight = KQButtonChange::Keep;
    KQButtonChange copyToLeft = KQButtonChange::Keep;
    bool operator==(const KQCopyButtonChanges&) const = default;
};

// The copy buttons after a layout: kinds 1 to 4, and 0 when both sides have the same DBMS type
// and neither is SQLite, enable "Copy to Right" unless the right side's object kind is 17 or
// 19 and "Copy to Left" unless the left one's is (the button is left as it was otherwise); any
// other kind, and kind 0 across DBMS types or on SQLite, disables both.
KQCOMPARE_EXPORT KQCopyButtonChanges KQDiffCopyButtons(int kind, int leftDbType, int rightDbType,
                                                       int leftObjectKind, int rightObjectKind);

// The copy buttons for the current row of the differences dialog.
struct KQCOMPARE_EXPORT KQCopyRowButtonsInput
{
    int kind = 0;
    int leftDbType = 0;
    int rightDbType = 0;
    int leftObjectKind = 0;
    int rightObjectKind = 0;
    bool leftMarked = false;  // rows of the left list are marked for copying
    bool rightMarked = false; // rows of the right list are
    int row = -1;             // the current row
    int rowCount = 0;         // the left list's rows
    int leftMark = 0;         // the marks of the current row pair
    int rightMark = 0;
};
struct KQCOMPARE_EXPORT KQCopyRowButtons
{
    bool copyToLeft = false;
    bool copyToRight = false;
    bool operator==(const KQCopyRowButtons&) const = default;
};
// Only the data kind copies for now: the structure, key, index, foreign key and procedure kinds
// wait for their executors (both buttons off). Then marked rows decide (marks in the left list
// copy to the right, unless the right side is a virtual table, and the other way round);
// without marks the current row pair does when it is one of (111000, 111000),
// (222000, 333000), (333000, 222000) and (222000, 222000), each button unless its side is a
// virtual table.
KQCOMPARE_EXPORT KQCopyRowButtons KQDiffCopyRowButtons(const KQCopyRowButtonsInput& in);

// The status bar's picture (an index of the navigator tree's pictures) for a data source pane.
inline constexpr int KQ_STATUS_ICON_DATA_SOURCE = 2;
// The status bar's picture for an object pane by the object kind: 4 for tables, 5 for views,
// 6 for stored procedures, 2 otherwise.
KQCOMPARE_EXPORT int KQDiffStatusIcon(int objectKind);

// The four status panes' widths from the two lists' widths: pane 0 half the left list, pane 1
// half the left list less 11 (0 when the half is 10 or less), panes 2 and 3 half the right
// list; a negative half counts as 0.
struct KQCOMPARE_EXPORT KQDiffPaneWidths
{
    int width[4] = {0, 0, 0, 0};
};
KQCOMPARE_EXPORT KQDiffPaneWidths KQDiffStatusPaneWidths(int leftListWidth, int rightListWidth);

// The caption of one side: the database name of the descriptor's connection, followed by
// " [" owner "]" when the object name and the connection's owner are both not empty; empty
// without a descriptor or connection.
KQCOMPARE_EXPORT QString KQGetDatabaseCaption(const KQTableInfo* table, const QString& name);
