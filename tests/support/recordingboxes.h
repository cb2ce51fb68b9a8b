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

// Records every text asked for and answers each box with its default button, as a user who
// presses Enter would.
class DefaultAnswerBoxes : public KQMessageBoxService
{
public:
    DefaultAnswerBoxes() { m_previous = KQSetMessageBoxService(this); }
    ~DefaultAnswerBoxes() override { KQSetMessageBoxService(m_previous); }
    DefaultAnswerBoxes(const DefaultAnswerBoxes&) = delete;
    DefaultAnswerBoxes& operator=(const DefaultAnswerBoxes&) = delete;
    int Show(QObject*, const QString&, const QString& text, unsigned, unsigned style) override
    {
        texts << text;
        return KQMessageBoxDefaultButton(style);
    }
    QStringList texts;

private:
    KQMessageBoxService* m_previous = nullptr;
};

} // namespace kqtest
