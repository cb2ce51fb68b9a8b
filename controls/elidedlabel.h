#pragma once
// A one-line text that is never wider than its layout gives it (its minimum width is 0, so a
// long text cannot widen its window): a text that does not fit is shortened with "..." and
// shown whole as the tooltip. The widget's "elideMode" property says it is shortened on purpose.

#include "kqcontrols_export.h"

#include <QLabel>

class KQCONTROLS_EXPORT CElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit CElidedLabel(QWidget* parent = nullptr);

    void SetElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode ElideMode() const { return m_elideMode; }
    // The last characters of the text that are always drawn whole (a count after a name): only
    // the text before them is shortened. 0: the whole text is shortened as one.
    void SetKeptTail(int characters);
    // The text as drawn in the current width.
    QString Shown() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* e) override;

private:
    Qt::TextElideMode m_elideMode = Qt::ElideRight;
    int m_keptTail = 0;
};
