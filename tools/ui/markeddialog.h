#pragma once
// The base of the tools library's dialogs: a modal dialog whose background is the button colour
// with the maker's mark engraved at its lower left, and whose message boxes carry the
// library's caption.

#include "kqtoolsui_export.h"

#include <QDialog>

#include <initializer_list>

class QHBoxLayout;
class QPushButton;

class KQTOOLSUI_EXPORT CMarkedDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CMarkedDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~CMarkedDialog() override;

    // The width the mark takes at the lower left (its text and both margins): the dialog's
    // buttons keep clear of it.
    int MarkRoom() const;

protected:
    // A push button of the dialog with its object name; the default button or one that never
    // becomes the default.
    QPushButton* AddButton(const QString& text, const char* name, bool isDefault);
    // The bottom row: room for the mark, then the buttons at the right.
    QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons);

    void paintEvent(QPaintEvent* event) override;
    // A box with the library's caption, an OK button and the exclamation icon.
    void ShowError(const QString& text);
};
