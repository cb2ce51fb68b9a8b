#pragma once
// A desktop service for tests: records every address asked to be opened and answers as told;
// the open-file, save-file and folder pickers record what they were asked
// ("caption|initial|filters", "caption|start") and answer the path set in openFileAnswer,
// saveFileAnswer and folderAnswer (empty: the user cancelled); the save-file picker answers
// saveFilterAnswer as the chosen filter; tray icons are FakeTrayIcon. Installed for
// its lifetime, the service before it put back after.

#include "platform/desktopservices.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <memory>

class QMenu;

namespace kqtest {

// The tests' tray icon: records "show|tip", "hide" and "message|title|text" in its desktop's
// trayLog and answers show as the desktop's trayAvailable says.
class FakeTrayIcon : public KQTrayIcon
{
public:
    FakeTrayIcon(QObject* owner, QStringList* log, QMenu** menu, const bool* available)
        : KQTrayIcon(owner), m_log(log), m_menu(menu), m_available(available)
    {
    }
    bool show(const QIcon&, const QString& tip) override
    {
        m_log->append(QStringLiteral("show|") + tip);
        shown = *m_available;
        return shown;
    }
    void hide() override
    {
        m_log->append(QStringLiteral("hide"));
        shown = false;
    }
    void setMenu(QMenu* menu) override { *m_menu = menu; }
    void showMessage(const QString& title, const QString& text) override
    {
        m_log->append(QStringLiteral("message|") + title + QLatin1Char('|') + text);
    }
    // As if the user activated the icon (KQTrayIcon::Reason).
    void activate(int reason) { emit activated(reason); }
    bool shown = false;

private:
    QStringList* m_log;
    QMenu** m_menu;
    const bool* m_available;
};

class RecordingDesktop : public KQDesktopServices
{
public:
    explicit RecordingDesktop(bool answer = true) : m_answer(answer)
    {
        m_previous = KQSetDesktopServices(this);
    }
    ~RecordingDesktop() override { KQSetDesktopServices(m_previous); }
    RecordingDesktop(const RecordingDesktop&) = delete;
    RecordingDesktop& operator=(const RecordingDesktop&) = delete;
    bool OpenUrl(const QUrl& url) override
    {
        opened << url.toString();
        return m_answer;
    }
    QString GetOpenFileName(QObject*, const QString& caption, const QString& initialPath,
                            const QString& filters) override
    {
        openFileAsked << caption + QLatin1Char('|') + initialPath + QLatin1Char('|') + filters;
        return openFileAnswer;
    }
    QString GetSaveFileName(QObject*, const QString& caption, const QString& initialPath,
                            const QString& filters, QString* selectedFilter = nullptr) override
    {
        saveFileAsked << caption + QLatin1Char('|') + initialPath + QLatin1Char('|') + filters;
        if (selectedFilter)
            *selectedFilter = saveFilterAnswer;
        return saveFileAnswer;
    }
    QString GetSaveFileNameWithSuffix(QObject* owner, const QString& caption,
                                      const QString& initialPath, const QString& filters,
                                      const QString& defaultSuffix,
                                      QString* selectedFilter = nullptr) override
    {
        saveSuffixAsked << defaultSuffix;
        return GetSaveFileName(owner, caption, initialPath, filters, selectedFilter);
    }
    QString GetExistingDirectory(QObject*, const QString& caption,
                                 const QString& startFolder) override
    {
        folderAsked << caption + QLatin1Char('|') + startFolder;
        return folderAnswer;
    }
    std::unique_ptr<KQTrayIcon> CreateTrayIcon(QObject* owner) override
    {
        auto icon = std::make_unique<FakeTrayIcon>(owner, &trayLog, &trayMenu, &trayAvailable);
        tray = icon.get();
        return icon;
    }
    QStringList opened;
    QStringList openFileAsked;
    QStringList saveFileAsked;
    QStringList saveSuffixAsked; // the default suffix of each save question that gave one
    QStringList folderAsked;
    QString openFileAnswer;
    QString saveFileAnswer;
    QString saveFilterAnswer; // the filter the user chose (as written in the filters)
    QString folderAnswer;
    bool trayAvailable = true; // whether the desktop has a system tray
    QStringList trayLog;
    QMenu* trayMenu = nullptr; // the last menu given to a tray icon
    QPointer<KQTrayIcon> tray; // the last icon made

private:
    bool m_answer;
    KQDesktopServices* m_previous = nullptr;
};

} // namespace kqtest
