// The objects of a custom schema file, read as the file streams in.
//
// The wizard's files are plain: elements with quoted attributes, names as single texts, the
// five predefined entities and character references. Such a file is read in pieces of a few
// kilobytes into one reused buffer, each table and view reported as soon as its end tag is read,
// so a file of tens of thousands of names needs neither its whole text nor a tree of it. Whatever
// this reader is not sure to read exactly as KQXmlDocument does (comments, declarations,
// processing instructions, other entities, unquoted values, bytes that are no UTF-8, a parse
// error) makes it give up, and the file is read as a whole document.

#include "core/documents/customschema.h"
#include "core/filereader.h"
#include "core/xml/xmldocument.h"
#include "core/xml/xmlstring.h"

#include <QByteArrayView>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Elements nested deeper make the reader give up (the wizard's files have four levels).
constexpr int kMaxOpen = 64;

// Four blanks: indentation is skipped so many at a time.
constexpr char16_t kBlanks[4] = {u' ', u' ', u' ', u' '};

bool IsNameStart(char16_t u)
{
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == ':' || u == '_';
}

bool IsNameChar(char16_t u)
{
    return IsNameStart(u) || (u >= '0' && u <= '9') || u == '-';
}

bool IsSpace(char16_t u)
{
    return KQXmlIsSpace(QChar(u));
}

bool IsAsciiAlnum(char16_t u)
{
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

// The replacement of a reference's name (between '&' and ';'): the five predefined entities
// as written, and character references of a character; false for anything else.
bool Replacement(QStringView name, std::u16string* out)
{
    static const struct
    {
        const char16_t* name;
        char16_t character;
    } kPredefined[] = {{u"lt", '<'}, {u"gt", '>'}, {u"amp", '&'}, {u"apos", '\''}, {u"quot", '"'}};
    for (const auto& e : kPredefined) {
        if (name == QStringView(e.name)) {
            out->push_back(e.character);
            return true;
        }
    }
    if (name.size() < 2 || name.front() != u'#')
        return false;
    QStringView digits = name.mid(1);
    int base = 10;
    if (digits.front() == u'x' || digits.front() == u'X') {
        base = 16;
        digits = digits.mid(1);
    }
    if (digits.isEmpty())
        return false;
    char32_t value = 0;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        int d = -1;
        if (u >= '0' && u <= '9')
            d = u - '0';
        else if (base == 16 && u >= 'a' && u <= 'f')
            d = u - 'a' + 10;
        else if (base == 16 && u >= 'A' && u <= 'F')
            d = u - 'A' + 10;
        if (d < 0)
            return false;
        value = value * static_cast<char32_t>(base) + static_cast<char32_t>(d);
        if (value > 0x10FFFF)
            return false;
    }
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF))
        return false;
    if (QChar::requiresSurrogates(value)) {
        out->push_back(QChar::highSurrogate(value));
        out->push_back(QChar::lowSurrogate(value));
    } else {
        out->push_back(static_cast<char16_t>(value));
    }
    return true;
}

// The length of bytes without an incomplete UTF-8 sequence at its end.
qsizetype CompleteUtf8Length(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype i = size - 1; i >= 0 && i >= size - 4; --i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if ((b & 0xC0) == 0x80)
            continue;
        const qsizetype need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return size - i < need ? i : size;
    }
    return size;
}

class Streamer
{
public:
    explicit Streamer(const KQCustomSchemaObjectFound& found) : m_found(found) {}

    // true: the file was read to its end and is well formed, every object reported; false: the
    // file is to be read as a whole document.
    bool Read(QFile& file, qint64 pieceBytes)
    {
        // A piece, and what an earlier one left: an incomplete sequence or the start of a
        // byte-order mark.
        std::vector<char> bytes(static_cast<std::size_t>(pieceBytes) + 8);
        qsizetype carried = 0;
        bool first = true;
        for (;;) {
            const qint64 got = file.read(bytes.data() + carried, pieceBytes);
            if (got < 0)
                return false;
            const bool atEnd = got == 0;
            QByteArrayView piece(bytes.data(), carried + got);
            if (first && (piece.size() >= 3 || atEnd)) {
                first = false;
                if (piece.startsWith("\xEF\xBB\xBF"))
                    piece = piece.sliced(3);
            } else if (first) {
                carried += got;
                continue;
            }
            const qsizetype complete = atEnd ? piece.size() : CompleteUtf8Length(piece);
            if (!Decode(piece.first(complete)))
                return false;
            const qsizetype rest = piece.size() - complete;
            if (rest > 0)
                std::memmove(bytes.data(), piece.data() + complete, static_cast<std::size_t>(rest));
            carried = rest;

            const Step step = Scan(atEnd);
            if (step != kMore)
                return step == kDone;
            m_text.erase(0, static_cast<std::size_t>(m_pos));
            m_pos = 0;
        }
    }

private:
    enum Step
    {
        kDone,   // the whole file read
        kMore,   // the text ends inside a token: read on
        kGiveUp, // read it as a document
    };
    enum Outcome
    {
        kOk,
        kShort, // the buffer ends inside the token
        kBad,   // give up
    };
    enum class Role : unsigned char
    {
        Other,
        VSchema, // the first vschema element at the top
        Schema,  // the first schema element of its name in it
        Tables,  // the first tables element of that schema
        Views,   // its first views element
        Table,   // a table element in Tables
        View,    // a view element in Views
    };
    struct Open
    {
        std::u16string name;
        Role role = Role::Other;
        bool sawTables = false;
        bool sawViews = false;
        bool hasText = false;
        std::u16string schema; // Schema: the value of its name attribute
    };

    // Decodes a piece of complete UTF-8 sequences onto the text; false when it is no UTF-8
    // (KQXmlDecodeFileBytes then reads the file as Windows-1252), holds a NUL, or starts with a
    // byte-order mark (a stateless decoder would skip it).
    bool Decode(QByteArrayView piece)
    {
        if (piece.startsWith("\xEF\xBB\xBF"))
            return false;
        // A NUL character comes only from a NUL byte (anything else decoding to one is an error).
        if (!piece.isEmpty() && std::memchr(piece.data(), 0, static_cast<std::size_t>(piece.size())))
            return false;
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const std::size_t old = m_text.size();
        m_text.resize(old + static_cast<std::size_t>(utf8.requiredSpace(piece.size())));
        QChar* begin = reinterpret_cast<QChar*>(m_text.data());
        const QChar* end = utf8.appendToBuffer(begin + old, piece);
        m_text.resize(static_cast<std::size_t>(end - begin));
        return !utf8.hasError();
    }

    // The character at i; NUL past the end of the text read so far (the text holds no NUL).
    char16_t At(qsizetype i) const
    {
        return static_cast<std::size_t>(i) < m_text.size() ? m_text[static_cast<std::size_t>(i)]
                                                           : char16_t(0);
    }
    QStringView Slice(qsizetype from, qsizetype to) const
    {
        return QStringView(m_text.data() + from, to - from);
    }

    // Moves past the white space at m_pos; indentation four blanks at a time.
    void SkipSpace()
    {
        const char16_t* const text = m_text.data();
        const auto size = static_cast<qsizetype>(m_text.size());
        qsizetype p = m_pos;
        for (;;) {
            while (size - p >= 4 && std::memcmp(text + p, kBlanks, sizeof kBlanks) == 0)
                p += 4;
            if (p >= size || !IsSpace(text[p]))
                break;
            ++p;
        }
        m_pos = p;
    }

    Step Scan(bool atEnd)
    {
        for (;;) {
            SkipSpace();
            if (At(m_pos) == 0)
                return !atEnd ? kMore : m_depth == 0 ? kDone : kGiveUp;
            Outcome outcome = kBad;
            if (At(m_pos) != u'<')
                outcome = Text();
            else if (At(m_pos + 1) == 0)
                outcome = kShort;
            else if (At(m_pos + 1) == u'/')
                outcome = EndTag();
            else if (IsNameStart(At(m_pos + 1)))
                outcome = StartTag();
            if (outcome == kBad)
                return kGiveUp;
            if (outcome == kShort)
                return atEnd ? kGiveUp : kMore;
        }
    }

    // A reference after its '&' at p: its replacement appended to out and p after its ';'.
    Outcome Reference(qsizetype* p, std::u16string* out) const
    {
        qsizetype e = *p;
        while (e - *p <= 10 && (IsAsciiAlnum(At(e)) || At(e) == u'#'))
            ++e;
        if (At(e) == 0)
            return kShort;
        if (At(e) != u';' || !Replacement(Slice(*p, e), out))
            return kBad;
        *p = e + 1;
        return kOk;
    }

    // A quoted attribute value after its opening quote, kept in m_value when keep is set.
    Outcome Value(qsizetype* p, char16_t quote, bool keep)
    {
        for (;;) {
            const char16_t c = At(*p);
            if (c == 0)
                return kShort;
            ++*p;
            if (c == quote)
                return kOk;
            if (c == u'\r')
                return kBad;
            if (c == u'&') {
                m_scratch.clear();
                const Outcome outcome = Reference(p, &m_scratch);
                if (outcome != kOk)
                    return outcome;
                if (keep)
                    m_value += m_scratch;
            } else if (keep) {
                m_value.push_back(c);
            }
        }
    }

    Outcome StartTag()
    {
        qsizetype p = m_pos + 1;
        const qsizetype nameStart = p;
        while (IsNameChar(At(p)))
            ++p;
        const QStringView name = Slice(nameStart, p);
        const Role parent = m_depth > 0 ? m_open[m_depth - 1].role : Role::Other;
        if (parent == Role::Table || parent == Role::View || m_depth >= kMaxOpen)
            return kBad;
        // Only the name attribute of a schema element is kept.
        const bool wantName = parent == Role::VSchema && name == u"schema";
        bool haveName = false;
        m_value.clear();
        bool empty = false;
        for (;;) {
            while (IsSpace(At(p)))
                ++p;
            const char16_t c = At(p);
            if (c == 0)
                return kShort;
            if (c == u'>') {
                ++p;
                break;
            }
            if (c == u'/') {
                if (At(p + 1) == 0)
                    return kShort;
                if (At(p + 1) != u'>')
                    return kBad;
                p += 2;
                empty = true;
                break;
            }
            // Names read as far as they go, so c ends the name before it: an attribute begins.
            if (!IsNameStart(c))
                return kBad;
            const qsizetype attributeStart = p;
            while (IsNameChar(At(p)))
                ++p;
            const QStringView attribute = Slice(attributeStart, p);
            while (IsSpace(At(p)))
                ++p;
            if (At(p) == 0)
                return kShort;
            if (At(p) != u'=')
                return kBad;
            ++p;
            while (IsSpace(At(p)))
                ++p;
            const char16_t quote = At(p);
            if (quote == 0)
                return kShort;
            if (quote != u'"' && quote != u'\'')
                return kBad;
            ++p;
            const bool keep = wantName && !haveName &&
                              attribute.compare(QLatin1String("name"), Qt::CaseInsensitive) == 0;
            haveName = haveName || keep;
            const Outcome outcome = Value(&p, quote, keep);
            if (outcome != kOk)
                return outcome;
        }

        // The whole tag is read: the element opens.
        Role role = Role::Other;
        if (m_depth == 0) {
            if (name.compare(QLatin1String("vschema"), Qt::CaseInsensitive) == 0) {
                role = m_sawVSchema ? Role::Other : Role::VSchema;
                m_sawVSchema = true;
            }
        } else if (wantName && haveName) {
            bool taken = false;
            for (const std::u16string& known : m_schemaNames)
                taken = taken || known == m_value;
            if (!taken) {
                role = Role::Schema;
                m_schemaNames.push_back(m_value);
            }
        } else if (parent == Role::Schema) {
            Open& schema = m_open[m_depth - 1];
            if (name.compare(QLatin1String("tables"), Qt::CaseInsensitive) == 0) {
                role = schema.sawTables ? Role::Other : Role::Tables;
                schema.sawTables = true;
            } else if (name.compare(QLatin1String("views"), Qt::CaseInsensitive) == 0) {
                role = schema.sawViews ? Role::Other : Role::Views;
                schema.sawViews = true;
            }
        } else if (parent == Role::Tables && name == u"table") {
            role = Role::Table;
        } else if (parent == Role::Views && name == u"view") {
            role = Role::View;
        }
        m_pos = p;
        if (empty) {
            if (role == Role::Table || role == Role::View)
                m_found(m_open[1].schema, QStringView(u""), role == Role::View);
            return kOk;
        }
        if (static_cast<std::size_t>(m_depth) == m_open.size())
            m_open.emplace_back();
        Open& open = m_open[static_cast<std::size_t>(m_depth++)];
        open.name.assign(name.utf16(), static_cast<std::size_t>(name.size()));
        open.role = role;
        open.sawTables = open.sawViews = open.hasText = false;
        if (role == Role::Schema)
            open.schema = m_value;
        return kOk;
    }

    Outcome EndTag()
    {
        qsizetype p = m_pos + 2;
        if (!IsNameStart(At(p)))
            return At(p) == 0 ? kShort : kBad;
        const qsizetype nameStart = p;
        while (IsNameChar(At(p)))
            ++p;
        const QStringView name = Slice(nameStart, p);
        while (IsSpace(At(p)))
            ++p;
        if (At(p) == 0)
            return kShort;
        if (At(p) != u'>' || m_depth == 0)
            return kBad;
        Open& open = m_open[static_cast<std::size_t>(m_depth - 1)];
        if (name.compare(QStringView(open.name), Qt::CaseInsensitive) != 0)
            return kBad;
        m_pos = p + 1;
        --m_depth;
        if (open.role == Role::Table || open.role == Role::View) {
            const QStringView text = open.hasText
                                         ? QStringView(m_item).mid(m_itemStart, m_itemLength)
                                         : QStringView(u"");
            m_found(m_open[1].schema, text, open.role == Role::View);
        }
        return kOk;
    }

    // A text inside an element, kept when it is the one text of a table or view element. As
    // KQXmlDocument reads it: up to the next '<', line ends as LF, white space that stands in
    // the file at either end dropped, references replaced.
    Outcome Text()
    {
        if (m_depth == 0)
            return kBad;
        Open& open = m_open[static_cast<std::size_t>(m_depth - 1)];
        const bool item = open.role == Role::Table || open.role == Role::View;
        if (item && open.hasText)
            return kBad;
        // A text that begins like a token (">", "/>", "-->") is left to the document.
        const char16_t first = At(m_pos);
        const char16_t second = At(m_pos + 1);
        if (first == u'>')
            return kBad;
        if ((first == u'/' || first == u'-') && second == 0)
            return kShort;
        if (first == u'/' && second == u'>')
            return kBad;
        if (first == u'-' && second == u'-') {
            if (At(m_pos + 2) == 0)
                return kShort;
            if (At(m_pos + 2) == u'>')
                return kBad;
        }
        // Most texts hold no references, and line ends only in the white space around the name:
        // those are taken as they stand in the text, without that white space.
        {
            const char16_t* const text = m_text.data();
            const auto size = static_cast<qsizetype>(m_text.size());
            qsizetype p = m_pos;
            qsizetype keptStart = -1;
            qsizetype keptEnd = 0;
            bool crAfterKept = false; // a CR (which becomes a LF) after the first kept character
            bool plain = true;
            for (; p < size; ++p) {
                const char16_t c = text[p];
                if (c == u'<' || c == u'&')
                    break;
                if (c == u' ') {
                    while (size - p > 4 && std::memcmp(text + p + 1, kBlanks, sizeof kBlanks) == 0)
                        p += 4;
                } else if (c == u'\r') {
                    crAfterKept = keptStart >= 0;
                } else if (!IsSpace(c)) {
                    if (crAfterKept) {
                        plain = false;
                        break;
                    }
                    if (keptStart < 0)
                        keptStart = p;
                    keptEnd = p + 1;
                }
            }
            if (plain && p < size && text[p] == u'<') {
                m_pos = p;
                if (!item)
                    return kOk;
                open.hasText = true;
                if (keptStart < 0)
                    m_item.clear();
                else
                    m_item.assign(text + keptStart, static_cast<std::size_t>(keptEnd - keptStart));
                m_itemStart = 0;
                m_itemLength = static_cast<qsizetype>(m_item.size());
                return kOk;
            }
        }
        m_item.clear();
        qsizetype keptStart = -1;
        qsizetype keptEnd = 0;
        qsizetype p = m_pos;
        for (;;) {
            const char16_t c = At(p);
            if (c == 0)
                return kShort;
            if (c == u'<')
                break;
            ++p;
            const auto at = static_cast<qsizetype>(m_item.size());
            if (c == u'&') {
                const Outcome outcome = Reference(&p, &m_item);
                if (outcome != kOk)
                    return outcome;
            } else if (c == u'\r') {
                if (At(p) == 0)
                    return kShort;
                if (At(p) == u'\n')
                    ++p;
                m_item.push_back(u'\n');
                continue;
            } else {
                m_item.push_back(c);
                if (IsSpace(c))
                    continue;
            }
            if (keptStart < 0)
                keptStart = at;
            keptEnd = static_cast<qsizetype>(m_item.size());
        }
        m_pos = p;
        if (!item)
            return kOk;
        open.hasText = true;
        m_itemStart = keptStart < 0 ? 0 : keptStart;
        m_itemLength = keptStart < 0 ? 0 : keptEnd - keptStart;
        return kOk;
    }

    const KQCustomSchemaObjectFound& m_found;
    std::u16string m_text; // decoded and not yet read
    qsizetype m_pos = 0;
    std::vector<Open> m_open; // reused: the open elements are the first m_depth
    int m_depth = 0;
    bool m_sawVSchema = false;
    std::vector<std::u16string> m_schemaNames; // of the schema elements taken so far
    std::u16string m_value;                    // the schema name being read
    std::u16string m_scratch;
    std::u16string m_item; // the text of the open table or view
    qsizetype m_itemStart = 0;
    qsizetype m_itemLength = 0;
};

// The same objects from the whole document: KQCustomSchema's own queries.
int ReadAsDocument(const QString& path, const KQCustomSchemaObjectFound& found)
{
    const KQCustomSchema document(path);
    if (!document.IsLoaded())
        return 0;
    QStringList schemas;
    document.GetSchemaNames(&schemas);
    schemas.removeDuplicates();
    QStringList names;
    for (const QString& schema : schemas) {
        for (int view = 0; view < 2; ++view) {
            names.clear();
            document.GetObjectNames(schema, &names, view ? 0 : 1);
            for (const QString& name : names)
                found(schema, name, view != 0);
        }
    }
    return 1;
}

} // namespace

int KQReadCustomSchemaObjects(const QString& path, const KQCustomSchemaObjectFound& found,
                              const std::function<void()>& restart, bool* streamed,
                              qint64 pieceBytes)
{
    pieceBytes = std::clamp<qint64>(pieceBytes, 1, qint64(1) << 24);
    if (streamed)
        *streamed = true;
    {
        // A custom schema may have come from elsewhere: a pipe or a device is never read, and
        // nothing past the document bound (the read as a document refuses the same files).
        QFile file;
        if (KQOpenRegularFile(path, &file, nullptr) && file.size() <= kMaxXmlFileBytes) {
            try {
                Streamer streamer(found);
                if (streamer.Read(file, pieceBytes))
                    return 1;
            } catch (const std::bad_alloc&) {
            }
        }
    }
    if (streamed)
        *streamed = false;
    // The pieces read may have been decoded wrongly (the file turned out to be no UTF-8).
    restart();
    return ReadAsDocument(path, found);
}
