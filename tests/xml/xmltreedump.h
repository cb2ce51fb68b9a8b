#pragma once
// A compact picture of a parsed XML tree for the XML tests: elements as
// name[attributes](children), texts in quotes, integer attribute values marked with '#'.

#include "core/xml/xmldocument.h"

#include <QString>
#include <QStringDecoder>
#include <QStringList>

// UTF-8 text of a test case as it stands: a U+FEFF at its start stays (QString::fromUtf8 drops
// it as a byte-order mark).
inline QString XmlTestText(const char* utf8)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(utf8));
}

inline QString XmlDump(const KQXmlNode* node)
{
    switch (node->GetType()) {
    case KQXmlNode::kText:
        return QLatin1Char('\'') + node->GetText() + QLatin1Char('\'');
    case KQXmlNode::kComment:
        return QStringLiteral("#c(%1)").arg(node->GetText());
    case KQXmlNode::kProcessingInstruction:
        return QStringLiteral("#pi(%1)").arg(node->GetText());
    case KQXmlNode::kMarkup:
        return QStringLiteral("#m(%1)").arg(node->GetText());
    case KQXmlNode::kCData:
        return QStringLiteral("#cd(%1)").arg(node->GetText());
    case KQXmlNode::kElement:
        break;
    default:
        return QStringLiteral("?");
    }
    const auto* element = static_cast<const KQXmlElement*>(node);
    QString out = element->GetName();
    QStringList attributes;
    for (int i = 0; i < element->GetAttributeCount(); ++i) {
        const KQXmlAttribute* a = element->GetAttribute(i);
        attributes << a->GetName() + QLatin1Char('=') +
                          (a->GetValueKind() == 1 ? QStringLiteral("#") : QString()) +
                          a->GetValueText();
    }
    if (!attributes.isEmpty())
        out += QLatin1Char('[') + attributes.join(QLatin1Char(',')) + QLatin1Char(']');
    QStringList children;
    for (int i = 0; i < element->GetChildCount(); ++i)
        children << XmlDump(element->GetChild(i));
    if (!children.isEmpty())
        out += QLatin1Char('(') + children.join(QLatin1Char(' ')) + QLatin1Char(')');
    return out;
}

inline QString XmlDumpRoot(const KQXmlDocument& document)
{
    QStringList top;
    for (int i = 0; i < document.GetRoot()->GetChildCount(); ++i)
        top << XmlDump(document.GetRoot()->GetChild(i));
    return top.join(QLatin1Char(' '));
}
