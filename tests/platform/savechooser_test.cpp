// The desktop's save chooser with a default suffix: a name typed without the suffix gets it
// before the chooser checks the name, so its replace prompt is asked about the file that will
// really be written.

#include "platform/desktopservices.h"
#include "platform/widgets/widgetdesktopservices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "support/screenshot.h"

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

template <typename T> T* FindTopLevel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            return t;
    return nullptr;
}

struct Case
{
    const char* name;
    const char* typed;
    bool existing;   // "orders.txt" is there before
    bool replace;    // the answer to the replace prompt
    const char* result; // empty: cancelled
};

class SaveChooser : public testing::TestWithParam<Case>
{
};

TEST_P(SaveChooser, AddsTheSuffixBeforeTheReplacePrompt)
{
    const Case& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    if (c.existing) {
        QFile f(dir.filePath(S("orders.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    KQWidgetDesktopServices services;
    KQDesktopServices* previous = KQSetDesktopServices(&services);
    QString prompt;
    bool typed = false;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (auto* box = FindTopLevel<QMessageBox>()) {
            prompt = box->text();
            if (QAbstractButton* b = box->button(c.replace ? QMessageBox::Yes : QMessageBox::No))
                b->click();
            return;
        }
        auto* dialog = FindTopLevel<QFileDialog>();
        if (!dialog)
            return;
        if (!typed) {
            auto* edit = dialog->findChild<QLineEdit*>(S("fileNameEdit"));
            if (!edit)
                return;
            edit->setText(S(c.typed));
            typed = true;
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        } else {
            dialog->reject(); // the replace prompt was refused: the chooser is cancelled
        }
    });
    driver.start();
    const QString chosen = KQGetSaveFileName(nullptr, S("Save As"), dir.path(),
                                             S("Text Files (*.txt)"), nullptr, S("txt"));
    driver.stop();
    KQSetDesktopServices(previous);
    EXPECT_EQ(chosen, *c.result ? dir.filePath(S(c.result)) : QString());
    EXPECT_EQ(!prompt.isEmpty(), c.existing) << prompt.toStdString();
    if (c.existing) {
        EXPECT_TRUE(prompt.contains(S("orders.txt"))) << prompt.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveChooser,
    testing::Values(Case{"NewNameGetsTheSuffix", "orders", false, false, "orders.txt"},
                    Case{"ExistingFileIsAskedAboutAndReplaced", "orders", true, true, "orders.txt"},
                    Case{"ExistingFileKeptWhenRefused", "orders", true, false, ""},
                    Case{"NameWithTheSuffixKeptAsItIs", "orders.txt", false, false, "orders.txt"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The file dialogs' detail view shows a file's size and date whole: each column is as wide as
// what it shows once the folder is read, in the save and the open dialog alike.
TEST(FileDialog, DetailColumnsShowTheirTextsWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QFile file(dir.filePath(S("report of the quarter.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(800, 'x'));
    }
    for (const QFileDialog::AcceptMode mode : {QFileDialog::AcceptSave, QFileDialog::AcceptOpen}) {
        SCOPED_TRACE(mode == QFileDialog::AcceptSave ? "save" : "open");
        const auto dialog = KQMakeFileDialog(nullptr, S("Save As"), dir.path(),
                                             S("Text Files (*.txt)"));
        dialog->setAcceptMode(mode);
        dialog->setViewMode(QFileDialog::Detail);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        auto* view = dialog->findChild<QTreeView*>(S("treeView"));
        ASSERT_NE(view, nullptr);
        // The folder is read on a thread of the model's own.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const QModelIndex root = view->rootIndex();
            return view->model()->rowCount(root) == 1 &&
                   view->model()->index(0, 1, root).data().toString().contains(S("800"));
        }));
        QTest::qWait(50);
        const QModelIndex row = view->model()->index(0, 0, view->rootIndex());
        for (int column = 1; column <= 3; ++column) {
            if (view->isColumnHidden(column))
                continue;
            const QString text = row.siblingAtColumn(column).data().toString();
            EXPECT_GE(view->columnWidth(column), view->sizeHintForIndex(row.siblingAtColumn(column)).width())
                << "column " << column << " \"" << text.toStdString() << "\"";
        }
        kqtest::SaveScreenshot(dialog.get(), mode == QFileDialog::AcceptSave ? S("save")
                                                                            : S("open"),
                               S("QFileDialog"), kqtest::WindowSize::SetByTest);
        dialog->reject();
    }
}

} // namespace
