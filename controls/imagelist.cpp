/*
 * Stores pictures in insertion order, so an index stays valid as more are appended.
 */
#include "controls/imagelist.h"

int KQImageList::Add(const QIcon& icon)
{
    m_icons.append(icon);
    return static_cast<int>(m_icons.size()) - 1;
}

QIcon KQImageList::Icon(int i) const
{
    return i >= 0 && i < m_icons.size() ? m_icons.at(i) : QIcon();
}
