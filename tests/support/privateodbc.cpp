/*
 * Builds a temporary folder with an empty user ini and, where usable, a system folder with its own
 * driver list, then points the ODBC environment variables there until the destructor deletes the
 * files.
 */
#include "support/privateodbc.h"

#include "support/testenv.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kqtest {

PrivateOdbcFiles::PrivateOdbcFiles(bool systemFolderUsable)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kq6odbc-XXXXXX";
    // On failure folder stays empty, so the environment is left alone and the destructor removes
    // nothing.
    if (!mkdtemp(pattern.data()))
        return;
    folder = pattern;
    const char* state = std::getenv("KQ_TEST_DB_STATE");
    stateFolder = state && *state ? state : KQ_TESTDB_STATE_DEFAULT;
    userIni = folder + "/user.ini";
    if (systemFolderUsable) {
        systemFolder = folder + "/sys";
    } else {
        // Nothing can be created below a regular file, even by root, whom permissions would not
        // stop.
        std::ofstream(folder + "/plain-file") << "not a folder\n";
        systemFolder = folder + "/plain-file/sub";
    }
    Reset();
    setenv("KQ_TEST_DB_STATE", stateFolder.c_str(), 1);
    setenv("ODBCINI", userIni.c_str(), 1);
    setenv("ODBCSYSINI", systemFolder.c_str(), 1);
    UseOwnOdbcFiles();
}

PrivateOdbcFiles::~PrivateOdbcFiles()
{
    std::error_code ec;
    if (!folder.empty())
        std::filesystem::remove_all(folder, ec);
}

void PrivateOdbcFiles::Reset() const
{
    std::error_code ec;
    std::ofstream(userIni, std::ios::trunc).flush();
    // create_directories returns false for an existing folder, so repeated resets rely on
    // is_directory; below the plain file both fail.
    if (std::filesystem::create_directories(systemFolder, ec) ||
        std::filesystem::is_directory(systemFolder, ec)) {
        std::ofstream(systemFolder + "/odbc.ini", std::ios::trunc).flush();
        std::filesystem::copy_file(stateFolder + "/odbcinst.ini", systemFolder + "/odbcinst.ini",
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
}

} // namespace kqtest
