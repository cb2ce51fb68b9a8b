// The batch wizard's comparison strategies: Save and Load over the strategy file's bytes.

#include "compare/comparisonstrategy.h"
#include "compare/merge/fieldpairing.h"
#include "compare/ui/comparisonwizarddlg.h"
#include "compare/ui/editoptions.h"
#include "controls/recordlistctrl.h"
#include "core/options/comparisonoptions.h"
#include "core/reporttext.h"
#include "core/settings/settings.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

// How a side's DBMS tells table names apart.
Qt::CaseSensitivity NameCase(const KQTableInfo* side)
{
    // A missing side is passed on as a null connection, so the choice of case for it stays with
    // KQTableNameCase.
    return KQTableNameCase(side ? side->m_connection : nullptr);
}

const char kFilters[] = "TXT Files (*.txt);;All Files (*)";
// The aspects' bits of "Properties Profile", in the boxes' order (structures, primary keys,
// indexes, foreign keys, data).
const int kBits[5] = {20, 21, 22, 23, 24};

QString section()
{
    return QString::fromLatin1(KQ_SETTINGS_COMPARE_SECTION);
}

void errorBox(QObject* owner, const QString& text)
{
    KQMessageBox(owner, QStringLiteral("VYM"), text, kq::KQ_IDR_MAINFRAME,
                 kq::MB_OK | kq::MB_ICONERROR);
}

// The result indexes both m_aspects and kBits, so these cases and the two arrays must keep one
// order. Keys that are not a comparison kind, such as ReportToXml and FileName, give -1 and are
// handled by their own branches in setting().
int aspectIndex(KQStrategyKey key)
{
    switch (key) {
    case KQStrategyKey::Structures:
        return 0;
    case KQStrategyKey::PrimaryKeys:
        return 1;
    case KQStrategyKey::Indexes:
        return 2;
    case KQStrategyKey::ForeignKeys:
        return 3;
    case KQStrategyKey::Data:
        return 4;
    default:
        return -1;
    }
}

} // namespace

// The loaded file acting on the wizard's controls.
class CComparisonWizardDlg::StrategyLoader : public KQComparisonStrategySink
{
public:
    explicit StrategyLoader(CComparisonWizardDlg* dlg) : m_dlg(dlg) {}

    void setting(KQStrategyKey key, const QString& value) override
    {
        // The value has three outcomes: 1 for true, 0 for false and negative for text that is
        // neither.
        const int b = KQStrategyBoolValue(value);
        const int index = aspectIndex(key);
        if (index >= 0 && !m_dlg->m_aspects[index]->isEnabled()) {
            // A kind the wizard does not offer for the objects chosen (stored procedures) takes
            // nothing from a file, nor its bit of the profile.
            if (b >= 0 && (b == 1) != m_dlg->m_aspects[index]->isChecked())
                m_keptAspects = true;
        } else if (index >= 0) {
            // As a click on the box: the box follows true/false, the bit is set only for true.
            if (b >= 0)
                m_dlg->m_aspects[index]->setChecked(b == 1);
            // The profile is read, changed in one bit and written back, so the other bits survive.
            // Indexes, for example, has index 2 and so bit 22: true sets 0x400000, false clears
            // it. A value that is neither leaves the box alone but still clears the bit.
            int profile = KQGetSettingInt(section(), QString::fromLatin1(KQ_SETTING_PROFILE), 0, 0);
            const int bit = 1 << kBits[index];
            profile = b == 1 ? (profile | bit) : (profile & ~bit);
            KQSetSettingInt(section(), QString::fromLatin1(KQ_SETTING_PROFILE), profile);
            KQReloadComparisonOptions();
        } else if (key == KQStrategyKey::ReportToXml) {
            // A value that is neither true nor false keeps the present report mode.
            if (b >= 0)
                m_dlg->SetReportMode(b == 1);
        } else if (key == KQStrategyKey::FileName) {
            m_dlg->m_fileEdit->setText(value);
        }
    }
    // Blanks the three text columns but keeps the rows and their checks. pair() then sets the
    // check of each row it fills, and endPairs() clears those of the rest.
    void beginPairs() override
    {
        CRecordListCtrl* list = m_dlg->m_pairList;
        for (int row = 0; row < list->GetRowCount(); ++row)
            for (int column = 1; column <= 3; ++column)
                list->SetItemText(row, column, QString());
    }
    void pair(int row, const KQComparisonStrategyPair& loaded) override
    {
        // A copy is marked, because the reader hands over a const pair while KQMarkStrategyPair
        // works through a pointer. The check and names used below are read after that call.
        KQComparisonStrategyPair p = loaded;
        KQMarkStrategyPair(&p, m_dlg->m_input.leftNames, m_dlg->m_input.rightNames,
                           NameCase(m_dlg->m_input.left), NameCase(m_dlg->m_input.right));
        CRecordListCtrl* list = m_dlg->m_pairList;
        // A file may hold more pairs than the list has rows. The row is then appended, and the
        // index InsertItem returns replaces the file's row for the calls below.
        if (row >= list->GetRowCount())
            row = list->InsertItem(list->GetRowCount(), QString());
        list->SetItemText(row, 1, p.left);
        list->SetItemText(row, 2, p.right);
        // A row with both names empty is never sent checked.
        list->SetCheck(row, p.checked && !(p.left.isEmpty() && p.right.isEmpty()));
    }
    // Rows past the file's last pair lose the checks they had before loading. With 3 pairs in a
    // list of 5 rows, rows 3 and 4 are unchecked; otherwise they would stay checked with blank
    // names.
    void endPairs(int count) override
    {
        CRecordListCtrl* list = m_dlg->m_pairList;
        for (int row = count; row < list->GetRowCount(); ++row)
            list->SetCheck(row, false);
    }

    // Whether a comparison kind of the file was left as the wizard had it.
    bool KeptAspects() const { return m_keptAspects; }

private:
    CComparisonWizardDlg* m_dlg;
    // Set once a disabled box differs from a true or false value in the file, and not reset
    // afterwards, so a loader serves a single load.
    bool m_keptAspects = false;
};

// Takes the aspects by position, in the order aspectIndex() gives, and takes every row of the
// list, unchecked and empty ones included, so the row positions carry over into the saved pairs.
KQComparisonStrategy CComparisonWizardDlg::CurrentStrategy() const
{
    KQComparisonStrategy s;
    s.structures = m_aspects[0]->isChecked();
    s.primaryKeys = m_aspects[1]->isChecked();
    s.indexes = m_aspects[2]->isChecked();
    s.foreignKeys = m_aspects[3]->isChecked();
    s.data = m_aspects[4]->isChecked();
    s.reportToXml = m_reportXml->isChecked();
    s.fileName = m_fileEdit->text();
    for (int row = 0; row < m_pairList->GetRowCount(); ++row)
        s.pairs.append({m_pairList->GetCheck(row) != 0, m_pairList->GetItemText(row, 1),
                        m_pairList->GetItemText(row, 2)});
    return s;
}

// False means either that the user cancelled or that SaveStrategyTo failed; only the failure shows
// a message.
bool CComparisonWizardDlg::OnSaveStrategy()
{
    QString path = KQGetSaveFileName(this, QString(), QString(), QString::fromLatin1(kFilters));
    if (path.isEmpty())
        return false;
    // "daily" becomes "daily.txt" and "daily.sql" becomes "daily.sql.txt", while "daily.TXT" stays
    // as it is.
    if (!path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        path += QLatin1String(".txt");
    return SaveStrategyTo(path);
}

bool CComparisonWizardDlg::SaveStrategyTo(const QString& path)
{
    const KQComparisonStrategy strategy = CurrentStrategy();
    const QString bad = KQStrategyUnwritableName(strategy);
    // Null is the sign that all names can be written. An empty string that is not null still
    // counts as a refusal, so isEmpty() would not do here. The test comes before the file is
    // written, so a refused strategy leaves it untouched.
    if (!bad.isNull()) {
        errorBox(this, KQStrategyRefusalText(bad));
        return false;
    }
    QString error;
    if (!KQSaveStrategyFile(path, KQWriteComparisonStrategy(strategy), &error)) {
        errorBox(this, error);
        return false;
    }
    return true;
}

void CComparisonWizardDlg::OnLoadStrategy()
{
    const QString path =
        KQGetOpenFileName(this, QString(), QString(), QString::fromLatin1(kFilters));
    if (!path.isEmpty())
        LoadStrategyFrom(path);
}

bool CComparisonWizardDlg::LoadStrategyFrom(const QString& path)
{
    QByteArray bytes;
    QString error;
    // The bytes are fetched before any control is touched, so a file that cannot be read leaves
    // the wizard as it was.
    if (!KQLoadStrategyFile(path, &bytes, &error)) {
        errorBox(this, error);
        return false;
    }
    // The loader lives only for this call. The reader drives it, and each setting or pair acts on
    // the controls at once.
    StrategyLoader loader(this);
    KQReadComparisonStrategy(bytes, loader);
    m_pairList->viewport()->update();
    UpdateButtons();
    // Told after the whole file is applied, so one message covers all the kinds kept. The load
    // still counts as successful.
    if (loader.KeptAspects())
        KQMessageBox(this, QStringLiteral("VYM"),
                     QStringLiteral("The strategy's comparison kinds (structures, keys, indexes, "
                                    "data) cannot be chosen for the objects chosen: they stay as "
                                    "the wizard set them."),
                     kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONINFORMATION);
    return true;
}
