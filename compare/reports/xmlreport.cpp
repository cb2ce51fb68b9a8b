/*
 * Builds an XML report in memory and streams it to a file through a writer that keeps a byte
 * buffer, a stack of open element names and the first failure. The free functions compose the
 * report's blocks from the writer's primitives, which append to the buffer; once it reaches its
 * limit, it is drained to the file saver. A failure sticks: later output calls do nothing, so
 * callers can write a whole block and test Failed() once. The calls must nest: open the report,
 * begin an object pair, begin an aspect block, write headers and pairs, end both, then close.
 * Closing commits the file, and a writer destroyed with its file still open commits too.
 */
#include "compare/reports/xmlreport.h"

#include "compare/reports/reporttypes.h"
#include "compare/merge/datamerge.h"
#include "core/appcontext.h"
#include "core/filesaver.h"
#include "core/reporttext.h"
#include "core/utf8text.h"
#include "dbaccess/schema/propertyitem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstdio>
#include <cstring>

namespace {

// Threshold rather than hard limit: the writers append first and drain afterwards, so one long
// value can push the buffer well beyond it before it is written out.
constexpr qsizetype kBufferSize = 64 * 1024;
// The largest style sheet a report carries.
constexpr qint64 kMaxStyleSheetBytes = 4 * 1024 * 1024;

QStringView Side(int side)
{
    return side == 0 ? QStringView(u"left") : QStringView(u"right");
}

} // namespace

KQXmlReportWriter::KQXmlReportWriter()
{
    m_buffer.reserve(kBufferSize + 4096);
}

// Commit() and Abandon() both release m_file, so the work below runs just for a writer that
// reached neither. After a failure the marker is skipped, and Commit() then drops the file instead
// of committing it.
KQXmlReportWriter::~KQXmlReportWriter()
{
    if (!m_file)
        return;
    if (!m_open.empty() && !Failed()) {
        // Left by an exception: the block in progress says so and the document is closed.
        if (IsInside("objectPairs")) {
            // Closes the deeper elements first, so that the incomplete element becomes a direct
            // child of objectPairs. IsInside() has found the name on the stack, so the loop stops
            // before the stack is empty.
            while (std::string_view(m_open.back()) != "objectPairs")
                End();
            KQWriteIncomplete(*this, "error");
        }
    }
    Commit();
}

bool KQXmlReportWriter::Open(const QString& path)
{
    m_path = path;
    m_failure.clear();
    m_buffer.clear();
    m_open.clear();
    m_written = 0;
    // Set before the first check below, so that a refusal or a failed open is reported as a
    // failure to create the report.
    m_piece = KQ_REPORT_CREATE_ERROR;
    QString reason;
    if (!KQReportTargetWritable(path, &reason)) {
        Fail(reason);
        return false;
    }
    // Held locally until it has opened: m_file then refers to an opened saver, which is what
    // IsOpen(), Drain() and the destructor take for granted.
    auto file = std::make_unique<KQFileSaver>(path, KQLinkRule::Follow, m_names);
    if (!file->Open()) {
        Fail(file->ErrorString());
        return false;
    }
    m_file = std::move(file);
    return true;
}

// Keeps the first failure, since later ones are usually its consequences. The fixed words around
// the reason make m_failure non-empty even for an empty reason, and Failed() depends on that.
void KQXmlReportWriter::Fail(const QString& reason)
{
    if (Failed())
        return;
    // Both arguments go into one arg() call, so a percent sign with a digit inside the reason is
    // not taken for a placeholder.
    m_failure = QStringLiteral("%1: Error - '%2'").arg(QLatin1String(m_piece), reason.left(1024));
    KQTrace("%s\n", m_failure.toUtf8().constData());
}

// m_written grows just after a successful write and the buffer is emptied in the same step, so
// Size(), the sum of the two, counts each byte once.
void KQXmlReportWriter::Drain()
{
    if (!m_file || Failed() || m_buffer.isEmpty())
        return;
    if (!m_file->Write(m_buffer)) {
        Fail(m_file->ErrorString());
        return;
    }
    m_written += m_buffer.size();
    m_buffer.clear();
}

// Nothing is escaped, and tags written this way are not put on m_open. A caller that writes a
// start tag here must write its end tag too, because End() and Commit() do not know about it.
void KQXmlReportWriter::Raw(std::string_view ascii)
{
    if (Failed())
        return;
    m_buffer.append(ascii.data(), static_cast<qsizetype>(ascii.size()));
    if (m_buffer.size() >= kBufferSize)
        Drain();
}

void KQXmlReportWriter::Text(QStringView text)
{
    if (Failed() || text.isEmpty())
        return;
    m_buffer.append(KQEscapeXmlText(text, &m_replaced).toUtf8());
    if (m_buffer.size() >= kBufferSize)
        Drain();
}

namespace {

// A character XML cannot hold, as the element that stands for it: <c u="0001"/> for a code
// point (four or more hexadecimal digits), <c byte="80"/> for a byte that is no UTF-8.
void AppendCharElement(QByteArray& out, char32_t c)
{
    // Room for any 32-bit value: the fixed part takes 9 characters and eight hexadecimal digits
    // make 17, plus the terminator.
    char text[24];
    const int n = std::snprintf(text, sizeof text, "<c u=\"%04X\"/>", static_cast<unsigned>(c));
    out.append(text, n);
}

void AppendByteElement(QByteArray& out, unsigned char b)
{
    char text[24];
    const int n = std::snprintf(text, sizeof text, "<c byte=\"%02X\"/>", b);
    out.append(text, n);
}

// A character a value element holds as a c element: what XML 1.0 cannot hold (the controls
// but TAB, LF and CR; U+FFFE, U+FFFF), and the controls a browser draws as nothing (DEL,
// U+0080..U+009F).
bool IsElementCharacter(char32_t c)
{
    return (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || (c >= 0x7F && c <= 0x9F) ||
           c == 0xFFFE || c == 0xFFFF;
}

// The UTF-16 unit at i of a text that stands for itself in a c element: a surrogate without
// its partner (a byte that is no UTF-8 when it is a byte escape).
void AppendLoneSurrogate(QByteArray& out, char16_t u)
{
    // A byte escape is the base plus the original byte, so the subtraction gives the byte back.
    // Other lone surrogates are reported by their own code unit.
    if (KQIsByteEscape(u))
        AppendByteElement(out, static_cast<unsigned char>(u - KQ_BYTE_ESCAPE_BASE));
    else
        AppendCharElement(out, u);
}

} // namespace

// Walks the UTF-16 units, joining surrogate pairs into one code point so that a character outside
// the BMP gives one reference. For example D83D DE00 becomes 1F600, written as the decimal
// reference 128512; two references to the halves would be ill-formed XML.
void KQXmlReportWriter::References(QStringView text)
{
    if (Failed() || text.isEmpty())
        return;
    // References are ASCII: written straight into the buffer.
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text[i].unicode();
        qsizetype length = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            length = 2;
        } else if (QChar::isSurrogate(c)) {
            AppendLoneSurrogate(m_buffer, static_cast<char16_t>(c));
            ++m_escaped;
            ++i;
            continue;
        }
        // Advanced before the tests below, so that their continue cannot read the same character
        // again.
        i += length;
        if (IsElementCharacter(c)) {
            AppendCharElement(m_buffer, c);
            ++m_escaped;
            continue;
        }
        // The digits come out lowest first and are appended in reverse: 97 is stored as 7, 9 and
        // written as 97. The largest code point, 1114111, needs seven places.
        char digits[16];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + c % 10);
            c /= 10;
        } while (c);
        m_buffer.append("&#", 2);
        while (n)
            m_buffer.append(digits[--n]);
        m_buffer.append(';');
    }
    if (m_buffer.size() >= kBufferSize)
        Drain();
}

// Copies ordinary text in runs and interrupts a run just for a character that needs a c element.
// With "ab", U+0001, "c": at index 2 the run "ab" is flushed, the element is written, plain moves
// to 3, and the last flush writes "c".
void KQXmlReportWriter::TextValue(QStringView text)
{
    if (Failed() || text.isEmpty())
        return;
    qsizetype plain = 0;
    const auto flush = [&](qsizetype end) {
        // The replacement counter is not passed, so m_replaced stays unchanged here; characters
        // taken out of a value are counted in m_escaped.
        if (end > plain)
            m_buffer.append(KQEscapeXmlText(text.mid(plain, end - plain)).toUtf8());
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // A complete pair stays in the current run. Skipping its low half keeps the next turn from
        // mistaking it for a lone surrogate.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (!QChar::isSurrogate(u) && !IsElementCharacter(u))
            continue;
        flush(i);
        plain = i + 1;
        if (QChar::isSurrogate(u))
            AppendLoneSurrogate(m_buffer, u);
        else
            AppendCharElement(m_buffer, u);
        ++m_escaped;
    }
    flush(text.size());
    if (m_buffer.size() >= kBufferSize)
        Drain();
}

namespace {

// The reference of each ASCII character ("&#97;"), the c element of the controls a value
// element holds as one ("<c u=\"0001\"/>").
struct AsciiReferences
{
    // Every row is exactly 16 bytes, because ReferencesUtf8() copies whole rows with a fixed-size
    // copy and then advances by the length. Changing the row size means changing that copy and its
    // spare room too.
    char text[128][16]; // room for the longest ("<c u="0001"/>") and its terminator
    unsigned char length[128];
    AsciiReferences()
    {
        for (unsigned c = 0; c < 128; ++c) {
            const int n = IsElementCharacter(c)
                              ? std::snprintf(text[c], sizeof text[c], "<c u=\"%04X\"/>", c)
                              : std::snprintf(text[c], sizeof text[c], "&#%u;", c);
            length[c] = static_cast<unsigned char>(n);
        }
    }
};

// Built on the first call; the language guarantees that concurrent first calls initialise a local
// static once.
const AsciiReferences& Ascii()
{
    static const AsciiReferences table;
    return table;
}

// Writes "&#n;" at out; the end.
char* PutReference(char* out, char32_t c)
{
    // Ten places hold any 32-bit value. The caller provides the room at out: a valid code point
    // takes at most 10 characters, seven digits and three signs. No terminator is written.
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + c % 10);
        c /= 10;
    } while (c);
    *out++ = '&';
    *out++ = '#';
    while (n)
        *out++ = digits[--n];
    *out++ = ';';
    return out;
}

} // namespace

// Does for UTF-8 what References() does for UTF-16, without making a QString. The buffer is
// enlarged once for the worst case, filled through a raw pointer and cut back to the length used.
void KQXmlReportWriter::ReferencesUtf8(std::string_view utf8)
{
    if (Failed() || utf8.empty())
        return;
    const AsciiReferences& ascii = Ascii();
    const qsizetype start = m_buffer.size();
    // At most 14 characters per byte ("<c byte="80"/>" for a stray byte), and room for the
    // 16 bytes an ASCII character's copy takes.
    m_buffer.resize(start + static_cast<qsizetype>(utf8.size()) * 14 + 16);
    // Taken after the resize, which may move the data. Nothing may append to m_buffer while out is
    // in use, so every branch below writes through the pointer.
    char* const begin = m_buffer.data();
    char* out = begin + start;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            // Copies the full row whatever its length, so up to 16 bytes are touched although out
            // advances less; the next write covers the excess. This is why the 16 spare bytes are
            // needed at the end of the text.
            std::memcpy(out, ascii.text[b], 16);
            out += ascii.length[b];
            if (IsElementCharacter(b))
                ++m_escaped;
            ++p;
            continue;
        }
        // A sequence of 2 to 4 bytes; a malformed one (a surrogate or an overlong form among
        // them) is bytes that are no UTF-8, each written as a byte element.
        int extra = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
        if (b >= 0xF5)
            extra = -1;
        char32_t c = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : b & 0x1F;
        // The lead byte and all its continuation bytes must lie before the end; a sequence cut off
        // by the end of the text counts as malformed, and p[k] below is not read past it.
        bool formed = extra > 0 && end - p > extra;
        // Each continuation byte adds six bits. E2 82 AC starts as 2, becomes 82 and then 20AC,
        // written as the decimal reference 8364.
        for (int k = 1; formed && k <= extra; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                formed = false;
            else
                c = (c << 6) | (p[k] & 0x3F);
        }
        // Overlong forms of three and four bytes show as values below 800 and 10000 hexadecimal;
        // those of two bytes were already excluded by the lead byte. F4 followed by 90 or more
        // exceeds 10FFFF, and ED A0 80 decodes to the surrogate D800.
        formed = formed && !(extra == 2 && c < 0x800) &&
                 !(extra == 3 && (c < 0x10000 || c > 0x10FFFF)) && !(c >= 0xD800 && c <= 0xDFFF);
        // Consumes one byte, and the following ones are judged afresh: E2 41 gives a byte element
        // for E2 and then the reference 65 for the letter A, so no readable character after a
        // broken lead is lost.
        if (!formed) {
            char text[24];
            const int n = std::snprintf(text, sizeof text, "<c byte=\"%02X\"/>", b);
            std::memcpy(out, text, static_cast<std::size_t>(n));
            out += n;
            ++m_escaped;
            ++p;
            continue;
        }
        p += extra + 1;
        if (IsElementCharacter(c)) {
            // Characters that get here have four hexadecimal digits, so 13 characters and a
            // terminator fit in 16. The terminator is overwritten by the next output or cut off by
            // the final resize.
            const int n = std::snprintf(out, 16, "<c u=\"%04X\"/>", static_cast<unsigned>(c));
            out += n;
            ++m_escaped;
        } else {
            out = PutReference(out, c);
        }
    }
    // Cuts off the unused worst-case room; without it the report would contain leftover bytes, and
    // Size() would count them.
    m_buffer.resize(out - begin);
    if (m_buffer.size() >= kBufferSize)
        Drain();
}

// m_open keeps the pointer and not a copy, so name must stay valid until the element is ended;
// string literals do. The name is also pushed after a failure, which keeps Start() and End()
// balanced for callers that do not check.
void KQXmlReportWriter::Start(const char* name, const char* attribute, QStringView value,
                              bool twoBlanks)
{
    Raw("<");
    Raw(name);
    if (attribute) {
        Raw(twoBlanks ? "  " : " ");
        Raw(attribute);
        Raw("=\"");
        Text(value);
        Raw("\"");
    }
    Raw(">");
    m_open.push_back(name);
}

// Pops the name even when a failure has silenced Raw(), so loops that call End() until the stack
// is empty or a name is reached still finish.
void KQXmlReportWriter::End()
{
    if (m_open.empty())
        return;
    Raw("</");
    Raw(m_open.back());
    Raw(">");
    m_open.pop_back();
}

void KQXmlReportWriter::Element(const char* name, const char* attribute, QStringView value,
                                QStringView text)
{
    Start(name, attribute, value);
    Text(text);
    End();
}

// Compares the characters and not the pointers, since equal literals in different places need not
// share an address.
bool KQXmlReportWriter::IsInside(const char* name) const
{
    for (const char* open : m_open)
        if (std::string_view(open) == name)
            return true;
    return false;
}

// Works once per opened file: the saver is released whatever the result, so a second call, or one
// after Abandon(), returns false.
bool KQXmlReportWriter::Commit()
{
    if (!m_file)
        return false;
    while (!m_open.empty())
        End();
    // Writes the rest that stayed below the buffer limit. If this fails, the test below keeps the
    // incomplete file from being committed.
    Drain();
    // The saver flushes and checks before the file replaces an older one; a failure drops it.
    const bool committed = !Failed() && m_file->Commit();
    // The error text here and the final path below must be read before m_file is reset.
    if (!committed && !Failed())
        Fail(m_file->ErrorString());
    if (committed)
        m_path = m_file->Path();
    m_file.reset();
    return committed;
}

// Releasing the saver is what stops the destructor from committing later. Text still in the buffer
// is discarded by the next Open().
void KQXmlReportWriter::Abandon()
{
    if (!m_file)
        return;
    m_open.clear();
    m_file->Cancel();
    m_file.reset();
}

QByteArray KQEmbeddedStyleSheet(const QString& styleSheetPath, QString* why)
{
    QString reason;
    QByteArray element;
    // The checks run in a lambda called on the spot, so that each early return still reaches the
    // common end, which clears the result, traces the reason and fills in why. An empty path
    // returns with no reason, so it is neither traced nor reported as an error.
    [&] {
        if (styleSheetPath.isEmpty())
            return;
        const QFileInfo info(styleSheetPath);
        if (!info.isFile()) {
            reason = QStringLiteral("not a file");
            return;
        }
        if (info.size() > kMaxStyleSheetBytes) {
            reason = QStringLiteral("larger than %1 bytes").arg(kMaxStyleSheetBytes);
            return;
        }
        QFile in(info.absoluteFilePath());
        if (!in.open(QIODevice::ReadOnly)) {
            reason = in.errorString();
            return;
        }
        // The read is limited as well as the size test, because the file may have grown in
        // between; memory use stays bounded either way.
        QXmlStreamReader reader(in.read(kMaxStyleSheetBytes + 1));
        QXmlStreamWriter writer(&element);
        // Number of open elements: 0 means outside the root, where the root test applies and other
        // content is dropped.
        int depth = 0;
        while (!reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            switch (token) {
            // A declaration or DOCTYPE may not stand inside another document's root element, so
            // they are not copied. Invalid needs no handling here: after an error atEnd() is true,
            // the loop ends and hasError() reports it.
            case QXmlStreamReader::StartDocument:
            case QXmlStreamReader::EndDocument:
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::Invalid:
                break;
            case QXmlStreamReader::StartElement:
                if (depth == 0 &&
                    (reader.namespaceUri() != QLatin1String("http://www.w3.org/1999/XSL/Transform") ||
                     (reader.name() != QLatin1String("stylesheet") &&
                      reader.name() != QLatin1String("transform")))) {
                    reason = QStringLiteral("not an XSLT style sheet");
                    return;
                }
                // The element's own namespace declarations first, so that it keeps its prefix.
                for (const QXmlStreamNamespaceDeclaration& ns : reader.namespaceDeclarations()) {
                    if (ns.prefix().isEmpty())
                        writer.writeDefaultNamespace(ns.namespaceUri().toString());
                    else
                        writer.writeNamespace(ns.namespaceUri().toString(), ns.prefix().toString());
                }
                writer.writeStartElement(reader.namespaceUri().toString(), reader.name().toString());
                writer.writeAttributes(reader.attributes());
                // The report's style-sheet instruction refers to this id, and both take it from
                // the same constant. Just the root gets it, since an id must be unique in the
                // document.
                if (depth == 0)
                    writer.writeAttribute(QStringLiteral("xml:id"),
                                          QLatin1String(KQ_REPORT_STYLE_SHEET_ID));
                ++depth;
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                writer.writeCurrentToken(reader);
                break;
            // Characters, entity references and processing instructions are copied inside the root
            // and left out before or after it.
            default:
                // Text outside the root is blanks only.
                if (depth > 0)
                    writer.writeCurrentToken(reader);
                break;
            }
        }
        if (reader.hasError()) {
            reason = reader.errorString();
            element.clear();
        }
    }();
    if (!reason.isEmpty()) {
        element.clear();
        KQTrace("Comparison report style sheet '%s' cannot be carried in the report - %s\n",
                qUtf8Printable(styleSheetPath), qUtf8Printable(reason));
    }
    if (why)
        *why = reason;
    return element;
}

// The writers.

int KQOpenComparisonReport(KQXmlReportWriter& writer, const QString& path, const KQReportHead& head)
{
    if (!writer.Open(path))
        return 2;
    writer.SetPiece(KQ_REPORT_CREATE_ERROR);
    writer.Raw("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    if (head.styleSheet.isEmpty()) {
        writer.Raw(" ");
        writer.Start("report");
    } else {
        // The style sheet travels inside the report, its first child: a browser opens the
        // report readable from any folder (it loads no style sheet beside a local file).
        writer.Raw("<?xml-stylesheet type='text/xsl' href='#");
        writer.Raw(KQ_REPORT_STYLE_SHEET_ID);
        writer.Raw("'?>");
        writer.Start("report");
        // Already serialised markup, so it goes out raw; Text() would turn its tags into visible
        // characters.
        writer.Raw(std::string_view(head.styleSheet.constData(),
                                    static_cast<std::size_t>(head.styleSheet.size())));
    }
    writer.Start("meta");
    // The C locale keeps digits independent of the machine's language settings.
    writer.Element("createdAt", nullptr, {},
                   QLocale::c().toString(head.createdAt, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    writer.Element("creator", nullptr, {}, QString::fromLatin1(KQ_REPORT_CREATOR));
    writer.End();
    writer.Start("dbPair");
    // Each row points to a two-element array in head, left at 0 and right at 1, so the loops write
    // eight elements: both sides of dbms, then both of dbname, and so on.
    const struct
    {
        const char* name;
        const QString* texts;
    } items[] = {
        {"dbms", head.dbms}, {"dbname", head.dbname}, {"dsn", head.dsn}, {"schema", head.schema}};
    for (const auto& item : items)
        for (int side = 0; side < 2; ++side)
            writer.Element(item.name, "pos", Side(side), item.texts[side]);
    writer.End();
    // One test covers all the writes above, as the first failure sticks. A short head may still be
    // in the buffer, so a disk error can also appear later, when it is drained or committed.
    return writer.Failed() ? 2 : 1;
}

bool KQCloseComparisonReport(KQXmlReportWriter& writer)
{
    writer.SetPiece("Close comparison result XML");
    return writer.Commit();
}

void KQBeginDbObjectPair(KQXmlReportWriter& writer, const QString& left, const QString& right)
{
    writer.SetPiece("Create Comparison Report File Block Header");
    writer.Start("dbobjectPair");
    writer.Element("dbobject", "pos", u"left", left);
    writer.Element("dbobject", "pos", u"right", right);
}

// Ends whatever is still open inside the pair and then the pair itself. Call it once for each
// KQBeginDbObjectPair(), because the last End() closes the innermost element without checking its
// name.
void KQEndDbObjectPair(KQXmlReportWriter& writer)
{
    writer.SetPiece("Create Pairs DB object Tail");
    if (writer.IsInside("dbobjectPair"))
        while (!writer.OpenElements().empty() &&
               std::string_view(writer.OpenElements().back()) != "dbobjectPair")
            writer.End();
    writer.End();
}

// The words are written with Raw(), so they must remain ASCII and free of characters that XML
// would need escaped.
const char* KQReportTypeWord(int type)
{
    switch (type) {
    case KQ_REPORT_STRUCTURES:
        return "field";
    case KQ_REPORT_PRIMARY_KEYS:
        return "primary key";
    case KQ_REPORT_INDEXES:
        return "index";
    case KQ_REPORT_FOREIGN_KEYS:
        return "foreign key";
    case KQ_REPORT_DATA:
        return "data";
    case KQ_REPORT_PROCEDURES:
        return "store procedure";
    default:
        return "unknown";
    }
}

const char* KQDiagnosisWord(int diagnosis)
{
    switch (diagnosis) {
    case KQ_DIAGNOSIS_MISSING:
        return "missing";
    case KQ_DIAGNOSIS_DIFFERENT:
        return "different";
    default:
        return "equal";
    }
}

// The type element is written at once, so it is the block's first child and a reader knows the
// aspect before any headers or pairs arrive.
void KQBeginObjectPairs(KQXmlReportWriter& writer, int type)
{
    writer.SetPiece("Create Comparison Report File Block Header");
    writer.Start("objectPairs");
    writer.Start("type");
    writer.Raw(KQReportTypeWord(type));
    writer.End();
}

// Elements left open inside the block, for instance after an early return between Start() and
// End(), are closed first. Like KQEndDbObjectPair(), it must match one begin call.
void KQEndObjectPairs(KQXmlReportWriter& writer)
{
    writer.SetPiece("Create Comparison Report File Block Tail");
    if (writer.IsInside("objectPairs"))
        while (!writer.OpenElements().empty() &&
               std::string_view(writer.OpenElements().back()) != "objectPairs")
            writer.End();
    writer.End();
}

// The element goes into whichever one is innermost, so deeper elements must be ended first, as the
// writer's destructor does.
void KQWriteIncomplete(KQXmlReportWriter& writer, const char* reason, const QString& text)
{
    writer.Element("incomplete", "reason", QString::fromLatin1(reason), text);
}

// Each side is written with its own property count, so the two lists may differ in length and an
// item without properties gives an empty object element.
void KQWriteObjectPair(KQXmlReportWriter& writer, const KQPropertyItem& left,
                       const KQPropertyItem& right, int diagnosis)
{
    writer.SetPiece("Save Comparion Result to File XML");
    writer.Start("objectPair", "diagnosis", QString::fromLatin1(KQDiagnosisWord(diagnosis)));
    const KQPropertyItem* items[2] = {&left, &right};
    for (int side = 0; side < 2; ++side) {
        writer.Start("object", "pos", Side(side));
        const KQPropertyItem& item = *items[side];
        for (int i = 0; i < item.GetPropertyCount(); ++i) {
            writer.Start("property", "name", item.GetPropertyName(i));
            writer.TextValue(item.GetPropertyValue(i));
            writer.End();
        }
        writer.End();
    }
    writer.End();
}

void KQWriteRecordPair(KQXmlReportWriter& writer, const QStringList& left, const QStringList& right,
                       int diagnosis, const QList<bool>& leftNull, const QList<bool>& rightNull)
{
    writer.SetPiece("Save Data to File XML");
    writer.Start("recPair", "diagnosis", QString::fromLatin1(KQDiagnosisWord(diagnosis)));
    const QStringList* texts[2] = {&left, &right};
    const QList<bool>* nulls[2] = {&leftNull, &rightNull};
    for (int side = 0; side < 2; ++side) {
        writer.Start("record", "pos", Side(side));
        for (qsizetype i = 0; i < texts[side]->size(); ++i) {
            // A flag list may be shorter than the values; positions beyond its end are texts. With
            // three values and the flags false, true, the second is NULL and the third a text. The
            // default empty list marks none.
            if (i < nulls[side]->size() && nulls[side]->at(i)) {
                writer.Raw("<value null=\"1\"/>");
                continue;
            }
            writer.Raw("<value>");
            writer.TextValue(texts[side]->at(i));
            writer.Raw("</value>");
        }
        writer.End();
    }
    writer.End();
}

// Writes the whole pair with Raw() and ReferencesUtf8(), so its tags are not on m_open and each
// must be closed within this function. The views are read during the call and copied into the
// buffer, so they need not outlive it.
void KQWriteRecordPairW(KQXmlReportWriter& writer, const std::vector<std::string_view>& left,
                        const std::vector<std::string_view>& right, int diagnosis,
                        std::span<const KQCellKind> leftKinds,
                        std::span<const KQCellKind> rightKinds)
{
    writer.SetPiece("Save Data to File XML W");
    writer.Raw("<recPair diagnosis=\"");
    writer.Raw(KQDiagnosisWord(diagnosis));
    writer.Raw("\">");
    const std::vector<std::string_view>* values[2] = {&left, &right};
    const std::span<const KQCellKind> kinds[2] = {leftKinds, rightKinds};
    for (int side = 0; side < 2; ++side) {
        writer.Raw(side == 0 ? "<record pos=\"left\">" : "<record pos=\"right\">");
        const std::vector<std::string_view>& list = *values[side];
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i < kinds[side].size() && KQMergeKindOf(kinds[side][i]) == KQCellKind::Null) {
                writer.Raw("<value null=\"1\"/>");
                continue;
            }
            writer.Raw("<value>");
            writer.ReferencesUtf8(list[i]);
            writer.Raw("</value>");
        }
        writer.Raw("</record>");
    }
    writer.Raw("</recPair>");
}

// Writes two sibling elements without a common parent, so it belongs inside an open block. Keys
// have no NULL form here: an empty key becomes an empty value element.
void KQWriteRecordUnique(KQXmlReportWriter& writer, const QStringList& left,
                         const QStringList& right)
{
    writer.SetPiece("Save row unique info to File XML W");
    const QStringList* keys[2] = {&left, &right};
    for (int side = 0; side < 2; ++side) {
        writer.Start("record_unique", "pos", Side(side));
        for (const QString& key : *keys[side]) {
            writer.Raw("<value>");
            writer.References(key);
            writer.Raw("</value>");
        }
        writer.End();
    }
}

void KQWriteRecordUnique(KQXmlReportWriter& writer, const std::vector<std::string_view>& left,
                         const std::vector<std::string_view>& right)
{
    writer.SetPiece("Save row unique info to File XML W");
    writer.Raw("<record_unique pos=\"left\">");
    for (const std::string_view key : left) {
        writer.Raw("<value>");
        writer.ReferencesUtf8(key);
        writer.Raw("</value>");
    }
    writer.Raw("</record_unique><record_unique pos=\"right\">");
    for (const std::string_view key : right) {
        writer.Raw("<value>");
        writer.ReferencesUtf8(key);
        writer.Raw("</value>");
    }
    writer.Raw("</record_unique>");
}

// Both arrays must hold two lists, left at 0 and right at 1. The order is both header elements,
// then both header_unique elements, and an empty list still gives its element.
void KQWriteDataHeaders(KQXmlReportWriter& writer, const std::vector<KQReportColumn> values[2],
                        const std::vector<KQReportColumn> keys[2])
{
    writer.SetPiece("Add Comparison Report File Block");
    auto columns = [&writer](const std::vector<KQReportColumn>& list) {
        for (const KQReportColumn& c : list) {
            writer.Start("column");
            writer.Element("name", nullptr, {}, c.name);
            writer.Element("type", nullptr, {}, QString::number(c.type));
            writer.End();
        }
    };
    for (int side = 0; side < 2; ++side) {
        writer.Start("header", "pos", Side(side), side == 0);
        columns(values[side]);
        writer.End();
    }
    for (int side = 0; side < 2; ++side) {
        writer.Start("header_unique", "pos", Side(side));
        columns(keys[side]);
        writer.End();
    }
}

// Here column holds the caption directly, while KQWriteDataHeaders() puts name and type elements
// inside it; a reader of the report has to accept both shapes. No header_unique is written.
void KQWriteQueryHeaders(KQXmlReportWriter& writer, const QStringList& left,
                         const QStringList& right)
{
    writer.SetPiece("Add Comparison Report File Block");
    const QStringList* captions[2] = {&left, &right};
    for (int side = 0; side < 2; ++side) {
        writer.Start("header", "pos", Side(side), side == 0);
        for (const QString& caption : *captions[side])
            writer.Element("column", nullptr, {}, caption);
        writer.End();
    }
}
