/*
 * Turns two query result lists into plain values and compares them in a modal differences dialog.
 * Each list is copied first into captions, rows and, where the column type is known, a key class.
 * The dialog then works on these copies rather than on the list controls.
 */
#include "compare/ui/comparesql.h"

#include "compare/diffkind.h"
#include "compare/ui/diffdlg.h"
#include "controls/recordgridmodel.h"
#include "controls/recordlistctrl.h"
#include "dbaccess/rows/valuetext.h"
#include "controls/rowstore.h"

#include <memory>

KQQueryResultSide KQTakeQueryResult(const CRecordListCtrl* list)
{
    KQQueryResultSide side;
    // Without a list the side stays empty: no captions, no rows and the default key class.
    if (!list)
        return side;
    for (int c = 0; c < list->GetColumnCount(); ++c)
        side.captions << list->GetColumnName(c);
    // A console keeps its result columns' SQL types: the key (the first column) is then
    // ordered by its class, so numbers merge as numbers.
    if (list->GetStorageMode() == 1 && list->GetColumnCount() > 0)
        if (const int type = list->GetGridModel()->GetColumnSqlType(0); type != 0)
            side.keyClass = KQGetValueClass(type);
    const int rows = list->GetRowCount();
    side.rows.reserve(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        std::vector<KQValue> values;
        // Only storage mode 1 offers rows with cell kinds; in other modes, or when a row is null,
        // the row's texts are taken and each value becomes text.
        if (const KQRow* row = list->GetStorageMode() == 1 ? list->GetRow(r) : nullptr) {
            for (int c = 0; c < row->GetCellCount(); ++c) {
                const QString text = row->GetCell(c);
                switch (row->GetCellKind(c)) {
                case KQRowCellKind::Null:
                    values.push_back(KQValue::Null());
                    break;
                case KQRowCellKind::Bytes:
                    // Byte cells hold hex digits, so the text "0AFF" becomes the two bytes 0A and
                    // FF.
                    values.push_back(KQValue::Binary(QByteArray::fromHex(text.toLatin1())));
                    break;
                default:
                    values.push_back(KQValue::Text(text));
                    break;
                }
            }
        } else {
            QStringList texts;
            list->GetRowTexts(r, &texts);
            for (const QString& text : texts)
                values.push_back(KQValue::Text(text));
        }
        side.rows.push_back(std::move(values));
    }
    return side;
}

int KQCompareSqlQueryResults(KQTableInfo* left, KQTableInfo* right, const CRecordListCtrl* leftList,
                             const CRecordListCtrl* rightList)
{
    auto input = std::make_shared<KQQueryCompareInput>();
    input->side[0] = KQTakeQueryResult(leftList);
    input->side[1] = KQTakeQueryResult(rightList);
    CDiffDlg dialog(KQ_DIFF_QUERIES, left, right, nullptr);
    dialog.SetQueryInput(std::move(input));
    // The dialog's result is dropped: the return value is 1 however the comparison ended.
    dialog.exec();
    return 1;
}
