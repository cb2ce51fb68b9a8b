#pragma once
// Row marks: the comparison state of a list row, kept as the row's item data, and the model
// roles under which every list model of the program answers it.

#include <Qt>

#include <cstdint>

using KQRowMark = std::int32_t;

inline constexpr KQRowMark KQ_MARK_IDENTICAL = 0; // 1..999: numbered detail rows
inline constexpr KQRowMark KQ_MARK_DIFFERENT = 111000;
inline constexpr KQRowMark KQ_MARK_THIS_SIDE_ONLY = 222000;
inline constexpr KQRowMark KQ_MARK_PLACEHOLDER = 333000; // empty row opposite a one-side row
inline constexpr KQRowMark KQ_MARK_SHADE_A = 444000;     // alternating group shades
inline constexpr KQRowMark KQ_MARK_SHADE_B = 555000;
inline constexpr KQRowMark KQ_MARK_SHADE_C = 666000;
inline constexpr KQRowMark KQ_MARK_RECORD_ROW = 777000; // record details row, compared per cell
inline constexpr KQRowMark KQ_MARK_GREY = 888000;
inline constexpr KQRowMark KQ_MARK_SYNCHRONIZED = 999000;
inline constexpr KQRowMark KQ_MARK_EDITING = 999990; // record under edit in the data grid
inline constexpr KQRowMark KQ_MARK_DELETED = 999991; // record marked for deletion
inline constexpr KQRowMark KQ_MARK_LIST_BACKGROUND = 999992;
inline constexpr KQRowMark KQ_MARK_PROPERTY_WHITE = 999993;

// Roles of the list models (KQItemListModel, the record grid's model, the twin lists).
inline constexpr int KQ_ROLE_MARK = Qt::UserRole + 1;  // int: the row mark, on any column
inline constexpr int KQ_ROLE_IMAGE = Qt::UserRole + 2; // int: the row's image index, -1 none
inline constexpr int KQ_ROLE_CHECK = Qt::UserRole + 3; // int: the row's check state (0/1)

// What a cell of a result list holds. Its text is what the list shows either way: "[Null]"
// for NULL, the bytes in upper-case hexadecimal, or the text.
enum class KQRowCellKind : unsigned char
{
    Text = 0,
    Null = 1,
    Bytes = 2,
    NotRead = 3 // a value the list has not read (yet); its text is a stand-in
};

// The storage class of a value read from a SQLite column of BLOB affinity (declared BLOB or
// without a type), where the value's kind does not tell it: a number read as its text, a text
// or number read as bytes (such a column is described as binary). None elsewhere: the column's
// affinity makes the value what it was. A writer into SQLite binds the value as its class.
enum class KQStorageClass : unsigned char
{
    None = 0,
    Integer = 1,
    Real = 2,
    Text = 3
};

// Roles of the result lists that carry whole rows (the record grid, the twin lists).
// KQ_ROLE_VALUE: the cell's value, a KQValue, or from a model without the database layer a
// QString (a text), a QByteArray (bytes) or a std::nullptr_t (NULL); nothing for a cell not
// read.
inline constexpr int KQ_ROLE_VALUE = Qt::UserRole + 4;
inline constexpr int KQ_ROLE_ORIGINAL_VALUE = Qt::UserRole + 5; // the cell's value as read
inline constexpr int KQ_ROLE_ROW_NUMBER = Qt::UserRole + 6;     // int: the row's number
inline constexpr int KQ_ROLE_ROW_STATE = Qt::UserRole + 7;      // int: the row's state word
inline constexpr int KQ_ROLE_CELL_KIND = Qt::UserRole + 8;      // int: the cell's KQRowCellKind

// Header role of the list models: the column's width hint in pixels (int), which the grid
// gives its columns. (Qt::SizeHintRole is left to the header, which takes a valid answer as
// the whole size.)
inline constexpr int KQ_ROLE_WIDTH_HINT = Qt::UserRole + 9;
// The last role number of the lists; other models number their own roles after it.
inline constexpr int KQ_ROLE_LIST_LAST = KQ_ROLE_WIDTH_HINT;
