// The XML document's parse steps: elements, attributes, end tags, markup, comments, processing
// instructions and text, under the tokenizer of xmldocument.cpp.

#include "core/xml/xmldocument.h"

#include <memory>
#include <utility>

// ParseContent asks this when a start tag (atEndTag 0) or a non-matching end tag (atEndTag 1)
// turns up inside an open element, and at the end of input with an empty otherName. A non-zero
// answer closes the open element without its own end tag; 0 keeps the nesting strict.
int KQXmlDocument::ShouldCloseElement(const QString& parentName, const QString& otherName,
                                      int atEndTag)
{
    return 0;
}

// A non-zero answer discards only the start tag. What follows is then read as content of the
// element still open, and the dropped element's end tag reaches the mismatch check unless
// ShouldIgnoreEndTag accepts it.
int KQXmlDocument::ShouldDropElement(KQXmlElement* element, int isEmpty)
{
    return 0;
}

int KQXmlDocument::ShouldIgnoreEndTag(const QString& name)
{
    return 0;
}

// With a null parent the node is destroyed on return, because the parameter owns it.
void KQXmlDocument::AttachChild(KQXmlElement* parent, std::unique_ptr<KQXmlNode> node)
{
    if (parent)
        parent->AddChild(std::move(node));
}

// Reads the content of one element up to its end and calls itself for each nested element. Returns
// 1 when the element is closed, or when the tokens run out at depth 0, the root, which has no end
// tag. A 0 passes up through all levels and stops the parse; children still open at that point are
// destroyed, since they are attached only once complete.
int KQXmlDocument::ParseContent(KQXmlElement* element, int depth)
{
    // Each nesting level costs one recursive call, so this limit bounds the stack use.
    if (depth > kMaxDepth) {
        ReportError(106, QStringLiteral("Elements nested too deeply."));
        return 0;
    }
    for (;;) {
        SkipWhitespace();
        // Taken before the token is read, so that a tag or character can be handed back and read
        // again.
        const Position before = SavePosition();
        int kind = kTokenNone;
        if (!GetToken(&kind, 0))
            break;
        std::unique_ptr<KQXmlNode> node;
        switch (kind) {
        case kTokenProcessing:
            node = ParseProcessingInstruction(element);
            break;
        case kTokenMarkup:
            node = ParseMarkup(element);
            break;
        case kTokenCommentStart:
            node = ParseComment(element);
            break;
        case kTokenDoubleQuote:
        case kTokenSingleQuote:
        case kTokenEquals:
            // Quotes and equals signs mean nothing special between tags. Going back before the
            // token makes them part of the text.
            RestorePosition(before);
            node = ParseText(element);
            break;
        case kTokenOther:
            node = ParseText(element);
            break;
        case kTokenStartTag: {
            int isEmpty = 0;
            std::unique_ptr<KQXmlElement> child = ParseStartTag(element, &isEmpty);
            if (!child)
                return 0;
            if (ShouldDropElement(child.get(), isEmpty))
                continue;
            // The new start tag ends the open element. The child just read is thrown away and the
            // position goes back, so the caller's loop reads the same tag again and adds it as a
            // sibling. The root is exempt because it has no caller to take the tag over.
            if (depth > 0 && ShouldCloseElement(element->GetName(), child->GetName(), 0)) {
                RestorePosition(before);
                return 1;
            }
            if (!isEmpty && !ParseContent(child.get(), depth + 1))
                return 0;
            AttachChild(element, std::move(child));
            continue;
        }
        case kTokenEndTag: {
            KQXmlString name;
            if (!ParseEndTag(element, &name))
                return 0;
            // Asked before the depth and name checks, so an ignored end tag raises no error even
            // at the root.
            if (ShouldIgnoreEndTag(name.GetText()))
                continue;
            if (depth == 0) {
                ReportError(201, QStringLiteral("Unexpected end tag '%1'.").arg(name.GetText()));
                continue;
            }
            // Case is ignored here: Item is closed by ITEM.
            if (element->NameEquals(name.GetText(), 0))
                return 1;
            if (ShouldCloseElement(element->GetName(), name.GetText(), 1)) {
                // The end tag is taken to belong to an outer element, so it is put back for the
                // caller's loop to match against its own element.
                RestorePosition(before);
                return 1;
            }
            ReportError(107, QStringLiteral("Expecting end tag '%1'. Found end tag '%2' instead.")
                                 .arg(element->GetName(), name.GetText()));
            // Without the stop flag the wrong end tag is skipped and the element stays open:
            // inside a, a stray end tag b is reported and the following end tag a still closes it.
            if (m_stopOnEndTagMismatch)
                return 0;
            continue;
        }
        default:
            ReportError(106, QStringLiteral("Unexpected token."));
            return 0;
        }
        // A null node means the parse step failed, which ends the whole parse.
        if (!node)
            return 0;
        if (node->GetType() == KQXmlNode::kText)
            AttachText(element, std::move(node));
        else
            AttachChild(element, std::move(node));
    }
    if (depth == 0)
        return 1;
    // Input ended inside an open element. The empty name tells the hook that no tag caused the
    // question.
    if (ShouldCloseElement(element->GetName(), QString(), 1))
        return 1;
    ReportError(107, QStringLiteral("Missing end tag '%1'.").arg(element->GetName()));
    return 0;
}

// Drops empty text and joins text to a preceding text node, so neighbouring runs become one node.
// Such runs arise when a tag between them was skipped: "one", a stray end tag and " two" give
// "onetwo", as ParseText has already trimmed the ends.
void KQXmlDocument::AttachText(KQXmlElement* element, std::unique_ptr<KQXmlNode> node)
{
    if (node->GetText().isEmpty())
        return;
    const int count = element->GetChildCount();
    KQXmlNode* last = count > 0 ? element->GetChild(count - 1) : nullptr;
    if (last && last->GetType() == KQXmlNode::kText)
        last->SetName(last->GetText() + node->GetText());
    else
        AttachChild(element, std::move(node));
}

// Returns the element unattached, with its attributes filled in; the caller attaches it after
// reading its content. isEmpty is written only on success.
std::unique_ptr<KQXmlElement> KQXmlDocument::ParseStartTag(KQXmlElement* parent, int* isEmpty)
{
    int kind = kTokenNone;
    if (!GetToken(&kind, 0)) {
        ReportError(102, QStringLiteral("Unexpected end of buffer while searching for tag name."));
        return nullptr;
    }
    if (kind != kTokenOther) {
        ReportError(106, QStringLiteral("Expecting tag name - none found."));
        return nullptr;
    }
    KQXmlString name;
    if (!ParseName(&name))
        return nullptr;
    auto element = std::make_unique<KQXmlElement>(parent, name.GetText());
    if (!ParseAttributes(element.get()))
        return nullptr;
    // ParseAttributes returns 1 whatever ended the list, even the end of input, so the closing
    // bracket has to be checked here.
    if (m_lastToken == kTokenClose) {
        *isEmpty = 0;
    } else if (m_lastToken == kTokenEmptyClose) {
        *isEmpty = 1;
    } else {
        ReportError(
            110,
            QStringLiteral("Closing bracket for start tag '%1' not found.").arg(name.GetText()));
        return nullptr;
    }
    return element;
}

int KQXmlDocument::ParseAttributes(KQXmlElement* element)
{
    for (;;) {
        int kind = kTokenNone;
        if (!GetToken(&kind, 1) || kind != kTokenOther)
            return 1;
        auto attribute = std::make_unique<KQXmlAttribute>();
        KQXmlString name;
        if (!ParseName(&name))
            return 0;
        attribute->SetName(name.GetText());
        const auto unexpected = [&] {
            return QStringLiteral("Unexpected token while parsing attribute (element %1, name %2).")
                .arg(element->GetName(), name.GetText());
        };
        if (!GetToken(&kind, 1)) {
            ReportError(104, QStringLiteral("Error while parsing attribute (element %1, name %2).")
                                 .arg(element->GetName(), name.GetText()));
            return 0;
        }
        if (kind != kTokenEquals) {
            ReportError(106, unexpected());
            return 0;
        }
        // Maps a failed read to kTokenNone, so that it ends in the unexpected-token branch below.
        if (!GetToken(&kind, 1))
            kind = kTokenNone;
        if (kind == kTokenDoubleQuote || kind == kTokenSingleQuote) {
            KQXmlString value;
            if (!ParseQuotedString(&value, kind == kTokenDoubleQuote ? u'"' : u'\''))
                return 0;
            attribute->SetValue(value.GetText());
        } else if (kind == kTokenOther) {
            // An unquoted value must be an integer and is stored as one: width=5 gives GetIntValue
            // 5, while a quoted "5" is a string whose GetIntValue is 0.
            int value = 0;
            if (!ParseInteger(&value))
                return 0;
            attribute->SetIntValue(value);
        } else {
            ReportError(106, unexpected());
            return 0;
        }
        // Attached only when name and value are both complete. Repeated names are all kept, and
        // FindAttribute returns the first.
        element->AddAttribute(std::move(attribute));
    }
}

// Reads the name and closing bracket but does not compare the name; ParseContent does that. A
// malformed end tag returns 0 and ends the parse, whereas a mere mismatch may be skipped.
int KQXmlDocument::ParseEndTag(KQXmlElement* element, KQXmlString* name)
{
    int kind = kTokenNone;
    if (!GetToken(&kind, 0)) {
        ReportError(104, QStringLiteral("Unexpected end of buffer while parsing endtag."));
        return 0;
    }
    if (kind != kTokenOther) {
        ReportError(106, QStringLiteral("Missing end tag name."));
        return 0;
    }
    if (!ParseName(name))
        return 0;
    if (!GetToken(&kind, 0) || kind != kTokenClose) {
        ReportError(
            104,
            QStringLiteral("Missing end bracket while parsing end tag '%1'.").arg(name->GetText()));
        return 0;
    }
    return 1;
}

std::unique_ptr<KQXmlNode> KQXmlDocument::ParseProcessingInstruction(KQXmlElement* parent)
{
    QString text;
    if (!CollectUntil(QStringLiteral("?>"), &text)) {
        ReportError(
            102, QStringLiteral("Unexpected end of buffer while parsing processing instruction."));
        return nullptr;
    }
    return std::make_unique<KQXmlNode>(parent, KQXmlNode::kProcessingInstruction, text);
}

std::unique_ptr<KQXmlNode> KQXmlDocument::ParseComment(KQXmlElement* parent)
{
    QString text;
    if (!CollectUntil(QStringLiteral("-->"), &text)) {
        ReportError(102, QStringLiteral("Unexpected end of buffer while parsing comment."));
        return nullptr;
    }
    return std::make_unique<KQXmlNode>(parent, KQXmlNode::kComment, text);
}

// Reads up to and including the ']' that ends the subset and passes each declaration to
// DeclareEntity. Characters between declarations are skipped. Returns 0 if the input ends first.
int KQXmlDocument::ParseDoctypeSubset()
{
    while (!AtEnd()) {
        const QChar c = ReadChar(false);
        if (c == u']')
            return 1;
        if (c != u'<')
            continue;
        QString declaration;
        if (!CollectUntil(QStringLiteral(">"), &declaration))
            return 0;
        DeclareEntity(declaration);
    }
    return 0;
}

std::unique_ptr<KQXmlNode> KQXmlDocument::ParseMarkup(KQXmlElement* parent)
{
    // Looks ahead without moving the cursor. The length test comes first so that the comparison
    // stays within m_end, and case matters.
    const auto next = [this](QLatin1String word) {
        return m_cursor + word.size() <= m_end &&
               QStringView(m_text).mid(m_cursor, word.size()) == word;
    };
    if (next(QLatin1String("[CDATA["))) {
        // Steps over the 7 characters of "[CDATA[", which the look-ahead left unread.
        ReadChars(7, false);
        QString text;
        if (!CollectUntil(QStringLiteral("]]>"), &text)) {
            ReportError(102, QStringLiteral("Unexpected end of buffer while CDATA."));
            return nullptr;
        }
        return std::make_unique<KQXmlNode>(parent, KQXmlNode::kCData, text);
    }
    if (next(QLatin1String("DOCTYPE"))) {
        QString text;
        for (;;) {
            if (AtEnd()) {
                ReportError(
                    102, QStringLiteral("Unexpected end of buffer while parsing DOCTYPE entry."));
                return nullptr;
            }
            const QChar c = ReadChar(false);
            if (c == u'>')
                break;
            // A '>' inside the subset ends a declaration, not the DOCTYPE, so the subset is read
            // separately before the search for the final '>' goes on.
            if (c == u'[') {
                if (!ParseDoctypeSubset()) {
                    ReportError(102, QStringLiteral(
                                         "Unexpected end of buffer while parsing DOCTYPE entry."));
                    return nullptr;
                }
                text.append(u']');
                continue;
            }
            text.append(c);
        }
        return std::make_unique<KQXmlNode>(parent, KQXmlNode::kMarkup, text);
    }
    QString text;
    if (!CollectUntil(QStringLiteral(">"), &text)) {
        ReportError(102, QStringLiteral("Unexpected end of buffer while parsing markup."));
        return nullptr;
    }
    return std::make_unique<KQXmlNode>(parent, KQXmlNode::kMarkup, text);
}

// Fast path for text that can be copied in one piece. It scans m_text up to the next '<' and
// returns false on an '&' or on a CR inside the kept part. Cursor, line and column change only
// after those checks, so after a false ParseText can start again from the same place.
bool KQXmlDocument::ParsePlainText(QString* kept)
{
    if (!m_haveText)
        return false;
    const QChar* data = m_text.constData();
    qsizetype end = m_cursor;
    qsizetype keptStart = -1;
    qsizetype keptEnd = m_cursor;
    qsizetype lastLine = -1;
    int lines = 0;
    qsizetype lastCr = -1;
    for (; end < m_end; ++end) {
        const char16_t u = data[end].unicode();
        if (u == '<')
            break;
        if (u == '&')
            return false;
        if (u == '\r') {
            // CR LF and CR are one line end each.
            lastCr = end;
            if (end + 1 < m_end && data[end + 1] == u'\n')
                ++end;
            ++lines;
            lastLine = end;
        } else if (u == '\n') {
            ++lines;
            lastLine = end;
        } else if (!KQXmlIsSpace(QChar(u))) {
            if (keptStart < 0)
                keptStart = end;
            // One past the last non-space character, so inner spaces stay and trailing ones fall
            // away. With the cursor at 10 on "ab c" and a space after it, the kept range is 10 to
            // 14, four characters.
            keptEnd = end + 1;
        }
    }
    // A CR inside the kept text is read as LF: the text is read character by character then.
    if (keptStart >= 0 && lastCr > keptStart && std::find(data + keptStart, data + keptEnd,
                                                          QChar(u'\r')) != data + keptEnd)
        return false;
    // The position as reading the characters one by one leaves it.
    if (lines > 0) {
        m_line += lines;
        // Counts the characters after the last line end: with an LF at 15 and '<' at 16 the column
        // is 16 - 15 - 1 = 0.
        m_column = static_cast<int>(end - lastLine - 1);
    } else {
        m_column += static_cast<int>(end - m_cursor);
    }
    m_cursor = end;
    *kept = keptStart < 0 ? QStringLiteral("") : m_text.mid(keptStart, keptEnd - keptStart);
    return true;
}

// Tries ParsePlainText first and otherwise reads character by character, replacing references. Bad
// references are reported but stay in the text as written; null is returned only when the
// expansion limit is passed. The node may hold empty text, which AttachText discards.
std::unique_ptr<KQXmlNode> KQXmlDocument::ParseText(KQXmlElement* parent)
{
    QString plain;
    if (ParsePlainText(&plain))
        return std::make_unique<KQXmlNode>(parent, KQXmlNode::kText, plain);
    // White space that stands in the file at either end is dropped; everything else, the
    // replacements of references included, is kept.
    QString text;
    // These are offsets into text, not into the input, since replacements change the length. For
    // "a", a space, a reference that yields a space and one more space, keptEnd is 3: the
    // referenced space stays and the last one is cut.
    qsizetype keptStart = -1;
    qsizetype keptEnd = 0;
    const auto keep = [&](qsizetype from) {
        if (keptStart < 0)
            keptStart = from;
        keptEnd = text.size();
    };
    while (!AtEnd() && PeekChar() != u'<') {
        const QChar c = ReadChar(false);
        const qsizetype at = text.size();
        if (c != u'&') {
            text.append(c);
            if (!KQXmlIsSpace(c))
                keep(at);
            continue;
        }
        QString name;
        // A bare '&' followed by a space gives an empty name; the missing ';' is then reported and
        // the '&' kept as text.
        while (!AtEnd()) {
            const QChar n = PeekChar();
            if (n == u';' || n == u'<' || KQXmlIsSpace(n))
                break;
            name.append(ReadChar(false));
        }
        if (PeekChar() != u';') {
            ReportError(108, QStringLiteral("Missing ';' on character entity '&%1'.").arg(name));
            text.append(u'&').append(name);
            keep(at);
            continue;
        }
        ReadChar(false);
        const std::optional<QString> replacement = ResolveEntity(name);
        if (!replacement) {
            ReportError(108, QStringLiteral("Bad character entity '&%1;' encountered.").arg(name));
            text.append(u'&').append(name).append(u';');
            keep(at);
            continue;
        }
        // The total is a member that is not reset here, so it adds up over text runs and many
        // small references count as much as one large one. The check comes before the append, so
        // the replacement that passes the limit is never added.
        m_expanded += replacement->size();
        if (m_expanded > ExpansionLimit(m_end)) {
            ReportError(111, QStringLiteral("Entity references expand to more than %1 characters.")
                                 .arg(ExpansionLimit(m_end)));
            return nullptr;
        }
        text.append(*replacement);
        // An empty replacement must not extend the kept range: after "a" and a space it would move
        // keptEnd from 1 to 2 and save a trailing space that should be dropped.
        if (!replacement->isEmpty())
            keep(at);
    }
    const QString kept =
        keptStart < 0 ? QStringLiteral("") : text.mid(keptStart, keptEnd - keptStart);
    return std::make_unique<KQXmlNode>(parent, KQXmlNode::kText, kept);
}
