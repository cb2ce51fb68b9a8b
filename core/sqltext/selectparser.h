#pragma once
// A light, keyword-driven parser for the SELECT statement of a virtual table: the select-list
// columns with their qualifiers and aliases, the FROM-list tables with their aliases, the
// ORDER BY items, and the matching row-count statement. It never rejects a statement: what it
// does not recognise it skips or takes as a name.

#include "core/sqltext/sqldialect.h"
#include "kqcore_export.h"

#include <QList>
#include <QString>
#include <QStringList>

// One step at a time normalisation of SQL text: block comments and "--" comments up to the
// line end count as white space, runs of white space become one blank, white space after a
// comma is dropped, and the first ';' outside quoted text ends the statement. Quoted text
// ('...', "...", `...`, [...]) passes unchanged.
class KQCORE_EXPORT KQSqlNormalizer
{
public:
    KQSqlNormalizer() = default;
    virtual ~KQSqlNormalizer() = default;

    // One character. Answers true at the ';' that ends a statement: the output then holds that
    // statement (without its ';'), and the next Feed starts a new statement and a new output.
    bool Feed(QChar c);
    // The end of the text: a '-' or '/' held back to see whether a comment begins is written.
    void Finish();
    const QString& GetOutput() const { return m_output; }
    // Back to the start, with an empty output.
    void Reset();

private:
    bool Handle(QChar c);

    int m_state = 0;
    int m_resume = 0; // state to go back to after a comment
    bool m_ended = false;
    QString m_output;
};

// The normalized form of a statement: fed to KQSqlNormalizer up to its first ';' outside
// quoted text, then every blank outside quoted text that is followed by a comma or by white
// space is dropped, and the result is trimmed.
KQCORE_EXPORT QString KQNormalizeSql(const QString& text);

// The statement that counts the rows a statement returns, the statement taken as written: its
// first statement as the dialect's server reads it (up to a ';' outside quoted text and
// comments) wrapped whole, "SELECT COUNT(*) FROM (<statement>) q", without a last ORDER BY
// clause of its own (outside parentheses, with nothing but its items after it), which changes
// no count. With columns above 0 (the number of columns the statement returns) the statement is
// named with a column list instead, "WITH kq_counted (c1, ..., cn) AS (<statement>) SELECT
// COUNT(*) FROM kq_counted", for a DBMS that refuses two columns of one name in a derived table.
// "" for a text that holds no statement.
KQCORE_EXPORT QString KQBuildCountSql(QStringView statement, const KQSqlDialect& dialect,
                                      int columns = 0);

// Tokens of a normalized statement, split at blanks and commas outside pairs of the characters
// [ ] " ` { }, outside parentheses (which nest, outside those pairs) and outside text literals
// '...'. The pair characters and parentheses are dropped; a literal keeps its quotes.
class KQCORE_EXPORT KQSqlTokenizer
{
public:
    explicit KQSqlTokenizer(const QString& text);

    // The next token; end receives the character that ended it (a blank, a comma, or a null
    // character at the end of the text, after which the position goes back to the start),
    // start (when given) the index of the token's first character.
    QString Next(QChar* end, qsizetype* start = nullptr);
    // Whether the token Next answered last held a parenthesis (a sub-select, a call, a list).
    bool LastHadParentheses() const { return m_hadParentheses; }

private:
    QString m_text;
    qsizetype m_position = 0;
    bool m_inQuote = false;
    bool m_inLiteral = false;
    int m_depth = 0;
    bool m_hadParentheses = false;
};

// A select-list item.
class KQCORE_EXPORT KQSelectColumn
{
public:
    KQSelectColumn() = default;
    // Split at dots: "c" -> column c, table c; "t.c"; "s.t.c" (schema, table, the rest as
    // column); a token beginning with a dot is the column name alone.
    explicit KQSelectColumn(const QString& token);

    QString GetSchema() const { return m_schema; }
    QString GetName() const { return m_name; }
    QString GetTable() const { return m_table; }
    QString GetAlias() const { return m_alias; }
    void SetAlias(const QString& alias) { m_alias = alias; }

private:
    QString m_schema;
    QString m_name;
    QString m_table;
    QString m_alias;
};

// A FROM-list item.
class KQCORE_EXPORT KQSelectTable
{
public:
    KQSelectTable() = default;
    // "t" -> name t; "s.t" -> schema s, name t (everything after the first dot). derived: the
    // item was written with parentheses (a sub-select or a function), so it names no table.
    explicit KQSelectTable(const QString& token, bool derived = false);

    QString GetName() const { return m_name; }
    QString GetSchema() const { return m_schema; }
    QString GetAlias() const { return m_alias; }
    void SetAlias(const QString& alias) { m_alias = alias; }
    void SetSchema(const QString& schema) { m_schema = schema; }
    bool IsDerived() const { return m_derived; }

private:
    QString m_name;
    QString m_schema;
    QString m_alias;
    bool m_derived = false;
};

class KQCORE_EXPORT KQSelectParser
{
public:
    explicit KQSelectParser(const QString& statement);

    // Fills the normalized text (KQNormalizeSql).
    void Normalize(const QString& statement);
    // Normalizes, then fills the columns, tables, order items and the FROM offset.
    void Parse(const QString& statement);

    const QString& GetNormalizedText() const { return m_text; }
    const QList<KQSelectColumn>& GetColumns() const { return m_columns; }
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    const QList<KQSelectTable>& GetTables() const { return m_tables; }
    const QStringList& GetOrderItems() const { return m_orderItems; }
    // Index in the normalized text of the last FROM keyword met outside WHERE and ON; 0 when none.
    int GetFromOffset() const { return m_fromOffset; }
    // One SELECT: no WITH before it, no UNION, INTERSECT or EXCEPT.
    bool IsPlain() const { return m_plain; }

    // Index of the first column whose column name equals name exactly; -1 when none does.
    int IndexOfColumn(const QString& name) const;
    // The column of IndexOfColumn; throws std::out_of_range when there is none.
    KQSelectColumn& GetColumn(const QString& name);
    const KQSelectColumn& GetColumn(const QString& name) const;
    // The first column whose alias equals alias (case-sensitive); null when none does.
    KQSelectColumn* FindColumnByAlias(const QString& alias);
    const KQSelectColumn* FindColumnByAlias(const QString& alias) const;

    // The table a qualified select-list column comes from, where the statement says it for
    // certain: the one FROM-list item whose alias is the qualifier, or that has no alias and is
    // named by it (with the schema the column or the item names). False for a column without
    // qualifier, a qualifier that names no item or more than one, an item that is no table (a
    // sub-select, a function), and for a statement that is not one plain SELECT (a WITH, whose
    // names may hide tables, or a UNION, whose columns are those of several SELECTs).
    bool ResolveTable(const KQSelectColumn& column, KQSelectTable* table) const;

    // The statement that counts the rows this statement returns (KQBuildCountSql of the
    // statement as given, read by the dialect of the DBMS that runs it).
    QString BuildCountQuery(const KQSqlDialect& dialect) const;

    // The select-list columns named by the ORDER BY items, one per item that names one (the
    // first column of that table and name): their indexes, and for each the column's alias (or
    // the item's column part when it has none).
    QList<int> GetOrderColumnIndexes() const;
    QStringList GetOrderColumnNames() const;

private:
    template <typename F> void ForEachOrderMatch(F&& f) const;

    int m_fromOffset = 0;
    bool m_plain = false; // one SELECT: no WITH before it, no UNION, INTERSECT or EXCEPT
    QString m_statement;
    QString m_text;
    QList<KQSelectColumn> m_columns;
    QList<KQSelectTable> m_tables;
    QStringList m_orderItems;
};
