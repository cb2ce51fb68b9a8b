#pragma once
// The pictures of the windows under test: when KQ_SCREENSHOT_DIR is set, a window's test saves
// what the window shows as $KQ_SCREENSHOT_DIR/<window>-<state>.png, <window> being the class
// name of the widget (CDiffDlg-results.png). Every picture, saved or not, is also a check: the
// window audit (windowaudit.h) fails the test when a column, a control or a text of the window
// cannot be read or reached.

#include "support/windowaudit.h"

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace kqtest {

// Audits the widget and saves its picture (QWidget::grab) under its class name, or under window
// when given. size tells the audit whether the test gave the window a size of its own. Returns
// the file written, empty when nothing was saved.
inline QString SaveScreenshot(QWidget* widget, const QString& state, QString window = {},
                              WindowSize size = WindowSize::Default)
{
    if (!widget)
        return {};
    if (window.isEmpty())
        window = QString::fromLatin1(widget->metaObject()->className());
    const QString folder = qEnvironmentVariable("KQ_SCREENSHOT_DIR");
    QString path;
    // A widget never shown is laid out as it is drawn; the audit then sees what the picture
    // shows.
    if (!folder.isEmpty() || !widget->isVisible()) {
        const QPixmap picture = widget->grab();
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            path = folder + QLatin1Char('/') + window + QLatin1Char('-') + state +
                   QStringLiteral(".png");
            if (!picture.save(path))
                path.clear();
        }
    }
    CheckWindow(widget, state, window, size);
    return path;
}

} // namespace kqtest
