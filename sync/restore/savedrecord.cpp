#include "sync/restore/savedrecord.h"

#include "core/sqltext/sqlscan.h"
#include "sync/sqltext.h"
#include "sync/valueliteral.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

bool IsAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool IsHexDigit(QChar c)
{
    return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The white space every server of the program reads as a separator.
bool IsSeparator(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

// A character of a plain name: ASCII letters, digits and '_', and any character beyond ASCII
// (every server reads those as name characters).
bool IsPlainNameChar(QChar c)
{
    return IsAsciiLetter(c) || IsDigit(c) || c == u'_' || c.unicode() >= 0x80;
}

class Reader
{
public:
    Reader(QStringView text, const KQSqlDialect& dialect) : s(text), d(dialect) {}

    bool Record(KQSavedRecord* r)
    {
        holes.reserve(16);
        QString table;
        QString rebuilt;
        qsizetype rowAt = -1;
        if (Keyword("INSERT")) {
            if (!Keyword("INTO") || !TableName(&table, &rebuilt))
                return false;
            out = QStringLiteral("INSERT INTO ") + rebuilt;
            out.reserve(s.size() + 64);
            int columns = -1;
            if (Punct(u'(')) {
                out += QStringLiteral(" (");
                columns = 0;
                do {
                    if (columns++)
                        out += QStringLiteral(", ");
                    if (!ColumnName())
                        return false;
                } while (Punct(u','));
                if (!Punct(u')'))
                    return false;
                out += u')';
            }
            if (!Keyword("VALUES") || !Punct(u'('))
                return false;
            out += QStringLiteral(" VALUES ");
            rowAt = out.size();
            out += u'(';
            int values = 0;
            do {
                if (values++)
                    out += QStringLiteral(", ");
                if (!Value())
                    return false;
            } while (Punct(u','));
            if (!Punct(u')') || (columns >= 0 && columns != values))
                return false;
            out += u')';
            r->kind = 'I';
        } else if (Keyword("UPDATE")) {
            if (!OnlyTableName(&table, &rebuilt) || !Keyword("SET"))
                return false;
            out = QStringLiteral("UPDATE ") + rebuilt + QStringLiteral(" SET ");
            out.reserve(s.size() + 64);
            int n = 0;
            do {
                if (n++)
                    out += QStringLiteral(", ");
                if (!ColumnName() || !Punct(u'='))
                    return false;
                out += QStringLiteral(" = ");
                if (!Value())
                    return false;
            } while (Punct(u','));
            if (!Where())
                return false;
            r->kind = 'U';
        } else if (Keyword("DELETE")) {
            if (!Keyword("FROM") || !OnlyTableName(&table, &rebuilt))
                return false;
            out = QStringLiteral("DELETE FROM ") + rebuilt;
            out.reserve(s.size() + 64);
            if (!Where())
                return false;
            r->kind = 'D';
        } else {
            return false;
        }
        SkipSpace();
        if (p != s.size())
            return false;
        r->table = table;
        r->text = out;
        r->rowAt = rowAt;
        r->markers = markers;
        r->shape.clear();
        r->shape.reserve(out.size());
        r->values.clear();
        r->values.reserve(holes.size());
        qsizetype at = 0;
        for (Hole& h : holes) {
            r->shape += QStringView(out).mid(at, h.from - at);
            r->shape += u'?';
            at = h.to;
            r->values.push_back(std::move(h.value));
        }
        r->shape += QStringView(out).mid(at);
        return true;
    }

private:
    // A value written into out at [from, to) that the shape takes as a "?" marker.
    struct Hole
    {
        qsizetype from;
        qsizetype to;
        KQSavedValue value;
    };
    bool IsSQLite() const { return d.blocks == KQSqlDialect::Blocks::SQLite; }
    // The literal just written from `from` on becomes a marker of the shape (not where a
    // CAST, CONVERT or format holds it).
    void TakeOut(qsizetype from, KQSavedValue::Kind kind, const QString& text,
                 const QByteArray& bytes = {})
    {
        if (fixed > 0)
            return;
        KQSavedValue v;
        v.kind = kind;
        v.text = text;
        v.bytes = bytes;
        holes.push_back({from, out.size(), std::move(v)});
    }
    void Truncate(qsizetype length)
    {
        out.truncate(length);
        while (!holes.empty() && holes.back().from >= length)
            holes.pop_back();
    }
    void SkipSpace()
    {
        while (p < s.size() && IsSeparator(s[p]))
            ++p;
    }
    QChar At(qsizetype i) const { return i < s.size() ? s[i] : QChar(); }

    // The plain word at the position (may be empty), not consumed.
    QStringView WordAt() const
    {
        qsizetype e = p;
        while (e < s.size() && IsPlainNameChar(s[e]))
            ++e;
        return s.mid(p, e - p);
    }
    bool Keyword(const char* word)
    {
        SkipSpace();
        const QStringView w = WordAt();
        if (w.compare(QLatin1String(word), Qt::CaseInsensitive) != 0)
            return false;
        p += w.size();
        return true;
    }
    bool Punct(QChar c)
    {
        SkipSpace();
        if (At(p) != c)
            return false;
        ++p;
        return true;
    }

    // One part of a name; its text as written in *raw, quoted again into *rebuilt.
    bool NamePart(QString* rebuilt)
    {
        const QChar c = At(p);
        QChar close;
        if (c == u'"' && !d.doubleQuotedStrings)
            close = u'"';
        else if (c == u'`' && (d.hashComments || d.blocks == KQSqlDialect::Blocks::SQLite))
            close = u'`';
        else if (c == u'[' && d.brackets)
            close = u']';
        if (close.isNull()) {
            if (!(IsAsciiLetter(c) || c == u'_' || c.unicode() >= 0x80))
                return false;
            const QStringView w = WordAt();
            *rebuilt += w;
            p += w.size();
            return true;
        }
        // SQLite ends a bracketed name at its first ']'; the other DBMSs double it inside.
        const bool doubled = !(close == u']' && d.blocks == KQSqlDialect::Blocks::SQLite);
        // A name without its closing character inside is written again as it stands.
        const qsizetype end = s.indexOf(close, p + 1);
        if (end > p + 1 && !(doubled && At(end + 1) == close)) {
            if (s.mid(p + 1, end - p - 1).contains(QChar()))
                return false;
            *rebuilt += s.mid(p, end + 1 - p);
            p = end + 1;
            return true;
        }
        QString name;
        for (qsizetype q = p + 1; q < s.size(); ++q) {
            if (s[q] != close) {
                name += s[q];
                continue;
            }
            if (doubled && At(q + 1) == close) {
                name += close;
                ++q;
                continue;
            }
            if (name.isEmpty() || name.contains(QChar()))
                return false;
            p = q + 1;
            *rebuilt += c;
            for (const QChar n : std::as_const(name)) {
                *rebuilt += n;
                if (n == close)
                    *rebuilt += n;
            }
            *rebuilt += close;
            return true;
        }
        return false; // left open
    }
    bool TableName(QString* raw, QString* rebuilt)
    {
        SkipSpace();
        const qsizetype from = p;
        for (int part = 0;; ++part) {
            if (part == 3 || !NamePart(rebuilt))
                return false;
            if (At(p) != u'.')
                break;
            ++p;
            *rebuilt += u'.';
        }
        *raw = s.mid(from, p - from).toString();
        return true;
    }
    // A table name of an UPDATE or DELETE; on PostgreSQL after ONLY (the table's own rows, not
    // those of tables that inherit from it), which the rebuilt name keeps.
    bool OnlyTableName(QString* raw, QString* rebuilt)
    {
        if (!d.dollarQuotes || !Keyword("ONLY"))
            return TableName(raw, rebuilt);
        *rebuilt = QStringLiteral("ONLY ");
        return TableName(raw, rebuilt);
    }
    bool ColumnName()
    {
        SkipSpace();
        return NamePart(&out) && At(p) != u'.';
    }

    // A string literal at the position, its characters in *value.
    bool String(QString* value)
    {
        SkipSpace();
        const QChar c = At(p);
        if (c == u'\'')
            return Quoted(p, d.backslashEscapes, value);
        if ((c == u'E' || c == u'e') && d.escapeStrings && At(p + 1) == u'\'')
            return Quoted(p + 1, true, value);
        if (c == u'$' && d.dollarQuotes) {
            qsizetype e = p + 1;
            while (e < s.size() &&
                   (IsAsciiLetter(s[e]) || s[e] == u'_' || (e > p + 1 && IsDigit(s[e]))))
                ++e;
            if (At(e) != u'$')
                return false;
            const QStringView tag = s.mid(p, e + 1 - p);
            const qsizetype close = s.indexOf(tag, e + 1);
            if (close < 0)
                return false;
            *value = s.mid(e + 1, close - e - 1).toString();
            p = close + tag.size();
            return true;
        }
        return false;
    }
    // '...' whose opening quote is at q; escapes: '\' escapes, as the dialect's server reads
    // them (MySQL's or PostgreSQL's).
    bool Quoted(qsizetype q, bool escapes, QString* value)
    {
        value->clear();
        ++q;
        qsizetype run = q; // the characters from here on are not yet in *value
        while (q < s.size()) {
            const QChar c = s[q];
            if (c == u'\'') {
                *value += s.mid(run, q - run);
                if (At(q + 1) == u'\'') {
                    *value += c;
                    q += 2;
                    run = q;
                    continue;
                }
                p = q + 1;
                // PostgreSQL keeps no NUL in a text (its escapes cannot write one).
                return !(d.escapeStrings && value->contains(QChar()));
            }
            if (escapes && c == u'\\') {
                *value += s.mid(run, q - run);
                if (q + 1 >= s.size())
                    return false;
                const qsizetype used =
                    d.escapeStrings ? PgEscape(q + 1, value) : MySqlEscape(q + 1, value);
                if (used <= 0)
                    return false;
                q += 1 + used;
                run = q;
                continue;
            }
            ++q;
        }
        return false;
    }
    // MySQL's escape after a backslash at q-1; the characters it takes.
    qsizetype MySqlEscape(qsizetype q, QString* value) const
    {
        const QChar c = s[q];
        switch (c.unicode()) {
        case u'0':
            *value += QChar(0);
            break;
        case u'b':
            *value += QChar(8);
            break;
        case u'n':
            *value += u'\n';
            break;
        case u'r':
            *value += u'\r';
            break;
        case u't':
            *value += u'\t';
            break;
        case u'Z':
            *value += QChar(0x1A);
            break;
        case u'%':
        case u'_':
            *value += u'\\'; // kept: a pattern's escape
            *value += c;
            break;
        default:
            *value += c;
            break;
        }
        return 1;
    }
    // PostgreSQL's escape after a backslash at q-1; the characters it takes, 0 for one the
    // reader does not take (a byte beyond ASCII, a surrogate, NUL).
    qsizetype PgEscape(qsizetype q, QString* value) const
    {
        const QChar c = s[q];
        const auto number = [&](qsizetype from, int maxDigits, int base, qsizetype* used) {
            uint v = 0;
            qsizetype e = from;
            while (e < s.size() && e - from < maxDigits) {
                const QChar h = s[e];
                int digit = -1;
                if (base == 8 && h >= u'0' && h <= u'7')
                    digit = h.unicode() - u'0';
                else if (base == 16 && IsHexDigit(h))
                    digit = IsDigit(h) ? h.unicode() - u'0' : (h.toLower().unicode() - u'a' + 10);
                if (digit < 0)
                    break;
                v = v * uint(base) + uint(digit);
                ++e;
            }
            *used = e - from;
            return v;
        };
        qsizetype used = 0;
        uint code = 0;
        switch (c.unicode()) {
        case u'b':
            *value += QChar(8);
            return 1;
        case u'f':
            *value += QChar(12);
            return 1;
        case u'n':
            *value += u'\n';
            return 1;
        case u'r':
            *value += u'\r';
            return 1;
        case u't':
            *value += u'\t';
            return 1;
        case u'x':
            code = number(q + 1, 2, 16, &used);
            if (used == 0) {
                *value += c;
                return 1;
            }
            ++used;
            break;
        case u'u':
        case u'U': {
            const int digits = c == u'u' ? 4 : 8;
            code = number(q + 1, digits, 16, &used);
            if (used != digits)
                return 0;
            ++used;
            if (code < 0x80) // the one range read the same in every server encoding
                break;
            if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
                return 0;
            const char32_t character = code;
            *value += QString::fromUcs4(&character, 1);
            return used;
        }
        default:
            if (c >= u'0' && c <= u'7') {
                code = number(q, 3, 8, &used);
                break;
            }
            *value += c;
            return 1;
        }
        if (code == 0 || code >= 0x80)
            return 0;
        *value += QChar(char16_t(code));
        return used;
    }
    void WriteString(const QString& value)
    {
        KQAppendQuotedSqlString(out, value, d.backslashEscapes);
    }

    // A value of VALUES or SET (also an operand of a condition).
    bool Value()
    {
        SkipSpace();
        const QChar c = At(p);
        if (c == u'?') {
            ++p;
            KQSavedValue v;
            v.kind = KQSavedValue::Kind::Parameter;
            v.parameter = markers++;
            holes.push_back({out.size(), out.size() + 1, std::move(v)});
            out += u'?';
            return true;
        }
        if (IsDigit(c) || c == u'+' || c == u'-' || c == u'.')
            return Number();
        QString text;
        if (c == u'{') {
            ++p;
            SkipSpace();
            const QStringView kind = WordAt();
            const bool known = kind.compare(QLatin1String("d"), Qt::CaseInsensitive) == 0 ||
                               kind.compare(QLatin1String("t"), Qt::CaseInsensitive) == 0 ||
                               kind.compare(QLatin1String("ts"), Qt::CaseInsensitive) == 0;
            if (!known)
                return false;
            p += kind.size();
            if (!String(&text) || text.isEmpty() || !Punct(u'}'))
                return false;
            for (const QChar t : std::as_const(text))
                if (!(IsDigit(t) || t == u'-' || t == u':' || t == u'.' || t == u' ' || t == u'+'))
                    return false;
            const qsizetype from = out.size();
            out += QStringLiteral("{") + kind.toString().toLower() + QStringLiteral(" '") + text +
                   QStringLiteral("'}");
            // The server reads a date, time or time stamp bound as its text as it reads the
            // escape (MariaDB; PostgreSQL by the place it stands in), and SQLite's driver writes
            // the escape as that text: records with date-times share a statement too.
            TakeOut(from, KQSavedValue::Kind::Text, text);
            return true;
        }
        if ((c == u'N' || c == u'n') && At(p + 1) == u'\'') {
            ++p;
            if (!String(&text))
                return false;
            out += u'N';
            WriteString(text);
            return true;
        }
        if ((c == u'X' || c == u'x' || c == u'B' || c == u'b') && At(p + 1) == u'\'') {
            const bool hex = c == u'X' || c == u'x';
            qsizetype e = p + 2;
            while (e < s.size() && (hex ? IsHexDigit(s[e]) : (s[e] == u'0' || s[e] == u'1')))
                ++e;
            if (At(e) != u'\'' || At(e + 1) == u'\'' || (hex && (e - p - 2) % 2 != 0))
                return false;
            const QString digits = s.mid(p + 2, e - p - 2).toString();
            const qsizetype from = out.size();
            out += hex ? QStringLiteral("X'") + digits.toUpper() : QStringLiteral("b'") + digits;
            out += u'\'';
            p = e + 1;
            // SQLite stores bytes bound as such as a blob, as it does X'..'.
            if (hex && IsSQLite())
                TakeOut(from, KQSavedValue::Kind::Bytes, QString(),
                        QByteArray::fromHex(digits.toLatin1()));
            return true;
        }
        if (String(&text)) {
            const qsizetype from = out.size();
            WriteString(text);
            TakeOut(from, KQSavedValue::Kind::Text, text);
            return true;
        }
        const qsizetype at = p;
        if (Keyword("NULL")) {
            out += QStringLiteral("NULL");
            return true;
        }
        if (Keyword("decode") && Punct(u'(')) {
            QString hex;
            QString form;
            if (!String(&hex) || !Punct(u',') || !String(&form) || !Punct(u')'))
                return false;
            if (hex.size() % 2 != 0 || form.compare(QLatin1String("hex"), Qt::CaseInsensitive))
                return false;
            for (const QChar h : std::as_const(hex))
                if (!IsHexDigit(h))
                    return false;
            out += QStringLiteral("decode('") + hex.toUpper() + QStringLiteral("', 'hex')");
            return true;
        }
        p = at;
        if (Keyword("CAST") && Punct(u'(')) {
            out += QStringLiteral("CAST(");
            ++fixed;
            const bool ok = Value() && TypeWord(QStringLiteral(" AS "), "AS") && Punct(u')');
            --fixed;
            if (ok)
                out += u')';
            return ok;
        }
        p = at;
        return false;
    }
    bool Number()
    {
        qsizetype e = p;
        while (e < s.size() && (IsDigit(s[e]) || s[e] == u'.' || s[e] == u'e' || s[e] == u'E' ||
                                ((s[e] == u'+' || s[e] == u'-') &&
                                 (e == p || s[e - 1] == u'e' || s[e - 1] == u'E'))))
            ++e;
        const QString number = s.mid(p, e - p).toString();
        if (!KQIsPlainNumberText(number) || IsPlainNameChar(At(e)) || At(e) == u'\'')
            return false;
        const qsizetype from = out.size();
        out += number;
        p = e;
        // An integer as a 64-bit number (the driver writes it again from the number, or the
        // server takes it as one); others on SQLite as a double, which is what SQLite reads
        // from their text; on PostgreSQL (where every other number literal is NUMERIC) and on
        // MariaDB (DECIMAL, unless it has an exponent) as an exact decimal: bound as a double
        // or a text it would be compared or stored otherwise.
        bool integer = false;
        number.toLongLong(&integer);
        const bool exponent = number.contains(u'e') || number.contains(u'E');
        if (integer) {
            TakeOut(from, KQSavedValue::Kind::Integer, number);
        } else if (IsSQLite()) {
            bool ok = false;
            const double value = number.toDouble(&ok);
            if (ok && std::isfinite(value))
                TakeOut(from, KQSavedValue::Kind::Real, number);
        } else if (d.blocks == KQSqlDialect::Blocks::PostgreSQL ||
                   (d.blocks == KQSqlDialect::Blocks::MySQL && !exponent)) {
            TakeOut(from, KQSavedValue::Kind::Decimal, number);
        }
        return true;
    }
    // "<keyword> word": a type or character set name of plain ASCII letters and digits.
    bool TypeWord(const QString& shown, const char* keyword)
    {
        if (!Keyword(keyword))
            return false;
        SkipSpace();
        const QStringView w = WordAt();
        if (w.isEmpty() || !IsAsciiLetter(w.front()))
            return false;
        for (const QChar c : w)
            if (c.unicode() >= 0x80)
                return false;
        out += shown + w.toString().toUpper();
        p += w.size();
        return true;
    }

    // An operand of a condition's term.
    bool Operand()
    {
        SkipSpace();
        const qsizetype at = p;
        const qsizetype length = out.size();
        // What a function or a cast holds is read by its rules: its literals stay written in.
        struct Fixed
        {
            explicit Fixed(int& depth) : m_depth(depth) { ++m_depth; }
            ~Fixed() { --m_depth; }
            Fixed(const Fixed&) = delete;
            Fixed& operator=(const Fixed&) = delete;
            int& m_depth;
        };
        if (Keyword("CAST") && Punct(u'(')) {
            const Fixed inside(fixed);
            out += QStringLiteral("CAST(");
            if (!Operand() || !TypeWord(QStringLiteral(" AS "), "AS") || !Punct(u')'))
                return false;
            out += u')';
        } else if ((p = at, Keyword("CONVERT")) && Punct(u'(')) {
            const Fixed inside(fixed);
            out += QStringLiteral("CONVERT(");
            if (!Operand() || !TypeWord(QStringLiteral(" USING "), "USING") || !Punct(u')'))
                return false;
            out += u')';
        } else if ((p = at, Keyword("format")) && Punct(u'(')) {
            const Fixed inside(fixed);
            QString pattern;
            if (!String(&pattern) || pattern != QLatin1String("%s") || !Punct(u','))
                return false;
            out += QStringLiteral("format('%s', ");
            if (!Operand() || !Punct(u')'))
                return false;
            out += u')';
        } else {
            p = at;
            Truncate(length);
            if (!Value()) {
                p = at;
                Truncate(length);
                if (!ColumnName())
                    return false;
            }
        }
        if (Keyword("COLLATE")) {
            // The collation applies to the literal as written: it stays in the text.
            holes.erase(std::remove_if(holes.begin(), holes.end(),
                                       [&](const Hole& h) {
                                           return h.from >= length &&
                                                  h.value.kind != KQSavedValue::Kind::Parameter;
                                       }),
                        holes.end());
            SkipSpace();
            out += QStringLiteral(" COLLATE ");
            if (!NamePart(&out))
                return false;
        }
        return true;
    }
    bool Term()
    {
        if (!Operand())
            return false;
        if (Keyword("IS")) {
            if (!Keyword("NULL"))
                return false;
            out += QStringLiteral(" IS NULL");
            return true;
        }
        if (!Punct(u'='))
            return false;
        out += QStringLiteral(" = ");
        return Operand();
    }
    bool Where()
    {
        if (!Keyword("WHERE"))
            return false;
        out += QStringLiteral(" WHERE ");
        const bool open = Punct(u'(');
        if (open)
            out += u'(';
        int n = 0;
        do {
            if (n++)
                out += QStringLiteral(" AND ");
            if (!Term())
                return false;
        } while (Keyword("AND"));
        if (open) {
            if (!Punct(u')'))
                return false;
            out += u')';
        }
        return true;
    }

    QStringView s;
    const KQSqlDialect& d;
    qsizetype p = 0;
    QString out;
    int markers = 0;
    std::vector<Hole> holes;
    int fixed = 0; // > 0 inside a CAST, CONVERT or format: literals stay written in
};

} // namespace

bool KQReadSavedRecord(QStringView text, const KQSqlDialect& dialect, KQSavedRecord* record)
{
    KQSavedRecord local;
    Reader reader(text, dialect);
    if (!reader.Record(&local))
        return false;
    if (record)
        *record = std::move(local);
    return true;
}

QString KQRecordFirstWords(QStringView text)
{
    constexpr qsizetype kShown = 60;
    const QString flat = text.left(kShown * 4).toString().simplified();
    if (flat.size() <= kShown && text.size() <= kShown * 4)
        return flat;
    return flat.left(kShown) + QStringLiteral("...");
}
