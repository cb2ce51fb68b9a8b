/*
 * Asks for the direction, actions, execution and error handling of a synchronization and turns the
 * answers into the caller's options structure. The constructor builds and connects the controls;
 * the first show fills them from the two tables and the stored workspace settings, so the tables
 * must be set by then. OK resets the structure, writes the answers and a script path into it and
 * ends with IDOK once a file is settled. Cancel, Escape, closing the window and an incomplete
 * choice go through EndCancelled, which resets the structure. Save as Default stores five of the
 * choices and leaves the dialog open.
 */
#include "sync/ui/syncoptionsdlg.h"

#include "controls/staticlink.h"
#include "core/settings/settings.h"
#include "core/settings/settingsstore.h"
#include "platform/writefailure.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "sync/syncoptions.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kSection = QStringLiteral("Synchronize");

// Returns the widget in its own type, so that creating, numbering and assigning a control fit in
// one expression. The number serves as the object name.
template <typename T>
T* Named(T* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

// Makes a link control look like plain text: the normal, visited and hover colours are all the
// palette's text colour, without underline.
CStaticLink* MakeLabel(int id, QWidget* parent)
{
    auto* link = Named(new CStaticLink(parent), id);
    const QColor text = link->palette().color(QPalette::WindowText);
    // Red goes into the lowest byte, then green, then blue: (255, 128, 0) becomes 0x0080FF, not
    // 0xFF8000.
    const std::uint32_t colour = static_cast<std::uint32_t>(text.red()) |
                                 (static_cast<std::uint32_t>(text.green()) << 8) |
                                 (static_cast<std::uint32_t>(text.blue()) << 16);
    link->SetLinkColor(colour);
    link->visitedColor = colour;
    link->hoverColor = colour;
    link->underline = false;
    link->bold = false;
    link->ellipsis = true;
    link->ellipsisFlags = kq::DT_END_ELLIPSIS;
    link->notify = true;
    link->setMinimumWidth(60);
    return link;
}

// A path shorter than four characters is compared whole, so no length test is needed. "a.BSQ"
// matches, "a.bsq.txt" does not.
bool EndsWithBsq(const QString& path)
{
    return path.right(4).compare(QLatin1String(".bsq"), Qt::CaseInsensitive) == 0;
}

} // namespace

CSyncOptionsDlg::CSyncOptionsDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Synchronization"));
    setObjectName(QStringLiteral("870"));
    auto* top = new QVBoxLayout(this);
    m_title = Named(new QLabel(this), 1345);
    m_title->setAlignment(Qt::AlignCenter);
    top->addWidget(m_title);

    auto* sides = new QHBoxLayout;
    // Builds one side's group box and hands its two labels back through the pointers, so both
    // sides share the same structure.
    auto side = [&](int groupId, int dsnId, int nameId, CStaticLink** dsn, CStaticLink** name) {
        auto* box = Named(new QGroupBox(this), groupId);
        auto* v = new QVBoxLayout(box);
        *dsn = MakeLabel(dsnId, box);
        *name = MakeLabel(nameId, box);
        v->addWidget(*dsn);
        v->addWidget(*name);
        return box;
    };
    sides->addWidget(side(1337, 1346, 1343, &m_leftDsn, &m_leftName), 1);
    auto* arrows = new QVBoxLayout;
    m_toRight = Named(new QRadioButton(QStringLiteral("-->"), this), 1348);
    m_toLeft = Named(new QRadioButton(QStringLiteral("<--"), this), 1349);
    // Qt's automatic exclusivity is off because having neither direction checked is a valid state,
    // used when both sides could be the target. OnDirection has to uncheck the other button
    // itself.
    m_toRight->setAutoExclusive(false);
    m_toLeft->setAutoExclusive(false);
    arrows->addWidget(m_toRight);
    arrows->addWidget(m_toLeft);
    sides->addLayout(arrows);
    sides->addWidget(side(1338, 1347, 1344, &m_rightDsn, &m_rightName), 1);
    top->addLayout(sides);

    auto* actions = Named(new QGroupBox(QStringLiteral("Actions"), this), 1368);
    auto* av = new QVBoxLayout(actions);
    m_insert = Named(new QCheckBox(actions), 1369);
    m_modify = Named(new QCheckBox(actions), 1370);
    m_delete = Named(new QCheckBox(actions), 1371);
    av->addWidget(m_insert);
    av->addWidget(m_modify);
    av->addWidget(m_delete);
    top->addWidget(actions);

    auto* lower = new QHBoxLayout;
    auto* execution = Named(new QGroupBox(QStringLiteral("Execution"), this), 1356);
    auto* ev = new QVBoxLayout(execution);
    m_immediately =
        Named(new QCheckBox(QStringLiteral("Execute synchronization immediately"), execution), 1360);
    m_saveToFile =
        Named(new QCheckBox(QStringLiteral("Save synchronization script to file"), execution), 1361);
    ev->addWidget(m_immediately);
    ev->addWidget(m_saveToFile);
    ev->addStretch(1);
    lower->addWidget(execution, 1);
    auto* errors = Named(new QGroupBox(QStringLiteral("Error handling"), this), 1352);
    auto* erv = new QVBoxLayout(errors);
    m_ignore = Named(new QRadioButton(errors), 1353);
    m_firstError = Named(new QRadioButton(errors), 1354);
    m_allErrors = Named(new QRadioButton(errors), 1355);
    for (QRadioButton* r : {m_ignore, m_firstError, m_allErrors}) {
        // Off here too; OnErrorMode keeps the three exclusive.
        r->setAutoExclusive(false);
        erv->addWidget(r);
    }
    lower->addWidget(errors, 1);
    top->addLayout(lower);

    auto* buttons = new QHBoxLayout;
    m_saveDefault = Named(new QPushButton(QStringLiteral("Save as Default"), this), 1359);
    m_ok = Named(new QPushButton(QStringLiteral("OK"), this), 1350);
    m_cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), 1351);
    m_ok->setDefault(true);
    m_ok->setAutoDefault(true);
    buttons->addWidget(m_saveDefault);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    top->addLayout(buttons);

    // clicked reports user actions and not setChecked, so the calls in Init and in the handlers do
    // not trigger the handlers again.
    connect(m_toLeft, &QRadioButton::clicked, this, [this] { OnDirection(m_toLeft); });
    connect(m_toRight, &QRadioButton::clicked, this, [this] { OnDirection(m_toRight); });
    for (QRadioButton* r : {m_ignore, m_firstError, m_allErrors})
        connect(r, &QRadioButton::clicked, this, [this, r] { OnErrorMode(r); });
    connect(m_saveDefault, &QPushButton::clicked, this, &CSyncOptionsDlg::onSaveAsDefault);
    connect(m_ok, &QPushButton::clicked, this, &CSyncOptionsDlg::onOk);
    connect(m_cancel, &QPushButton::clicked, this, &CSyncOptionsDlg::onCancel);
    resize(520, 330);
}

// Tells whether a side may be written to. Objects of other kinds can still be the source, and a
// missing table counts as no target.
bool CSyncOptionsDlg::CanBeTarget(const KQTableInfo* table)
{
    if (!table)
        return false;
    const int kind = table->GetKind();
    return kind == KQ_OBJ_TABLE || kind == KQ_OBJ_VIEW || kind == KQ_OBJ_FIELD;
}

void CSyncOptionsDlg::showEvent(QShowEvent* event)
{
    // Filled once, so showing the dialog again keeps the user's choices.
    if (!m_initialised) {
        m_initialised = true;
        Init();
    }
    QDialog::showEvent(event);
}

void CSyncOptionsDlg::Init()
{
    m_title->setText(QStringLiteral("Please select the required direction."));
    m_insert->setText(KQSyncActionText(0));
    m_modify->setText(KQSyncActionText(1));
    m_delete->setText(KQSyncActionText(2));
    m_ignore->setText(KQSyncErrorModeText(1));
    m_firstError->setText(KQSyncErrorModeText(2));
    m_allErrors->setText(KQSyncErrorModeText(3));

    if (m_leftTable && m_rightTable) {
        // A table without a connection gets an empty data source label.
        auto dsn = [](const KQTableInfo* t) {
            return t->m_connection ? t->m_connection->m_dataSourceName : QString();
        };
        m_leftDsn->SetLinkText(dsn(m_leftTable));
        m_rightDsn->SetLinkText(dsn(m_rightTable));
        m_leftName->SetLinkText(m_leftTable->m_name);
        m_rightName->SetLinkText(m_rightTable->m_name);
        const bool left = CanBeTarget(m_leftTable);
        const bool right = CanBeTarget(m_rightTable);
        m_toLeft->setEnabled(left);
        m_toRight->setEnabled(right);
        // A direction is preselected when exactly one side can be the target: if that is the left
        // one, "<--" is checked and OK is enabled. If both can, nothing is checked and OK waits
        // for OnDirection; if neither can, both buttons and OK stay disabled.
        m_toLeft->setChecked(left && !right);
        m_toRight->setChecked(right && !left);
        m_ok->setEnabled(left != right);
    } else {
        m_toLeft->setEnabled(false);
        m_toRight->setEnabled(false);
        m_ok->setEnabled(false);
    }

    // The actions start from fixed values and are not among the stored defaults, so deleting has
    // to be chosen anew for each dialog.
    m_insert->setChecked(true);
    m_modify->setChecked(true);
    m_delete->setChecked(false);
    m_immediately->setChecked(KQGetWsSettingInt(kSection, QStringLiteral("Immediately"), 1, 1) != 0);
    m_saveToFile->setChecked(KQGetWsSettingInt(kSection, QStringLiteral("Save to File"), 0, 1) != 0);
    // Reduces the three stored flags to a single mode, so at most one button is checked even if
    // several flags are set.
    const int mode =
        KQSyncStoredErrorMode(KQGetWsSettingInt(kSection, QStringLiteral("Ignore Errors"), 0, 1),
                              KQGetWsSettingInt(kSection, QStringLiteral("First Error"), 1, 1),
                              KQGetWsSettingInt(kSection, QStringLiteral("All Errors"), 0, 1));
    m_ignore->setChecked(mode == 1);
    m_firstError->setChecked(mode == 2);
    m_allErrors->setChecked(mode == 3);
}

void CSyncOptionsDlg::OnDirection(QRadioButton* clicked)
{
    QRadioButton* other = clicked == m_toLeft ? m_toRight : m_toLeft;
    // With exclusivity off, clicking a checked radio button unchecks it; this puts the check back,
    // so a second click on the same arrow changes nothing.
    clicked->setChecked(true);
    other->setChecked(false);
    m_ok->setEnabled(true);
}

void CSyncOptionsDlg::OnErrorMode(QRadioButton* clicked)
{
    // Also checks the clicked button again if the click has just cleared it.
    for (QRadioButton* r : {m_ignore, m_firstError, m_allErrors})
        r->setChecked(r == clicked);
}

void CSyncOptionsDlg::onSaveAsDefault()
{
    // The five values are stored together or not at all.
    KQSettingsStore store(KQ_SCOPE_WORKSPACE);
    // The names must match those Init reads. Check boxes and radio buttons share QAbstractButton,
    // so one loop handles both.
    const std::pair<const char*, QAbstractButton*> values[] = {
        {"Immediately", m_immediately}, {"Save to File", m_saveToFile},
        {"Ignore Errors", m_ignore},    {"First Error", m_firstError},
        {"All Errors", m_allErrors},
    };
    KQSettingsFailureToldHere told;   // said below in the dialog's own words
    // The first value that cannot be set ends the batch with false, and the remaining ones are not
    // tried.
    const bool saved = store.WriteBatch([&] {
        for (const auto& [name, button] : values)
            if (!store.SetInt(kSection, QString::fromLatin1(name), button->isChecked() ? 1 : 0))
                return false;
        return true;
    });
    if (!saved)
        KQMessageBox(this, QStringLiteral("Synchronization"),
                     QStringLiteral("The default settings could not be saved."), 0,
                     kq::MB_OK | kq::MB_ICONEXCLAMATION);
}

// Resets the options first, so the caller does not find a half-filled structure next to IDCANCEL.
// Without a structure it just ends the dialog.
void CSyncOptionsDlg::EndCancelled()
{
    if (m_options)
        KQResetSyncOptions(m_options);
    QDialog::done(kq::IDCANCEL);
}

// Can run several times for one dialog, since a cancelled or blank file name leaves the dialog
// open. Each run therefore starts by resetting the options and reads all controls again.
void CSyncOptionsDlg::onOk()
{
    const QString reportPath = KQSyncReportPath();
    // Without a structure there is nowhere to put the answers, so OK counts as a cancel.
    if (!m_options) {
        QDialog::done(kq::IDCANCEL);
        return;
    }
    KQSyncOptions& o = *m_options;
    KQResetSyncOptions(&o);
    o.reportPath = reportPath;
    o.executeImmediately = m_immediately->isChecked() ? 1 : 0;
    o.saveScriptToFile = m_saveToFile->isChecked() ? 1 : 0;
    o.insertMissing = m_insert->isChecked() ? 1 : 0;
    o.modifyDifferent = m_modify->isChecked() ? 1 : 0;
    o.deleteSuperfluous = m_delete->isChecked() ? 1 : 0;
    // The numbers are the modes Init uses for the same buttons; 0 means none is checked.
    o.errorMode = m_ignore->isChecked() ? 1 : m_firstError->isChecked() ? 2
                                          : m_allErrors->isChecked()  ? 3
                                                                      : 0;
    // 1 makes the left side the target, 2 the right side.
    const int direction = m_toLeft->isChecked() ? 1 : m_toRight->isChecked() ? 2 : 0;
    // An incomplete choice ends the dialog as cancelled; it does not stay open for a correction.
    if (direction == 0 || o.errorMode == 0) {
        EndCancelled();
        return;
    }
    if (o.saveScriptToFile) {
        QString path = KQGetSaveFileName(this, QString(), QString(),
                                         QStringLiteral("Backup Data Files (*.bsq)"));
        // Must come before the trimmed test: an empty path is also empty after trimming, and
        // Cancel in the file dialog would then bring the question back again and again.
        if (path.isEmpty()) {
            // Cancelled: the dialog stays open and OK can be pressed again.
            KQResetSyncOptions(&o);
            return;
        }
        if (path.trimmed().isEmpty()) {
            // No name: the file is asked for again.
            KQResetSyncOptions(&o);
            // Goes through the event loop, so this call returns before the next one starts and
            // repeated blank names do not nest calls.
            QTimer::singleShot(0, this, &CSyncOptionsDlg::onOk);
            return;
        }
        // "backup" becomes "backup.bsq", while "backup.BSQ" stays as it is.
        if (!EndsWithBsq(path))
            path += QStringLiteral(".bsq");
        o.scriptPath = path;
    } else {
        // A new file of this run: nothing another run or a planted link could own.
        QString error;
        // A script path is needed even if the user did not ask to save the script, so a temporary
        // file takes its place.
        o.scriptPath = KQCreateSyncTempScript(&error);
        if (o.scriptPath.isEmpty()) {
            // No file for the commands (the folder cannot be written): said, and nothing runs.
            KQMessageBox(this, QStringLiteral("Synchronization"), error, 0,
                         kq::MB_OK | kq::MB_ICONINFORMATION);
            EndCancelled();
            return;
        }
    }
    // Set after the last early return, when a script file is certain.
    o.direction = direction;
    QDialog::done(kq::IDOK);
}

void CSyncOptionsDlg::onCancel()
{
    EndCancelled();
}

// Escape and closing the window arrive here. QDialog's own version would end with 0 and leave the
// options as they were.
void CSyncOptionsDlg::reject()
{
    EndCancelled();
}
