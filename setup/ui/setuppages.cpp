/*
 * Builds the pages of the setup wizard from child widgets at fixed places, and draws their
 * pictures in code. The constructors share helpers of the base page for text, header band and
 * banner, and every position goes through one grid function. Pages keep a pointer to a common
 * model: the agreement page reads the setup folder from it, and the destination page takes the
 * install folder from it once and afterwards writes it back. Show and hide events drive the
 * changing parts, namely the acceptance signal, the folder copy and the running light. The finish
 * page gets its real content when the run's result is handed to it.
 */
#include "setup/ui/setuppages.h"

#include "platform/desktopservices.h"
#include "setup/installactions.h"
#include "tools/ui/brandpictures.h"

#include <QCheckBox>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadialGradient>
#include <QRadioButton>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// The palette alone would not show, because a child widget leaves its background to the parent
// unless auto fill is on. The text colour is set together with the white so that a dark desktop
// theme cannot put light text on it.
void MakeWhite(QWidget* w)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, Qt::black);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

} // namespace

QRect KQSetupGrid(int x, int y, int w, int h)
{
    // Adding half the divisor before the integer division rounds to the nearest pixel for values
    // from zero up.
    auto sx = [](int v) { return (v * 500 + 165) / 330; };
    auto sy = [](int v) { return (v * 360 + 110) / 221; };
    // Width and height are differences of rounded edges, not rounded sizes, so rectangles that
    // touch on the grid also touch in pixels. The same width may therefore differ by a pixel: 20
    // units from x = 81 run from 123 to 153, which is 30 pixels, while 20 units from x = 98 run
    // from 148 to 179, which is 31.
    return QRect(sx(x), sy(y), sx(x + w) - sx(x), sy(y + h) - sy(y));
}

QPixmap KQSetupBannerPicture()
{
    // A null pixmap marks "not drawn yet"; later calls return the stored picture. Drawing inside
    // the function matters, since a QPixmap needs the application object to exist first.
    static QPixmap picture;
    if (!picture.isNull())
        return picture;
    // The same grid rectangle as the banner label in AddBannerAndTitle, 153 x 311 pixels, so the
    // picture fills the label without scaling. Change both together.
    const QRect r = KQSetupGrid(1, 2, 101, 191);
    QPixmap p(r.size());
    QPainter painter(&p);
    QLinearGradient g(0, 0, 0, p.height());
    g.setColorAt(0, QColor(18, 52, 110));
    g.setColorAt(1, QColor(40, 140, 160));
    painter.fillRect(p.rect(), g);
    painter.setRenderHint(QPainter::Antialiasing);
    // Two database drums facing each other, the program's subject.
    for (int side = 0; side < 2; ++side) {
        // The left drum spans 0.12 to 0.45 of the width and the right one 0.55 to 0.88, which
        // leaves equal margins on both sides.
        const QRectF drum(p.width() * (side ? 0.55 : 0.12), p.height() * 0.55, p.width() * 0.33,
                          p.height() * 0.22);
        painter.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
        painter.setBrush(QColor(255, 255, 255, side ? 70 : 110));
        painter.drawRoundedRect(drum, 6, 6);
        // The lid is 12 pixels high and centred on the drum's top edge, hence the offset of 6.
        painter.drawEllipse(QRectF(drum.left(), drum.top() - 6, drum.width(), 12));
    }
    // QIcon may deliver a pixmap smaller than asked for, so the centring below uses the size it
    // really has.
    const QPixmap icon = KQDrawProgramIcon().pixmap(96, 96);
    painter.drawPixmap((p.width() - icon.width()) / 2, static_cast<int>(p.height() * 0.15), icon);
    picture = p;
    return picture;
}

QPixmap KQSetupHeaderPicture()
{
    static QPixmap picture;
    if (picture.isNull())
        picture = KQDrawProgramIcon().pixmap(40, 40);
    return picture;
}

QPixmap KQSetupFolderPicture()
{
    static QPixmap picture;
    if (!picture.isNull())
        return picture;
    QPixmap p(30, 30);
    // A new pixmap has undefined content; without this fill the area around the drawing would show
    // garbage.
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(150, 110, 20), 1));
    painter.setBrush(QColor(240, 200, 80));
    // Painted from back to front: the tab, the rear sheet over its lower edge, then the lighter
    // front sheet that leaves a strip of the rear one visible.
    painter.drawRoundedRect(QRectF(2, 6, 11, 6), 1.5, 1.5);
    painter.drawRoundedRect(QRectF(2, 9, 26, 17), 2, 2);
    painter.setBrush(QColor(250, 220, 120));
    painter.drawRoundedRect(QRectF(2, 13, 26, 13), 2, 2);
    picture = p;
    return picture;
}

QPixmap KQSetupShellPicture()
{
    static QPixmap picture;
    if (!picture.isNull())
        return picture;
    QPixmap p(30, 30);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 60, 70), 1.2));
    painter.setBrush(QColor(70, 130, 200));
    painter.drawRoundedRect(QRectF(2, 3, 26, 18), 2, 2);
    painter.setBrush(QColor(120, 120, 130));
    painter.drawRect(QRectF(12, 21, 6, 4));
    painter.drawRoundedRect(QRectF(7, 25, 16, 3), 1, 1);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawRect(QRectF(5, 6, 6, 5));
    painter.drawRect(QRectF(5, 13, 6, 5));
    picture = p;
    return picture;
}

QPixmap KQSetupLightPicture()
{
    static QPixmap picture;
    if (!picture.isNull())
        return picture;
    QPixmap p(24, 24);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    // The gradient's centre lies up and left of the disc's centre at (12, 12), which gives the
    // lamp its highlight.
    QRadialGradient g(QPointF(9, 9), 12);
    g.setColorAt(0, QColor(200, 255, 200));
    g.setColorAt(1, QColor(20, 140, 40));
    painter.setBrush(g);
    painter.setPen(QPen(QColor(10, 90, 20), 1));
    painter.drawEllipse(QRectF(3, 3, 18, 18));
    picture = p;
    return picture;
}

// ---- CSetupPage

CSetupPage::CSetupPage(KQSetupModel* model, bool outer, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    // 194 of the grid's 221 rows make the page 500 x 316 pixels, so the lowest 44 pixels of the
    // 360 pixel dialog stay outside it.
    setFixedSize(KQSetupGrid(0, 0, 330, 194).size());
    if (outer)
        MakeWhite(this);
}

QLabel* CSetupPage::AddText(const QString& text, const QRect& r, bool wrap)
{
    // The page is the parent and deletes the label; callers keep the pointer only to change it.
    auto* label = new QLabel(text, this);
    label->setWordWrap(wrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(r);
    return label;
}

void CSetupPage::AddHeader(const QString& title, const QRect& titleRect, const QString& subtitle,
                           const QRect& subtitleRect)
{
    // The band has to be created before the title, subtitle and picture. They are its siblings,
    // not its children, and later siblings are stacked on top, so a band made last would cover
    // them.
    auto* band = new QFrame(this);
    band->setFrameShape(QFrame::Box);
    band->setLineWidth(1);
    band->setGeometry(KQSetupGrid(0, 0, 330, 46));
    MakeWhite(band);
    auto* t = AddText(title, titleRect, false);
    QFont f = t->font();
    f.setBold(true);
    // The size is set in pixels because pixelSize() gives -1 for a font defined in points, and the
    // loop below counts down from this value. It stops at 12 at the latest, whatever the title's
    // length.
    f.setPixelSize(20);
    // A title longer than the band is made smaller, never cut.
    while (QFontMetrics(f).horizontalAdvance(title) > titleRect.width() && f.pixelSize() > 12)
        f.setPixelSize(f.pixelSize() - 1);
    t->setFont(f);
    t->setObjectName(S("title"));
    auto* sub = AddText(subtitle, subtitleRect);
    sub->setObjectName(S("subtitle"));
    auto* picture = new QLabel(this);
    picture->setPixmap(KQSetupHeaderPicture());
    picture->setAlignment(Qt::AlignCenter);
    picture->setGeometry(KQSetupGrid(293, 10, 28, 28));
}

QLabel* CSetupPage::AddBannerAndTitle(const QString& title, const QRect& titleRect)
{
    auto* banner = new QLabel(this);
    banner->setPixmap(KQSetupBannerPicture());
    banner->setAlignment(Qt::AlignCenter);
    banner->setGeometry(KQSetupGrid(1, 2, 101, 191));
    auto* t = AddText(title, titleRect);
    t->setAlignment(Qt::AlignCenter);
    QFont f = t->font();
    f.setBold(true);
    f.setPixelSize(26);
    t->setFont(f);
    t->setObjectName(S("title"));
    return t;
}

// ---- CWelcomePage

CWelcomePage::CWelcomePage(KQSetupModel* model, QWidget* parent) : CSetupPage(model, true, parent)
{
    AddBannerAndTitle(S("Welcome to the Orvandel Software Setup Wizard"), KQSetupGrid(106, 8, 216, 63));
    AddText(S("This will install Orvandel Software on your computer"), KQSetupGrid(106, 87, 216, 24));
    AddText(S("It is recommended that you close all other application before continuing. "),
            KQSetupGrid(106, 120, 216, 24));
    AddText(S("Click next to continue, or Cancel to exit Setup"), KQSetupGrid(106, 148, 216, 14));
}

// ---- CAgreementPage

CAgreementPage::CAgreementPage(KQSetupModel* model, QWidget* parent) : CSetupPage(model, false, parent)
{
    AddHeader(S("License Agreement"), KQSetupGrid(6, 2, 282, 16),
              S("Please read the following important information before continuing. You must "
                "accept the terms of this agreement before continuing with the installation."),
              KQSetupGrid(23, 18, 266, 28));
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setGeometry(KQSetupGrid(24, 53, 290, 100));
    m_accept = new QRadioButton(S("I accept the agreement"), this);
    m_accept->setGeometry(KQSetupGrid(22, 159, 150, 11));
    m_decline = new QRadioButton(S("I do not accept the agreement."), this);
    m_decline->setGeometry(KQSetupGrid(22, 171, 150, 13));
    // The two buttons exclude each other because they share a parent. Declining is preselected, in
    // step with m_accepted starting as false.
    m_decline->setChecked(true);
    // One connection covers both buttons: choosing to decline switches this one off, which arrives
    // here as false.
    connect(m_accept, &QRadioButton::toggled, this, [this](bool on) {
        m_accepted = on;
        emit acceptedChanged(m_accepted);
    });
    LoadLicenseText();
}

// Reads the model's folder at the time of the call, and the constructor calls it once; if the
// folder changes later, it must be called again. A failed read also removes text loaded before.
void CAgreementPage::LoadLicenseText()
{
    QFile f(m_model->setupFolder + S("/Data/License.txt"));
    // With an empty folder the path would become "/Data/License.txt" at the root of the file
    // system, so that case is kept from being opened.
    if (!m_model->setupFolder.isEmpty() && f.open(QIODevice::ReadOnly))
        m_text->setPlainText(QString::fromUtf8(f.readAll()));
    else
        m_text->clear();
}

void CAgreementPage::showEvent(QShowEvent* e)
{
    CSetupPage::showEvent(e);
    // The toggled signal comes only on a change. Without this, returning to the page would send
    // nothing and a listener would keep the state another page left behind.
    emit acceptedChanged(m_accepted);
}

// ---- CDestinationPage

CDestinationPage::CDestinationPage(KQSetupModel* model, QWidget* parent)
    : CSetupPage(model, false, parent)
{
    AddHeader(S("Select Destination Location and Shell Integration Options."),
              KQSetupGrid(6, 2, 282, 16),
              S("Where should Orvandel Software be installed and whether you wish to create a "
                "shortcut on your Desktop and System menu ."),
              KQSetupGrid(23, 18, 266, 28));
    auto* folderIcon = new QLabel(this);
    folderIcon->setPixmap(KQSetupFolderPicture());
    folderIcon->setGeometry(KQSetupGrid(17, 56, 20, 20));
    AddText(S("Setup Wizard will install Orvandel Software into following folder."),
            KQSetupGrid(42, 58, 275, 10), false);
    AddText(S("If you would like to select a different folder, click Browse."),
            KQSetupGrid(42, 71, 275, 11), false);
    // The model's folder is read only here. From then on the edit holds the current value and the
    // model receives copies of it.
    m_folder = new QLineEdit(model->installFolder, this);
    m_folder->setGeometry(KQSetupGrid(42, 86, 218, 15));
    m_browse = new QPushButton(S("Browse"), this);
    m_browse->setGeometry(KQSetupGrid(265, 86, 50, 15));
    connect(m_browse, &QPushButton::clicked, this, &CDestinationPage::OnBrowse);
    auto* shellIcon = new QLabel(this);
    shellIcon->setPixmap(KQSetupShellPicture());
    shellIcon->setGeometry(KQSetupGrid(17, 120, 20, 20));
    AddText(S("Setup Wizard will perform the following shell integration options."),
            KQSetupGrid(42, 125, 275, 11), false);
    // The state of the two boxes is not copied to the model by this page; it is read through
    // DesktopBox() and MenuBox().
    m_desktop = new QCheckBox(S("Create a shortcut on your Desktop"), this);
    m_desktop->setGeometry(KQSetupGrid(42, 140, 200, 12));
    m_menu = new QCheckBox(S("Create entries in the applications menu"), this);
    m_menu->setGeometry(KQSetupGrid(42, 155, 200, 12));
}

void CDestinationPage::OnBrowse()
{
    // The typed folder may not exist yet, so the picker starts from the nearest one that does.
    const QString start = KQNearestExistingFolder(m_folder->text());
    const QString chosen = KQGetExistingDirectory(this, S("Choosing Directory for VYM"), start);
    // An empty result means nothing was chosen; edit and model both keep their values.
    if (chosen.isEmpty())
        return;
    m_folder->setText(chosen);
    m_model->installFolder = chosen;
}

void CDestinationPage::showEvent(QShowEvent* e)
{
    CSetupPage::showEvent(e);
    // The copy goes from edit to model, so a folder set in the model after this page was built is
    // overwritten here.
    m_model->installFolder = m_folder->text();
}

void CDestinationPage::hideEvent(QHideEvent* e)
{
    CSetupPage::hideEvent(e);
    // Picks up text typed by hand, which no signal reports while the page is open. Code that needs
    // the folder should read the model after the page was hidden.
    m_model->installFolder = m_folder->text();
}

// ---- CInstallingPage

CInstallingPage::CInstallingPage(KQSetupModel* model, QWidget* parent) : CSetupPage(model, false, parent)
{
    AddHeader(S("Installing..."), KQSetupGrid(6, 2, 282, 16),
              S("Please wait while Setup Wizard installs Orvandel Software on your computer. "),
              KQSetupGrid(23, 18, 266, 28));
    m_status = AddText(S("Current status"), KQSetupGrid(23, 53, 290, 11), false);
    // Status text is shown literally, so characters such as "<" in it are not taken for markup.
    m_status->setTextFormat(Qt::PlainText);
    for (int i = 0; i < kLights; ++i) {
        m_lights[i] = new QLabel(this);
        m_lights[i]->setPixmap(KQSetupLightPicture());
        m_lights[i]->setAlignment(Qt::AlignCenter);
        // The step of 17 units is smaller than the label's 20, so neighbouring labels overlap
        // slightly, but the 24 pixel lamps centred in them stay apart.
        m_lights[i]->setGeometry(KQSetupGrid(81 + 17 * i, 89, 20, 20));
        m_lights[i]->hide();
    }
    m_timer = new QTimer(this);
    m_timer->setInterval(150);
    connect(m_timer, &QTimer::timeout, this, &CInstallingPage::Tick);
    ApplyFrame(1);
}

std::pair<int, int> CInstallingPage::FrameRange(int k)
{
    // A window of up to four lamps enters at the left and leaves at the right. Frame 1 gives 0 to
    // 0, frame 4 gives 0 to 3, frame 5 gives 1 to 4 and frame 13 gives 9 to 9. Frame 14 would give
    // 10 to 9, no lamp, so kFrames has to stay kLights + 3 if the number of lamps changes.
    return {std::max(0, k - 4), std::min(kLights - 1, k - 1)};
}

void CInstallingPage::ApplyFrame(int k)
{
    m_frame = k;
    const auto [first, last] = FrameRange(k);
    for (int i = 0; i < kLights; ++i)
        m_lights[i]->setVisible(i >= first && i <= last);
}

bool CInstallingPage::LightShown(int i) const
{
    // Asks for the lamp's own hidden flag, because isVisible() would be false for each lamp while
    // the page itself is not on screen.
    return !m_lights[i]->isHidden();
}

bool CInstallingPage::TimerRunning() const
{
    return m_timer->isActive();
}

void CInstallingPage::Tick()
{
    // The comparison with >= also brings a frame beyond the last, set through ApplyFrame, back to
    // 1. At 150 ms a tick, one round takes 1.95 seconds.
    ApplyFrame(m_frame >= kFrames ? 1 : m_frame + 1);
}

void CInstallingPage::SetStatus(const QString& text)
{
    m_status->setText(text);
}

QString CInstallingPage::Status() const
{
    return m_status->text();
}

void CInstallingPage::showEvent(QShowEvent* e)
{
    CSetupPage::showEvent(e);
    ApplyFrame(1);
    // The timer runs only between show and hide. Its ticks come through the event loop, so the
    // light stands still while that loop is blocked.
    m_timer->start();
}

void CInstallingPage::hideEvent(QHideEvent* e)
{
    CSetupPage::hideEvent(e);
    m_timer->stop();
}

// ---- CFinishPage

CFinishPage::CFinishPage(KQSetupModel* model, QWidget* parent) : CSetupPage(model, true, parent)
{
    m_title = AddBannerAndTitle(S("Completing the Orvandel Software Setup Wizard"),
                                KQSetupGrid(106, 4, 216, 62));
    m_body = AddText(S("Setup has finished installing Orvandel Software on your computer. The "
                       "application may be launched by selecting the installed icons."),
                     KQSetupGrid(106, 68, 216, 36));
    // Plain text keeps the line breaks that SetResult puts between messages and shows file names
    // or error texts literally.
    m_body->setTextFormat(Qt::PlainText);
    m_click = AddText(S("Click finish to exit Setup."), KQSetupGrid(106, 114, 180, 11), false);
    m_launch = new QCheckBox(S("Launch Orvandel Software"), this);
    m_launch->setGeometry(KQSetupGrid(106, 132, 170, 12));
}

// Any outcome other than Succeeded is reported as a failure. Warnings appear only after a success,
// and the note on the removed installation only after a failure.
void CFinishPage::SetResult(const KQInstallResult& result, bool launchable)
{
    QString body;
    if (result.outcome == KQInstallResult::Succeeded) {
        body = S("Setup has finished installing Orvandel Software on your computer. The "
                 "application may be launched by selecting the installed icons.");
        if (!result.warnings.isEmpty())
            body += S("\n\nNot installed:\n") + result.warnings.join(QLatin1Char('\n'));
    } else {
        body = S("Setup could not install Orvandel Software on your computer.\n") + result.failure;
        if (result.oldRemoved)
            body += S("\nThe previous installation was removed.");
    }
    m_body->setText(body);
    // Only a success without warnings fits the small layout. Otherwise the body grows from 36 to
    // 98 units and the lines below move down, the launch box ending at unit 191 of the page's 194.
    // Both branches set all three places, so a repeated call can switch back.
    const bool plain = result.outcome == KQInstallResult::Succeeded && result.warnings.isEmpty();
    if (plain) {
        m_body->setGeometry(KQSetupGrid(106, 68, 216, 36));
        m_click->setGeometry(KQSetupGrid(106, 114, 180, 11));
        m_launch->setGeometry(KQSetupGrid(106, 132, 170, 12));
    } else {
        m_body->setGeometry(KQSetupGrid(106, 66, 218, 98));
        m_click->setGeometry(KQSetupGrid(106, 166, 180, 11));
        m_launch->setGeometry(KQSetupGrid(106, 179, 170, 12));
    }
    const bool offer = result.outcome == KQInstallResult::Succeeded && launchable;
    m_launch->setVisible(offer);
    // Clears a tick left from an earlier result, so that it cannot reappear when the box is
    // offered again.
    if (!offer)
        m_launch->setChecked(false);
}

bool CFinishPage::LaunchChecked() const
{
    // Uses isHidden() and not isVisible(), so the answer holds even when the page is no longer on
    // screen.
    return !m_launch->isHidden() && m_launch->isChecked();
}

QString CFinishPage::Texts() const
{
    QStringList out{m_title->text(), m_body->text(), m_click->text()};
    if (!m_launch->isHidden())
        out << m_launch->text();
    return out.join(QLatin1Char('\n'));
}
