#pragma once
// What the navigator pane's source files share: the setting names it reads and writes, their
// bits, and the wait cursor.

#include <QGuiApplication>
#include <QString>

namespace kqnav {

inline const QString kDataSources = QStringLiteral("Data Sources");
inline const QString kUsageFlags = QStringLiteral("UsegeFlags");
inline const QString kAutoCondition = QStringLiteral("Auto Save/Load Condition");
inline const QString kConditionFile = QStringLiteral("Default Condition File");
inline const QString kPersonalSuffix = QStringLiteral("_PersonalSchema_");
inline const QString kViewSection = QStringLiteral("ViewOptions");
inline const QString kViewKey = QStringLiteral("VIEW");

inline constexpr int kHiddenBit = 2;        // UsegeFlags: hidden data source
inline constexpr int kCustomSchemaBit = 4;  // UsegeFlags: custom schema file
inline constexpr int kShowHiddenBit = 0x20; // ViewOptions\VIEW: hidden data sources are shown

// The wait cursor for a scope (or until End()).
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { End(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    void End()
    {
        if (m_on)
            QGuiApplication::restoreOverrideCursor();
        m_on = false;
    }

private:
    bool m_on = true;
};

} // namespace kqnav
