#pragma once
// Text rules every report writer shares: escaping for XML (texts and attribute values), the
// numeric-reference form of data values, and the check of a report's target path.
//
// XML 1.0 allows TAB, LF, CR, U+0020-U+D7FF, U+E000-U+FFFD and U+10000-U+10FFFF; any other
// character (another C0 control, U+FFFE, U+FFFF, a surrogate without its partner) cannot be
// written at all, not even as a reference, and is replaced by U+FFFD. The functions count what
// they replaced so that callers can say so.

#include "kqcore_export.h"

#include <QString>
#include <QStringView>

// The text with "&", "<", ">" and '"' as entity references and CR as "&#13;" (so that CR LF
// survives a parser's line-end handling); what XML cannot hold becomes U+FFFD. Good for element
// text and attribute values alike. *replaced (when given) grows by the characters replaced.
KQCORE_EXPORT QString KQEscapeXmlText(QStringView text, int* replaced = nullptr);
// Appends the same to out.
KQCORE_EXPORT void KQAppendEscapedXml(QString& out, QStringView text, int* replaced = nullptr);

// Every character of the text as a decimal numeric character reference, one per code point
// ("a<b" -> "&#97;&#60;&#98;", U+1F600 -> "&#128512;"); what XML cannot hold as "&#65533;".
KQCORE_EXPORT QString KQXmlCharacterReferences(QStringView text, int* replaced = nullptr);
KQCORE_EXPORT void KQAppendXmlCharacterReferences(QString& out, QStringView text,
                                                  int* replaced = nullptr);

// HTML text for every report, mail body and list export: "&" first, then "<", ">", '"' and "'"
// as entity references, so that a stored "a&lt;b" shows as it is and no value becomes markup.
KQCORE_EXPORT QString KQEscapeHtml(QStringView text);
KQCORE_EXPORT void KQAppendEscapedHtml(QString& out, QStringView text);
// The same for a table cell, where an empty text becomes "&nbsp;" so that the cell keeps its
// borders.
KQCORE_EXPORT QString KQEscapeHtmlCell(QStringView text);

// The text with every occurrence of what written twice (a qualifier inside a quoted value, a
// quote inside an SQL literal); an empty what leaves it unchanged.
KQCORE_EXPORT QString KQDoubleOccurrences(const QString& text, const QString& what);

// Whether the path may be written as a report: true when nothing is there or a regular file
// (or a link to one) is. A folder, a device, a pipe or a socket is refused with the reason:
// saving renames a new file over whatever the path names.
KQCORE_EXPORT bool KQReportTargetWritable(const QString& path, QString* reason = nullptr);
