#include "windowaudit.h"

#include "controls/colortabctrl.h"
#include "controls/staticlink.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QStyleOptionToolButton>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>

namespace kqtest {

namespace {

// A finding the audit leaves alone: the window (its class, or the name its test saves it
// under), the widget's object path from the window down (a wildcard pattern: "*" any text;
// header sections end in ":<section text>") and why it is so.
struct AuditException
{
    AuditRule rule;
    const char* window;
    const char* widget;
    const char* reason;
};

// Add an exception only with its reason; a window that can be mended is mended instead.
const AuditException kExceptions[] = {
    {AuditRule::Columns, "CRecordListCtrl", "CRecordListCtrl/horizontalHeader:Allow Nulls",
     "the grid's test narrows the column on purpose to show its caption shortened with \"...\" "
     "and whole in the tooltip"},
};

const char* RuleName(AuditRule rule)
{
    switch (rule) {
    case AuditRule::Columns:
        return "columns";
    case AuditRule::Reach:
        return "reach";
    case AuditRule::Texts:
        return "texts";
    }
    return "?";
}

bool Excepted(AuditRule rule, const QString& window, const QString& subject)
{
    for (const AuditException& e : kExceptions) {
        if (e.rule != rule || QLatin1String(e.window) != window)
            continue;
        // "*" stands for any text, "/" included.
        QString glob = QRegularExpression::escape(QString::fromUtf8(e.widget));
        glob.replace(QStringLiteral("\\*"), QStringLiteral(".*"));
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(glob));
        if (pattern.match(subject).hasMatch())
            return true;
    }
    return false;
}

// One step of an object path: the object name, else the class name with the place among the
// parent's children of that class when there are several.
QString PathStep(const QWidget* w)
{
    if (!w->objectName().isEmpty())
        return w->objectName();
    // A view's own headers by their role.
    if (const auto* table = qobject_cast<const QTableView*>(w->parentWidget())) {
        if (table->horizontalHeader() == w)
            return QStringLiteral("horizontalHeader");
        if (table->verticalHeader() == w)
            return QStringLiteral("verticalHeader");
    }
    if (const auto* tree = qobject_cast<const QTreeView*>(w->parentWidget()))
        if (tree->header() == w)
            return QStringLiteral("header");
    const QString type = QString::fromLatin1(w->metaObject()->className());
    const QWidget* parent = w->parentWidget();
    if (!parent)
        return type;
    int place = -1;
    int count = 0;
    for (const QObject* sibling : parent->children()) {
        const auto* widget = qobject_cast<const QWidget*>(sibling);
        if (!widget || !widget->objectName().isEmpty() ||
            qstrcmp(widget->metaObject()->className(), w->metaObject()->className()) != 0)
            continue;
        if (widget == w)
            place = count;
        ++count;
    }
    return count > 1 ? QStringLiteral("%1[%2]").arg(type).arg(place) : type;
}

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

QString WithoutMnemonics(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

int TextWidth(const QFontMetrics& metrics, const QString& text)
{
    int width = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        width = std::max(width, metrics.horizontalAdvance(line));
    return width;
}

class Audit
{
public:
    Audit(QWidget* root, QString window, WindowSize size)
        : m_root(root), m_window(std::move(window)), m_defaultSize(size == WindowSize::Default)
    {
    }

    QStringList Run()
    {
        QList<QWidget*> widgets = m_root->findChildren<QWidget*>();
        widgets.prepend(m_root);
        for (QWidget* w : widgets) {
            // Another window among the children (a tooltip, a popup) is not drawn in this one.
            if (w != m_root && (!w->isVisibleTo(m_root) || w->window() != m_root->window()))
                continue;
            if (auto* header = qobject_cast<QHeaderView*>(w))
                CheckHeader(header);
            if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w) ||
                qobject_cast<QLineEdit*>(w))
                CheckReach(w);
            if (!m_defaultSize)
                continue;
            if (auto* bar = qobject_cast<QToolBar*>(w))
                CheckToolBar(bar);
            if (auto* label = qobject_cast<QLabel*>(w))
                CheckLabel(label);
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                CheckButton(button);
            else if (auto* tabs = qobject_cast<QTabBar*>(w))
                CheckTabs(tabs);
        }
        return m_findings;
    }

private:
    void Report(AuditRule rule, const QString& subject, const QString& what, const QString& fix)
    {
        if (Excepted(rule, m_window, subject))
            return;
        m_findings << QStringLiteral("[%1] %2: %3. %4").arg(QLatin1String(RuleName(rule)),
                                                           subject, what, fix);
    }

    QString PathOf(const QWidget* w) const { return ObjectPath(m_root, m_window, w); }

    // ---- columns
    void CheckHeader(QHeaderView* header)
    {
        if (header->orientation() != Qt::Horizontal || !header->model() || header->count() == 0)
            return;
        int last = -1;
        for (int visual = header->count() - 1; visual >= 0 && last < 0; --visual)
            if (!header->isSectionHidden(header->logicalIndex(visual)))
                last = header->logicalIndex(visual);
        const int room = header->viewport()->width();
        for (int visual = 0; visual < header->count(); ++visual) {
            const int section = header->logicalIndex(visual);
            if (header->isSectionHidden(section))
                continue;
            if (section == last && header->stretchLastSection())
                continue;
            const int size = header->sectionSize(section);
            const int at = header->sectionViewportPosition(section);
            if (at >= room || (size > 0 && at + size <= 0))
                continue; // scrolled out of sight
            const int needed = SectionNeeds(header, section);
            if (size >= needed)
                continue;
            const QString text = header->model()
                                     ->headerData(section, Qt::Horizontal, Qt::DisplayRole)
                                     .toString();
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
        const QAbstractItemModel* model = header->model();
        QStyleOptionHeader option;
        option.initFrom(header);
        option.section = section;
        option.orientation = Qt::Horizontal;
        option.text = model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
        const QVariant decoration = model->headerData(section, Qt::Horizontal, Qt::DecorationRole);
        if (decoration.canConvert<QIcon>())
            option.icon = decoration.value<QIcon>();
        const QVariant font = model->headerData(section, Qt::Horizontal, Qt::FontRole);
        if (font.canConvert<QFont>())
            option.fontMetrics = QFontMetrics(font.value<QFont>());
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section)
            option.sortIndicator = header->sortIndicatorOrder() == Qt::AscendingOrder
                                       ? QStyleOptionHeader::SortDown
                                       : QStyleOptionHeader::SortUp;
        if (option.text.isEmpty() && option.icon.isNull())
            return 0;
        return header->style()
            ->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header)
            .width();
    }

    // ---- reach
    void CheckReach(QWidget* w)
    {
        if (w == m_root)
            return;
        if (auto* label = qobject_cast<QLabel*>(w))
            if (label->text().isEmpty() && label->pixmap().isNull())
                return;
        QRect rect = w->geometry();
        for (QWidget* parent = w->parentWidget(); parent; parent = parent->parentWidget()) {
            // A scroll area's contents are reached by scrolling.
            if (auto* area = qobject_cast<QAbstractScrollArea*>(parent->parentWidget()))
                if (area->viewport() == parent)
                    return;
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
                return;
            }
            if (parent == m_root)
                return;
            rect.translate(parent->pos());
        }
    }

    static QString TextOf(const QWidget* w)
    {
        if (const auto* label = qobject_cast<const QLabel*>(w))
            return label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            return WithoutMnemonics(button->text()).isEmpty() ? button->toolTip()
                                                              : WithoutMnemonics(button->text());
        if (const auto* edit = qobject_cast<const QLineEdit*>(w))
            return edit->text();
        return {};
    }

    void CheckToolBar(QToolBar* bar)
    {
        const auto* extension = bar->findChild<QToolButton*>(
            QStringLiteral("qt_toolbar_ext_button"), Qt::FindDirectChildrenOnly);
        if (!extension || !extension->isVisibleTo(m_root))
            return;
        for (QAction* action : bar->actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            const QWidget* button = bar->widgetForAction(action);
            if (!button || button->isVisibleTo(m_root))
                continue;
            QString name = action->toolTip().isEmpty() ? WithoutMnemonics(action->text())
                                                       : action->toolTip();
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
        const QVariant mode = w->property("elideMode");
        return mode.isValid() && mode.toInt() != Qt::ElideNone;
    }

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
            if (!whole.isEmpty())
                return;
        }
        if (label->text().isEmpty() || !label->pixmap().isNull() || ElidesOnPurpose(label))
            return;
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height())
                ReportCut(label, label->text(),
                          QStringLiteral("%1 px of height at its width").arg(needed));
            return;
        }
        if (label->textFormat() == Qt::PlainText ||
            (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()))) {
            // Plain text: its lines' advance within the room the label draws in.
            const QFontMetrics metrics = label->fontMetrics();
            const int room = label->contentsRect().width() - 2 * label->margin() -
                             std::max(label->indent(), 0);
            const int needed = TextWidth(metrics, label->text());
            const int lines = static_cast<int>(label->text().count(QLatin1Char('\n'))) + 1;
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
        const QSize needed = label->sizeHint();
        if (needed.width() > label->width() || needed.height() > label->height())
            ReportCut(label, label->text(), Size(needed));
    }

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
            const bool textShown =
                tool->toolButtonStyle() != Qt::ToolButtonIconOnly || tool->icon().isNull();
            if (!textShown)
                return;
            QStyleOptionToolButton option;
            option.initFrom(tool);
            room = tool->width() -
                   2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, tool);
            if (tool->popupMode() == QToolButton::MenuButtonPopup)
                room -= style->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, tool);
            if (tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon && !tool->icon().isNull())
                needed += tool->iconSize().width() + 4;
        } else {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            option.icon = button->icon();
            option.iconSize = button->iconSize();
            QStyle::SubElement element = QStyle::SE_PushButtonContents;
            if (qobject_cast<QCheckBox*>(button))
                element = QStyle::SE_CheckBoxContents;
            else if (qobject_cast<QRadioButton*>(button))
                element = QStyle::SE_RadioButtonContents;
            else if (!qobject_cast<QPushButton*>(button))
                return;
            room = style->subElementRect(element, &option, button).width();
            if (!button->icon().isNull())
                needed += button->iconSize().width() + 4;
        }
        if (needed > room)
            ReportCut(button, text, QStringLiteral("%1 px, %2 px are left for it").arg(needed).arg(room));
    }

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
            const QRect rect = colourTabs ? colourTabs->tabRect(i) : tabs->tabRect(i);
            int needed = TextWidth(metrics, text) + space;
            if (!tabs->tabIcon(i).isNull())
                needed += tabs->iconSize().width() + 4;
            for (auto side : {QTabBar::LeftSide, QTabBar::RightSide})
                if (const QWidget* extra = tabs->tabButton(i, side))
                    needed += extra->width();
            if (rect.width() >= needed)
                continue;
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

    QWidget* m_root;
    QString m_window;
    bool m_defaultSize;
    QStringList m_findings;
};

} // namespace

QStringList AuditWindow(QWidget* widget, const QString& state, const QString& window,
                        WindowSize size)
{
    Q_UNUSED(state);
    if (!widget)
        return {};
    const QString name =
        window.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : window;
    return Audit(widget, name, size).Run();
}

void CheckWindow(QWidget* widget, const QString& state, const QString& window, WindowSize size)
{
    if (!widget)
        return;
    const QString name =
        window.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : window;
    const QStringList findings = AuditWindow(widget, state, name, size);
    if (findings.isEmpty())
        return;
    ADD_FAILURE() << "The picture " << name.toStdString() << "-" << state.toStdString()
                  << " of window " << name.toStdString() << " (\""
                  << widget->windowTitle().toStdString() << "\", "
                  << Size(widget->size()).toStdString() << ") fails the window audit:\n  "
                  << findings.join(QStringLiteral("\n  ")).toStdString()
                  << "\nA finding that is right as it is goes into kExceptions of "
                     "tests/support/windowaudit.cpp with its reason.";
}

} // namespace kqtest
