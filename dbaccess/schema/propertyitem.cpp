/*
 * Holds what the schema items share: the table of property names, and the helpers that build a
 * three-column detail list and compare or trim texts. InsertCompareColumns sets up the list,
 * AddDetailRow and AddEmptyRow fill it, and KQSetCompareColumnCaptions can rename the two value
 * columns later. The list belongs to the caller.
 */
#include "dbaccess/schema/propertyitem.h"

namespace {
// Names are found by position, so "Column Name" stands at 0, 9 and 11 for different item kinds;
// inserting one in the middle would shift all later indexes.
const char* const kNames[24] = {
    "Column Name",       "Data Type",          "Length",
    "Precision",         "Scale",              "Allow Nulls",
    "Default Value",     "Ordinal Position",   "Primary Key Name",
    "Column Name",       "Index Name",         "Column Name",
    "Index Owner",       "Unique",             "Sort Type",
    "Foreign Key Name",  "Primary Table Name", "Primary Column Name",
    "Foreign Table Name", "Foreign Column Name", "Update Rule",
    "Delete Rule",       "Store Procedure Body", "Condition",
};
} // namespace

QString KQGetPropertyTableName(int index)
{
    return index >= 0 && index < 24 ? QString::fromLatin1(kNames[index]) : QString();
}

KQPropertyItem::~KQPropertyItem() = default;

int KQPropertyItem::InsertCompareColumns(KQItemListModel* list, const QString& leftCaption,
                                         const QString& rightCaption) const
{
    if (!list)
        return 0;
    list->InsertColumn(0, QStringLiteral("Properties"), Qt::AlignLeft, 80);
    list->InsertColumn(1, QStringLiteral(" '%1'").arg(leftCaption), Qt::AlignLeft, 80);
    return list->InsertColumn(2, QStringLiteral(" '%1'").arg(rightCaption), Qt::AlignLeft, 80)
                   == 2
               ? 1
               : 0;
}

void KQPropertyItem::AddDetailRow(KQItemListModel* list, int row, const QString& name,
                                  const QString& left, const QString& right, bool marked)
{
    // The texts go to the row InsertItem returns, not to the one asked for, so they stay with
    // their name.
    const int r = list->InsertItem(row, name, -1, marked ? KQ_MARK_DIFFERENT : 0);
    list->SetItemText(r, 1, left);
    list->SetItemText(r, 2, right);
}

void KQPropertyItem::AddEmptyRow(KQItemListModel* list, int row)
{
    list->InsertItem(row, QString(), -1, 0);
}

bool KQPropertyItem::TextsEqual(const QString& a, const QString& b, std::int32_t caseSensitive)
{
    // A null and an empty QString compare equal here.
    return a.compare(b, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

QString KQPropertyItem::TrimRight(const QString& s)
{
    qsizetype e = s.size();
    while (e > 0 && s[e - 1].isSpace())
        --e;
    return s.left(e);
}

void KQSetCompareColumnCaptions(KQItemListModel* list, const QString& left, const QString& right)
{
    if (!list)
        return;
    // The captions are set as given, without the blank and quotes that InsertCompareColumns adds.
    list->SetColumnCaption(1, left);
    list->SetColumnCaption(2, right);
}
