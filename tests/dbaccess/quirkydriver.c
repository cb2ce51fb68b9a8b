/* The SQLite ODBC driver with quirks that other drivers have, each switched on by an environment
 * variable. This library needs the real driver, so the driver manager finds every function it
 * does not define there; the ones it defines call the real driver's and change the answer.
 *   KQ16_NO_TYPE_INFO    the driver cannot list its data types (no SQLGetTypeInfo)
 *   KQ16_FETCH_WITH_INFO every row comes with SQL_SUCCESS_WITH_INFO (a driver with a warning) */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>

#define KQ_EXPORT __attribute__((visibility("default")))

typedef SQLRETURN (*GetFunctions)(SQLHDBC, SQLUSMALLINT, SQLUSMALLINT*);
typedef SQLRETURN (*Fetch)(SQLHSTMT);

KQ_EXPORT SQLRETURN SQL_API SQLGetFunctions(SQLHDBC dbc, SQLUSMALLINT id, SQLUSMALLINT* supported)
{
    GetFunctions real = (GetFunctions)dlsym(RTLD_NEXT, "SQLGetFunctions");
    if (!real || !supported)
        return SQL_ERROR;
    const SQLRETURN rc = real(dbc, id, supported);
    if (!SQL_SUCCEEDED(rc) || !getenv("KQ16_NO_TYPE_INFO"))
        return rc;
    if (id == SQL_API_ODBC3_ALL_FUNCTIONS)
        supported[SQL_API_SQLGETTYPEINFO >> 4] &=
            (SQLUSMALLINT) ~(1u << (SQL_API_SQLGETTYPEINFO & 0xF));
    else if (id == SQL_API_ALL_FUNCTIONS)
        supported[SQL_API_SQLGETTYPEINFO] = SQL_FALSE;
    else if (id == SQL_API_SQLGETTYPEINFO)
        *supported = SQL_FALSE;
    return rc;
}

KQ_EXPORT SQLRETURN SQL_API SQLFetch(SQLHSTMT statement)
{
    Fetch real = (Fetch)dlsym(RTLD_NEXT, "SQLFetch");
    if (!real)
        return SQL_ERROR;
    const SQLRETURN rc = real(statement);
    return rc == SQL_SUCCESS && getenv("KQ16_FETCH_WITH_INFO") ? SQL_SUCCESS_WITH_INFO : rc;
}
