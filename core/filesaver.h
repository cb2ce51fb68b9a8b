#pragma once
// The one way the program saves a file: the bytes go to a temporary file beside it, which is
// flushed, synced and checked and only then renamed over the old one. A failed final flush is
// taken for a failure (a text shorter than the write buffer is only written then, so on a full
// disk the old file would be replaced by a cut copy). Any failure drops the temporary file, so
// the old file stays whole, and keeps the error of the step that failed for the caller to report.
//
// A save never writes through a link another account could have planted: where the name is a
// symbolic link, the saver follows it only when the link and the folder that holds it belong to
// the user running the program, and then opens the file the link names itself (its own rights
// apply, no file is renamed beside it); any other link is refused with the reason. The rename
// itself never follows a link: a link planted at the name after the check is replaced.

#include "kqcore_export.h"

#include <QByteArrayView>
#include <QFileDevice>
#include <QString>

#include <memory>

class QFile;

// What a save does where the path is a symbolic link: write the file the link names where the
// link and its folder are the user's own, else refuse (a file the user chose), or put the file
// in place of the link (a file the program writes by itself into a folder that may have come
// from elsewhere, which never writes through a link).
enum class KQLinkRule
{
    Follow,
    Replace
};

// What a save does where a file of that name is there already: replace it; or leave it and take
// the name with "_2", "_3" ... before the extension (a name that another run may have taken:
// time-stamped names); or replace it unless another saver holds it (see KQFileSaver::TakeHandle),
// then take a numbered name.
enum class KQNameRule
{
    Replace,
    NumberWhenTaken,
    NumberWhenHeld
};

class KQCORE_EXPORT KQFileSaver
{
public:
    explicit KQFileSaver(const QString& path, KQLinkRule links = KQLinkRule::Follow,
                         KQNameRule names = KQNameRule::Replace);
    // A file not committed is dropped: the old one stays as it was.
    ~KQFileSaver();
    KQFileSaver(const KQFileSaver&) = delete;
    KQFileSaver& operator=(const KQFileSaver&) = delete;

    // Opens the temporary file; false with Error() when it cannot be made or the path is a link
    // that is not followed.
    bool Open();
    // Writes the bytes; false (and nothing more is written) after the first failure.
    bool Write(QByteArrayView bytes);
    // The open temporary file, for writers that stream into a device (null before Open). What
    // they write is checked at Commit().
    QIODevice* Device();
    // Flushes, checks that every byte was written, and renames the file over the old one. False
    // with Error() on any failure, the old file then whole. Path() is then the name the file took.
    bool Commit();
    // Drops the temporary file; the old file stays as it was.
    void Cancel();
    // After a Commit(): the saved file, still open for reading and writing through the handle it
    // was written by, so that a writer adding to it later never opens it again by name. Under
    // KQNameRule::NumberWhenHeld it stays held until every copy of the handle is closed. -1 when
    // there is none (not committed, or saved through a link). The caller closes it.
    int TakeHandle();

    bool IsOpen() const;
    bool Failed() const { return m_error != QFileDevice::NoError; }
    // The error of the step that failed (OpenError, WriteError when Qt names none); NoError.
    QFileDevice::FileError Error() const { return m_error; }
    QString ErrorString() const { return m_errorString; }
    // The file's name: the one given, and after a commit the one it took.
    const QString& Path() const { return m_path; }

private:
    bool Fail(QFileDevice::FileError fallback, const QString& reason = QString());
    bool CheckLink(const QByteArray& native);
    bool CopyIntoTarget();
    bool RenameIntoPlace();
    void CloseTarget();

    QString m_path;
    KQLinkRule m_links = KQLinkRule::Follow;
    KQNameRule m_names = KQNameRule::Replace;
    std::unique_ptr<QFile> m_file;  // the temporary file
    QByteArray m_tempName;          // its name, while it is there
    int m_target = -1;              // the file a followed link names, opened by Open()
    int m_keptMode = -1;            // the mode of the file replaced; -1: a new file
    int m_handle = -1;              // the committed file's handle, until taken
    QFileDevice::FileError m_error = QFileDevice::NoError;
    QString m_errorString;
};

// Saves the bytes as the file, whole or not at all: NoError, or the error of the step that
// failed (the old file then as it was), with the text of it in *errorText when given.
KQCORE_EXPORT QFileDevice::FileError KQSaveFileBytes(const QString& path, QByteArrayView bytes,
                                                     QString* errorText = nullptr,
                                                     KQLinkRule links = KQLinkRule::Follow);

// The path with "_<n>" before its extension (at the end when the name has none): "a/r.xml", 2
// gives "a/r_2.xml".
KQCORE_EXPORT QString KQNumberedFileName(const QString& path, int number);
