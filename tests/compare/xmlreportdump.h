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

// The values of the report's value and property elements in document order, read back as a reader of the
// report does: "NULL" for <value null="1"/>, else the text between single quotes with each
// <c u="XXXX"/> the character XXXX and each <c byte="XX"/> the byte XX (as the text of bytes
// keeps it, KQ_BYTE_ESCAPE_BASE + XX). A parse failure gives a last entry "error: ...".
inline QStringList ReportValues(const QByteArray& bytes)
{
    QStringList values;
    QXmlStreamReader xml(bytes);
    QString text;
    bool inValue = false;
    bool null = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (xml.name() == QLatin1String("value") || xml.name() == QLatin1String("property")) {
                inValue = true;
                null = xml.attributes().hasAttribute(QLatin1String("null"));
                text.clear();
            } else if (inValue && xml.name() == QLatin1String("c")) {
                const auto a = xml.attributes();
                if (a.hasAttribute(QLatin1String("byte")))
                    text += QChar(static_cast<char16_t>(
                        0xDC00 + a.value(QLatin1String("byte")).toUInt(nullptr, 16)));
                else {
                    const char32_t u = a.value(QLatin1String("u")).toUInt(nullptr, 16);
                    if (u <= 0xFFFF)
                        text += QChar(static_cast<char16_t>(u));
                    else
                        text += QString::fromUcs4(&u, 1);
                }
            }
            break;
        case QXmlStreamReader::Characters:
            if (inValue)
                text += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            if (inValue && xml.name() != QLatin1String("c")) {
                values << (null ? QStringLiteral("NULL") : QLatin1Char('\'') + text + QLatin1Char('\''));
                inValue = false;
            }
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        values << QStringLiteral("error: ") + xml.errorString();
    return values;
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
