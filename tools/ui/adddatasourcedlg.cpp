/*
 * Lets the user check ODBC data sources and adds them to a workspace. The embedded list widget
 * does the listing, creating, editing and deleting, and the dialog passes those calls on to it.
 * The dialog's own work is in accept, which reads the checked rows, adds the names the workspace
 * lacks, saves and closes with a result code.
 */
#include "tools/ui/adddatasourcedlg.h"

#include "core/documents/workspace.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "tools/ui/datasourcelistwidget.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

// The workspace is borrowed: the dialog never deletes it, so it must outlive the dialog. It may be
// null, in which case accept adds nothing. The child widgets belong to their Qt parents.
CAddDataSourceDlg::CAddDataSourceDlg(KQWorkspace* workspace, QWidget* parent)
    : QDialog(parent), m_workspace(workspace)
{
    setModal(true);
    setWindowTitle(QStringLiteral("Add Data Source"));
    auto* group = new QGroupBox(this);
    auto* texts = new QVBoxLayout(group);
    for (const char* text :
         {"An ODBC Data Source stores information about how to connect to the indicated data "
          "provider.",
          "The list below shows you Data Sources registered in your system.",
          "If the Data Source you want to add has not been registered yet - press Create button "
          "to create a new.  ",
          "Select data source from the list and press OK button to add selected DSN  into "
          "workspace. Make multiselection if needed.  "}) {
        auto* label = new QLabel(QString::fromUtf8(text), group);
        label->setWordWrap(true);
        texts->addWidget(label);
    }

    // Created before the buttons are placed, because OK and Cancel go into the row that this
    // widget provides.
    m_sources = new KQDataSourceListWidget(this);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    // Without this, Cancel would become the default button on getting the focus, and Enter would
    // press it instead of OK.
    m_cancel->setAutoDefault(false);
    m_sources->ButtonRow()->addWidget(m_ok);
    m_sources->ButtonRow()->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(m_sources, 1);
    resize(580, 490);

    connect(m_ok, &QPushButton::clicked, this, &CAddDataSourceDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CAddDataSourceDlg::reject);
}

CAddDataSourceDlg::~CAddDataSourceDlg() = default;

QTreeWidget* CAddDataSourceDlg::List() const
{
    return m_sources->List();
}
QCheckBox* CAddDataSourceDlg::SelectAllBox() const
{
    return m_sources->SelectAllBox();
}
QCheckBox* CAddDataSourceDlg::UserBox() const
{
    return m_sources->UserBox();
}
QCheckBox* CAddDataSourceDlg::SystemBox() const
{
    return m_sources->SystemBox();
}
QPushButton* CAddDataSourceDlg::PropertiesButton() const
{
    return m_sources->PropertiesButton();
}
QPushButton* CAddDataSourceDlg::DeleteButton() const
{
    return m_sources->DeleteButton();
}
QPushButton* CAddDataSourceDlg::CreateButton() const
{
    return m_sources->CreateButton();
}
QMenu* CAddDataSourceDlg::Popup() const
{
    return m_sources->Popup();
}

void CAddDataSourceDlg::Fill()
{
    m_sources->Fill();
}
void CAddDataSourceDlg::OnCreateNew()
{
    m_sources->OnCreateNew();
}
void CAddDataSourceDlg::OnProperties()
{
    m_sources->OnProperties();
}
void CAddDataSourceDlg::OnDelete()
{
    m_sources->OnDelete();
}
void CAddDataSourceDlg::OnDeleteSelected()
{
    m_sources->OnDeleteSelected();
}

// The box has the dialog as its parent and reuses its title.
void CAddDataSourceDlg::Message(const QString& text)
{
    KQMessageBox(this, windowTitle(), text, kq::KQ_IDR_MAINFRAME,
                 kq::MB_OK | kq::MB_ICONEXCLAMATION);
}

void CAddDataSourceDlg::accept()
{
    const std::vector<QTreeWidgetItem*> rows = m_sources->CheckedRows();
    // Returns without calling done, so the dialog stays open and the user can still check a row.
    if (rows.empty()) {
        m_sources->NoSelectionMessage();
        return;
    }
    // With no workspace to add to, the result is the same 0 as for Cancel, and m_chosen is left as
    // it was.
    if (!m_workspace) {
        done(0);
        return;
    }
    // A data source already in the workspace stays as it is (it is in a workspace once); the
    // file is written when the workspace gained one.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_chosen.clear();
    bool added = false;
    for (const QTreeWidgetItem* row : rows) {
        const QString name = row->text(0);
        // Two checked rows can carry the same name; the rows A, A, B give the chosen names A, B,
        // and A is added at most once.
        if (m_chosen.contains(name))
            continue;
        // Recorded before the workspace is asked, so a source it already lists still counts as
        // chosen.
        m_chosen << name;
        if (!m_workspace->FindConnection(name)) {
            m_workspace->AddConnection(KQConnectionEntry(name, QString(), 0));
            added = true;
        }
    }
    // The descriptor's own file: the one that was loaded, whatever its name text says.
    const int saved = added ? m_workspace->Save() : 1;
    // Undoes the single setOverrideCursor call above, and does so before the message box, which
    // would otherwise appear under the wait cursor. An early return added in between would leave
    // the cursor stuck.
    QGuiApplication::restoreOverrideCursor();
    // When nothing was added, saved was set to 1 without a save, so no message appears.
    if (saved != 1)
        Message(
            QStringLiteral("Cannot save the workspace file %1.").arg(m_workspace->GetFilePath()));
    done(1);
}
