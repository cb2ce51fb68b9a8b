// The XML reader and writer on any bytes, as a file would hold them: the parse never crashes,
// and a document that parses is written back to bytes that parse into the same tree.

#include "core/xml/xmldocument.h"
#include "fuzzcheck.h"

#include <QBuffer>

namespace {

// Empty when the two trees are the same node for node (kinds, names, texts, attributes with
// their value kinds); otherwise where they first differ.
QString Difference(const KQXmlNode* a, const KQXmlNode* b, const QString& path)
{
    // Type comes first because the casts further down rest on it: past this check both nodes are
    // of one kind, so testing a alone is enough.
    if (a->GetType() != b->GetType())
        return path + QStringLiteral(": type %1 against %2").arg(a->GetType()).arg(b->GetType());
    if (a->GetName() != b->GetName())
        return path + QStringLiteral(": '%1' against '%2'").arg(a->GetName(), b->GetName());
    // Nodes of other kinds are finished once type and name agree; only elements go on to
    // attributes and children.
    if (a->GetType() != KQXmlNode::kElement)
        return QString();
    const auto* ea = static_cast<const KQXmlElement*>(a);
    const auto* eb = static_cast<const KQXmlElement*>(b);
    if (ea->GetAttributeCount() != eb->GetAttributeCount())
        return path + QStringLiteral(": %1 attributes against %2")
                          .arg(ea->GetAttributeCount())
                          .arg(eb->GetAttributeCount());
    // Equal counts were established above, so i is valid for both elements. Attributes are matched
    // by position, so the same set in another order counts as a difference.
    for (int i = 0; i < ea->GetAttributeCount(); ++i) {
        const KQXmlAttribute* x = ea->GetAttribute(i);
        const KQXmlAttribute* y = eb->GetAttribute(i);
        if (x->GetName() != y->GetName() || x->GetValueKind() != y->GetValueKind() ||
            x->GetValueText() != y->GetValueText())
            return path + QStringLiteral(": attribute %1='%2' (%3) against %4='%5' (%6)")
                              .arg(x->GetName(), x->GetValueText())
                              .arg(x->GetValueKind())
                              .arg(y->GetName(), y->GetValueText())
                              .arg(y->GetValueKind());
    }
    if (ea->GetChildCount() != eb->GetChildCount())
        return path + QStringLiteral(": %1 children against %2")
                          .arg(ea->GetChildCount())
                          .arg(eb->GetChildCount());
    // Depth first, stopping at the first mismatch. Each level appends its zero-based index: from
    // an empty path, the first child of the root's second child is reported as "/1/0".
    for (int i = 0; i < ea->GetChildCount(); ++i) {
        const QString d = Difference(ea->GetChild(i), eb->GetChild(i),
                                     path + QLatin1Char('/') + QString::number(i));
        if (!d.isEmpty())
            return d;
    }
    return QString();
}

// Writes the root's children one after another, not the root itself; a root without children gives
// empty bytes.
QByteArray Written(KQXmlDocument& document)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const KQXmlElement* root = document.GetRoot();
    for (int i = 0; i < root->GetChildCount(); ++i)
        KQ_FUZZ_CHECK(document.WriteNode(buffer, root->GetChild(i), 0) == 1,
                      QStringLiteral("top-level node %1 was not written").arg(i));
    return buffer.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    KQXmlDocument first;
    // Input that does not parse is no finding; the round trip is demanded only of documents the
    // reader accepted.
    if (first.ParseBuffer(KQXmlDecodeFileBytes(KQFuzzBytes(data, size))) != 1)
        return 0;
    // The written bytes go through the same decoding step as the input did, so encoding is part of
    // the round trip.
    const QByteArray bytes = Written(first);
    KQXmlDocument second;
    KQ_FUZZ_CHECK(second.ParseBuffer(KQXmlDecodeFileBytes(bytes)) == 1,
                  second.GetErrorDescription() + QStringLiteral("\nwritten:\n") +
                      QString::fromUtf8(bytes));
    const QString difference = Difference(first.GetRoot(), second.GetRoot(), QString());
    KQ_FUZZ_CHECK(difference.isEmpty(),
                  difference + QStringLiteral("\nwritten:\n") + QString::fromUtf8(bytes));
    // The error state is checked apart from ParseBuffer's result: a return of 1 with an error
    // still recorded also fails.
    KQ_FUZZ_CHECK(!second.HasError(), second.GetErrorDescription());
    return 0;
}
