#pragma once
// The pairing of two tables' fields for a run that reads both: fields pair by name wherever both
// tables hold the name (letter case as the two DBMSs treat it), whatever order the catalog or a
// pane lists them in; only fields whose names differ pair by their place among the unpaired
// ones, as the user lined them up. Before that, each side's fields are checked against the
// catalog as it is now.

#include "kqcompare_export.h"

#include <QString>

class KQColumnArray;
class KQConnection;
class KQTableInfo;

// Whether a name of one side and a name of the other side may match without regard to letter
// case: where either DBMS reads column names so (SQLite, MariaDB/MySQL, and any DBMS but
// PostgreSQL and a case-sensitive Oracle). An exact match always wins.
KQCOMPARE_EXPORT bool KQFieldNamesFoldCase(const KQConnection* left, const KQConnection* right);

// How the DBMS of a data source tells table names apart: SQLite (and any DBMS but PostgreSQL,
// MariaDB/MySQL on a file system that keeps case, and a case-sensitive Oracle; null: not known)
// reads "T" as "t".
KQCOMPARE_EXPORT Qt::CaseSensitivity KQTableNameCase(const KQConnection* connection);

// Lines both descriptors' enabled fields up by name (the left side keeps its order; the right
// side's follow it, its fields without a namesake taking the places of the left side's in turn,
// the rest after them) and renumbers the fields that order the rows. catalogs: each side's
// columns as the catalog lists them now (null or empty: not known, nothing checked). A column
// both catalogs hold that a side's descriptor does not list joins it, switched on unless the
// other side has it switched off. Empty when the pair may run; else why not: the enabled fields
// a catalog no longer holds, by name.
KQCOMPARE_EXPORT QString KQPairFieldsByName(KQTableInfo* left, KQTableInfo* right,
                                            const KQColumnArray* leftCatalog,
                                            const KQColumnArray* rightCatalog);
