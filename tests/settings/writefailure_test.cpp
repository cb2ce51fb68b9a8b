// Failed writes of the settings files as the user interface hears of them: the first failure of
// a file is told, later ones are not until a write of the file succeeds again; a window that
// says its own failure is not told twice, and a change a store refuses is no failure. The file
// fails by being held by another writer (another copy of the program).

#include "settingstestutil.h"

#include "core/settings/settings.h"
#include "core/settings/sqltemplatestore.h"
#include "platform/writefailure.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <functional>

namespace {

using WriteFailure = kqtest::SettingsFixture;

struct Step
{
    const char* name;
    bool held;   // another writer holds the file
    std::function<bool()> write;
    bool stored;
    int told;    // how many failures the listener has heard of after the step
};

TEST_F(WriteFailure, ToldOncePerEpisodeOfAFile)
{
    const QString s = QStringLiteral("Section");
    ASSERT_TRUE(KQSetSettingInt(s, QStringLiteral("A"), 1));
    QStringList heard;
    const KQSettingsWriteListener previous = KQSetSettingsWriteListener(
        [&heard](const QString& file, const QString& reason) { heard << file + ": " + reason; });
    const int timeout = KQSqliteDb::GetDefaultBusyTimeout();
    KQSqliteDb::SetDefaultBusyTimeout(20);

    const auto set = [&](int value) { return KQSetSettingInt(s, QStringLiteral("A"), value); };
    const Step steps[] = {
        {"a duplicate template refused", false,
         [] {
             KQSqlTemplateStore store;
             store.Current().dbType = 2;
             store.Current().objectType = QStringLiteral("SP_NAME");
             store.Current().sql = QStringLiteral("SELECT 1");
             return store.Insert(false) == 1;
         },
         false, 0},
        {"a failed write", true, [&] { return set(2); }, false, 1},
        {"more failed writes of the episode", true,
         [&] {
             const bool text = KQSetSettingString(s, QStringLiteral("B"), QStringLiteral("b"));
             const bool number = set(3);
             return text || number;
         },
         false, 1},
        {"a good write ends the episode", false, [&] { return set(4); }, true, 1},
        {"the next failure is told again", true, [&] { return set(5); }, false, 2},
        {"a good write", false, [&] { return set(6); }, true, 2},
        {"a failure its window tells", true,
         [&] {
             KQSettingsFailureToldHere told;
             return set(7);
         },
         false, 2},
        {"a failure after it, same episode", true, [&] { return set(8); }, false, 2},
    };
    int value = 1;
    for (const Step& step : steps) {
        KQSqliteDb holder(AppIdb(), false);
        if (step.held) {
            ASSERT_TRUE(holder.BeginImmediate()) << step.name;
        }
        EXPECT_EQ(step.write(), step.stored) << step.name;
        holder.Rollback();
        if (step.stored)
            value = KQGetSettingInt(s, QStringLiteral("A"), -1, 0);
        // What the session reads is what the file holds.
        EXPECT_EQ(KQGetSettingInt(s, QStringLiteral("A"), -1, 0), value) << step.name;
        EXPECT_EQ(heard.size(), step.told)
            << step.name << ": " << heard.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(value, 6);
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_TRUE(
        heard.first().startsWith(QFileInfo(AppIdb()).absoluteFilePath() + QStringLiteral(": ")))
        << heard.first().toStdString();

    KQSqliteDb::SetDefaultBusyTimeout(timeout);
    KQSetSettingsWriteListener(previous);
}

} // namespace
