#include "platform/widgets/widgetdesktopservices.h"

#include <QDesktopServices>
#include <QUrl>

bool KQWidgetDesktopServices::OpenUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

void KQInstallWidgetDesktopServices()
{
    static KQWidgetDesktopServices services;
    KQSetDesktopServices(&services);
}
