#pragma once
// The desktop services the program uses: QDesktopServices and QFileDialog.

#include "kqplatformui_export.h"
#include "platform/desktopservices.h"

#include <memory>

class QFileDialog;

// The file dialog the services run (not yet shown): the toolkit's own dialog, where there is no
// desktop one, gives the columns of its detail view (size, type, date) the width of what they
// show once a folder is read.
KQPLATFORMUI_EXPORT std::unique_ptr<QFileDialog> KQMakeFileDialog(QObject* owner,
                                                                  const QString& caption,
                                                                  const QString& initialPath,
                                                                  const QString& filters);

class KQPLATFORMUI_EXPORT KQWidgetDesktopServices : public KQDesktopServices
{
public:
    bool OpenUrl(const QUrl& url) override;
    // A save dialog (KQMakeFileDialog), with its prompt before replacing a file.
    QString GetSaveFileName(QObject* owner, const QString& caption, const QString& initialPath,
                            const QString& filters, QString* selectedFilter = nullptr) override;
    // A save dialog with the default suffix, so that its replace prompt sees the final name.
    QString GetSaveFileNameWithSuffix(QObject* owner, const QString& caption,
                                      const QString& initialPath, const QString& filters,
                                      const QString& defaultSuffix,
                                      QString* selectedFilter = nullptr) override;
    // An open dialog (KQMakeFileDialog) for one existing file.
    QString GetOpenFileName(QObject* owner, const QString& caption, const QString& initialPath,
                            const QString& filters) override;
    // A dialog (KQMakeFileDialog) that chooses a folder, folders only.
    QString GetExistingDirectory(QObject* owner, const QString& caption,
                                 const QString& startFolder) override;
    // A QSystemTrayIcon; its show answers false when the desktop has no system tray.
    std::unique_ptr<KQTrayIcon> CreateTrayIcon(QObject* owner) override;
};

// Installs one process-wide KQWidgetDesktopServices (the program calls this at start-up).
KQPLATFORMUI_EXPORT void KQInstallWidgetDesktopServices();
