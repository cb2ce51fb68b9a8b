/*
 * Turns XML text into a tree of nodes below m_root and writes such a tree back to a file. LoadFile
 * reads and decodes a file and passes the text to ParseBuffer, which resets the state, lets
 * ParseContent build the tree and then releases the text. The parse steps share one cursor with
 * its line and column; a step that looks ahead saves the position and restores it when the
 * characters are not its own. ReportError keeps the first error until Clear. Saving runs from
 * SaveChildren through WriteNode, which picks a writer by node type, and WriteElement comes back
 * to WriteNode for its children. The writers answer 0 both for a failed write and for a node with
 * nothing to write, so m_writeFailed tells the two apart.
 */
#include "core/xml/xmldocument.h"

#include "core/filereader.h"
#include "core/filesaver.h"

#include <QFile>
#include <QIODevice>
#include <QStringDecoder>

#include <algorithm>
#include <utility>

namespace {

// Windows-1252 characters 0x80..0x9F; the five unassigned bytes keep their C1 code.
// clang-format off
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
// clang-format on

QString decodeCp1252(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // Bytes 0x80..0x9F go through the table (0x80 gives U+20AC); the others equal their own
        // code point. Each byte gives one character, so this decoding cannot fail and suits as the
        // fallback.
        out.append(b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(b));
    }
    return out;
}

// Names: ASCII letters, digits, '-', ':' and '_', beginning with a letter, '_' or ':' (XML 1.0
// lets no name begin with a digit or '-').
bool isNameStartChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == ':' || u == '_';
}

bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return isNameStartChar(c) || (u >= '0' && u <= '9') || u == '-';
}

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int d = -1;
    if (u >= '0' && u <= '9')
        d = u - '0';
    else if (u >= 'a' && u <= 'f')
        d = u - 'a' + 10;
    else if (u >= 'A' && u <= 'F')
        d = u - 'A' + 10;
    // The comparison also refuses hex letters in a decimal reference: 'a' gives 10, which is not
    // below 10. An unknown character still holds -1 here and comes back as -1.
    return d < base ? d : -1;
}

// "#65", "#x41": the character, or nothing for a malformed reference or a code point that is
// not a character (0, surrogates, beyond U+10FFFF).
std::optional<QString> characterReference(const QString& name)
{
    // Callers pass names that begin with '#', which is dropped here without a check.
    QStringView digits = QStringView(name).mid(1);
    int base = 10;
    // An upper-case X is taken too, although XML itself allows just the lower-case one.
    if (!digits.isEmpty() && (digits.front() == u'x' || digits.front() == u'X')) {
        base = 16;
        digits = digits.mid(1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    char32_t value = 0;
    for (const QChar c : digits) {
        const int d = digitValue(c, base);
        if (d < 0)
            return std::nullopt;
        // "#x41" runs 4, then 4 * 16 + 1 = 65, which is 'A'. Testing the bound after each digit
        // keeps the value from overflowing, however many digits follow: the largest product is
        // 0x10FFFF * 16 + 15, well within 32 bits.
        value = value * static_cast<char32_t>(base) + static_cast<char32_t>(d);
        if (value > 0x10FFFF)
            return std::nullopt;
    }
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    // Not QString::fromUcs4, which drops a leading U+FEFF as a byte-order mark.
    if (QChar::requiresSurrogates(value)) {
        // Code points above U+FFFF need two UTF-16 units: U+1F600 becomes D83D DE00.
        const QChar pair[2] = {QChar(QChar::highSurrogate(value)),
                               QChar(QChar::lowSurrogate(value))};
        return QString(pair, 2);
    }
    return QString(QChar(static_cast<char16_t>(value)));
}

// The five entities every XML reader knows, with the character each stands for.
struct PredefinedEntity
{
    const char* name;
    char16_t character;
};
constexpr PredefinedEntity kPredefined[] = {
    {"gt", '>'}, {"lt", '<'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'},
};

QString numericReference(QChar c)
{
    // Works on one UTF-16 unit, so it must not be given half of a surrogate pair:
    // characterReference would refuse the result. The writers here pass it white space and U+FEFF.
    return QStringLiteral("&#%1;").arg(c.unicode());
}

} // namespace

QString KQXmlDecodeFileBytes(const QByteArray& bytes)
{
    QByteArrayView data(bytes);
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    // Stateless makes a sequence cut off at the end of the data count as an error instead of being
    // held back for a next call.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(data);
    // One invalid sequence has the whole file read again as Windows-1252; the two encodings are
    // not mixed within a text. A byte 0xE9 followed by an ASCII letter, for example, is invalid
    // UTF-8 and then comes out as U+00E9.
    if (utf8.hasError())
        text = decodeCp1252(data);
    // ParseBuffer turns a null text away before doing anything, so an empty file has to arrive
    // there as an empty text that is not null.
    if (text.isNull())
        text = QStringLiteral("");
    return text;
}

// Either pointer may be null when the caller does not need that result. The text is set on success
// and the error on failure; the other one keeps what it held.
int KQXmlReadFile(const QString& path, QString* text, QString* error)
{
    // A workspace or a custom schema may have come from elsewhere: a pipe or a device in its
    // place is refused before it is opened, and no document is read past the bound.
    QByteArray bytes;
    QString why;
    if (!KQReadRegularFile(path, kMaxXmlFileBytes, &bytes, &why)) {
        if (error)
            *error = why;
        return 0;
    }
    if (text)
        *text = KQXmlDecodeFileBytes(bytes);
    return 1;
}

KQXmlDocument::KQXmlDocument()
{
    ResetEntities();
}

void KQXmlDocument::ResetEntities()
{
    // Emptying the table first drops what the DOCTYPE of the previous document declared, so one
    // document's entities do not reach the next.
    m_entities.RemoveAll();
    for (const auto& e : kPredefined)
        m_entities.SetAt(QLatin1String(e.name), QString(QChar(e.character)));
}

KQXmlDocument::~KQXmlDocument()
{
    // Not virtual dispatch: a derived document is gone by now.
    KQXmlDocument::Clear();
}

void KQXmlDocument::Clear()
{
    // m_entities and m_expanded are left as they are; ParseBuffer resets both itself.
    m_lastToken = kTokenNone;
    m_root.DeleteChildren();
    m_root.DeleteAttributes();
    m_text = QString();
    m_names.clear();
    m_haveText = false;
    m_cursor = 0;
    m_end = 0;
    m_line = 0;
    m_column = 0;
    m_hasError = false;
    m_errorCode = 0;
    m_errorMessage.clear();
    m_errorLine = 0;
    m_errorColumn = 0;
}

QString KQXmlDocument::GetErrorText(int code) const
{
    // clang-format off
    switch (code) {
    case 101: return QStringLiteral("NULL buffer passed in");
    case 102: return QStringLiteral("Unexpected end of buffer");
    case 103: return QStringLiteral("Out of memory");
    case 104: return QStringLiteral("Unable to retrieve a token");
    case 105: return QStringLiteral("Illegal characters encountered in token");
    case 106: return QStringLiteral("Unexpected token type");
    case 107: return QStringLiteral("Missing end tag");
    case 108: return QStringLiteral("Bad entity string");
    case 109: return QStringLiteral("Bad integer value");
    case 110: return QStringLiteral("Missing end bracket in tag");
    case 111: return QStringLiteral("Entity expansion too large");
    case 201: return QStringLiteral("Unexpected end tag");
    default: return QStringLiteral("Unknown Error");
    }
    // clang-format on
}

QString KQXmlDocument::GetErrorDescription() const
{
    if (!m_hasError)
        return QString();
    // Code 0 comes from LoadFile, where no text was parsed: there is no position to name, so the
    // message stands alone.
    if (m_errorCode == 0)
        return m_errorMessage;
    // The message is put in last because arg looks for place markers in the whole string so far: a
    // "%1" inside a message inserted earlier would be filled by the next argument.
    return QStringLiteral("error %1 at line %2, column %3: %4")
        .arg(m_errorCode)
        .arg(m_errorLine)
        .arg(m_errorColumn)
        .arg(m_errorMessage);
}

int KQXmlDocument::ParseBuffer(const QString& text)
{
    // Returns before Clear, so the tree and the error of the previous parse stay.
    if (text.isNull())
        return 0;
    // Has to come before the text is stored, since Clear empties m_text and m_haveText as well.
    Clear();
    ResetEntities();
    m_text = text;
    m_haveText = true;
    // ReadChar answers NUL for "no more characters", so no NUL may stand before m_end. A text of
    // 'a', 'b', NUL, 'c' gets m_end = 2.
    m_end = m_text.indexOf(QChar(0));
    if (m_end < 0)
        m_end = m_text.size();
    m_expanded = 0;
    OnParseBegin();
    const int result = ParseContent(&m_root, 0);
    OnParseEnd();
    // The text is released whether the parse succeeded or not. The error members hold their own
    // copy of the position, so they stay usable.
    m_text = QString();
    m_names.clear();
    m_haveText = false;
    m_cursor = m_end = 0;
    return result;
}

int KQXmlDocument::LoadFile(const QString& path)
{
    // Clearing before the read keeps a failed load from leaving the previous document in place.
    // ParseBuffer clears once more, which does no harm.
    Clear();
    QString text;
    QString error;
    if (!KQXmlReadFile(path, &text, &error)) {
        // Set directly and not through ReportError, so OnError is not called for a file that
        // cannot be read, and the error's line and column stay 0.
        m_hasError = true;
        m_errorCode = 0;
        m_errorMessage = QStringLiteral("cannot read the file: %1").arg(error);
        return 0;
    }
    return ParseBuffer(text);
}

int KQXmlDocument::OnParseBegin()
{
    // Clear has left line and column at 0. An override that does not call this method has to set
    // them to 1 itself, or error positions on the first line shift.
    m_cursor = 0;
    m_line = 1;
    m_column = 1;
    m_root.SetName(QStringLiteral("[Root]"));
    m_root.SetParent(nullptr);
    return 1;
}

int KQXmlDocument::OnParseEnd()
{
    return 1;
}

int KQXmlDocument::OnError(int code, const QString& message, int line, int column)
{
    return 0;
}

void KQXmlDocument::ReportError(int code, const QString& message)
{
    // Later errors often follow from the first, so the first one is kept, while OnError hears of
    // each. The position is that of the cursor at the call: report before restoring a saved
    // position.
    if (!m_hasError) {
        m_hasError = true;
        m_errorCode = code;
        m_errorMessage = message;
        m_errorLine = m_line;
        m_errorColumn = m_column;
    }
    OnError(code, message, m_line, m_column);
}

// --- tokenizer ------------------------------------------------------------------------------

QChar KQXmlDocument::ReadChar(bool report)
{
    if (!m_haveText) {
        if (report)
            ReportError(101, QStringLiteral("NULL buffer supplied."));
        return QChar();
    }
    if (m_cursor >= m_end) {
        // Code that looks ahead passes report as false, since running out of text there need not
        // be an error of the document.
        if (report)
            ReportError(102, QStringLiteral("Unexpected end of buffer."));
        return QChar();
    }
    return NextChar();
}

QChar KQXmlDocument::ReadChars(int count, bool report)
{
    QChar last;
    for (int i = 0; i < count; ++i) {
        last = ReadChar(report);
        // When the text ends early the answer is NUL and not the last real character, so a caller
        // can tell a short read.
        if (last.isNull())
            break;
    }
    return last;
}

void KQXmlDocument::RestorePosition(const Position& p)
{
    // Line and column go back together with the cursor; otherwise characters read a second time
    // would be counted twice in error positions.
    m_cursor = p.cursor;
    m_line = p.line;
    m_column = p.column;
}

int KQXmlDocument::SkipWhitespace()
{
    while (!AtEnd() && KQXmlIsSpace(m_text.at(m_cursor)))
        NextChar();
    return AtEnd() ? 0 : 1;
}

int KQXmlDocument::GetToken(int* kind, int report)
{
    // Set before anything is read, so at the end of the text both m_lastToken and kind say
    // kTokenNone and not the previous token.
    m_lastToken = kTokenNone;
    if (kind)
        *kind = kTokenNone;
    if (!SkipWhitespace())
        return 0;
    // Taken after the white space: a token that is given back still leaves that white space
    // skipped.
    const Position start = SavePosition();
    // Not at the end (SkipWhitespace said so), and the text ends before its first NUL.
    const QChar c = NextChar();
    int k = kTokenOther;
    switch (c.unicode()) {
    case '<': {
        const Position afterLess = SavePosition();
        const QChar next = ReadChar(false);
        if (next == u'?') {
            k = kTokenProcessing;
        } else if (next == u'/') {
            k = kTokenEndTag;
        } else if (next == u'!') {
            const Position afterBang = SavePosition();
            const QChar a = ReadChar(false);
            const QChar b = ReadChar(false);
            if (a == u'-' && b == u'-') {
                k = kTokenCommentStart;
            } else {
                // Both characters looked at go back, so in a DOCTYPE the cursor stands on the 'D'
                // again.
                RestorePosition(afterBang);
                k = kTokenMarkup;
            }
        } else {
            // Gives back the character after the bracket, which is the first one of the element's
            // name, for ParseName to read.
            RestorePosition(afterLess);
            k = kTokenStartTag;
        }
        break;
    }
    case '>':
        k = kTokenClose;
        break;
    case '/':
        if (PeekChar() == u'>') {
            ReadChar(false);
            k = kTokenEmptyClose;
        } else {
            // A slash without '>' is no token of its own: k stays kTokenOther and the slash is
            // read again by whoever takes the text.
            RestorePosition(start);
        }
        break;
    case '=':
        k = kTokenEquals;
        break;
    case '"':
        k = kTokenDoubleQuote;
        break;
    case '\'':
        k = kTokenSingleQuote;
        break;
    case '-': {
        // Needs all three characters of the comment end. In "-5" the '-' is given back, so
        // ParseInteger still finds the sign.
        const QChar a = ReadChar(false);
        const QChar b = ReadChar(false);
        if (a == u'-' && b == u'>')
            k = kTokenCommentEnd;
        else
            RestorePosition(start);
        break;
    }
    default:
        RestorePosition(start);
        break;
    }
    m_lastToken = k;
    if (kind)
        *kind = k;
    return 1;
}

int KQXmlDocument::ParseName(KQXmlString* out)
{
    out->Empty();
    const qsizetype start = m_cursor;
    for (;;) {
        if (AtEnd()) {
            ReportError(102, QStringLiteral("Unexpected end of buffer while name."));
            out->Empty();
            return 0;
        }
        const QChar c = PeekChar();
        const bool delimiter = c == u'>' || c == u'/' || c == u'=' || KQXmlIsSpace(c);
        const bool first = m_cursor == start;
        if (delimiter && !first) {
            // The delimiter stays unread for the next token: "item id=5" gives "item" with the
            // cursor on the blank.
            out->Assign(NameAt(start));
            return 1;
        }
        // Every character read is part of the name until one is refused; none is a line end
        // (those are white space, so delimiters).
        if (!delimiter)
            NextChar();
        // A delimiter in first place fails here too, as it is no start character, so an empty name
        // is error 105. Any other refused character has already been read when the error is
        // reported. "a1" passes, "1a" fails at the '1'.
        if (first ? !isNameStartChar(c) : !isNameChar(c)) {
            ReportError(
                105,
                QStringLiteral("Illegal character (%1) encountered while parsing name.").arg(c));
            out->Empty();
            return 0;
        }
    }
}

QString KQXmlDocument::NameAt(qsizetype from)
{
    // Comparing a view means a name met before needs no new text. The limit of 32 kept names also
    // bounds this search, which runs for each name read.
    const QStringView name = QStringView(m_text).mid(from, m_cursor - from);
    for (const QString& known : m_names) {
        if (known == name)
            return known;
    }
    QString made = name.toString();
    // A file of many different names keeps the first few shared and reads the rest as they come.
    if (m_names.size() < 32)
        m_names.push_back(made);
    return made;
}

int KQXmlDocument::ParseInteger(int* value)
{
    *value = 0;
    QString digits;
    bool negative = false;
    bool first = true;
    for (;;) {
        if (AtEnd()) {
            // An integer that runs into the end of the text is an error even if it has digits,
            // because its tag cannot be complete.
            ReportError(102, QStringLiteral("Unexpected end of buffer while parsing integer."));
            return 0;
        }
        const QChar c = PeekChar();
        // A sign counts in first place only: "-12-3" stops at the second '-', which stays unread,
        // and gives -12.
        if (first && (c == u'-' || c == u'+')) {
            negative = c == u'-';
        } else if (c >= u'0' && c <= u'9') {
            digits.append(c);
        } else {
            break;
        }
        first = false;
        ReadChar(false);
    }
    bool ok = false;
    // Converts the digits without their sign and negates afterwards. No digits at all, or more
    // than an int can hold, give the value 0, and the answer is still 1.
    const int magnitude = digits.toInt(&ok);
    *value = ok ? (negative ? -magnitude : magnitude) : 0;
    return 1;
}

std::optional<QString> KQXmlDocument::ReadValueReference()
{
    const Position start = SavePosition();
    QString name;
    // The length limit keeps an ampersand without a semicolon from scanning the rest of a long
    // value.
    while (!AtEnd() && name.size() <= 32) {
        const QChar c = ReadChar(false);
        if (c == u';') {
            std::optional<QString> replacement;
            if (name.startsWith(u'#')) {
                replacement = characterReference(name);
            } else {
                // Looks at the predefined names alone, in any case, and not at m_entities: a name
                // declared by a DOCTYPE is no valid reference here and stays in the value as
                // written.
                for (const auto& e : kPredefined) {
                    if (name.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0)
                        replacement = QString(QChar(e.character));
                }
            }
            if (replacement)
                return replacement;
            break;
        }
        if (c == u'&' || c == u'<' || c == u'"' || c == u'\'' || KQXmlIsSpace(c))
            break;
        name.append(c);
    }
    // Back to just after the '&', which the caller then keeps as a plain character: "a & b" reads
    // as "a & b".
    RestorePosition(start);
    return std::nullopt;
}

int KQXmlDocument::ParseQuotedString(KQXmlString* out, QChar quote)
{
    out->Empty();
    // A value may be empty: keep it a non-null text.
    out->Assign(QStringLiteral(""));
    for (;;) {
        if (AtEnd()) {
            ReportError(102, QStringLiteral("Unexpected end of buffer while parsing string."));
            return 0;
        }
        const QChar c = ReadChar(false);
        // GetToken has already read the opening quote. Only the same kind ends the value, so an
        // apostrophe may stand between double quotes.
        if (c == quote)
            return 1;
        if (c == u'&') {
            if (const auto replacement = ReadValueReference()) {
                // The replacement is appended without being looked at again. A reference to a
                // quote therefore does not end the value, and a decoded ampersand does not begin
                // another reference.
                out->Append(*replacement);
                continue;
            }
        }
        out->AppendChar(c);
    }
}

int KQXmlDocument::CollectUntil(const QString& terminator, QString* out)
{
    while (!AtEnd()) {
        out->append(ReadChar(false));
        // out is not emptied first, so what the caller left in it takes part in the match. Reading
        // "a-->" with the terminator "-->" leaves "a"; at the end of the text everything read
        // stays in out.
        if (out->endsWith(terminator)) {
            out->chop(terminator.size());
            return 1;
        }
    }
    return 0;
}

// --- entities -------------------------------------------------------------------------------

void KQXmlDocument::DeclareEntity(const QString& declaration)
{
    // Expects the declaration without its opening bracket: "!ENTITY br x" leaves the rest "br x",
    // hence the name "br" and the value "x". Anything without a name or without a blank after it
    // is ignored.
    if (declaration.size() <= 8 ||
        !declaration.startsWith(QLatin1String("!ENTITY "), Qt::CaseInsensitive))
        return;
    const QString rest = declaration.mid(8);
    const qsizetype blank = rest.indexOf(u' ');
    if (blank <= 0)
        return;
    // XML 1.0 lets the five predefined entities be declared with their own values only: a
    // declaration of one of them changes nothing.
    const QString name = rest.left(blank);
    for (const auto& e : kPredefined) {
        if (name.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0)
            return;
    }
    qsizetype start = blank + 1;
    while (start < rest.size() && (rest.at(start) == u' ' || rest.at(start) == u'\t'))
        ++start;
    qsizetype end = start;
    while (end < rest.size() && rest.at(end) != u' ' && rest.at(end) != u'>')
        ++end;
    m_entities.SetAt(name, rest.mid(start, end - start));
}

std::optional<QString> KQXmlDocument::ResolveEntity(const QString& name) const
{
    if (name.startsWith(u'#'))
        return characterReference(name);
    QString value;
    if (m_entities.Lookup(name, &value))
        return value;
    // No value means an unknown name; an entity declared with an empty value answers an empty
    // text, which is a valid replacement.
    return std::nullopt;
}

QString KQXmlDocument::CharToEntity(QChar c) const
{
    for (const auto& e : kPredefined) {
        if (c == QChar(e.character))
            return QLatin1String(e.name);
    }
    return QString();
}

void KQXmlDocument::AppendEscaped(QString& out, QChar c) const
{
    // Goes through the virtual CharToEntity, so an override of it changes what EscapeText and
    // WriteText produce. EscapeAttributeValue has a fixed list of its own and is not affected.
    const QString entity = CharToEntity(c);
    if (entity.isEmpty())
        out.append(c);
    else
        out.append(u'&').append(entity).append(u';');
}

QString KQXmlDocument::EscapeText(const QString& text) const
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        AppendEscaped(out, c);
    return out;
}

QString KQXmlDocument::EscapeAttributeValue(const QString& value) const
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        // clang-format off
        switch (c.unicode()) {
        case '&': out.append(QLatin1String("&amp;")); break;
        case '<': out.append(QLatin1String("&lt;")); break;
        case '>': out.append(QLatin1String("&gt;")); break;
        case '"': out.append(QLatin1String("&quot;")); break;
        // A literal CR would be read back as LF, and XML readers turn literal tabs and line ends
        // in attribute values into blanks; as references they survive. An apostrophe needs no
        // escape, since WriteAttributes puts the value between double quotes.
        case '\r':
        case '\n':
        case '\t': out.append(numericReference(c)); break;
        default: out.append(c); break;
        }
        // clang-format on
    }
    return out;
}

// --- writers --------------------------------------------------------------------------------

bool KQXmlDocument::Put(QIODevice& file, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // The count is in UTF-8 bytes, not characters, and a short write counts as a failure. The flag
    // outlives this call, so SaveChildren learns of it even where a result is ignored.
    if (file.write(bytes) != bytes.size()) {
        m_writeFailed = true;
        return false;
    }
    return true;
}

bool KQXmlDocument::WriteIndent(QIODevice& file, int depth)
{
    // Depth 2 gives six blanks; depth 0 writes nothing and counts as success.
    return depth <= 0 || Put(file, QString(3 * depth, u' '));
}

int KQXmlDocument::WriteNode(QIODevice& file, const KQXmlNode* node, int depth)
{
    if (!node)
        return 0;
    switch (node->GetType()) {
    case KQXmlNode::kCData:
        return WriteCData(file, node, depth);
    case KQXmlNode::kComment:
        return WriteComment(file, node, depth);
    case KQXmlNode::kElement:
        return WriteElement(file, static_cast<const KQXmlElement*>(node), depth);
    case KQXmlNode::kMarkup:
        return WriteMarkup(file, node, depth);
    case KQXmlNode::kText:
        return WriteText(file, node, depth);
    case KQXmlNode::kProcessingInstruction:
        return WriteProcessingInstruction(file, node, depth);
    default:
        // An unknown type answers 0 without setting m_writeFailed, so SaveChildren skips the node
        // unless it was told to stop at such nodes.
        return 0;
    }
}

int KQXmlDocument::WriteCData(QIODevice& file, const KQXmlNode* node, int depth)
{
    if (node->GetType() != KQXmlNode::kCData)
        return 0;
    // Nothing is escaped, because '&' and '<' stand for themselves inside a CDATA section.
    return WriteIndent(file, depth) &&
           Put(file, QLatin1String("<![CDATA[") + node->GetText() + QLatin1String("]]>\r\n"));
}

int KQXmlDocument::WriteComment(QIODevice& file, const KQXmlNode* node, int depth)
{
    if (node->GetType() != KQXmlNode::kComment)
        return 0;
    return WriteIndent(file, depth) &&
           Put(file, QLatin1String("<!--") + node->GetText() + QLatin1String("-->\r\n"));
}

int KQXmlDocument::WriteMarkup(QIODevice& file, const KQXmlNode* node, int depth)
{
    if (node->GetType() != KQXmlNode::kMarkup)
        return 0;
    // The node's text must include the keyword, such as DOCTYPE, as nothing but the brackets and
    // the '!' is added.
    return WriteIndent(file, depth) &&
           Put(file, QLatin1String("<!") + node->GetText() + QLatin1String(">\r\n"));
}

int KQXmlDocument::WriteProcessingInstruction(QIODevice& file, const KQXmlNode* node, int depth)
{
    if (node->GetType() != KQXmlNode::kProcessingInstruction)
        return 0;
    // As with markup, the text must carry the target name along with the data.
    return WriteIndent(file, depth) &&
           Put(file, QLatin1String("<?") + node->GetText() + QLatin1String("?>\r\n"));
}

int KQXmlDocument::WriteAttributes(QIODevice& file, const KQXmlElement* element)
{
    for (int i = 0; i < element->GetAttributeCount(); ++i) {
        const KQXmlAttribute* attribute = element->GetAttribute(i);
        QString piece = QLatin1Char(' ') + attribute->GetName() + QLatin1Char('=');
        // Kind 0 is written as quoted text and kind 1 as a bare integer, such as count=5, which
        // the parser accepts without quotes. Any other kind keeps its attribute with an empty
        // value.
        if (attribute->GetValueKind() == 0)
            piece += QLatin1Char('"') + EscapeAttributeValue(attribute->GetValueText()) +
                     QLatin1Char('"');
        else if (attribute->GetValueKind() == 1)
            piece += QString::number(attribute->GetIntValue());
        else
            piece += QLatin1String("\"\"");
        if (!Put(file, piece))
            return 0;
    }
    return 1;
}

int KQXmlDocument::WriteElement(QIODevice& file, const KQXmlElement* element, int depth)
{
    if (element->GetType() != KQXmlNode::kElement)
        return 0;
    if (!WriteIndent(file, depth) || !Put(file, QLatin1Char('<') + element->GetName()) ||
        !WriteAttributes(file, element))
        return 0;
    if (element->GetChildCount() == 0)
        return Put(file, QStringLiteral("/>\r\n"));
    if (!Put(file, QStringLiteral(">\r\n")))
        return 0;
    // A child that has nothing to write (an empty text) does not fail its element; a failed
    // write does.
    const bool failedBefore = std::exchange(m_writeFailed, false);
    for (int i = 0; i < element->GetChildCount(); ++i)
        WriteNode(file, element->GetChild(i), depth + 1);
    const bool childFailed = m_writeFailed;
    // While the children were written the flag spoke for them alone. The earlier state is merged
    // back, so a failure from before this element is not lost. An empty text child leaves
    // childFailed false, and the end tag still follows.
    m_writeFailed = failedBefore || childFailed;
    if (childFailed)
        return 0;
    return WriteIndent(file, depth) &&
           Put(file, QLatin1String("</") + element->GetName() + QLatin1String(">\r\n"));
}

int KQXmlDocument::WriteText(QIODevice& file, const KQXmlNode* node, int depth)
{
    if (node->GetType() != KQXmlNode::kText)
        return 0;
    const QString& text = node->GetText();
    if (text.isEmpty())
        return 0;
    // The reader drops white space that stands literally at either end of a text and reads a
    // CR as LF, and a file that begins with U+FEFF is read without it (a byte-order mark): such
    // characters are written as references so that the text comes back whole.
    qsizetype lead = 0;
    while (lead < text.size() && KQXmlIsSpace(text.at(lead)))
        ++lead;
    qsizetype trailStart = text.size();
    // Stopping at lead keeps a text of nothing but white space from being counted from both ends.
    // For " a b " lead is 1 and trailStart 4: the blanks at 0 and 4 become references, the one at
    // 2 stays literal.
    while (trailStart > lead && KQXmlIsSpace(text.at(trailStart - 1)))
        --trailStart;
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Has to be tested before the LF case: a line end at either edge would otherwise be
        // written literally and dropped by the reader.
        if (i < lead || i >= trailStart || c == u'\r' || c == QChar(0xFEFF))
            out.append(numericReference(c));
        else if (c == u'\n')
            out.append(QLatin1String("\r\n")); // the file's own line end, read as LF
        else
            AppendEscaped(out, c);
    }
    // The indentation and the line end are literal white space around the text, so the reader
    // drops them again.
    return WriteIndent(file, depth) && Put(file, out + QLatin1String("\r\n"));
}

int KQXmlDocument::SaveChildren(const KQXmlElement* root, const QString& path,
                                bool stopOnNodeFailure)
{
    // With nothing to write the saver is not even created, so an existing file at path stays as it
    // is.
    if (!root || root->GetChildCount() == 0)
        return 0;
    KQFileSaver saver(path);
    if (!saver.Open())
        return 0;
    QIODevice& file = *saver.Device();
    // A failed write from an earlier save or a direct WriteNode call may have left the flag set,
    // which would fail this save at its first node.
    m_writeFailed = false;
    for (int i = 0; i < root->GetChildCount(); ++i) {
        const int written = WriteNode(file, root->GetChild(i), 0);
        // A top-level text that is empty, for example, fails the save when stopOnNodeFailure is
        // set and is passed over when it is not.
        if (m_writeFailed || (stopOnNodeFailure && !written))
            return 0; // the saver drops the file
    }
    return saver.Commit() ? 1 : 0;
}
