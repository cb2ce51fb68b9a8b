#pragma once
// What the program asks of the desktop: opening a link in the user's browser or mail program,
// and the file to open, the file to save to and a folder. The user-interface program installs the
// service that does it; tests install their own, and without a service nothing is opened or chosen.

#include "kqcore_export.h"

#include <QObject>

#include <memory>

class QIcon;
class QMenu;
class QString;
class QUrl;

// An icon in the desktop's system tray (status area). Made by the desktop service.
class KQCORE_EXPORT KQTrayIcon : public QObject
{
    Q_OBJECT
public:
    // How the icon was activated (the values of QSystemTrayIcon::ActivationReason).
    enum Reason
    {
        Unknown = 0,
        Context = 1,
        DoubleClick = 2,
        Trigger = 3,
        MiddleClick = 4,
    };
    explicit KQTrayIcon(QObject* parent = nullptr);
    ~KQTrayIcon() override;
    // Adds the icon with its tip; false when the desktop has no tray.
    virtual bool show(const QIcon& icon, const QString& tip) = 0;
    virtual void hide() = 0;
    // The icon's context menu (not owned).
    virtual void setMenu(QMenu* menu) = 0;
    // A balloon message that asks for nothing.
    virtual void showMessage(const QString& title, const QString& text) = 0;

signals:
    void activated(int reason);
};

class KQCORE_EXPORT KQDesktopServices
{
public:
    virtual ~KQDesktopServices();
    // Opens the address with the desktop's handler; false when it could not be opened.
    virtual bool OpenUrl(const QUrl& url) = 0;
    // Asks where to save a file (the desktop's save dialog: it asks before replacing a file).
    // owner: the window the dialog belongs to, or null; initialPath: the folder and the name
    // offered; filters: "Description (*.ext);;..." The chosen path, empty when the user
    // cancelled (or when the service has no such dialog); selectedFilter (when given) gets the
    // filter the user chose, as written in filters.
    virtual QString GetSaveFileName(QObject* owner, const QString& caption,
                                    const QString& initialPath, const QString& filters,
                                    QString* selectedFilter = nullptr);
    // The same with a suffix ("txt") that the dialog adds to a name typed without one before it
    // checks the name, so that its prompt before replacing a file sees the name that will be
    // written. By default the suffix is not used (GetSaveFileName).
    virtual QString GetSaveFileNameWithSuffix(QObject* owner, const QString& caption,
                                              const QString& initialPath, const QString& filters,
                                              const QString& defaultSuffix,
                                              QString* selectedFilter = nullptr);
    // Asks for an existing file to open (the desktop's open dialog); the same arguments. The
    // chosen path, empty when the user cancelled (or when the service has no such dialog).
    virtual QString GetOpenFileName(QObject* owner, const QString& caption,
                                    const QString& initialPath, const QString& filters);
    // Asks for an existing folder (the desktop's folder dialog, folders only), starting in
    // startFolder (empty: the desktop's choice). The chosen folder, empty when the user
    // cancelled (or when the service has no such dialog).
    virtual QString GetExistingDirectory(QObject* owner, const QString& caption,
                                         const QString& startFolder);
    // A tray icon belonging to owner; null when the service has no tray.
    virtual std::unique_ptr<KQTrayIcon> CreateTrayIcon(QObject* owner);
};

// Installs the service (not owned; null removes it) and returns the one installed before.
KQCORE_EXPORT KQDesktopServices* KQSetDesktopServices(KQDesktopServices* services);
KQCORE_EXPORT KQDesktopServices* KQGetDesktopServices();

// Opens the address through the installed service; false without one.
KQCORE_EXPORT bool KQOpenUrl(const QUrl& url);
// Asks the installed service where to save a file; empty without one. A default suffix (without
// the dot) is added by the dialog to a name typed without one, before its replace prompt.
KQCORE_EXPORT QString KQGetSaveFileName(QObject* owner, const QString& caption,
                                        const QString& initialPath, const QString& filters,
                                        QString* selectedFilter = nullptr,
                                        const QString& defaultSuffix = QString());
// A tray icon from the installed service; null without one.
KQCORE_EXPORT std::unique_ptr<KQTrayIcon> KQCreateTrayIcon(QObject* owner);
// Asks the installed service for a file to open; empty without one.
KQCORE_EXPORT QString KQGetOpenFileName(QObject* owner, const QString& caption,
                                        const QString& initialPath, const QString& filters);
// Asks the installed service for a folder; empty without one.
KQCORE_EXPORT QString KQGetExistingDirectory(QObject* owner, const QString& caption,
                                             const QString& startFolder);
