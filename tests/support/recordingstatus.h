#pragma once
// The main window's status bar as the code under test reaches it (core/statuspane.h): records
// the passing messages shown there, installed for the object's life.

#include "core/statuspane.h"

#include <QString>
#include <QStringList>

namespace kqtest {

class RecordingStatusMessages : public KQStatusPaneService
{
public:
    RecordingStatusMessages() : m_before(KQSetStatusPaneService(this)) {}
    ~RecordingStatusMessages() override { KQSetStatusPaneService(m_before); }
    RecordingStatusMessages(const RecordingStatusMessages&) = delete;
    RecordingStatusMessages& operator=(const RecordingStatusMessages&) = delete;

    QStringList shown;
    void SetPaneText(int, const QString&) override {}
    void SetPaneIcon(int, int) override {}
    int GetActiveSide() override { return 0; }
    void ShowMessage(const QString& text) override { shown << text; }

private:
    KQStatusPaneService* m_before;
};

} // namespace kqtest
