/*
 * Walks one KQWStringList through adding, reading and clearing. Add returns the count after the
 * call, so a null text, which adds nothing, gives the same count again, while an empty text
 * becomes an item of its own.
 */
#include "core/wstringlist.h"

#include <gtest/gtest.h>

#include <QString>

#include <vector>

namespace {

TEST(WStringList, AddGetAtAndClear)
{
    KQWStringList list;
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(list.GetAt(0).isNull());

    struct Step
    {
        const char* what;
        QString text;
        int count;
    };
    const std::vector<Step> steps = {
        {"first text", QStringLiteral("Name"), 1},
        {"null adds nothing", QString(), 1},
        {"empty text is an item", QString(QLatin1String("")), 2},
        {"wide text", QString::fromUtf8("Größe ✓ 𝄞"), 3},
    };
    for (const Step& s : steps)
        EXPECT_EQ(list.Add(s.text), s.count) << s.what;
    EXPECT_EQ(list.Add(static_cast<const char16_t*>(nullptr)), 3);
    EXPECT_EQ(list.Add(u"raw"), 4);

    EXPECT_EQ(list.GetAt(0), QStringLiteral("Name"));
    EXPECT_FALSE(list.GetAt(1).isNull());
    EXPECT_TRUE(list.GetAt(1).isEmpty());
    EXPECT_EQ(list.GetAt(2), QString::fromUtf8("Größe ✓ 𝄞"));
    EXPECT_EQ(list.GetAt(3), QStringLiteral("raw"));
    // An index below zero or equal to the count gives a null string. Item 1 above is empty but not
    // null, so isNull() tells a stored empty text from no item.
    EXPECT_TRUE(list.GetAt(-1).isNull());
    EXPECT_TRUE(list.GetAt(list.GetCount()).isNull());

    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(list.GetAt(0).isNull());
    EXPECT_EQ(list.Add(QStringLiteral("again")), 1);
    EXPECT_EQ(list.GetAt(0), QStringLiteral("again"));
}

} // namespace
