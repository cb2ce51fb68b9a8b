/*
 * Asks for the target table name, the file and, for a table, a WHERE clause for a backup; it
 * collects the answers and does not run the backup. The constructor fills the fields and collapses
 * the advanced part, which Toggle opens and closes. OnBrowse and OnOk share m_confirmedPath, so
 * that replacing a file is confirmed once and not twice. The results are copied from the fields
 * into the members in OnOk, so they are meant to be read after the dialog was accepted.
 */
#include "tools/ui/backupdlg.h"

#include "core/documents/startfolder.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kTableKind = 7; // a table: the only kind that offers the WHERE clause

} // namespace

CBackupDlg::CBackupDlg(const QString& fileName, const QString& tableName, int objectKind,
                       QWidget* parent)
    : QDialog(parent), m_fileName(fileName), m_tableName(tableName), m_objectKind(objectKind)
{
    setObjectName(QStringLiteral("CBackupDlg"));
    setWindowTitle(QStringLiteral("Backup"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* top = new QVBoxLayout(this);
    top->addWidget(new QLabel(QStringLiteral("Target Table Name:"), this));
    m_table = new QLineEdit(this);
    m_table->setObjectName(QStringLiteral("1032"));
    top->addWidget(m_table);
    top->addWidget(new QLabel(QStringLiteral("Save into file:"), this));
    auto* fileRow = new QHBoxLayout;
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("1027"));
    m_browse = new QPushButton(QStringLiteral("..."), this);
    m_browse->setObjectName(QStringLiteral("1028"));
    // Keeps Enter on the OK button even while this button has the focus.
    m_browse->setAutoDefault(false);
    m_browse->setFixedWidth(m_browse->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_browse);
    top->addLayout(fileRow);

    auto* advancedRow = new QHBoxLayout;
    m_advanced = new QPushButton(QStringLiteral("<< Advanced"), this);
    m_advanced->setObjectName(QStringLiteral("1029"));
    m_advanced->setAutoDefault(false);
    advancedRow->addWidget(m_advanced);
    advancedRow->addStretch(1);
    top->addLayout(advancedRow);

    m_hint = new QLabel(QStringLiteral("Type SQL WHERE clause in order to restrict the data to be "
                                       " backed up.\nExample: WHERE some_column LIKE 'abc'  AND "
                                       "other_column > 4"),
                        this);
    m_hint->setWordWrap(true);
    top->addWidget(m_hint);
    m_where = new QPlainTextEdit(this);
    m_where->setObjectName(QStringLiteral("1030"));
    m_where->setTabChangesFocus(true);
    m_where->setMinimumHeight(110);
    top->addWidget(m_where, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("1026"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("1025"));
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    top->addLayout(buttons);
    // The dialog then always has the size its layout asks for: it shrinks and grows with the
    // hidden and shown fields, and the user cannot resize it.
    top->setSizeConstraint(QLayout::SetFixedSize);
    // The width of the dialog (about 360 pixels at the usual font) comes from the file row.
    m_file->setMinimumWidth(m_file->fontMetrics().averageCharWidth() * 48);

    connect(m_advanced, &QPushButton::clicked, this, &CBackupDlg::OnAdvanced);
    connect(m_browse, &QPushButton::clicked, this, &CBackupDlg::OnBrowse);
    connect(m_ok, &QPushButton::clicked, this, &CBackupDlg::OnOk);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_table->setText(m_tableName);
    m_file->setText(m_fileName);
    if (m_objectKind != kTableKind)
        m_where->hide();
    // Toggle flips the state, so this collapses the dialog only if m_expanded is true at this
    // point. It also hides the hint for object kinds that have no WHERE clause.
    Toggle(); // opens collapsed
}

CBackupDlg::~CBackupDlg() = default;

// Compares without regard to case and appends instead of replacing: "a.BSQ" stays as it is, while
// "a.txt" becomes "a.txt.bsq".
QString CBackupDlg::WithBackupExtension(const QString& path)
{
    if (path.endsWith(QStringLiteral(".bsq"), Qt::CaseInsensitive))
        return path;
    return path + QStringLiteral(".bsq");
}

// Switches between the collapsed and the expanded form. Hiding the WHERE field does not clear it,
// so a clause typed before collapsing is still taken by OnOk.
void CBackupDlg::Toggle()
{
    if (m_expanded) {
        m_expanded = false;
        // Remembers the last name that was not empty. If the user empties the field while the
        // dialog is collapsed, expanding it puts that name back.
        if (!m_table->text().isEmpty())
            m_tableName = m_table->text();
        m_advanced->setText(QStringLiteral("Advanced >>"));
        m_hint->hide();
        m_where->hide();
    } else {
        m_expanded = true;
        if (m_table->text().isEmpty())
            m_table->setText(m_tableName);
        m_advanced->setText(QStringLiteral("<< Advanced"));
        m_table->show();
        m_hint->show();
        m_where->show();
    }
    // Comes last, because the new size depends on which widgets are visible by now.
    adjustSize();
}

void CBackupDlg::OnAdvanced()
{
    // For other kinds a click does nothing, so the WHERE field hidden at the start cannot be
    // brought up.
    if (m_objectKind == kTableKind)
        Toggle();
}

void CBackupDlg::OnBrowse()
{
    // Starts from the stored m_fileName, not from text typed into the field since then; that text
    // reaches the member only through OnOk.
    const QString chosen =
        KQGetSaveFileName(this, QString(), m_fileName, QStringLiteral("Backup Data Files (*.bsq)"));
    // After a cancelled file dialog both the field and an earlier confirmation stay as they were.
    if (chosen.isEmpty())
        return;
    const QString path = WithBackupExtension(chosen);
    // The file dialog asked before replacing the name it returned; a name the extension was
    // added to was not asked about.
    m_confirmedPath = path == chosen ? path : QString();
    // If the file dialog returned "x", the field now shows "x.bsq" and no path is confirmed, so
    // OnOk asks should that file exist.
    m_file->setText(path);
}

void CBackupDlg::OnOk()
{
    // A name typed without a folder lies in the workspace's folder, not the program's.
    m_fileName = KQResolveTypedFilePath(m_file->text());
    m_tableName = m_table->text();
    // Other object kinds give an empty clause whatever the hidden field holds.
    m_whereClause = m_objectKind == kTableKind ? m_where->toPlainText() : QString();
    const QFileInfo info(m_fileName);
    // The comparison is an exact string match after the path was resolved, so a name edited since
    // browsing no longer counts as confirmed and the question is asked.
    if (!m_fileName.isEmpty() && info.exists() && m_fileName != m_confirmedPath) {
        // No is the default button, so a hasty Enter does not agree to replacing the file.
        const int answer = KQMessageBox(
            this, QStringLiteral("VYM"),
            QStringLiteral("The file '%1' already exists. Do you want to replace it?")
                .arg(m_fileName),
            kq::KQ_IDR_MAINFRAME, kq::MB_YESNO | kq::MB_ICONQUESTION | kq::MB_DEFBUTTON2);
        // Anything but Yes leaves the dialog open for another name. The members already hold the
        // refused values, and the next OK overwrites them.
        if (answer != kq::IDYES)
            return;
    }
    accept();
}
