#pragma once
// The native routes (the servers' own client libraries and the SQLite file read) switched off
// while the object lives, so that rows are read and written through ODBC.

#include "dbaccess/rows/nativeread.h"
#include "dbaccess/rows/sqlitefile.h"

namespace kqtest {

class NativeRoutesOff
{
public:
    NativeRoutesOff()
        : m_servers(KQNativeRead::SetServersEnabled(false)), m_file(KQSqliteFile::SetEnabled(false))
    {
    }
    ~NativeRoutesOff()
    {
        KQNativeRead::SetServersEnabled(m_servers);
        KQSqliteFile::SetEnabled(m_file);
    }
    NativeRoutesOff(const NativeRoutesOff&) = delete;
    NativeRoutesOff& operator=(const NativeRoutesOff&) = delete;

private:
    bool m_servers;
    bool m_file;
};

} // namespace kqtest
