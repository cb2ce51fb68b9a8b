/*
 * Edits one ODBC data source, new or existing, and writes it to the user's or the system's
 * odbc.ini. The driver's library decides how the keys are shown: ChooseDriver() builds labelled
 * fields for a library it knows and otherwise shows a free table of keys and values. In edit mode
 * LoadValues() fills these and remembers what it read in m_loaded. accept() collects the entries
 * through CurrentValues(), checks them and writes those given (create) or those that differ from
 * m_loaded (edit).
 */
#include "tools/ui/datasourceeditdlg.h"

#include "dbaccess/texthelpers.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kCaption = QStringLiteral("ODBC Data Source");
const QString kDriverKey = QStringLiteral("Driver");
const QString kDescriptionKey = QStringLiteral("Description");

// Masking, the question before a system-wide store and the narrowed file permissions all depend on
// this test. A driver whose password key has another name must be added here. Ignoring case covers
// "Password" and "PASSWORD" from the key lists as well as a "pwd" typed into the table.
bool IsPasswordKey(const QString& key)
{
    return key.compare(QStringLiteral("Password"), Qt::CaseInsensitive) == 0 ||
           key.compare(QStringLiteral("PWD"), Qt::CaseInsensitive) == 0;
}

// The value column of the key table: a password's value is drawn as dots (so many whatever its
// length) and edited in a password field, as the driver forms show it.
class PasswordValueDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The base class picks the editor by the type of the data, so the cast is checked before
        // the echo mode is set.
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && IsPassword(index))
            line->setEchoMode(QLineEdit::Password);
        return editor;
    }

protected:
    // Changes only what is painted; the item keeps the real text, which CurrentValues() reads. An
    // empty password stays blank, so it can be told from one that is set.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (IsPassword(index) && !option->text.isEmpty())
            option->text = QString(8, QChar(0x25CF));
    }

private:
    // The key is read from column 0 of the same row each time, so a row becomes masked as soon as
    // its key is a password key. Blanks around the key do not matter.
    static bool IsPassword(const QModelIndex& index)
    {
        return IsPasswordKey(index.siblingAtColumn(0).data().toString().trimmed());
    }
};

// What the user reads beside a driver's key: the same words for every driver.
QString KeyLabel(const QString& key)
{
    const struct
    {
        const char* key;
        const char* label;
    } labels[] = {{"Servername", "Server"}, {"SERVER", "Server"},     {"Port", "Port"},
                  {"PORT", "Port"},         {"Database", "Database"}, {"DATABASE", "Database"},
                  {"Username", "User name"}, {"USER", "User name"},   {"Password", "Password"},
                  {"PASSWORD", "Password"}};
    // Compared with case, hence an entry for each spelling the key lists use. A key without an
    // entry is its own label.
    for (const auto& l : labels)
        if (key == QLatin1String(l.key))
            return QString::fromLatin1(l.label);
    return key;
}

// A read-only field looks like one: on the window's colour, not the editable white.
void ShowReadOnly(QLineEdit* edit, bool readOnly)
{
    edit->setReadOnly(readOnly);
    // The field's palette may already hold the window colour as its base, so the editable colour
    // is taken from the application's palette instead.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, readOnly ? edit->palette().color(QPalette::Window)
                                              : QApplication::palette(edit).color(QPalette::Base));
    edit->setPalette(palette);
    // A read-only field can still be clicked, to select and copy its text, but Tab passes over it.
    edit->setFocusPolicy(readOnly ? Qt::ClickFocus : Qt::StrongFocus);
}

} // namespace

QString KQDataSourceKeyLabel(const QString& key)
{
    return KeyLabel(key);
}

// Only the file name counts: "/usr/lib/odbc/psqlodbcw.so" and "psqlodbcw.so" give the same five
// keys. The order of the keys is the order of the rows in the form. An empty list makes the dialog
// show the free table.
QStringList KQDataSourceKeysForLibrary(const QString& library)
{
    const QString base = QFileInfo(library).fileName();
    if (base == QStringLiteral("libsqlite3odbc.so"))
        return {QStringLiteral("Database")};
    if (base == QStringLiteral("psqlodbcw.so") || base == QStringLiteral("psqlodbca.so"))
        return {QStringLiteral("Servername"), QStringLiteral("Port"), QStringLiteral("Database"),
                QStringLiteral("Username"), QStringLiteral("Password")};
    if (base == QStringLiteral("libmaodbc.so"))
        return {QStringLiteral("SERVER"), QStringLiteral("PORT"), QStringLiteral("DATABASE"),
                QStringLiteral("USER"), QStringLiteral("PASSWORD")};
    return {};
}

CDataSourceEditDlg::CDataSourceEditDlg(QWidget* parent) : QDialog(parent)
{
    setModal(true);
    setWindowTitle(kCaption);
    m_scope = new QComboBox(this);
    m_scope->setObjectName(QStringLiteral("scope"));
    m_scope->addItems({QStringLiteral("User"), QStringLiteral("System")});
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("name"));
    m_driver = new QComboBox(this);
    m_driver->setObjectName(QStringLiteral("driver"));
    QStringList drivers;
    KQGetInstalledOdbcDrivers(&drivers);
    m_driver->addItems(drivers);
    m_description = new QLineEdit(this);
    m_description->setObjectName(QStringLiteral("description"));

    auto* form = new QFormLayout;
    m_form = form;
    form->addRow(QStringLiteral("Data Source Type"), m_scope);
    form->addRow(QStringLiteral("Data Source Name"), m_name);
    form->addRow(QStringLiteral("Driver"), m_driver);
    form->addRow(kDescriptionKey, m_description);

    m_keyArea = new QWidget(this);
    m_keyForm = new QFormLayout(m_keyArea);
    m_keyForm->setContentsMargins(0, 0, 0, 0);
    m_table = new QTableWidget(0, 2, this);
    m_table->setObjectName(QStringLiteral("keys"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    // The view does not take ownership of a delegate, so the table is made its parent.
    m_table->setItemDelegateForColumn(1, new PasswordValueDelegate(m_table));
    // A new key goes into the empty last row; filling it adds another.
    connect(m_table, &QTableWidget::cellChanged, this, [this](int row, int) {
        // insertRow() puts no items into the new row and so does not set off this handler again.
        if (row == m_table->rowCount() - 1)
            m_table->insertRow(m_table->rowCount());
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDataSourceEditDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDataSourceEditDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_keyArea);
    layout->addWidget(m_table, 1);
    layout->addWidget(buttons);
    // Connected after the driver list is filled and the key form and table exist, because
    // ChooseDriver() uses both. The direct call then does the first build, even when no driver is
    // installed and the text is empty.
    connect(m_driver, &QComboBox::currentTextChanged, this, &CDataSourceEditDlg::ChooseDriver);
    ChooseDriver(m_driver->currentText());
    resize(460, 360);
}

CDataSourceEditDlg::~CDataSourceEditDlg() = default;

// Undoes the locks that SetEditMode() puts on scope, name and driver. Texts already entered stay.
void CDataSourceEditDlg::SetCreateMode(KQDsnScope scope)
{
    m_edit = false;
    m_scope->setEnabled(true);
    m_scope->setCurrentIndex(scope == KQDsnScope::System ? 1 : 0);
    ShowReadOnly(m_name, false);
    m_driver->setEnabled(true);
}

// Scope and name identify the entry that is changed, so both are fixed here and shown locked. They
// have to be stored before LoadValues(), which reads by them.
void CDataSourceEditDlg::SetEditMode(KQDsnScope scope, const QString& name)
{
    m_edit = true;
    m_editName = name;
    // Every scope other than System is treated as User.
    m_editScope = scope == KQDsnScope::System ? KQDsnScope::System : KQDsnScope::User;
    m_scope->setCurrentIndex(m_editScope == KQDsnScope::System ? 1 : 0);
    m_scope->setEnabled(false);
    m_name->setText(name);
    ShowReadOnly(m_name, true);
    LoadValues();
}

KQDsnScope CDataSourceEditDlg::Scope() const
{
    if (m_edit)
        return m_editScope;
    // The indexes follow the order in which the constructor added the items: 0 is User, 1 is
    // System.
    return m_scope->currentIndex() == 1 ? KQDsnScope::System : KQDsnScope::User;
}

// Rebuilds the key area for the driver's library. Values typed for the former driver go with the
// old rows, while name, scope and description are kept.
void CDataSourceEditDlg::ChooseDriver(const QString& driver)
{
    QString library;
    KQReadOdbcDriverValue(driver, kDriverKey, &library);
    m_keys = KQDataSourceKeysForLibrary(library);
    // removeRow() also deletes the widgets of the row, so the pointers in m_keyEdits are dead from
    // here until the map is cleared.
    while (m_keyForm->rowCount() > 0)
        m_keyForm->removeRow(0);
    m_keyEdits.clear();
    for (const QString& key : std::as_const(m_keys)) {
        auto* edit = new QLineEdit(m_keyArea);
        edit->setObjectName(key);
        if (IsPasswordKey(key))
            edit->setEchoMode(QLineEdit::Password);
        // For SQLite the database is a file, so its field shares the row with a browse button. The
        // form then holds the wrapping widget, which is why the field is looked up through
        // m_keyEdits and not through the form.
        if (key == QStringLiteral("Database") &&
            QFileInfo(library).fileName() == QStringLiteral("libsqlite3odbc.so")) {
            auto* row = new QWidget(m_keyArea);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            auto* browse = new QPushButton(QStringLiteral("..."), row);
            browse->setObjectName(QStringLiteral("browse"));
            connect(browse, &QPushButton::clicked, this, &CDataSourceEditDlg::BrowseDatabase);
            edit->setParent(row);
            h->addWidget(edit, 1);
            h->addWidget(browse);
            m_keyForm->addRow(KeyLabel(key), row);
        } else {
            m_keyForm->addRow(KeyLabel(key), edit);
        }
        // Stored under the driver's key, not the label: "Username" and "USER" both read "User
        // name" on screen.
        m_keyEdits.insert(key, edit);
    }
    m_keyArea->setVisible(!m_keys.isEmpty());
    m_table->setVisible(m_keys.isEmpty());
    AlignLabels();
    // Going through 0 drops the old items; setting 1 alone would keep the first row's text. The
    // one row left is the empty one for a new key.
    m_table->setRowCount(0);
    m_table->setRowCount(1);
}

void CDataSourceEditDlg::AlignLabels()
{
    // The two forms' fields start at one line: every label as wide as the widest.
    QList<QWidget*> labels;
    for (QFormLayout* form : {m_form, m_keyForm})
        for (int row = 0; row < form->rowCount(); ++row)
            if (QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole))
                if (QWidget* label = item->widget())
                    labels << label;
    // Two passes, as the widest label is known only after all are measured: widths of 60, 90 and
    // 110 all become 110. This runs again for each driver because the key labels change with it.
    int width = 0;
    for (QWidget* label : std::as_const(labels)) {
        label->setMinimumWidth(0);
        width = std::max(width, label->sizeHint().width());
    }
    for (QWidget* label : std::as_const(labels))
        label->setMinimumWidth(width);
}

// The driver comes first, since it decides whether the values go into fields or into the table.
void CDataSourceEditDlg::LoadValues()
{
    m_loaded.clear();
    QString driver;
    KQReadDataSourceValue(m_editScope, m_editName, kDriverKey, &driver);
    // The Driver value names an installed driver or its library.
    int index = m_driver->findText(driver);
    // No driver has that name, so the value is tried as a library, by full text or by file name:
    // "/usr/lib/odbc/psqlodbcw.so" finds a driver registered with "psqlodbcw.so". The first match
    // wins. The test for an empty value keeps a source without a driver from matching an entry
    // whose library is empty too.
    if (index < 0)
        for (int i = 0; i < m_driver->count(); ++i) {
            QString library;
            KQReadOdbcDriverValue(m_driver->itemText(i), kDriverKey, &library);
            if (!driver.isEmpty() && (library == driver || QFileInfo(library).fileName() ==
                                                               QFileInfo(driver).fileName())) {
                index = i;
                break;
            }
        }
    if (index >= 0)
        m_driver->setCurrentIndex(index);
    // Saving an edit passes on values only and no driver, so the driver cannot be changed here.
    m_driver->setEnabled(false);
    // setCurrentIndex() gives no signal when the index was already current, so the fields are
    // rebuilt explicitly.
    ChooseDriver(m_driver->currentText());

    QStringList keys{kDescriptionKey};
    if (m_keys.isEmpty()) {
        QStringList listed;
        KQListDataSourceKeys(m_editScope, m_editName, &listed);
        // Driver and Description have their own controls and would otherwise appear a second time
        // in the table.
        for (const QString& key : std::as_const(listed))
            if (key.compare(kDriverKey, Qt::CaseInsensitive) != 0 &&
                key.compare(kDescriptionKey, Qt::CaseInsensitive) != 0)
                keys << key;
    } else {
        keys += m_keys;
    }
    // This loop adds the next empty row itself. With the signal on, the handler would add one as
    // well: the first key would go to row 0, the second to row 2, with a blank row between them.
    const QSignalBlocker blocker(m_table);
    for (const QString& key : std::as_const(keys)) {
        QString value;
        KQReadDataSourceValue(m_editScope, m_editName, key, &value);
        // The values as read are what accept() and StorePassword() later compare with to find
        // changes.
        m_loaded.insert(key, value);
        if (key == kDescriptionKey)
            m_description->setText(value);
        else if (QLineEdit* edit = m_keyEdits.value(key))
            edit->setText(value);
        else {
            const int row = m_table->rowCount() - 1;
            m_table->setItem(row, 0, new QTableWidgetItem(key));
            m_table->setItem(row, 1, new QTableWidgetItem(value));
            m_table->insertRow(m_table->rowCount());
        }
    }
}

void CDataSourceEditDlg::BrowseDatabase()
{
    QLineEdit* edit = m_keyEdits.value(QStringLiteral("Database"));
    if (!edit)
        return;
    const QString path = KQGetOpenFileName(
        this, QStringLiteral("Database"), edit->text(),
        QStringLiteral("SQLite Databases (*.db *.sqlite *.sqlite3);;All Files (*)"));
    // An empty answer keeps the path already in the field.
    if (!path.isEmpty())
        edit->setText(path);
}

// Returns the description first, then either every field of the known driver, empty ones included,
// or the rows of the table. Leaving out empty or unchanged values is up to accept().
KQDsnAttributes CDataSourceEditDlg::CurrentValues() const
{
    KQDsnAttributes values{{kDescriptionKey, m_description->text()}};
    if (!m_keys.isEmpty()) {
        // The lookup cannot miss, because ChooseDriver() fills m_keys and m_keyEdits together.
        for (const QString& key : m_keys)
            values.append({key, m_keyEdits.value(key)->text()});
        return values;
    }
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem* key = m_table->item(row, 0);
        const QTableWidgetItem* value = m_table->item(row, 1);
        // Cells never filled have no item. A row without a key, such as the empty last one, is
        // skipped; a key without a value counts with an empty value.
        if (key && !key->text().isEmpty())
            values.append({key->text(), value ? value->text() : QString()});
    }
    return values;
}

void CDataSourceEditDlg::Message(const QString& text)
{
    KQMessageBox(this, kCaption, text, kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONEXCLAMATION);
}

// Answers whether saving may go on, and asks only when a password would newly enter the system
// file. In edit mode, changing "a" to "b" asks; leaving "a" alone or clearing it does not.
bool CDataSourceEditDlg::StorePassword(KQDsnScope scope, const KQDsnAttributes& values)
{
    bool password = false;
    for (const auto& v : values)
        password = password || (IsPasswordKey(v.first) && !v.second.isEmpty() &&
                                (!m_edit || m_loaded.value(v.first) != v.second));
    if (!password || scope != KQDsnScope::System)
        return true;
    return KQMessageBox(this, kCaption,
                        QStringLiteral("The system odbc.ini can be read by every user of this "
                                       "computer.\nDo you want to store the password there?"),
                        kq::KQ_IDR_MAINFRAME, kq::MB_YESNO | kq::MB_ICONQUESTION) == kq::IDYES;
}

// Every check comes before the first change to the file, and each failure returns without closing
// the dialog, so the entries stay for correction.
void CDataSourceEditDlg::accept()
{
    const KQDsnScope scope = Scope();
    const QString name = m_edit ? m_editName : m_name->text();
    const KQDsnAttributes values = CurrentValues();
    // The name becomes a section header of odbc.ini, which is itself enclosed in square brackets.
    if (!KQIsUsableDataSourceName(name) || name.contains(QLatin1Char('[')) ||
        name.contains(QLatin1Char(']'))) {
        Message(QStringLiteral("The data source name '%1' cannot be used: it must have 1 to 32 "
                               "characters and no '[', ']', '}' or control character.")
                    .arg(name));
        return;
    }
    // odbc.ini holds one key to a line, so the rest of a broken value would be read as a line of
    // its own.
    for (const auto& v : values)
        if (v.second.contains(QLatin1Char('\n')) || v.second.contains(QLatin1Char('\r'))) {
            Message(QStringLiteral("The value of %1 cannot hold a line break.").arg(v.first));
            return;
        }
    if (!m_edit) {
        // Only the chosen scope is searched: a user source may have the name of a system source.
        QStringList existing;
        KQListDataSourceNames(&existing, scope == KQDsnScope::System ? KQDsnListing::System
                                                                     : KQDsnListing::User);
        if (existing.contains(name)) {
            Message(QStringLiteral("A data source named %1 already exists.").arg(name));
            return;
        }
    }
    if (!StorePassword(scope, values))
        return;

    // Create: every value given. Edit: the changed values, written as one change.
    KQDsnAttributes written;
    bool passwordWritten = false;
    // In edit mode a port still "5432" is left out, while a database name cleared to nothing is
    // written as empty. A key added to the table is missing from m_loaded and compares as empty,
    // so it is written once it has a value. In create mode empty values are left out.
    for (const auto& v : values)
        if (m_edit ? m_loaded.value(v.first) != v.second : !v.second.isEmpty()) {
            written.append(v);
            passwordWritten = passwordWritten || IsPasswordKey(v.first);
        }
    // The driver reads a stored password from the file: only its owner may read that, from
    // before the password is in it.
    const bool ownerOnly = passwordWritten && scope == KQDsnScope::User;
    const QString userFile = KQUserOdbcIniPath();
    // Both are read before anything changes: the old permissions are needed if the write fails,
    // and a file that is not there has none to narrow or put back.
    const bool userFileThere = QFile::exists(userFile);
    const QFileDevice::Permissions permissions = QFile::permissions(userFile);
    if (ownerOnly && userFileThere)
        QFile::setPermissions(userFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QString error;
    const bool saved =
        m_edit ? KQWriteDataSourceValues(scope, name, written, &error)
               : KQWriteDataSource(scope, name, m_driver->currentText(), written, &error);
    if (!saved) {
        // Nothing was written: the file keeps its own permissions too.
        if (ownerOnly && userFileThere)
            QFile::setPermissions(userFile, permissions);
        KQMessageBox(this, QStringLiteral("ODBC Installer Error"), error, kq::KQ_IDR_MAINFRAME,
                     kq::MB_OK | kq::MB_ICONEXCLAMATION);
        return;
    }
    // Set after the write as well, because a file that the write has just created was not covered
    // by the step above.
    if (ownerOnly)
        QFile::setPermissions(userFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QDialog::accept();
}
