/*
 * Asks for a name and a location and writes a workspace descriptor from them. The location field
 * shows m_baseFolder followed by m_name; a new name or a browsed folder rewrites it, and a
 * location typed by hand becomes the base folder when the field loses the focus. OnOk() takes the
 * location from the field itself, so it does not depend on that focus change having happened.
 */
#include "tools/ui/createworkspacedlg.h"

#include "core/documents/startfolder.h"
#include "core/documents/workspace.h"
#include "platform/desktopservices.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// Adds a slash only where none is: "/home/a" becomes "/home/a/", and "/home/a/" stays as it is.
QString WithSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// A name the dialog can make a file of: something besides blanks, and no "/" (which would name
// a folder below the location).
bool UsableName(const QString& name)
{
    return !name.trimmed().isEmpty() && !name.contains(QLatin1Char('/'));
}

} // namespace

CCreateWorkspaceDlg::CCreateWorkspaceDlg(QWidget* parent) : CMarkedDialog(parent)
{
    setWindowTitle(QStringLiteral("Create New Workspace"));

    auto* nameLabel = new QLabel(QStringLiteral("Workspace name:"), this);
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("name"));
    auto* locationLabel = new QLabel(QStringLiteral("Location:"), this);
    m_locationEdit = new QLineEdit(this);
    m_locationEdit->setObjectName(QStringLiteral("location"));
    m_browse = AddButton(QStringLiteral("..."), "browse", false);
    m_browse->setFixedWidth(m_browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    m_ok = AddButton(QStringLiteral("OK"), "ok", true);
    m_cancel = AddButton(QStringLiteral("Cancel"), "cancel", false);

    auto* fields = new QGridLayout;
    fields->addWidget(nameLabel, 0, 0);
    fields->addWidget(m_nameEdit, 0, 1, 1, 2);
    fields->addWidget(locationLabel, 1, 0);
    fields->addWidget(m_locationEdit, 1, 1);
    fields->addWidget(m_browse, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch(1);
    layout->addLayout(ButtonRow({m_ok, m_cancel}));
    resize(420, sizeHint().height());

    // Where a workspace goes unless the user chooses another: the open workspace's folder,
    // else the last one used, else an existing documents folder, else the home folder.
    m_baseFolder = WithSlash(KQWorkspaceStartFolder());
    ShowLocation();
    // The name starts empty and OnNameChanged() runs only on a change, so the button has to be
    // switched off here.
    m_ok->setEnabled(false);

    connect(m_nameEdit, &QLineEdit::textChanged, this, &CCreateWorkspaceDlg::OnNameChanged);
    m_locationEdit->installEventFilter(this);
    connect(m_browse, &QPushButton::clicked, this, &CCreateWorkspaceDlg::OnBrowse);
    connect(m_ok, &QPushButton::clicked, this, &CCreateWorkspaceDlg::OnOk);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_nameEdit->setFocus();
}

CCreateWorkspaceDlg::~CCreateWorkspaceDlg() = default;

bool CCreateWorkspaceDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed; the base class still decides whether it goes on to the field.
    if (watched == m_locationEdit && event->type() == QEvent::FocusOut)
        OnLocationLeft();
    return CMarkedDialog::eventFilter(watched, event);
}

void CCreateWorkspaceDlg::ShowLocation()
{
    m_locationEdit->setText(m_baseFolder + m_name);
}

// With the base "/home/a" and the name "db" the field shows "/home/a/db". The whole field is
// rewritten on each keystroke in the name.
void CCreateWorkspaceDlg::OnNameChanged(const QString& text)
{
    m_name = text;
    if (m_baseFolder.isEmpty())
        m_baseFolder = QStringLiteral("/");
    m_baseFolder = WithSlash(m_baseFolder);
    ShowLocation();
    m_ok->setEnabled(UsableName(m_name));
}

void CCreateWorkspaceDlg::OnLocationLeft()
{
    // A location the user typed becomes the folder as it stands; the next name change adds
    // the "/".
    const QString text = m_locationEdit->text();
    // Text equal to what ShowLocation() wrote was not edited. Taking it over would put the name
    // into the base: "/home/a/db" would turn into "/home/a/db/dbs" at the next name change.
    if (text != m_baseFolder + m_name)
        m_baseFolder = text;
}

void CCreateWorkspaceDlg::OnBrowse()
{
    const QString folder =
        KQGetExistingDirectory(this, QStringLiteral("Choose folder"), m_baseFolder);
    if (folder.isEmpty())
        return;
    m_baseFolder = WithSlash(folder);
    ShowLocation();
}

// The name serves twice: with the base "/home/a/" and the name "db" the location is "/home/a/db"
// and the file "/home/a/db/db.vym". An unusable name leaves the dialog open; each later failure
// closes it with 0.
void CCreateWorkspaceDlg::OnOk()
{
    if (!UsableName(m_name))
        return;
    const QString location = m_locationEdit->text();
    const QString path = WithSlash(location) + m_name + QStringLiteral(".vym");
    // Counts bytes, not characters, plus the terminating zero: a limit of 260 admits a path of 259
    // bytes. The test stands before mkdir() so that a refused path leaves no folder behind.
    if (m_maxPathBytes > 0 && path.toUtf8().size() + 1 > m_maxPathBytes) {
        ShowError(QStringLiteral("The workspace path %1 is too long.").arg(path));
        done(0);
        return;
    }
    // mkdir() makes the last level only, so a missing parent folder ends here. A folder that
    // exists is used as it is.
    if (!QFileInfo::exists(location) && !QDir().mkdir(location)) {
        ShowError(QStringLiteral("Cannot create the specified workspace directory"));
        done(0);
        return;
    }
    KQWorkspace workspace(location, m_name);
    // Checked before Save(), so an existing descriptor is reported and not handed over for
    // writing.
    if (QFileInfo::exists(path)) {
        ShowError(QStringLiteral("Workspace %1 already exists").arg(path));
        done(0);
        return;
    }
    if (workspace.Save() != 1) {
        ShowError(QStringLiteral("Cannot create the file specified."));
        done(0);
        return;
    }
    // Set on success only; after a failure it keeps what it held before.
    m_resultPath = path;
    done(1);
}
