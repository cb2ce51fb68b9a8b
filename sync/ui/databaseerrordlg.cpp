/*
 * Shows a database error in a box with a message, a foldable details field and a Close button. The
 * first show builds the message text, measures it and sets the height of its field; every later
 * layout is computed from that height and from whether the details are open.
 * KQShowDbOperationError is the way in from any thread: it builds and runs the dialog on the
 * application's thread and hands the result back to the caller.
 */
#include "sync/ui/databaseerrordlg.h"

#include "controls/engravedmark.h"
#include "platform/widgets/boxplacement.h"
#include "platform/wintypes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <QThread>

namespace {

const char* const kShowDetails = "Operation details >>>";
const char* const kHideDetails = "<<< Operation details";

} // namespace

CDatabaseErrorDlg::CDatabaseErrorDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint)
{
    // The dialog's fixed geometry is made for its 8-point font.
    QFont small = font();
    // Set before the children are made and before the width is computed from font(), so both
    // follow the small font.
    small.setPointSize(8);
    setFont(small);
    m_messageEdit = new QPlainTextEdit(this);
    m_messageEdit->setObjectName(QStringLiteral("message"));
    m_messageEdit->setReadOnly(true);
    m_detailsEdit = new QPlainTextEdit(this);
    m_detailsEdit->setObjectName(QStringLiteral("details"));
    m_detailsEdit->hide();
    m_detailsButton = new QPushButton(QString::fromLatin1(kShowDetails), this);
    m_detailsButton->setObjectName(QStringLiteral("detailsButton"));
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("close"));
    // Enter is handled below, by the control that has the focus.
    for (QPushButton* b : {m_detailsButton, m_close}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    for (QWidget* w : {static_cast<QWidget*>(m_messageEdit), static_cast<QWidget*>(m_detailsEdit),
                       static_cast<QWidget*>(m_detailsButton), static_cast<QWidget*>(m_close)})
        w->installEventFilter(this);
    connect(m_detailsButton, &QPushButton::clicked, this, &CDatabaseErrorDlg::ToggleDetails);
    connect(m_close, &QPushButton::clicked, this, [this] { done(kq::IDOK); });

    // 276 dialog units of the dialog's font.
    const int width = 276 * QFontMetrics(font()).averageCharWidth() / 4;
    // With an average character width of 6 pixels this gives 276 * 6 / 4 = 414. The height is
    // provisional, as ApplyLayout fixes the real one at the first show.
    resize(width, 86);
}

void CDatabaseErrorDlg::showEvent(QShowEvent* event)
{
    // The text is measured here and not in the constructor, because the message is set between the
    // two. A later show keeps the size and text already worked out.
    if (!m_initialised) {
        m_initialised = true;
        const QString text = QStringLiteral("Database operation ERROR: ") + m_message;
        m_messageEdit->setPlainText(text);
        // A failed run's last sentences say what the target now holds: past three lines the box
        // grows by whole lines (up to ten) so that they are read without scrolling.
        const QFontMetrics metrics(m_messageEdit->font());
        // The width left for text: the field is 2 pixels narrower than the dialog, then frame and
        // document margin go off on both sides. The scroll bar is deducted even if it is not
        // shown, so the count errs towards more lines.
        const qreal textWidth =
            width() - 2 - 2 * m_messageEdit->frameWidth() -
            2 * m_messageEdit->document()->documentMargin() -
            m_messageEdit->verticalScrollBar()->sizeHint().width();
        int lines = 0;
        // QTextLayout lays out one paragraph at a time, hence the split at line breaks. An empty
        // paragraph still counts as one line.
        for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
            QTextLayout layout(paragraph, m_messageEdit->font());
            layout.beginLayout();
            int paragraphLines = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(textWidth);
                ++paragraphLines;
            }
            layout.endLayout();
            lines += std::max(paragraphLines, 1);
        }
        // Five lines at a spacing of 13, with a frame of 1 and a margin of 4, give 65 + 2 + 8 + 1
        // = 76 pixels. Twelve lines are cut to ten, and the rest is reached by scrolling.
        if (lines > 3)
            m_messageHeight = std::min(lines, 10) * metrics.lineSpacing() +
                              2 * m_messageEdit->frameWidth() +
                              qCeil(2 * m_messageEdit->document()->documentMargin()) + 1;
        ApplyLayout();
        // Over the window it belongs to: the box has no title bar to move it aside by.
        KQCentreOverWindow(this, parentWidget() ? parentWidget()->window() : nullptr);
    }
    QDialog::showEvent(event);
}

// Places everything from m_messageHeight. At a height of 50 the folded box has its buttons at 56
// and is 91 high; opened, the details run from 52 to 142, the buttons move to 147 and the box is
// 182 high. The size is fixed anew each time, so the user cannot resize it.
void CDatabaseErrorDlg::ApplyLayout()
{
    const int w = width();
    m_messageEdit->setGeometry(1, 1, w - 2, m_messageHeight);
    int y = m_messageHeight + 6;
    if (m_detailsShown) {
        m_detailsEdit->setGeometry(1, m_messageHeight + 2, w - 2, 90);
        m_detailsEdit->show();
        y = m_messageHeight + 97;
    } else {
        m_detailsEdit->hide();
    }
    m_close->setGeometry(w - 80, y, 79, 25);
    m_detailsButton->setGeometry(w - 215, y, 130, 25);
    const QPoint topLeft = pos();
    setFixedSize(w, y + 35);
    move(topLeft);
}

void CDatabaseErrorDlg::ToggleDetails()
{
    m_detailsShown = !m_detailsShown;
    if (m_detailsShown) {
        // The details field is editable, but each opening fills it from m_details again, so
        // changes typed there are lost on folding.
        m_detailsEdit->setPlainText(m_details);
        m_detailsButton->setText(QString::fromLatin1(kHideDetails));
    } else {
        m_detailsButton->setText(QString::fromLatin1(kShowDetails));
    }
    ApplyLayout();
    // Taller or shorter, the box stays centred over its window.
    if (isVisible())
        KQCentreOverWindow(this, parentWidget() ? parentWidget()->window() : nullptr);
}

// Escape ends here with IDCANCEL, while the Close button answers IDOK.
void CDatabaseErrorDlg::reject()
{
    done(kq::IDCANCEL);
}

void CDatabaseErrorDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    KQPaintMarkedBackground(painter, rect(), font(), palette());
}

bool CDatabaseErrorDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_detailsButton)
                ToggleDetails();
            else if (watched == m_close)
                done(kq::IDOK);
            // Swallowing the key also keeps Enter from adding a line in the details field.
            return true; // anywhere else Enter does nothing
        }
    }
    return QDialog::eventFilter(watched, event);
}

int KQShowDbOperationError(const QString& message, const QString& details, QObject* owner)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without a widget application no box can be shown, so the error goes undisplayed and the
    // answer is IDOK.
    if (!qobject_cast<QApplication*>(app))
        return kq::IDOK;
    auto show = [&] {
        CDatabaseErrorDlg dialog(KQBoxParentWindow(owner));
        dialog.SetMessage(message);
        dialog.SetDetails(details);
        return dialog.exec();
    };
    // A blocking queued call to the caller's own thread would deadlock, so the application's
    // thread shows the box directly.
    if (QThread::currentThread() == app->thread())
        return show();
    int result = kq::IDOK;
    // The caller sleeps until the box is closed, which keeps the captured references valid. The
    // application's thread must go on handling events meanwhile; CAutoCopyDlg's destructor does so
    // while it waits for its worker.
    QMetaObject::invokeMethod(
        app, [&] { result = show(); }, Qt::BlockingQueuedConnection);
    return result;
}
