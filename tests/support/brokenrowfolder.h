#pragma once
// While it lives, new row stores keep their rows in a file in a folder that cannot be made (a
// plain file stands in the way), so their first row fails as a full disk would.

#include "controls/rowstore.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kqtest {

class BrokenRowFolder
{
public:
    BrokenRowFolder()
    {
        QFile plain(dir.path() + QStringLiteral("/plain"));
        EXPECT_TRUE(plain.open(QIODevice::WriteOnly));
        folder = dir.path() + QStringLiteral("/plain/rows");
        KQRowFileSettings broken;
        broken.threshold = 0;
        broken.folder = folder;
        KQRowStore::SetDefaultFileSettings(broken);
    }
    ~BrokenRowFolder() { KQRowStore::SetDefaultFileSettings(saved); }
    BrokenRowFolder(const BrokenRowFolder&) = delete;
    BrokenRowFolder& operator=(const BrokenRowFolder&) = delete;

    QString folder;

private:
    QTemporaryDir dir;
    KQRowFileSettings saved = KQRowStore::GetDefaultFileSettings();
};

} // namespace kqtest
