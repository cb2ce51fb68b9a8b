#include "platform/widgets/widgetdesktopservices.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QUrl>

namespace {

class SystemTrayIcon : public KQTrayIcon
{
public:
    explicit SystemTrayIcon(QObject* owner) : KQTrayIcon(owner), m_icon(this)
    {
        QObject::connect(&m_icon, &QSystemTrayIcon::activated, this,
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             emit activated(static_cast<int>(reason));
                         });
    }
    bool show(const QIcon& icon, const QString& tip) override
    {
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

QString KQWidgetDesktopServices::GetSaveFileName(QObject* owner, const QString& caption,
                                                 const QString& initialPath, const QString& filters,
                                                 QString* selectedFilter)
{
    return QFileDialog::getSaveFileName(qobject_cast<QWidget*>(owner), caption, initialPath,
                                        filters, selectedFilter);
}

QString KQWidgetDesktopServices::GetSaveFileNameWithSuffix(QObject* owner, const QString& caption,
                                                           const QString& initialPath,
                                                           const QString& filters,
                                                           const QString& defaultSuffix,
                                                           QString* selectedFilter)
{
    QFileDialog dialog(qobject_cast<QWidget*>(owner), caption, initialPath, filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}

QString KQWidgetDesktopServices::GetOpenFileName(QObject* owner, const QString& caption,
                                                 const QString& initialPath, const QString& filters)
{
    return QFileDialog::getOpenFileName(qobject_cast<QWidget*>(owner), caption, initialPath,
                                        filters);
}

QString KQWidgetDesktopServices::GetExistingDirectory(QObject* owner, const QString& caption,
                                                      const QString& startFolder)
{
    return QFileDialog::getExistingDirectory(qobject_cast<QWidget*>(owner), caption, startFolder,
                                             QFileDialog::ShowDirsOnly);
}

void KQInstallWidgetDesktopServices()
{
    static KQWidgetDesktopServices services;
    KQSetDesktopServices(&services);
}
