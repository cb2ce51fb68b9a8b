/*
 * Keeps at most one splash window, centred on the primary screen, with a line of text over a
 * picture. Show closes the window before it, draws the picture if it is not there yet and paints
 * the new window at once; Close destroys the window and keeps the picture for the next Show.
 * Release drops both and runs as a post routine when the application object goes away.
 */
#include "tools/ui/splashscreen.h"

#include "core/utf8text.h"
#include "tools/ui/brandpictures.h"
#include "tools/ui/picturecache.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace {

void releaseAtExit()
{
    KQSplashScreen::Instance().Release();
}

} // namespace

KQSplashScreen& KQSplashScreen::Instance()
{
    static KQSplashScreen splash;
    static const bool registered = [] {
        qAddPostRoutine(releaseAtExit);
        return true;
    }();
    (void)registered;
    return splash;
}

bool KQSplashScreen::LoadPicture()
{
    if (m_picture.isNull())
        m_picture = KQDrawSplashPicture();
    return !m_picture.isNull();
}

QWidget* KQSplashScreen::Show(const QString& text)
{
    m_text = KQLeftCharacters(text, kMaxTextLength);
    Close();
    if (!KQPictureCache::CanMakePictures())
        return nullptr;
    LoadPicture();
    auto* window = new KQSplashWindow(m_picture, m_text);
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        window->move(area.left() + (area.width() - m_picture.width()) / 2,
                     area.top() + (area.height() - m_picture.height()) / 2);
    }
    m_window = window;
    window->show();
    // repaint draws without waiting for an event loop, which the caller may not reach for some
    // time.
    window->repaint();
    QCoreApplication::processEvents();
    return window;
}

int KQSplashScreen::Close()
{
    if (!m_window)
        return 0;
    KQSplashWindow* window = m_window;
    // Cleared before close(), so that code run by closing already finds no window.
    m_window = nullptr;
    window->close();
    // WA_DeleteOnClose only schedules the deletion; this delete does it now, and Qt drops the
    // scheduled one.
    delete window;
    return 1;
}

QWidget* KQSplashScreen::Window() const
{
    return m_window;
}

void KQSplashScreen::Release()
{
    Close();
    m_picture = QPixmap();
}

KQSplashWindow::KQSplashWindow(const QPixmap& picture, const QString& text)
    : QWidget(nullptr,
              Qt::SplashScreen | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::FramelessWindowHint),
      m_picture(picture), m_text(text)
{
    setWindowTitle(QStringLiteral("VYM"));
    setCursor(Qt::WaitCursor);
    setFixedSize(picture.isNull() ? QSize(0, 0) : picture.size());
}

// A picture 300 high and a line of 16 give (20, 216): 300 * 2 / 3 is 200, plus one line.
QPoint KQSplashWindow::TextOrigin(QSize picture, int lineHeight)
{
    return QPoint(20, picture.height() * 2 / 3 + lineHeight);
}

void KQSplashWindow::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
    const int lineHeight = fontMetrics().height();
    const QPoint origin = TextOrigin(m_picture.size(), lineHeight);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(origin, QSize(width() - origin.x(), lineHeight)),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_text);
}
