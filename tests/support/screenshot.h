#pragma once
// Saves a widget's picture as $KQ_SCREENSHOT_DIR/<window>-<state>.png when that variable is set,
// so that what a test drove can be looked at afterwards.

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace kqtest {

// <window> is the widget's class name, <state> what the test shows. True when saved or not
// asked for; false when the picture could not be written.
inline bool SaveScreenshot(QWidget* widget, const QString& state)
{
    const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR");
    if (dir.isEmpty() || !widget)
        return true;
    QDir().mkpath(dir);
    const QString name = QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char('-') +
                         state + QStringLiteral(".png");
    return widget->grab().save(QDir(dir).filePath(name));
}

} // namespace kqtest
