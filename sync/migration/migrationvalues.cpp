// The values of a migration's data step: kinds, the forms sent and the notes.

#include "sync/migration/migrationvalues.h"

#include "dbaccess/names.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/schema/columnitems.h"
#include "sync/rows/rowchange.h"
#include "sync/rows/rowcondition.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <optional>

namespace {

using C = KQTargetClass;

bool Contains(const QString& text, const char* part)
{
    return text.contains(QLatin1String(part), Qt::CaseInsensitive);
}

// A number's text as a double (from_chars: "inf", "infinity" and "nan" in any case too).
bool ParseDouble(const QString& text, double* out)
{
    const QByteArray latin = text.trimmed().toLatin1();
    if (latin.isEmpty() || latin.size() > 64)
        return false;
    const char* begin = latin.constData();
    const char* end = begin + latin.size();
    if (*begin == '+')
        ++begin;
    const auto r = std::from_chars(begin, end, *out);
    // The parse counts only if it used up the text: "12abc" stops at the a and fails, as does a
    // number outside a double's range.
    return r.ec == std::errc() && r.ptr == end;
}

// Reads the text straight to the nearest float; going through a double first could round twice. It
// trims, limits the length and demands the whole text as ParseDouble does, but a leading plus sign
// makes it fail.
bool ParseFloat(const QString& text, float* out)
{
    const QByteArray latin = text.trimmed().toLatin1();
    if (latin.isEmpty() || latin.size() > 64)
        return false;
    const auto r = std::from_chars(latin.constData(), latin.constData() + latin.size(), *out);
    return r.ec == std::errc() && r.ptr == latin.constData() + latin.size();
}

QString DoubleText(double d)
{
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, d);
    return QString::fromLatin1(text, static_cast<qsizetype>(r.ptr - text));
}

bool ParseInteger(const QString& text, qint64* out)
{
    const QByteArray latin = text.toLatin1();
    // The longest qint64, -9223372036854775808, has 20 characters, so the limit keeps it. An
    // unsigned 18446744073709551615 has 20 as well, but from_chars reports it as out of range.
    // Blanks and a plus sign fail too, since nothing is trimmed here.
    if (latin.isEmpty() || latin.size() > 20)
        return false;
    const auto r = std::from_chars(latin.constData(), latin.constData() + latin.size(), *out);
    return r.ec == std::errc() && r.ptr == latin.constData() + latin.size();
}

// The places after the decimal point that a decimal text needs ("1.2300" 2, "1.5e-3" 4,
// "1500e-3" 1, "12" 0).
int FractionDigits(QString text)
{
    text = text.trimmed();
    int exponent = 0;
    const qsizetype e = text.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    if (e >= 0) {
        bool ok = false;
        exponent = text.mid(e + 1).toInt(&ok);
        if (!ok)
            return 0;
        text.truncate(e);
    }
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    QString fraction = dot >= 0 ? text.mid(dot + 1) : QString();
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    int digits = static_cast<int>(fraction.size());
    // Trailing zeros of the whole part count as negative places, to be set against a negative
    // exponent: "1500e-3" leaves "15" with digits at -2, and -2 - (-3) gives the 1 place of 1.5.
    // The size test keeps the last digit of "0".
    if (digits == 0) {
        QString whole = dot >= 0 ? text.left(dot) : text;
        while (whole.endsWith(QLatin1Char('0')) && whole.size() > 1) {
            whole.chop(1);
            --digits;
        }
    }
    // A positive exponent uses up places: "2.50e1" has the fraction "5", so 1 - 1 = 0, as 25 needs
    // none. "15e2" would come to -2, which counts as 0.
    return std::max(0, digits - exponent);
}

// The fraction digits of a time's text that are not zero ("10:11:12.120" 2, "10:11:12" 0).
int TimeFractionDigits(const QString& text)
{
    // The fraction must follow a colon and two digits, so the dots of a date such as "31.01.2024"
    // are not taken for one.
    static const QRegularExpression fraction(QStringLiteral("\\d:\\d\\d\\.(\\d+)"));
    const QRegularExpressionMatch m = fraction.match(text);
    if (!m.hasMatch())
        return 0;
    QString digits = m.captured(1);
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    return static_cast<int>(digits.size());
}

// A time stamp's text in UTC without its zone ("2024-01-31 08:11:12.5+00" gives
// "2024-01-31 08:11:12.5"); any other text as it is.
QString WithoutUtcZone(const QString& text)
{
    // Matches Z, +00, -00, +0000 or +00:00 after a digit at the end, and puts the digit and a BC
    // suffix back: "0044-03-15 12:00:00+00 BC" becomes "0044-03-15 12:00:00 BC". An offset such as
    // +02 stays, since dropping it would change the moment meant.
    static const QRegularExpression utc(QStringLiteral("(\\d)(?:Z|[+-]00(?::?00)?)(\\s+BC)?$"));
    QString out = text;
    return out.replace(utc, QStringLiteral("\\1\\2"));
}

// Wording for the refusal message. Several classes may share a name because the message gives the
// column's own type name beside it.
QString ClassName(KQTargetClass cls)
{
    switch (cls) {
    case C::Integer:
    case C::Bit:
        return QStringLiteral("integer");
    case C::Exact:
        return QStringLiteral("exact numeric");
    case C::Single:
    case C::Double:
        return QStringLiteral("approximate numeric");
    case C::Text:
        return QStringLiteral("text");
    case C::Binary:
        return QStringLiteral("binary");
    case C::Date:
    case C::Time:
    case C::Timestamp:
    case C::TimestampTz:
        return QStringLiteral("date and time");
    case C::Uuid:
        return QStringLiteral("uuid");
    case C::Other:
        break;
    }
    return QStringLiteral("other");
}

} // namespace

QString KQSqliteStorageText(int classes)
{
    QStringList names;
    if (classes & KQ_SQLITE_HOLDS_INTEGER)
        names << QStringLiteral("integer");
    if (classes & KQ_SQLITE_HOLDS_REAL)
        names << QStringLiteral("real");
    if (classes & KQ_SQLITE_HOLDS_TEXT)
        names << QStringLiteral("text");
    if (classes & KQ_SQLITE_HOLDS_BLOB)
        names << QStringLiteral("blob");
    if (names.size() < 2)
        return names.join(QString());
    // The last name is taken off the list to be joined with "and": the bits 5 give "integer and
    // text", 7 give "integer, real and text".
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// Sends one SELECT with an item per column and reads its single row, so the mask at index i of
// *out belongs to columns[i]. Use *out only after true, as a failure can leave it short.
bool KQReadSqliteStorageClasses(KQConnection* connection, const QString& qualified,
                                const QStringList& columns, std::vector<int>* out, QString* error)
{
    out->clear();
    if (columns.isEmpty())
        return true;
    QStringList items;
    for (const QString& c : columns) {
        const QString q = KQQualifyName(QString(), c, 1, connection->m_startDelimiter,
                                        connection->m_endDelimiter);
        // The codes are distinct powers of two, so the sum of the different ones is the bit mask:
        // integers and texts in a column give 1 + 4 = 5, however many rows there are. A NULL cell
        // matches no WHEN and is skipped. total gives 0.0 where there is nothing to add, where sum
        // would give NULL, and the CAST makes it a text that toInt reads.
        items << QStringLiteral("CAST(total(DISTINCT CASE typeof(%1) WHEN 'integer' THEN 1 WHEN "
                                "'real' THEN 2 WHEN 'text' THEN 4 WHEN 'blob' THEN 8 END) AS "
                                "INTEGER)")
                     .arg(q);
    }
    const QString sql =
        QStringLiteral("SELECT %1 FROM %2").arg(items.join(QStringLiteral(", ")), qualified);
    try {
        odbc::Statement st(*connection->Database());
        if (!st.ok() || !odbc::Succeeded(st.execDirect(sql)) || !odbc::Succeeded(st.fetch())) {
            *error = KQGetOdbcErrorText(st.ok() ? st.handle() : nullptr, connection);
            return false;
        }
        for (int i = 1; i <= columns.size(); ++i) {
            std::optional<QString> text;
            st.getText(static_cast<SQLUSMALLINT>(i), &text);
            out->push_back(text.value_or(QString()).toInt());
        }
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

// Exact numerics fall under Text with the dates and uuids, so their digits are carried as written
// and do not pass through a double.
KQMigrationKind KQMigrationColumnKind(int sqlType)
{
    switch (sqlType) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        return KQMigrationKind::Integer;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return KQMigrationKind::Real;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return KQMigrationKind::Bytes;
    default:
        return KQMigrationKind::Text;
    }
}

// The ODBC type decides the class, and the type name refines it where one ODBC type covers
// different columns. A type not listed stays Other, which the refusal check lets pass. A scale
// left at -1 switches off the count of rounded values in Send.
KQMigrationTarget KQDescribeMigrationTarget(const KQOrigColumn& column, int dbType)
{
    KQMigrationTarget t;
    t.name = column.columnName;
    t.dbType = dbType;
    t.sqlType = column.sqlType;
    t.typeName = column.typeName;
    const QString& type = column.typeName;
    switch (column.sqlType) {
    case SQL_BIT:
        // A MySQL BIT column has a class of its own because Send must give it a number, not the
        // digits as text. Other SQL_BIT columns count as integers.
        t.cls = dbType == KQ_DB_MYSQL && Contains(type, "bit") ? C::Bit : C::Integer;
        break;
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        t.cls = C::Integer;
        break;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        t.cls = C::Exact;
        t.scale = column.decimalDigits;
        break;
    case SQL_REAL:
        t.cls = C::Single;
        break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        // MariaDB describes FLOAT as SQL_REAL, PostgreSQL real as SQL_REAL; a FLOAT(p) of few
        // digits is a 4-byte float too.
        t.cls = dbType == KQ_DB_MYSQL && type.compare(QLatin1String("float"), Qt::CaseInsensitive) == 0
                    ? C::Single
                    : C::Double;
        break;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        t.cls = C::Binary;
        break;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        t.cls = C::Date;
        break;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        t.cls = C::Time;
        t.scale = column.decimalDigits;
        break;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        t.cls = (dbType == KQ_DB_POSTGRESQL && (Contains(type, "zone") || Contains(type, "timestamptz"))) ||
                        (dbType == KQ_DB_MYSQL && type.compare(QLatin1String("timestamp"), Qt::CaseInsensitive) == 0)
                    ? C::TimestampTz
                    : C::Timestamp;
        t.scale = column.decimalDigits;
        break;
    case SQL_GUID:
        t.cls = C::Uuid;
        break;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        t.cls = C::Text;
        break;
    default:
        break;
    }
    if (dbType == KQ_DB_SQLITE) {
        // SQLite keeps whatever it is given; its column's affinity decides what becomes of a
        // number's text (the driver describes by the declared name).
        t.sqliteNumber = KQSqliteKeepsNumbers(type);
        const QString upper = type.toUpper();
        // INT anywhere in the name comes before REAL, FLOA and DOUB, as in SQLite's affinity
        // rules: "FLOATING POINT" contains INT and is no REAL column.
        t.sqliteReal = !upper.contains(QLatin1String("INT")) &&
                       (upper.contains(QLatin1String("REAL")) || upper.contains(QLatin1String("FLOA")) ||
                        upper.contains(QLatin1String("DOUB")));
        // A number keeps its places and a time's text is kept as written, whatever the
        // declared scale.
        t.scale = -1;
    }
    return t;
}

QString KQMigrationColumnRefusal(const KQMigrationSource& source, const KQMigrationTarget& target)
{
    // A mask of 0 (nothing but NULLs) or -1 (not known) gives nothing to judge by, so the column
    // passes.
    if (source.dbType == KQ_DB_SQLITE && target.dbType != KQ_DB_SQLITE && source.sqliteClasses > 0) {
        // Starting with all bits set lets a target of class Other take any storage class.
        int allowed = ~0;
        switch (target.cls) {
        case C::Integer:
        case C::Bit:
            allowed = KQ_SQLITE_HOLDS_INTEGER;
            break;
        case C::Exact:
        case C::Single:
        case C::Double:
            allowed = KQ_SQLITE_HOLDS_INTEGER | KQ_SQLITE_HOLDS_REAL;
            break;
        case C::Text:
        case C::Uuid:
            allowed = KQ_SQLITE_HOLDS_INTEGER | KQ_SQLITE_HOLDS_REAL | KQ_SQLITE_HOLDS_TEXT;
            break;
        case C::Binary:
            allowed = KQ_SQLITE_HOLDS_BLOB;
            break;
        case C::Date:
        case C::Time:
        case C::Timestamp:
        case C::TimestampTz:
            allowed = KQ_SQLITE_HOLDS_TEXT;
            break;
        case C::Other:
            break;
        }
        // What remains are the classes the target cannot take: a mask of 5 (integer and text)
        // against an integer column, which allows 1, leaves 4, and the message names text.
        const int foreign = source.sqliteClasses & ~allowed;
        if (foreign)
            return QStringLiteral("column '%1' holds %2 values, which the %3 column '%4' (%5) "
                                  "cannot hold as they are")
                .arg(source.name, KQSqliteStorageText(foreign), ClassName(target.cls),
                     target.name, target.typeName);
    }
    if (target.dbType == KQ_DB_SQLITE && source.dbType != KQ_DB_SQLITE && target.sqliteNumber) {
        // BIGINT UNSIGNED reaches 18446744073709551615, while a SQLite integer ends at
        // 9223372036854775807; larger values would turn into doubles.
        const bool unsignedBig = source.sqlType == SQL_BIGINT && Contains(source.typeName, "unsigned");
        // A double gives back any decimal of up to 15 significant digits, so DECIMAL(15,2) passes
        // and DECIMAL(16,2) does not. An unknown precision (-1) is treated as too wide.
        const bool wideExact = (source.sqlType == SQL_DECIMAL || source.sqlType == SQL_NUMERIC) &&
                               (source.precision < 0 || source.precision > 15);
        if (unsignedBig || wideExact)
            return QStringLiteral("SQLite keeps the numbers of the column '%1' (%2) as approximate "
                                  "numbers of 15 digits, and the values of '%3' (%4) may have more")
                .arg(target.name, target.typeName, source.name, source.typeName);
    }
    return {};
}

KQMigrationWatch::KQMigrationWatch(const KQMigrationSource& source, const KQMigrationTarget& target)
    : m_source(source), m_target(target)
{
}

// Settles NULL and bytes first, then checks numbers, then branches into the SQLite form or the
// server form. *out is reset at the start, so a NULL cell simply leaves the form Null. The
// counters rise as a cell is formed, so call this once for a cell that is written, or the notes
// count it twice.
bool KQMigrationWatch::Send(const KQMigrationCell& cell, KQMigrationSent* out, QString* refused)
{
    *out = KQMigrationSent();
    if (cell.kind == KQMigrationKind::Null || cell.value.isNull())
        return true;
    if (cell.kind == KQMigrationKind::Bytes || cell.value.isBinary()) {
        out->form = KQMigrationSent::Bytes;
        out->value = cell.value;
        return true;
    }
    const QString& text = cell.value.text();
    const bool sqlite = m_target.dbType == KQ_DB_SQLITE;
    const auto refuse = [&](const QString& why) {
        *refused = QStringLiteral("The value %1 of column '%2' cannot be carried: %3.")
                       .arg(text, m_source.name, why);
        return false;
    };

    // Numbers.
    double number = 0;
    const bool isNumber = cell.kind == KQMigrationKind::Real ||
                          (cell.kind == KQMigrationKind::Integer) ||
                          ((m_target.cls == C::Single || m_target.cls == C::Double ||
                            m_target.cls == C::Integer || m_target.cls == C::Exact ||
                            (sqlite && m_target.sqliteReal)) &&
                           ParseDouble(text, &number));
    if (cell.kind == KQMigrationKind::Real)
        ParseDouble(text, &number);
    if (isNumber && cell.kind != KQMigrationKind::Integer) {
        if (std::isnan(number) && sqlite)
            return refuse(QStringLiteral("SQLite keeps no NaN (it would be NULL)"));
        // -0.0 compares equal to 0, so the sign bit has to tell them apart. The value is still
        // sent; the count feeds the note.
        if (number == 0 && std::signbit(number) && (sqlite || m_target.dbType == KQ_DB_MYSQL))
            ++m_negativeZeros;
        // 2.5 differs from its floor 2 and is refused, while 3.00 passes. Infinities and NaN are
        // left out, as the comparison says nothing useful about them.
        if (m_target.cls == C::Integer && std::isfinite(number) && number != std::floor(number))
            return refuse(QStringLiteral("its column '%1' (%2) holds integers only")
                              .arg(m_target.name, m_target.typeName));
    }

    if (sqlite) {
        qint64 integer = 0;
        // An integer stays a 64-bit integer whatever the column's affinity, since a double would
        // lose digits: 9007199254740993 has no exact double.
        if (cell.kind == KQMigrationKind::Integer && ParseInteger(text, &integer)) {
            out->form = KQMigrationSent::Integer;
            out->integer = integer;
            return true;
        }
        // A source's double goes as a double into any SQLite column. Other numeric text does so
        // only where the column has REAL affinity and would convert it anyway.
        if (cell.kind == KQMigrationKind::Real ||
            (m_target.sqliteReal && isNumber && std::isfinite(number))) {
            out->form = KQMigrationSent::Double;
            out->number = number;
            return true;
        }
        out->form = KQMigrationSent::Text;
        out->value = cell.value;
        if (m_source.withZone && m_target.cls != C::TimestampTz) {
            const QString utc = WithoutUtcZone(text);
            if (utc != text)
                out->value = KQValue::Text(utc);
            // Counted even if the text had no UTC suffix to remove, because the column still loses
            // the fact that its times had a zone.
            ++m_zoned;
        }
        // SQLite keeps a date-time as the text it is given: a whole second of a server's
        // column goes without a fraction of zeros, as a copy and a script write it.
        if (m_source.dbType != KQ_DB_SQLITE &&
            KQGetValueClass(m_source.sqlType) == KQValueClass::DateTime) {
            const QString whole = kqsync::WithoutZeroFraction(out->value.text());
            if (whole.size() != out->value.text().size())
                out->value = KQValue::Text(whole);
        }
        return true;
    }

    out->form = KQMigrationSent::Text;
    // ForColumn may give another text for the target's type; the checks below keep reading the
    // source's own text.
    out->value = kqsync::ForColumn(cell.value, m_target.typeName, m_target.dbType);
    switch (m_target.cls) {
    case C::Bit: {
        qint64 integer = 0;
        // A BIT column takes a string as raw bytes, so the text "5" would store the character code
        // 53. Bound as an integer it stores 5.
        if (m_target.dbType == KQ_DB_MYSQL && ParseInteger(text, &integer)) {
            out->form = KQMigrationSent::Integer;
            out->integer = integer;
        }
        break;
    }
    case C::Exact:
        // The server does the rounding; this counts it. Into a scale of 2, 1.2350 needs 3 places
        // and counts, while 1.2300 needs 2 and does not.
        if (m_target.scale >= 0 && FractionDigits(text) > m_target.scale)
            ++m_rounded;
        break;
    case C::Single: {
        // The float the target keeps: the source's own float where the source has floats, the
        // nearest one otherwise. MariaDB reads the text as a double and refuses one above the
        // largest float, so it gets the float's exact value as a double's text.
        float f = 0;
        const bool exactFloat = m_source.single && ParseFloat(text, &f);
        if (!exactFloat && isNumber) {
            f = static_cast<float>(number);
            if (std::isfinite(number) && static_cast<double>(f) != number)
                ++m_floats;
        }
        if ((exactFloat || isNumber) && std::isfinite(f) && m_target.dbType == KQ_DB_MYSQL)
            out->value = KQValue::Text(DoubleText(static_cast<double>(f)));
        break;
    }
    case C::Date:
    case C::Time:
    case C::Timestamp:
    case C::TimestampTz:
        // "10:11:12.1230" needs 3 places, so a column keeping 3 is not counted. A date column's
        // scale stays -1, so a time it drops is not counted here.
        if (m_target.scale >= 0 && TimeFractionDigits(text) > m_target.scale)
            ++m_rounded;
        if (m_source.withZone && m_target.cls != C::TimestampTz) {
            const QString utc = WithoutUtcZone(text);
            if (utc != text)
                out->value = KQValue::Text(utc);
            ++m_zoned;
        } else if (m_target.dbType == KQ_DB_POSTGRESQL && m_target.cls == C::Timestamp) {
            // The offset must follow a time, as in "10:11:12.5+02"; without the colon part the end
            // of a plain date like "2024-01-31" would pass for an offset of -31.
            static const QRegularExpression zone(
                QStringLiteral("\\d:\\d\\d(?::\\d\\d(?:\\.\\d*)?)?\\s*(?:Z|[+-]\\d\\d(?::?\\d\\d)?)$"),
                QRegularExpression::CaseInsensitiveOption);
            if (zone.match(text.trimmed()).hasMatch())
                ++m_offsets;
        }
        break;
    default:
        break;
    }
    return true;
}

// Appends a sentence for a counter above 0, in a fixed order. The counters are not reset, so a
// second call appends the same notes again.
void KQMigrationWatch::Note(QStringList* notes) const
{
    // "1 value of column c", "2 values of column c", and the verb that agrees with it.
    const auto values = [&](std::int64_t n) {
        // arg with several texts fills the places in one pass, so a column name that contains "%1"
        // is left as it is.
        return QStringLiteral("%1 %2 of column %3")
            .arg(QString::number(n), n == 1 ? QStringLiteral("value") : QStringLiteral("values"),
                 m_target.name);
    };
    const auto verb = [](std::int64_t n, const char* one, const char* many) {
        return QString::fromLatin1(n == 1 ? one : many);
    };
    if (m_rounded > 0)
        notes->append(QStringLiteral("%1 had more decimal places than it keeps (%2) and %3 rounded.")
                          .arg(values(m_rounded), QString::number(m_target.scale),
                               verb(m_rounded, "was", "were")));
    if (m_offsets > 0)
        notes->append(QStringLiteral("%1 carried a zone offset, which a timestamp without time "
                                     "zone drops.")
                          .arg(values(m_offsets)));
    if (m_floats > 0)
        notes->append(QStringLiteral("%1 had more digits than its %2 keeps and %3 rounded to it.")
                          .arg(values(m_floats), m_target.typeName,
                               verb(m_floats, "was", "were")));
    if (m_negativeZeros > 0)
        notes->append(QStringLiteral("%1 %2 -0, which the target keeps as 0.")
                          .arg(values(m_negativeZeros), verb(m_negativeZeros, "was", "were")));
    if (m_zoned > 0)
        notes->append(QStringLiteral("%1 %2, carried as %3 UTC time: its type %4 keeps no zone.")
                          .arg(values(m_zoned),
                               verb(m_zoned, "was a time with a zone", "were times with a zone"),
                               verb(m_zoned, "its", "their"), m_target.typeName));
}

// The form's text or bytes go into *holder, KQBindingForColumn describes the column, and the
// result is then adjusted to the form. The binding points at the holder, so parameters bound
// together need a holder each; a shared one would show the last value for all of them.
KQBoundValue KQMigrationBinding(const KQMigrationSent& sent, const KQOrigColumn* column,
                                const KQConnection& target, KQValue* holder)
{
    switch (sent.form) {
    case KQMigrationSent::Null: {
        KQBoundValue b = KQBindingForColumn(column, KQValue(), target);
        b.value = nullptr;
        return b;
    }
    case KQMigrationSent::Integer:
        *holder = KQValue::Text(QString::number(sent.integer));
        break;
    case KQMigrationSent::Double:
        *holder = KQValue::Text(DoubleText(sent.number));
        break;
    case KQMigrationSent::Text:
    case KQMigrationSent::Bytes:
        *holder = sent.value;
        break;
    }
    KQBoundValue b = KQBindingForColumn(column, *holder, target);
    b.value = holder;
    if (sent.form == KQMigrationSent::Text && target.m_dbType != KQ_DB_SQLITE) {
        // The server reads the text by the column's type, as the bulk routes have it read:
        // the driver would parse a date-time itself first (and cut a seventh fraction digit).
        b.sqlType = SQL_VARCHAR;
        b.columnSize = 0;
        b.decimalDigits = 0;
    }
    // The two flags exclude each other. A text clears both, so its digits are not sent as a
    // number; bytes keep what KQBindingForColumn chose.
    if (sent.form == KQMigrationSent::Integer) {
        b.asInteger = true;
        b.asDouble = false;
    } else if (sent.form == KQMigrationSent::Double) {
        b.asDouble = true;
        b.asInteger = false;
    } else if (sent.form == KQMigrationSent::Text) {
        b.asDouble = false;
        b.asInteger = false;
    }
    return b;
}
