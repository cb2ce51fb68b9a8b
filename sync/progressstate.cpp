/*
 * Turns counts of work done into a bar position, a counter text and a progress text. A range call
 * picks the mode and clears the bar, and has to come first: a step call made in another mode
 * returns without effect. The text methods only read what these calls left, so they can be asked
 * for at any moment.
 */
#include "sync/progressstate.h"

#include <algorithm>

void KQProgressBarState::SetRange(std::int64_t n)
{
    m_mode = Mode::Steps;
    // For 1000 steps b is 1000 / 257 + 1 = 4 and the bar runs to 250; 257 steps give b = 2 and a
    // bar of 128.
    m_stepsPerPosition = n > 256 ? n / 257 + 1 : 1;
    m_barMaximum = n > 0 ? n / m_stepsPerPosition : 0;
    m_barPosition = 0;
    m_stepsSinceMove = 0;
    m_total = n;
    m_done = 0;
    // The step counter itself runs on: after 10 steps in one range, the first step of the next
    // shows "11", not "1".
    m_counterFresh = true;
}

void KQProgressBarState::Step(std::int64_t count)
{
    if (m_mode != Mode::Steps || count <= 0)
        return;
    // Steps short of a whole position are carried over: with b = 4 and 3 waiting, a count of 6
    // makes 9, moves the bar by 2 and leaves 1.
    const std::int64_t counted = m_stepsSinceMove + count;
    m_stepsSinceMove = counted % m_stepsPerPosition;
    m_barPosition = std::min(m_barMaximum, m_barPosition + counted / m_stepsPerPosition);
    m_stepCounter += count;
    m_done += count;
    m_counterFresh = false;
}

void KQProgressBarState::SetRangePercents(std::int64_t t)
{
    m_mode = Mode::Percents;
    m_barMaximum = 100;
    m_barPosition = 0;
    m_percent = 0;
    m_remainder = 0;
    // The case of 1 keeps the divisor in StepPercents from being 0.
    m_unitsPerPercent = t / 100 == 1 ? 1 : t / 100 - 1;
    m_total = t;
    m_done = 0;
    m_counterFresh = true;
}

void KQProgressBarState::StepPercents(std::int64_t units)
{
    if (m_mode != Mode::Percents)
        return;
    m_done += units;
    m_remainder += units;
    if (m_remainder <= m_unitsPerPercent)
        return;
    // With 1000 units u is 9, so 20 units make 2 steps and leave 2. As u is below a true
    // hundredth, the bar is full after about 900 units, and the loop's limit holds it there.
    const std::int64_t steps = m_remainder / m_unitsPerPercent;
    m_remainder %= m_unitsPerPercent;
    for (std::int64_t i = 0; i < steps && m_barPosition < 100; ++i) {
        ++m_barPosition;
        ++m_percent;
    }
    // A negative u gives no positive step count, so the counter stays "0".
    if (steps > 0)
        m_counterFresh = false;
}

QString KQProgressBarState::CounterText() const
{
    if (m_mode == Mode::None)
        return {};
    if (m_counterFresh)
        return QStringLiteral("0");
    if (m_mode == Mode::Percents)
        return QStringLiteral("%1 %").arg(m_percent);
    return QString::number(m_stepCounter);
}

QString KQProgressBarState::ProgressText() const
{
    switch (m_mode) {
    case Mode::None:
        return {};
    case Mode::Percents:
        return QStringLiteral("complete");
    case Mode::Steps:
        break;
    }
    switch (m_textStyle) {
    case 14:
        return QStringLiteral("complete");
    case 16:
        return QStringLiteral("sorted out of %1 tables(views)").arg(m_total);
    case 18:
        return QStringLiteral("prepared out of %1 tables(views)").arg(m_total);
    default:
        return QStringLiteral("completed out of %1").arg(m_total);
    }
}

QString KQProgressBarState::ResetTitleText(int code)
{
    // These codes are not the kinds of KindTitle: 2 is a copy here and a migration there.
    switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
        return QStringLiteral("Copying of the Data");
    case 7:
        return QStringLiteral("Save to File ...");
    case 14:
        return QStringLiteral("Loading of conditions ...");
    case 15:
        return QStringLiteral("Save ...");
    case 16:
        return QStringLiteral("Sorting of conditions ...");
    case 17:
        return QStringLiteral("Status setting ...");
    case 18:
        return QStringLiteral("Preparing to load condition ...");
    default:
        return QStringLiteral("Processing ...");
    }
}

QString KQProgressBarState::KindTitle(int kind, bool hasJobRecord)
{
    switch (kind) {
    case 2:
        return QStringLiteral("Migration of the Data");
    case 3:
        return QStringLiteral("Migration of the Structure");
    case 4:
        return QStringLiteral("Migration of the Table");
    case 5:
    case 6:
        return QStringLiteral("Migration of the Store Procedure");
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
        return QStringLiteral("Save to File ...");
    case 14:
        return QStringLiteral("Loading of conditions ...");
    case 15:
        return QStringLiteral("Save ...");
    case 21:
        return QStringLiteral("Backup of Data in processing...");
    case 22:
        return hasJobRecord ? QStringLiteral("Synchronizing Data in processing...")
                            : QStringLiteral("Restoring Data in processing...");
    default:
        return QStringLiteral("Copying of the Data");
    }
}
