// The SQL text editor on a generated script of 100,000 lines with quoted names (about 15 MB as
// UTF-16): setting the text with and without colouring, colouring everything again, and one
// key typed at line 50,000. Each figure is checked against a baseline measured in the same run;
// the exit code is non-zero when one is out of bounds. Run by hand (offscreen):
//     build/release/bin/sql_editor_bench [lines]

#include "controls/sqleditctrl.h"
#include "core/settings/storecontext.h"

#include "bench/support/timing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextBlock>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Statements of a synchronization script, a line each, names quoted.
QString MakeScript(int lines)
{
    QString script;
    script.reserve(static_cast<qsizetype>(lines) * 80);
    for (int i = 0; i < lines; ++i) {
        switch (i % 3) {
        case 0:
            script +=
                QStringLiteral("INSERT INTO \"Sales\".\"Orders\" (\"OrderId\", \"CustomerId\", "
                               "\"Amount\", \"Currency\") VALUES (%1, %2, %3, 'EUR');\n")
                    .arg(i)
                    .arg(i % 97)
                    .arg(i % 997);
            break;
        case 1:
            script +=
                QStringLiteral(
                    "UPDATE \"Sales\".\"Orders\" SET \"Amount\" = %1 WHERE \"OrderId\" = %2;\n")
                    .arg(i % 991)
                    .arg(i);
            break;
        default:
            script +=
                QStringLiteral("DELETE FROM \"Sales\".\"OrderLines\" WHERE \"OrderId\" = %1;\n")
                    .arg(i);
            break;
        }
    }
    return script;
}

double Milliseconds(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The best of three runs.
template <typename F> double Best(F run)
{
    std::vector<double> times;
    for (int i = 0; i < 3; ++i)
        times.push_back(run());
    return kqbench::Best(times);
}

double SetText(CSqlEditCtrl& editor, const QString& script)
{
    editor.setPlainText(QString());
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    editor.setPlainText(script);
    const double ms = Milliseconds(timer);
    QApplication::processEvents();
    return ms;
}

bool Check(const char* what, double value, double limit)
{
    const bool ok = value <= limit;
    std::printf("  %-52s %10.3f <= %10.3f  %s\n", what, value, limit, ok ? "ok" : "OUT OF BOUNDS");
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;

    // The editor's font settings go to a settings file of this run.
    QTemporaryDir folder;
    KQStoreContext context = KQStoreContext::MainProgram();
    context.appSettingsFolder = folder.path() + QLatin1Char('/');
    KQStoreContextScope scope(context);

    const QString script = MakeScript(lines);
    std::printf("%d lines, %.1f MB as UTF-16\n", lines, script.size() * 2 / 1e6);

    CSqlEditCtrl plain;
    plain.SetColouring(false);
    plain.resize(900, 600);
    plain.show();
    CSqlEditCtrl coloured;
    coloured.resize(900, 600);
    coloured.show();
    QApplication::processEvents();

    const double plainMs = Best([&] { return SetText(plain, script); });
    const double colouredMs = Best([&] { return SetText(coloured, script); });
    const double allMs = Best([&] {
        QElapsedTimer timer;
        timer.start();
        coloured.HighlightAll();
        return Milliseconds(timer);
    });
    // A key typed inside a quoted name in the middle of the script.
    QTextCursor cursor(coloured.document()->findBlockByNumber(lines / 2));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 15);
    coloured.setTextCursor(cursor);
    coloured.setFocus();
    QApplication::processEvents();
    const double keyMs = Best([&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QElapsedTimer timer;
        timer.start();
        QApplication::sendEvent(&coloured, &press);
        QApplication::sendEvent(&coloured, &release);
        QApplication::processEvents();
        return Milliseconds(timer);
    });

    std::printf("setPlainText without colouring %.1f ms, with colouring %.1f ms, "
                "HighlightAll %.1f ms, one key %.3f ms\n",
                plainMs, colouredMs, allMs, keyMs);
    bool ok = true;
    ok &= Check("setPlainText coloured (ms) / 3 x without colouring", colouredMs, 3 * plainMs);
    ok &= Check("one key at the middle line (ms) / 0.02 x HighlightAll", keyMs, 0.02 * allMs);
    return ok ? 0 : 1;
}
