#pragma once
// A group box whose caption is a check box: unchecking it disables the controls it switches,
// checking it enables them again (also those the owner had disabled), and every change or
// SetCheck tells the owner through checkChanged. The controls switched are the box's child
// widgets, or only the widgets given with AddControl (inside the box or not) once one is given.

#include "kqcontrols_export.h"

#include <QGroupBox>
#include <QList>
#include <QPointer>

class KQCONTROLS_EXPORT CCheckGroupBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit CCheckGroupBox(QWidget* parent = nullptr);
    explicit CCheckGroupBox(const QString& title, QWidget* parent = nullptr);
    ~CCheckGroupBox() override;

    // Checks the caption box (after the owner has made the box's controls).
    void Init();
    // From now on only the listed widgets are switched; returns how many are listed.
    int AddControl(QWidget* control);
    // Sets the caption box, switches the controls to enabled = state and emits checkChanged,
    // also when the state does not change.
    void SetCheck(int state);
    int GetCheck() const { return isChecked() ? 1 : 0; }

    // The caption's check box stands this many pixels right of the frame's left edge.
    static constexpr int kCaptionIndent = 10;
    // Where the style puts the caption's check box and the frame, in the box's coordinates.
    QRect CaptionCheckRect() const;
    QRect FrameRect() const;

signals:
    // The caption box's new state (1 checked, 0 unchecked).
    void checkChanged(int state);

protected:
    void childEvent(QChildEvent* event) override;

private:
    void Setup();
    void Switch(bool on);
    bool IsListed(const QWidget* widget) const;
    void KeepOwnState(QWidget* child);

    QList<QPointer<QWidget>> m_controls;
};
