#include "platform/widgets/widgetdesktopservices.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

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
