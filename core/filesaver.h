#pragma once
// The one way the program saves a file: the bytes go to a temporary file beside it, which is
// flushed and checked and only then renamed over the old one (QSaveFile). QSaveFile::commit()
// alone takes a failed final flush for success (a text shorter than Qt's write buffer is only
// written there, so on a full disk the old file would be replaced by a cut copy): Commit()
// flushes first and looks at the answer. Any failure drops the temporary file, so the old file
// stays whole, and keeps the error of the step that failed for the caller to report.

#include "kqcore_export.h"

#include <QByteArrayView>
#include <QFileDevice>
#include <QString>

#include <memory>

class QSaveFile;

// What a save does where the path is a symbolic link: write the file the link names (a file
// the user chose), or put the file in place of the link (a file the program writes by itself
// into a folder that may have come from elsewhere, which never writes through a link).
enum class KQLinkRule
{
    Follow,
    Replace
};

class KQCORE_EXPORT KQFileSaver
{
public:
    explicit KQFileSaver(const QString& path, KQLinkRule links = KQLinkRule::Follow);
    // A file not committed is dropped: the old one stays as it was.
    ~KQFileSaver();
    KQFileSaver(const KQFileSaver&) = delete;
    KQFileSaver& operator=(const KQFileSaver&) = delete;

    // Opens the temporary file; false with Error() when it cannot be made.
    bool Open();
    // Writes the bytes; false (and nothing more is written) after the first failure.
    bool Write(QByteArrayView bytes);
    // The open temporary file, for writers that stream into a device (null before Open). What
    // they write is checked at Commit().
    QIODevice* Device();
    // Flushes, checks that every byte was written, and renames the file over the old one. False
    // with Error() on any failure, the old file then whole.
    bool Commit();
    // Drops the temporary file; the old file stays as it was.
    void Cancel();

    bool IsOpen() const;
    bool Failed() const { return m_error != QFileDevice::NoError; }
    // The error of the step that failed (OpenError, WriteError when Qt names none); NoError.
    QFileDevice::FileError Error() const { return m_error; }
    QString ErrorString() const { return m_errorString; }
    const QString& Path() const { return m_path; }

private:
    bool Fail(QFileDevice::FileError fallback);

    QString m_path;
    KQLinkRule m_links = KQLinkRule::Follow;
    std::unique_ptr<QSaveFile> m_file;
    QFileDevice::FileError m_error = QFileDevice::NoError;
    QString m_errorString;
};

// Saves the bytes as the file, whole or not at all: NoError, or the error of the step that
// failed (the old file then as it was), with Qt's text of it in *errorText when given.
KQCORE_EXPORT QFileDevice::FileError KQSaveFileBytes(const QString& path, QByteArrayView bytes,
                                                     QString* errorText = nullptr,
                                                     KQLinkRule links = KQLinkRule::Follow);
