#pragma once
// Files and links that another account made, where the program writes: run as root, a test
// makes them itself and gives them to the account "nobody"; run as an ordinary user, it cannot,
// and the cases that need them are skipped (OtherAccount() answers false).

#include <QFile>
#include <QString>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kqtest {

struct Account
{
    uid_t uid = 0;
    gid_t gid = 0;
};

// The account "nobody" when this process may give files to it (it runs as root); false else.
inline bool OtherAccount(Account* account)
{
    if (::geteuid() != 0)
        return false;
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || nobody->pw_uid == 0)
        return false;
    account->uid = nobody->pw_uid;
    account->gid = nobody->pw_gid;
    return true;
}

// Gives the file, folder or link itself (not what a link names) to the account.
inline bool GiveTo(const QString& path, const Account& account)
{
    return ::lchown(QFile::encodeName(path).constData(), account.uid, account.gid) == 0;
}

inline const char* kNeedsOtherAccount =
    "another account's files can only be made by root (chown to nobody)";

} // namespace kqtest
