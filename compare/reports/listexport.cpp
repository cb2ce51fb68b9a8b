// List export to HTML and delimited text.

#include "compare/reports/listexport.h"

#include "compare/jobs/listrows.h"
#include "controls/recordgridmodel.h"
#include "core/appcontext.h"
#include "core/filesaver.h"
#include "core/lists/itemlistmodel.h"
#include "core/reporttext.h"
#include "core/utf8text.h"
#include "dbaccess/rows/recordsetlist.h"
#include "dbaccess/schema/columnitems.h"


#include <exception>
#include <string>
#include <string_view>

namespace {

// The rows of either form of list.
struct ExportSource
{
    const KQGridData* grid = nullptr;
    const KQItemListModel* items = nullptr;

    int Rows() const { return grid ? grid->store.GetRowCount() : items->GetItemCount(); }
    int Columns() const
    {
        return grid ? static_cast<int>(grid->columns.size()) : items->GetColumnCount();
    }
    QString Caption(int column) const
    {
        return grid ? KQGetListColumnName(grid, column) : KQGetListColumnName(items, column);
    }
    // The whole text; a list without kinds reads "[Null]" as NULL and "[Binary]" as a value
    // not read, as the list shows them.
    QString Cell(int row, int column, KQRowCellKind* kind) const
    {
        if (grid)
            return KQGetListItemText(grid, row, column, kind);
        *kind = KQRowCellKind::Text;
        const KQItemListModel::Row* r = items->GetRow(row);
        if (!r || column >= r->cells.size())
            return QString();
        const QString& text = r->cells.at(column);
        if (text == QLatin1StringView("[Null]"))
            *kind = KQRowCellKind::Null;
        else if (text == QLatin1StringView("[Binary]"))
            *kind = KQRowCellKind::NotRead;
        return text;
    }
    // A row that is not in the table is not written: one deleted from it (the data grid keeps
    // it on screen, marked) and a new record not written to it yet (or whose INSERT failed).
    bool Deleted(int row) const
    {
        const KQRowMark mark = grid ? (grid->store.GetRow(row) ? grid->store.GetRow(row)->GetData()
                                                               : KQ_MARK_IDENTICAL)
                                    : items->GetItemData(row);
        return mark == KQ_MARK_DELETED || mark == KQ_MARK_EDITING;
    }
    // The plain list's row may hold fewer cells than there are columns.
    bool HasCell(int row, int column) const
    {
        if (grid) {
            const KQRow* r = grid->store.GetRow(row);
            return r && column < r->GetCellCount();
        }
        const KQItemListModel::Row* r = items->GetRow(row);
        return r && column < r->cells.size();
    }
};

const char* KindWord(int listKind)
{
    switch (listKind) {
    case 8:
        return "Table/View Structure";
    case 9:
        return "Indexes";
    case 10:
        return "Primary Keys";
    case 11:
        return "Foreign Keys";
    case 13:
        return "Store Procedure";
    default:
        return "";
    }
}

bool IsCharacterType(int sqlType)
{
    switch (sqlType) {
    case 1:   // SQL_CHAR
    case 12:  // SQL_VARCHAR
    case -1:  // SQL_LONGVARCHAR
    case -8:  // SQL_WCHAR
    case -9:  // SQL_WVARCHAR
    case -10: // SQL_WLONGVARCHAR
        return true;
    default:
        return false;
    }
}

bool IsTextColumn(const KQListExportInfo& info, int column)
{
    if (!info.columns)
        return true;
    const KQOrigColumn* orig = info.columns->GetOrigAt(column);
    if (orig)
        return IsCharacterType(orig->sqlType);
    if (info.columns->GetOrigCount() == 0) {
        if (const KQColumnItem* item = info.columns->GetAt(column))
            return IsCharacterType(item->m_sqlType);
    }
    return false;
}

bool NeedsQualifier(const QString& text, const QString& separator, const QString& qualifier)
{
    return (!separator.isEmpty() && text.contains(separator)) || text.contains(qualifier) ||
           text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// A file written line by line: every write checked, the first failure kept.
class ExportFile
{
public:
    ExportFile(const QString& path, QString* error, bool html)
        : m_file(path), m_path(path), m_error(error), m_html(html)
    {
    }

    bool Open()
    {
        QString reason;
        if (!KQReportTargetWritable(m_path, &reason))
            return Fail(reason);
        if (!m_file.Open())
            return Fail(m_file.ErrorString());
        return true;
    }
    // A text file takes a value's bytes as they are, those that are no UTF-8 too (the grid's
    // own byte writer); an HTML file declares UTF-8: such bytes become U+FFFD there, counted.
    bool Write(const QString& text)
    {
        if (!m_file.Write(m_html ? text.toUtf8() : KQToUtf8Bytes(text)))
            return Fail(m_file.ErrorString());
        return true;
    }
    // A line already in the file's bytes.
    bool WriteBytes(QByteArrayView bytes)
    {
        if (!m_file.Write(bytes))
            return Fail(m_file.ErrorString());
        return true;
    }
    // A line whose values held such bytes (its cells' texts before they were escaped).
    void NoteReplaced() { ++m_replaced; }
    int Replaced() const { return m_replaced; }
    bool Commit()
    {
        if (!m_file.Commit())
            return Fail(m_file.ErrorString());
        return true;
    }

private:
    bool Fail(const QString& reason)
    {
        KQTrace("Error of saving into file %s: %s\n", m_path.toUtf8().constData(),
                reason.toUtf8().constData());
        if (m_error)
            *m_error = QStringLiteral("Error of saving into file %1").arg(m_path);
        return false;
    }

    KQFileSaver m_file;
    QString m_path;
    QString* m_error;
    bool m_html;
    int m_replaced = 0;
};

bool HasJob(const KQListExportInfo* info)
{
    return info && !info->fileName.isEmpty() && (info->list || info->itemList);
}

// Appends the value between the qualifier, each qualifier inside it doubled.
void AppendQualified(std::string* line, std::string_view text, std::string_view qualifier)
{
    line->append(qualifier);
    if (qualifier.empty()) {
        line->append(text);
        return;
    }
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(qualifier, from)) != std::string_view::npos;
         from = at + qualifier.size()) {
        line->append(text.substr(from, at + qualifier.size() - from));
        line->append(qualifier);
    }
    line->append(text.substr(from));
    line->append(qualifier);
}

// A data grid's row as a text file's line, from the cells' stored UTF-8 bytes as they are (the
// same bytes their texts give back): the separator, the qualifier and the line breaks looked for
// are ASCII, which no byte of a multi-byte sequence or of a byte kept as it was equals.
void AppendGridLine(const KQRow& row, int columns, const std::vector<bool>& textColumn,
                    std::string_view qualifier, std::string_view separator, std::string* line)
{
    std::string_view text;
    const int cells = row.GetCellCount();
    for (int c = 0; c < columns; ++c) {
        const std::string_view q =
            textColumn[static_cast<size_t>(c)] ? qualifier : std::string_view();
        const KQRowCellKind kind = c < cells ? row.GetCellKind(c) : KQRowCellKind::Text;
        if (c < cells && kind == KQRowCellKind::Null) {
            line->append(q);
            line->append(q);
        } else if (c < cells && kind != KQRowCellKind::NotRead && row.GetCellBytes(c, &text) &&
                   !text.empty()) {
            // A value of any column that holds the delimiter, the qualifier or a line break
            // would shift the fields of its line: it is qualified too.
            const bool shifts = (!separator.empty() && text.find(separator) != text.npos) ||
                                text.find(qualifier) != text.npos ||
                                text.find('\n') != text.npos || text.find('\r') != text.npos;
            AppendQualified(line, text, q.empty() && !qualifier.empty() && shifts ? qualifier : q);
        }
        if (c + 1 < columns)
            line->append(separator);
    }
}

} // namespace

QString KQListExportSeparator(int flags)
{
    switch (flags & KQ_EXPORT_SEPARATOR_MASK) {
    case KQ_EXPORT_TAB:
        return QStringLiteral("\t");
    case KQ_EXPORT_SEMICOLON:
        return QStringLiteral(";");
    case KQ_EXPORT_COMMA:
        return QStringLiteral(",");
    case KQ_EXPORT_SPACE:
        return QStringLiteral(" ");
    default:
        break;
    }
    if (flags & KQ_EXPORT_TAB)
        return QStringLiteral("\t");
    if (flags & KQ_EXPORT_SEMICOLON)
        return QStringLiteral(";");
    if (flags & KQ_EXPORT_COMMA)
        return QStringLiteral(",");
    return QString();
}

int KQWriteListHtml(KQListExportInfo* info, QString* error)
{
    if (!HasJob(info))
        return 0;
    const ExportSource source{info->list, info->list ? nullptr : info->itemList};
    ExportFile file(info->fileName, error, true);
    if (!file.Open())
        return 0;
    const int rows = source.Rows();
    const int columns = source.Columns();
    const QString title = KQEscapeHtml(info->title);
    const QLatin1StringView word(KindWord(info->listKind));

    QString head;
    head += QLatin1StringView("<HTML> \r\n <HEAD>\r\n"
                              "<meta http-equiv=\"Content-Type\" content=\"text/html; "
                              "charset=utf-8\">\r\n<TITLE>");
    head += title + QLatin1Char(' ') + word;
    head += QLatin1StringView(
        "</TITLE>\r\n<style>\r\n"
        "th{font-size:8pt;background-color:#cccccc;border-width:1px;border-color:#000000;"
        "border-style:solid;}\r\n"
        "td{font-size:7pt;border-width:1px;border-color:#000000;border-style:solid;}\r\n"
        "table{font-family:Arial;border-width:1px;border-color:#000000;border-style:solid;} "
        ".missed{background-color:#55CDFF;} .different{background-color:#FF7979;}\r\n");
    head += QLatin1StringView(KQHtmlValueStyle());
    head += QLatin1StringView("</style>\r\n</HEAD>\r\n<BODY><H3><font color=#0000FF><u>");
    head += title;
    head += QLatin1StringView("</u>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;");
    head += word;
    head += QLatin1StringView("</font></H3>\r\n<HR>\r\n\r\n");
    if (!file.Write(head))
        return 0;
    if (!file.Write(
            QStringLiteral("<TABLE BORDER=1 CELLPADDING=3 CELLSPACING=0>\r\n <TR> \r\n\r\n")))
        return 0;
    QString line;
    if (info->listKind != 13) {
        for (int c = 0; c < columns; ++c) {
            line += QLatin1StringView(" <TH>");
            line += KQEscapeHtml(source.Caption(c));
            line += QLatin1StringView("</TH>");
        }
    }
    line += QLatin1StringView("</TR>\r\n");
    if (!file.Write(line))
        return 0;

    for (int r = 0; r < rows; ++r) {
        if (source.Deleted(r)) {
            info->progress.Step();
            if (info->progress.Stopped())
                break;
            continue;
        }
        line = QStringLiteral("<TR>");
        bool replaced = false;
        for (int c = 0; c < columns; ++c) {
            KQRowCellKind kind = KQRowCellKind::Text;
            const QString text = source.Cell(r, c, &kind);
            replaced = replaced || KQHasByteEscapes(text);
            line += QLatin1StringView("<TD>");
            if (source.HasCell(r, c))
                KQAppendHtmlValue(line, text, kind == KQRowCellKind::Null);
            else
                line += QLatin1StringView("&nbsp;"); // no value: the row is shorter
            line += QLatin1StringView("</TD>");
        }
        line += QLatin1StringView("</TR>\r\n");
        // Nothing writes the list while it is exported.
        Q_ASSERT(source.Rows() == rows);
        if (replaced)
            file.NoteReplaced();
        if (!file.Write(line))
            return 0;
        info->progress.Step();
        if (info->progress.Stopped())
            break;
    }
    if (!file.Commit())
        return 0;
    if (file.Replaced() > 0)
        info->note = QStringLiteral("%1 lines hold bytes that are no UTF-8: an HTML file holds "
                                    "UTF-8 only, so each such byte is shown as \\xNN.")
                         .arg(file.Replaced());
    return 1;
}

int KQWriteListText(KQListExportInfo* info, QString* error)
{
    if (!HasJob(info))
        return 0;
    const ExportSource source{info->list, info->list ? nullptr : info->itemList};
    ExportFile file(info->fileName, error, false);
    if (!file.Open())
        return 0;
    const int rows = source.Rows();
    const int columns = source.Columns();
    const bool lines = info->listKind == 13;
    QString qualifier;
    QString separator;
    if (!lines) {
        if (info->flags & KQ_EXPORT_QUOTE)
            qualifier = QStringLiteral("\"");
        else if (info->flags & KQ_EXPORT_APOSTROPHE)
            qualifier = QStringLiteral("'");
        separator = KQListExportSeparator(info->flags);
    }
    std::vector<bool> textColumn(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c)
        textColumn[static_cast<size_t>(c)] = IsTextColumn(*info, c);

    QString line;
    if ((info->flags & KQ_EXPORT_CAPTIONS) && !lines) {
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                line += separator;
            line += qualifier + KQDoubleOccurrences(source.Caption(c), qualifier) + qualifier;
        }
        if (!line.isEmpty() && !file.Write(line + QLatin1StringView("\r\n")))
            return 0;
    }
    // A data grid's rows are written from their cells' bytes, without a text of each cell.
    const QByteArray qualifierBytes = qualifier.toLatin1();
    const QByteArray separatorBytes = separator.toLatin1();
    const std::string_view qualifierView(qualifierBytes.constData(),
                                         static_cast<size_t>(qualifierBytes.size()));
    const std::string_view separatorView(separatorBytes.constData(),
                                         static_cast<size_t>(separatorBytes.size()));
    std::string bytes;
    for (int r = 0; r < rows; ++r) {
        if (source.Deleted(r)) {
            info->progress.Step();
            if (info->progress.Stopped())
                break;
            continue;
        }
        if (const KQRow* row = source.grid ? source.grid->store.GetRow(r) : nullptr) {
            bytes.clear();
            AppendGridLine(*row, columns, textColumn, qualifierView, separatorView, &bytes);
            if (!bytes.empty()) {
                bytes.append("\r\n");
                if (!file.WriteBytes(QByteArrayView(bytes.data(),
                                                    static_cast<qsizetype>(bytes.size()))))
                    return 0;
            }
            info->progress.Step();
            if (info->progress.Stopped())
                break;
            continue;
        }
        line.clear();
        for (int c = 0; c < columns; ++c) {
            const QString& q = textColumn[static_cast<size_t>(c)] ? qualifier : QString();
            KQRowCellKind kind = KQRowCellKind::Text;
            const QString text = source.HasCell(r, c) ? source.Cell(r, c, &kind) : QString();
            if (kind == KQRowCellKind::Null) {
                line += q + q;
            } else if (kind != KQRowCellKind::NotRead && !text.isEmpty()) {
                // A value of any column that holds the delimiter, the qualifier or a line break
                // would shift the fields of its line: it is qualified too.
                const QString& cellQualifier =
                    q.isEmpty() && !qualifier.isEmpty() && NeedsQualifier(text, separator, qualifier)
                        ? qualifier
                        : q;
                line += cellQualifier + KQDoubleOccurrences(text, cellQualifier) + cellQualifier;
            }
            if (c + 1 < columns)
                line += separator;
        }
        Q_ASSERT(source.Rows() == rows);
        if (!line.isEmpty() && !file.Write(line + QLatin1StringView("\r\n")))
            return 0;
        info->progress.Step();
        if (info->progress.Stopped())
            break;
    }
    return file.Commit() ? 1 : 0;
}

int KQSaveListToFile(KQListExportInfo* info, QString* error)
{
    if (!info)
        return 0;
    info->note.clear();
    try {
        if (info->format == 1)
            return KQWriteListHtml(info, error);
        if (info->format == 0)
            return KQWriteListText(info, error);
    } catch (const std::exception& e) {
        KQTrace("List export failed: %s\n", e.what());
        if (error)
            *error = QStringLiteral("Error of saving into file %1").arg(info->fileName);
    }
    return 0;
}
