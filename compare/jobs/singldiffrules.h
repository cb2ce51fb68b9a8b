#pragma once
// The record details dialog's rules that need no widget: its title by kind, when a field value
// may be copied to the other side, how many rows it shows and the widths it keeps in the
// setting "LWS" (the low word for the property kinds, the high word for records).

#include "core/lists/rowmark.h"
#include "kqcompare_export.h"

#include <QString>

#include <cstdint>

// The record details dialog's kinds: 0 column properties, 1 primary key, 2 index, 3 foreign
// key, 4 data record, 6 SQL query record.
inline constexpr int KQ_SINGLE_DIFF_COLUMN = 0;
inline constexpr int KQ_SINGLE_DIFF_PRIMARY_KEY = 1;
inline constexpr int KQ_SINGLE_DIFF_INDEX = 2;
inline constexpr int KQ_SINGLE_DIFF_FOREIGN_KEY = 3;
inline constexpr int KQ_SINGLE_DIFF_DATA = 4;
inline constexpr int KQ_SINGLE_DIFF_QUERY = 6;

// The toolbar's commands.
inline constexpr int KQ_ID_FIELD_COPY_TO_RIGHT = 32897;
inline constexpr int KQ_ID_FIELD_COPY_TO_LEFT = 32898;
inline constexpr int KQ_ID_ROLLBACK_AND_EXIT = 32900;
inline constexpr int KQ_ID_COMMIT_AND_EXIT = 32901;
inline constexpr int KQ_ID_SINGLE_SAVE_TO_FILE = 9102;
inline constexpr int KQ_ID_SINGLE_SEND_EMAIL = 9103;

// Kinds 4 and 6 show two records field by field.
constexpr bool KQSingleDiffIsRecord(int kind)
{
    return kind == KQ_SINGLE_DIFF_DATA || kind == KQ_SINGLE_DIFF_QUERY;
}

// "Columns Property Differences", "Primary Key Differences", "Index Differences", "Foreign Key
// Differences", "Data Differences" (kinds 4 and 6); empty for any other kind.
KQCOMPARE_EXPORT QString KQSingleDiffTitle(int kind);

// Copy to Left and Copy to Right: a data record in edit mode, on a field that differs (111000)
// or is present on one side only (222000), named on both sides, and read on both sides (a value
// the list did not read would never be written).
KQCOMPARE_EXPORT bool KQSingleDiffCopyAllowed(int kind, int editMode, KQRowMark mark,
                                              const QString& leftField, const QString& rightField,
                                              bool leftNotRead = false, bool rightNotRead = false);

// The rows the dialog is sized to show: every row, for records at most `lastShown` (setting
// "LLCS").
KQCOMPARE_EXPORT int KQSingleDiffRowsShown(int kind, int rowCount, int lastShown);

// The width kept for the kind in "LWS" (its word), 0 when it is 250 pixels or less.
KQCOMPARE_EXPORT int KQSingleDiffStoredWidth(int kind, std::uint32_t lws);
// "LWS" after the dialog closed at that client width: records keep the width + 30 in the high
// word, the other kinds the width + 11 in the low word; the other word stays.
KQCOMPARE_EXPORT std::uint32_t KQSingleDiffStoreWidth(int kind, std::uint32_t lws, int clientWidth);
