/*
 * Asks before dropping a connection from the workspace and, when the box is checked, removes the
 * data source of that name from the machine too. OnYes changes the workspace first and then calls
 * KQRemoveDataSourceFromMachine, which picks the scope and checks the outcome against a new
 * listing. A failed machine removal is reported but does not bring the connection back or change
 * the result code.
 */
#include "tools/ui/deleteconnectiondlg.h"

#include "core/documents/workspace.h"
#include "dbaccess/texthelpers.h"
#include "platform/messagebox.h"
#include "platform/odbcinstaller.h"
#include "platform/wintypes.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Data source names are looked up without regard to letter case, as the driver manager
// finds its sections.
bool Listed(const QString& name, KQDsnListing which)
{
    QStringList names;
    KQListDataSourceNames(&names, which);
    return names.contains(name, Qt::CaseInsensitive);
}

} // namespace

bool KQRemoveDataSourceFromMachine(const QString& name, QString* error)
{
    QString text;
    KQDsnListing listing;
    KQDsnScope scope;
    // Listing and scope are set as a pair, so the check after the removal looks where the removal
    // took place. A name defined in both scopes loses only its user entry in one call.
    if (Listed(name, KQDsnListing::User)) {
        listing = KQDsnListing::User;
        scope = KQDsnScope::User;
    } else if (Listed(name, KQDsnListing::System)) {
        listing = KQDsnListing::System;
        scope = KQDsnScope::System;
    } else {
        // A null error is accepted; the caller then learns only the result.
        if (error)
            *error =
                QStringLiteral("The data source %1 is not defined on this computer.").arg(name);
        return false;
    }
    const bool removed = KQRemoveDataSource(scope, name, &text);
    if (removed && !Listed(name, listing))
        return true;
    // The text can be empty when the call reported success yet the name is still listed.
    if (error)
        *error = !text.isEmpty()
                     ? text
                     : QStringLiteral("The data source %1 could not be removed.").arg(name);
    return false;
}

CDeleteConnectionDlg::CDeleteConnectionDlg(KQWorkspace* workspace, const QString& dataSourceName,
                                           QWidget* parent)
    : CMarkedDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_workspace(workspace), m_dataSourceName(dataSourceName)
{
    setWindowTitle(QStringLiteral("Delete Connection from Workspace"));
    m_text = new QLabel(QStringLiteral("You are about to delete the selected connection from "
                                       "current workspace. Are you sure to proceed?"),
                        this);
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_remove =
        new QCheckBox(QStringLiteral("Remove the selected data source  from my system."), this);
    m_remove->setObjectName(QStringLiteral("remove"));
    m_yes = AddButton(QStringLiteral("Yes"), "yes", true);
    m_no = AddButton(QStringLiteral("No"), "no", false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_remove);
    layout->addStretch(1);
    layout->addLayout(ButtonRow({m_yes, m_no}));
    resize(420, sizeHint().height());

    connect(m_yes, &QPushButton::clicked, this, &CDeleteConnectionDlg::OnYes);
    connect(m_no, &QPushButton::clicked, this, [this] { done(0); });
}

CDeleteConnectionDlg::~CDeleteConnectionDlg() = default;

// The base class would end with the same 0 as No; this keeps the two answers apart.
void CDeleteConnectionDlg::reject()
{
    done(2);
}

void CDeleteConnectionDlg::OnYes()
{
    const bool fromMachine = m_remove->isChecked();
    // Without a workspace only the machine removal is left to do.
    if (m_workspace)
        m_workspace->RemoveConnection(m_dataSourceName);
    QString error;
    if (fromMachine && !KQRemoveDataSourceFromMachine(m_dataSourceName, &error))
        KQMessageBox(this, QStringLiteral("ODBC Installer Error"), error, kq::KQ_IDR_MAINFRAME,
                     kq::MB_OK | kq::MB_ICONEXCLAMATION);
    // Reached after the error message as well, so 1 does not tell whether the machine removal
    // worked.
    done(1);
}
