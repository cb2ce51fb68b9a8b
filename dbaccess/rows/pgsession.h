#pragma once
// What the libpq sessions of the database layer share (the comparison's native read and the
// SQL console's session): the error of a result as the ODBC layer's error, with its SQLSTATE,
// and waiting for a sent statement's result while a stop may come.

#include "dbaccess/odbc/dberror.h"

#include <QString>

#include <libpq-fe.h>

#include <functional>

namespace kqpg {

// PostgreSQL's type numbers (pg_type.oid) the sessions read as the driver reads them.
enum : Oid
{
    kBool = 16,
    kBytea = 17,
    kChar = 18,
    kName = 19,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestamptz = 1184,
    kNumeric = 1700,
    kUuid = 2950
};

// The session's last error text.
QString ConnError(PGconn* conn);
// The error of a failed result (or of the session, without one) for the statement: its SQLSTATE
// and text; a cancelled statement as HY008, a session the server ended as 08S01.
odbc::DbError ResultError(PGconn* conn, const PGresult* result, const QString& sql);
// Waits for the next result of a sent statement, asking stopRequested (when given) every tenth
// of a second; a stop cancels the statement and sets *stopped. Null at the end of the results.
PGresult* WaitResult(PGconn* conn, PGcancel* cancel, const std::function<bool()>& stopRequested,
                     bool* stopped);
// Reads and drops the results that are left.
void DrainResults(PGconn* conn);

} // namespace kqpg
