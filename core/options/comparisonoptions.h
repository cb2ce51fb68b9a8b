#pragma once
// What every comparison examines: the comparison options record, its eight bit masks in the
// application settings (section "ComparProperties") and the program's current record.
//
// Every mask keeps, in bits 0 to 3: case sensitivity, include identical rows, include
// different rows, include missed rows. The record lists the first four flags of each group as
// case, different, identical, missed: bits 1 and 2 trade places between mask and record.

#include "kqcore_export.h"

#include <QChar>
#include <QString>

#include <array>
#include <cstdint>
#include <span>

struct KQCORE_EXPORT KQIndexCompareFlags
{
    std::int32_t nCaseSensitive = 0;
    std::int32_t nShowDifferent = 1;
    std::int32_t nShowIdentical = 1;
    std::int32_t nShowMissing = 1;
    std::int32_t nName = 1;
    std::int32_t nColumn = 1;
    std::int32_t nOwner = 1;
    std::int32_t nUnique = 1;
    std::int32_t nSortType = 1;
    bool operator==(const KQIndexCompareFlags&) const = default;
};

struct KQCORE_EXPORT KQForeignKeyCompareFlags
{
    std::int32_t nCaseSensitive = 0;
    std::int32_t nShowDifferent = 1;
    std::int32_t nShowIdentical = 1;
    std::int32_t nShowMissing = 1;
    std::int32_t nName = 1;
    std::int32_t nPrimaryTable = 1;
    std::int32_t nPrimaryColumn = 1;
    std::int32_t nForeignTable = 1;
    std::int32_t nForeignColumn = 1;
    std::int32_t nUpdateRule = 0;
    std::int32_t nDeleteRule = 0;
    bool operator==(const KQForeignKeyCompareFlags&) const = default;
};

struct KQCORE_EXPORT KQComparisonOptions
{
    // Columns ("Compare Field Mask")
    std::int32_t nColCaseSensitive = 0;
    std::int32_t nColShowDifferent = 1;
    std::int32_t nColShowIdentical = 1;
    std::int32_t nColShowMissing = 1;
    std::int32_t nColName = 1;
    std::int32_t nColType = 1;
    std::int32_t nColLength = 1;
    std::int32_t nColPrecision = 1;
    std::int32_t nColScale = 1;
    std::int32_t nColNullable = 1;
    std::int32_t nColDefault = 1;
    // Table and view structures ("Compare Table Structure Mask")
    std::int32_t nStructCaseSensitive = 0;
    std::int32_t nStructShowDifferent = 1;
    std::int32_t nStructShowIdentical = 1;
    std::int32_t nStructShowMissing = 1;
    std::int32_t nStructName = 1;
    std::int32_t nStructType = 1;
    std::int32_t nStructLength = 1;
    std::int32_t nStructPrecision = 1;
    std::int32_t nStructScale = 1;
    std::int32_t nStructNullable = 1;
    std::int32_t nStructDefault = 1;
    // Primary keys ("Compare Primary Key Mask")
    std::int32_t nPkCaseSensitive = 0;
    std::int32_t nPkShowDifferent = 1;
    std::int32_t nPkShowIdentical = 1;
    std::int32_t nPkShowMissing = 1;
    std::int32_t nPkName = 1;
    std::int32_t nPkColumn = 1;
    // Indexes ("Compare Index Mask")
    KQIndexCompareFlags IndexFlags;
    // Data, first part ("Compare Data Mask" bits 0 to 3)
    std::int32_t nDataCaseSensitive = 0;
    std::int32_t nDataShowDifferent = 1;
    std::int32_t nDataShowIdentical = 1;
    std::int32_t nDataShowMissing = 1;
    // Foreign keys ("Compare Foreign Key Mask")
    KQForeignKeyCompareFlags ForeignKeyFlags;
    // Stored procedures ("Compare Store Procedure Mask")
    std::int32_t nProcCaseSensitive = 0;
    std::int32_t nProcBody = 1;
    // Package aspects ("Properties Profile" bits 20 to 24)
    std::int32_t nPkgStructure = 1;
    std::int32_t nPkgPrimaryKey = 1;
    std::int32_t nPkgIndex = 1;
    std::int32_t nPkgForeignKey = 1;
    std::int32_t nPkgData = 1;
    // Data, second part ("Compare Data Mask" bits 4 to 8)
    std::int32_t nDataIgnoreLeadingBlanks = 1;
    std::int32_t nDataIgnoreTrailingBlanks = 1;
    std::int32_t nDataIgnoreMilliseconds = 0;
    std::int32_t nDataIgnoreSeconds = 0;
    std::int32_t nDataNullIsEmpty = 0;
    std::int32_t nSaveReportToXml = 0;       // "Save report to XML"
    std::int32_t nDataAutoSort = 1;          // data bit 9
    std::int32_t nTransactionMode = 1;       // "Transaction Mode Enable"
    std::int32_t nDataUseRowId = 1;          // data bit 10
    QString szTrueText;                      // "Recognizing not boolean 'TRUE'"
    QString szFalseText;                     // "Recognizing not boolean 'FALSE'"
    QChar chUnmappable = QLatin1Char('?');   // "Unmappable char"

    bool operator==(const KQComparisonOptions&) const = default;
};

// Names of the settings, section "ComparProperties".
inline constexpr const char* KQ_SETTINGS_COMPARE_SECTION = "ComparProperties";
inline constexpr const char* KQ_SETTING_FIELD_MASK = "Compare Field Mask";
inline constexpr const char* KQ_SETTING_STRUCTURE_MASK = "Compare Table Structure Mask";
inline constexpr const char* KQ_SETTING_PRIMARY_KEY_MASK = "Compare Primary Key Mask";
inline constexpr const char* KQ_SETTING_INDEX_MASK = "Compare Index Mask";
inline constexpr const char* KQ_SETTING_FOREIGN_KEY_MASK = "Compare Foreign Key Mask";
inline constexpr const char* KQ_SETTING_DATA_MASK = "Compare Data Mask";
inline constexpr const char* KQ_SETTING_PROCEDURE_MASK = "Compare Store Procedure Mask";
inline constexpr const char* KQ_SETTING_PROFILE = "Properties Profile";
inline constexpr const char* KQ_SETTING_TRUE_TEXT = "Recognizing not boolean 'TRUE'";
inline constexpr const char* KQ_SETTING_FALSE_TEXT = "Recognizing not boolean 'FALSE'";
inline constexpr const char* KQ_SETTING_SAVE_REPORT_XML = "Save report to XML";
inline constexpr const char* KQ_SETTING_TRANSACTION_MODE = "Transaction Mode Enable";
inline constexpr const char* KQ_SETTING_UNMAPPABLE_CHAR = "Unmappable char";

// Default masks.
inline constexpr std::uint32_t KQ_DEFAULT_FIELD_MASK = 2046;
inline constexpr std::uint32_t KQ_DEFAULT_STRUCTURE_MASK = 2046;
inline constexpr std::uint32_t KQ_DEFAULT_PRIMARY_KEY_MASK = 62;
inline constexpr std::uint32_t KQ_DEFAULT_INDEX_MASK = 510;
inline constexpr std::uint32_t KQ_DEFAULT_FOREIGN_KEY_MASK = 2046;
inline constexpr std::uint32_t KQ_DEFAULT_DATA_MASK = 1550;
inline constexpr std::uint32_t KQ_DEFAULT_PROCEDURE_MASK = 2;
inline constexpr std::uint32_t KQ_DEFAULT_PROFILE = 0x1700000;

// One unpack (mask -> flags of the record) and one pack (flags -> mask) per mask. Bits that no
// flag holds are dropped.
KQCORE_EXPORT void KQUnpackFieldMask(std::uint32_t mask, KQComparisonOptions* o);
KQCORE_EXPORT std::uint32_t KQPackFieldMask(const KQComparisonOptions& o);
KQCORE_EXPORT void KQUnpackStructureMask(std::uint32_t mask, KQComparisonOptions* o);
KQCORE_EXPORT std::uint32_t KQPackStructureMask(const KQComparisonOptions& o);
KQCORE_EXPORT void KQUnpackPrimaryKeyMask(std::uint32_t mask, KQComparisonOptions* o);
KQCORE_EXPORT std::uint32_t KQPackPrimaryKeyMask(const KQComparisonOptions& o);
KQCORE_EXPORT void KQUnpackIndexMask(std::uint32_t mask, KQComparisonOptions* o);
KQCORE_EXPORT std::uint32_t KQPackIndexMask(const KQComparisonOptions& o);
KQCORE_EXPORT void KQUnpackForeignKeyMask(std::uint32_t mask, KQComparisonOptions* o);
KQCORE_EXPORT std::uint32_t KQPackForeignKeyMask(const KQComparisonOptions& o);
KQCORE_EXPORT void KQUnpackDataMask(std::uint32_t mask, KQComparisonOptions* o);
KQCORE_EXPORT std::uint32_t KQPackDataMask(const KQComparisonOptions& o);
KQCORE_EXPORT void KQUnpackProcedureMask(std::uint32_t mask, KQComparisonOptions* o);
KQCORE_EXPORT std::uint32_t KQPackProcedureMask(const KQComparisonOptions& o);
KQCORE_EXPORT void KQUnpackProfile(std::uint32_t profile, KQComparisonOptions* o);
KQCORE_EXPORT std::uint32_t KQPackProfile(const KQComparisonOptions& o);

// The program's current record: read at the moment of use (a copy), set by the main window
// after every load and by headless programs and tests.
KQCORE_EXPORT KQComparisonOptions KQCurrentComparisonOptions();
KQCORE_EXPORT void KQSetCurrentComparisonOptions(const KQComparisonOptions& options);

// The program-wide unmappable character ("?" at start).
KQCORE_EXPORT QChar KQGetUnmappableChar();
KQCORE_EXPORT void KQSetUnmappableChar(QChar c);

// Reads the record from the application settings (section "ComparProperties"): the profile,
// the seven masks, the TRUE and FALSE texts, "Save report to XML" and "Transaction Mode
// Enable", each default written back when missing; "Unmappable char" is read with default "?"
// and not written back.
KQCORE_EXPORT void KQLoadComparisonOptions(KQComparisonOptions* options);
// Writes the eight masks, the two texts, "Unmappable char" and "Save report to XML" back (the
// options dialog's OK) in one transaction. Returns false, every stored value as it was, when
// they could not be stored.
KQCORE_EXPORT bool KQStoreComparisonOptions(const KQComparisonOptions& options);

// ---- The eight masks as the comparison options dialog shows them

// Where the options dialog keeps the style sheet of the XML report (not written back when
// missing).
inline constexpr const char* KQ_SETTING_XSL_FILE_NAME = "XSL file name";
// The XML comparison report's file as last chosen (proposed the next time).
inline constexpr const char* KQ_SETTING_REPORT_FILE_NAME = "Comparison Report File";

// The masks in tab order.
enum KQComparisonMaskIndex : int
{
    KQ_MASK_FIELD = 0,
    KQ_MASK_STRUCTURE,
    KQ_MASK_PRIMARY_KEY,
    KQ_MASK_INDEX,
    KQ_MASK_FOREIGN_KEY,
    KQ_MASK_DATA,
    KQ_MASK_PROCEDURE,
    KQ_MASK_PROFILE,
    KQ_MASK_COUNT
};

using KQComparisonMasks = std::array<std::uint32_t, KQ_MASK_COUNT>;

// One tab of the options dialog: its text, its mask's setting and default, and the labels of
// its check-list rows in bit order; row r is bit firstBit + r (firstBit is 20 for "Properties
// Profile", 0 for the others).
struct KQComparisonMaskTab
{
    const char* caption;
    const char* settingKey;
    std::uint32_t defaultMask;
    int firstBit;
    std::span<const char* const> labels;
    void (*unpack)(std::uint32_t, KQComparisonOptions*);
};

// The eight tabs in order (KQ_MASK_FIELD ... KQ_MASK_PROFILE).
KQCORE_EXPORT std::span<const KQComparisonMaskTab, KQ_MASK_COUNT> KQComparisonMaskTabs();
// The eight default masks.
KQCORE_EXPORT KQComparisonMasks KQDefaultComparisonMasks();
// The bit of a tab's row; 0 outside its rows.
KQCORE_EXPORT std::uint32_t KQComparisonMaskRowBit(int tab, int row);
// A tab's mask rebuilt from the check states of its rows (bit of row r set when checked[r]);
// bits beyond the rows stay clear, states beyond the rows are ignored. Then, after the columns
// tab, bits 4 up of the field mask go into the structure mask, and after the structures tab
// the other way (bits 0 to 3 stay apart). Nothing for a tab outside 0 to 7.
KQCORE_EXPORT void KQReadComparisonMaskRows(int tab, std::span<const bool> checked,
                                            KQComparisonMasks* masks);
// Unpacks the eight masks into the record's flags.
KQCORE_EXPORT void KQUnpackComparisonMasks(const KQComparisonMasks& masks,
                                           KQComparisonOptions* options);

// Sets or clears every bit of the target from firstBit to 31 to match the source; the bits
// below firstBit stay. Nothing when a pointer is null, firstBit is outside 0 to 31 or the two
// masks are already equal.
KQCORE_EXPORT void KQCopyMaskBits(const std::uint32_t* source, std::uint32_t* target, int firstBit);
