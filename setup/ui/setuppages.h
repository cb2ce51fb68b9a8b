#pragma once
// The five pages of the setup wizard. The outer pages (welcome, finish) are white with the
// banner picture on the left; the inner pages (agreement, destination, installing) have a
// white header band with title, subtitle and picture above a body in the default colours.
// Positions follow the wizard's grid (KQSetupGrid).

#include "kqsetupui_export.h"

#include "setup/installrun.h"

#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

#include <utility>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;

// The wizard's layout grid: 330 x 221 units on a 500 x 360 pixel dialog.
KQSETUPUI_EXPORT QRect KQSetupGrid(int x, int y, int w, int h);

// The pictures, drawn on first use.
KQSETUPUI_EXPORT QPixmap KQSetupBannerPicture(); // left of the outer pages
KQSETUPUI_EXPORT QPixmap KQSetupHeaderPicture(); // right of the inner pages' header
KQSETUPUI_EXPORT QPixmap KQSetupFolderPicture();
KQSETUPUI_EXPORT QPixmap KQSetupShellPicture();
KQSETUPUI_EXPORT QPixmap KQSetupLightPicture(); // one lamp of the running light

class KQSETUPUI_EXPORT CSetupPage : public QWidget
{
    Q_OBJECT
public:
    CSetupPage(KQSetupModel* model, bool outer, QWidget* parent);

protected:
    QLabel* AddText(const QString& text, const QRect& r, bool wrap = true);
    // Inner pages: the header band with title, subtitle and picture.
    void AddHeader(const QString& title, const QRect& titleRect, const QString& subtitle,
                   const QRect& subtitleRect);
    // Outer pages: the banner and the large title.
    QLabel* AddBannerAndTitle(const QString& title, const QRect& titleRect);

    KQSetupModel* m_model;
};

class KQSETUPUI_EXPORT CWelcomePage : public CSetupPage
{
    Q_OBJECT
public:
    CWelcomePage(KQSetupModel* model, QWidget* parent);
};

class KQSETUPUI_EXPORT CAgreementPage : public CSetupPage
{
    Q_OBJECT
public:
    CAgreementPage(KQSetupModel* model, QWidget* parent);

    bool Accepted() const { return m_accepted; }
    QPlainTextEdit* Text() const { return m_text; }
    QRadioButton* AcceptButton() const { return m_accept; }
    QRadioButton* DeclineButton() const { return m_decline; }
    // "<setup folder>/Data/License.txt" as UTF-8; empty when it cannot be read.
    void LoadLicenseText();

signals:
    // Next is enabled exactly when the agreement is accepted (also sent on every show).
    void acceptedChanged(bool accepted);

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool m_accepted = false;
    QPlainTextEdit* m_text;
    QRadioButton* m_accept;
    QRadioButton* m_decline;
};

class KQSETUPUI_EXPORT CDestinationPage : public CSetupPage
{
    Q_OBJECT
public:
    CDestinationPage(KQSetupModel* model, QWidget* parent);

    QLineEdit* FolderEdit() const { return m_folder; }
    QPushButton* BrowseButton() const { return m_browse; }
    QCheckBox* DesktopBox() const { return m_desktop; }
    QCheckBox* MenuBox() const { return m_menu; }
    // Browse: the folder picker, starting at the edit's folder or its nearest existing ancestor.
    void OnBrowse();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    QLineEdit* m_folder;
    QPushButton* m_browse;
    QCheckBox* m_desktop;
    QCheckBox* m_menu;
};

class KQSETUPUI_EXPORT CInstallingPage : public CSetupPage
{
    Q_OBJECT
public:
    static constexpr int kLights = 10;
    static constexpr int kFrames = 13;

    CInstallingPage(KQSetupModel* model, QWidget* parent);

    // The lamps lit in frame k (1..13): first and last index; first > last when none.
    static std::pair<int, int> FrameRange(int k);
    void ApplyFrame(int k);
    int Frame() const { return m_frame; }
    bool LightShown(int i) const;
    bool TimerRunning() const;
    void SetStatus(const QString& text);
    QString Status() const;
    // One timer tick: the next frame (1 after the last).
    void Tick();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    int m_frame = 1;
    QLabel* m_status;
    QLabel* m_lights[kLights];
    QTimer* m_timer;
};

class KQSETUPUI_EXPORT CFinishPage : public CSetupPage
{
    Q_OBJECT
public:
    CFinishPage(KQSetupModel* model, QWidget* parent);

    // The run's outcome; launchable: the installed program is there and may be started.
    void SetResult(const KQInstallResult& result, bool launchable);
    QCheckBox* LaunchBox() const { return m_launch; }
    bool LaunchChecked() const;
    QString Texts() const; // every text shown, one a line (for tests)

private:
    QLabel* m_title;
    QLabel* m_body;
    QLabel* m_click;
    QCheckBox* m_launch;
};
