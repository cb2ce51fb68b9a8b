/* The SQLite ODBC driver with quirks that other drivers have, each switched on by an environment
 * variable. This library needs the real driver, so the driver manager finds every function it
 * does not define there; the ones it defines call the real driver's and change the answer.
 *   KQ16_NO_TYPE_INFO    the driver cannot list its data types (no SQLGetTypeInfo)
 *   KQ16_FETCH_WITH_INFO every row comes with SQL_SUCCESS_WITH_INFO (a driver with a warning)
 *   KQ37_CATALOG_WITH_INFO the key, index and foreign-key catalog calls answer
 *                        SQL_SUCCESS_WITH_INFO with a warning record (01000) */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>
#include <string.h>

/* Default visibility keeps these functions in the library's dynamic symbol table even when the
   build hides symbols; without it the driver manager could not find them here. */
#define KQ_EXPORT __attribute__((visibility("default")))

/* dlsym gives an untyped address, so each of these types must match the ODBC prototype of the
   function it is cast for. */
typedef SQLRETURN (*GetFunctions)(SQLHDBC, SQLUSMALLINT, SQLUSMALLINT*);
typedef SQLRETURN (*Fetch)(SQLHSTMT);

KQ_EXPORT SQLRETURN SQL_API SQLGetFunctions(SQLHDBC dbc, SQLUSMALLINT id, SQLUSMALLINT* supported)
{
    /* RTLD_NEXT looks in the libraries loaded after this one, which is where the real driver is. A
       plain lookup could find this very function again and recurse without end. */
    GetFunctions real = (GetFunctions)dlsym(RTLD_NEXT, "SQLGetFunctions");
    if (!real || !supported)
        return SQL_ERROR;
    const SQLRETURN rc = real(dbc, id, supported);
    /* After a failed call the output is left as the real driver left it. */
    if (!SQL_SUCCEEDED(rc) || !getenv("KQ16_NO_TYPE_INFO"))
        return rc;
    /* The id decides the shape of the output. For ODBC 3 it is a bit map of 16-bit words:
       SQLGetTypeInfo has id 47, so word 47 >> 4 = 2 loses bit 47 & 0xF = 15 and its other bits
       stay. For ODBC 2 it is an array with one element for each id, and for a single id it is one
       value. */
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
    /* Only a plain success is changed. SQL_NO_DATA and errors pass through, so a loop over the
       rows still ends. No warning record is set up for a fetch. */
    return rc == SQL_SUCCESS && getenv("KQ16_FETCH_WITH_INFO") ? SQL_SUCCESS_WITH_INFO : rc;
}

typedef SQLRETURN (*PrimaryKeys)(SQLHSTMT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                 SQLSMALLINT);
typedef SQLRETURN (*Statistics)(SQLHSTMT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                SQLSMALLINT, SQLUSMALLINT, SQLUSMALLINT);
typedef SQLRETURN (*ForeignKeys)(SQLHSTMT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                 SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                 SQLCHAR*, SQLSMALLINT);
typedef SQLRETURN (*GetDiagRec)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*,
                                SQLCHAR*, SQLSMALLINT, SQLSMALLINT*);

/* The statement whose catalog call answered with the made-up warning, until it is read. */
static __thread SQLHSTMT warned;

/* Takes the real call's result and marks the statement only if that was a plain success, so real
   errors and real warnings keep their own records. The mark is one per thread: a later catalog
   call replaces it, and the record must be read on the thread that made the call. */
static SQLRETURN Warn(SQLHSTMT statement, SQLRETURN rc)
{
    if (rc != SQL_SUCCESS || !getenv("KQ37_CATALOG_WITH_INFO"))
        return rc;
    warned = statement;
    return SQL_SUCCESS_WITH_INFO;
}

KQ_EXPORT SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT s, SQLCHAR* c, SQLSMALLINT cn, SQLCHAR* sc,
                                           SQLSMALLINT scn, SQLCHAR* t, SQLSMALLINT tn)
{
    PrimaryKeys real = (PrimaryKeys)dlsym(RTLD_NEXT, "SQLPrimaryKeys");
    /* The real call runs first, as an argument, so the result set is already there when the answer
       becomes a warning. */
    return real ? Warn(s, real(s, c, cn, sc, scn, t, tn)) : SQL_ERROR;
}

KQ_EXPORT SQLRETURN SQL_API SQLStatistics(SQLHSTMT s, SQLCHAR* c, SQLSMALLINT cn, SQLCHAR* sc,
                                          SQLSMALLINT scn, SQLCHAR* t, SQLSMALLINT tn,
                                          SQLUSMALLINT unique, SQLUSMALLINT reserved)
{
    Statistics real = (Statistics)dlsym(RTLD_NEXT, "SQLStatistics");
    return real ? Warn(s, real(s, c, cn, sc, scn, t, tn, unique, reserved)) : SQL_ERROR;
}

KQ_EXPORT SQLRETURN SQL_API SQLForeignKeys(SQLHSTMT s, SQLCHAR* pc, SQLSMALLINT pcn, SQLCHAR* ps,
                                           SQLSMALLINT psn, SQLCHAR* pt, SQLSMALLINT ptn,
                                           SQLCHAR* fc, SQLSMALLINT fcn, SQLCHAR* fs,
                                           SQLSMALLINT fsn, SQLCHAR* ft, SQLSMALLINT ftn)
{
    ForeignKeys real = (ForeignKeys)dlsym(RTLD_NEXT, "SQLForeignKeys");
    return real ? Warn(s, real(s, pc, pcn, ps, psn, pt, ptn, fc, fcn, fs, fsn, ft, ftn))
                : SQL_ERROR;
}

/* The made-up warning record: 1 when it was given. */
static int GiveWarning(SQLHSTMT statement, SQLCHAR* state, SQLINTEGER* native, SQLCHAR* message,
                       SQLSMALLINT size, SQLSMALLINT* length)
{
    static const char text[] = "kq37 catalog warning";
    /* The test for null keeps a null statement from matching when no warning is pending. */
    if (!warned || statement != warned)
        return 0;
    /* Six bytes are the five characters of the state and its terminating zero. */
    if (state)
        memcpy(state, "01000", 6);
    if (native)
        *native = 0;
    /* The text is cut to the buffer: with size 5 the caller gets "kq37" and a zero. strncpy adds
       no zero when it cuts, so the last byte is set by hand. */
    if (message && size > 0) {
        strncpy((char*)message, text, (size_t)size - 1);
        message[size - 1] = 0;
    }
    /* The full length, 20, is told even when the text was cut, so the caller can see that some is
       missing. */
    if (length)
        *length = (SQLSMALLINT)(sizeof text - 1);
    return 1;
}

typedef SQLRETURN (*Error)(SQLHENV, SQLHDBC, SQLHSTMT, SQLCHAR*, SQLINTEGER*, SQLCHAR*,
                           SQLSMALLINT, SQLSMALLINT*);

KQ_EXPORT SQLRETURN SQL_API SQLError(SQLHENV env, SQLHDBC dbc, SQLHSTMT statement, SQLCHAR* state,
                                     SQLINTEGER* native, SQLCHAR* message, SQLSMALLINT size,
                                     SQLSMALLINT* length)
{
    Error real = (Error)dlsym(RTLD_NEXT, "SQLError");
    if (statement && statement == warned) {
        /* Each record is given once. */
        const int given = GiveWarning(statement, state, native, message, size, length);
        /* Callers repeat SQLError until it has no more to give. With the mark cleared, the next
           call goes to the real driver; if it stayed, such a loop would never end. */
        warned = NULL;
        return given ? SQL_SUCCESS : SQL_NO_DATA;
    }
    return real ? real(env, dbc, statement, state, native, message, size, length) : SQL_ERROR;
}

KQ_EXPORT SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                          SQLCHAR* state, SQLINTEGER* native, SQLCHAR* message,
                                          SQLSMALLINT size, SQLSMALLINT* length)
{
    GetDiagRec real = (GetDiagRec)dlsym(RTLD_NEXT, "SQLGetDiagRec");
    /* Records are asked for by number here, so reading does not clear the mark: record 1 can be
       read again, and record 2 answers SQL_NO_DATA, which ends a caller's loop. */
    if (type == SQL_HANDLE_STMT && handle && handle == warned)
        return record == 1 && GiveWarning(handle, state, native, message, size, length)
                   ? SQL_SUCCESS
                   : SQL_NO_DATA;
    return real ? real(type, handle, record, state, native, message, size, length) : SQL_ERROR;
}
