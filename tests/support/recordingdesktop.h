#pragma once
// A desktop service for tests: records every address asked to be opened and answers as told;
// the open-file, save-file and folder pickers record what they were asked
// ("caption|initial|filters", "caption|start") and answer the path set in openFileAnswer,
// saveFileAnswer and folderAnswer (empty: the user cancelled); the save-file picker answers
// saveFilterAnswer as the chosen filter. Installed for
// its lifetime, the service before it put back after.

#include "platform/desktopservices.h"

#include <QStringList>
#include <QUrl>

namespace kqtest {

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
    QString GetExistingDirectory(QObject*, const QString& caption,
                                 const QString& startFolder) override
    {
        folderAsked << caption + QLatin1Char('|') + startFolder;
        return folderAnswer;
    }
    QStringList opened;
    QStringList openFileAsked;
    QStringList saveFileAsked;
    QStringList folderAsked;
    QString openFileAnswer;
    QString saveFileAnswer;
    QString saveFilterAnswer; // the filter the user chose (as written in the filters)
    QString folderAnswer;

private:
    bool m_answer;
    KQDesktopServices* m_previous = nullptr;
};

} // namespace kqtest
