// The setup archive's unpacker on any bytes as an archive file: it never crashes or hangs, and it
// unpacks whole or not at all. Success leaves only plain files with plain names in the empty
// target folder, whose sizes add up to what the archive declares; a failure leaves the target as
// empty as it was.

#include "fuzzcheck.h"
#include "setup/setuparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

QTemporaryDir& WorkFolder()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QTemporaryDir& work = WorkFolder();
    KQ_FUZZ_CHECK(work.isValid(), QStringLiteral("no temporary folder"));
    const QString archive = work.filePath(QStringLiteral("input.pxa"));
    const QString target = work.filePath(QStringLiteral("target"));
    {
        QFile f(archive);
        KQ_FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate), f.errorString());
        KQ_FUZZ_CHECK(f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size),
                      f.errorString());
    }
    QDir(target).removeRecursively();
    KQ_FUZZ_CHECK(QDir().mkpath(target), target);

    QString error;
    const int result = KQUnpackArchive(archive, target, QStringList(), &error);
    const QFileInfoList left = QDir(target).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (result == 0) {
        KQ_FUZZ_CHECK(!error.isEmpty(), QStringLiteral("a failure without a reason"));
        KQ_FUZZ_CHECK(left.isEmpty(), QStringLiteral("%1 entries left after: %2").arg(left.size()).arg(error));
        return 0;
    }
    KQ_FUZZ_CHECK(result == 1, QStringLiteral("result %1").arg(result));
    qint64 total = 0;
    for (const QFileInfo& info : left) {
        KQ_FUZZ_CHECK(info.isFile() && !info.isSymLink(), info.fileName());
        KQ_FUZZ_CHECK(KQIsPlainMemberName(QFile::encodeName(info.fileName())), info.fileName());
        total += info.size();
    }
    KQ_FUZZ_CHECK(total == KQGetArchiveContentSize(archive),
                  QStringLiteral("%1 bytes unpacked, %2 declared").arg(total).arg(KQGetArchiveContentSize(archive)));
    return 0;
}
