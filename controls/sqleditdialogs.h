#pragma once
// The SQL text editor's two dialogs: the font of one of its formats (face, size in half points,
// effects and colour) and the modeless find-and-replace dialog.

#include "controls/sqleditformats.h"
#include "kqcontrols_export.h"

#include <QDialog>
#include <QTextDocument>

class QAbstractButton;
class QCheckBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class KQCONTROLS_EXPORT CFormatFontDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CFormatFontDlg(const KQSqlFormatFont& font, QWidget* parent = nullptr);

    // The font as chosen; the face stays the one given unless another family was picked.
    KQSqlFormatFont GetFont() const;

    QFontComboBox* FaceBox() const { return m_face; }
    QDoubleSpinBox* SizeBox() const { return m_size; }
    QCheckBox* EffectBox(int effect) const;
    QPushButton* ColourButton() const { return m_colourButton; }
    void SetColour(const QColor& colour);

private:
    void ChooseColour();

    KQSqlFormatFont m_font;
    QFontComboBox* m_face;
    QDoubleSpinBox* m_size;
    QCheckBox* m_bold;
    QCheckBox* m_italic;
    QCheckBox* m_underline;
    QCheckBox* m_strikeOut;
    QPushButton* m_colourButton;
};

class KQCONTROLS_EXPORT CFindReplaceDlg : public QDialog
{
    Q_OBJECT
public:
    // Both texts hold at most this many characters.
    static constexpr int MAX_TEXT = 78;

    explicit CFindReplaceDlg(QWidget* parent = nullptr);

    QString GetFindText() const;
    void SetFindText(const QString& text);
    QString GetReplaceText() const;
    void SetReplaceText(const QString& text);
    // Match case, whole words and, for the direction Up, backward.
    QTextDocument::FindFlags GetFlags() const;

    QLineEdit* FindEdit() const { return m_find; }
    QLineEdit* ReplaceEdit() const { return m_replace; }
    QCheckBox* WholeWordBox() const { return m_wholeWord; }
    QCheckBox* MatchCaseBox() const { return m_matchCase; }
    QRadioButton* UpButton() const { return m_up; }
    QRadioButton* DownButton() const { return m_down; }
    QPushButton* FindNextButton() const { return m_findNext; }
    QPushButton* ReplaceButton() const { return m_replaceButton; }
    QPushButton* ReplaceAllButton() const { return m_replaceAll; }
    QPushButton* CancelButton() const { return m_cancel; }

signals:
    void findNext();
    void replace();
    void replaceAll();

private:
    QLineEdit* m_find;
    QLineEdit* m_replace;
    QCheckBox* m_wholeWord;
    QCheckBox* m_matchCase;
    QRadioButton* m_up;
    QRadioButton* m_down;
    QPushButton* m_findNext;
    QPushButton* m_replaceButton;
    QPushButton* m_replaceAll;
    QPushButton* m_cancel;
};
