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
// CR is written "&#13;" (a bare CR in the file would move a terminal's cursor); every other
// control character but TAB and LF (U+0000..U+001F, U+007F..U+009F, ESC among them) and what
// is no character (a surrogate without its partner, U+FFFE, U+FFFF) become U+FFFD, as in XML.
KQCORE_EXPORT QString KQEscapeHtml(QStringView text);
KQCORE_EXPORT void KQAppendEscapedHtml(QString& out, QStringView text);
// The same for a table cell, where an empty text becomes "&nbsp;" so that the cell keeps its
// borders.
KQCORE_EXPORT QString KQEscapeHtmlCell(QStringView text);

// A data value in an HTML report cell, drawn so that two different values never look alike:
// NULL as a styled "NULL" (class kqnull), never as a text; a text inside a span of class kqv
// that keeps its blanks (white-space break-spaces, its extent outlined, so that blanks at its
// ends show); TAB, CR and LF as the marks "\t", "\r" and "\n" (class kqm; LF also breaks the
// line), every other control character (U+0000..U+001F, DEL, U+0080..U+009F, U+2028, U+2029)
// and what is no character (U+FFFE, U+FFFF, a surrogate without its partner) as the mark
// "\uXXXX", and a byte that is no UTF-8 (KQIsByteEscape) as the mark "\xNN". Everything else is
// escaped as KQAppendEscapedHtml does. The whole value is written, however long.
KQCORE_EXPORT void KQAppendHtmlValue(QString& out, QStringView text, bool isNull = false);
// The style rules of those classes, for a report's <style> block.
KQCORE_EXPORT const char* KQHtmlValueStyle();

// The text as a plain-text report shows it, one visible character for each control character,
// so that nothing in it breaks a line, moves a terminal's cursor or starts an escape sequence:
// U+0000..U+001F as the control pictures U+2400..U+241F (TAB "\u2409", LF "\u240A", CR
// "\u240D", ESC "\u241B"), DEL as U+2421, the line and paragraph separators U+2028 and U+2029
// as U+2424; the other control characters U+0080..U+009F and what is no character (a surrogate
// without its partner, U+FFFE, U+FFFF) as U+FFFD. Everything else stays.
KQCORE_EXPORT QString KQVisibleText(QStringView text);

// The columns a terminal gives the text: two for each East Asian wide or fullwidth character
// (CJK ideographs, kana, Hangul syllables, fullwidth forms, emoji shown as pictures), none for
// combining marks, format characters (zero-width joiner and space, variation selectors) and
// Hangul vowel and final consonant jamo, one for every other character.
KQCORE_EXPORT int KQDisplayCells(QStringView text);

// The text with every occurrence of what written twice (a qualifier inside a quoted value, a
// quote inside an SQL literal); an empty what leaves it unchanged.
KQCORE_EXPORT QString KQDoubleOccurrences(const QString& text, const QString& what);

// Whether the path may be written as a report: true when nothing is there or a regular file
// (or a link to one) is. A folder, a device, a pipe or a socket is refused with the reason:
// saving renames a new file over whatever the path names.
KQCORE_EXPORT bool KQReportTargetWritable(const QString& path, QString* reason = nullptr);
