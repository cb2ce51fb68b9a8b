/*
 * Turns one record describing a comparison into an XML report file and writes the outcome back
 * into the same record. The run hands the record to the registered factory, shows the progress
 * dialog on the job it gets back, then fills in the failure text and report path and marks lost
 * connections. The factory and the parent window of the file dialog are shared static state, used
 * on the user-interface thread. The job maker at the end has the factory's signature: it settles
 * the file name first and then copies what the worker needs.
 */
#include "compare/ui/comparetofile.h"

#include "compare/merge/comparevalues.h"
#include "compare/ui/compareprogressdlg.h"
#include "compare/ui/comparesql.h"
#include "core/appcontext.h"
#include "core/documents/startfolder.h"
#include "core/documents/workspace.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "platform/desktopservices.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace {

KQCompareToFileJobFactory& Factory()
{
    // Made on first use, so a registration from another file's static initialiser already finds
    // it.
    static KQCompareToFileJobFactory factory;
    return factory;
}

// The window the running factory's file dialog belongs to.
QPointer<QWidget>& RunParent()
{
    // A QPointer turns null by itself when the window is destroyed, so no dangling parent can
    // reach the file dialog.
    static QPointer<QWidget> parent;
    return parent;
}

QString Section()
{
    return QString::fromLatin1(KQ_SETTINGS_COMPARE_SECTION);
}

} // namespace

void KQSetCompareToFileJobFactory(KQCompareToFileJobFactory factory)
{
    Factory() = std::move(factory);
}

bool KQCanCompareToFile()
{
    return static_cast<bool>(Factory());
}

int KQRunCompareToFile(KQCompareToFileInfo& info, QWidget* parent)
{
    if (!Factory())
        return 0;
    // The factory's signature carries only the record, so the window travels beside it and is
    // valid only during the factory call.
    RunParent() = parent;
    // Cleared before the factory runs, because the factory stores the chosen path here; clearing
    // it afterwards would lose that path.
    info.reportPath.clear();
    std::unique_ptr<KQCompareJob> job = Factory()(info);
    RunParent() = nullptr;
    info.failure.clear();
    if (!job) {
        info.reportPath.clear();
        return 0;
    }
    // Must be set before the dialog runs the job.
    job->SetUnattended(info.unattended);
    int result = 0;
    {
        // The inner block destroys the dialog, which refers to the job, before the connections are
        // marked below.
        CCompareProgressDlg dialog(*job, parent);
        dialog.exec();
        result = dialog.GetResult();
        if (dialog.GetOutcome() == KQCompareOutcome::Failed)
            info.failure = job->error() ? KQExceptionMessageText(*job->error())
                                        : QStringLiteral("Comparison Error");
        // A factory may return another kind of job; then the path the factory put in the record
        // stands. The path really written can differ from the chosen one when keepTakenName led to
        // a numbered name.
        if (const auto* report = dynamic_cast<const KQCompareToFileJob*>(job.get());
            report && !report->WrittenPath().isEmpty())
            info.reportPath = QFileInfo(report->WrittenPath()).absoluteFilePath();
        if (result != 1 || !info.failure.isEmpty())
            info.reportPath.clear();
    }
    // The worker has ended: a side whose session the job found gone is marked, so that the
    // caller closes that connection as after any comparison.
    KQTableInfo* tables[2] = {info.left, info.right};
    bool lost[2] = {false, false};
    // Side 1 is the right object; any other value counts as the left.
    if (const auto& error = job->error(); error && error->IsConnectionLost())
        lost[error->GetSide() == 1 ? 1 : 0] = true;
    // The job's own findings are added to the error's, so one run can mark both sides.
    if (const auto* report = dynamic_cast<const KQCompareToFileJob*>(job.get()))
        for (int side = 0; side < 2; ++side)
            lost[side] = lost[side] || report->SideLost(side);
    for (int side = 0; side < 2; ++side)
        if (lost[side] && tables[side] && tables[side]->m_connection)
            tables[side]->m_connection->m_connectionLost = 1;
    return result;
}

QString KQResolveComparisonReportPath(const QString& typed)
{
    // The program's folder is read-only: without a workspace the reports' folder is the user's.
    return KQResolveTypedFilePath(
        typed, QDir(KQGetUserDataDirectory()).filePath(QStringLiteral("XML Report Files")));
}

QString KQChooseComparisonReportFile(QWidget* parent, const KQCompareToFileInfo& info)
{
    // A name in the record skips the dialog altogether; only an empty one leads to the question
    // below.
    QString path = KQResolveComparisonReportPath(info.fileName);
    if (path.isEmpty()) {
        // The last report's name, where a typed name goes (a name without a folder in the
        // workspace's folder, never in the folder the program was started from).
        QString proposal = KQResolveComparisonReportPath(KQGetSettingString(
            Section(), QString::fromLatin1(KQ_SETTING_REPORT_FILE_NAME), QString(), 1));
        if (proposal.isEmpty()) {
            // Without a workspace folder the proposal stays empty and the dialog opens without a
            // name.
            QString folder = KQGetWorkspaceDirectory(KQCurrentWorkspace());
            if (!folder.isEmpty()) {
                if (!folder.endsWith(QLatin1Char('/')))
                    folder += QLatin1Char('/');
                proposal = folder + QStringLiteral("ComparisonReport.xml");
            }
        }
        path = KQGetSaveFileName(parent, QStringLiteral("Save As"), proposal,
                                 QStringLiteral("XML Files (*.xml);;All Files (*)"));
    }
    if (path.isEmpty())
        return {};
    // The test ignores case: "Report.XML" stays as it is, while "report.txt" becomes
    // "report.txt.xml".
    if (!path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        path += QStringLiteral(".xml");
    return path;
}

QString KQComparisonReportStyleSheet()
{
    QString fallback;
    const QString& app = KQAppDirectory();
    if (!app.isEmpty()) {
        fallback = app;
        if (!fallback.endsWith(QLatin1Char('/')))
            fallback += QLatin1Char('/');
        fallback += QStringLiteral("XSL files/vym_xml2html.xsl");
        // A missing file must not serve as the setting's default, nor as the second choice below.
        if (!QFileInfo(fallback).isFile())
            fallback.clear();
    }
    // Not written back: an empty default would hide a style sheet installed later.
    const QString chosen =
        KQGetSettingString(Section(), QString::fromLatin1(KQ_SETTING_XSL_FILE_NAME), fallback, 0);
    QString path;
    if (chosen.isEmpty())
        return {};
    if (QFileInfo(chosen).isFile())
        path = chosen;
    else if (!fallback.isEmpty())
        path = fallback;
    else
        return {};
    return QFileInfo(path).absoluteFilePath();
}

std::unique_ptr<KQCompareJob> KQMakeCompareToFileJob(KQCompareToFileInfo& info)
{
    // The range test relies on the report types being numbered without gaps; a cleared record
    // fails it and gives no job.
    if (info.type < KQ_REPORT_STRUCTURES || info.type > KQ_REPORT_PROCEDURE_PAIRS)
        return nullptr;
    // Asked first, so that a cancelled choice ends here before any object or list is copied.
    const QString path = KQChooseComparisonReportFile(RunParent(), info);
    if (path.isEmpty())
        return nullptr;
    KQCompareToFileSetup setup;
    setup.type = info.type;
    if (info.left)
        setup.left = *info.left;
    if (info.right)
        setup.right = *info.right;
    // The cells are taken now because the lists are widgets, which the worker thread may not
    // touch.
    if (info.type == KQ_REPORT_QUERIES && info.leftList && info.rightList) {
        KQQueryCompareInput input;
        input.side[0] = KQTakeQueryResult(info.leftList);
        input.side[1] = KQTakeQueryResult(info.rightList);
        setup.queries = std::move(input);
    }
    setup.options = KQCurrentComparisonOptions();
    setup.orderFieldChoice = KQOrderFieldChoice();
    setup.path = path;
    setup.keepTakenName = info.keepTakenName;
    // For now the chosen path; the run replaces it with the one written, or clears it.
    info.reportPath = QFileInfo(path).absoluteFilePath();
    setup.rememberName = info.rememberSecondName == 1 ? info.secondFileName : path;
    setup.styleSheet = KQComparisonReportStyleSheet();
    setup.pairs = info.pairs;
    setup.resolver = info.resolver;
    // The sink is passed on as the caller's own, so it has to outlive the job.
    setup.pairStatus = info.pairStatus;
    setup.uncheckPairRow = info.uncheckPairRow;
    return std::make_unique<KQCompareToFileJob>(std::move(setup));
}
