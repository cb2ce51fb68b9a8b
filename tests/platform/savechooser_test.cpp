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
#include <QTimer>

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

} // namespace
