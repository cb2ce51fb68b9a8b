// The fixed formats stay in the "C" locale whatever locale the user runs under.

#include "core/clocale.h"
#include "core/tracelog.h"
#include "platform/wintypes.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <string>

namespace {

class UserLocale : public testing::Test
{
protected:
    void SetUp() override
    {
        name = kqtest::CommaDecimalLocale();
        // Skipping here leaves saved empty, which tells TearDown, still run after a skip, that no
        // locale was changed.
        if (name.empty())
            GTEST_SKIP() << "no comma-decimal locale can be made here";
        // Copied into a string at once, since the next setlocale call may overwrite the returned
        // text. The locale is process-wide, so without the restore later tests would inherit the
        // comma.
        saved = std::setlocale(LC_ALL, nullptr);
        ASSERT_NE(std::setlocale(LC_ALL, name.c_str()), nullptr);
        // The locale is in force: the C library writes a comma.
        char check[32];
        std::snprintf(check, sizeof check, "%.1f", 1.5);
        ASSERT_STREQ(check, "1,5");
    }
    void TearDown() override
    {
        if (!saved.empty())
            std::setlocale(LC_ALL, saved.c_str());
    }
    std::string name;
    std::string saved;
};

TEST_F(UserLocale, FormattedNumbersUseThePoint)
{
    // Under this locale a plain printf would give 1234,50.
    EXPECT_EQ(KQFormatC("%.2f|%d", 1234.5, 1000), "1234.50|1000");
}

TEST_F(UserLocale, TraceBannerAndLinesStayEnglishAndC)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    KQTraceLog log;
    log.SetClock([] {
        KQTraceLog::LocalTime t;
        // tm_year counts from 1900, so 126 is 2026.
        t.tm.tm_year = 126;
        t.tm.tm_mon = 2;    // March
        t.tm.tm_mday = 5;
        t.tm.tm_wday = 4;   // Thursday
        t.tm.tm_hour = 23;
        t.tm.tm_min = 59;
        t.tm.tm_sec = 58;
        t.millisecond = 999;
        return t;
    });
    ASSERT_EQ(log.Begin(path, kq::OPEN_ALWAYS), 1);
    log.Write("value %.3f\n", 2.25);
    log.End();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string content = f.readAll().toStdString();
    // The weekday and month names follow from tm_wday 4 and tm_mon 2 and must be English, with the
    // day padded to 05.
    EXPECT_NE(content.find("VYM BEGIN TRACE at: Thursday March 05 23:59:58 2026\r\n"),
              std::string::npos)
        << content;
    // The line feed of the format reaches the file as a carriage return and line feed, and 2.25 is
    // written with its point as 2.250.
    EXPECT_NE(content.find("23:59:58.999 | VYM |value 2.250\r\n"), std::string::npos) << content;
}

} // namespace
