// The XML report as the comparison commands start it: the report file chosen on the
// user-interface thread (the record's name with ".xml" added, else the save picker, a Cancel
// running nothing), the style sheet the report names, the remembered name, and a report of two
// SQL consoles' result lists run under the progress dialog.

#include <QWidget>

#include "xmlreportdump.h"

#include "compare/ui/comparedialogs.h"
#include "compare/ui/comparetofile.h"
#include "compare/reports/xmlreport.h"
#include "controls/recordlistctrl.h"
#include "core/appcontext.h"
#include "core/documents/workspace.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/settings.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/registry.h"

#include "support/recordingdesktop.h"
#include "support/screenshot.h"
#include "support/scriptedboxes.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

using namespace kqtest;

namespace {

// The program folder of this test, set before anything reads it; its "XSL files" folder holds
// the default style sheet or not, as each case needs.
QString AppFolder()
{
    return ProcessTempDir() + QStringLiteral("/app folder");
}
QString DefaultStyleSheet()
{
    return AppFolder() + QStringLiteral("/XSL files/vym_xml2html.xsl");
}

class AppFolderEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        QDir().mkpath(AppFolder() + QStringLiteral("/XSL files"));
        KQSetRegString(QStringLiteral("Application"), QStringLiteral("Path"), AppFolder());
    }
};
const testing::Environment* const kAppFolder =
    testing::AddGlobalTestEnvironment(new AppFolderEnvironment);

void Fill(CRecordListCtrl& list, const QStringList& captions, const std::vector<QStringList>& rows)
{
    list.SetStorageMode(1, true);
    for (const QString& c : captions)
        list.InsertColumn(list.GetColumnCount(), c);
    for (const QStringList& r : rows) {
        QStringList cells = r;
        list.AddRow(&cells, list.GetRowCount(), 0, 0);
    }
    list.ResetItemCount();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Counts the progress dialogs shown.
class ProgressShows : public QObject
{
public:
    ProgressShows() { qApp->installEventFilter(this); }
    ~ProgressShows() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show &&
            qstrcmp(o->metaObject()->className(), "CCompareProgressDlg") == 0)
            ++count;
        return false;
    }
    int count = 0;
};

class XmlReportUi : public testing::Test
{
protected:
    void SetUp() override
    {
        KQInstallCompareDialogs();
        KQSetCurrentComparisonOptions(KQComparisonOptions());
        for (int s = 0; s < 2; ++s) {
            tables[s].m_name = s == 0 ? QStringLiteral("customers") : QStringLiteral("clients");
            tables[s].m_kind = KQ_OBJ_TABLE;
        }
        const QStringList captions = {QStringLiteral("id"), QStringLiteral("name")};
        Fill(lists[0], captions, {{"3", "Cid & Co"}, {"1", "Anna"}, {"2", "Ben"}});
        Fill(lists[1], captions, {{"2", "Ben"}, {"3", "Cid & Co"}, {"1", "Anna"}});
        Setting(KQ_SETTING_REPORT_FILE_NAME, QString());
        Setting(KQ_SETTING_XSL_FILE_NAME, QString());
    }
    static void Setting(const char* name, const QString& value)
    {
        KQSetSettingString(QString::fromLatin1(KQ_SETTINGS_COMPARE_SECTION),
                           QString::fromLatin1(name), value);
    }
    static QString Setting(const char* name)
    {
        return KQGetSettingString(QString::fromLatin1(KQ_SETTINGS_COMPARE_SECTION),
                                  QString::fromLatin1(name), QStringLiteral("<none>"), 0);
    }
    KQCompareToFileInfo Record(const QString& fileName = {})
    {
        KQCompareToFileInfo info;
        info.left = &tables[0];
        info.right = &tables[1];
        info.leftList = &lists[0];
        info.rightList = &lists[1];
        info.type = KQ_REPORT_QUERIES;
        info.fileName = fileName;
        return info;
    }

    ScriptedBoxes boxes;
    RecordingDesktop desktop;
    KQTableInfo tables[2];
    CRecordListCtrl lists[2];
    QTemporaryDir dir;
};

// A small XSLT style sheet whose page says the word.
QByteArray Sheet(const char* word)
{
    return QByteArray("<?xml version=\"1.0\"?>\n<!-- a comment -->\n<xsl:stylesheet version=\"1.0\" "
                      "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:template "
                      "match=\"/report\"><p>") +
           word + "</p></xsl:template></xsl:stylesheet>\n";
}

// The style sheet by the setting and the program's own: the report carries it as its first
// child and its instruction names it there, so that the report alone makes the page; no file
// beside the report is written or named.
TEST_F(XmlReportUi, StyleSheetByTheSettingAndTheDefaultTravelsInTheReport)
{
    const QString own = dir.filePath(QStringLiteral("own sheet.xsl"));
    WriteFile(own, Sheet("own"));
    const QString notXslt = dir.filePath(QStringLiteral("not xslt.xsl"));
    WriteFile(notXslt, "<own/>");
    const QString reports = dir.filePath(QStringLiteral("reports"));
    ASSERT_TRUE(QDir().mkpath(reports));
    const struct
    {
        const char* name;
        QString setting;
        bool defaultThere;
        QString source;   // the sheet the setting gives (empty: none)
        const char* word; // what the carried sheet's page says (null: no sheet carried)
    } cases[] = {
        // The settings store keeps no empty text: an empty setting is no setting, and the
        // program's own style sheet stands in.
        {"SettingEmptyDefaultThere", QString(), true, DefaultStyleSheet(), "default"},
        {"SettingEmptyNoDefault", QString(), false, QString(), nullptr},
        {"SettingNamesAFile", own, false, own, "own"},
        {"SettingMissingDefaultThere", dir.filePath(QStringLiteral("gone.xsl")), true,
         DefaultStyleSheet(), "default"},
        {"NeitherThere", dir.filePath(QStringLiteral("gone.xsl")), false, QString(), nullptr},
        {"SettingNamesNoStyleSheet", notXslt, false, notXslt, nullptr},
        {"SettingNamesTheFileBesideTheReport", QDir(reports).filePath(QStringLiteral("b.xsl")),
         false, QDir(reports).filePath(QStringLiteral("b.xsl")), "beside"},
    };
    WriteFile(QDir(reports).filePath(QStringLiteral("b.xsl")), Sheet("beside"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(DefaultStyleSheet());
        if (c.defaultThere)
            WriteFile(DefaultStyleSheet(), Sheet("default"));
        Setting(KQ_SETTING_XSL_FILE_NAME, c.setting);
        EXPECT_EQ(KQComparisonReportStyleSheet(), c.source);
        const QString path = QDir(reports).filePath(QString::fromLatin1(c.name) + ".xml");
        KQCompareToFileInfo info = Record(path);
        ASSERT_EQ(KQRunCompareToFile(info), 1) << boxes.Texts().join('\n').toStdString();
        const QByteArray bytes = ReadWhole(path);
        const XmlReportDump d = DumpXmlReport(bytes);
        ASSERT_TRUE(d.error.isEmpty()) << d.error.toStdString();
        if (!c.word) {
            EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?> <report><meta>"));
        } else {
            EXPECT_EQ(d.styleSheet, "type='text/xsl' href='#kqstyle'");
            EXPECT_TRUE(bytes.contains("<report><xsl:stylesheet")) << bytes.left(300).toStdString();
            EXPECT_TRUE(bytes.contains("xml:id=\"kqstyle\"><xsl:template match=\"/report\"><p>" +
                                       QByteArray(c.word) + "</p>"))
                << bytes.left(300).toStdString();
            EXPECT_FALSE(bytes.contains("a comment"));
        }
        // Nothing beside the report but the reports and the sheet the test put there.
        for (const QString& name : QDir(reports).entryList(QDir::Files))
            EXPECT_TRUE(name.endsWith(QLatin1String(".xml")) || name == QLatin1String("b.xsl"))
                << name.toStdString();
    }
    QFile::remove(DefaultStyleSheet());
}

// The report opens readable alone, as a browser opens a local file (which loads no style sheet
// beside it): xsltproc makes the page of a report copied into an empty folder from the sheet the
// report carries, the program's own style sheet with every row; and Chromium, where installed,
// shows the page.
TEST_F(XmlReportUi, AReportAloneOpensReadable)
{
    const QString xsltproc = QStandardPaths::findExecutable(QStringLiteral("xsltproc"));
    if (xsltproc.isEmpty())
        GTEST_SKIP() << "xsltproc is not installed (scripts/install-deps)";
    QFile::remove(DefaultStyleSheet());
    QFile::copy(QStringLiteral(KQ_SOURCE_DIR "/compare/xsl/vym_xml2html.xsl"), DefaultStyleSheet());
    Setting(KQ_SETTING_XSL_FILE_NAME, QString());
    const QString written = dir.filePath(QStringLiteral("written"));
    const QString alone = dir.filePath(QStringLiteral("alone"));
    ASSERT_TRUE(QDir().mkpath(written));
    ASSERT_TRUE(QDir().mkpath(alone));
    KQCompareToFileInfo info = Record(QDir(written).filePath(QStringLiteral("report.xml")));
    ASSERT_EQ(KQRunCompareToFile(info), 1) << boxes.Texts().join('\n').toStdString();
    const QString report = QDir(alone).filePath(QStringLiteral("report.xml"));
    ASSERT_TRUE(QFile::copy(QDir(written).filePath(QStringLiteral("report.xml")), report));
    QFile::remove(DefaultStyleSheet());
    QProcess p;
    p.start(xsltproc, {report});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(html.contains(QLatin1String("<h1>Comparison Report</h1>"))) << html.left(300).toStdString();
    EXPECT_EQ(html.count(QLatin1String("<tr class=\"equal\">")), 3) << html.toStdString();
    EXPECT_TRUE(html.contains(QLatin1String("<span class=\"kqv\">Cid &amp; Co</span>")));

    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        return;
    QProcess browser;
    browser.start(chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                             QStringLiteral("--disable-gpu"),
                             QStringLiteral("--user-data-dir=") + dir.filePath(QStringLiteral("chromium")),
                             QStringLiteral("--dump-dom"), QUrl::fromLocalFile(report).toString()});
    ASSERT_TRUE(browser.waitForFinished(120000));
    const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
    EXPECT_TRUE(dom.contains(QLatin1String("<h1>Comparison Report</h1>"))) << dom.left(500).toStdString();
    EXPECT_TRUE(dom.contains(QLatin1String("Cid &amp; Co"))) << dom.left(500).toStdString();
}

// A style sheet another account placed beside the report, under the program's own sheet's
// name and with its very bytes, is neither named by the report nor touched: the report carries
// its own.
TEST_F(XmlReportUi, AStyleSheetPlacedBesideTheReportIsNotLinked)
{
    QFile::remove(DefaultStyleSheet());
    QFile::copy(QStringLiteral(KQ_SOURCE_DIR "/compare/xsl/vym_xml2html.xsl"), DefaultStyleSheet());
    Setting(KQ_SETTING_XSL_FILE_NAME, QString());
    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    const QString planted = QDir(shared).filePath(QStringLiteral("vym_xml2html.xsl"));
    ASSERT_TRUE(QFile::copy(DefaultStyleSheet(), planted));
    ASSERT_TRUE(QFile::setPermissions(planted, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadOther | QFileDevice::WriteOther));
    const QByteArray plantedBytes = ReadWhole(planted);
    KQCompareToFileInfo info = Record(QDir(shared).filePath(QStringLiteral("report.xml")));
    ASSERT_EQ(KQRunCompareToFile(info), 1) << boxes.Texts().join('\n').toStdString();
    const XmlReportDump d = DumpXmlReportFile(QDir(shared).filePath(QStringLiteral("report.xml")));
    ASSERT_TRUE(d.error.isEmpty()) << d.error.toStdString();
    EXPECT_EQ(d.styleSheet, "type='text/xsl' href='#kqstyle'");
    EXPECT_EQ(ReadWhole(planted), plantedBytes);
    QFile::remove(DefaultStyleSheet());
}

// A report moved elsewhere still renders through the sheet it carries, once the program's own
// copy is gone: xsltproc makes HTML of it without being told the sheet.
TEST_F(XmlReportUi, AReportMovedWithItsStyleSheetStillRenders)
{
    const QString xsltproc = QStandardPaths::findExecutable(QStringLiteral("xsltproc"));
    if (xsltproc.isEmpty())
        GTEST_SKIP() << "xsltproc is not installed (scripts/install-deps)";
    QFile::remove(DefaultStyleSheet());
    QFile::copy(QStringLiteral(KQ_SOURCE_DIR "/compare/xsl/vym_xml2html.xsl"), DefaultStyleSheet());
    Setting(KQ_SETTING_XSL_FILE_NAME, QString());
    const QString written = dir.filePath(QStringLiteral("written"));
    const QString moved = dir.filePath(QStringLiteral("moved elsewhere"));
    ASSERT_TRUE(QDir().mkpath(written));
    ASSERT_TRUE(QDir().mkpath(moved));
    KQCompareToFileInfo info = Record(QDir(written).filePath(QStringLiteral("report.xml")));
    ASSERT_EQ(KQRunCompareToFile(info), 1) << boxes.Texts().join('\n').toStdString();
    for (const QString& name : QDir(written).entryList(QDir::Files))
        ASSERT_TRUE(QFile::rename(QDir(written).filePath(name), QDir(moved).filePath(name)))
            << name.toStdString();
    QFile::remove(DefaultStyleSheet());
    QProcess p;
    p.start(xsltproc, {QDir(moved).filePath(QStringLiteral("report.xml"))});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(html.contains(QLatin1String("<html"), Qt::CaseInsensitive)) << html.left(300).toStdString();
}

// The record's name: ".xml" added without a dialog, ".XML" kept.
TEST_F(XmlReportUi, NameWithoutXmlGetsItWithoutADialog)
{
    const struct
    {
        QString given;
        QString written;
    } cases[] = {
        {dir.filePath(QStringLiteral("plain")), dir.filePath(QStringLiteral("plain.xml"))},
        {dir.filePath(QStringLiteral("upper.XML")), dir.filePath(QStringLiteral("upper.XML"))},
        {dir.filePath(QStringLiteral("a.xml.bak")), dir.filePath(QStringLiteral("a.xml.bak.xml"))},
    };
    for (const auto& c : cases) {
        KQCompareToFileInfo info = Record(c.given);
        EXPECT_EQ(KQChooseComparisonReportFile(nullptr, info), c.written);
        ASSERT_EQ(KQRunCompareToFile(info), 1);
        EXPECT_TRUE(QFileInfo(c.written).isFile()) << c.written.toStdString();
    }
    EXPECT_TRUE(desktop.saveFileAsked.isEmpty());
    EXPECT_EQ(Setting(KQ_SETTING_REPORT_FILE_NAME), cases[2].written);
}

// No name: the picker proposes the remembered name; a Cancel runs nothing and shows nothing.
TEST_F(XmlReportUi, PickerAndCancel)
{
    const QString old = dir.filePath(QStringLiteral("old.xml"));
    WriteFile(old, "older report");
    Setting(KQ_SETTING_REPORT_FILE_NAME, old);
    ProgressShows shows;
    {
        KQCompareToFileInfo info = Record();
        desktop.saveFileAnswer.clear();
        EXPECT_EQ(KQRunCompareToFile(info), 0);
    }
    ASSERT_EQ(desktop.saveFileAsked.size(), 1);
    EXPECT_EQ(desktop.saveFileAsked[0], "Save As|" + old + "|XML Files (*.xml);;All Files (*)");
    EXPECT_EQ(shows.count, 0);
    EXPECT_EQ(ReadWhole(old), QByteArray("older report"));

    // Chosen: written, and the name as entered remembered when the record asks so.
    desktop.saveFileAnswer = dir.filePath(QStringLiteral("chosen"));
    KQCompareToFileInfo info = Record();
    info.secondFileName = QStringLiteral("as entered");
    info.rememberSecondName = 1;
    EXPECT_EQ(KQRunCompareToFile(info), 1);
    EXPECT_EQ(shows.count, 1);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("chosen.xml"))).isFile());
    EXPECT_EQ(Setting(KQ_SETTING_REPORT_FILE_NAME), QStringLiteral("as entered"));
}

// The remembered name of a report without a folder (a name typed into the wizard) is proposed
// in the open workspace's folder, never in the folder the program was started from; a whole
// path is proposed as it is.
TEST_F(XmlReportUi, PickerStartsInTheWorkspaceFolder)
{
    const QString folder = dir.filePath(QStringLiteral("ws"));
    ASSERT_TRUE(QDir().mkpath(folder));
    KQWorkspace workspace(folder, QStringLiteral("W"));
    KQWorkspace* current = &workspace;
    KQSetCurrentWorkspaceHolder(&current);
    const struct
    {
        const char* label;
        QString remembered;
        QString proposed;
    } cases[] = {
        {"a name alone", QStringLiteral("last.xml"), folder + QStringLiteral("/last.xml")},
        {"a relative folder", QStringLiteral("sub/last.xml"),
         folder + QStringLiteral("/sub/last.xml")},
        {"a whole path", dir.filePath(QStringLiteral("elsewhere.xml")),
         dir.filePath(QStringLiteral("elsewhere.xml"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Setting(KQ_SETTING_REPORT_FILE_NAME, c.remembered);
        desktop.saveFileAsked.clear();
        desktop.saveFileAnswer.clear();
        EXPECT_TRUE(KQChooseComparisonReportFile(nullptr, Record()).isEmpty());
        ASSERT_EQ(desktop.saveFileAsked.size(), 1);
        EXPECT_EQ(desktop.saveFileAsked[0],
                  "Save As|" + c.proposed + "|XML Files (*.xml);;All Files (*)");
    }
    KQSetCurrentWorkspaceHolder(nullptr);
}

// Two consoles' results in any order: three pairs, the texts escaped and read back.
TEST_F(XmlReportUi, QueryResultsOfTwoConsoles)
{
    const QString path = dir.filePath(QStringLiteral("sql.xml"));
    KQCompareToFileInfo info = Record(path);
    ASSERT_EQ(KQRunCompareToFile(info), 1) << boxes.Texts().join('\n').toStdString();
    const XmlReportDump d = DumpXmlReportFile(path);
    ASSERT_TRUE(d.error.isEmpty()) << d.error.toStdString();
    EXPECT_EQ(d.Count("report/dbobjectPair/objectPairs/recPair@diagnosis=equal"), 3);
    EXPECT_EQ(d.With("report/dbobjectPair/objectPairs/recPair@diagnosis=").size(), 3);
    EXPECT_EQ(d.Count("report/dbobjectPair/objectPairs/recPair/record/value=Cid & Co"), 2);
    EXPECT_TRUE(boxes.boxes.empty());
}

// A query report without its result lists: a failed job that says so, not an empty report.
TEST_F(XmlReportUi, QueryReportWithoutListsFails)
{
    const QString path = dir.filePath(QStringLiteral("nolists.xml"));
    KQCompareToFileInfo info = Record(path);
    info.leftList = info.rightList = nullptr;
    // The progress dialog is still up while its failure box shows: its picture.
    bool pictured = false;
    boxes.answer = [&pictured](const ScriptedBoxes::Box& box) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() &&
                qstrcmp(w->metaObject()->className(), "CCompareProgressDlg") == 0) {
                SaveScreenshot(w, QStringLiteral("xmlReportFailed"));
                pictured = true;
            }
        return KQMessageBoxDefaultButton(box.style);
    };
    EXPECT_EQ(KQRunCompareToFile(info), 2);
    EXPECT_TRUE(pictured);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Comparison Error"));
    EXPECT_EQ(boxes.boxes[0].text, QString::fromLatin1(KQ_REPORT_NO_QUERY_RESULTS));
}

// The shipped style sheet renders a report with every element, incomplete blocks included.
TEST_F(XmlReportUi, ShippedStyleSheetRendersEveryElement)
{
    const QString xsltproc = QStandardPaths::findExecutable(QStringLiteral("xsltproc"));
    if (xsltproc.isEmpty())
        GTEST_SKIP() << "xsltproc is not installed (scripts/install-deps)";
    const QString sheet = QStringLiteral(KQ_SOURCE_DIR "/compare/xsl/vym_xml2html.xsl");
    const QString path = dir.filePath(QStringLiteral("all.xml"));
    {
        KQXmlReportWriter w;
        KQReportHead head;
        head.createdAt = QDateTime(QDate(2024, 1, 31), QTime(12, 0));
        head.dsn[0] = QStringLiteral("Left <DSN>");
        head.dsn[1] = QStringLiteral("Right & DSN");
        ASSERT_EQ(KQOpenComparisonReport(w, path, head), 1);
        KQBeginDbObjectPair(w, QStringLiteral("orders"), QStringLiteral("orders"));
        KQBeginObjectPairs(w, KQ_REPORT_STRUCTURES);
        KQColumnItem column;
        column.m_columnName = QStringLiteral("colname");
        KQWriteObjectPair(w, column, KQColumnItem(), KQ_DIAGNOSIS_MISSING);
        KQEndObjectPairs(w);
        KQBeginObjectPairs(w, KQ_REPORT_DATA);
        std::vector<KQReportColumn> values[2] = {{{QStringLiteral("v"), 12}},
                                                 {{QStringLiteral("v"), 12}}};
        std::vector<KQReportColumn> keys[2] = {{{QStringLiteral("id"), 4}},
                                               {{QStringLiteral("id"), 4}}};
        KQWriteDataHeaders(w, values, keys);
        const std::vector<std::string_view> a{"cellvalue"}, b{"othervalue"};
        KQWriteRecordPairW(w, a, b, KQ_DIAGNOSIS_DIFFERENT);
        KQWriteRecordUnique(w, {QStringLiteral("keyone")}, {QStringLiteral("keytwo")});
        KQWriteIncomplete(w, "error", QStringLiteral("the read failed"));
        KQEndObjectPairs(w);
        KQBeginObjectPairs(w, KQ_REPORT_PROCEDURES);
        KQWriteRecordPair(w, {QStringLiteral("BEGIN")}, {QString()}, KQ_DIAGNOSIS_MISSING);
        KQWriteIncomplete(w, "stopped");
        KQEndObjectPairs(w);
        KQEndDbObjectPair(w);
        ASSERT_TRUE(KQCloseComparisonReport(w));
    }
    QProcess p;
    p.start(xsltproc, {sheet, path});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* text :
         {"Left &lt;DSN&gt;", "Right &amp; DSN", "colname", "cellvalue", "othervalue", "keyone",
          "keytwo", "the read failed", "the comparison was stopped", "BEGIN", "different",
          "missing", "2024-01-31 12:00:00"})
        EXPECT_TRUE(html.contains(QLatin1String(text))) << text;
}

} // namespace
