// The migration dialogs: options, direction and the wizard.

#include "sync/ui/migrationdlgs.h"

#include "controls/engravedmark.h"
#include "controls/recordlistctrl.h"
#include "controls/staticlink.h"
#include "core/documents/startfolder.h"
#include "core/settings/settings.h"
#include "core/settings/settingsstore.h"
#include "platform/writefailure.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/tree/treetableinfo.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "sync/migration/migration.h"
#include "sync/ui/autocopydlg.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// The section that the options dialog writes its four values to. The report settings of the wizard
// live under kViewOptions instead.
const QString kSection = QStringLiteral("ExportProperties");
const QString kViewOptions = QStringLiteral("ViewOptions");
const QString kExportReport = QStringLiteral("Export report");
const QString kExportReportFile = QStringLiteral("Export report file");
const QString kWizardCaption = QStringLiteral("Migration Wizard");

// Gives a control its numeric id as object name, which is what CMigrationWizardDlg::Control
// searches for. Returning the widget with its own type lets creation, naming and assignment stand
// in one expression.
template <typename W>
W* Named(W* w, int id)
{
    w->setObjectName(QString::number(id));
    return w;
}

// Ties a check box to the settings key it shows and stores. The position in kOptionBoxes is also
// the position in m_boxes, so the constructor, Box, OnDefault and accept can walk both with one
// index.
struct OptionBox
{
    int id;
    const char* text;
    const char* key;
};
// The order here is the order on screen. The loops below count to a literal 4, so a further entry
// needs those loops and m_boxes changed with it.
const OptionBox kOptionBoxes[4] = {
    {1233, "Migrate primary keys ", KQ_MIGRATION_PRIMARY_KEY},
    {1234, "Migrate indexes ", KQ_MIGRATION_INDEXES},
    {1256, "Migrate foreign keys", KQ_MIGRATION_FOREIGN_KEYS},
    {1235, "Consider Unicode as Binary data", KQ_MIGRATION_UNICODE_BINDING},
};

} // namespace

// ---------------------------------------------------------------------------- options

CMigrationOptionsDlg::CMigrationOptionsDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Migration Options"));
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < 4; ++i) {
        m_boxes[i] = Named(new QCheckBox(L(kOptionBoxes[i].text), this), kOptionBoxes[i].id);
        // Only a value above zero ticks the box; zero or a negative answer leaves it empty.
        m_boxes[i]->setChecked(KQMigrationOption(kOptionBoxes[i].key) > 0);
        layout->addWidget(m_boxes[i]);
    }
    auto* buttons = new QHBoxLayout;
    m_default = Named(new QPushButton(QStringLiteral("Default"), this), 1232);
    auto* ok = Named(new QPushButton(QStringLiteral("OK"), this), 1230);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), 1231);
    ok->setDefault(true);
    buttons->addWidget(m_default);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_default, &QPushButton::clicked, this, &CMigrationOptionsDlg::OnDefault);
    connect(ok, &QPushButton::clicked, this, &CMigrationOptionsDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CMigrationOptionsDlg::reject);
}

// Finds the box by its id in kOptionBoxes and answers null for an id that is not in the table.
QCheckBox* CMigrationOptionsDlg::Box(int id) const
{
    for (int i = 0; i < 4; ++i)
        if (kOptionBoxes[i].id == id)
            return m_boxes[i];
    return nullptr;
}

// Changes the boxes only. Nothing is stored until OK, so Cancel after Default still leaves the
// saved options as they were.
void CMigrationOptionsDlg::OnDefault()
{
    for (int i = 0; i < 4; ++i)
        m_boxes[i]->setChecked(KQMigrationOptionDefault(kOptionBoxes[i].key) > 0);
}

void CMigrationOptionsDlg::accept()
{
    // The four values are stored together or not at all.
    KQSettingsStore store(KQ_SCOPE_APPLICATION);
    KQSettingsFailureToldHere told;   // said below in the dialog's own words
    // The first value that cannot be set ends the batch function with false, and the remaining
    // ones are not tried.
    const bool saved = store.WriteBatch([&] {
        for (int i = 0; i < 4; ++i)
            if (!store.SetInt(kSection, QString::fromLatin1(kOptionBoxes[i].key),
                              m_boxes[i]->isChecked() ? 1 : 0))
                return false;
        return true;
    });
    if (!saved)
        KQMessageBox(this, windowTitle(),
                     QStringLiteral("The migration options could not be saved."), 0,
                     kq::MB_OK | kq::MB_ICONEXCLAMATION);
    // The dialog closes with the same code after a successful and a failed save;
    // KQRunMigrationOptions does not look at it.
    done(0);
}

void KQRunMigrationOptions(QWidget* parent)
{
    CMigrationOptionsDlg dialog(parent);
    dialog.exec();
}

// ---------------------------------------------------------------------------- direction

CMigrationDirectionDlg::CMigrationDirectionDlg(QWidget* parent) : QDialog(parent)
{
    // The constructor builds only the fixed parts, and this title is provisional. Everything that
    // depends on m_left, m_right, m_kind and m_imageList is filled in by Init on the first show,
    // so these fields have to be set between construction and showing.
    setWindowTitle(QStringLiteral("Migration"));
    m_title = Named(new QLabel(this), 1114);
    m_toLeft = Named(new QRadioButton(QStringLiteral("<--"), this), 1334);
    m_toRight = Named(new QRadioButton(QStringLiteral("-->"), this), 1333);
    // The index carries the meaning: 0 and 1 are the data source names of the left and right side,
    // 2 and 3 the objects below them. Init therefore addresses side i as labels i and 2 + i, and
    // Label relies on the ids being consecutive.
    const int ids[4] = {1341, 1342, 1343, 1344};
    for (int i = 0; i < 4; ++i) {
        m_labels[i] = Named(new CStaticLink(this), ids[i]);
        m_labels[i]->notify = true;
        m_labels[i]->underline = false;
        m_labels[i]->ellipsis = true;
        m_labels[i]->ellipsisFlags = kq::DT_END_ELLIPSIS;
        m_labels[i]->transparentText = true;
        m_labels[i]->SetLinkColor(0);
        m_labels[i]->setMinimumWidth(60);
    }
    m_ok = Named(new QPushButton(QStringLiteral("OK"), this), 1335);
    m_cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), 1336);
    m_options = Named(new QPushButton(QStringLiteral("Migrations Options..."), this), 1372);

    auto* left = Named(new QGroupBox(this), 1337);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->addWidget(m_labels[0]);
    leftLayout->addWidget(m_labels[2]);
    leftLayout->addStretch(1);
    auto* right = Named(new QGroupBox(this), 1338);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->addWidget(m_labels[1]);
    rightLayout->addWidget(m_labels[3]);
    rightLayout->addStretch(1);
    auto* radios = new QVBoxLayout;
    radios->addWidget(m_toLeft);
    radios->addStretch(1);
    radios->addWidget(m_toRight);

    auto* middle = new QHBoxLayout;
    middle->addWidget(left, 1);
    middle->addLayout(radios);
    middle->addWidget(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_options);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
    resize(480, 200);

    connect(m_ok, &QPushButton::clicked, this, &CMigrationDirectionDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CMigrationDirectionDlg::reject);
    // The options are saved by their own dialog, so cancelling the direction afterwards does not
    // take them back.
    connect(m_options, &QPushButton::clicked, this, [this] { KQRunMigrationOptions(this); });
    // Init disables OK when it cannot preselect a direction; the user's click on a radio is what
    // enables it again. The signal is clicked, which setChecked does not emit.
    for (QRadioButton* radio : {m_toLeft, m_toRight})
        connect(radio, &QRadioButton::clicked, this, [this] { m_ok->setEnabled(true); });
}

// Maps the consecutive ids to the array: 1343 gives index 2, the object on the left. Any other id
// gives null.
CStaticLink* CMigrationDirectionDlg::Label(int id) const
{
    return id >= 1341 && id <= 1344 ? m_labels[id - 1341] : nullptr;
}

void CMigrationDirectionDlg::showEvent(QShowEvent* event)
{
    // A dialog can be shown more than once. Only the first show fills it, so a later one does not
    // reset the user's choice. Init runs ahead of the base handler so that texts and width are in
    // place by then.
    if (!m_initialised)
        Init();
    QDialog::showEvent(event);
}

void CMigrationDirectionDlg::Init()
{
    m_initialised = true;
    m_title->setText(QStringLiteral("Please select the required direction."));
    // Qt does not let the checked button of an auto-exclusive set be unchecked, so the flag is off
    // while the left radio is cleared. It goes back on so that choosing one radio releases the
    // other.
    m_toLeft->setAutoExclusive(false);
    m_toLeft->setChecked(false);
    m_toRight->setChecked(false);
    m_toLeft->setAutoExclusive(true);
    // A side that was not set counts as KQ_OBJ_NONE and is still passed to
    // KQAllowedMigrationDirections below, which decides what is possible.
    const int leftKind = m_left ? m_left->GetKind() : KQ_OBJ_NONE;
    const int rightKind = m_right ? m_right->GetKind() : KQ_OBJ_NONE;
    // The labels are filled only when both sides have a table and a connection. Otherwise they
    // keep their initial state, while title, width and directions are still worked out.
    if (m_left && m_right && m_left->m_connection && m_right->m_connection) {
        // Gives the text for one side and, through the pointer, the image index that goes with it.
        // A folder of tables, views or procedures is shown by a fixed word, a single object by its
        // name. A kind not listed shows its name with image 41, the one used for the data source.
        const auto objectText = [](const KQTableInfo* t, int* image) {
            switch (t->GetKind()) {
            case KQ_OBJ_TABLE:
                *image = 9;
                return t->m_name;
            case KQ_OBJ_VIEW:
                *image = 33;
                return t->m_name;
            case KQ_OBJ_PROCEDURE:
                *image = 46;
                return t->m_name;
            case KQ_OBJ_TABLES:
                *image = 7;
                return QStringLiteral("Tables");
            case KQ_OBJ_VIEWS:
                *image = 33;
                return QStringLiteral("Views");
            case KQ_OBJ_PROCEDURES:
                *image = 44;
                return QStringLiteral("Stored Procedures");
            default:
                *image = 41;
                return t->m_name;
            }
        };
        const KQTableInfo* sides[2] = {m_left, m_right};
        for (int i = 0; i < 2; ++i) {
            CStaticLink* dsn = m_labels[i];
            CStaticLink* object = m_labels[2 + i];
            dsn->imageList = m_imageList;
            // Without an image list the index is -1, here and for the object label, so no label
            // refers to an image that is not there.
            dsn->imageIndex = m_imageList ? 41 : -1;
            dsn->SetLinkText(sides[i]->m_connection->m_dataSourceName);
            int image = 41;
            const QString text = objectText(sides[i], &image);
            object->imageList = m_imageList;
            object->imageIndex = m_imageList ? image : -1;
            object->SetLinkText(text);
        }
    }
    setWindowTitle(KQMigrationDirectionTitle(m_kind));
    // Wide enough for the names within the screen; a longer one ends in "..." and shows whole
    // as its tooltip.
    if (QLayout* box = layout()) {
        // Every layout asks again for the room the names take now.
        box->invalidate();
        box->activate();
        // The window only ever grows here, and only in width. With names that ask for 1500 pixels
        // on a screen with 1920 available, the limit is 1920 * 2 / 3 = 1280, so the dialog becomes
        // 1280 wide. If the names need less than the current width, the size stays.
        int wanted = box->sizeHint().width();
        if (const QScreen* shown = screen())
            wanted = std::min(wanted, shown->availableGeometry().width() * 2 / 3);
        if (wanted > width())
            resize(wanted, height());
    }
    // Exactly one allowed direction is preselected and OK stays enabled. If both are allowed, the
    // user has to choose, and the click enables OK. If neither is allowed, both radios are
    // disabled too, so OK cannot be enabled and only cancelling is left.
    const KQMigrationDirections d = KQAllowedMigrationDirections(m_kind, leftKind, rightKind);
    m_toLeft->setEnabled(d.toLeft);
    m_toRight->setEnabled(d.toRight);
    if (d.toLeft && !d.toRight)
        m_toLeft->setChecked(true);
    else if (d.toRight && !d.toLeft)
        m_toRight->setChecked(true);
    else
        m_ok->setEnabled(false);
}

// Records the choice as 1 for left, 2 for right and 0 for none. The dialog closes with IDOK in all
// three cases, so the caller has to look at m_direction as well as at the result code.
void CMigrationDirectionDlg::accept()
{
    // Only a direction its radio allowed.
    if (m_toLeft->isChecked() && m_toLeft->isEnabled())
        m_direction = 1;
    else if (m_toRight->isChecked() && m_toRight->isEnabled())
        m_direction = 2;
    else
        m_direction = 0;
    done(kq::IDOK);
}

// Qt brings Escape and closing the window here too, so every way of cancelling leaves m_direction
// at 0.
void CMigrationDirectionDlg::reject()
{
    m_direction = 0;
    done(kq::IDCANCEL);
}

void CMigrationDirectionDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    KQPaintMarkedBackground(painter, rect(), font(), palette());
}

// ---------------------------------------------------------------------------- wizard

namespace {

// Turns left presses in the wizard's list into OnClickList calls with row and column. It is
// installed on the list's viewport and owned by the list, so it is destroyed with it.
class ListClicks : public QObject
{
public:
    ListClicks(CMigrationWizardDlg* wizard, CRecordListCtrl* list)
        : QObject(list), m_wizard(wizard), m_list(list)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Everything but a left press goes on to the list unchanged. That includes the second
        // press of a double click, which Qt sends as a different event type.
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // The filter sits on the viewport, so the position is already in the coordinates that
        // rowAt and columnAt expect.
        const QPoint at = mouse->position().toPoint();
        // Below the last row this is -1: the selection then stays as it is, and OnClickList
        // ignores the call.
        const int row = m_list->rowAt(at.y());
        if (row >= 0)
            m_list->selectRow(row);
        m_wizard->OnClickList(row, m_list->columnAt(at.x()));
        // The press is consumed and the list does not see it, which is why the row had to be
        // selected by hand above.
        return true;
    }

private:
    CMigrationWizardDlg* m_wizard;
    CRecordListCtrl* m_list;
};

// Row data of a failed migration. A row that has not run in this run, or that succeeded, carries
// 0.
constexpr KQRowMark kErrorMark = 111000;

} // namespace

CMigrationWizardDlg::CMigrationWizardDlg(const KQMigrationWizardInput& input, QWidget* parent)
    : QDialog(parent), m_input(input)
{
    // m_input is the wizard's own copy, because MigrateTable adds newly made tables to its target
    // choices.
    setWindowTitle(kWizardCaption);
    m_list = Named(new CRecordListCtrl(this), 1180);
    m_list->SetCheckBoxes(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->SetGridLines(true);
    m_list->viewport()->installEventFilter(new ListClicks(this, m_list));
    // The column numbers are used as literals throughout the wizard: 0 check box, 1 source, 2
    // target, 3 operation, 4 result. Moving a column means changing OnClickList, OnSelectAll,
    // NothingToRun, OnStart and MigrateProcedures as well.
    m_list->InsertColumn(0, QString(), Qt::AlignHCenter, 22);
    m_list->InsertColumn(1, QStringLiteral("Source object"), Qt::AlignLeft, 150);
    m_list->InsertColumn(2, QStringLiteral("Target object"), Qt::AlignLeft, 150);
    m_list->InsertColumn(3, QStringLiteral("Operation"), Qt::AlignLeft, 130);
    // The result takes the rest of the width: it names what the job changed or why it failed
    // (whole under the list).
    m_list->InsertColumn(4, QStringLiteral("Result"), Qt::AlignLeft, 120);
    m_list->horizontalHeader()->setStretchLastSection(true);
    for (const KQMigrationWizardInput::Row& r : m_input.rows) {
        const int row = m_list->InsertItem(m_list->GetItemCount(), QString());
        m_list->SetItemText(row, 1, r.source);
        m_list->SetItemText(row, 2, r.target);
        m_list->SetItemText(row, 3, r.operation);
        m_list->SetCheck(row, r.checked);
    }

    // What the selected row's job changed or could not carry, whole.
    m_outcome = new QLabel(this);
    m_outcome->setObjectName(QStringLiteral("outcome"));
    m_outcome->setWordWrap(true);
    m_outcome->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_outcome->setTextFormat(Qt::PlainText);
    // Room for an outcome of a few sentences (what a job changed or left out), whole.
    m_outcome->setMinimumHeight(m_outcome->fontMetrics().lineSpacing() * 3);
    m_outcome->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Selecting a row that has no stored outcome empties the text, since RowOutcome then returns
    // an empty string.
    connect(m_list, &CRecordListCtrl::currentRowChanged, this,
            [this](int, int row) { m_outcome->setText(RowOutcome(row)); });

    m_selectAll = Named(new QCheckBox(QStringLiteral("Select/Unselect All"), this), 1162);
    m_stepByStep = Named(new QCheckBox(QStringLiteral("Step by step"), this), 1164);
    m_clearTarget =
        Named(new QCheckBox(QStringLiteral("Clear target table before copying"), this), 1165);
    m_reportGroup = Named(new QGroupBox(QStringLiteral("Report file"), this), 1176);
    m_enable = Named(new QCheckBox(QStringLiteral("Enable"), this), 1169);
    m_reportFile = Named(new QLineEdit(this), 1170);
    m_browse = Named(new QPushButton(QStringLiteral("Browse"), this), 1171);
    m_showReport = Named(new QPushButton(QStringLiteral("Show Report"), this), 1172);
    m_start = Named(new QPushButton(QStringLiteral("Start"), this), 1166);
    m_continue = Named(new QPushButton(QStringLiteral("Continue"), this), 1175);
    m_cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), 1174);
    m_close = Named(new QPushButton(QStringLiteral("Close"), this), 1168);

    auto* checks = new QHBoxLayout;
    checks->addWidget(m_selectAll);
    checks->addWidget(m_stepByStep);
    checks->addWidget(m_clearTarget);
    checks->addStretch(1);
    auto* report = new QHBoxLayout(m_reportGroup);
    report->addWidget(m_reportFile, 1);
    report->addWidget(m_browse);
    report->addWidget(m_showReport);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_start);
    buttons->addWidget(m_continue);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_outcome);
    layout->addLayout(checks);
    // The Enable box stands outside the group it controls. Inside, it would be disabled together
    // with the group and could not be ticked again.
    layout->addWidget(m_enable);
    layout->addWidget(m_reportGroup);
    layout->addLayout(buttons);
    resize(620, 420);

    // The opening state: the report as last chosen, no step mode, nothing cleared.
    m_enable->setChecked(KQGetSettingInt(kViewOptions, kExportReport, 0, 1) != 0);
    m_reportFile->setText(KQGetSettingString(kViewOptions, kExportReportFile, QString(), 1));
    const bool on = m_enable->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{m_reportGroup, m_reportFile, m_browse,
                                                      m_showReport})
        w->setEnabled(on);
    // Called after the buttons exist, as it hides Continue and Cancel and enables Start.
    SetStepMode(0);

    // The check boxes are connected by clicked, which setChecked does not emit. Otherwise the
    // reset of m_selectAll at the end of OnStart would run OnSelectAll and clear the checks of the
    // rows still waiting after a pause.
    connect(m_selectAll, &QCheckBox::clicked, this, &CMigrationWizardDlg::OnSelectAll);
    connect(m_enable, &QCheckBox::clicked, this, &CMigrationWizardDlg::OnEnableReport);
    connect(m_browse, &QPushButton::clicked, this, &CMigrationWizardDlg::OnBrowse);
    connect(m_showReport, &QPushButton::clicked, this, &CMigrationWizardDlg::OnShowReport);
    connect(m_start, &QPushButton::clicked, this, &CMigrationWizardDlg::OnStart);
    connect(m_continue, &QPushButton::clicked, this, &CMigrationWizardDlg::OnContinue);
    connect(m_cancel, &QPushButton::clicked, this, &CMigrationWizardDlg::OnCancel);
    connect(m_close, &QPushButton::clicked, this, [this] { done(kq::IDOK); });
}

CMigrationWizardDlg::~CMigrationWizardDlg() = default;

// Searches the children by the object name that Named gave them: 1166 finds the Start button. An
// unknown id gives null.
QWidget* CMigrationWizardDlg::Control(int id) const
{
    return findChild<QWidget*>(QString::number(id));
}

// Mode 0 means that no run is paused: Start is available, Continue and Cancel are hidden. Any
// other mode is a step-by-step run under way; Start is then disabled so that a new run cannot
// begin in the middle of it.
void CMigrationWizardDlg::SetStepMode(int mode)
{
    m_stepMode = mode;
    m_continue->setVisible(mode != 0);
    m_cancel->setVisible(mode != 0);
    m_start->setEnabled(mode == 0);
}

// Tells whether a checked row exists at the given row or below it. With five rows and only row 3
// checked, asking from 2 gives 1 and asking from 4 gives 0. A null list or a row outside the list
// gives 0, so OnStart may ask past the end.
int CMigrationWizardDlg::HasCheckedRowFrom(const CRecordListCtrl* list, int row)
{
    if (!list || row < 0 || row >= list->GetRowCount())
        return 0;
    for (int r = row; r < list->GetRowCount(); ++r)
        if (list->GetCheck(r))
            return 1;
    return 0;
}

// Acts on a click by column: the first toggles the check, the next three open a choice in the
// cell, and the result column does nothing.
void CMigrationWizardDlg::OnClickList(int row, int column)
{
    if (row < 0 || row >= m_list->GetRowCount())
        return;
    if (column == 0) {
        m_list->SetCheck(row, m_list->GetCheck(row) == 0);
        m_list->viewport()->update();
    } else if (column == 1) {
        m_list->ShowCellCombo(row, column, &m_input.sourceChoices);
    } else if (column == 2) {
        // An existing table of the target, or the name of a new one.
        m_list->ShowCellCombo(row, column, &m_input.targetChoices, true);
    } else if (column == 3 && m_input.target && m_input.target->GetKind() != KQ_OBJ_VIEWS) {
        // Also with a target chosen: data goes into an existing table only with an operation.
        m_list->ShowCellCombo(row, column, &m_input.operations);
    }
}

void CMigrationWizardDlg::OnSelectAll()
{
    const bool on = m_selectAll->isChecked();
    // Rows without a source object stay unchecked even when everything is selected, because
    // OnStart has nothing to migrate for them. Unticking the box clears every row.
    for (int row = 0; row < m_list->GetRowCount(); ++row)
        m_list->SetCheck(row, on && !m_list->GetItemText(row, 1).isEmpty());
    m_list->viewport()->update();
}

void CMigrationWizardDlg::OnEnableReport()
{
    // The choice is stored at once, not when a run starts, so it is there the next time the wizard
    // opens even if nothing was migrated.
    const bool on = m_enable->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{m_reportGroup, m_reportFile, m_browse,
                                                      m_showReport})
        w->setEnabled(on);
    KQSetSettingInt(kViewOptions, kExportReport, on ? 1 : 0);
}

void CMigrationWizardDlg::OnBrowse()
{
    QString chosen = KQGetSaveFileName(this, QString(),
                                       KQGetSettingString(kViewOptions, kExportReportFile,
                                                          QString(), 0),
                                       QStringLiteral("HTML Files (*.htm);;All Files (*.*)"));
    // An empty answer means that no file was chosen, and the field keeps its text.
    if (chosen.isEmpty())
        return;
    // A name without the ending gets it added: "report" becomes "report.html". The comparison
    // ignores case, so "REPORT.HTML" stays as it is.
    if (!chosen.endsWith(QLatin1String(".html"), Qt::CaseInsensitive))
        chosen += QStringLiteral(".html");
    m_reportFile->setText(chosen);
}

void CMigrationWizardDlg::OnShowReport()
{
    // A run whose report could not be written shows no older run's report as its own.
    if (m_reportFailed)
        return;
    // The name comes from the settings, not from the field, so a name that was only typed or
    // browsed to is not what opens here. If none is stored, nothing happens.
    const QString file = KQGetSettingString(kViewOptions, kExportReportFile, QString(), 0);
    if (!file.isEmpty())
        KQOpenUrl(QUrl::fromLocalFile(file));
}

// Leaves the paused run without undoing the rows already migrated. The rows still checked stay
// checked, and the next Start treats them as a new run.
void CMigrationWizardDlg::OnCancel()
{
    SetStepMode(0);
}

// An empty name tells the jobs to write no report. This is the case when the report is switched
// off and also when its head could not be written at the start of the run.
QString CMigrationWizardDlg::RunReportFile() const
{
    return m_enable->isChecked() && !m_reportFailed ? m_reportFile->text() : QString();
}

// Returns the message that keeps a run from starting, or an empty string when it may start. One
// checked row without an operation is enough to hold back the whole run: with "orders" set to copy
// data and "items" without an operation, the message names "items" and "orders" is not migrated
// either. Rows without a source object do not count, and stored procedures need no operation.
QString CMigrationWizardDlg::NothingToRun() const
{
    const bool procedures = m_input.target && m_input.target->GetKind() == KQ_OBJ_PROCEDURES;
    bool checked = false;
    QStringList withoutOperation;
    for (int row = 0; row < m_list->GetRowCount(); ++row) {
        const QString source = m_list->GetItemText(row, 1);
        if (!m_list->GetCheck(row) || source.isEmpty())
            continue;
        checked = true;
        if (!procedures && KQMigrationOperationKind(m_list->GetItemText(row, 3)) == 0)
            withoutOperation << source;
    }
    if (!checked)
        return procedures ? QStringLiteral("Nothing to migrate: check the stored procedures to "
                                           "migrate.")
                          : QStringLiteral("Nothing to migrate: check the tables to migrate and "
                                           "choose each one's operation.");
    if (!withoutOperation.isEmpty())
        return QStringLiteral("Nothing was migrated. Choose the operation (%1, %2 or %3) of: %4.")
            .arg(KQMigrationOperationText(KQ_AUTOCOPY_MIGRATE_STRUCTURE),
                 KQMigrationOperationText(KQ_AUTOCOPY_MIGRATE_DATA),
                 KQMigrationOperationText(KQ_AUTOCOPY_MIGRATE_TABLE),
                 withoutOperation.join(QStringLiteral(", ")));
    return QString();
}

void CMigrationWizardDlg::OnStart()
{
    // Mode 0 marks a fresh run: the check, the clearing of old results and the report head belong
    // to it alone. When the method is entered again during a paused run this block is skipped, so
    // the results so far stay and the report is not begun anew.
    if (m_stepMode == 0) {
        // A run that would do nothing says so and changes nothing: no row is unchecked, no
        // target name emptied, no report written.
        const QString nothing = NothingToRun();
        if (!nothing.isEmpty()) {
            KQMessageBox(this, kWizardCaption, nothing, kq::KQ_IDR_MAINFRAME,
                         kq::MB_ICONINFORMATION);
            return;
        }
        // All rows are cleared, not only the checked ones, so that every result on show belongs to
        // this run.
        for (int row = 0; row < m_list->GetRowCount(); ++row) {
            m_list->SetItemData(row, 0);
            m_list->SetItemText(row, 4, QString());
        }
        m_outcomes.clear();
        // Clearing the stored outcomes does not change the selection, so the text under the list
        // has to be emptied separately.
        m_outcome->clear();
        m_reportFailed = false;
        if (m_enable->isChecked()) {
            QString error;
            // A name typed without a folder lies in the workspace's folder; the field shows
            // where the report goes.
            const QString file = KQResolveTypedFilePath(m_reportFile->text());
            m_reportFile->setText(file);
            if (!KQWriteMigrationReportHead(file, m_input.source, m_input.target, &error)) {
                // The run goes on without a report. From here RunReportFile gives an empty name to
                // every job, and OnShowReport opens nothing, until the next fresh run resets the
                // flag.
                m_reportFailed = true;
                KQMessageBox(this, kWizardCaption,
                             QStringLiteral("The migration report '%1' cannot be written: %2")
                                 .arg(file, error),
                             kq::KQ_IDR_MAINFRAME, kq::MB_ICONERROR);
            }
        }
    }
    // The box is read on each entry, so unticking it during a pause lets the remaining rows run
    // through without further stops.
    if (m_stepByStep->isChecked()) {
        m_stepMode = 1;
        m_continue->setVisible(true);
        m_cancel->setVisible(true);
        m_start->setEnabled(false);
    } else {
        SetStepMode(0);
    }

    // Checked procedures go into one job together, so step by step does not apply to them;
    // MigrateProcedures ends the step mode itself.
    if (m_input.target && m_input.target->GetKind() == KQ_OBJ_PROCEDURES) {
        MigrateProcedures();
    } else {
        // The check marks are the memory of a run: a migrated row is unchecked, so the next entry
        // finds the first row still waiting. metChecked keeps unchecked rows at the top from
        // causing a pause. With rows 1 and 3 checked in step mode, row 0 passes, row 1 runs and
        // the loop pauses. The next entry passes rows 0 to 2, runs row 3 and returns to mode 0.
        bool metChecked = false;
        const int count = m_list->GetRowCount();
        for (int row = 0; row < count; ++row) {
            bool stopped = false;
            if (m_list->GetCheck(row)) {
                metChecked = true;
                const QString source = m_list->GetItemText(row, 1);
                if (!source.isEmpty()) {
                    m_list->selectRow(row);
                    m_list->EnsureVisible(row, false);
                    const int kind = KQMigrationOperationKind(m_list->GetItemText(row, 3));
                    // A fresh run with such a row is refused by NothingToRun, so this concerns a
                    // row without an operation met after a pause. It loses its target name and its
                    // check, and no job runs.
                    if (kind == 0) {
                        m_list->SetItemText(row, 2, QString());
                    } else {
                        QString outcome;
                        std::optional<KQRunOutcome> record;
                        const int ok = MigrateTable(source, m_list->GetItemText(row, 2), kind,
                                                    &stopped, &outcome, &record);
                        m_list->SetItemData(row, ok ? 0 : kErrorMark);
                        // The cell shows the result word and the job's words; the text under
                        // the list begins with how the job ended, as its record tells it.
                        const QString result = ok                 ? QStringLiteral("Successful")
                                               : record && record->Stopped()
                                                   ? QStringLiteral("Stopped")
                                                                  : QStringLiteral("Error");
                        const QString cell = outcome.isEmpty()
                                                 ? result
                                                 : result + QStringLiteral(": ") + outcome;
                        // With a record, the stored text is composed from it and the job's words;
                        // without one, it is the same as the cell.
                        m_outcomes[row] = record ? KQMigrationOutcomeText(*record, outcome) : cell;
                        m_list->SetItemText(row, 4, cell);
                        // The row was selected before its job ran, when it had no outcome yet, and
                        // no further selection change follows. The text is therefore set directly.
                        m_outcome->setText(m_outcomes[row]);
                    }
                    // The check goes whatever the result, so a failed row is not tried again when
                    // the run continues. To repeat it, the user checks it again.
                    m_list->SetCheck(row, false);
                }
            }
            const bool last = row == count - 1;
            // Once no checked row is left below, the step mode ends and the buttons return to
            // their idle state, even if the loop still has unchecked rows to pass.
            if (!last && HasCheckedRowFrom(m_list, row + 1)) {
                if (m_stepByStep->isChecked() && metChecked)
                    break; // paused: Continue goes on with the next checked row
            } else {
                SetStepMode(0);
            }
            // A stop in the job's dialog ends that job only; this question decides about the
            // remaining rows. A step-by-step pause has already left the loop by now. "No" is the
            // default button, and with "Yes" the rows not yet reached keep their checks.
            if (stopped && m_stepMode == 0) {
                const int answer =
                    KQMessageBox(this, QStringLiteral("Export Wizard"),
                                 QStringLiteral("Do you want to stop the export?"),
                                 kq::KQ_IDR_MAINFRAME,
                                 kq::MB_ICONQUESTION | kq::MB_YESNO | kq::MB_DEFBUTTON2);
                if (answer == kq::IDYES) {
                    SetStepMode(0);
                    break;
                }
            }
        }
    }
    m_selectAll->setChecked(false);
    m_list->viewport()->update();
}

// Runs all checked procedures as one job under one dialog. Each entry carries its row number, so
// the worker can report a result without knowing the list.
void CMigrationWizardDlg::MigrateProcedures()
{
    KQMigrationOperation job;
    for (int row = 0; row < m_list->GetRowCount(); ++row)
        if (m_list->GetCheck(row))
            job.procedures.push_back({row, m_list->GetItemText(row, 1)});
    // The worker hands each row's result to this thread; the list changes only here.
    QPointer<CMigrationWizardDlg> self(this);
    // Called by the worker, this only posts the result and returns. A result of 0 for row 2 later
    // sets the error mark, writes "Error" and unchecks row 2. The guarded pointer makes a result
    // that arrives after the wizard is gone do nothing.
    job.rowResult = [self](int row, int result) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, row, result] {
                if (!self)
                    return;
                CRecordListCtrl* list = self->m_list;
                if (result)
                    self->m_madeObjects = true;
                list->SetItemData(row, result ? 0 : kErrorMark);
                list->SetItemText(row, 4, result ? QStringLiteral("Successful")
                                                 : QStringLiteral("Error"));
                list->SetCheck(row, false);
                list->viewport()->update();
            },
            Qt::QueuedConnection);
    };
    // Carries only the connection and the kind, since the names travel in job.procedures. The
    // dialog gets pointers to this local and to job, which is sound because exec() returns before
    // they go out of scope.
    KQTableInfo source;
    source.m_connection = m_input.source ? m_input.source->m_connection : nullptr;
    source.m_kind = KQ_OBJ_PROCEDURE;
    CAutoCopyDlg dialog(this);
    dialog.m_kind = KQ_AUTOCOPY_MIGRATE_PROCEDURES;
    dialog.m_job = &job;
    dialog.m_firstTable = &source;
    dialog.m_secondTable = m_input.target;
    dialog.m_reportFile = RunReportFile();
    dialog.m_option = 0;
    dialog.m_errorMode = 0;
    dialog.exec();
    // The results queued by the worker arrive before the list is read again.
    QCoreApplication::sendPostedEvents(this);
    SetStepMode(0);
}

// Gives the whole text for a row, or an empty string if there is none. Procedure rows have only
// their cell text, as MigrateProcedures stores nothing in m_outcomes.
QString CMigrationWizardDlg::RowOutcome(int row) const
{
    const auto it = m_outcomes.find(row);
    return it == m_outcomes.end() ? QString() : it->second;
}

int CMigrationWizardDlg::MigrateTable(const QString& sourceName, const QString& targetName,
                                      int kind, bool* stopped, QString* outcome,
                                      std::optional<KQRunOutcome>* record)
{
    // Migrates one table and returns nonzero on success. Each output may be null; those given are
    // reset first, so an early return leaves no values from the previous row.
    if (stopped)
        *stopped = false;
    if (record)
        record->reset();
    if (outcome)
        outcome->clear();
    // Without both sides there is nothing to connect to. The outcome stays empty, and the row
    // shows a plain "Error".
    if (!m_input.source || !m_input.target)
        return 0;
    KQTableInfo source;
    source.m_connection = m_input.source->m_connection;
    source.m_kind = KQ_OBJ_TABLE;
    source.m_name = sourceName;
    KQTableInfo target;
    target.m_connection = m_input.target->m_connection;
    target.m_kind = KQ_OBJ_TABLE;
    // An empty target cell means the same name as the source: "orders" goes to "orders".
    target.m_name = targetName.isEmpty() ? sourceName : targetName;
    // The tables are looked up in the navigators' trees, which do not yet show a table this
    // wizard made: such a table is taken with every column.
    QString refused;
    // A side is looked up only if its tree was given, and only the answer 1 counts as found. The
    // target is checked for a pure data copy alone, because the other operations create the table.
    // If the source is missing, the target is not looked at, so the source is what the refusal
    // names.
    if (m_input.sourceTree &&
        KQTableInfoFromSelection(KQ_OBJ_TABLE, m_input.sourceTree, sourceName, &source) != 1)
        refused = KQMigrationNoSourceTableText(sourceName);
    else if (kind == KQ_AUTOCOPY_MIGRATE_DATA && m_input.targetTree &&
             !m_madeTables.contains(target.m_name) &&
             KQTableInfoFromSelection(KQ_OBJ_TABLE, m_input.targetTree, target.m_name, &target) != 1)
        refused = KQMigrationNoTargetTableText(target.m_name);
    if (!refused.isEmpty()) {
        // A refused table still gets its row in the report. The two flags describe what was asked
        // for: copying data sets only data, copying the structure sets only structure, and
        // migrating the whole table sets both.
        KQAutoCopyArgs job;
        job.firstTable = &source;
        job.secondTable = &target;
        job.structure = kind != KQ_AUTOCOPY_MIGRATE_DATA;
        job.data = kind != KQ_AUTOCOPY_MIGRATE_STRUCTURE;
        job.reportFile = RunReportFile();
        KQAddRefusedMigrationReportRow(job, refused);
        if (outcome)
            *outcome = refused;
        return 0;
    }

    KQMigrationOperation job;
    CAutoCopyDlg dialog(this);
    dialog.m_kind = kind;
    dialog.m_job = &job;
    dialog.m_firstTable = &source;
    dialog.m_secondTable = &target;
    dialog.m_reportFile = RunReportFile();
    // Passed for every kind of operation; only a pure data copy can have it raised to the variant
    // without undo below.
    dialog.m_option = m_clearTarget->isChecked() ? 1 : 0;
    // A clear of a table that cannot undo it is the user's own choice, asked for each table;
    // without a yes the job refuses it and changes nothing.
    if (dialog.m_option && kind == KQ_AUTOCOPY_MIGRATE_DATA) {
        // Asked only when the table cannot undo the clear. On "No", which is the default button,
        // the option stays 1 and the decision is left to the job.
        const KQTableUndo undo = KQGetTableUndo(target.m_connection, target.m_name);
        if (!undo.CanUndo() &&
            KQMessageBox(this, QStringLiteral("Export Wizard"), KQMigrationClearQuestion(undo),
                         kq::KQ_IDR_MAINFRAME,
                         kq::MB_ICONEXCLAMATION | kq::MB_YESNO | kq::MB_DEFBUTTON2) == kq::IDYES)
            dialog.m_option = KQ_MIGRATE_CLEAR_WITHOUT_UNDO;
    }
    dialog.m_errorMode = 0;
    // Only an operation that creates the target gets the name; a pure data copy uses the table
    // given in m_secondTable.
    if (kind != KQ_AUTOCOPY_MIGRATE_DATA)
        dialog.m_name = target.m_name;
    dialog.exec();
    // Reported apart from success, since OnStart uses it to ask about the remaining rows and not
    // to judge this one.
    if (stopped)
        *stopped = dialog.GetContext().stopRequested();
    // A job the dialog ran (not one it closed on before the worker started) has its record.
    if (record && job.ran)
        *record = job.outcome;
    // On success these are the job's notes, which may be empty; on failure, the error text.
    // OnStart adds them to the result word in the cell.
    if (outcome)
        *outcome = dialog.GetSuccess() ? dialog.GetContext().notes()
                                       : dialog.GetContext().errorText();
    // A structure step that ran may have made the table even when a later step failed.
    if (kind != KQ_AUTOCOPY_MIGRATE_DATA)
        m_madeObjects = true;
    // A table made here is offered as a target at once.
    if (kind != KQ_AUTOCOPY_MIGRATE_DATA && dialog.GetSuccess() &&
        !m_madeTables.contains(target.m_name)) {
        // A later row that only copies data into this table then passes the lookup above, although
        // the target tree does not show the table yet.
        m_madeTables << target.m_name;
        if (!m_input.targetChoices.contains(target.m_name))
            m_input.targetChoices << target.m_name;
    }
    return dialog.GetSuccess();
}
