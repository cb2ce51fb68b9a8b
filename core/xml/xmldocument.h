#pragma once
// The XML parser and writer of the program's own files (workspace descriptors, custom schemas).
//
// Lenient where XML is strict (no prolog check, end tags match without regard to case,
// unquoted integer attribute values, several top-level elements allowed) and strict where the
// files need it (names of ASCII letters, digits, '-', ':' and '_' that begin with a letter, '_'
// or ':' as XML 1.0 asks; quotes; end tags).
//
// Reading: literal white space at both ends of a text is dropped; references are decoded in
// texts and in quoted attribute values; a text that comes to nothing makes no node, and texts
// that meet (around a stray end tag at the top) make one. Entities a DOCTYPE declares hold for
// that document only; the five predefined ones cannot be redeclared. What entity references
// add to a document is bounded (ExpansionLimit). Writing: three blanks of indentation per
// depth, CR LF after every line, each text on one line, UTF-8, no XML declaration. Whatever
// parses is written back to what parses into the same tree: texts keep white space at their
// ends, CRs and U+FEFF (written as character references), attribute values keep every
// character.
//
// A document is used by one thread at a time; separate documents are independent.

#include "core/xml/xmlnode.h"
#include "core/xml/xmlstring.h"
#include "kqcore_export.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QIODevice;

// Decodes the bytes of a file: a UTF-8 byte-order mark is skipped; valid UTF-8 is read as
// UTF-8, anything else as Windows-1252 (old files are ANSI without a declaration).
KQCORE_EXPORT QString KQXmlDecodeFileBytes(const QByteArray& bytes);
// The largest document file read (a workspace, a custom schema).
inline constexpr qint64 kMaxXmlFileBytes = qint64(512) << 20;
// Reads a whole file and decodes it; 0 and the reason in error when it cannot be read, is not
// a regular file or is larger than kMaxXmlFileBytes.
KQCORE_EXPORT int KQXmlReadFile(const QString& path, QString* text, QString* error);

class KQCORE_EXPORT KQXmlDocument
{
public:
    // Elements nested deeper than this make the parse fail.
    static constexpr int kMaxDepth = 1000;
    // The most characters the entity references of a text of textLength characters may add
    // before the parse fails with error 111: ten times the text plus 1 M characters.
    static constexpr qint64 ExpansionLimit(qint64 textLength)
    {
        return 10 * textLength + (qint64(1) << 20);
    }

    KQXmlDocument();
    virtual ~KQXmlDocument();
    KQXmlDocument(const KQXmlDocument&) = delete;
    KQXmlDocument& operator=(const KQXmlDocument&) = delete;

    // Destroys the tree and forgets the last error. Entities declared by a DOCTYPE stay until
    // the next parse begins.
    virtual void Clear();
    // The short text of an error code.
    virtual QString GetErrorText(int code) const;

    // Parses text into the root (after Clear), with the predefined entities only. 1 parsed, 0
    // failed; a null text answers 0 at once. After a failure the root keeps the top-level nodes
    // completed before it; the top-level element in which it failed is discarded. A NUL
    // character ends the text.
    int ParseBuffer(const QString& text);
    // Reads the file (KQXmlReadFile) and parses it; 0 when it cannot be read or parsed.
    int LoadFile(const QString& path);

    // Writes one node and everything under it at the given depth. 0 when the node cannot be
    // written (unknown type, empty text) or a write failed.
    int WriteNode(QIODevice& file, const KQXmlNode* node, int depth);
    // Writes every child of root at depth 0 to path through a temporary file that replaces
    // the old file only on success. With stopOnNodeFailure the first child that cannot be
    // written fails the save; otherwise only failed writes do. 0 when root has no child.
    int SaveChildren(const KQXmlElement* root, const QString& path, bool stopOnNodeFailure);

    KQXmlElement* GetRoot() { return &m_root; }
    const KQXmlElement* GetRoot() const { return &m_root; }

    // The first error raised since the last Clear (parse errors, and the reason a file could
    // not be read, with code 0). Errors 108 and 201 do not stop a parse but are kept too.
    bool HasError() const { return m_hasError; }
    int GetErrorCode() const { return m_errorCode; }
    QString GetErrorMessage() const { return m_errorMessage; }
    int GetErrorLine() const { return m_errorLine; }
    int GetErrorColumn() const { return m_errorColumn; }
    // "error 107 at line 3, column 5: Missing end tag 'a'." (for the trace log)
    QString GetErrorDescription() const;

protected:
    // Parse steps.
    virtual int OnParseBegin();
    virtual int OnParseEnd();
    virtual std::unique_ptr<KQXmlNode> ParseProcessingInstruction(KQXmlElement* parent);
    virtual std::unique_ptr<KQXmlNode> ParseMarkup(KQXmlElement* parent);
    virtual std::unique_ptr<KQXmlNode> ParseComment(KQXmlElement* parent);
    virtual std::unique_ptr<KQXmlNode> ParseText(KQXmlElement* parent);
    virtual std::unique_ptr<KQXmlElement> ParseStartTag(KQXmlElement* parent, int* isEmpty);
    // Hooks for lenient dialects; all answer 0 here. otherName is null at the end of the text.
    virtual int ShouldCloseElement(const QString& parentName, const QString& otherName,
                                   int atEndTag);
    virtual int ShouldDropElement(KQXmlElement* element, int isEmpty);
    virtual int ShouldIgnoreEndTag(const QString& name);
    virtual void AttachChild(KQXmlElement* parent, std::unique_ptr<KQXmlNode> node);
    virtual int ParseAttributes(KQXmlElement* element);
    virtual int ParseContent(KQXmlElement* element, int depth);
    virtual int ParseEndTag(KQXmlElement* element, KQXmlString* name);
    // The replacement of "&name;": character references and entities of the table.
    virtual std::optional<QString> ResolveEntity(const QString& name) const;
    // The entity name the writer uses for a character; "" when it is written as it is.
    virtual QString CharToEntity(QChar c) const;
    virtual QString EscapeText(const QString& text) const;

    // Writers.
    virtual int WriteAttributes(QIODevice& file, const KQXmlElement* element);
    virtual int WriteCData(QIODevice& file, const KQXmlNode* node, int depth);
    virtual int WriteComment(QIODevice& file, const KQXmlNode* node, int depth);
    virtual int WriteElement(QIODevice& file, const KQXmlElement* element, int depth);
    virtual int WriteMarkup(QIODevice& file, const KQXmlNode* node, int depth);
    virtual int WriteProcessingInstruction(QIODevice& file, const KQXmlNode* node, int depth);
    virtual int WriteText(QIODevice& file, const KQXmlNode* node, int depth);

    // Called for every error raised; the answer is ignored.
    virtual int OnError(int code, const QString& message, int line, int column);

    // Tokenizer.
    struct Position
    {
        qsizetype cursor = 0;
        int line = 0;
        int column = 0;
    };
    enum TokenKind
    {
        kTokenNone = -1,
        kTokenStartTag = 0,     // "<" followed by anything else
        kTokenEndTag = 1,       // "</"
        kTokenProcessing = 2,   // "<?"
        kTokenClose = 4,        // ">"
        kTokenEmptyClose = 5,   // "/>"
        kTokenCommentStart = 6, // "<!--"
        kTokenMarkup = 7,       // "<!" not followed by "--"
        kTokenCommentEnd = 8,   // "-->"
        kTokenEquals = 9,       // "="
        kTokenDoubleQuote = 10,
        kTokenSingleQuote = 11,
        kTokenOther = 12, // a name, number or text; nothing consumed
    };
    // Reads one character (CR, LF and CR LF each as one LF); NUL at the end of the text,
    // raising 102 (or 101 without a text) when report is set.
    QChar ReadChar(bool report);
    // The character ReadChar would return, without reading it; NUL at the end.
    QChar PeekChar() const
    {
        if (AtEnd())
            return QChar();
        const QChar c = m_text.at(m_cursor);
        return c == u'\r' ? QChar(u'\n') : c;
    }
    // Reads up to count characters; returns the last one read.
    QChar ReadChars(int count, bool report);
    // Skips white space; 0 at the end of the text.
    int SkipWhitespace();
    Position SavePosition() const { return {m_cursor, m_line, m_column}; }
    void RestorePosition(const Position& p);
    // Skips white space and reads a token; 0 at the end of the text.
    int GetToken(int* kind, int report);
    int ParseName(KQXmlString* out);
    int ParseInteger(int* value);
    int ParseQuotedString(KQXmlString* out, QChar quote);
    void ReportError(int code, const QString& message);

    int m_lastToken = kTokenNone;

private:
    bool AtEnd() const { return !m_haveText || m_cursor >= m_end; }
    // ReadChar before the end of the text (the caller made sure of it), inline for the loops
    // that read a file character by character.
    QChar NextChar()
    {
        QChar c = m_text.at(m_cursor++);
        ++m_column;
        if (c == u'\r') {
            if (m_cursor < m_end && m_text.at(m_cursor) == u'\n')
                ++m_cursor;
            c = u'\n';
        }
        if (c == u'\n') {
            m_column = 0;
            ++m_line;
        }
        return c;
    }
    // The name read at [from, m_cursor), sharing the text of an equal name read before in this
    // parse (a file names the same few elements over and over).
    QString NameAt(qsizetype from);
    // ParseText over a text without references or CRs; false (nothing read) for any other.
    bool ParsePlainText(QString* kept);
    // Collects characters up to the terminator, which is read but not kept; 0 at the end.
    int CollectUntil(const QString& terminator, QString* out);
    // Reads a DOCTYPE internal subset after its '[' up to its ']', storing entities.
    int ParseDoctypeSubset();
    void DeclareEntity(const QString& declaration);
    void ResetEntities();
    // Appends a text node to element, or its text to the element's last child when that is a
    // text too (the reader would take the two as one); an empty text adds nothing.
    void AttachText(KQXmlElement* element, std::unique_ptr<KQXmlNode> node);
    // Reads the rest of a reference in a quoted value after its '&'; the replacement, or
    // nothing (the position unchanged) when it is no valid reference.
    std::optional<QString> ReadValueReference();
    bool Put(QIODevice& file, const QString& text);
    bool WriteIndent(QIODevice& file, int depth);
    QString EscapeAttributeValue(const QString& value) const;
    void AppendEscaped(QString& out, QChar c) const;

    KQXmlElement m_root;
    KQXmlStringMap m_entities;
    int m_stopOnEndTagMismatch = 1;

    QString m_text;
    std::vector<QString> m_names; // the distinct names read in this parse
    bool m_haveText = false;
    qsizetype m_cursor = 0;
    qsizetype m_end = 0;
    qint64 m_expanded = 0; // characters entity references added in this parse
    int m_line = 0;
    int m_column = 0;

    bool m_hasError = false;
    int m_errorCode = 0;
    QString m_errorMessage;
    int m_errorLine = 0;
    int m_errorColumn = 0;
    bool m_writeFailed = false;
};
