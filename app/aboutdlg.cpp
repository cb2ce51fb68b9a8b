/*
 * Builds the whole About box in one constructor: the background picture and its mode first, then
 * the labels, the link and the OK button at fixed pixel positions on it. The shorter constructor
 * only delegates, filling in the program's own version and build. Each control is a child of the
 * dialog, so Qt deletes it with the dialog.
 */
#include "app/aboutdlg.h"

#include "controls/colorref.h"
#include "controls/staticlink.h"
#include "core/appcontext.h"
#include "core/programinfo.h"
#include "tools/ui/brandpictures.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

namespace {

// Makes a label owned by parent. The font is sized in pixels, the same unit as geometry, so the
// text keeps its proportion to the rectangle whatever the screen's point scaling.
QLabel* staticText(QWidget* parent, const QString& id, const QRect& geometry, int pixelSize,
                   bool bold)
{
    auto* label = new QLabel(parent);
    label->setObjectName(id);
    label->setGeometry(geometry);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    label->setFont(f);
    // Black is set explicitly so that a dark desktop theme cannot recolour the text.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, KQColorFromRef(0x000000));
    label->setPalette(palette);
    return label;
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : CAboutDlg(KQProductVersion(), KQSpecialBuild(), parent) {}

CAboutDlg::CAboutDlg(const QString& version, const QString& build, QWidget* parent)
    : CBitmapDialog(parent)
{
    const QString title = KQGetProductTitleText();
    setWindowTitle(QStringLiteral("About %1").arg(title));
    // The icon set on the application wins; one is drawn only when none was set. The same icon
    // serves the window and the 48 x 48 picture.
    QIcon programIcon = QApplication::windowIcon();
    if (programIcon.isNull())
        programIcon = KQDrawProgramIcon();
    setWindowIcon(programIcon);

    SetBitmap(KQDrawAboutPicture());
    SetBitmapMode(TopLeftSized);
    SetDraggable(true);
    SetTransparentColor(KQ_ABOUT_COLOUR_KEY, true);

    m_icon = new QLabel(this);
    m_icon->setGeometry(26, 36, 48, 48);
    m_icon->setPixmap(programIcon.pixmap(48, 48));

    m_title = staticText(this, QStringLiteral("1427"), QRect(92, 38, 330, 28), 20, true);
    m_title->setText(title);
    m_version = staticText(this, QStringLiteral("1116"), QRect(92, 76, 330, 20), 13, false);
    m_build = staticText(this, QStringLiteral("1117"), QRect(92, 98, 330, 20), 13, false);
    // An empty text leaves its label blank, but the label still exists, so VersionLine() and
    // BuildLine() are never null.
    if (!version.isEmpty())
        m_version->setText(QStringLiteral("Product Version - %1").arg(version));
    if (!build.isEmpty())
        m_build->setText(QStringLiteral("Build Version - %1").arg(build));
    m_note = staticText(this, QString(), QRect(92, 160, 320, 40), 11, false);
    m_note->setWordWrap(true);
    m_note->setText(QStringLiteral("Compares and synchronizes relational databases through ODBC."));

    m_link = new CStaticLink(this);
    m_link->setObjectName(QStringLiteral("1118"));
    m_link->setGeometry(92, 128, 300, 20);
    m_link->setCursor(Qt::PointingHandCursor);
    m_link->target = KQGetMakerWebAddress();
    m_link->SetLinkText(KQGetMakerWebAddress());

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("1"));
    m_ok->setGeometry(330, 228, 86, 28);
    m_ok->setDefault(true);
    QPalette palette = m_ok->palette();
    palette.setColor(QPalette::ButtonText, KQColorFromRef(0xFA6414));
    m_ok->setPalette(palette);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

CAboutDlg::~CAboutDlg() = default;
