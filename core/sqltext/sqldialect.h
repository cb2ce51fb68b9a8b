#pragma once
// How a DBMS's server reads SQL text: the quotes and comments it knows and the words that open
// blocks. The one SQL scanner (sqlscan) reads scripts, statements and command records by these
// rules, so that a text is cut into statements where its server cuts it. The connection chooses
// the dialect from its DBMS and its session's settings (KQConnection::SqlDialect).

struct KQSqlDialect
{
    // Which BEGIN opens a block of statements (that ends at its END).
    enum class Blocks
    {
        Common,     // every BEGIN but BEGIN; BEGIN TRAN, TRANSACTION, WORK, DISTRIBUTED
        PostgreSQL, // BEGIN ATOMIC only (a body of SQL statements); BEGIN starts a transaction
        // MySQL/MariaDB: BEGIN opens a block as the first word of a statement inside a block,
        // after a label, DO, THEN, ELSE, LOOP or REPEAT, as the body of a CREATE PROCEDURE,
        // FUNCTION, TRIGGER, EVENT or PACKAGE, and as BEGIN NOT ATOMIC; elsewhere it starts a
        // transaction or is a name. An END closes a block as the first word of a statement.
        MySQL,
        // SQLite (as sqlite3_complete reads it): no BEGIN opens a block; a CREATE TRIGGER
        // statement ends at the ';' after an END that is the first word after a ';'.
        SQLite
    };

    // '\' escapes the next character in '...' (and in "..." where that is a string).
    bool backslashEscapes = false;
    // "..." is a string (MySQL without ANSI_QUOTES); otherwise it is a name, without escapes.
    bool doubleQuotedStrings = false;
    // E'...' (PostgreSQL): escapes whatever backslashEscapes says, also in the pieces that
    // continue it after a line end.
    bool escapeStrings = false;
    // $$...$$ and $tag$...$tag$.
    bool dollarQuotes = false;
    // [name], "]]" inside.
    bool brackets = false;
    // q'[...]', q'{...}', q'<...>', q'(...)' and q'c...c' (Oracle), also after N.
    bool qQuotes = false;
    // '#' to the line end (MySQL).
    bool hashComments = false;
    // "--" opens a comment only before a blank, a control character or the end (MySQL).
    bool dashCommentNeedsBlank = false;
    // A line comment ends at a carriage return too, not only at a line feed (PostgreSQL).
    bool lineCommentEndsAtReturn = false;
    // /* ... /* ... */ ... */ nests.
    bool nestedComments = false;
    Blocks blocks = Blocks::Common;

    bool operator==(const KQSqlDialect&) const = default;

    // A DBMS the program knows no rules of: quotes ', " and `, comments "--" and /* */, dollar
    // quotes.
    static KQSqlDialect Generic()
    {
        KQSqlDialect d;
        d.dollarQuotes = true;
        return d;
    }
    // standardStrings: the session's standard_conforming_strings (off: '\' escapes in '...').
    static KQSqlDialect PostgreSQL(bool standardStrings = true)
    {
        KQSqlDialect d;
        d.backslashEscapes = !standardStrings;
        d.escapeStrings = true;
        d.dollarQuotes = true;
        d.lineCommentEndsAtReturn = true;
        d.nestedComments = true;
        d.blocks = Blocks::PostgreSQL;
        return d;
    }
    // backslashEscapes: the session's sql_mode lacks NO_BACKSLASH_ESCAPES; ansiQuotes: it
    // holds ANSI_QUOTES.
    static KQSqlDialect MySQL(bool backslashEscapes = true, bool ansiQuotes = false)
    {
        KQSqlDialect d;
        d.backslashEscapes = backslashEscapes;
        d.doubleQuotedStrings = !ansiQuotes;
        d.hashComments = true;
        d.dashCommentNeedsBlank = true;
        d.blocks = Blocks::MySQL;
        return d;
    }
    static KQSqlDialect SQLite()
    {
        KQSqlDialect d;
        d.brackets = true;
        d.blocks = Blocks::SQLite;
        return d;
    }
    static KQSqlDialect SqlServer()
    {
        KQSqlDialect d;
        d.brackets = true;
        d.nestedComments = true;
        return d;
    }
    // Sybase, SQL Anywhere and Access: names in brackets.
    static KQSqlDialect Bracketed()
    {
        KQSqlDialect d;
        d.brackets = true;
        return d;
    }
    static KQSqlDialect Oracle()
    {
        KQSqlDialect d;
        d.qQuotes = true;
        return d;
    }
};
