// The texts of migration that read no database: the operation texts, the column pairing and the
// name in a stored procedure's CREATE header.

#include "sync/migration/migration.h"

#include "dbaccess/connection.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/objectkinds.h"

#include <vector>

// Builds the sentences a migration shows its user and makes the small text decisions around them:
// which columns pair up, where the object's name stands in a CREATE PROCEDURE or CREATE FUNCTION
// text, and which way a migration kind may run. The functions work on their arguments and keep no
// state between calls. The header parser moves one cursor through the text and, where a clause is
// optional, saves the cursor first and puts it back if the clause is absent. Pairing and header
// parsing return 1 on success; on failure they return 0 and put the reason in an error string the
// caller may leave null.
QString KQMigrationOperationText(int kind)
{
    switch (kind) {
    case KQ_AUTOCOPY_MIGRATE_STRUCTURE:
        return QStringLiteral("Table Structure only");
    case KQ_AUTOCOPY_MIGRATE_DATA:
        return QStringLiteral("Table Data only");
    case KQ_AUTOCOPY_MIGRATE_TABLE:
        return QStringLiteral("Structure and Data");
    default:
        return {};
    }
}

// Inverts KQMigrationOperationText by comparing with the texts it returns, so a reworded text
// needs no change here. The comparison is exact, case included, and 0 means no match. A new kind
// must be added both to this list and to the switch above.
int KQMigrationOperationKind(const QString& text)
{
    for (int kind : {KQ_AUTOCOPY_MIGRATE_STRUCTURE, KQ_AUTOCOPY_MIGRATE_DATA,
                     KQ_AUTOCOPY_MIGRATE_TABLE})
        if (text == KQMigrationOperationText(kind))
            return kind;
    return 0;
}

QString KQMigrationNoSourceTableText(const QString& table)
{
    return QStringLiteral("The source has no table '%1'.").arg(table);
}

QString KQMigrationNoTargetTableText(const QString& table)
{
    // Both values go in through one arg call, so a table name that contains "%2" is not taken for
    // a placeholder.
    return QStringLiteral("The target has no table '%1' to copy the rows into: pick one of its "
                          "tables in the Target list, or choose \"%2\" to make it.")
        .arg(table, KQMigrationOperationText(KQ_AUTOCOPY_MIGRATE_TABLE));
}

QString KQMigrationClearRefusedText(const KQTableUndo& undo)
{
    // KeepsText must give a clause without a full stop, because it stands in the middle of the
    // sentence.
    return QStringLiteral("The target table '%1' was not cleared and nothing was copied: %2, so "
                          "the rows the clear deletes could not be brought back if the job "
                          "failed.")
        .arg(undo.table, undo.KeepsText());
}

QString KQMigrationClearQuestion(const KQTableUndo& undo)
{
    return QStringLiteral("The target table '%1' cannot undo changes (engine %2): it keeps each "
                          "change at once.\r\n\r\n\"Clear target table before copying\" deletes "
                          "its rows, and they cannot be brought back if the job fails.\r\n\r\n"
                          "Clear '%1' and copy anyway?")
        .arg(undo.table, undo.engine.isEmpty() ? QStringLiteral("unknown") : undo.engine);
}

// Tells what a failed job left in the target. It begins with a blank because it is meant to follow
// another sentence. With 40 of 100 rows copied and 7 cleared it says that the 40 rows stay and
// that the 7 cannot be brought back; when the rollback's result is not known it claims neither.
QString KQMigrationKeptText(const KQTableUndo& undo, KQRollback rollback, std::int64_t rows,
                            std::int64_t total, std::int64_t cleared)
{
    QString keeps = undo.KeepsText();
    // KeepsText gives the table's own reason. Here the table could have undone its changes and the
    // server did not, so the reason is replaced by one about the server.
    if (rollback == KQRollback::NotUndone && undo.CanUndo())
        keeps = QStringLiteral("the server could not roll back every change of the table '%1'")
                    .arg(undo.table);
    // Each of these three conditions alone settles that the rows stayed. Any other combination
    // goes to the text that leaves the outcome open.
    const bool known = rollback == KQRollback::NotUndone || rollback == KQRollback::NoTransaction ||
                       undo.state == KQTableUndo::KeepsChanges;
    if (!known)
        return QStringLiteral(" The rollback failed: whether the %1 rows copied (of %2)%3 were "
                              "undone in the table '%4' is not known.")
            .arg(rows)
            .arg(total)
            .arg(cleared > 0 ? QStringLiteral(" and the %1 rows the clear deleted").arg(cleared)
                             : QString())
            .arg(undo.table);
    QString text = QStringLiteral(" %1 of %2 rows were copied; %3, so they stay.")
                       .arg(rows)
                       .arg(total)
                       .arg(keeps);
    if (cleared > 0)
        text += QStringLiteral(" The %1 rows it held before were deleted by the clear and cannot "
                               "be brought back.")
                    .arg(cleared);
    return text;
}

// The record's text becomes a sentence of its own and the further words follow after one blank.
// Words made only of white space count as none, so no blank is left at the end.
QString KQMigrationOutcomeText(const KQRunOutcome& record, const QString& words)
{
    QString text = record.Text();
    // Index 0 does not exist in an empty string, so the first letter is raised only when there is
    // one.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    text += QLatin1Char('.');
    const QString said = words.trimmed();
    return said.isEmpty() ? text : text + QLatin1Char(' ') + said;
}

// ---- Column pairing ------------------------------------------------------------------------

namespace {

// The target column a source name pairs with: the same name, or else the one target name equal
// to it without case (a DBMS that folds names); -1 when there is none or it is not one.
qsizetype MatchingTarget(const QString& name, const QStringList& targetNames,
                         const std::vector<char>& taken)
{
    // The exact search covers the whole list before case is ignored: with the targets "ID" and
    // "id", the source name "id" takes the second and is not ambiguous.
    for (qsizetype i = 0; i < targetNames.size(); ++i)
        if (!taken[static_cast<size_t>(i)] && targetNames[i] == name)
            return i;
    qsizetype found = -1;
    for (qsizetype i = 0; i < targetNames.size(); ++i)
        if (!taken[static_cast<size_t>(i)] &&
            targetNames[i].compare(name, Qt::CaseInsensitive) == 0) {
            // A second caseless hit leaves no ground to choose: "Id" against "ID" and "id" gives
            // -1, not the first one found.
            if (found >= 0)
                return -1;
            found = i;
        }
    return found;
}

} // namespace

// Pairs by name as soon as one name matches, by position when none does, and refuses a mix of
// both. The source (id, name) and the target (ID, name, note) give id-ID and name-name; the spare
// target column is no error. On 0 the list in out is empty, on 1 it has at least one pair and no
// target column twice.
int KQPairMigrationColumns(const QStringList& sourceNames, const KQColumnArray& sourceCatalog,
                           const QString& sourceTable, const QStringList& targetNames,
                           const KQColumnArray& targetCatalog, const QString& targetTable,
                           std::vector<KQMigrationPair>* out, QString* error)
{
    if (!out)
        return 0;
    out->clear();
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        // The refusal of unpaired names comes after some pairs were already added, so they are
        // taken out again.
        out->clear();
        return 0;
    };
    // A name the descriptor holds and the catalog does not: the tree is older than the table.
    for (const QString& n : sourceNames)
        if (!sourceCatalog.FindOrigColumn(n))
            return fail(QStringLiteral("Column '%1' is not in the catalog of '%2'.")
                            .arg(n, sourceTable));
    for (const QString& n : targetNames)
        if (!targetCatalog.FindOrigColumn(n))
            return fail(QStringLiteral("Column '%1' is not in the catalog of '%2'.")
                            .arg(n, targetTable));

    // One flag for each target column, by index. With the source names "id" and "ID" and the one
    // target "id", the first takes it and the second stays unpaired, so two columns cannot write
    // into one.
    std::vector<char> taken(static_cast<size_t>(targetNames.size()), 0);
    QStringList unpaired;
    for (const QString& s : sourceNames) {
        const qsizetype t = MatchingTarget(s, targetNames, taken);
        if (t < 0) {
            unpaired << s;
            continue;
        }
        taken[static_cast<size_t>(t)] = 1;
        out->push_back({s, targetNames[t]});
    }
    if (out->empty()) {
        // Not one name in common: the columns go by position.
        const qsizetype n = std::min(sourceNames.size(), targetNames.size());
        for (qsizetype i = 0; i < n; ++i)
            out->push_back({sourceNames[i], targetNames[i]});
    } else if (!unpaired.isEmpty()) {
        // Some names pair and some do not: a guess by position would write into the wrong
        // columns, and leaving a source column out would lose its values without a word.
        return fail(QStringLiteral("Columns of '%1' without a column of the same name in "
                                   "'%2': %3. Switch them off, or rename them, to copy the rest.")
                        .arg(sourceTable, targetTable,
                             QLatin1Char('\'') + unpaired.join(QStringLiteral("', '")) +
                                 QLatin1Char('\'')));
    }
    // Only an empty source or target list gets here without a pair, since otherwise position has
    // given at least one.
    if (out->empty())
        return fail(QStringLiteral("The tables '%1' and '%2' have no columns to pair.")
                        .arg(sourceTable, targetTable));
    return 1;
}

// ---- Stored procedure header ---------------------------------------------------------------

namespace {

// Reads a CREATE header piece by piece with one cursor that the parser saves with At and restores
// with Set. Keyword skips blanks and comments before it reads, while NamePart and Peek look
// exactly at the cursor. A Keyword that fails may already have moved past blanks. The text is held
// by reference and must outlive the scanner.
class HeaderScanner
{
public:
    explicit HeaderScanner(const QString& text) : m_text(text) {}

    // Skips white space and comments ("--" and "#" to the line's end, "/* */").
    bool SkipBlank()
    {
        while (m_at < m_text.size()) {
            const QChar c = m_text[m_at];
            if (c.isSpace()) {
                ++m_at;
            } else if (c == u'-' && Peek(1) == u'-') {
                SkipLine();
            } else if (c == u'#') {
                SkipLine();
            } else if (c == u'/' && Peek(1) == u'*') {
                const qsizetype end = m_text.indexOf(QStringLiteral("*/"), m_at + 2);
                if (end < 0)
                    return false;
                m_at = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    // The next word (letters, digits, "_" and "$") when it equals the keyword without case.
    bool Keyword(const char* keyword)
    {
        if (!SkipBlank())
            return false;
        const qsizetype start = m_at;
        qsizetype end = start;
        while (end < m_text.size() && IsWordChar(m_text[end]))
            ++end;
        // The whole word is compared, so "CREATED" does not pass for CREATE. At the end of the
        // text or at a punctuation mark the word is empty and matches no keyword.
        if (QStringView(m_text).mid(start, end - start).compare(QLatin1String(keyword),
                                                                  Qt::CaseInsensitive) != 0)
            return false;
        m_at = end;
        return true;
    }

    // One name part: quoted with "", `` or [] (the closing quote doubled inside) or a bare word.
    bool NamePart(QString* out)
    {
        if (m_at >= m_text.size())
            return false;
        const QChar open = m_text[m_at];
        QChar close;
        if (open == u'"' || open == u'`')
            close = open;
        else if (open == u'[')
            close = u']';
        if (!close.isNull()) {
            QString name;
            qsizetype i = m_at + 1;
            while (i < m_text.size()) {
                if (m_text[i] == close) {
                    // A doubled closing quote stands for one character of the name: [a]]b] is read
                    // as a]b. The cursor moves only once the real closing quote is found.
                    if (i + 1 < m_text.size() && m_text[i + 1] == close) {
                        name += close;
                        i += 2;
                        continue;
                    }
                    m_at = i + 1;
                    *out = name;
                    return !name.isEmpty();
                }
                name += m_text[i++];
            }
            return false;
        }
        const qsizetype start = m_at;
        while (m_at < m_text.size() && IsWordChar(m_text[m_at]))
            ++m_at;
        *out = m_text.mid(start, m_at - start);
        return !out->isEmpty();
    }

    // DEFINER = user[@host], each part a quoted text or a word; CURRENT_USER[()] too.
    bool Definer()
    {
        // Expects the cursor just behind the word DEFINER. For DEFINER = 'admin'@'%' it reads the
        // equals sign, the user part, the "@" and the host part, and leaves the cursor behind the
        // host.
        if (!SkipBlank() || Peek(0) != u'=')
            return false;
        ++m_at;
        if (!SkipBlank())
            return false;
        QString part;
        if (!DefinerPart(&part))
            return false;
        if (Peek(0) == u'(' && Peek(1) == u')')
            m_at += 2;
        if (Peek(0) == u'@') {
            ++m_at;
            if (!DefinerPart(&part))
                return false;
        }
        return true;
    }

    // Past the end this gives a null character, which equals none of the marks it is compared
    // with, so the callers need no bounds check.
    QChar Peek(qsizetype ahead) const
    {
        return m_at + ahead < m_text.size() ? m_text[m_at + ahead] : QChar();
    }
    qsizetype At() const { return m_at; }
    void Set(qsizetype at) { m_at = at; }

private:
    static bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }
    void SkipLine()
    {
        const qsizetype end = m_text.indexOf(u'\n', m_at);
        // A last line without a line break puts the cursor at the end of the text, which also ends
        // the loop in SkipBlank.
        m_at = end < 0 ? m_text.size() : end + 1;
    }
    bool DefinerPart(QString* out)
    {
        const QChar c = Peek(0);
        if (c == u'\'') {
            const qsizetype end = m_text.indexOf(u'\'', m_at + 1);
            if (end < 0)
                return false;
            m_at = end + 1;
            return true;
        }
        if (c == u'"' || c == u'`')
            return NamePart(out) || true;
        const qsizetype start = m_at;
        // A bare part may also hold ".", "%" and "-", so a host such as db-1.local is read as one
        // part.
        while (m_at < m_text.size() && (IsWordChar(m_text[m_at]) || m_text[m_at] == u'.' ||
                                        m_text[m_at] == u'%' || m_text[m_at] == u'-'))
            ++m_at;
        return m_at > start;
    }

    const QString& m_text;
    qsizetype m_at = 0;
};

int Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return 0;
}

} // namespace

// Reads in a fixed order: CREATE, an optional OR REPLACE, an optional DEFINER, PROCEDURE or
// FUNCTION, then the name. nameStart and nameEnd enclose the whole name with its owner and quotes:
// "CREATE PROCEDURE a.b()" gives 17 and 20, owner a and name b. A failure can leave out partly
// filled, so it counts only when 1 is returned.
int KQParseProcedureHeader(const QString& text, KQProcedureHeader* out, QString* error)
{
    if (!out)
        return 0;
    *out = KQProcedureHeader();
    HeaderScanner s(text);
    if (!s.Keyword("CREATE"))
        return Fail(error, QStringLiteral("The procedure text does not begin with CREATE."));
    const qsizetype afterCreate = s.At();
    // An OR without REPLACE puts the cursor back on OR, and the text then fails at the test for
    // PROCEDURE or FUNCTION.
    if (!(s.Keyword("OR") && s.Keyword("REPLACE")))
        s.Set(afterCreate);
    const qsizetype beforeDefiner = s.At();
    if (s.Keyword("DEFINER")) {
        if (!s.Definer())
            return Fail(error, QStringLiteral("The DEFINER clause of the procedure text cannot "
                                              "be read."));
    } else {
        s.Set(beforeDefiner);
    }
    const qsizetype beforeKind = s.At();
    if (!s.Keyword("PROCEDURE")) {
        s.Set(beforeKind);
        if (!s.Keyword("FUNCTION"))
            return Fail(error, QStringLiteral("The procedure text does not create a PROCEDURE "
                                              "or FUNCTION."));
    }
    if (!s.SkipBlank())
        return Fail(error, QStringLiteral("The procedure text has an unclosed comment."));
    out->nameStart = static_cast<int>(s.At());
    QString first;
    if (!s.NamePart(&first))
        return Fail(error, QStringLiteral("The procedure text names no object."));
    // Only a dot shows that the first part was the owner, so neither field is set before this
    // test.
    if (s.Peek(0) == u'.') {
        s.Set(s.At() + 1);
        QString second;
        if (!s.NamePart(&second))
            return Fail(error, QStringLiteral("The procedure's qualified name cannot be read."));
        out->owner = first;
        out->name = second;
    } else {
        out->name = first;
    }
    out->nameEnd = static_cast<int>(s.At());
    return 1;
}

// Puts newName in place of the whole name, an owner included: "CREATE PROCEDURE a.b()" with c
// becomes "CREATE PROCEDURE c()". The new name goes in as it is, so it must bring its own quotes
// and owner. The result is empty when the header cannot be read.
QString KQRenameProcedureText(const QString& text, const QString& newName, QString* error)
{
    KQProcedureHeader header;
    if (!KQParseProcedureHeader(text, &header, error))
        return {};
    return text.left(header.nameStart) + newName + text.mid(header.nameEnd);
}

// Cuts the argument list from a PostgreSQL name: "add(integer, integer)" gives "add". A name of
// another DBMS, or one not of this shape, comes back unchanged.
QString KQProcedureBareName(int dbType, const QString& listedName)
{
    const qsizetype open = listedName.indexOf(u'(');
    if (dbType != KQ_DB_POSTGRESQL || open <= 0 || !listedName.endsWith(u')'))
        return listedName;
    return listedName.left(open);
}

// ---- Direction ------------------------------------------------------------------------------

namespace {

bool TableLike(int kind)
{
    return kind == KQ_OBJ_TABLE || kind == KQ_OBJ_VIEW || kind == KQ_OBJ_VIRTUALTABLE;
}

// Kinds 3 and 4 make a table, so their target is a table or the list of tables; kind 2 only writes
// rows, so it needs a table or view that exists. Kind 20 looks at the target alone. A kind not
// listed is refused.
bool Allowed(int kind, int from, int to)
{
    switch (kind) {
    case 3:
    case 4:
        return TableLike(from) && (to == KQ_OBJ_TABLE || to == KQ_OBJ_TABLES);
    case 2:
        return TableLike(from) && (to == KQ_OBJ_TABLE || to == KQ_OBJ_VIEW);
    case 5:
        return from == KQ_OBJ_PROCEDURE && (to == KQ_OBJ_PROCEDURE || to == KQ_OBJ_PROCEDURES);
    case 20:
        return !KQIsVirtualKind(to);
    default:
        return false;
    }
}

} // namespace

// Asks the same question with the sides exchanged. With a table on the left and a view on the
// right, kind 2 may go both ways and kind 3 only to the left.
KQMigrationDirections KQAllowedMigrationDirections(int kind, int leftKind, int rightKind)
{
    KQMigrationDirections d;
    d.toRight = Allowed(kind, leftKind, rightKind);
    d.toLeft = Allowed(kind, rightKind, leftKind);
    return d;
}

QString KQMigrationDirectionTitle(int kind)
{
    const char* what = nullptr;
    switch (kind) {
    case 3:
        what = "Structure Only";
        break;
    case 2:
        what = "Data Only";
        break;
    case 4:
        what = "Structure Both Data";
        break;
    case 5:
        what = "Store Procedure";
        break;
    case 20:
        return QStringLiteral("Migration Wizard");
    default:
        return QStringLiteral("Migration");
    }
    // Kind 20 and unknown kinds have already returned, so what is set whenever this line is
    // reached.
    return QStringLiteral("%1 %2").arg(QStringLiteral("Migrate"), QString::fromLatin1(what));
}
