#pragma once
// What the long-operation dialog shows: the bar, the counter and the progress text, and its
// titles. A pure state: the dialog applies the calls of its worker to it and shows the result.

#include "kqsync_export.h"

#include <QString>

#include <cstdint>

class KQSYNC_EXPORT KQProgressBarState
{
public:
    enum class Mode
    {
        None,
        Steps,
        Percents
    };

    // Step mode over n steps. Above 256 steps the bar moves one position every b steps, b the
    // smallest number with n / b not above 256; up to 256 steps b is 1 and the bar runs to n.
    // The progress text follows the text style; the counter text becomes "0".
    void SetRange(std::int64_t n);
    // count more steps: the bar moves every b of them while below its maximum; the step counter
    // (which only the dialog's start resets) is the counter text.
    void Step(std::int64_t count = 1);
    // Percent mode over t units: the bar runs to 100; units per percent u = t / 100 - 1, or 1
    // when t / 100 is 1 (so a total below 100 gives u = -1 and the bar never moves). The
    // progress text is "complete", the counter text "0".
    void SetRangePercents(std::int64_t t);
    // units more units: added to a remainder; when it exceeds u it becomes remainder / u percent
    // steps and remainder % u stays. Each step moves the bar and the percentage while below 100.
    void StepPercents(std::int64_t units);
    // The dialog's "ReSetTitle": the text style of the next ranges.
    void SetTextStyle(int style) { m_textStyle = style; }

    Mode GetMode() const { return m_mode; }
    std::int64_t GetBarMaximum() const { return m_barMaximum; }
    std::int64_t GetBarPosition() const { return m_barPosition; }
    std::int64_t GetStepsPerPosition() const { return m_stepsPerPosition; }
    std::int64_t GetStepCounter() const { return m_stepCounter; }
    std::int64_t GetPercent() const { return m_percent; }
    int GetTextStyle() const { return m_textStyle; }
    // The range set last (steps or units) and what was done in it.
    std::int64_t GetTotal() const { return m_total; }
    std::int64_t GetDone() const { return m_done; }

    // The counter text: the step counter ("%d"), the percentage ("%d %") or "0" right after a
    // range; empty before any range.
    QString CounterText() const;
    // The progress text of the range: style 14 "complete", 16 "sorted out of %d tables(views)",
    // 18 "prepared out of %d tables(views)", any other "completed out of %d"; "complete" in
    // percent mode; empty before any range.
    QString ProgressText() const;

    // The title "ReSetTitle" gives for its code: 1 to 4 "Copying of the Data", 7 "Save to File
    // ...", 14 "Loading of conditions ...", 15 "Save ...", 16 "Sorting of conditions ...", 17
    // "Status setting ...", 18 "Preparing to load condition ...", any other "Processing ...".
    static QString ResetTitleText(int code);
    // The title of an operation kind as the dialog opens (kind 22: restoring without a job
    // record, synchronizing with one); unknown kinds keep "Copying of the Data".
    static QString KindTitle(int kind, bool hasJobRecord);

private:
    Mode m_mode = Mode::None;
    std::int64_t m_barMaximum = 0;
    std::int64_t m_barPosition = 0;
    std::int64_t m_stepsPerPosition = 1;
    std::int64_t m_stepsSinceMove = 0;
    std::int64_t m_stepCounter = 0;
    std::int64_t m_unitsPerPercent = 0;
    std::int64_t m_remainder = 0;
    std::int64_t m_percent = 0;
    std::int64_t m_total = 0;
    std::int64_t m_done = 0;
    bool m_counterFresh = false; // "0" shown since the last range
    int m_textStyle = 1;
};
