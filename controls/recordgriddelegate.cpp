/*
 * Draws the cells of a CRecordListCtrl and runs the editor placed over one of them. paint reads
 * mark, kind, image and check state through the model's roles, lets markColours pick the row
 * colours and, for record rows, takes the values from the grid's two records instead of the model.
 * sizeHint repeats paint's paddings, so a change to one has to be made in the other. An edit
 * passes from createEditor to setEditorData and, through setModelData, back to the model, while
 * eventFilter decides which keys reach the editor.
 */
#include "controls/recordgriddelegate.h"

#include "controls/gridcelleditors.h"
#include "controls/recordgriddraw.h"
#include "controls/recordlistctrl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <limits>

// The grid is also the QObject parent, so it deletes the delegate together with itself.
RecordGridDelegate::RecordGridDelegate(CRecordListCtrl* grid)
    : QStyledItemDelegate(grid), m_grid(grid)
{
}

void RecordGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    const int row = index.row();
    const int column = index.column();
    const KQRowMark mark = index.data(KQ_ROLE_MARK).toInt();
    const bool selected = option.state & QStyle::State_Selected;
    const bool disabled = !(option.state & QStyle::State_Enabled);
    // A copy taken once per cell, so that the row colours, the record comparison and the frame of
    // the field name agree with each other.
    const KQGridViewOptions options = m_grid->GetViewOptions();
    const KQMarkColours colours = markColours(
        mark, selected, row % 2 == 0, m_grid->GetSingleColour(), disabled, options, option.palette);
    painter->save();
    painter->fillRect(option.rect, colours.background);

    // Column 0 keeps 2 pixels on either side and the grid's text inset on the right as well; the
    // other columns keep 6. Check box and picture then move the left edge further in.
    QRect textRect = column == 0 ? option.rect.adjusted(2, 0, -(2 + m_grid->GetTextInset()), 0)
                                 : option.rect.adjusted(6, 0, -6, 0);
    if (column == 0 && m_grid->HasCheckBoxes()) {
        QStyleOptionViewItem box(option);
        const int size = option.fontMetrics.height();
        box.rect = QRect(option.rect.left() + 2,
                         option.rect.top() + (option.rect.height() - size) / 2, size, size);
        // Just the enabled and ticked states go to the style, so a selected or focused cell does
        // not change how the box is drawn.
        box.state = (option.state & QStyle::State_Enabled) |
                    (index.data(KQ_ROLE_CHECK).toInt() ? QStyle::State_On : QStyle::State_Off);
        QWidget* w = m_grid;
        w->style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, w);
        // QRect::right() is the last pixel inside the box. With a font height of 16 the box covers
        // pixels 2 to 17 of the cell and the text starts at 21.
        textRect.setLeft(box.rect.right() + 4);
    }
    if (column == 0) {
        const QIcon icon = m_grid->GetSmallImage(index.data(KQ_ROLE_IMAGE).toInt());
        if (!icon.isNull()) {
            // A row lower than 16 pixels shrinks the picture to the row's height.
            const int size = std::min(16, option.rect.height());
            const QRect at(textRect.left(), option.rect.top() + (option.rect.height() - size) / 2,
                           size, size);
            icon.paint(painter, at);
            textRect.setLeft(at.right() + 3);
        }
    }
    if (option.state & QStyle::State_HasFocus && m_grid->hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.rect = option.rect;
        focus.state = option.state;
        focus.backgroundColor = colours.background;
        m_grid->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, m_grid);
    }
    // The cell under the editor shows nothing of its own.
    if (m_grid->GetEditCell() == index) {
        // This early way out needs its own restore to match the save above, or the painter's state
        // stack would stay one level too deep.
        painter->restore();
        return;
    }

    QString text;
    bool italic = false;
    QColor textColour = colours.text;
    Qt::Alignment align = Qt::AlignLeft;
    const QVariant a = index.data(Qt::TextAlignmentRole);
    // Column 0 is drawn left-aligned whatever the model says. For the others the horizontal part
    // is enough, since drawText below centres vertically.
    if (column > 0 && a.isValid())
        align = a.value<Qt::Alignment>() & Qt::AlignHorizontal_Mask;

    const KQRow* recordA = m_grid->GetRecordA();
    const KQRow* recordB = m_grid->GetRecordB();
    // With neither record set, such a row is drawn from the model like the others.
    if (mark == KQ_MARK_RECORD_ROW && (recordA || recordB)) {
        if (column == 0) {
            // The field name of a record row sits in a framed cell.
            painter->fillRect(option.rect, options.evenRowColour);
            // Row 0 leaves its two bottom pixels in the even-row colour, another row its top
            // pixel; that separates the field names of the two records.
            painter->fillRect(option.rect.adjusted(0, row == 0 ? 0 : 1, 0, row == 0 ? -2 : 0),
                              option.palette.color(QPalette::Button));
            text = index.data(Qt::DisplayRole).toString();
            textColour = Qt::black;
        } else {
            // Column 0 holds the field name, so grid column 3 reads cell 2 of the record.
            const KQRow* mine = row == 0 ? recordA : recordB;
            const KQRow* other = row == 0 ? recordB : recordA;
            const QString mineText = mine ? mine->GetCell(column - 1) : QString();
            const QString otherText = other ? other->GetCell(column - 1) : QString();
            const KQRowCellKind mineKind =
                mine ? mine->GetCellKind(column - 1) : KQRowCellKind::Text;
            const KQRowCellKind otherKind =
                other ? other->GetCellKind(column - 1) : KQRowCellKind::Text;
            // A null QString stands for a missing cell and goes on as a null pointer, which gives
            // blue; an empty but non-null text is a value and is compared.
            textColour = compareRecordCells(mineText.isNull() ? nullptr : &mineText, mineKind,
                                            otherText.isNull() ? nullptr : &otherText, otherKind,
                                            m_grid->GetKind(), options);
            if (!mineText.isNull())
                text = recordCellText(mineText);
            italic = !mineText.isNull() && KQIsPlaceholderKind(mineKind);
        }
    } else {
        text = index.data(Qt::DisplayRole).toString();
        italic = KQIsPlaceholderKind(
            static_cast<KQRowCellKind>(index.data(KQ_ROLE_CELL_KIND).toInt()));
    }

    QFont font = option.font;
    if (italic)
        font.setItalic(true);
    painter->setFont(font);
    painter->setPen(textColour);
    // Built after the italics are set: an italic text can differ in width, and the shortening has
    // to measure the font that is drawn.
    const QFontMetrics metrics(font);
    painter->drawText(textRect, static_cast<int>(align | Qt::AlignVCenter) | Qt::TextSingleLine,
                      KQFitTextToWidth(metrics, text, textRect.width()));
    // Drawn after the text and across textRect, which by now leaves out the check box and the
    // picture.
    if (mark == KQ_MARK_DELETED) {
        const QPen pen(KQ_COLOUR_RED, 1);
        KQDrawStrikeLine(painter, &pen, &textRect);
    }
    painter->restore();
}

QSize RecordGridDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    // The base class gives the height and the least width; the measuring below can only widen the
    // cell.
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const int column = index.column();
    QFont font = option.font;
    if (KQIsPlaceholderKind(static_cast<KQRowCellKind>(index.data(KQ_ROLE_CELL_KIND).toInt())))
        font.setItalic(true);
    const QFontMetrics metrics(font);
    QString text = index.data(Qt::DisplayRole).toString();
    // A record row shows the cell of its record (the first row the one record, the second the
    // other).
    const KQRow* record = index.row() == 0 ? m_grid->GetRecordA() : m_grid->GetRecordB();
    if (column > 0 && index.data(KQ_ROLE_MARK).toInt() == KQ_MARK_RECORD_ROW && record &&
        !record->GetCell(column - 1).isNull())
        text = recordCellText(record->GetCell(column - 1));
    // The paddings paint leaves on either side of the text.
    int width = metrics.horizontalAdvance(text) + (column == 0 ? 4 + m_grid->GetTextInset() : 12);
    // Both allowances are one pixel more than paint uses: the box moves the text by the font
    // height plus 3, a 16 pixel picture by 18.
    if (column == 0 && m_grid->HasCheckBoxes())
        width += option.fontMetrics.height() + 4;
    if (column == 0 && !m_grid->GetSmallImage(index.data(KQ_ROLE_IMAGE).toInt()).isNull())
        width += 16 + 3;
    size.setWidth(std::max(size.width(), width));
    return size;
}

// The persistent index follows the edited cell when rows are inserted or removed above it. Whether
// the editor may write is taken from the grid at this moment.
QWidget* RecordGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const
{
    auto* editor = new CGridCellEdit(parent);
    editor->SetCell(QPersistentModelIndex(index));
    editor->SetWritable(m_grid->GetEditWritable());
    return editor;
}

void RecordGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* e = qobject_cast<CGridCellEdit*>(editor);
    if (!e)
        return;
    // Filled once: a later change elsewhere in the row must not overwrite what is being typed.
    if (e->property("kqFilled").toBool())
        return;
    e->setProperty("kqFilled", true);
    // A writable editor holds the whole value, whatever its length; a read-only one shows what
    // the cell shows ("Copy All to Clipboard" gives the whole value of a long one).
    if (e->isReadOnly()) {
        e->setText(index.data(Qt::DisplayRole).toString());
    } else {
        // The limit has to be raised before the value is set, because a line edit cuts a text to
        // its maximum length.
        e->setMaxLength(std::numeric_limits<int>::max());
        e->SetValue(index.data(Qt::EditRole).toString());
    }
    e->setCursorPosition(0);
    // Has to follow the filling, which is no change by the user: setModelData writes a modified
    // editor only.
    e->setModified(false);
}

void RecordGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                      const QModelIndex& index) const
{
    auto* e = qobject_cast<CGridCellEdit*>(editor);
    // The grid is asked again, so an edit is dropped if the grid stopped being writable after the
    // editor was opened.
    if (!e || e->isReadOnly() || !m_grid->GetEditWritable())
        return;
    // Only what the user changed is written: an untouched cell keeps its value and its kind (a
    // NULL stays NULL, bytes stay bytes).
    if (!e->isModified())
        return;
    // RecordGridModel::SetItemText turns a cell that is not bytes into a text, so an unmodified
    // NULL must not get here.
    model->setData(index, e->Value(), Qt::EditRole);
}

void RecordGridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const
{
    // The lowest pixel row of the cell stays uncovered.
    editor->setGeometry(option.rect.adjusted(0, 0, 0, -1));
}

bool RecordGridDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<CGridCellEdit*>(object);
    // Other events, such as a loss of focus, keep Qt's handling. Key presses in the cell editor do
    // not reach the base class, so Tab, Enter and Escape follow the cases below.
    if (!editor || event->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(object, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool keypad = mods & Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Tab:
        // Shift+Tab can arrive as Tab with the Shift modifier or as Backtab; both are swallowed.
        if (mods & Qt::ShiftModifier)
            return true;
        m_grid->MoveEditToNextColumn(editor);
        return true;
    case Qt::Key_Backtab:
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // Whatever ends a writable edit stores the text.
        m_grid->EndEdit(editor);
        return true;
    case Qt::Key_A:
        if (!ctrl)
            break;
        editor->end(false);
        return true;
    case Qt::Key_1:
        if (!(ctrl && keypad))
            break;
        editor->end(false);
        return true;
    case Qt::Key_C:
        if (!ctrl)
            break;
        editor->CopySelection();
        return true;
    case Qt::Key_3:
        if (!(ctrl && keypad))
            break;
        editor->CopySelection();
        return true;
    default:
        break;
    }
    // Not consumed, so the editor handles the key itself, for example a plain A or a 3 typed
    // without Ctrl.
    return false;
}
