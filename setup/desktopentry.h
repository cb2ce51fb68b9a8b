#pragma once
// Desktop entries (".desktop" files) and the default-application list, written as text: the
// quoting of the Exec key, the entry's text, and the merge of one line into "mimeapps.list"
// that leaves every other byte of the file as it was.

#include "kqsetup_export.h"

#include <QByteArray>
#include <QString>

// One argument of an Exec key in double quotes, with ", `, $ and \ escaped and % doubled (the
// string escapes of the whole value come on top, in KQFormatDesktopEntry). False when it cannot
// be written: a control character, or "=" in the program's own path.
KQSETUP_EXPORT bool KQQuoteExecArgument(const QString& argument, bool isProgram, QString* out);

struct KQSETUP_EXPORT KQDesktopEntry
{
    QString name;
    QString comment;
    QString exec;        // quoted with KQQuoteExecArgument
    QString tryExec;
    QString icon;
    QString mimeType;    // "type;" list
    QString categories;  // "A;B;" list
    bool terminal = false;
    bool noDisplay = false;
};

// The entry's text (UTF-8). Values are written with the string escapes (\ doubled); a value
// with a control character is refused (empty result, reason in *error).
KQSETUP_EXPORT QByteArray KQFormatDesktopEntry(const KQDesktopEntry& entry, QString* error);

// The default-application list with "<mimeType>=<entryName>" set in its [Default Applications]
// group: a line of that type is replaced (its old text in *previous), else the line is added at
// the end of the group, or the group is appended at the end of the file (the appended text in
// *appended). Every other byte stays.
KQSETUP_EXPORT QByteArray KQMergeDefaultApplication(const QByteArray& list, const QString& mimeType,
                                                    const QString& entryName, QString* previous,
                                                    QString* appended);
// Takes our line out again: false (list unchanged) when the group has no line of that type
// naming entryName any more. A replaced line comes back; an appended group goes when nothing
// else was added to it.
KQSETUP_EXPORT bool KQRemoveDefaultApplication(const QByteArray& list, const QString& mimeType,
                                               const QString& entryName, const QString& previous,
                                               const QString& appended, QByteArray* out);
