#pragma once
// The wizard's two small dialogs: the name of a new virtual table, and its statement shown.

#include "kqvtwizard_export.h"

#include <QDialog>
#include <QFont>
#include <QSize>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// So many dialog units of the font in pixels: a horizontal unit is a quarter of the font's
// average character width, a vertical unit an eighth of its height.
KQVTWIZARD_EXPORT QSize KQVtDialogUnits(const QFont& font, int x, int y);

// "Save Virtual Table As...": exec() answers 1 with a name, 0 for Cancel. An empty name is
// refused with a message and the dialog stays.
class KQVTWIZARD_EXPORT CSaveVirtualTableDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CSaveVirtualTableDlg(QWidget* parent = nullptr);

    QString Name() const { return m_name; }
    QLineEdit* NameEdit() const { return m_edit; }
    QPushButton* OkButton() const { return m_ok; }

    void accept() override;

private:
    QString m_name;
    QLabel* m_label = nullptr;
    QLineEdit* m_edit = nullptr;
    QPushButton* m_ok = nullptr;
};

// "Show SQL": the statement, read-only, with a vertical scroll bar; OK closes.
class KQVTWIZARD_EXPORT CShowSqlDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CShowSqlDlg(const QString& text, QWidget* parent = nullptr);

    QPlainTextEdit* TextEdit() const { return m_text; }
    QPushButton* OkButton() const { return m_ok; }

private:
    QPlainTextEdit* m_text = nullptr;
    QPushButton* m_ok = nullptr;
};
