/*
 * Measures a live Qt window and lists the places where its texts, controls or position fail the
 * audit's rules. AuditWindow picks the window's name and hands the widget to an Audit object,
 * whose Run walks the root and its visible descendants, sends each to the checks for its class,
 * and then makes the checks that need the window as a whole. The checks meet in Report, which
 * drops a finding that kExceptions lists and adds the others to one shared list. CheckWindow wraps
 * this for tests and turns a list that is not empty into a single gtest failure. Sizes and
 * positions are read as they stand, with no layout or resize done here, so the caller has to bring
 * the window into the state to be judged first.
 */
#include "windowaudit.h"

#include "controls/colortabctrl.h"
#include "controls/staticlink.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QStyleOptionToolButton>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTableView>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <utility>
#include <vector>

namespace kqtest {

namespace {

// A finding the audit leaves alone: the window (its class, or the name its test saves it
// under), the widget's object path from the window down (a wildcard pattern: "*" any text;
// header sections end in ":<section text>") and why it is so.
struct AuditException
{
    // An exception covers this one rule; the same widget can still be reported under another rule.
    AuditRule rule;
    // Compared for equality with the window name the audit runs under, so a wildcard has no effect
    // here.
    const char* window;
    // Matched against the whole subject of a finding. For a pair of labels that is both paths
    // joined by "+", for a header section, tab, toolbar button or table column the path followed
    // by ":" and its text.
    const char* widget;
    const char* reason;
};

// Add an exception only with its reason; a window that can be mended is mended instead.
const AuditException kExceptions[] = {
    {AuditRule::Columns, "CRecordListCtrl", "CRecordListCtrl/horizontalHeader:Allow Nulls",
     "the grid's test narrows the column on purpose to show its caption shortened with \"...\" "
     "and whole in the tooltip"},
    {AuditRule::Labels, "CCompareProgressDlg",
     "CCompareProgressDlg/counters/leftDone+CCompareProgressDlg/counters/leftTotal",
     "the left count and its \"is Completed from\" text read as one phrase, half a character "
     "apart"},
    {AuditRule::Labels, "CCompareProgressDlg",
     "CCompareProgressDlg/counters/rightDone+CCompareProgressDlg/counters/rightTotal",
     "the right count and its \"is Completed from\" text read as one phrase, half a character "
     "apart"},
};

// The windows whose purpose is to show values, and their lists (object paths as in the
// exceptions): a cell in sight that cuts its text fails the "cells" rule at the window's
// default size.
struct ValueList
{
    // Compared for equality with the audited window's name, as in the exceptions.
    const char* window;
    const char* list;
};

// Tables that match no entry here are skipped by the "cells" rule, so a new window that exists to
// show values has to be entered before its cells are measured.
const ValueList kValueWindows[] = {
    // The record pair window: one compared pair, field by field.
    {"CSinglDiffDlg", "CSinglDiffDlg/detailsList"},
    // The differences dialog's two lists of compared rows.
    {"CDiffDlg", "CDiffDlg/*"},
};

// The short name that opens a finding in square brackets. A new AuditRule value needs its case
// here, or its findings are headed "[?]".
const char* RuleName(AuditRule rule)
{
    switch (rule) {
    case AuditRule::Columns:
        return "columns";
    case AuditRule::Reach:
        return "reach";
    case AuditRule::Texts:
        return "texts";
    case AuditRule::Labels:
        return "labels";
    case AuditRule::Cells:
        return "cells";
    case AuditRule::Placement:
        return "placement";
    case AuditRule::Title:
        return "title";
    }
    return "?";
}

// "*" stands for any text, "/" included.
bool MatchesPattern(const char* pattern, const QString& subject)
{
    // Escaping comes first, so that dots, brackets and plus signs in a path stand for themselves;
    // it turns "*" into "\*", which the next line then opens up to ".*". In the other order the
    // inserted ".*" would be escaped too and match literally.
    QString glob = QRegularExpression::escape(QString::fromUtf8(pattern));
    glob.replace(QStringLiteral("\\*"), QStringLiteral(".*"));
    return QRegularExpression(QRegularExpression::anchoredPattern(glob)).match(subject).hasMatch();
}

// Rule and window must be equal and the subject must match the pattern; the first entry that fits
// settles it, so the order of the table does not matter.
bool Excepted(AuditRule rule, const QString& window, const QString& subject)
{
    for (const AuditException& e : kExceptions) {
        if (e.rule != rule || QLatin1String(e.window) != window)
            continue;
        if (MatchesPattern(e.widget, subject))
            return true;
    }
    return false;
}

// One step of an object path: the object name, else the class name with the place among the
// parent's children of that class when there are several.
QString PathStep(const QWidget* w)
{
    // A set object name wins over the other forms, which keeps the path steady when siblings are
    // added or the class is renamed.
    if (!w->objectName().isEmpty())
        return w->objectName();
    // A view's own headers by their role.
    if (const auto* table = qobject_cast<const QTableView*>(w->parentWidget())) {
        // A header is a child widget of its view, so comparing pointers tells the two headers of a
        // table apart, although both are of the same class.
        if (table->horizontalHeader() == w)
            return QStringLiteral("horizontalHeader");
        if (table->verticalHeader() == w)
            return QStringLiteral("verticalHeader");
    }
    if (const auto* tree = qobject_cast<const QTreeView*>(w->parentWidget()))
        if (tree->header() == w)
            return QStringLiteral("header");
    // The class name comes from the meta object, so a class without Q_OBJECT goes by the name of
    // its nearest base that has it.
    const QString type = QString::fromLatin1(w->metaObject()->className());
    const QWidget* parent = w->parentWidget();
    if (!parent)
        return type;
    // Counts the unnamed siblings of exactly this class, in the order of the parent's children.
    // Three unnamed QLabels become QLabel[0], QLabel[1] and QLabel[2]. An exception written
    // against such a step stops matching when the order changes, so a widget that needs one is
    // better given an object name.
    int place = -1;
    int count = 0;
    for (const QObject* sibling : parent->children()) {
        const auto* widget = qobject_cast<const QWidget*>(sibling);
        // Named siblings are left out because their own step is their name; counting them would
        // shift the numbers of the unnamed ones.
        if (!widget || !widget->objectName().isEmpty() ||
            qstrcmp(widget->metaObject()->className(), w->metaObject()->className()) != 0)
            continue;
        // Taken before the count goes up, so places start at 0.
        if (widget == w)
            place = count;
        ++count;
    }
    // A widget that is alone of its class gets no index; adding a second unnamed one turns
    // "QLabel" into "QLabel[0]".
    return count > 1 ? QStringLiteral("%1[%2]").arg(type).arg(place) : type;
}

// Climbs from the widget to the root and puts each step in front. The root's own step is replaced
// by the window name, so a label "status" in a group "counters" reads
// "CCompareProgressDlg/counters/status", and the root itself is just the window name.
QString ObjectPath(const QWidget* root, const QString& window, const QWidget* w)
{
    QStringList steps;
    for (; w && w != root; w = w->parentWidget())
        steps.prepend(PathStep(w));
    steps.prepend(window);
    return steps.join(QLatin1Char('/'));
}

QString Size(const QSize& size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// Gives the text as it is drawn, without the "&" that marks a keyboard shortcut. The doubled "&&"
// stands for a real ampersand and is parked as \x01 while the single ones are removed: "Save &&
// &Close" becomes "Save & Close". Removing first would lose the real ampersand as well.
QString WithoutMnemonics(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The advance of the widest line. Lines are measured one by one, since the advance of the joined
// string would add them up; an empty text gives 0.
int TextWidth(const QFontMetrics& metrics, const QString& text)
{
    int width = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        width = std::max(width, metrics.horizontalAdvance(line));
    return width;
}

// One audit of one window. The findings pile up in the object, so Run is meant for a single call:
// a second one would add the same findings again.
class Audit
{
public:
    // The size is reduced to a flag, because the checks ask just one thing: whether the window
    // stands at its default size, where its texts must be whole.
    Audit(QWidget* root, QString window, WindowSize size)
        : m_root(root), m_window(std::move(window)), m_defaultSize(size == WindowSize::Default)
    {
    }

    // Column widths, reach, label overlaps and placement are judged at whatever size the window
    // has; cut texts, cells, toolbar overflow and the title are judged at the default size alone.
    QStringList Run()
    {
        // findChildren returns descendants but not the widget it is called on. The root is added
        // so that a root which is itself a table, a tab bar or a button gets its checks too.
        QList<QWidget*> widgets = m_root->findChildren<QWidget*>();
        widgets.prepend(m_root);
        std::vector<QLabel*> labels;
        for (QWidget* w : widgets) {
            // Another window among the children (a tooltip, a popup) is not drawn in this one.
            if (w != m_root && (!w->isVisibleTo(m_root) || w->window() != m_root->window()))
                continue;
            if (auto* header = qobject_cast<QHeaderView*>(w))
                CheckHeader(header);
            // Reach is tested for widgets that carry text or take input, not for the panels around
            // them: a panel that sticks out matters through the controls on it.
            if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w) ||
                qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                qobject_cast<QTextEdit*>(w))
                CheckReach(w);
            // Labels are compared with one another, so they are gathered here and judged once the
            // walk has found them all.
            if (auto* label = qobject_cast<QLabel*>(w))
                labels.push_back(label);
            // A window made smaller may rightly shorten its texts, so the rest of the loop applies
            // to the default size.
            if (!m_defaultSize)
                continue;
            if (auto* table = qobject_cast<QTableView*>(w))
                CheckCells(table);
            if (auto* bar = qobject_cast<QToolBar*>(w))
                CheckToolBar(bar);
            // A chain, since a widget is at most one of these three. The tests above stand apart
            // because one widget can need several of them, as a label does with reach and the list
            // of labels.
            if (auto* label = qobject_cast<QLabel*>(w))
                CheckLabel(label);
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                CheckButton(button);
            else if (auto* tabs = qobject_cast<QTabBar*>(w))
                CheckTabs(tabs);
        }
        CheckLabels(labels);
        if (m_defaultSize)
            CheckTitle();
        CheckPlacement();
        return m_findings;
    }

private:
    // The one way into the list of findings. The subject is what kExceptions is matched against,
    // so changing how a check builds its subject can silently disable an existing exception.
    void Report(AuditRule rule, const QString& subject, const QString& what, const QString& fix)
    {
        if (Excepted(rule, m_window, subject))
            return;
        // The four strings go into a single arg call, which fills the places in one pass. With
        // chained calls a "%2" inside a caption would be taken for a place to fill.
        m_findings << QStringLiteral("[%1] %2: %3. %4").arg(QLatin1String(RuleName(rule)),
                                                           subject, what, fix);
    }

    QString PathOf(const QWidget* w) const { return ObjectPath(m_root, m_window, w); }

    // ---- columns
    void CheckHeader(QHeaderView* header)
    {
        // Row headers are not measured, and a header without a model or sections has no text to
        // show.
        if (header->orientation() != Qt::Horizontal || !header->model() || header->count() == 0)
            return;
        // Looks for the rightmost section that is not hidden. The search runs over visual places,
        // because moved columns make the visual order differ from the model's; the result is a
        // logical index, or -1 when everything is hidden.
        int last = -1;
        for (int visual = header->count() - 1; visual >= 0 && last < 0; --visual)
            if (!header->isSectionHidden(header->logicalIndex(visual)))
                last = header->logicalIndex(visual);
        const int room = header->viewport()->width();
        for (int visual = 0; visual < header->count(); ++visual) {
            const int section = header->logicalIndex(visual);
            if (header->isSectionHidden(section))
                continue;
            // The stretched last section takes whatever width is left over, so its size is not one
            // that was chosen for its text.
            if (section == last && header->stretchLastSection())
                continue;
            const int size = header->sectionSize(section);
            // The position already includes horizontal scrolling, so it is negative for a section
            // that starts left of the visible part.
            const int at = header->sectionViewportPosition(section);
            // With a view 300 px wide, a section at 300 or beyond is out to the right, and one at
            // -80 with 80 px is out to the left. The test for a size above 0 keeps a column
            // squeezed to nothing at position 0 in the check, where 0 + 0 <= 0 would pass for
            // scrolled out. A section that shows in part is still held to its full width.
            if (at >= room || (size > 0 && at + size <= 0))
                continue; // scrolled out of sight
            // A section with neither text nor icon needs 0 px and therefore passes at any width.
            const int needed = SectionNeeds(header, section);
            if (size >= needed)
                continue;
            const QString text = header->model()
                                     ->headerData(section, Qt::Horizontal, Qt::DisplayRole)
                                     .toString();
            // The caption closes the subject, as in "CRecordListCtrl/horizontalHeader:Allow
            // Nulls", so an exception can name one column and survive a change of column order.
            Report(AuditRule::Columns, PathOf(header) + QLatin1Char(':') + text,
                   QStringLiteral("column %1 \"%2\" is %3 px wide, its header needs %4 px "
                                  "(window %5)")
                       .arg(section)
                       .arg(text)
                       .arg(size)
                       .arg(needed)
                       .arg(Size(m_root->size())),
                   QStringLiteral("Give the column a width from its header and contents once "
                                  "its list is filled and laid out (a horizontal scroll bar may "
                                  "take the rest)"));
        }
    }

    // What the header's style needs to draw the section's text, icon and sort indicator whole.
    static int SectionNeeds(const QHeaderView* header, int section)
    {
        // Fills a style option as the header would for painting and lets the style compute the
        // size, so that margins and the arrow's room come from the style in use and not from fixed
        // numbers.
        const QAbstractItemModel* model = header->model();
        QStyleOptionHeader option;
        option.initFrom(header);
        option.section = section;
        option.orientation = Qt::Horizontal;
        option.text = model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
        const QVariant decoration = model->headerData(section, Qt::Horizontal, Qt::DecorationRole);
        if (decoration.canConvert<QIcon>())
            option.icon = decoration.value<QIcon>();
        // The model may give a section its own font, a bold one for example; measuring with the
        // header's font would then give too small a width.
        const QVariant font = model->headerData(section, Qt::Horizontal, Qt::FontRole);
        if (font.canConvert<QFont>())
            option.fontMetrics = QFontMetrics(font.value<QFont>());
        // The arrow takes room in the sorted section alone, so a caption that fits unsorted can be
        // too wide once the list is sorted by it.
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section)
            option.sortIndicator = header->sortIndicatorOrder() == Qt::AscendingOrder
                                       ? QStyleOptionHeader::SortDown
                                       : QStyleOptionHeader::SortUp;
        // Answers 0 before asking the style, whose margins would otherwise demand a width for a
        // section that shows nothing.
        if (option.text.isEmpty() && option.icon.isNull())
            return 0;
        return header->style()
            ->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header)
            .width();
    }

    // ---- reach
    void CheckReach(QWidget* w)
    {
        // The root has no surrounding widget within the audited window to be cut by.
        if (w == m_root)
            return;
        // A label with neither text nor picture draws nothing that could be missed, wherever it
        // lies.
        if (auto* label = qobject_cast<QLabel*>(w))
            if (label->text().isEmpty() && label->pixmap().isNull())
                return;
        // The geometry is in the coordinates of the parent, which is the first widget it is
        // compared with.
        QRect rect = w->geometry();
        // Climbs to the root and compares the rectangle with each ancestor, since each one clips
        // its children. The test for a scroll area has to come before the comparison: contents
        // larger than the viewport are normal there, and the climb ends without a finding.
        for (QWidget* parent = w->parentWidget(); parent; parent = parent->parentWidget()) {
            // A scroll area's contents are reached by scrolling.
            if (auto* area = qobject_cast<QAbstractScrollArea*>(parent->parentWidget()))
                if (area->viewport() == parent)
                    return;
            // The whole rectangle has to fit. A button at 90,10 of 80x24 in a panel of 150x40 ends
            // at 170, so it is reported as partly outside.
            if (!parent->rect().contains(rect)) {
                Report(AuditRule::Reach, PathOf(w),
                       QStringLiteral("%1 \"%2\" at %3,%4 %5 lies %6 %7 of %8")
                           .arg(QString::fromLatin1(w->metaObject()->className()), TextOf(w))
                           .arg(rect.x())
                           .arg(rect.y())
                           .arg(Size(rect.size()),
                                parent->rect().intersects(rect) ? QStringLiteral("partly outside")
                                                                : QStringLiteral("outside"),
                                parent == m_root ? QStringLiteral("its window")
                                                 : PathOf(parent),
                                Size(parent->size())),
                       QStringLiteral("Give the window a minimum size that holds its controls "
                                      "(a layout with the window's minimum size from it), or "
                                      "let the part that does not fit scroll"));
                // The innermost ancestor that cuts the widget is reported and the climb ends, so a
                // widget gives at most one finding of this rule.
                return;
            }
            if (parent == m_root)
                return;
            // Moves the rectangle into the coordinates of the next ancestor: 10,5 within a panel
            // placed at 100,50 becomes 110,55.
            rect.translate(parent->pos());
        }
    }

    // The text that helps a reader find the widget in a finding. Multi-line editors yield an empty
    // string, and their path has to do.
    static QString TextOf(const QWidget* w)
    {
        if (const auto* label = qobject_cast<const QLabel*>(w))
            return label->text();
        // A button that shows just an icon has no text, so its tooltip names it.
        if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            return WithoutMnemonics(button->text()).isEmpty() ? button->toolTip()
                                                              : WithoutMnemonics(button->text());
        if (const auto* edit = qobject_cast<const QLineEdit*>(w))
            return edit->text();
        return {};
    }

    // A toolbar that is too narrow does not push its buttons past its edge but hides them behind
    // an arrow, so the geometry test of CheckReach cannot notice them.
    void CheckToolBar(QToolBar* bar)
    {
        // The arrow is a direct child that QToolBar creates itself and finds by this object name.
        // While it is not visible the buttons fit and there is nothing to look for.
        const auto* extension = bar->findChild<QToolButton*>(
            QStringLiteral("qt_toolbar_ext_button"), Qt::FindDirectChildrenOnly);
        if (!extension || !extension->isVisibleTo(m_root))
            return;
        for (QAction* action : bar->actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            // The widget the bar made for the action; it is null when the bar holds none for it.
            // An action that is visible while its widget is not has been moved behind the arrow.
            const QWidget* button = bar->widgetForAction(action);
            if (!button || button->isVisibleTo(m_root))
                continue;
            QString name = action->toolTip().isEmpty() ? WithoutMnemonics(action->text())
                                                       : action->toolTip();
            // The number stored with the action stands in when it has neither tooltip nor text, so
            // the finding still says which command is meant.
            if (name.isEmpty())
                name = QStringLiteral("command %1").arg(action->data().toInt());
            Report(AuditRule::Reach, PathOf(bar) + QLatin1Char(':') + name,
                   QStringLiteral("toolbar button \"%1\" is hidden behind the bar's extension "
                                  "arrow at the window's default size %2")
                       .arg(name, Size(m_root->size())),
                   QStringLiteral("Give the window a default (or minimum) width that shows every "
                                  "button, or let the bar wrap its buttons into rows"));
        }
    }

    // ---- texts
    void ReportCut(const QWidget* w, const QString& text, const QString& needs)
    {
        // Shared by the label and button checks; the caller words what the text needs, in width,
        // in height or in both. The subject is the bare path, without the text, so an exception
        // holds when the wording changes.
        Report(AuditRule::Texts, PathOf(w),
               QStringLiteral("%1 text \"%2\" is cut: it needs %3, the %4 is %5 at the window's "
                              "default size %6")
                   .arg(QString::fromLatin1(w->metaObject()->className()), text, needs,
                        QString::fromLatin1(w->metaObject()->className()), Size(w->size()),
                        Size(m_root->size())),
               QStringLiteral("Make room for the text (the layout and the window's minimum "
                              "size), or shorten it with \"...\" (QFontMetrics::elidedText) and "
                              "show it whole in the tooltip"));
    }

    // A widget that shortens its text with "..." on purpose says so in its "elideMode"
    // property (as QTabBar does).
    static bool ElidesOnPurpose(const QWidget* w)
    {
        // An object without the property returns an invalid QVariant, whose toInt is 0, and 0 is
        // Qt::ElideLeft. Without the isValid test each ordinary label would count as shortened on
        // purpose and escape the check.
        const QVariant mode = w->property("elideMode");
        return mode.isValid() && mode.toInt() != Qt::ElideNone;
    }

    // Takes the kinds of label in turn, each with its own measure: links by the width of their
    // text rectangle, wrapped labels by height and longest run, plain text by font metrics, rich
    // text by the size hint.
    void CheckLabel(QLabel* label)
    {
        // A link draws its text itself: shortened with "..." (and whole in its tooltip) when
        // it says so, else as wide as it is.
        if (const auto* link = qobject_cast<const CStaticLink*>(label)) {
            const QString whole = link->GetDisplayText();
            if (!whole.isEmpty() && !link->ellipsis &&
                QFontMetrics(link->font()).horizontalAdvance(whole) > link->TextRect().width())
                ReportCut(link, whole, QStringLiteral("%1 px of width")
                                           .arg(QFontMetrics(link->font()).horizontalAdvance(whole)));
            // A link with text has been judged by its own drawing and is done. One without display
            // text goes on as an ordinary label.
            if (!whole.isEmpty())
                return;
        }
        // Besides empty labels and pictures this leaves out labels whose elideMode property says
        // that they shorten their text.
        if (label->text().isEmpty() || !label->pixmap().isNull() || ElidesOnPurpose(label))
            return;
        if (label->wordWrap()) {
            // The height that the wrapped text takes at the label's present width. It grows as the
            // label gets narrower, so the label can fail here although no single line is too wide.
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height())
                ReportCut(label, label->text(),
                          QStringLiteral("%1 px of height at its width").arg(needed));
            // A run the line breaking cannot break (a command, a path without a slash) is not
            // wrapped: it is cut at the edge. Runs end where Qt's layout may break a line: at
            // white space, and where the line breaking rules allow (after a slash before a
            // letter, as in a path).
            else if (!Qt::mightBeRichText(label->text()) || label->textFormat() == Qt::PlainText) {
                // Looks for the widest piece that cannot be wrapped. The text is cut at the line
                // breaking places, and each piece again at white space, which drops the spaces
                // themselves: a space at the end of a line needs no room. The widest piece is then
                // compared with the label's contents.
                const QFontMetrics metrics = label->fontMetrics();
                const QString text = label->text();
                int longest = 0;
                QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
                qsizetype start = 0;
                while (start < text.size()) {
                    qsizetype end = breaks.toNextBoundary();
                    // toNextBoundary returns -1 when there is no boundary left. Taking the end of
                    // the text instead measures the remaining piece and lets the loop end.
                    if (end < 0)
                        end = text.size();
                    // Qt's layout breaks at every white space as well.
                    for (const QString& word : text.mid(start, end - start)
                                                   .split(QRegularExpression(QStringLiteral("\\s+")),
                                                          Qt::SkipEmptyParts))
                        longest = std::max(longest, metrics.horizontalAdvance(word));
                    start = end;
                }
                if (longest > label->contentsRect().width())
                    ReportCut(label, label->text(),
                              QStringLiteral("%1 px for a run without a space, the label wraps "
                                             "at %2 px")
                                  .arg(longest)
                                  .arg(label->contentsRect().width()));
            }
            return;
        }
        // Follows the way QLabel decides: with AutoText the content settles whether it is shown as
        // plain or rich text.
        if (label->textFormat() == Qt::PlainText ||
            (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()))) {
            // Plain text: its lines' advance within the room the label draws in.
            const QFontMetrics metrics = label->fontMetrics();
            // The margin is taken off on both sides, the indent on one. An indent that is not set
            // is negative, and without the max it would add room that is not there.
            const int room = label->contentsRect().width() - 2 * label->margin() -
                             std::max(label->indent(), 0);
            const int needed = TextWidth(metrics, label->text());
            const int lines = static_cast<int>(label->text().count(QLatin1Char('\n'))) + 1;
            // Leading is the gap between lines, so the last line does not need it: three lines
            // with a spacing of 18 and a leading of 2 take 3 * 18 - 2 = 52 px.
            const int height = lines * metrics.lineSpacing() - metrics.leading();
            if (needed > room || height > label->contentsRect().height())
                ReportCut(label, label->text(),
                          QStringLiteral("%1x%2 px, the label draws it in %3x%4")
                              .arg(needed)
                              .arg(height)
                              .arg(room)
                              .arg(label->contentsRect().height()));
            return;
        }
        // Rich text has fonts and markup that plain metrics cannot measure, so the label's own
        // size hint is the measure.
        const QSize needed = label->sizeHint();
        if (needed.width() > label->width() || needed.height() > label->height())
            ReportCut(label, label->text(), Size(needed));
    }

    // Compares the width of the text, plus an icon beside it, with what the style leaves inside
    // the button. Tool buttons and the other kinds need different ways to get that room.
    void CheckButton(QAbstractButton* button)
    {
        const QString text = WithoutMnemonics(button->text());
        if (text.isEmpty())
            return;
        const QFontMetrics metrics = button->fontMetrics();
        int room = 0;
        int needed = TextWidth(metrics, text);
        QStyle* style = button->style();
        if (auto* tool = qobject_cast<QToolButton*>(button)) {
            // A tool button set to show its icon alone falls back to its text when it has no icon,
            // so the text counts in that case as well.
            const bool textShown =
                tool->toolButtonStyle() != Qt::ToolButtonIconOnly || tool->icon().isNull();
            if (!textShown)
                return;
            QStyleOptionToolButton option;
            option.initFrom(tool);
            // The frame is taken off on both sides, and for a button with a separate menu part the
            // width of that part too.
            room = tool->width() -
                   2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, tool);
            if (tool->popupMode() == QToolButton::MenuButtonPopup)
                room -= style->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, tool);
            // Only an icon beside the text takes width from it; one above the text does not. A
            // text of 60 px with an icon of 16 px needs 60 + 16 + 4 = 80 px.
            if (tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon && !tool->icon().isNull())
                needed += tool->iconSize().width() + 4;
        } else {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            option.icon = button->icon();
            option.iconSize = button->iconSize();
            // The style knows where the contents start: behind the mark for check boxes and radio
            // buttons, inside the frame for push buttons. A button of another class has no
            // matching element, so it is left unjudged instead of being measured against a wrong
            // rectangle.
            QStyle::SubElement element = QStyle::SE_PushButtonContents;
            if (qobject_cast<QCheckBox*>(button))
                element = QStyle::SE_CheckBoxContents;
            else if (qobject_cast<QRadioButton*>(button))
                element = QStyle::SE_RadioButtonContents;
            else if (!qobject_cast<QPushButton*>(button))
                return;
            room = style->subElementRect(element, &option, button).width();
            // An icon is drawn in the same contents rectangle, so its width and a gap of 4 px are
            // added to what the text needs.
            if (!button->icon().isNull())
                needed += button->iconSize().width() + 4;
        }
        if (needed > room)
            ReportCut(button, text, QStringLiteral("%1 px, %2 px are left for it").arg(needed).arg(room));
    }

    // Each visible tab has to hold its text, the style's spacing, its icon and the widgets set at
    // its sides, such as a close button. A text of 50 px with a spacing of 24 and an icon of 16
    // needs 50 + 24 + 16 + 4 = 94 px.
    void CheckTabs(QTabBar* tabs)
    {
        const auto* colourTabs = qobject_cast<CColorTabCtrl*>(tabs);
        const QFontMetrics metrics = tabs->fontMetrics();
        const int space = tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i))
                continue;
            const QString text = WithoutMnemonics(tabs->tabText(i));
            if (text.isEmpty())
                continue;
            // QTabBar::tabRect is not virtual, so the call goes through the CColorTabCtrl pointer
            // where there is one; through the base pointer Qt's own rectangle would be used.
            const QRect rect = colourTabs ? colourTabs->tabRect(i) : tabs->tabRect(i);
            int needed = TextWidth(metrics, text) + space;
            if (!tabs->tabIcon(i).isNull())
                needed += tabs->iconSize().width() + 4;
            for (auto side : {QTabBar::LeftSide, QTabBar::RightSide})
                if (const QWidget* extra = tabs->tabButton(i, side))
                    needed += extra->width();
            if (rect.width() >= needed)
                continue;
            // Shortening is accepted only together with a tooltip. A bar that shortens without one
            // is still reported, with different advice at the end of the finding.
            if (tabs->elideMode() != Qt::ElideNone && !tabs->tabToolTip(i).isEmpty())
                continue; // shortened with "..." and shown whole in its tooltip
            Report(AuditRule::Texts, PathOf(tabs) + QLatin1Char(':') + text,
                   QStringLiteral("tab \"%1\" is %2 px wide, its text needs %3 px at the "
                                  "window's default size %4")
                       .arg(text)
                       .arg(rect.width())
                       .arg(needed)
                       .arg(Size(m_root->size())),
                   tabs->elideMode() != Qt::ElideNone
                       ? QStringLiteral("Give the tab its whole text as its tooltip")
                       : QStringLiteral("Make room for the tab, or let the bar shorten its "
                                        "texts with \"...\" and give each its tooltip"));
        }
    }

    // ---- labels
    // Where the label draws its text whole, in the window's coordinates: the text's size placed
    // by the label's alignment within its contents (wider than the label where it does not fit).
    // Empty for a label whose text cannot run out of it (wrapped, rich, shortened on purpose).
    QRect WholeTextRect(const QLabel* label) const
    {
        // An empty rectangle tells CheckLabels to leave the label out. These kinds either keep
        // their text inside the label or are measured elsewhere.
        if (label->text().isEmpty() || !label->pixmap().isNull() || label->wordWrap() ||
            ElidesOnPurpose(label) || qobject_cast<const CStaticLink*>(label))
            return {};
        if (label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
            return {};
        const QFontMetrics metrics = label->fontMetrics();
        // The shortcut marks are not drawn, so they must not widen the rectangle and cause an
        // overlap that nobody sees.
        const QString text = WithoutMnemonics(label->text());
        const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
        const QSize size(TextWidth(metrics, text),
                         lines * metrics.lineSpacing() - metrics.leading());
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                          -label->margin(), -label->margin());
        // The rectangle may be larger than the label, and the alignment decides on which side it
        // runs out: a text of 80 px, right-aligned in a label 50 px wide at x 100, starts at 100 +
        // 50 - 80 = 70. visualAlignment swaps left and right for right-to-left layouts first.
        const QRect placed = QStyle::alignedRect(
            label->layoutDirection(),
            QStyle::visualAlignment(label->layoutDirection(), label->alignment()), size, room);
        // Labels can sit in different containers, so their rectangles are brought into the root's
        // coordinates before they are compared.
        return QRect(label->mapTo(m_root, placed.topLeft()), placed.size());
    }

    // Works on the texts as they would be drawn whole, not on the labels' own rectangles: two
    // labels can lie neatly side by side while the text of one needs the place of the other.
    void CheckLabels(const std::vector<QLabel*>& labels)
    {
        std::vector<std::pair<QLabel*, QRect>> placed;
        for (QLabel* label : labels) {
            // Contents of a scroll area may lie beyond the window's edge and scroll into sight, so
            // their position in the window says nothing.
            if (label == m_root || InScrolledContents(label))
                continue;
            const QRect rect = WholeTextRect(label);
            if (!rect.isEmpty())
                placed.emplace_back(label, rect);
        }
        const QRect window = m_root->rect();
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const auto& [label, rect] = placed[i];
            if (!window.contains(rect))
                Report(AuditRule::Labels, PathOf(label),
                       QStringLiteral("label text \"%1\" drawn whole at %2,%3 %4 runs past the "
                                      "window's edge (window %5)")
                           .arg(label->text())
                           .arg(rect.x())
                           .arg(rect.y())
                           .arg(Size(rect.size()), Size(window.size())),
                       QStringLiteral("Make room for the text within the window (the layout and "
                                      "the window's minimum size)"));
            // Texts on one line less than a space apart read as one text.
            const int space = label->fontMetrics().horizontalAdvance(QLatin1Char(' '));
            // Starting behind i compares each pair once. The subject names the label found first
            // in front, so an exception for a pair has to list the two paths in that order.
            for (std::size_t j = i + 1; j < placed.size(); ++j) {
                const auto& [other, otherRect] = placed[j];
                // Widens the text sideways by one less than a space and leaves its height alone,
                // so that lines placed closely under each other do not count. With a space of 4
                // px, a text covering 10 to 59 is widened to 7 to 62, and a neighbour on its line
                // that starts at 61 is reported.
                if (!rect.adjusted(-space + 1, 0, space - 1, 0).intersects(otherRect))
                    continue;
                Report(AuditRule::Labels, PathOf(label) + QLatin1Char('+') + PathOf(other),
                       QStringLiteral("label texts \"%1\" (at %2,%3 %4) and \"%5\" (at %6,%7 %8) "
                                      "overlap, or lie less than a space apart, when drawn whole")
                           .arg(label->text())
                           .arg(rect.x())
                           .arg(rect.y())
                           .arg(Size(rect.size()), other->text())
                           .arg(otherRect.x())
                           .arg(otherRect.y())
                           .arg(Size(otherRect.size())),
                       QStringLiteral("Give each label the room its text needs (minimum widths "
                                      "in the layout, the window's minimum size)"));
            }
        }
    }

    // Whether the widget lies in a scroll area's contents (they scroll into sight).
    bool InScrolledContents(const QWidget* w) const
    {
        // The same viewport test as in CheckReach, made for the ancestors below the root.
        for (const QWidget* parent = w->parentWidget(); parent && parent != m_root;
             parent = parent->parentWidget())
            if (auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()))
                if (area->viewport() == parent)
                    return true;
        return false;
    }

    // ---- cells
    bool ShowsValues(const QString& list) const
    {
        for (const ValueList& v : kValueWindows)
            if (QLatin1String(v.window) == m_window && MatchesPattern(v.list, list))
                return true;
        return false;
    }

    // Measures the cells that are in sight, for the tables kValueWindows names. Each cell is
    // measured by its delegate, which is also what draws it.
    void CheckCells(QTableView* table)
    {
        QAbstractItemModel* model = table->model();
        if (!model || model->rowCount() == 0 || !ShowsValues(PathOf(table)))
            return;
        const QRect room = table->viewport()->rect();
        // rowAt gives -1 where there is no row. At the top that means no row is in sight; at the
        // bottom it means the rows end above the lower edge, and the last row of the model is
        // taken instead.
        const int first = table->rowAt(0);
        int last = table->rowAt(room.height() - 1);
        if (first < 0)
            return;
        if (last < 0)
            last = model->rowCount() - 1;
        // The delegate measures with what this option holds, so it gets the table's font and icon
        // size; 16x16 stands in when the table sets no icon size.
        QStyleOptionViewItem option;
        option.initFrom(table);
        option.font = table->font();
        option.fontMetrics = QFontMetrics(option.font);
        option.decorationSize = table->iconSize().isValid() ? table->iconSize() : QSize(16, 16);
        option.features = QStyleOptionViewItem::HasDisplay;
        // Columns form the outer loop, so that leaving the row loop at the first cut cell still
        // lets the remaining columns be checked.
        for (int column = 0; column < model->columnCount(); ++column) {
            if (table->isColumnHidden(column))
                continue;
            for (int row = first; row <= last; ++row) {
                const QModelIndex index = model->index(row, column);
                const QRect cell = table->visualRect(index);
                // Drops the cells of columns that are scrolled out sideways.
                if (!cell.intersects(room))
                    continue;
                const QString text = index.data(Qt::DisplayRole).toString();
                if (text.isEmpty())
                    continue;
                option.rect = cell;
                const int needed =
                    table->itemDelegateForIndex(index)->sizeHint(option, index).width();
                if (needed <= cell.width())
                    continue;
                // The tooltip may say more than the cell, but it has to contain the cell's text in
                // full; an empty tooltip does not pass, since the text is not empty here.
                if (index.data(Qt::ToolTipRole).toString().contains(text))
                    continue; // shown whole in its tooltip
                const QString caption =
                    model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
                // The subject names the column by its caption and not the row, so one exception
                // covers the column whatever the data.
                Report(AuditRule::Cells, PathOf(table) + QLatin1Char(':') + caption,
                       QStringLiteral("row %1 of column %2 \"%3\" shows \"%4\" cut: it needs %5 "
                                      "px, the column is %6 px (window %7)")
                           .arg(row)
                           .arg(column)
                           .arg(caption, text)
                           .arg(needed)
                           .arg(cell.width())
                           .arg(Size(m_root->size())),
                       QStringLiteral("Give the column the width its values need once the list "
                                      "is filled (the window as wide as that within the screen, a "
                                      "horizontal scroll bar beyond), or show the whole value in "
                                      "the cell's tooltip"));
                break; // one finding per column
            }
        }
    }

    // ---- title
    // What a window manager's title bar takes beside the title: the window's icon and its
    // buttons (close, maximise, minimise) with their margins.
    static constexpr int kTitleBarRoom = 100;

    // Compares the width the title needs with the whole frame, since the title bar spans the frame
    // and not just the contents.
    void CheckTitle()
    {
        if (!m_root->isWindow() || m_root->windowTitle().isEmpty() ||
            (m_root->windowFlags() & Qt::FramelessWindowHint) || !HasTitleBar(m_root))
            return;
        // Title bars draw their text in the bold form of the application's font.
        QFont font = QApplication::font();
        font.setBold(true);
        // "[*]" is Qt's place for the mark of unsaved changes and is not shown as such.
        // windowTitle returns a copy, so removing it leaves the window's title alone.
        const QString title = m_root->windowTitle().remove(QStringLiteral("[*]"));
        // A title of 210 px needs 210 + 100 = 310 px, so a window with a frame 300 px wide is
        // reported.
        const int needed = QFontMetrics(font).horizontalAdvance(title) + kTitleBarRoom;
        const int width = m_root->frameGeometry().width();
        if (width >= needed)
            return;
        Report(AuditRule::Title, m_window,
               QStringLiteral("the title \"%1\" needs %2 px with the title bar's icon and "
                              "buttons, the window is %3 px wide at its default size")
                   .arg(title)
                   .arg(needed)
                   .arg(width),
               QStringLiteral("Make the window wide enough for its title (its default size and "
                              "minimum width), or shorten the title"));
    }

    // Decides from the window flags alone. CheckTitle uses it to skip windows that show no title,
    // CheckPlacement to tell a dialog the user can move from one that has to be placed exactly.
    static bool HasTitleBar(const QWidget* w)
    {
        const Qt::WindowFlags flags = w->windowFlags();
        if (flags & Qt::FramelessWindowHint)
            return false;
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen ||
            type == Qt::Desktop)
            return false;
        // Without CustomizeWindowHint a window gets the usual decoration, title bar included. With
        // it the window has just the parts its flags ask for, so the title hint must be set as
        // well.
        return !(flags & Qt::CustomizeWindowHint) || (flags & Qt::WindowTitleHint);
    }

    // ---- placement
    // A message box, and a dialog without a title bar (the user cannot move it aside), lies
    // centred over the window it belongs to; any other dialog of a window lies over it (its
    // middle within the window's frame).
    void CheckPlacement()
    {
        // A window that has not been shown has no final position yet, and a child widget is placed
        // by its parent.
        if (!m_root->isVisible() || !m_root->isWindow())
            return;
        const bool messageBox = qobject_cast<QMessageBox*>(m_root) != nullptr;
        const bool dialog = qobject_cast<QDialog*>(m_root) != nullptr;
        // Picks the strict rule: fixed windows must be centred to within a few pixels, while for
        // other dialogs it is enough that their middle lies over the window. Windows that are
        // neither are not judged.
        const bool fixed = messageBox || (dialog && !HasTitleBar(m_root));
        if (!fixed && !dialog)
            return;
        // The parent may be a control deep inside a window, so the window around it is what
        // counts.
        QWidget* over = m_root->parentWidget() ? m_root->parentWidget()->window() : nullptr;
        if (!over || !over->isVisible()) {
            if (!fixed)
                return; // a dialog of no window: the screen's middle is its place
            // An invisible owner is dropped here, so that the search below starts from nothing.
            // The first suitable window is kept until an active one comes along, and an active one
            // is not replaced by an inactive one. Other message boxes, popups and tooltips do not
            // count as the window worked in.
            over = nullptr;
            // Without a window of its own: the window the user worked in.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top != m_root && top->isVisible() && top->windowType() != Qt::Popup &&
                    top->windowType() != Qt::ToolTip && !qobject_cast<QMessageBox*>(top) &&
                    (!over || top->isActiveWindow()))
                    over = top;
        }
        if (!over)
            return;
        const QRect frame = m_root->frameGeometry();
        if (!fixed) {
            if (over->frameGeometry().contains(frame.center()))
                return;
            Report(AuditRule::Placement, m_window,
                   QStringLiteral("the dialog lies at %1,%2 %3, away from its window \"%4\" "
                                  "(%5,%6 %7)")
                       .arg(frame.x())
                       .arg(frame.y())
                       .arg(Size(frame.size()))
                       .arg(over->windowTitle())
                       .arg(over->frameGeometry().x())
                       .arg(over->frameGeometry().y())
                       .arg(Size(over->frameGeometry().size())),
                   QStringLiteral("Let the dialog open over its window (Qt centres a dialog "
                                  "over its parent unless it is moved before it shows)"));
            return;
        }
        // Builds the place the box should have: its own size, with its centre on the centre of the
        // other window's frame, then moved as far as needed to stay on the screen.
        QRect expected(QPoint(), frame.size());
        expected.moveCenter(over->frameGeometry().center());
        if (const QScreen* screen = over->screen()) {
            const QRect room = screen->availableGeometry();
            // QRect::right is left + width - 1, hence the + 1: on a screen from 0 to 1919, a box
            // 400 px wide can start at 1520 at most. The max comes last, so a box wider than the
            // screen starts at the left edge. The line for the top works the same way.
            expected.moveLeft(std::max(
                room.left(), std::min(expected.left(), room.right() - expected.width() + 1)));
            expected.moveTop(std::max(
                room.top(), std::min(expected.top(), room.bottom() - expected.height() + 1)));
        }
        const QPoint off = frame.topLeft() - expected.topLeft();
        // Sideways and vertical distance are added, so 3 and 1 px off passes and 3 and 2 does not;
        // rounding when centring is not reported.
        if (off.manhattanLength() <= 4)
            return;
        Report(AuditRule::Placement, m_window,
               QStringLiteral("the %1 lies at %2,%3, centred over its window \"%4\" (%5,%6 %7) "
                              "it would lie at %8,%9")
                   .arg(messageBox ? QStringLiteral("box")
                                   : QStringLiteral("box without a title bar"))
                   .arg(frame.x())
                   .arg(frame.y())
                   .arg(over->windowTitle())
                   .arg(over->frameGeometry().x())
                   .arg(over->frameGeometry().y())
                   .arg(Size(over->frameGeometry().size()))
                   .arg(expected.x())
                   .arg(expected.y()),
               QStringLiteral("Give the box its window as parent (the owner's window, else the "
                              "active one) and centre it over that window once it has its size"));
    }

    // Not owned; the widget has to outlive the audit.
    QWidget* m_root;
    // The name exceptions and value lists are looked up by, and the first step of each path.
    QString m_window;
    bool m_defaultSize;
    // Filled by Report in the order of the checks and returned by Run.
    QStringList m_findings;
};

} // namespace

// Returns the findings without failing a test, so a caller can examine them itself. A null widget
// gives an empty list.
QStringList AuditWindow(QWidget* widget, const QString& state, const QString& window,
                        WindowSize size)
{
    Q_UNUSED(state);
    if (!widget)
        return {};
    // Without a given name the class name is used, which is what the entries in kExceptions and
    // kValueWindows are compared with.
    const QString name =
        window.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : window;
    return Audit(widget, name, size).Run();
}

// Fails the running test when the audit finds something and stays silent otherwise, also for a
// null widget.
void CheckWindow(QWidget* widget, const QString& state, const QString& window, WindowSize size)
{
    if (!widget)
        return;
    // Worked out here as well because the failure message needs it; AuditWindow then receives a
    // name that is set and uses the same one.
    const QString name =
        window.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : window;
    const QStringList findings = AuditWindow(widget, state, name, size);
    if (findings.isEmpty())
        return;
    // ADD_FAILURE does not end the test, so a test that looks at several windows reports on each
    // of them. The findings of one window share a single failure, one per line.
    ADD_FAILURE() << "The picture " << name.toStdString() << "-" << state.toStdString()
                  << " of window " << name.toStdString() << " (\""
                  << widget->windowTitle().toStdString() << "\", "
                  << Size(widget->size()).toStdString() << ") fails the window audit:\n  "
                  << findings.join(QStringLiteral("\n  ")).toStdString()
                  << "\nA finding that is right as it is goes into kExceptions of "
                     "tests/support/windowaudit.cpp with its reason.";
}

} // namespace kqtest
