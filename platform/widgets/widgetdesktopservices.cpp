/*
 * Provides tray icons, link opening and file dialogs through Qt Widgets, behind a services object
 * that is registered once for the program. Each file request builds a fresh dialog with
 * KQMakeFileDialog, sets its accept and file modes, and hands it to Run, which blocks until the
 * user is done and turns the outcome into one path. An empty path means that nothing was chosen.
 */
#include "platform/widgets/widgetdesktopservices.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTimer>
#include <QTreeView>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QUrl>

namespace {

// Adapts QSystemTrayIcon to the KQTrayIcon interface. The icon is a member and also a QObject
// child of this object; members are destroyed before the base class, so it leaves the child list
// before that list is cleaned up.
class SystemTrayIcon : public KQTrayIcon
{
public:
    explicit SystemTrayIcon(QObject* owner) : KQTrayIcon(owner), m_icon(this)
    {
        QObject::connect(&m_icon, &QSystemTrayIcon::activated, this,
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             // The reason travels as a plain int, so a receiver has to compare it
                             // with the values of QSystemTrayIcon::ActivationReason.
                             emit activated(static_cast<int>(reason));
                         });
    }
    bool show(const QIcon& icon, const QString& tip) override
    {
        // Checked at each call, so a show that failed for want of a tray can be tried again later.
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            return false;
        m_icon.setIcon(icon);
        m_icon.setToolTip(tip);
        m_icon.show();
        return m_icon.isVisible();
    }
    void hide() override { m_icon.hide(); }
    void setMenu(QMenu* menu) override { m_icon.setContextMenu(menu); }
    void showMessage(const QString& title, const QString& text) override
    {
        // A message for an icon that is not showing is dropped, not queued.
        if (m_icon.isVisible())
            m_icon.showMessage(title, text);
    }

private:
    QSystemTrayIcon m_icon;
};

} // namespace

std::unique_ptr<KQTrayIcon> KQWidgetDesktopServices::CreateTrayIcon(QObject* owner)
{
    return std::make_unique<SystemTrayIcon>(owner);
}

bool KQWidgetDesktopServices::OpenUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

std::unique_ptr<QFileDialog> KQMakeFileDialog(QObject* owner, const QString& caption,
                                              const QString& initialPath, const QString& filters)
{
    // An owner that is null or no widget gives a dialog without a parent. With a parent, the
    // unique_ptr still decides the lifetime: deleting the dialog first takes it off the parent's
    // child list.
    auto dialog = std::make_unique<QFileDialog>(qobject_cast<QWidget*>(owner), caption,
                                                initialPath, filters);
    // The dialog of the toolkit (no desktop dialog) lists a folder's files with columns whose
    // widths it guesses ("128.88 GB", a short date): once a folder is read they take the width
    // of what they show, so that a size or a date is read whole. The name takes the rest.
    // The fitting waits for the event loop and is dropped with the dialog: a folder read
    // that ends as the dialog closes must not reach a dialog that is gone.
    QFileDialog* d = dialog.get();
    const auto fit = [d] {
        // Looks up the detail view by its object name inside Qt's own dialog; without such a view
        // or its model there is nothing to fit.
        auto* view = d->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!view || !view->model())
            return;
        // Starts at 1 because column 0 holds the name.
        for (int column = 1; column < view->model()->columnCount(view->rootIndex()); ++column)
            if (!view->isColumnHidden(column))
                view->resizeColumnToContents(column);
    };
    if (auto* model = d->findChild<QFileSystemModel*>())
        QObject::connect(model, &QFileSystemModel::directoryLoaded, d,
                         [d, fit](const QString&) { QTimer::singleShot(0, d, fit); });
    // Entering a folder triggers a fit of its own, so the columns do not depend on the model
    // reporting a load.
    QObject::connect(d, &QFileDialog::directoryEntered, d,
                     [d, fit](const QString&) { QTimer::singleShot(0, d, fit); });
    return dialog;
}

namespace {

// The first file the dialog ends with, "" when it is cancelled.
QString Run(QFileDialog& dialog, QString* selectedFilter)
{
    // selectedFilter goes both ways: a non-empty text preselects that filter, and an empty one
    // leaves the dialog's own choice. It is overwritten only on acceptance, so a cancelled dialog
    // keeps the caller's value.
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}

} // namespace

QString KQWidgetDesktopServices::GetSaveFileName(QObject* owner, const QString& caption,
                                                 const QString& initialPath, const QString& filters,
                                                 QString* selectedFilter)
{
    const auto dialog = KQMakeFileDialog(owner, caption, initialPath, filters);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    return Run(*dialog, selectedFilter);
}

QString KQWidgetDesktopServices::GetSaveFileNameWithSuffix(QObject* owner, const QString& caption,
                                                           const QString& initialPath,
                                                           const QString& filters,
                                                           const QString& defaultSuffix,
                                                           QString* selectedFilter)
{
    const auto dialog = KQMakeFileDialog(owner, caption, initialPath, filters);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Added to a typed name that has no suffix: with "txt", "report" comes back as "report.txt",
    // while "report.csv" stays as it is.
    dialog->setDefaultSuffix(defaultSuffix);
    return Run(*dialog, selectedFilter);
}

QString KQWidgetDesktopServices::GetOpenFileName(QObject* owner, const QString& caption,
                                                 const QString& initialPath, const QString& filters)
{
    const auto dialog = KQMakeFileDialog(owner, caption, initialPath, filters);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    return Run(*dialog, nullptr);
}

QString KQWidgetDesktopServices::GetExistingDirectory(QObject* owner, const QString& caption,
                                                      const QString& startFolder)
{
    const auto dialog = KQMakeFileDialog(owner, caption, startFolder, QString());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    // Qt honours ShowDirsOnly only in the Directory file mode, so it belongs with the mode set
    // above.
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    return Run(*dialog, nullptr);
}

void KQInstallWidgetDesktopServices()
{
    // Built at the first call and kept until the program ends, because only its address is handed
    // over. A repeated call registers the same object again.
    static KQWidgetDesktopServices services;
    KQSetDesktopServices(&services);
}
