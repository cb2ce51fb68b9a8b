/*
 * Builds the editor's two dialogs in code and turns their widgets into values for the editor. The
 * font dialog keeps face and colour in its own copy of the font as they change, while size and
 * effects stay in their widgets until GetFont puts everything together; the caller reads it after
 * the dialog was accepted. The find dialog does no searching: its buttons raise signals, and the
 * receiver asks for the texts and flags. It stays open over many searches and deletes itself once
 * it is finished.
 */
#include "controls/sqleditdialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

// ------------------------------------------------------------------------------ font dialog

CFormatFontDlg::CFormatFontDlg(const KQSqlFormatFont& font, QWidget* parent)
    : QDialog(parent), m_font(font), m_face(new QFontComboBox(this)),
      m_size(new QDoubleSpinBox(this)), m_bold(new QCheckBox(tr("Bold"), this)),
      m_italic(new QCheckBox(tr("Italic"), this)),
      m_underline(new QCheckBox(tr("Underline"), this)),
      m_strikeOut(new QCheckBox(tr("Strikeout"), this)),
      m_colourButton(new QPushButton(tr("Color..."), this))
{
    setWindowTitle(tr("Font"));
    m_face->setEditable(false);
    // Only shows the face. If the family is not installed the box may show another one, but the
    // name in m_font stays.
    m_face->setCurrentFont(font.Font());
    // Half points up to what the settings hold.
    m_size->setRange(0.5, KQ_FONT_MAX_HALF_POINTS / 2.0);
    // Step and decimals fit half points: 21 of them show as 10.5.
    m_size->setSingleStep(0.5);
    m_size->setDecimals(1);
    m_size->setValue(font.halfPoints / 2.0);
    m_bold->setChecked(font.effects & KQ_FONT_BOLD);
    m_italic->setChecked(font.effects & KQ_FONT_ITALIC);
    m_underline->setChecked(font.effects & KQ_FONT_UNDERLINE);
    m_strikeOut->setChecked(font.effects & KQ_FONT_STRIKEOUT);
    // Also draws the button's first swatch.
    SetColour(font.colour);
    // textActivated comes only from a choice by the user, not from setCurrentFont above. An OK
    // without touching the box therefore returns the face name that was given, even one this
    // machine lacks.
    connect(m_face, &QFontComboBox::textActivated, this,
            [this](const QString& family) { m_font.face = family; });
    connect(m_colourButton, &QPushButton::clicked, this, &CFormatFontDlg::ChooseColour);

    // Made without a parent; addLayout below hands it to the dialog's layout, which then owns it.
    auto* form = new QFormLayout;
    form->addRow(tr("Font:"), m_face);
    form->addRow(tr("Size:"), m_size);
    auto* effects = new QGroupBox(tr("Effects"), this);
    auto* effectsLayout = new QVBoxLayout(effects);
    for (QCheckBox* box : {m_bold, m_italic, m_underline, m_strikeOut})
        effectsLayout->addWidget(box);
    form->addRow(effects);
    form->addRow(tr("Color:"), m_colourButton);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// Takes a single effect flag. A combination of flags or an unknown value gives null, so callers
// with a computed value must check.
QCheckBox* CFormatFontDlg::EffectBox(int effect) const
{
    switch (effect) {
    case KQ_FONT_BOLD:
        return m_bold;
    case KQ_FONT_ITALIC:
        return m_italic;
    case KQ_FONT_UNDERLINE:
        return m_underline;
    case KQ_FONT_STRIKEOUT:
        return m_strikeOut;
    default:
        return nullptr;
    }
}

void CFormatFontDlg::SetColour(const QColor& colour)
{
    // The colour is kept here, not in the button; the icon is only its picture, and GetFont reads
    // this field.
    m_font.colour = colour;
    QPixmap swatch(16, 16);
    swatch.fill(colour);
    QPainter painter(&swatch);
    painter.setPen(Qt::black);
    // A one-pixel outline of width 15 covers the pixels 0 to 15, the edge of the 16-pixel swatch.
    // The black frame keeps a white or pale colour visible on the button.
    painter.drawRect(0, 0, 15, 15);
    // Painting has to end before the pixmap is copied into the icon.
    painter.end();
    m_colourButton->setIcon(QIcon(swatch));
}

void CFormatFontDlg::ChooseColour()
{
    // A cancelled colour dialog returns an invalid colour, and the old one stays.
    const QColor chosen = QColorDialog::getColor(m_font.colour, this, tr("Color"));
    if (chosen.isValid())
        SetColour(chosen);
}

KQSqlFormatFont CFormatFontDlg::GetFont() const
{
    // Works on a copy, so the call changes nothing in the dialog and can be repeated.
    KQSqlFormatFont font = m_font;
    // Rounds to whole half points, since the box also takes typed values between its steps: 10.5
    // gives 21, and 10.3 gives 20.6 and so 21 too.
    font.halfPoints = static_cast<int>(std::lround(m_size->value() * 2));
    font.effects = (m_bold->isChecked() ? KQ_FONT_BOLD : 0) |
                   (m_italic->isChecked() ? KQ_FONT_ITALIC : 0) |
                   (m_underline->isChecked() ? KQ_FONT_UNDERLINE : 0) |
                   (m_strikeOut->isChecked() ? KQ_FONT_STRIKEOUT : 0);
    return font;
}

// -------------------------------------------------------------------- find and replace

CFindReplaceDlg::CFindReplaceDlg(QWidget* parent)
    : QDialog(parent), m_find(new QLineEdit(this)), m_replace(new QLineEdit(this)),
      m_wholeWord(new QCheckBox(tr("Match whole word only"), this)),
      m_matchCase(new QCheckBox(tr("Match case"), this)), m_up(new QRadioButton(tr("Up"), this)),
      m_down(new QRadioButton(tr("Down"), this)),
      m_findNext(new QPushButton(tr("Find Next"), this)),
      m_replaceButton(new QPushButton(tr("Replace"), this)),
      m_replaceAll(new QPushButton(tr("Replace All"), this)),
      m_cancel(new QPushButton(tr("Cancel"), this))
{
    setWindowTitle(tr("Replace"));
    setModal(false);
    // Closed in any way, the dialog is gone.
    connect(this, &QDialog::finished, this, &QObject::deleteLater);
    // Set before anyone can fill the fields, so that a text put in by SetFindText is cut as well
    // as a typed one.
    m_find->setMaxLength(MAX_TEXT);
    m_replace->setMaxLength(MAX_TEXT);
    m_down->setChecked(true);
    // Enter in one of the text fields works as Find Next.
    m_findNext->setDefault(true);

    auto* fields = new QFormLayout;
    fields->addRow(tr("Find what"), m_find);
    fields->addRow(tr("Replace with"), m_replace);
    // Adding the two radio buttons to the group's layout makes the group their parent, and buttons
    // with one parent exclude each other: choosing Up clears Down.
    auto* direction = new QGroupBox(tr("Direction"), this);
    auto* directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(m_up);
    directionLayout->addWidget(m_down);
    auto* options = new QHBoxLayout;
    auto* boxes = new QVBoxLayout;
    boxes->addWidget(m_wholeWord);
    boxes->addWidget(m_matchCase);
    options->addLayout(boxes);
    options->addWidget(direction);
    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    left->addLayout(options);
    left->addStretch();
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_findNext, m_replaceButton, m_replaceAll, m_cancel})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    // The fields take all extra width; the column of buttons keeps its own.
    layout->addLayout(left, 1);
    layout->addLayout(buttons);

    // Signals passed on to signals: these three leave the dialog open, so the user can search and
    // replace repeatedly.
    connect(m_findNext, &QPushButton::clicked, this, &CFindReplaceDlg::findNext);
    connect(m_replaceButton, &QPushButton::clicked, this, &CFindReplaceDlg::replace);
    connect(m_replaceAll, &QPushButton::clicked, this, &CFindReplaceDlg::replaceAll);
    // Cancel ends in finished(), as Escape does, and so leads to the deletion set up above.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString CFindReplaceDlg::GetFindText() const
{
    return m_find->text();
}

void CFindReplaceDlg::SetFindText(const QString& text)
{
    m_find->setText(text);
}

QString CFindReplaceDlg::GetReplaceText() const
{
    return m_replace->text();
}

void CFindReplaceDlg::SetReplaceText(const QString& text)
{
    m_replace->setText(text);
}

QTextDocument::FindFlags CFindReplaceDlg::GetFlags() const
{
    // Starts with no flags, which is a forward search that ignores case and also matches parts of
    // words. Down needs no test of its own, as it is the absence of Up.
    QTextDocument::FindFlags flags;
    if (m_matchCase->isChecked())
        flags |= QTextDocument::FindCaseSensitively;
    if (m_wholeWord->isChecked())
        flags |= QTextDocument::FindWholeWords;
    if (m_up->isChecked())
        flags |= QTextDocument::FindBackward;
    return flags;
}
