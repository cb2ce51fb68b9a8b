/*
 * Reads from a server what each character weighs under a collation, then orders texts by those
 * weights without asking the server again. Load checks the two names, asks how the collation pads,
 * fetches the weights of the BMP characters and, for utf8mb4, samples beyond it, and files the
 * finished table in a process-wide map behind a mutex. Data that does not fit the expected form
 * ends in a null table and a reason, so Compare can rely on whole weights of one width. Compare
 * skips the common beginning, goes on by single weights as numbers, and falls back to walking
 * weight units.
 */
#include "dbaccess/rows/collationweights.h"

#include "core/appcontext.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/odbc/dberror.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <optional>
#include <map>
#include <mutex>

namespace {

// The array is a temporary: its constData() holds only until the end of the call it is passed to.
QByteArray U8(const QString& s)
{
    return s.toUtf8();
}

// The collations whose texts weigh as their characters do, one after the other (no letters
// joined, no language's order). The binary no-pad ones order by code point already.
const char* const kSuffixes[] = {"_general_ci", "_general_nopad_ci", "_bin", "_unicode_ci",
                                 "_unicode_nopad_ci"};

// Gives an empty string for a usable pair, else the reason for refusing it. The pattern comes
// first because Load pastes both names into its SQL unquoted.
QString Supported(const QString& characterSet, const QString& collation)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!name.match(characterSet).hasMatch() || !name.match(collation).hasMatch())
        return QStringLiteral("the collation '%1' is not one the comparison knows").arg(collation);
    const QString set = characterSet.toLower();
    if (set != u"utf8mb4" && set != u"utf8mb3" && set != u"utf8")
        return QStringLiteral("its character set %1 is no UTF-8 one").arg(characterSet);
    const QString lower = collation.toLower();
    // The whole name must match, not just its end: utf8mb4_general_ci passes with utf8mb4, while a
    // name with a language in the middle does not.
    for (const char* suffix : kSuffixes)
        if (lower == set + QLatin1String(suffix))
            return {};
    return QStringLiteral("the collation %1 orders by rules the comparison does not take in")
        .arg(collation);
}

// The weights the server gave (a NULL gives none).
bool ServerWeights(const std::optional<QByteArray>& bytes, std::string* out)
{
    if (!bytes)
        return false;
    // Copied by length, since weights may hold zero bytes. An empty value that is not NULL counts
    // as an answer: a character without weight.
    out->assign(bytes->constData(), static_cast<std::size_t>(bytes->size()));
    return true;
}

// Not a character of exactly one weight (none, several, or half of a surrogate pair).
constexpr std::uint32_t kNotSingle = 0xFFFFFFFF;

// The low unit bytes of the code point, highest first, so that byte order is number order: U+1F600
// in 3 bytes is 01 F6 00. The unit must be at most 4, or the shift would reach the width of the
// type.
std::string CodePointWeight(char32_t c, std::size_t unit)
{
    std::string w(unit, '\0');
    for (std::size_t i = 0; i < unit; ++i)
        w[unit - 1 - i] = static_cast<char>((c >> (8 * i)) & 0xFF);
    return w;
}

} // namespace

std::shared_ptr<const KQCollationWeights> KQCollationWeights::Load(KQConnection* connection,
                                                                   const QString& characterSet,
                                                                   const QString& collation,
                                                                   QString* whyNot)
{
    auto refuse = [whyNot](const QString& why) {
        if (whyNot)
            *whyNot = why;
        return std::shared_ptr<const KQCollationWeights>();
    };
    if (const QString why = Supported(characterSet, collation); !why.isEmpty())
        return refuse(why);
    if (!connection || !connection->Database() || !connection->Database()->isConnected())
        return refuse(QStringLiteral("the connection is not open"));
    // Only the character set is renamed here; the collation goes into the SQL as the caller wrote
    // it.
    const QString set = characterSet.toLower() == u"utf8" ? QStringLiteral("utf8mb3")
                                                          : characterSet.toLower();
    const bool beyondBmp = set == u"utf8mb4";
    // The character of a number under the collation.
    const auto weightOf = [&](const QString& number) {
        // The number is an SQL expression, a literal or a column sum. All three arguments are
        // filled in by one arg call, so text put in for one marker is not searched for the next.
        return QStringLiteral("WEIGHT_STRING(CONVERT(CHAR(%1 USING utf32) USING %2) COLLATE %3)")
            .arg(number, set, collation);
    };
    // Guards the map alone and is not held during the queries, so a slow server does not block
    // other loads.
    static std::mutex lock;
    static std::map<QString, std::shared_ptr<const KQCollationWeights>> loaded;
    try {
        odbc::Connection& db = *connection->Database();
        QString server;
        auto table = std::make_shared<KQCollationWeights>();
        table->m_name = collation;
        {
            // The server (a table a server and collation) and whether the collation pads.
            odbc::Cursor cursor(db, QStringLiteral("SELECT CONCAT(@@version, '|', @@hostname, "
                                                   "'|', @@port), _%1'a' COLLATE %2 = _%1'a ' "
                                                   "COLLATE %2")
                                        .arg(set, collation));
            if (!cursor.next())
                return refuse(QStringLiteral("the server did not say how it pads"));
            // The key is version, host name, port and collation. It has to come from the server,
            // so this first query runs even when the table is already loaded.
            server = cursor.text(0).value_or(QString()) + QLatin1Char('|') + collation;
            // 'a' equals 'a ' only where trailing blanks are padded away, so an answer of 1 means
            // PAD SPACE.
            table->m_padSpace = cursor.text(1).value_or(QString()) == u"1";
        }
        {
            const std::lock_guard<std::mutex> hold(lock);
            if (const auto at = loaded.find(server); at != loaded.end())
                return at->second;
        }
        std::vector<std::string> bmp(0x10000);
        // Marks the characters that were answered; an empty string in bmp cannot tell, because it
        // is also the valid weight of an ignored character.
        std::vector<bool> seen(0x10000, false);
        {
            // Crossing 0 to 255 with itself gives all 65,536 numbers while the recursion stays at
            // 255 steps: h = 32 and l = 172 make 8364, U+20AC.
            odbc::Cursor cursor(db, QStringLiteral("WITH RECURSIVE b(n) AS (SELECT 0 UNION ALL "
                                                   "SELECT n + 1 FROM b WHERE n < 255) SELECT "
                                                   "h.n * 256 + l.n, %1 FROM b h CROSS JOIN b l")
                                        .arg(weightOf(QStringLiteral("h.n * 256 + l.n"))));
            while (cursor.next()) {
                bool ok = false;
                const uint c = cursor.text(0).value_or(QString()).toUInt(&ok);
                // Surrogate halves are no characters, so they are passed over before a NULL weight
                // could refuse the collation; their entries stay empty. Rows may come in any
                // order, as each is stored under its own number.
                if (!ok || c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF))
                    continue;
                if (!ServerWeights(cursor.bytes(1), &bmp[c]))
                    return refuse(QStringLiteral("the server gave no weight for U+%1")
                                      .arg(c, 4, 16, QLatin1Char('0')));
                seen[c] = true;
            }
        }
        for (uint c = 0; c < 0x10000; ++c)
            if (!seen[c] && (c < 0xD800 || c > 0xDFFF))
                return refuse(QStringLiteral("the server gave no weight for U+%1")
                                  .arg(c, 4, 16, QLatin1Char('0')));
        table->m_space = bmp[0x20];
        table->m_unit = table->m_space.size();
        // The blank sets the width for all weights. Zero would divide by zero below, and more than
        // 4 would overrun the code point buffer in Compare.
        if (table->m_unit < 1 || table->m_unit > 4)
            return refuse(QStringLiteral("a blank weighs %1 bytes").arg(table->m_space.size()));
        table->m_offset.reserve(0x10001);
        for (uint c = 0; c < 0x10000; ++c) {
            // Compare takes whole units off a character's bytes; a remainder would make its
            // unsigned count wrap around.
            if (bmp[c].size() % table->m_unit != 0)
                return refuse(QStringLiteral("the weight of U+%1 is not whole weights")
                                  .arg(c, 4, 16, QLatin1Char('0')));
            table->m_offset.push_back(static_cast<std::uint32_t>(table->m_weights.size()));
            table->m_weights += bmp[c];
        }
        // The closing entry lets the bytes of c run from m_offset[c] to m_offset[c + 1] for U+FFFF
        // too. Equal neighbours mean a character without weight.
        table->m_offset.push_back(static_cast<std::uint32_t>(table->m_weights.size()));
        table->m_single.assign(0x10000, kNotSingle);
        // Up to 3 bytes a weight can never equal kNotSingle. With 4 it could, so the table then
        // stays at kNotSingle and Compare walks the units instead.
        if (table->m_unit <= 3)
            for (uint c = 0; c < 0x10000; ++c)
                if (bmp[c].size() == table->m_unit && (c < 0xD800 || c > 0xDFFF)) {
                    std::uint32_t w = 0;
                    // Highest byte first, so comparing the numbers gives the same order as
                    // comparing the bytes: 00 41 becomes 0x41.
                    for (const char byte : bmp[c])
                        w = (w << 8) | static_cast<unsigned char>(byte);
                    table->m_single[c] = w;
                }
        if (beyondBmp) {
            // Samples across the planes beyond the BMP: all one weight, or each its code point.
            const char32_t samples[] = {0x10000, 0x1F600, 0x20000, 0x2A6D6, 0xE0001, 0x10FFFD};
            QStringList numbers;
            for (const char32_t c : samples)
                numbers << QStringLiteral("SELECT %1 AS n").arg(static_cast<uint>(c));
            odbc::Cursor cursor(db, QStringLiteral("SELECT s.n, %1 FROM (%2) s")
                                        .arg(weightOf(QStringLiteral("s.n")),
                                             numbers.join(QStringLiteral(" UNION ALL "))));
            bool alike = true, codePoints = true;
            std::string first;
            int count = 0;
            while (cursor.next()) {
                std::string w;
                bool ok = false;
                const uint c = cursor.text(0).value_or(QString()).toUInt(&ok);
                if (!ok || !ServerWeights(cursor.bytes(1), &w))
                    return refuse(QStringLiteral("the server gave no weight beyond U+FFFF"));
                if (count++ == 0)
                    first = w;
                alike = alike && w == first;
                codePoints = codePoints && w == CodePointWeight(c, table->m_unit);
            }
            // All six samples must have answered and must agree on one of the two forms. A shared
            // weight must also be exactly one unit wide, because Compare hands it out as such.
            if (count != static_cast<int>(std::size(samples)) || (!alike && !codePoints) ||
                (alike && first.size() != table->m_unit))
                return refuse(QStringLiteral("the collation %1 weighs characters beyond U+FFFF "
                                             "by rules of its own")
                                  .arg(collation));
            table->m_beyond = alike ? first : std::string();
        }
        const std::lock_guard<std::mutex> hold(lock);
        // If another thread stored the same table meanwhile, emplace keeps that one and it is
        // returned. Refusals are not stored, so a later call asks the server again.
        return loaded.emplace(server, std::move(table)).first->second;
    } catch (const odbc::DbError& e) {
        KQTrace("The weights of the collation %s could not be read: %s\n",
                U8(collation).constData(), U8(e.message()).constData());
        return refuse(QStringLiteral("its weights could not be read: %1").arg(e.message()));
    }
}

int KQCollationWeights::Compare(QStringView left, QStringView right) const
{
    // The same characters weigh the same: the weights are walked from the first character
    // that differs on (the texts of neighbouring keys share most of their beginnings, and a
    // key equal to the other side's needs none), a weight at a time, made nowhere.
    const char16_t* a = left.utf16();
    const char16_t* b = right.utf16();
    const qsizetype n = std::min(left.size(), right.size());
    qsizetype same = 0;
    while (same < n && a[same] == b[same])
        ++same;
    if (same == left.size() && same == right.size())
        return 0;
    // Never between the two halves of a surrogate pair.
    if (same > 0 && a[same - 1] >= 0xD800 && a[same - 1] <= 0xDBFF)
        --same;
    // Characters of one weight each, the most, compared as numbers.
    for (; same < n; ++same) {
        const std::uint32_t x = m_single[a[same]];
        const std::uint32_t y = m_single[b[same]];
        // A character without exactly one weight, surrogates included, ends the quick loop.
        // Everything before this place weighed the same, so the walk below can start here.
        if (x == kNotSingle || y == kNotSingle)
            break;
        if (x != y)
            return x < y ? -1 : 1;
    }

    // The weights of a text, one unit after the other.
    struct Units
    {
        const KQCollationWeights& table;
        const char16_t* p;
        const char16_t* end;
        const unsigned char* at = nullptr;
        std::size_t left = 0; // bytes of the current character's weights still to come
        // Holds the weight made for a surrogate pair. The next pair overwrites it, so a unit from
        // Next must be used before Next is called again on the same side.
        unsigned char codePoint[4] = {};

        const unsigned char* Next()
        {
            // A loop, not a single test: characters without weight leave nothing to hand out and
            // are skipped until one has weight or the text ends.
            while (left == 0) {
                if (p == end)
                    return nullptr;
                char32_t c = *p++;
                if (c >= 0xD800 && c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
                    // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A half
                    // without its partner goes to the table instead, where its range is empty, and
                    // so weighs nothing.
                    c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
                    if (table.m_beyond.empty()) {
                        for (std::size_t i = 0; i < table.m_unit; ++i)
                            codePoint[table.m_unit - 1 - i] =
                                static_cast<unsigned char>((c >> (8 * i)) & 0xFF);
                        at = codePoint;
                        left = table.m_unit;
                    } else {
                        at = reinterpret_cast<const unsigned char*>(table.m_beyond.data());
                        left = table.m_beyond.size();
                    }
                } else {
                    at = reinterpret_cast<const unsigned char*>(table.m_weights.data()) +
                         table.m_offset[c];
                    left = table.m_offset[c + 1] - table.m_offset[c];
                }
            }
            const unsigned char* unit = at;
            at += table.m_unit;
            left -= table.m_unit;
            return unit;
        }
    };
    // Compares unsigned bytes; as signed ones, those from 0x80 up would sort before the rest.
    const auto order = [unit = m_unit](const unsigned char* x, const unsigned char* y) {
        for (std::size_t i = 0; i < unit; ++i)
            if (x[i] != y[i])
                return x[i] < y[i] ? -1 : 1;
        return 0;
    };
    Units l{*this, a + same, a + left.size()};
    Units r{*this, b + same, b + right.size()};
    while (true) {
        // Both sides advance by one weight, not by one character, so a character of two weights
        // can line up with two characters of one.
        const unsigned char* x = l.Next();
        const unsigned char* y = r.Next();
        if (x && y) {
            if (const int c = order(x, y); c != 0)
                return c;
            continue;
        }
        // Both ended without a difference: the texts are equal in order although their characters
        // may differ.
        if (!x && !y)
            return 0;
        const bool leftLonger = x != nullptr;
        if (!m_padSpace)
            return leftLonger ? 1 : -1;
        // The rest of the longer one against blanks.
        const auto* space = reinterpret_cast<const unsigned char*>(m_space.data());
        Units& rest = leftLonger ? l : r;
        // Starts with the unit already taken from the longer side. If a tab weighs less than a
        // blank, "a\t" against "a" gives c < 0 with the left one longer, hence -1; "a  " against
        // "a" finds only blanks and gives 0.
        for (const unsigned char* u = leftLonger ? x : y; u; u = rest.Next())
            if (const int c = order(u, space); c != 0)
                return (c < 0) == leftLonger ? -1 : 1;
        return 0;
    }
}

bool KQCollationWeights::SameOrder(const KQCollationWeights& other) const
{
    // The name is left out, so differently named collations can match. m_single needs no test,
    // being derived from the unit, offsets and weights compared here.
    return m_padSpace == other.m_padSpace && m_unit == other.m_unit &&
           m_offset == other.m_offset && m_weights == other.m_weights &&
           m_beyond == other.m_beyond && m_space == other.m_space;
}
