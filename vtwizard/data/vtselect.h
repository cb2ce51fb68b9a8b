#pragma once
// The virtual table's SELECT text: the grid rows it is built from, the builder that writes the
// text in its fixed layout, and the reader that turns a stored text back into rows.

#include "kqvtwdata_export.h"

#include <QList>
#include <QString>

// One row of the wizard's grid.
struct KQVtGridRow
{
    QString table;
    QString field;
    QString alias;
    QString order;    // "", "Ascending" or "Descending"
    QString criteria;
    // A row read from a stored statement keeps the owner its table was written with there
    // ("" for none); any other row's table is written with the wizard's owner. Not a cell of
    // the grid: rows compare by their cells.
    QString owner = QString();
    bool ownOwner = false;

    bool operator==(const KQVtGridRow& o) const
    {
        return table == o.table && field == o.field && alias == o.alias && order == o.order &&
               criteria == o.criteria;
    }
};

// How names are enclosed. With both delimiters set, every name is written start + name + end,
// the end delimiter doubled inside. With both empty (delimiters switched off), a plain identifier
// (ASCII letters, digits, "_" and "$", not starting with a digit) stays bare; any other name is
// enclosed in the driver's identifier quote, doubled inside, or written as it stands when the
// driver reports none.
struct KQVtDelimiters
{
    QString start;
    QString end;
    QString driverQuote;
};

KQVTWDATA_EXPORT QString KQVtQuoteName(const QString& name, const KQVtDelimiters& delimiters);

// The alias a row appended for field gets: the field name, or "Expr" and the new row's 1-based
// position when a row already carries the field name as its alias.
KQVTWDATA_EXPORT QString KQVtDefaultAlias(const QList<KQVtGridRow>& rows, const QString& field);
// Appends a row for (table, field) with the default alias; the field is trimmed at both ends.
KQVTWDATA_EXPORT void KQVtAppendRow(QList<KQVtGridRow>* rows, const QString& table,
                                    const QString& field);

// The statement the rows describe, lines ended by CR LF; "" for no rows. A row whose criteria
// hold an AND or OR word is written in parentheses. owner qualifies the tables of the rows
// that keep no owner of their own.
KQVTWDATA_EXPORT QString KQBuildVirtualTableSelect(const QList<KQVtGridRow>& rows,
                                                   const QString& owner,
                                                   const KQVtDelimiters& delimiters);

// The rows a stored statement describes, each keeping the owner its select-list column names;
// normalized (when given) receives the normalized text. Never fails: what it does not recognise
// is left out.
KQVTWDATA_EXPORT QList<KQVtGridRow> KQParseVirtualTableSelect(const QString& text,
                                                              QString* normalized = nullptr);

// Whether the grid holds a stored statement whole: its rows, built again, give the same
// statement (blanks and line ends aside). One it does not hold (a join, an OR between two
// columns, a comment, another quoting, ...) would change if it were built again from the grid.
KQVTWDATA_EXPORT bool KQVtGridHoldsSelect(const QString& text, const QList<KQVtGridRow>& rows,
                                          const KQVtDelimiters& delimiters);
