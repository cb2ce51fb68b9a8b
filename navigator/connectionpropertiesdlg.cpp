// The connection properties dialog with its general page.

#include "navigator/connectionpropertiesdlg.h"

#include "platform/writefailure.h"
#include "navigator/data/datasourcecommands.h"
#include "navigator/navigatorinternal.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Builds the dialog frame and its read-only first page. The constructor only makes the widgets;
// the caller then sets the public data source name, driver version and workspace, and the first
// show event fills both pages from them. From then on an edit on the settings page arrives as its
// Changed signal, which enables Apply. OK and Apply share one save routine, which reports a
// failure itself and returns whether the values were stored.
constexpr int kLibraryLength = 45;
const QString kCaption = QStringLiteral("Connection properties");
const QString kUnavailable = QStringLiteral("Unavailable");

// Dialog units in pixels of the widget's font: a quarter of the average character width
// across, an eighth of the height down.
QSize DialogUnits(const QWidget* w, int x, int y)
{
    const QFontMetrics fm(w->font());
    // Adding half the divisor rounds to the nearest pixel instead of down. With an average
    // character 7 wide and a height of 15, 246 by 298 units give (1722 + 2) / 4 = 431 and (4470 +
    // 4) / 8 = 559.
    return QSize((x * fm.averageCharWidth() + 2) / 4, (y * fm.height() + 4) / 8);
}

KQElidedLabel* ValueLabel(QWidget* parent, const char* id, Qt::TextElideMode mode = Qt::ElideRight)
{
    auto* label = new KQElidedLabel(mode, parent);
    label->setObjectName(QLatin1String(id));
    return label;
}

} // namespace

// ------------------------------------------------------------------------ the elided label

KQElidedLabel::KQElidedLabel(Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent), m_mode(mode)
{
    // Ignored lets the layout give the label whatever width is left, so a long value cannot widen
    // the dialog; Fixed holds the height at the one line of sizeHint().
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void KQElidedLabel::SetText(const QString& text)
{
    m_text = text;
    setToolTip(text);
    update();
}

QString KQElidedLabel::ShownText() const
{
    // The cut is worked out from the current width at each call, so a resize needs no bookkeeping
    // and m_text stays whole.
    return fontMetrics().elidedText(m_text, m_mode, width());
}

QSize KQElidedLabel::sizeHint() const
{
    return QSize(fontMetrics().averageCharWidth() * 20, fontMetrics().height());
}

QSize KQElidedLabel::minimumSizeHint() const
{
    // A width of 0 lets the layout squeeze the label as far as it must, while one line of height
    // is kept.
    return QSize(0, fontMetrics().height());
}

void KQElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, ShownText());
}

// ------------------------------------------------------------------------- the general page

CConnectionGeneralPage::CConnectionGeneralPage(QWidget* parent) : QWidget(parent)
{
    m_name = ValueLabel(this, "1308");
    m_database = ValueLabel(this, "1329", Qt::ElideMiddle);
    m_server = ValueLabel(this, "1311");
    m_driverName = ValueLabel(this, "1312");
    m_library = ValueLabel(this, "1314", Qt::ElideMiddle);
    m_version = ValueLabel(this, "1316");
    m_vendor = ValueLabel(this, "1310");

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Data Source Name"), this), 0, 0);
    top->addWidget(m_name, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Database"), this), 1, 0);
    top->addWidget(m_database, 1, 1);
    top->addWidget(new QLabel(QStringLiteral("Server"), this), 2, 0);
    top->addWidget(m_server, 2, 1);
    top->setColumnStretch(1, 1);

    auto* group = new QGroupBox(QStringLiteral("ODBC Driver"), this);
    auto* driver = new QGridLayout(group);
    driver->addWidget(new QLabel(QStringLiteral("Driver Name"), group), 0, 0);
    driver->addWidget(m_driverName, 0, 1);
    driver->addWidget(new QLabel(QStringLiteral("Library"), group), 1, 0);
    driver->addWidget(m_library, 1, 1);
    driver->addWidget(new QLabel(QStringLiteral("Version"), group), 2, 0);
    driver->addWidget(m_version, 2, 1);
    driver->addWidget(new QLabel(QStringLiteral("Driver  Vendor"), group), 3, 0);
    driver->addWidget(m_vendor, 3, 1);
    driver->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addWidget(group);
    layout->addStretch(1);
}

void CConnectionGeneralPage::Init(const QString& dataSourceName, const QString& driverVersion)
{
    const KQDataSourceGeneralInfo info = KQReadDataSourceGeneralInfo(dataSourceName);
    m_name->SetText(dataSourceName);
    m_database->SetText(info.database);
    m_server->SetText(info.server);
    m_driverName->SetText(info.driverName);
    // The path can be cut twice: here by length, then by the label itself if it is still too wide.
    m_library->SetText(KQShortenPath(info.library, kLibraryLength));
    // SetText() has just made the shortened path the tool tip, so the full path must be set after
    // it.
    m_library->setToolTip(info.library);
    // Only the version has a substitute text; another value that is empty leaves its label blank.
    m_version->SetText(driverVersion.isEmpty() ? kUnavailable : driverVersion);
    m_vendor->SetText(info.vendor);
}

// ------------------------------------------------------------------------------- the dialog

CConnectionPropertiesDlg::CConnectionPropertiesDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(kCaption);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("1306"));
    // The settings page is made first, as the pages are held.
    m_settings = new CConnectionSettingsPage;
    // Both pages are made without a parent; addTab() puts them under the tab widget, which then
    // deletes them with itself.
    m_general = new CConnectionGeneralPage;
    m_tabs->addTab(m_general, QStringLiteral("General"));
    m_tabs->addTab(m_settings, QStringLiteral("Settings"));
    m_tabs->setCurrentIndex(0);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("3019"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("1151"));
    m_apply = new QPushButton(QStringLiteral("Apply"), this);
    m_apply->setObjectName(QStringLiteral("1307"));
    // Enter belongs to the page (it closes a command row's editor): no button takes it.
    for (QPushButton* b : {m_ok, m_cancel, m_apply}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    m_apply->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &CConnectionPropertiesDlg::OnOk);
    // Cancel closes without saving, so edits since the last Apply are dropped, but what Apply has
    // stored stays stored.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, &CConnectionPropertiesDlg::OnApply);
    connect(m_settings, &CConnectionSettingsPage::Changed, this,
            [this] { m_apply->setEnabled(true); });

    resize(DialogUnits(this, 246, 298));
}

void CConnectionPropertiesDlg::SetCustomSchemaWizard(KQCustomSchemaWizardRunner runner)
{
    // The settings page exists from construction on, so the runner can be handed over before the
    // dialog is first shown.
    m_settings->SetCustomSchemaWizard(std::move(runner));
}

void CConnectionPropertiesDlg::showEvent(QShowEvent* event)
{
    // A dialog gets further show events, for instance after being hidden and shown again. Without
    // the flag each would reload the pages and throw away unsaved edits. Filling comes before the
    // base call, so the first display already has the values.
    if (!m_initialised)
        InitDialog();
    QDialog::showEvent(event);
}

void CConnectionPropertiesDlg::InitDialog()
{
    m_initialised = true;
    m_settings->Init(m_dataSourceName, m_workspace);
    m_general->Init(m_dataSourceName, m_driverVersion);
    // Freshly loaded values match what is stored, so there is nothing to apply yet.
    m_apply->setEnabled(false);
    m_tabs->setCurrentIndex(0);
}

bool CConnectionPropertiesDlg::SaveSettings()
{
    // Declared outside the block so that the result outlives it. The block ends both guards before
    // the message box opens, so neither is in force while the box waits for an answer.
    bool saved = false;
    {
        kqnav::WaitCursor wait;
        KQSettingsFailureToldHere told;   // said below in the dialog's own words
        saved = m_settings->Save();
    }
    if (!saved)
        KQMessageBox(this, kCaption,
                     QStringLiteral("The settings of %1 could not be saved.").arg(m_dataSourceName),
                     kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONEXCLAMATION);
    return saved;
}

void CConnectionPropertiesDlg::OnOk()
{
    // After a failed save the controls keep their contents, so the user can try again or cancel.
    if (SaveSettings())
        accept();
}

void CConnectionPropertiesDlg::OnApply()
{
    // OK is off for the length of the save, including the failure message, and comes back on
    // whatever the outcome.
    m_ok->setEnabled(false);
    m_apply->setEnabled(false);
    const bool saved = SaveSettings();
    m_ok->setEnabled(true);
    // What could not be stored is still waiting for Apply.
    if (!saved)
        m_apply->setEnabled(true);
}
