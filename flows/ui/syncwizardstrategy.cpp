// The synchronization wizard's strategies: Save and Load over the strategy file's bytes.

#include "compare/merge/fieldpairing.h"
#include "controls/elidedlabel.h"
#include "controls/recordlistctrl.h"
#include "core/reporttext.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "flows/ui/syncwizarddlg.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include <optional>

namespace {

const char kFilters[] = "TXT Files (*.txt);;All Files (*)";

void ErrorBox(QObject* owner, const QString& text)
{
    KQMessageBox(owner, QStringLiteral("Synchronization Wizard"), text, kq::KQ_IDR_MAINFRAME,
                 kq::MB_OK | kq::MB_ICONERROR);
}

void WarningBox(QObject* owner, const QString& text)
{
    KQMessageBox(owner, QStringLiteral("Synchronization Wizard"), text, kq::KQ_IDR_MAINFRAME,
                 kq::MB_OK | kq::MB_ICONWARNING);
}

Qt::CaseSensitivity NameCase(const KQTableInfo* side)
{
    return KQTableNameCase(side ? side->m_connection : nullptr);
}

} // namespace

// The loaded file acting on the wizard's controls.
class CSyncWizardDlg::StrategyLoader : public KQSyncStrategySink
{
public:
    explicit StrategyLoader(CSyncWizardDlg* dlg) : m_dlg(dlg) {}

    void setting(KQSyncStrategyKey key, bool value) override
    {
        switch (key) {
        case KQSyncStrategyKey::Insert:
            m_dlg->m_actions[0]->setChecked(value);
            break;
        case KQSyncStrategyKey::Update:
            m_dlg->m_actions[1]->setChecked(value);
            break;
        case KQSyncStrategyKey::Delete:
            m_dlg->m_actions[2]->setChecked(value);
            break;
        case KQSyncStrategyKey::ExecuteImmediately:
            m_dlg->m_immediately->setChecked(value);
            break;
        case KQSyncStrategyKey::IgnoreErrors:
            SetRadio(0, value);
            break;
        case KQSyncStrategyKey::UpFirstError:
            SetRadio(1, value);
            break;
        case KQSyncStrategyKey::AllErrors:
            SetRadio(2, value);
            break;
        // The direction is taken once the file is read, where the wizard offers it.
        case KQSyncStrategyKey::DirectionToLeft:
            m_direction[0] = value;
            break;
        case KQSyncStrategyKey::DirectionToRight:
            m_direction[1] = value;
            break;
        default:
            break;
        }
    }
    void beginPairs() override
    {
        CRecordListCtrl* list = m_dlg->m_pairList;
        for (int row = 0; row < list->GetRowCount(); ++row)
            for (int column = 1; column <= 3; ++column)
                list->SetItemText(row, column, QString());
    }
    void pair(int row, const KQComparisonStrategyPair& loaded) override
    {
        CRecordListCtrl* list = m_dlg->m_pairList;
        // Every pair of the file reaches the list: one past the groups' names gets a row of its
        // own (a name that no longer exists is marked so).
        if (row >= list->GetRowCount())
            row = list->InsertItem(list->GetRowCount(), QString());
        KQComparisonStrategyPair p = loaded;
        KQMarkStrategyPair(&p, m_dlg->m_input.leftNames, m_dlg->m_input.rightNames,
                           NameCase(m_dlg->m_input.left), NameCase(m_dlg->m_input.right));
        list->SetItemText(row, 1, p.left);
        list->SetItemText(row, 2, p.right);
        list->SetCheck(row, p.checked && !(p.left.isEmpty() && p.right.isEmpty()));
        // A checked pair whose table is away stays checked in the file.
        std::vector<bool>& away = m_dlg->m_awayChecked;
        if (away.size() <= static_cast<std::size_t>(row))
            away.resize(static_cast<std::size_t>(row) + 1, false);
        away[static_cast<std::size_t>(row)] =
            loaded.checked && !p.checked && !(p.left.isEmpty() && p.right.isEmpty());
    }
    void endPairs(int count) override
    {
        // Rows the file did not reach are empty and play no part.
        CRecordListCtrl* list = m_dlg->m_pairList;
        for (int row = count; row < list->GetRowCount(); ++row)
            list->SetCheck(row, false);
    }

    // Applies the file's direction where the wizard offers it (a button it has disabled takes
    // nothing from a file); the text telling the user what was kept instead, empty when the
    // file's direction was taken or the file had none.
    QString ApplyDirection()
    {
        if (!m_direction[0] && !m_direction[1])
            return QString();
        QPushButton* buttons[2] = {m_dlg->m_toLeft, m_dlg->m_toRight};
        bool wanted[2] = {m_direction[0].value_or(buttons[0]->isChecked()),
                          m_direction[1].value_or(buttons[1]->isChecked())};
        // One direction: the file's right line comes after its left one and wins.
        if (wanted[0] && wanted[1] && m_direction[1].value_or(false))
            wanted[0] = false;
        else if (wanted[0] && wanted[1])
            wanted[1] = false;
        for (int side = 0; side < 2; ++side) {
            if (wanted[side] && !buttons[side]->isEnabled())
                return QStringLiteral("The strategy's direction %1 cannot be used for the objects "
                                      "chosen: the direction stays as the wizard set it.")
                    .arg(side ? QStringLiteral("\"To Right\"") : QStringLiteral("\"To Left\""));
        }
        for (int side = 0; side < 2; ++side)
            if (buttons[side]->isEnabled())
                buttons[side]->setChecked(wanted[side]);
        return QString();
    }

    // One error mode, the one that runs: of several the file marks, the one that stops at the
    // first error before the one that asks and the one that goes on; of none, the first.
    void SettleErrorMode()
    {
        int chosen = -1;
        for (int index : {1, 2, 0})
            if (chosen < 0 && m_dlg->m_errorModes[index]->isChecked())
                chosen = index;
        if (chosen < 0)
            chosen = 1;
        for (int index = 0; index < 3; ++index)
            SetRadio(index, index == chosen);
    }

private:
    void SetRadio(int index, bool value)
    {
        // The three lines set their buttons independently.
        QRadioButton* b = m_dlg->m_errorModes[index];
        b->setAutoExclusive(false);
        b->setChecked(value);
        b->setAutoExclusive(true);
    }
    CSyncWizardDlg* m_dlg;
    std::optional<bool> m_direction[2]; // to the left, to the right, as the file says
};

QString CSyncWizardDlg::SideSource(int side) const
{
    const KQTableInfo* t = side ? m_input.right : m_input.left;
    return t && t->m_connection ? t->m_connection->m_dataSourceName : QString();
}

void CSyncWizardDlg::ShowStrategySources(const KQSyncStrategySources& sources)
{
    const auto name = [](const QString& source) {
        return source.isEmpty() ? QStringLiteral("(none)") : source;
    };
    const QString text =
        sources.named
            ? QStringLiteral("Data sources: %1 | %2").arg(name(sources.left), name(sources.right))
            : QStringLiteral("Data sources: not named (an earlier version's strategy)");
    m_strategySources->setText(text);
    m_strategySources->setToolTip(text);
}

KQSyncStrategy CSyncWizardDlg::CurrentStrategy() const
{
    KQSyncStrategy s;
    const QAbstractButton* boxes[9] = {m_actions[0],    m_actions[1],    m_actions[2],
                                       m_immediately,   m_errorModes[0], m_errorModes[1],
                                       m_errorModes[2], m_toLeft,        m_toRight};
    for (int i = 0; i < 9; ++i)
        s.settings[i] = boxes[i]->isChecked();
    bool chosen = m_toLeft->isChecked() || m_toRight->isChecked();
    for (int row = 0; row < m_pairList->GetRowCount(); ++row) {
        // A name the group does not hold is written as the file had it, without its marker; a
        // pair the loaded strategy checked keeps its check while its table is away.
        const QString names[2] = {m_pairList->GetItemText(row, 1), m_pairList->GetItemText(row, 2)};
        const bool away = static_cast<std::size_t>(row) < m_awayChecked.size() &&
                          m_awayChecked[static_cast<std::size_t>(row)] &&
                          !KQSyncPairRunnable(names[0], names[1]) &&
                          (names[0].contains(QLatin1String(KQ_STRATEGY_NOT_EXIST)) ||
                           names[1].contains(QLatin1String(KQ_STRATEGY_NOT_EXIST)));
        s.pairs.append({m_pairList->GetCheck(row) != 0 || away, KQStrategyPlainName(names[0]),
                        KQStrategyPlainName(names[1])});
        chosen = chosen || m_pairList->GetCheck(row);
    }
    // A run unchecks the pairs it ran and leaves no direction: until the user chooses again, the
    // strategy is what ran.
    if (!chosen && m_ranStrategy && m_ranStrategy->pairs.size() == s.pairs.size()) {
        for (int i : {int(KQSyncStrategyKey::DirectionToLeft), int(KQSyncStrategyKey::DirectionToRight)})
            s.settings[i] = m_ranStrategy->settings[i];
        for (qsizetype row = 0; row < s.pairs.size(); ++row)
            s.pairs[row].checked = m_ranStrategy->pairs[row].checked;
    }
    s.leftSource = SideSource(0);
    s.rightSource = SideSource(1);
    return s;
}

bool CSyncWizardDlg::OnSaveStrategy()
{
    QString path = KQGetSaveFileName(this, QString(), m_workspaceFolder,
                                     QString::fromLatin1(kFilters));
    if (path.isEmpty())
        return false;
    if (!path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        path += QLatin1String(".txt");
    return SaveStrategyTo(path);
}

bool CSyncWizardDlg::SaveStrategyTo(const QString& path)
{
    const KQSyncStrategy strategy = CurrentStrategy();
    const QString bad = KQSyncStrategyUnwritableName(strategy);
    if (!bad.isNull()) {
        ErrorBox(this, KQStrategyRefusalText(bad));
        return false;
    }
    QString error;
    if (!KQSaveStrategyFile(path, KQWriteSyncStrategy(strategy), &error)) {
        ErrorBox(this, error);
        return false;
    }
    return true;
}

void CSyncWizardDlg::OnLoadStrategy()
{
    const QString path = KQGetOpenFileName(this, QString(), m_workspaceFolder,
                                           QString::fromLatin1(kFilters));
    if (!path.isEmpty())
        LoadStrategyFrom(path);
}

bool CSyncWizardDlg::LoadStrategyFrom(const QString& path)
{
    QByteArray bytes;
    QString error;
    if (!KQLoadStrategyFile(path, &bytes, &error)) {
        ErrorBox(this, error);
        return false;
    }
    const QString refused = KQSyncStrategyRefusal(bytes);
    if (!refused.isEmpty()) {
        ErrorBox(this, QStringLiteral("%1\n%2").arg(path, refused));
        return false;
    }
    m_ranStrategy.reset();
    m_awayChecked.clear();
    StrategyLoader loader(this);
    KQReadSyncStrategy(bytes, loader);
    loader.SettleErrorMode();
    QString kept = loader.ApplyDirection();
    // A strategy made on other data sources, or with the panes the other way round, runs
    // nothing until the user has checked its pairs and chosen the direction again.
    const KQSyncStrategySources sources = KQReadSyncStrategySources(bytes);
    const QString here[2] = {SideSource(0), SideSource(1)};
    // The line names what a save writes: the wizard's own data sources (the box below says
    // which ones the file was made for).
    ShowStrategySources({true, here[0], here[1]});
    QString warning;
    if (here[0].isEmpty() && here[1].isEmpty()) {
        // Panes without data sources: nothing to check against.
    } else if (!sources.named) {
        warning = QStringLiteral("The strategy names no data sources (it was saved by an earlier "
                                 "version): the wizard cannot check that it was made for %1 on "
                                 "the left and %2 on the right.")
                      .arg(here[0], here[1]);
    } else if (sources.left != here[0] || sources.right != here[1]) {
        const bool swapped = sources.left == here[1] && sources.right == here[0];
        warning = QStringLiteral("The strategy was made for %1 on the left and %2 on the right; "
                                 "the wizard works on %3 on the left and %4 on the right%5. Its "
                                 "pairs are unchecked and no direction is chosen: check the pairs "
                                 "and choose the direction before Start.")
                      .arg(sources.left, sources.right, here[0], here[1],
                           swapped ? QStringLiteral(", the other way round") : QString());
        for (int row = 0; row < m_pairList->GetRowCount(); ++row)
            m_pairList->SetCheck(row, false);
        m_awayChecked.clear();
        m_toLeft->setChecked(false);
        m_toRight->setChecked(false);
        kept.clear();
    }
    m_pairList->viewport()->update();
    UpdateStartState();
    if (!warning.isEmpty())
        WarningBox(this, warning);
    if (!kept.isEmpty())
        KQMessageBox(this, QStringLiteral("Synchronization Wizard"), kept, kq::KQ_IDR_MAINFRAME,
                     kq::MB_OK | kq::MB_ICONINFORMATION);
    return true;
}
