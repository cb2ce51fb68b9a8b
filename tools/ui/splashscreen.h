#pragma once
// The splash window: the splash picture without a frame, centred on the primary screen, with
// one line of text over it, shown while the main window builds itself. The tools library keeps
// one KQSplashScreen; its exports show and close it.

#include "kqtoolsui_export.h"

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

class KQSplashWindow;

class KQTOOLSUI_EXPORT KQSplashScreen
{
public:
    // The longest text line kept, in characters.
    static constexpr int kMaxTextLength = 127;

    // The library's one splash object (made by the first call).
    static KQSplashScreen& Instance();

    // Keeps the text (its first 127 characters), closes a splash that is still open and shows
    // a new one, painted before the call returns. Null without a QGuiApplication.
    QWidget* Show(const QString& text);
    // Closes the open splash: 1 when there was one, else 0.
    int Close();

    // Closes the splash and drops the picture (when the application object goes away).
    void Release();

    QWidget* Window() const;
    const QString& Text() const { return m_text; }
    const QPixmap& Picture() const { return m_picture; }

private:
    KQSplashScreen() = default;
    // Makes the picture on first use (pictures need the application object).
    bool LoadPicture();

    QString m_text;
    QPixmap m_picture;
    QPointer<KQSplashWindow> m_window;
};

// The window itself: paints the picture and the line.
class KQTOOLSUI_EXPORT KQSplashWindow : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ Text)
public:
    KQSplashWindow(const QPixmap& picture, const QString& text);
    QString Text() const { return m_text; }
    // Where the text line's top left corner goes: 20 pixels from the left, one line height
    // below two thirds of the height.
    static QPoint TextOrigin(QSize picture, int lineHeight);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
    QString m_text;
};
