// The "Settings" page of the connection properties dialog.

#include "navigator/connectionpropertiesdlg.h"

#include "core/settings/settingsstore.h"
#include "navigator/data/datasourcecommands.h"
#include "platform/desktopservices.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shows the connection settings of one data source and writes them back. Init loads m_settings and
// fills the controls from it. Schema mode, the ask-or-default choice, delimiters and transaction
// mode go into m_settings as the user changes them; the text fields, default schema, condition
// check box and command rows are read only when Save collects them. User changes are announced
// through Touch, which stays silent while m_quiet is set. The command table's keys pass through an
// event filter that counts on a fixed number of rows.
constexpr int kRows = 10;

// The delimiter lists: the character and its code, opening and closing in the same order.
const int kStartCodes[] = {'[', '(', '{', '"', '`'};
// The same order gives matching characters the same index, but each list is chosen on its own and
// nothing here moves the other one along.
const int kEndCodes[] = {']', ')', '}', '"', '`'};

// The reference to an array of five makes a code table of another length a compile error.
void FillDelimiters(QComboBox* box, const int (&codes)[5])
{
    // Each item carries its code as data, which is what SelectDelimiter() and SelectedCode() go
    // by; the text is only for display.
    for (int code : codes)
        box->addItem(QString(QChar(code)), code);
}

// A stored code selects its item; 0 the first; any other code leaves the list unselected.
void SelectDelimiter(QComboBox* box, int code)
{
    // In the opening list a stored 40 finds "(" at index 1, and 0 gives index 0, "[". A code such
    // as 39 is not listed, so findData() returns -1 and nothing is selected.
    box->setCurrentIndex(code == 0 ? 0 : box->findData(code));
}

int SelectedCode(const QComboBox* box)
{
    // A list without a selection reads as 0, the code that SelectDelimiter() maps to the first
    // item.
    return box->currentIndex() < 0 ? 0 : box->currentData().toInt();
}

// The command rows: an open row editor can be closed keeping its text.
class KQCommandTable : public QTableWidget
{
public:
    using QTableWidget::QTableWidget;
    // state() is protected in the view class, so this subclass is needed to make it available to
    // the page.
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
    void CommitOpenEditor()
    {
        if (!Editing())
            return;
        // The view keeps its row editors as children of the viewport, so that is where an open one
        // is found.
        for (QLineEdit* editor : viewport()->findChildren<QLineEdit*>()) {
            if (!editor->isVisible())
                continue;   // one closed already, waiting to be deleted
            // The commit has to come before the close: closing alone would discard what was typed.
            // It writes the text into the item, which raises itemChanged when the text differs.
            commitData(editor);
            // NoHint closes the editor without opening one in a neighbouring row.
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
};

QLabel* Label(const QString& text, QWidget* parent)
{
    return new QLabel(text, parent);
}

} // namespace

CConnectionSettingsPage::CConnectionSettingsPage(QWidget* parent)
    : QWidget(parent)
{
    const auto named = [](QWidget* w, const char* id) {
        w->setObjectName(QLatin1String(id));
        return w;
    };
    m_schemaMode = new QComboBox(this);
    named(m_schemaMode, "1315");
    // The mode travels as item data: Init() selects by findData() and the handler reads
    // currentData(), so the items could be reordered without changing what is stored.
    m_schemaMode->addItem(QStringLiteral("Database User Schema"), KQConnectionSettings::kUserSchema);
    m_schemaMode->addItem(QStringLiteral("All Database Schemas"), KQConnectionSettings::kAllSchemas);
    m_schemaMode->addItem(QStringLiteral("Custom Schema"), KQConnectionSettings::kCustomSchema);
    m_orderSuffix = new QLineEdit(this);
    named(m_orderSuffix, "1317");
    m_timeout = new QLineEdit(this);
    named(m_timeout, "1318");

    auto* top = new QGridLayout;
    top->addWidget(Label(QStringLiteral("Schema Mode"), this), 0, 0);
    top->addWidget(m_schemaMode, 0, 1);
    top->addWidget(Label(QStringLiteral("Order By suffix"), this), 1, 0);
    top->addWidget(m_orderSuffix, 1, 1);
    top->addWidget(Label(QStringLiteral("Timeout (in seconds)"), this), 2, 0);
    top->addWidget(m_timeout, 2, 1);
    top->setColumnStretch(1, 1);
    top->setVerticalSpacing(2);

    auto* custom = new QGroupBox(QStringLiteral("Custom Schemas"), this);
    m_defaultSchema = new QComboBox(custom);
    named(m_defaultSchema, "1313");
    // The size hint follows the minimum length of eight characters set below instead of the
    // longest schema name, so long names do not widen the page.
    m_defaultSchema->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_defaultSchema->setMinimumContentsLength(8);
    m_useDefault = new QRadioButton(QStringLiteral("Always Use Default"), custom);
    named(m_useDefault, "1320");
    m_askMe = new QRadioButton(QStringLiteral("Always Ask Me"), custom);
    named(m_askMe, "1321");
    m_wizard = new QPushButton(QStringLiteral("Custom Schema Wizard"), custom);
    named(m_wizard, "1319");
    m_wizard->setAutoDefault(false);
    m_schemaChoice = new QButtonGroup(this);
    m_schemaChoice->addButton(m_useDefault);
    m_schemaChoice->addButton(m_askMe);
    auto* customLayout = new QGridLayout(custom);
    customLayout->setVerticalSpacing(2);
    customLayout->setContentsMargins(6, 4, 6, 4);
    customLayout->addWidget(Label(QStringLiteral("Default Custom Schema"), custom), 0, 0);
    customLayout->addWidget(m_defaultSchema, 0, 1);
    customLayout->addWidget(m_useDefault, 1, 0);
    customLayout->addWidget(m_askMe, 1, 1);
    customLayout->addWidget(m_wizard, 2, 0, 1, 2, Qt::AlignLeft);
    customLayout->setColumnStretch(1, 1);

    auto* delimited = new QGroupBox(QStringLiteral("Delimited identifiers"), this);
    m_useDelimiters = new QCheckBox(QStringLiteral("Use delimited identifiers"), delimited);
    named(m_useDelimiters, "1362");
    m_dbDelimiters = new QRadioButton(QStringLiteral("Use database defined identifiers"), delimited);
    named(m_dbDelimiters, "1366");
    m_customDelimiters =
        new QRadioButton(QStringLiteral("Use custom defined identifiers :"), delimited);
    named(m_customDelimiters, "1367");
    m_delimiterChoice = new QButtonGroup(this);
    m_delimiterChoice->addButton(m_dbDelimiters);
    m_delimiterChoice->addButton(m_customDelimiters);
    m_startDelimiter = new QComboBox(delimited);
    named(m_startDelimiter, "1363");
    FillDelimiters(m_startDelimiter, kStartCodes);
    m_endDelimiter = new QComboBox(delimited);
    named(m_endDelimiter, "1364");
    FillDelimiters(m_endDelimiter, kEndCodes);
    // Wide enough for one character and the arrow, whatever the row leaves them.
    for (QComboBox* box : {m_startDelimiter, m_endDelimiter})
        box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("MM")) + 30);
    auto* characters = new QHBoxLayout;
    characters->addWidget(Label(QStringLiteral("starting delimiter:"), delimited));
    characters->addWidget(m_startDelimiter);
    characters->addSpacing(6);
    characters->addWidget(Label(QStringLiteral("ending delimiter:"), delimited));
    characters->addWidget(m_endDelimiter);
    characters->addStretch(1);
    auto* delimitedLayout = new QVBoxLayout(delimited);
    delimitedLayout->setSpacing(2);
    delimitedLayout->setContentsMargins(6, 4, 6, 4);
    delimitedLayout->addWidget(m_useDelimiters);
    delimitedLayout->addWidget(m_dbDelimiters);
    delimitedLayout->addWidget(m_customDelimiters);
    delimitedLayout->addLayout(characters);

    m_autoCondition = new QCheckBox(QStringLiteral("Auto Save/Load Conditions"), this);
    named(m_autoCondition, "1322");
    m_conditionFile = new QLineEdit(this);
    named(m_conditionFile, "1323");
    // The path is not typed; it comes from the loaded settings, the check box or the file chooser.
    // The field still matters, because Save() takes the path from it.
    m_conditionFile->setReadOnly(true);
    m_chooseFile = new QPushButton(QStringLiteral("..."), this);
    named(m_chooseFile, "1324");
    m_chooseFile->setAutoDefault(false);
    m_chooseFile->setFixedWidth(m_chooseFile->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
    auto* file = new QHBoxLayout;
    file->addWidget(m_autoCondition);
    file->addWidget(m_conditionFile, 1);
    file->addWidget(m_chooseFile);
    m_transactions = new QCheckBox(QStringLiteral("Use Transaction mode"), this);
    named(m_transactions, "1431");

    // m_commands is declared as a plain QTableWidget, and the casts to KQCommandTable elsewhere on
    // this page hold only because this object is created here.
    m_commands = new KQCommandTable(kRows, 1, this);
    named(m_commands, "1328");
    m_commands->setHorizontalHeaderLabels({QStringLiteral("Post Connection Operations")});
    m_commands->horizontalHeader()->setStretchLastSection(true);
    m_commands->verticalHeader()->hide();
    m_commands->setShowGrid(true);
    m_commands->setSelectionMode(QAbstractItemView::SingleSelection);
    m_commands->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Typing does not open an editor through the view; HandleCommandKey() does that for letters
    // and digits.
    m_commands->setEditTriggers(QAbstractItemView::DoubleClicked);
    // Tab moves on to the next control instead of walking through the rows.
    m_commands->setTabKeyNavigation(false);
    // The filter sees a key before the table does, so the page can replace the table's own
    // handling of arrows, Delete and typed characters.
    m_commands->installEventFilter(this);
    // A new table has no items in its cells. They are made before itemChanged is connected below,
    // so this raises no Changed signal.
    for (int row = 0; row < kRows; ++row)
        m_commands->setItem(row, 0, new QTableWidgetItem);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->addLayout(top);
    layout->addWidget(custom);
    layout->addWidget(delimited);
    layout->addLayout(file);
    layout->addWidget(m_transactions);
    layout->addWidget(m_commands, 1);

    // Control events (the user's only: the page's own filling is quiet).
    connect(m_schemaMode, qOverload<int>(&QComboBox::activated), this, [this] {
        // activated comes only from a choice by the user, not from setCurrentIndex(), so Init()
        // can select a mode without running this.
        m_settings.SetSchemaMode(m_schemaMode->currentData().toInt());
        UpdateSchemaControls();
        Touch();
    });
    connect(m_orderSuffix, &QLineEdit::textEdited, this, [this] { Touch(); });
    connect(m_timeout, &QLineEdit::textEdited, this, [this] { Touch(); });
    connect(m_defaultSchema, qOverload<int>(&QComboBox::activated), this, [this] { Touch(); });
    connect(m_useDefault, &QRadioButton::clicked, this, [this] {
        // The field's value is the reverse of what its name may suggest: 0 goes with "Always Use
        // Default" and 1 with "Always Ask Me".
        m_settings.autoLoadPersonalSchema = 0;
        Touch();
    });
    connect(m_askMe, &QRadioButton::clicked, this, [this] {
        m_settings.autoLoadPersonalSchema = 1;
        Touch();
    });
    connect(m_wizard, &QPushButton::clicked, this, [this] { OnRunWizard(); });
    connect(m_autoCondition, &QCheckBox::clicked, this, [this] { OnAutoConditionClicked(); });
    connect(m_chooseFile, &QPushButton::clicked, this, [this] { OnChooseFile(); });
    connect(m_useDelimiters, &QCheckBox::clicked, this, [this](bool on) {
        // The setting must be stored first, because UpdateDelimiterControls() reads m_settings and
        // not the check box. TakeDelimiters() then passes on the list codes and announces the
        // change.
        m_settings.useDelimiters = on ? 1 : 0;
        UpdateDelimiterControls();
        TakeDelimiters();
    });
    connect(m_dbDelimiters, &QRadioButton::clicked, this, [this] {
        m_settings.useDbDelimiters = 1;
        UpdateDelimiterControls();
        TakeDelimiters();
    });
    connect(m_customDelimiters, &QRadioButton::clicked, this, [this] {
        m_settings.useDbDelimiters = 0;
        UpdateDelimiterControls();
        TakeDelimiters();
    });
    connect(m_startDelimiter, qOverload<int>(&QComboBox::activated), this,
            [this] { TakeDelimiters(); });
    connect(m_endDelimiter, qOverload<int>(&QComboBox::activated), this,
            [this] { TakeDelimiters(); });
    connect(m_transactions, &QCheckBox::clicked, this, [this] {
        // The new state is taken from the stored value, not from the box: 1 becomes 0, and
        // anything else becomes 1. The box is then set to match, so the two cannot drift apart.
        m_settings.useDbTransaction = m_settings.useDbTransaction == 1 ? 0 : 1;
        m_transactions->setChecked(m_settings.useDbTransaction == 1);
        Touch();
    });
    // Unlike the signals above, itemChanged is also raised when the program sets a text, so this
    // handler has to check m_quiet.
    connect(m_commands, &QTableWidget::itemChanged, this, [this] {
        if (!m_quiet)
            Touch();
    });
}

void CConnectionSettingsPage::SetCustomSchemaWizard(KQCustomSchemaWizardRunner runner)
{
    // The runner may be set before or after Init(). The update below re-evaluates the wizard
    // button at once, and Init() does so again when the schema mode is loaded. An empty runner is
    // accepted and disables the button.
    m_runWizard = std::move(runner);
    UpdateSchemaControls();
}

void CConnectionSettingsPage::Init(const QString& dataSourceName, const KQWorkspace* workspace)
{
    // Held until the end of the fill, so that writing the command rows does not look like edits by
    // the user.
    m_quiet = true;
    m_workspace = workspace;
    m_settings.Load(dataSourceName);
    const KQConnectionSettings& s = m_settings;

    SelectDelimiter(m_startDelimiter, s.startDelimiter);
    SelectDelimiter(m_endDelimiter, s.endDelimiter);
    // value() gives an empty string past the end of the list, so a shorter list blanks the
    // remaining rows: with three stored commands, rows 3 to 9 are cleared.
    for (int row = 0; row < kRows; ++row)
        SetRowText(row, s.commands.value(row));
    // A mode that is not in the list gives -1 and leaves the box unselected.
    m_schemaMode->setCurrentIndex(m_schemaMode->findData(s.SchemaMode()));
    m_timeout->setText(QString::number(s.timeout));
    m_orderSuffix->setText(s.orderSuffix);
    LoadCustomSchemas();
    m_autoCondition->setChecked(s.autoCondition == 1);
    m_chooseFile->setEnabled(s.autoCondition == 1);
    // In an exclusive group the checked button ignores setChecked(false). Going from "ask" to
    // "default", this call does nothing and the next one, checking the other button, clears this
    // one. So both calls are needed.
    m_askMe->setChecked(s.autoLoadPersonalSchema == 1);
    m_useDefault->setChecked(s.autoLoadPersonalSchema != 1);
    m_conditionFile->setText(s.conditionFile);
    // For the two delimiter flags every value but 0 counts as on, whereas the condition, ask and
    // transaction settings count as on only when they are 1.
    m_useDelimiters->setChecked(s.useDelimiters != 0);
    m_dbDelimiters->setChecked(s.useDbDelimiters != 0);
    m_customDelimiters->setChecked(s.useDbDelimiters == 0);
    m_transactions->setChecked(s.useDbTransaction == 1);
    // Both updates come after the fill, because the first reads the schema mode from its combo
    // box.
    UpdateSchemaControls();
    UpdateDelimiterControls();
    m_quiet = false;
}

void CConnectionSettingsPage::LoadCustomSchemas()
{
    // The earlier state is put back at the end instead of false. Init() calls this in the middle
    // of its own quiet fill, which would otherwise end too early; OnRunWizard() calls it when the
    // page is not quiet.
    const bool wasQuiet = m_quiet;
    m_quiet = true;
    m_defaultSchema->clear();
    // A copy is sorted, so the list in m_settings keeps its own order.
    QStringList names = m_settings.personalSchemas;
    // Case is ignored, giving alpha, Beta, gamma; the plain string order would put Beta first.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    m_defaultSchema->addItems(names);
    const QString chosen = m_settings.defaultPersonalSchema;
    // The empty name is handled apart because every item starts with an empty string, so the
    // search would pick the first schema. The search ignores case and accepts a prefix. As the
    // list is sorted, a full match comes before longer names: HR finds HR ahead of HR_TEST.
    // Without a match nothing is selected.
    m_defaultSchema->setCurrentIndex(
        chosen.isEmpty() ? -1 : m_defaultSchema->findText(chosen, Qt::MatchStartsWith));
    m_quiet = wasQuiet;
}

void CConnectionSettingsPage::UpdateSchemaControls()
{
    const bool custom = m_schemaMode->currentData().toInt() == KQConnectionSettings::kCustomSchema;
    // The wizard needs both the custom mode and a runner; the other three controls need only the
    // mode.
    m_wizard->setEnabled(custom && static_cast<bool>(m_runWizard));
    m_askMe->setEnabled(custom);
    m_useDefault->setEnabled(custom);
    m_defaultSchema->setEnabled(custom);
}

void CConnectionSettingsPage::UpdateDelimiterControls()
{
    // This works from m_settings, so a caller that changes a flag has to store it there before
    // calling.
    const bool use = m_settings.useDelimiters != 0;
    m_useDelimiters->setChecked(use);
    m_dbDelimiters->setEnabled(use);
    m_customDelimiters->setEnabled(use);
    // The character lists can be used only when delimiters are on and the custom ones are chosen.
    // Disabled controls keep their selection, so it is still there when they are enabled again.
    const bool lists = use && m_settings.useDbDelimiters == 0;
    m_startDelimiter->setEnabled(lists);
    m_endDelimiter->setEnabled(lists);
}

void CConnectionSettingsPage::TakeDelimiters()
{
    // Both codes are passed on together, whichever control was used.
    m_settings.SetDelimiters(SelectedCode(m_startDelimiter), SelectedCode(m_endDelimiter));
    Touch();
}

void CConnectionSettingsPage::OnAutoConditionClicked()
{
    const bool on = m_autoCondition->isChecked();
    m_chooseFile->setEnabled(on);
    // Unticking empties only the field; m_settings.conditionFile keeps its value until Save()
    // copies the empty text over it.
    m_conditionFile->setText(on ? m_settings.ConditionFileWhenChecked(m_workspace) : QString());
    Touch();
}

void CConnectionSettingsPage::OnChooseFile()
{
    // The chooser starts from the default path for this data source, not from the path now in the
    // field.
    const QString initial =
        KQDefaultConditionFilePath(m_workspace, m_settings.DataSourceName());
    const QString chosen = KQGetOpenFileName(this, QString(), initial,
                                             QStringLiteral("Condition's Files (*.cst)"));
    // An empty result means no file was chosen; the field stays as it is and no change is
    // announced.
    if (chosen.isEmpty())
        return;
    m_conditionFile->setText(chosen);
    Touch();
}

void CConnectionSettingsPage::OnRunWizard()
{
    // Calling an empty std::function would throw, so this check stands even though the button is
    // disabled without a runner.
    if (!m_runWizard)
        return;
    m_runWizard(window(), m_settings.DataSourceName());
    // The wizard may have added or removed custom schemas.
    KQConnectionSettings fresh;
    // The stored values are read into a separate object because loading into m_settings would
    // overwrite edits not yet saved, such as a new schema mode. Only the two schema fields are
    // taken over, so a default schema picked but not yet saved gives way to the stored one.
    fresh.Load(m_settings.DataSourceName());
    m_settings.personalSchemas = fresh.personalSchemas;
    m_settings.defaultPersonalSchema = fresh.defaultPersonalSchema;
    LoadCustomSchemas();
}

void CConnectionSettingsPage::SetRowText(int row, const QString& text)
{
    // As in LoadCustomSchemas(), the earlier state is restored, since Init() calls this for each
    // row while it is quiet itself.
    const bool wasQuiet = m_quiet;
    m_quiet = true;
    QTableWidgetItem* item = m_commands->item(row, 0);
    if (!item) {
        item = new QTableWidgetItem;
        m_commands->setItem(row, 0, item);
    }
    item->setText(text);
    m_quiet = wasQuiet;
}

void CConnectionSettingsPage::Touch()
{
    if (!m_quiet)
        emit Changed();
}

bool CConnectionSettingsPage::Save()
{
    // An open row editor is closed first, keeping its text.
    static_cast<KQCommandTable*>(m_commands)->CommitOpenEditor();
    // The field accepts any text, so the conversion to a number is left to the parser. Schema
    // mode, the ask-or-default choice, delimiters and transaction mode are not collected here, as
    // their handlers have already put them into m_settings.
    m_settings.timeout = KQParseSettingInt(m_timeout->text());
    m_settings.orderSuffix = m_orderSuffix->text();
    // With nothing selected the current text is empty, and the default schema is set to empty.
    m_settings.defaultPersonalSchema = m_defaultSchema->currentText();
    m_settings.autoCondition = m_autoCondition->isChecked() ? 1 : 0;
    m_settings.conditionFile = m_conditionFile->text();
    // The list gets one entry for each row, blanks included, so a command keeps its position:
    // texts in rows 0 and 2 give text, empty, text and seven more empties.
    QStringList rows;
    for (int row = 0; row < kRows; ++row) {
        const QTableWidgetItem* item = m_commands->item(row, 0);
        rows.append(item ? item->text() : QString());
    }
    m_settings.commands = rows;
    return m_settings.Save();
}

// ---------------------------------------------------------------------- the command rows

bool CConnectionSettingsPage::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses on the table itself are taken over; a true result stops the table from
    // seeing the key.
    if (watched == m_commands && event->type() == QEvent::KeyPress)
        return HandleCommandKey(static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

bool CConnectionSettingsPage::HandleCommandKey(QKeyEvent* event)
{
    // A key that an open editor leaves unhandled can climb to the table; returning false keeps the
    // row commands below from acting on it.
    if (static_cast<KQCommandTable*>(m_commands)->Editing())
        return false;
    const int row = m_commands->currentRow();
    const int key = event->key();
    // Shift is left out of the mask on purpose of the test below, so a capital letter still counts
    // as plain typing while Ctrl, Alt and Meta combinations do not.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // The selection wraps round. Up from row 0 gives (0 + 9) % 10 = 9, and Down from row 9
        // gives (9 + 1) % 10 = 0. Adding 9 instead of subtracting 1 keeps the remainder from going
        // negative. Without a current row either key goes to row 0.
        const int next = row < 0 ? 0 : (row + (key == Qt::Key_Up ? kRows - 1 : 1)) % kRows;
        m_commands->setCurrentCell(next, 0);
        return true;
    }
    case Qt::Key_Delete:
        // Without a selected row the key is swallowed and nothing changes.
        if (row < 0 || m_commands->selectedItems().isEmpty())
            return true;
        m_quiet = true;
        // Removing a row moves the later ones up, and the insert then appends a blank row, so the
        // count stays at ten as the wrap-around and Save() expect. Deleting row 3 turns rows 4 to
        // 9 into 3 to 8 and leaves row 9 new.
        m_commands->removeRow(row);
        m_commands->insertRow(kRows - 1);
        // insertRow() creates no item, so the new cell is given one like the others.
        m_commands->setItem(kRows - 1, 0, new QTableWidgetItem);
        m_quiet = false;
        // The same position is selected again, now holding the command that followed the deleted
        // one.
        m_commands->setCurrentCell(std::min(row, kRows - 1), 0);
        return true;
    default:
        break;
    }
    // The key code is the same for small and capital letters; which one was typed comes from the
    // event's text.
    const bool letterOrDigit =
        (key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z);
    // Anything else goes back to the table, including typing when there is no current row to
    // receive it.
    if (!letterOrDigit || mods != Qt::NoModifier || row < 0 || event->text().isEmpty())
        return false;
    // The row becomes the character as typed, edited with the caret after it.
    SetRowText(row, event->text());
    QTableWidgetItem* item = m_commands->item(row, 0);
    // editItem() opens the editor regardless of the edit triggers, which allow only a double
    // click.
    m_commands->editItem(item);
    if (auto* editor = m_commands->viewport()->findChild<QLineEdit*>()) {
        // The view selects the whole text of a new line editor, so without this the second typed
        // character would replace the first.
        editor->deselect();
        editor->end(false);
    }
    return true;
}

void CConnectionSettingsPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter closes an open row editor (keeping its text) and goes no further: never to
        // the dialog's buttons.
        static_cast<KQCommandTable*>(m_commands)->CommitOpenEditor();
        event->accept();
        return;
    }
    // Other keys are passed up to the parent, so Escape still reaches the dialog and cancels it.
    QWidget::keyPressEvent(event);
}
