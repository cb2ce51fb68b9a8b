/*
 * Shows the recorded products, asks once for confirmation and has KQUninstaller remove the checked
 * ones in turn. The constructor builds the widgets and ends by filling the list; OnUninstall then
 * gathers the reports into one text. The file type and the uninstall entry, which the products
 * share, go only when no listed product is left. The window then turns into a report view whose
 * one remaining button closes it. The uninstaller is held by reference and has to outlive the
 * dialog.
 */
#include "setup/ui/uninstalldlg.h"

#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "tools/ui/brandpictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const char kCaption[] = "Kessock";

// Picture 133: the program's mark, drawn in code.
QPixmap HeaderPicture()
{
    return KQDrawProgramIcon().pixmap(48, 48);
}

} // namespace

CUninstallDlg::CUninstallDlg(const KQUninstaller& uninstaller, QWidget* parent)
    : QDialog(parent), m_uninstaller(uninstaller)
{
    setWindowTitle(QLatin1String(kCaption));
    setWindowIcon(KQDrawProgramIcon());

    // The white header band with the title, its line and picture 133.
    auto* band = new QFrame(this);
    band->setObjectName(QStringLiteral("headerBand"));
    band->setFrameShape(QFrame::Box);
    // The band does not paint its palette's Window colour by itself; without this the white set
    // below would not show.
    band->setAutoFillBackground(true);
    QPalette white = band->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    band->setPalette(white);
    auto* title = new QLabel(QStringLiteral("Uninstall VYM Orvandel Software"), band);
    QFont bold = title->font();
    bold.setPixelSize(20);
    bold.setBold(true);
    title->setFont(bold);
    auto* line = new QLabel(
        QStringLiteral("This program will remove Orvandel Software from your computer completely."), band);
    line->setWordWrap(true);
    auto* picture = new QLabel(band);
    picture->setPixmap(HeaderPicture());
    auto* bandText = new QVBoxLayout;
    bandText->addWidget(title);
    bandText->addWidget(line);
    auto* bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(14, 10, 14, 10);
    bandLayout->addLayout(bandText, 1);
    bandLayout->addWidget(picture, 0, Qt::AlignTop);

    auto* explanation = new QLabel(
        QStringLiteral("The list below shows all Orvandel applications that are currently installed on "
                       "your computer.\n\nCheck the applications that are to be uninstalled and then "
                       "click <Uninstall> button to complete uninstalling."),
        this);
    // Automatic format detection could take the bracketed word Uninstall for a tag and swallow it,
    // so the text is declared plain. The status line names Finish in the same way and needs the
    // same setting.
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);
    explanation->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);

    m_list = new QTreeWidget(this);
    m_list->setColumnCount(1);
    m_list->setHeaderLabels({QStringLiteral("Orvandel Applications")});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);

    m_removeData = new QCheckBox(QStringLiteral("Also remove my settings and data"), this);
    m_removeData->setChecked(false);

    m_report = new QPlainTextEdit(this);
    m_report->setReadOnly(true);
    m_report->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_report->setMinimumHeight(160);
    m_report->hide();

    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);

    m_uninstall = new QPushButton(QStringLiteral("Uninstall"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_uninstall->setDefault(true);
    connect(m_uninstall, &QPushButton::clicked, this, &CUninstallDlg::OnUninstall);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_uninstall);
    buttons->addWidget(m_cancel);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 8, 20, 4);
    body->addWidget(explanation);
    body->addWidget(m_list, 2);
    body->addWidget(m_removeData);
    body->addWidget(m_report, 3);
    body->addWidget(m_status);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->addWidget(band);
    layout->addLayout(body, 1);
    auto* bottom = new QVBoxLayout;
    bottom->setContentsMargins(14, 0, 20, 0);
    bottom->addWidget(separator);
    bottom->addLayout(buttons);
    layout->addLayout(bottom);

    resize(520, 400);
    FillProductList();
}

void CUninstallDlg::FillProductList()
{
    // Clearing first keeps a repeated call from listing products twice. Rows start checked, so
    // pressing Uninstall without further clicks means all of them.
    m_list->clear();
    for (const QString& product : m_uninstaller.FillProductList()) {
        auto* item = new QTreeWidgetItem(m_list, {product});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Checked);
    }
}

void CUninstallDlg::OnUninstall()
{
    // n counts all listed rows, checked or not; at the end it is compared with the number removed
    // to see whether a product is left.
    const int n = m_list->topLevelItemCount();
    QStringList checked;
    for (int i = 0; i < n; ++i)
        if (m_list->topLevelItem(i)->checkState(0) == Qt::Checked)
            checked << m_list->topLevelItem(i)->text(0);

    // Each checked product appears with its recorded folder, so the user sees what will be
    // deleted. An empty list gets here too, which lets the shared entries be cleaned up.
    QString question = QStringLiteral("Remove the checked applications and their files from your computer?");
    for (const QString& product : checked)
        question += QStringLiteral("\n\n") + product + QStringLiteral("\n    ")
                    + m_uninstaller.ProductPath(product);
    // No is the default button, so pressing Enter at once removes nothing. Any answer but Yes
    // leaves the window as it was.
    if (KQMessageBox(this, QLatin1String(kCaption), question, 128,
                     kq::MB_YESNO | kq::MB_ICONQUESTION | kq::MB_DEFBUTTON2)
        != kq::IDYES)
        return;

    // The removal runs inside this call, and the window does not react until it ends. Override
    // cursors stack, so a return added before restoreOverrideCursor would leave the wait cursor
    // on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_uninstall->setEnabled(false);
    m_cancel->setEnabled(false);
    const bool removeData = m_removeData->isChecked();
    QStringList lines;
    bool errors = false;
    int counted = 0;
    auto add = [&](const QString& heading, const KQRemovalReport& report) {
        lines << heading;
        const QStringList items = KQRemovalReportLines(report);
        for (const QString& l : items)
            lines << QStringLiteral("    ") + l;
        if (items.isEmpty())
            lines << QStringLiteral("    nothing to remove");
        errors = errors || !report.Ok();
    };
    for (const QString& product : checked) {
        const KQRemovalReport report = m_uninstaller.UninstallProduct(product, removeData);
        if (report.Ok())
            ++counted;
        add(product + (report.Ok() ? QStringLiteral(": removed") : QStringLiteral(": not removed")), report);
    }
    // With three products listed and two checked, counted is at most 2 and the shared parts stay
    // for the third. The same holds when all three are checked and one fails. With an empty list
    // no product needs them, so they go.
    if (n < 1 || counted == n) {
        add(QStringLiteral("File type"), m_uninstaller.UnregisterFileType());
        add(QStringLiteral("Uninstall entry"), m_uninstaller.DeleteUninstallEntry());
    }
    QApplication::restoreOverrideCursor();

    m_status->setText(errors ? QStringLiteral("Uninstalling ended with errors. Click <Finish>")
                             : QStringLiteral("Uninstalling is finished. Click <Finish>"));
    m_report->setPlainText(lines.join(QLatin1Char('\n')));
    // The window then grows where needed and does not shrink: 520 by 400 becomes 640 by 600, while
    // 800 by 500 becomes 800 by 600.
    m_report->show();
    // Room for the report under the list.
    resize(qMax(width(), 640), qMax(height(), 600));
    m_removeData->setEnabled(false);
    m_uninstall->hide();
    // This is the Cancel button under a new label, still connected to reject. With Uninstall
    // hidden, a second run cannot be started by a click.
    m_cancel->setText(QStringLiteral("Finish"));
    m_cancel->setEnabled(true);
}
