#pragma once
// A message box service for tests: records every caption and text asked for and answers OK.
// Installed for its lifetime, the service before it put back after.

#include "platform/messagebox.h"
#include "platform/wintypes.h"

#include <QString>
#include <QStringList>

namespace kqtest {

class RecordingBoxes : public KQMessageBoxService
{
public:
    RecordingBoxes() { m_previous = KQSetMessageBoxService(this); }
    ~RecordingBoxes() override { KQSetMessageBoxService(m_previous); }
    RecordingBoxes(const RecordingBoxes&) = delete;
    RecordingBoxes& operator=(const RecordingBoxes&) = delete;
    int Show(QObject*, const QString& caption, const QString& text, unsigned, unsigned) override
    {
        captions << caption;
        texts << text;
        return kq::IDOK;
    }
    QStringList captions;
    QStringList texts;

private:
    KQMessageBoxService* m_previous = nullptr;
};

} // namespace kqtest
