#pragma once
// The data-row item (one row of a data or query comparison, shown field by field against the
// other side's row) and the stored-procedure item.

#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/propertyitem.h"
#include "dbaccess/schema/value.h"

#include <QStringList>

#include <optional>
#include <vector>

class QAbstractItemModel;

// A copy of a result list's row: its cells, the key values it was read with, its number, mark
// and state. The edited-row write-back reads it.
struct KQDBACCESS_EXPORT KQDataRowCopy
{
    std::vector<KQValue> cells;
    std::vector<KQValue> originalValues;
    // The cells the list had not read (their values are stand-ins); empty: every cell was read.
    std::vector<bool> notRead;
    int rowNumber = -1;
    KQRowMark mark = 0;
    int state = 0;
};

class KQDBACCESS_EXPORT KQDataRowItem : public KQPropertyItem
{
public:
    explicit KQDataRowItem(const QString& tableName = QString());

    void InitPropertyCount() override { m_propertyCount = static_cast<std::int32_t>(m_fieldNames.size()); }
    QString GetPropertyName(int index) const override;
    QString GetPropertyValue(int index) const override;
    void Clear() override;
    void TrimValues() override;
    int InsertCompareColumns(KQItemListModel* list, const QString& leftCaption,
                             const QString& rightCaption) const override;
    void FillCompareList(KQItemListModel* list, const KQPropertyItem* other,
                         const KQComparisonOptions& options) const override;
    void SetCompareCaptions(KQItemListModel* list, const KQPropertyItem* left,
                            const KQPropertyItem* right) const override;
    void InsertListColumns(KQItemListModel* list) const override;
    void InsertMarkedListColumns(KQItemListModel* list) const override;

    // Field names from the list's horizontal header (up to 255 characters), values from the
    // row's cells; the row copy from the cells' values when the list holds whole rows
    // (KQ_ROLE_VALUE or KQ_ROLE_ROW_NUMBER answered).
    void LoadFromListRow(const QAbstractItemModel* list, int row);
    // Fills the item directly (rows read elsewhere).
    void SetRow(const QStringList& fieldNames, const KQDataRowCopy& row);
    // One field's value in the row copy; null without a row copy or past its cells.
    const KQValue* GetCell(int index) const;
    // Replaces one field's value whole (NULL and binary kept) in the row copy and its text;
    // false without a row copy or past its cells.
    bool SetCell(int index, const KQValue& value);
    // Whether the row copy holds the field as a value the list had not read.
    bool IsNotRead(int index) const;

    const QString& GetTableName() const { return m_tableName; }
    const QStringList& GetFieldNames() const { return m_fieldNames; }
    const QStringList& GetValues() const { return m_values; }
    const std::optional<KQDataRowCopy>& GetRowCopy() const { return m_rowCopy; }
    // The descriptions of the fields, in field order, by which the row's values were compared
    // (a data comparison's): the detail list compares its cells by them too, so that it says
    // what the row's mark says (a CHAR value's pad, a date-time's form). Without them the cells
    // are compared as texts.
    void SetColumnDescriptions(std::vector<KQOrigColumn> columns)
    {
        m_columns = std::move(columns);
    }

private:
    const KQOrigColumn* ColumnAt(qsizetype index) const
    {
        return index >= 0 && static_cast<size_t>(index) < m_columns.size()
                   ? &m_columns[static_cast<size_t>(index)]
                   : nullptr;
    }

    QStringList m_fieldNames;
    QStringList m_values;
    QString m_tableName;
    std::optional<KQDataRowCopy> m_rowCopy;
    std::vector<KQOrigColumn> m_columns;
};

// Equality of two cells of a detail list under the data options: NULL and binary values apart,
// numbers compared exactly, white space trimmed by data bits 4 and 5, case by data bit 0, a
// NULL equal to an empty value only with data bit 8.
KQDBACCESS_EXPORT bool KQDataCellsEqual(const KQValue& left, const KQValue& right,
                                        const KQComparisonOptions& options);

class KQDBACCESS_EXPORT KQProcedureItem : public KQPropertyItem
{
public:
    KQProcedureItem();
    void InitPropertyCount() override { m_propertyCount = 1; }
    QString GetPropertyName(int index) const override;
    QString GetPropertyValue(int index) const override;
    void Clear() override;
    void TrimValues() override;
    void FillCompareList(KQItemListModel* list, const KQPropertyItem* other,
                         const KQComparisonOptions& options) const override;
    void SetCompareCaptions(KQItemListModel* list, const KQPropertyItem* left,
                            const KQPropertyItem* right) const override;
    void InsertListColumns(KQItemListModel* list) const override;
    void InsertMarkedListColumns(KQItemListModel* list) const override;

    QString m_name;
    QString m_body;
};
