#pragma once
// Makes the program's trace log a private file for one test and reads back what was written.

#include "core/appcontext.h"
#include "core/tracelog.h"
#include "platform/wintypes.h"

#include <QFile>
#include <QTemporaryDir>

#include <string>

class TraceCapture
{
public:
    TraceCapture()
    {
        m_path = m_dir.filePath(QStringLiteral("trace.txt"));
        m_log.Begin(m_path, kq::CREATE_ALWAYS);
        KQSetTraceLog(&m_log);
    }
    ~TraceCapture() { KQSetTraceLog(nullptr); }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    std::string Text() const
    {
        QFile f(m_path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll().toStdString();
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    KQTraceLog m_log;
};
