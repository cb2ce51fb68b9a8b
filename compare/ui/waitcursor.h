#pragma once
// The wait cursor over the whole program for as long as the object lives.

#include <QApplication>

class KQWaitCursor
{
public:
    KQWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~KQWaitCursor() { QApplication::restoreOverrideCursor(); }
    KQWaitCursor(const KQWaitCursor&) = delete;
    KQWaitCursor& operator=(const KQWaitCursor&) = delete;
};
