#pragma once
// The pictures of the windows under test: when KQ_SCREENSHOT_DIR is set, a window's test saves
// what the window shows as $KQ_SCREENSHOT_DIR/<window>-<state>.png, <window> being the class
// name of the widget (CDiffDlg-results.png). Without the variable nothing is done.

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace kqtest {

// Saves the widget's picture (QWidget::grab) under its class name, or under window when given.
// Returns the file written, empty when nothing was saved.
inline QString SaveScreenshot(QWidget* widget, const QString& state, QString window = {})
{
    const QString folder = qEnvironmentVariable("KQ_SCREENSHOT_DIR");
    if (folder.isEmpty() || !widget)
        return {};
    if (window.isEmpty())
        window = QString::fromLatin1(widget->metaObject()->className());
    QDir().mkpath(folder);
    const QString path =
        folder + QLatin1Char('/') + window + QLatin1Char('-') + state + QStringLiteral(".png");
    return widget->grab().save(path) ? path : QString();
}

} // namespace kqtest
