#pragma once
// The process's one ODBC environment (ODBC 3 behaviour), made on first use.

#include "kqdbaccess_export.h"

#include <sql.h>
#include <sqlext.h>

namespace odbc {

class KQDBACCESS_EXPORT Env
{
public:
    // The environment; made once, from any thread. Its handle is null when the driver manager
    // could not make one.
    static Env& Instance();

    SQLHENV handle() const { return env_; }
    bool valid() const { return env_ != SQL_NULL_HENV; }

    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

private:
    Env();
    ~Env();

    SQLHENV env_ = SQL_NULL_HENV;
};

} // namespace odbc
