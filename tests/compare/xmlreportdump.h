#pragma once
// The XML comparison report as the tests read it: parsed back with QXmlStreamReader into
// lines "path=text" for every element with text and "path@name=value" for every attribute,
// or an error text when the file does not parse.

#include <QFile>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

namespace kqtest {

struct XmlReportDump
{
    QStringList lines;
    QString error; // empty when the document parsed
    QString styleSheet;
    bool Has(const QString& line) const { return lines.contains(line); }
    int Count(const QString& line) const { return static_cast<int>(lines.count(line)); }
    // The lines that start so.
    QStringList With(const QString& prefix) const
    {
        QStringList out;
        for (const QString& l : lines)
            if (l.startsWith(prefix))
                out << l;
        return out;
    }
};

inline XmlReportDump DumpXmlReport(const QByteArray& bytes)
{
    XmlReportDump dump;
    QXmlStreamReader xml(bytes);
    QStringList path;
    QString text;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::ProcessingInstruction:
            if (xml.processingInstructionTarget() == QLatin1String("xml-stylesheet"))
                dump.styleSheet = xml.processingInstructionData().toString();
            break;
        case QXmlStreamReader::StartElement:
            path << xml.name().toString();
            text.clear();
            for (const QXmlStreamAttribute& a : xml.attributes())
                dump.lines << path.join(QLatin1Char('/')) + QLatin1Char('@') + a.name().toString() +
                                  QLatin1Char('=') + a.value().toString();
            break;
        case QXmlStreamReader::Characters:
            text += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            if (!text.isEmpty())
                dump.lines << path.join(QLatin1Char('/')) + QLatin1Char('=') + text;
            text.clear();
            path.removeLast();
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        dump.error = xml.errorString();
    return dump;
}

inline XmlReportDump DumpXmlReportFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        XmlReportDump dump;
        dump.error = QStringLiteral("cannot open ") + path;
        return dump;
    }
    return DumpXmlReport(file.readAll());
}

inline QByteArray ReadWhole(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace kqtest
