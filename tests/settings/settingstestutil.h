#pragma once
// What the settings tests share: a private folder per test, a store context of the main
// program whose workspace lives in that folder, and a look into the files.

#include "core/documents/workspace.h"
#include "core/settings/storecontext.h"
#include "core/sqlite/sqlitedb.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace kqtest {

// Rows of a statement run on the file (an empty list when it fails, with a test failure).
QList<KQSqlRow> QueryFile(const QString& path, const QString& sql);
// The bytes of a file.
QByteArray FileBytes(const QString& path);

class SettingsFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The main program's context: app file in Folder()/app, workspace "Sales" in Folder().
    KQStoreContext MainContext() const;
    // The virtual table wizard's context for the same workspace.
    KQStoreContext WizardContext(const QString& version, const QString& build) const;

    QString Folder() const { return m_dir->path(); }
    QString AppIdb() const { return Folder() + QStringLiteral("/app/Vym.idb"); }
    QString WorkspaceIdb() const { return Folder() + QStringLiteral("/Sales.idb"); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KQWorkspace> m_workspace;
    std::unique_ptr<KQStoreContextScope> m_scope;
};

} // namespace kqtest
