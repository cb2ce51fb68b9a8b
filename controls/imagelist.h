#pragma once
// A list of equally sized pictures addressed by index: what trees, lists, menus and toolbars
// take their item pictures from (the tools library's loaders fill them).

#include "kqcontrols_export.h"

#include <QIcon>
#include <QList>
#include <QSize>

class KQCONTROLS_EXPORT KQImageList
{
public:
    KQImageList() = default;
    explicit KQImageList(QSize iconSize) : m_size(iconSize) {}

    QSize IconSize() const { return m_size; }
    void SetIconSize(QSize size) { m_size = size; }
    // Appends a picture and returns its index.
    int Add(const QIcon& icon);
    int GetImageCount() const { return static_cast<int>(m_icons.size()); }
    // The picture at index i; a null icon outside the list.
    QIcon Icon(int i) const;
    // The whole list (CRecordListCtrl::SetSmallImages takes it).
    const QList<QIcon>& Icons() const { return m_icons; }

private:
    QSize m_size{16, 16};
    QList<QIcon> m_icons;
};
