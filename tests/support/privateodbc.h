#pragma once
// Private user and system ODBC files for a whole test process. The driver manager keeps the
// system folder it finds first, so the environment is set while the process starts, before
// the test main and before any ODBC call.

#include <string>

namespace kqtest {

class PrivateOdbcFiles
{
public:
    // systemFolderUsable false: ODBCSYSINI names a folder below a regular file.
    explicit PrivateOdbcFiles(bool systemFolderUsable);
    ~PrivateOdbcFiles();

    // Empty user and system data sources, and the test servers' drivers.
    void Reset() const;

    std::string folder;
    std::string userIni;
    std::string systemFolder;
    std::string stateFolder; // scripts/testdb's folder with its odbcinst.ini
};

} // namespace kqtest
