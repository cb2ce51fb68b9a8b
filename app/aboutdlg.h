#pragma once
// The About box: the product title, the version and build lines (each only when its text is
// not empty), a link to the maker's web site and OK, over the program's own background picture
// whose green corners are see-through. Dragged by a press anywhere on it.

#include "controls/bitmapdialog.h"
#include "kqapp_export.h"

#include <QString>

class CStaticLink;
class QLabel;
class QPushButton;

class KQAPP_EXPORT CAboutDlg : public CBitmapDialog
{
    Q_OBJECT
public:
    // The program's version and build by default.
    explicit CAboutDlg(QWidget* parent = nullptr);
    CAboutDlg(const QString& version, const QString& build, QWidget* parent = nullptr);
    ~CAboutDlg() override;

    QLabel* VersionLine() const { return m_version; }
    QLabel* BuildLine() const { return m_build; }
    QLabel* TitleLine() const { return m_title; }
    CStaticLink* Link() const { return m_link; }
    QPushButton* OkButton() const { return m_ok; }

private:
    QLabel* m_icon = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_build = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_note = nullptr;
    CStaticLink* m_link = nullptr;
    QPushButton* m_ok = nullptr;
};
