// The stored application options as the program starts with them and as OK writes them: a
// damaged view word, and a write that cannot reach the disk.

#include "app/data/applicationoptions.h"
#include "core/settings/idbfile.h"
#include "core/settings/settings.h"
#include "core/settings/settingsstore.h"
#include "platform/registry.h"

#include "support/filesizelimit.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <vector>

namespace {

const QString kView = QStringLiteral("ViewOptions");
const QString kViewKey = QStringLiteral("VIEW");

// Stores the view word's text as the settings file would hold a number.
void StoreViewText(const QString& text)
{
    KQSettingsStore store(KQ_SCOPE_APPLICATION);
    ASSERT_TRUE(store.WriteBatch([&] {
        return store.Delete(kView, kViewKey)
            && store.InsertValue(kView, kViewKey, text, KQSettingsStore::kIntValue);
    }));
}

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A view word that shows neither side starts the program on the default word (both sides, the
// navigation toolbar); a word the dialog can store is kept.
TEST(StoredViewWord, DamagedWordsStartWithTheDefaultView)
{
    struct Case
    {
        const char* stored;
        int expected;
    };
    const std::vector<Case> cases = {
        {"abc", KQ_VIEW_DEFAULT},
        {"0", KQ_VIEW_DEFAULT},
        {"-1024", KQ_VIEW_DEFAULT},          // bits set, but neither side
        {"543", 543},
        {"3", 3},                            // the left side alone
        {"4", 4},                            // the right side alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        StoreViewText(QString::fromLatin1(c.stored));
        EXPECT_EQ(KQLoadViewWord(), c.expected);
        const KQApplicationOptions options = KQApplicationOptions::Load();
        EXPECT_EQ(options.leftSide, (c.expected & KQ_VIEW_LEFT_SIDE) != 0);
        EXPECT_EQ(options.rightSide, (c.expected & KQ_VIEW_RIGHT_SIDE) != 0);
    }
}

// OK on a full disk: Store answers failure, the files keep the old values, and the options read
// afterwards in the same process (and by the next start) are the old ones.
TEST(StoredOptions, AFailedStoreLeavesTheFilesAndWhatTheSessionReads)
{
    KQApplicationOptions old = KQApplicationOptions::Load();
    old.smtpServer = QStringLiteral("old.example.org");
    old.gridLines = true;
    ASSERT_TRUE(old.Store());
    const QString registryFile = QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                           QStringLiteral("zoTremont"), QStringLiteral("VYM 4.0"))
                                     .fileName();
    const QByteArray registryBefore = Bytes(registryFile);
    const QByteArray settingsBefore = Bytes(KQGetAppIdbPath());
    ASSERT_FALSE(registryBefore.isEmpty());
    ASSERT_FALSE(settingsBefore.isEmpty());

    KQApplicationOptions edited = old;
    edited.smtpServer = QStringLiteral("new.mail.example.org");
    edited.gridLines = false;
    const int answer = kqtest::RunWithFileSizeLimit(64, [&] {
        const bool stored = edited.Store();
        const KQApplicationOptions read = KQApplicationOptions::Load();
        return (stored ? 1 : 0) | (read.smtpServer == old.smtpServer ? 2 : 0)
            | (read.gridLines ? 4 : 0);
    });
    EXPECT_EQ(answer, 6) << "1: stored, 2: the old server read, 4: the old grid lines read";
    EXPECT_EQ(Bytes(registryFile), registryBefore);
    EXPECT_EQ(Bytes(KQGetAppIdbPath()), settingsBefore);
    const KQApplicationOptions next = KQApplicationOptions::Load();
    EXPECT_EQ(next.smtpServer, old.smtpServer);
    EXPECT_TRUE(next.gridLines);
}
