/*
 * Packs a list of members into a new archive on disk, loads a file into memory or writes bytes
 * back, and finds where a member's data starts. The steps chain: write the archive, read it,
 * change bytes at the offset found, write it again. The functions share no state, and each reports
 * failure through its return value.
 */
#pragma once
// Zip archives made in a test with minizip's zip calls, and ways to damage them.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <zip.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace kqtest {

struct ZipMember
{
    std::string name;
    QByteArray data;
    bool deflate = true;
    unsigned unixMode = 0; // non-zero: stored as made on Unix with this mode
};

inline bool WriteZip(const QString& path, const std::vector<ZipMember>& members)
{
    zipFile z = zipOpen64(QFile::encodeName(path).constData(), 0);
    if (!z)
        return false;
    bool ok = true;
    for (const ZipMember& m : members) {
        zip_fileinfo info{};
        // The upper 16 bits carry the Unix mode; readers heed it when the host byte in madeBy is
        // 3.
        info.external_fa = uLong(m.unixMode) << 16;
        const int method = m.deflate ? Z_DEFLATED : 0;
        const int level = m.deflate ? Z_DEFAULT_COMPRESSION : 0;
        const uLong madeBy = m.unixMode ? (3u << 8) | 20u : 20u;
        // After a failure ok stays false and later members are skipped, but zipClose still runs to
        // release the handle.
        ok = ok
             && zipOpenNewFileInZip4_64(z, m.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                        method, level, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                                        nullptr, 0, madeBy, 0, 0)
                    == ZIP_OK
             && zipWriteInFileInZip(z, m.data.constData(), unsigned(m.data.size())) == ZIP_OK
             && zipCloseFileInZip(z) == ZIP_OK;
    }
    return zipClose(z, nullptr) == ZIP_OK && ok;
}

inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Offset of a member's data: after its local header (30 bytes, name, extra field).
inline qsizetype MemberDataOffset(const QByteArray& zip, const std::string& name)
{
    qsizetype at = 0;
    while ((at = zip.indexOf("PK\x03\x04", at)) >= 0) {
        const auto u16 = [&](qsizetype o) {
            return int(uchar(zip[o])) | (int(uchar(zip[o + 1])) << 8);
        };
        // Both lengths are little-endian: bytes 05 00 give 5.
        const int nameLen = u16(at + 26);
        const int extraLen = u16(at + 28);
        if (zip.mid(at + 30, nameLen) == QByteArray::fromStdString(name))
            return at + 30 + nameLen + extraLen;
        // Step past this signature, or indexOf would find it again.
        at += 4;
    }
    return -1;
}

} // namespace kqtest
