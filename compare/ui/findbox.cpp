/*
 * Finds a search text among a combo box's entries by comparing whole texts, not parts.
 */
#include "compare/ui/findbox.h"

#include <QComboBox>

int KQFindComboString(const QComboBox* box, const QString& text)
{
    if (!box)
        return -1;
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
