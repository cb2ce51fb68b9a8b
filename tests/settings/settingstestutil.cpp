/*
 * Builds the surroundings of a settings test and looks into what the test left on disk. A test
 * starts with its own temporary folder, a workspace in that folder and a scope made from the main
 * program's context, each piece resting on the one before. Tear-down goes the opposite way.
 */
#include "settingstestutil.h"

#include "support/testenv.h"

#include <QFile>

namespace kqtest {

QList<KQSqlRow> QueryFile(const QString& path, const QString& sql)
{
    KQSqliteDb db(path, false);
    QList<KQSqlRow> rows;
    EXPECT_TRUE(db.Exec(sql, {}, &rows)) << db.GetErrorText().toStdString() << " in " << sql.toStdString();
    return rows;
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

void SettingsFixture::SetUp()
{
    m_dir = std::make_unique<QTemporaryDir>(ProcessTempDir() + QStringLiteral("/settings-XXXXXX"));
    ASSERT_TRUE(m_dir->isValid());
    m_workspace = std::make_unique<KQWorkspace>(Folder(), QStringLiteral("Sales"));
    m_scope = std::make_unique<KQStoreContextScope>(MainContext());
}

void SettingsFixture::TearDown()
{
    m_scope.reset();
    m_workspace.reset();
    m_dir.reset();
}

KQStoreContext SettingsFixture::MainContext() const
{
    KQStoreContext c;
    c.productTitle = QStringLiteral("VYM: Tidewell 4.0");
    c.productVersion = QStringLiteral("4.0");
    c.build = QStringLiteral("4.0.27956");
    c.appSettingsFolder = Folder() + QStringLiteral("/app/");
    KQWorkspace* ws = m_workspace.get();
    // The context holds a plain pointer to the workspace and must not be used once m_workspace is
    // reset, so TearDown drops m_scope first.
    c.currentWorkspace = [ws] { return ws; };
    return c;
}

KQStoreContext SettingsFixture::WizardContext(const QString& version, const QString& build) const
{
    KQStoreContext c = KQStoreContext::VirtualTableWizard(version, build, m_workspace.get());
    c.appSettingsFolder = MainContext().appSettingsFolder;
    return c;
}

} // namespace kqtest
