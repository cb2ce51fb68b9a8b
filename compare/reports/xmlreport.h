#pragma once
// The XML comparison report: the file and the writers of each piece of it.
//
// The document is one line of UTF-8 XML: the declaration, the style-sheet instruction naming
// the style sheet the report carries as the first child of report (or one blank and no style
// sheet), then report > meta, dbPair, and one dbobjectPair per compared object pair, each
// holding one objectPairs block per aspect compared. Every text that came from a database, a
// file or the user is escaped; data values are written as numeric character references, one
// per character. A value keeps two different values apart for a reader: NULL is
// <value null="1"/>, never a text; a character XML 1.0 cannot hold (a control but TAB, LF and
// CR; U+FFFE, U+FFFF) and a control a browser draws as nothing (DEL, U+0080..U+009F) is the
// element <c u="XXXX"/> (its code point in hexadecimal) in the value's text, a byte that is no
// UTF-8 the element <c byte="XX"/>; property values are written so too. A block that could not be finished ends with an incomplete element
// (reason "error" with the text, or "stopped").
//
// KQXmlReportWriter owns the file (written to a temporary file and renamed over the target on
// commit, so a failure leaves an older file whole), a write buffer and the open elements. The
// first open or write failure is traced with the piece's text and kept; nothing is written
// after it and the file is never committed.

#include "core/filesaver.h"
#include "kqcompare_export.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <span>
#include <string_view>
#include <vector>

class KQPropertyItem;
enum class KQCellKind : unsigned char;

// Diagnoses of a pair: "equal", "missing", "different" (any other value writes "equal").
inline constexpr int KQ_DIAGNOSIS_EQUAL = 0;
inline constexpr int KQ_DIAGNOSIS_MISSING = 1;
inline constexpr int KQ_DIAGNOSIS_DIFFERENT = 2;

// The failure text of a report file that could not be made or written.
inline constexpr const char* KQ_REPORT_CREATE_ERROR = "Create Comparison Report File XML";

class KQCOMPARE_EXPORT KQXmlReportWriter
{
public:
    KQXmlReportWriter();
    // With elements still open (a run left by an exception): an open objectPairs block gets
    // the incomplete marker, everything is closed and the file committed.
    ~KQXmlReportWriter();
    KQXmlReportWriter(const KQXmlReportWriter&) = delete;
    KQXmlReportWriter& operator=(const KQXmlReportWriter&) = delete;

    // Opens the target for writing (a new temporary file beside it). Refuses a target that is
    // there and is not a regular file. False with the reason (also traced and kept).
    bool Open(const QString& path);
    bool IsOpen() const { return m_file != nullptr; }
    // The target's name; after the commit the name the file took.
    const QString& Path() const { return m_path; }
    // What Open() does where a file of the name is there: replaces it (the default), or (for a
    // name another run may have taken) leaves it and takes a numbered name.
    void SetNameRule(KQNameRule names) { m_names = names; }

    // The failure that ended the writing: "<piece>: Error - '<reason>'"; empty while none.
    bool Failed() const { return !m_failure.isEmpty(); }
    const QString& Failure() const { return m_failure; }
    // The piece being written, named in a failure ("Save Data to File XML W").
    void SetPiece(const char* piece) { m_piece = piece; }

    // Markup as it is (ASCII).
    void Raw(std::string_view ascii);
    // Escaped text (KQEscapeXmlText).
    void Text(QStringView text);
    // Numeric character references, one per character, with the c elements above; the text as
    // UTF-8 (its bytes that are no UTF-8 as byte elements).
    void References(QStringView text);
    void ReferencesUtf8(std::string_view utf8);
    // The text of a value element: escaped as Text, with the c elements above.
    void TextValue(QStringView text);

    // <name> or <name attribute="value"> (value escaped), kept open; the start tag of the
    // left header is written with two blanks before its attribute.
    void Start(const char* name, const char* attribute = nullptr, QStringView value = {},
               bool twoBlanks = false);
    // The end tag of the innermost open element.
    void End();
    // <name attribute="value">escaped text</name>
    void Element(const char* name, const char* attribute, QStringView value, QStringView text);
    // The names of the open elements, outermost first.
    const std::vector<const char*>& OpenElements() const { return m_open; }
    bool IsInside(const char* name) const;

    // Ends every open element, writes what is buffered and commits the file. False (nothing
    // committed, the target untouched) after any failure.
    bool Commit();
    // Throws the file away (the target untouched).
    void Abandon();

    // Characters of names and attributes that XML cannot hold and were written as U+FFFD, so
    // far.
    int Replaced() const { return m_replaced; }
    // Characters and bytes of values written as c elements, so far.
    int Escaped() const { return m_escaped; }
    // Bytes written so far (buffered ones included).
    qint64 Size() const { return m_written + m_buffer.size(); }

private:
    void Fail(const QString& reason);
    void Drain();

    std::unique_ptr<KQFileSaver> m_file;
    QString m_path;
    KQNameRule m_names = KQNameRule::Replace;
    QByteArray m_buffer;
    std::vector<const char*> m_open;
    const char* m_piece = KQ_REPORT_CREATE_ERROR;
    QString m_failure;
    qint64 m_written = 0;
    int m_replaced = 0;
    int m_escaped = 0;
};

// What the head of a report says.
struct KQCOMPARE_EXPORT KQReportHead
{
    // The style sheet the report carries (KQEmbeddedStyleSheet); empty: one blank instead of
    // the instruction.
    QByteArray styleSheet;
    QDateTime createdAt;
    // Per side: DBMS name, database name, data source name, schema.
    QString dbms[2];
    QString dbname[2];
    QString dsn[2];
    QString schema[2];
};

inline constexpr const char* KQ_REPORT_CREATOR = "VYM: Orvandel Software 4.0";

// The id of the style sheet a report carries, as its instruction names it ("#kqstyle").
inline constexpr const char* KQ_REPORT_STYLE_SHEET_ID = "kqstyle";

// The style sheet's file as the element a report carries: its xsl:stylesheet (or
// xsl:transform) element with the attribute xml:id="kqstyle", without declaration, DOCTYPE or
// comments, so that a browser or xsltproc makes the page from the report alone, wherever it is
// opened, and no file beside the report is named. Empty for an empty path, and when the file is
// not a regular file, is larger than 4 MB, does not parse or is no XSLT style sheet (why, when
// given, says which; traced too).
KQCOMPARE_EXPORT QByteArray KQEmbeddedStyleSheet(const QString& styleSheetPath,
                                                 QString* why = nullptr);

// Opens the file and writes the declaration, the style-sheet instruction or the blank, the
// start of report, meta and dbPair. 1 open, 2 when the file could not be opened or written
// (the writer keeps the failure).
KQCOMPARE_EXPORT int KQOpenComparisonReport(KQXmlReportWriter& writer, const QString& path,
                                            const KQReportHead& head);
// Ends whatever is open and commits. False (with the writer's failure) when the file could not
// be written.
KQCOMPARE_EXPORT bool KQCloseComparisonReport(KQXmlReportWriter& writer);
// dbobjectPair with its two dbobject names (still open), and its end.
KQCOMPARE_EXPORT void KQBeginDbObjectPair(KQXmlReportWriter& writer, const QString& left,
                                          const QString& right);
KQCOMPARE_EXPORT void KQEndDbObjectPair(KQXmlReportWriter& writer);
// objectPairs with its type word (still open), and its end.
KQCOMPARE_EXPORT void KQBeginObjectPairs(KQXmlReportWriter& writer, int type);
KQCOMPARE_EXPORT void KQEndObjectPairs(KQXmlReportWriter& writer);
// The last child of an unfinished objectPairs block: reason "error" with the text, or
// "stopped".
KQCOMPARE_EXPORT void KQWriteIncomplete(KQXmlReportWriter& writer, const char* reason,
                                        const QString& text = {});
// The type word of a block: "field", "primary key", "index", "foreign key", "data",
// "store procedure", else "unknown".
KQCOMPARE_EXPORT const char* KQReportTypeWord(int type);
KQCOMPARE_EXPORT const char* KQDiagnosisWord(int diagnosis);

// One objectPair of two items, each written property by property.
KQCOMPARE_EXPORT void KQWriteObjectPair(KQXmlReportWriter& writer, const KQPropertyItem& left,
                                        const KQPropertyItem& right, int diagnosis);
// One recPair of texts (escaped); a value whose flag in leftNull / rightNull is set is NULL.
KQCOMPARE_EXPORT void KQWriteRecordPair(KQXmlReportWriter& writer, const QStringList& left,
                                        const QStringList& right, int diagnosis,
                                        const QList<bool>& leftNull = {},
                                        const QList<bool>& rightNull = {});
// One recPair of data values (character references); a side's values as UTF-8 texts, with the
// merge's kinds of its cells (KQMergeCellKind; none: every value is a text).
KQCOMPARE_EXPORT void KQWriteRecordPairW(KQXmlReportWriter& writer,
                                         const std::vector<std::string_view>& left,
                                         const std::vector<std::string_view>& right, int diagnosis,
                                         std::span<const KQCellKind> leftKinds = {},
                                         std::span<const KQCellKind> rightKinds = {});
// The two record_unique elements of a data pair (character references).
KQCOMPARE_EXPORT void KQWriteRecordUnique(KQXmlReportWriter& writer, const QStringList& left,
                                          const QStringList& right);
// The same from the keys' UTF-8 texts.
KQCOMPARE_EXPORT void KQWriteRecordUnique(KQXmlReportWriter& writer,
                                          const std::vector<std::string_view>& left,
                                          const std::vector<std::string_view>& right);

// One column of a data header: its name and SQL type.
struct KQReportColumn
{
    QString name;
    int type = 0;
};
// The header set of a data block: per side the value columns (header) and the key columns
// (header_unique).
KQCOMPARE_EXPORT void KQWriteDataHeaders(KQXmlReportWriter& writer,
                                         const std::vector<KQReportColumn> values[2],
                                         const std::vector<KQReportColumn> keys[2]);
// The headers of an SQL query block: each result list's column captions.
KQCOMPARE_EXPORT void KQWriteQueryHeaders(KQXmlReportWriter& writer, const QStringList& left,
                                          const QStringList& right);
