// The synchronization wizard's strategies: Save and Load over the strategy file's bytes.

#include "controls/recordlistctrl.h"
#include "core/reporttext.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "sync/ui/syncwizarddlg.h"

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
        KQMarkStrategyPair(&p, m_dlg->m_input.leftNames, m_dlg->m_input.rightNames);
        list->SetItemText(row, 1, p.left);
        list->SetItemText(row, 2, p.right);
        list->SetCheck(row, p.checked && !(p.left.isEmpty() && p.right.isEmpty()));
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

KQSyncStrategy CSyncWizardDlg::CurrentStrategy() const
{
    KQSyncStrategy s;
    const QAbstractButton* boxes[9] = {m_actions[0],    m_actions[1],    m_actions[2],
                                       m_immediately,   m_errorModes[0], m_errorModes[1],
                                       m_errorModes[2], m_toLeft,        m_toRight};
    for (int i = 0; i < 9; ++i)
        s.settings[i] = boxes[i]->isChecked();
    for (int row = 0; row < m_pairList->GetRowCount(); ++row)
        s.pairs.append({m_pairList->GetCheck(row) != 0, m_pairList->GetItemText(row, 1),
                        m_pairList->GetItemText(row, 2)});
    return s;
}

bool CSyncWizardDlg::OnSaveStrategy()
{
    QString path = KQGetSaveFileName(this, QString(), QString(), QString::fromLatin1(kFilters));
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
    const QString path =
        KQGetOpenFileName(this, QString(), QString(), QString::fromLatin1(kFilters));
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
    StrategyLoader loader(this);
    KQReadSyncStrategy(bytes, loader);
    const QString kept = loader.ApplyDirection();
    m_pairList->viewport()->update();
    UpdateStartState();
    if (!kept.isEmpty())
        KQMessageBox(this, QStringLiteral("Synchronization Wizard"), kept, kq::KQ_IDR_MAINFRAME,
                     kq::MB_OK | kq::MB_ICONINFORMATION);
    return true;
}
