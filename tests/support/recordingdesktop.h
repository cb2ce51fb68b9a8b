#pragma once
// A desktop service for tests: records every address asked to be opened and answers as told.
// Installed for its lifetime, the service before it put back after.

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
    QStringList opened;
    // The open-file picker: records each question (caption, start path and filters, joined by
    // '|') and answers with openFileAnswer (empty: cancelled).
    QString GetOpenFileName(QObject*, const QString& caption, const QString& initialPath,
                            const QString& filters) override
    {
        openFileAsked << caption + QLatin1Char('|') + initialPath + QLatin1Char('|') + filters;
        return openFileAnswer;
    }
    QStringList openFileAsked;
    QString openFileAnswer;

private:
    bool m_answer;
    KQDesktopServices* m_previous = nullptr;
};

} // namespace kqtest
