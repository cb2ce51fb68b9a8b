/*
 * Builds and edits desktop-entry text in memory; the callers read and write the files. Lines are
 * split with their line ends still on them, so joining them again gives back what was not touched.
 * The merge reports the line it replaced or the text it appended, and the caller must hand both to
 * the removal for it to undo the merge.
 */
#include "setup/desktopentry.h"

#include <QList>

namespace {

// Tabs and line breaks count as well: a line break inside a value would start a new line of the
// entry.
bool HasControl(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
            return true;
    return false;
}

// The backslash is enough here, because values with tabs or line breaks are refused. It works on
// top of the quoting: the argument a$b is "a\$b" after KQQuoteExecArgument and "a\\$b" in the
// file.
QString EscapeValue(const QString& v)
{
    QString out = v;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return out;
}

constexpr char kGroup[] = "[Default Applications]";

// The file's lines with their line ends; the last may have none.
QList<QByteArray> SplitLines(const QByteArray& text)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        // A last line without a line end: its last byte serves as the end, so that the length
        // below still fits. "ab\ncd" gives "ab\n" and "cd".
        if (end < 0)
            end = text.size() - 1;
        lines << text.mid(start, end - start + 1);
        start = end + 1;
    }
    return lines;
}

QByteArray Trimmed(const QByteArray& line)
{
    return line.trimmed();
}

bool IsGroupHeader(const QByteArray& line)
{
    const QByteArray t = Trimmed(line);
    return t.startsWith('[') && t.endsWith(']');
}

// The key of a "key=value" line, blanks around it dropped.
QByteArray KeyOf(const QByteArray& line)
{
    const qsizetype eq = line.indexOf('=');
    return eq < 0 ? QByteArray() : line.left(eq).trimmed();
}

// Range [begin, end) of the lines of our group's body; begin = -1 when the group is missing.
void FindGroup(const QList<QByteArray>& lines, qsizetype* begin, qsizetype* end)
{
    *begin = -1;
    *end = -1;
    // The first group of that name is taken; its body runs to the next header line or the end of
    // the list, blank lines included.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (Trimmed(lines[i]) == kGroup) {
            *begin = i + 1;
            qsizetype j = i + 1;
            while (j < lines.size() && !IsGroupHeader(lines[j]))
                ++j;
            *end = j;
            return;
        }
    }
}

} // namespace

bool KQQuoteExecArgument(const QString& argument, bool isProgram, QString* out)
{
    if (argument.isEmpty() || HasControl(argument))
        return false;
    if (isProgram && argument.contains(QLatin1Char('=')))
        return false;
    QString q = QStringLiteral("\"");
    for (QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
            || c == QLatin1Char('\\'))
            q += QLatin1Char('\\');
        // A single % would start a field code such as %f, so a literal one is doubled.
        if (c == QLatin1Char('%'))
            q += QLatin1Char('%');
        q += c;
    }
    q += QLatin1Char('"');
    *out = q;
    return true;
}

QByteArray KQFormatDesktopEntry(const KQDesktopEntry& entry, QString* error)
{
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
    bool bad = false;
    // An empty value leaves its key out. A refused value only sets the flag, and the whole text is
    // dropped after the last key.
    auto put = [&](const char* key, const QString& value) {
        if (value.isEmpty())
            return;
        if (HasControl(value))
            bad = true;
        text += QLatin1String(key) + QLatin1Char('=') + EscapeValue(value) + QLatin1Char('\n');
    };
    put("Name", entry.name);
    put("Comment", entry.comment);
    put("Exec", entry.exec);
    put("TryExec", entry.tryExec);
    put("Icon", entry.icon);
    put("MimeType", entry.mimeType);
    put("Categories", entry.categories);
    text += entry.terminal ? QStringLiteral("Terminal=true\n") : QStringLiteral("Terminal=false\n");
    if (entry.noDisplay)
        text += QStringLiteral("NoDisplay=true\n");
    if (bad) {
        if (error)
            *error = QStringLiteral("a value of the desktop entry holds a control character");
        return {};
    }
    return text.toUtf8();
}

QByteArray KQMergeDefaultApplication(const QByteArray& list, const QString& mimeType,
                                     const QString& entryName, QString* previous,
                                     QString* appended)
{
    const QByteArray key = mimeType.toUtf8();
    const QByteArray ours = key + '=' + entryName.toUtf8() + '\n';
    if (previous)
        previous->clear();
    if (appended)
        appended->clear();
    QList<QByteArray> lines = SplitLines(list);
    qsizetype begin = 0, end = 0;
    FindGroup(lines, &begin, &end);
    // The separating line ends are part of the appended text, since the removal looks for exactly
    // that text at the end of the list. An empty list gets just the header and our line; a list
    // "x" without a line end gets two line ends before them.
    if (begin < 0) {
        QByteArray add;
        if (!list.isEmpty() && !list.endsWith('\n'))
            add += '\n';
        if (!list.isEmpty())
            add += '\n';
        add += QByteArray(kGroup) + '\n' + ours;
        if (appended)
            *appended = QString::fromUtf8(add);
        return list + add;
    }
    for (qsizetype i = begin; i < end; ++i) {
        if (KeyOf(lines[i]) == key) {
            // A line of an earlier installation of ours is ours to take out, not to put back.
            const QByteArray value = lines[i].mid(lines[i].indexOf('=') + 1).trimmed();
            // The whole old line is handed out, line end included, so that the removal can put it
            // back without rebuilding it. Our name with a closing ";" counts as ours too.
            if (previous && value != entryName.toUtf8() && value != entryName.toUtf8() + ';')
                *previous = QString::fromUtf8(lines[i]);
            lines[i] = ours;
            return lines.join();
        }
    }
    // After the group's last non-blank line.
    qsizetype at = end;
    // Blank lines before the next group stay below our line. In an empty group this stops at
    // begin, right after the header.
    while (at > begin && Trimmed(lines[at - 1]).isEmpty())
        --at;
    // The line before, perhaps the header itself, can be the end of a file without a last line
    // end; ours would be glued to it.
    if (at > 0 && !lines[at - 1].endsWith('\n'))
        lines[at - 1] += '\n';
    lines.insert(at, ours);
    return lines.join();
}

bool KQRemoveDefaultApplication(const QByteArray& list, const QString& mimeType,
                                const QString& entryName, const QString& previous,
                                const QString& appended, QByteArray* out)
{
    const QByteArray key = mimeType.toUtf8();
    const QByteArray value = entryName.toUtf8();
    // The appended group goes as a whole only while the list still ends with exactly that text.
    // After a change in or behind it, only our line is looked for and the header stays.
    if (!appended.isEmpty() && list.endsWith(appended.toUtf8())) {
        *out = list.left(list.size() - appended.toUtf8().size());
        return true;
    }
    QList<QByteArray> lines = SplitLines(list);
    qsizetype begin = 0, end = 0;
    FindGroup(lines, &begin, &end);
    if (begin < 0)
        return false;
    for (qsizetype i = begin; i < end; ++i) {
        const QByteArray& line = lines[i];
        if (KeyOf(line) != key)
            continue;
        const QByteArray v = line.mid(line.indexOf('=') + 1).trimmed();
        // The type has another application by now; that choice stays, and *out is not set.
        if (v != value && v != value + ';')
            return false;
        if (!previous.isEmpty())
            lines[i] = previous.toUtf8();
        else
            lines.removeAt(i);
        *out = lines.join();
        return true;
    }
    return false;
}
