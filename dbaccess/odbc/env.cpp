#include "dbaccess/odbc/env.h"

namespace odbc {

Env& Env::Instance()
{
    static Env env;
    return env;
}

Env::Env()
{
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) {
        env_ = SQL_NULL_HENV;
        return;
    }
    if (!SQL_SUCCEEDED(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION,
                                     reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
        env_ = SQL_NULL_HENV;
    }
}

Env::~Env()
{
    // Connections still open at exit belong to objects that outlive this one; the driver
    // manager refuses to free an environment with connections, which is harmless here.
    if (env_ != SQL_NULL_HENV)
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

} // namespace odbc
