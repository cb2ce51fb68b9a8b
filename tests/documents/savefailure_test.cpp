// Failures: a save that cannot be written keeps the old file; a broken file is told apart from
// an empty one and leaves one line in the trace log.

#include "core/appcontext.h"
#include "core/documents/customschema.h"
#include "core/documents/workspace.h"
#include "core/tracelog.h"
#include "documents_support.h"
#include "platform/wintypes.h"
#include "support/filesizelimit.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

using doctest::Folder;
using doctest::ReadBytes;
using kqtest::RunWithFileSizeLimit;
using doctest::WriteBytes;

struct SaveCase
{
    const char* name;
    bool oldFileExists;
    long limit;   // bytes the child may write; the document is three times as long
};

QString longText(long limit)
{
    return QStringLiteral("x").repeated(static_cast<qsizetype>(3 * limit));
}

class SaveFailure : public testing::TestWithParam<SaveCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.IsValid());
        if (GetParam().oldFileExists) {
            WriteBytes(folder.Path(QStringLiteral("f.vym")), "old workspace");
            WriteBytes(folder.Path(QStringLiteral("f.xml")), "old schema");
        }
    }
    // The folder holds what it held before the save, byte for byte, and nothing more.
    void ExpectUnchanged()
    {
        if (GetParam().oldFileExists) {
            EXPECT_EQ(ReadBytes(folder.Path(QStringLiteral("f.vym"))), "old workspace");
            EXPECT_EQ(ReadBytes(folder.Path(QStringLiteral("f.xml"))), "old schema");
            EXPECT_EQ(folder.Files(), QStringList({QStringLiteral("f.vym"), QStringLiteral("f.xml")}));
        } else {
            EXPECT_TRUE(folder.Files().isEmpty()) << folder.Files().join(QLatin1Char(' ')).toStdString();
        }
    }

    Folder folder;
};

TEST_P(SaveFailure, Workspace)
{
    KQWorkspace workspace(folder.Path(QString()), longText(GetParam().limit));
    const QString path = folder.Path(QStringLiteral("f.vym"));
    EXPECT_EQ(RunWithFileSizeLimit(GetParam().limit, [&] { return workspace.SaveToFile(path); }), 0);
    ExpectUnchanged();
    // Without the limit the same save succeeds.
    EXPECT_EQ(workspace.SaveToFile(path), 1);
}

TEST_P(SaveFailure, CustomSchema)
{
    KQCustomSchema schema;
    schema.AddTable(QStringLiteral("S"), longText(GetParam().limit));
    const QString path = folder.Path(QStringLiteral("f.xml"));
    EXPECT_EQ(RunWithFileSizeLimit(GetParam().limit, [&] { return schema.SaveToFile(path); }), 0);
    ExpectUnchanged();
    EXPECT_EQ(schema.SaveToFile(path), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveFailure,
                         // The small documents fail when the writer's buffer is flushed at
                         // the end, the large ones while they are written.
                         testing::Values(SaveCase{"old_file_kept", true, 64},
                                         SaveCase{"nothing_left_behind", false, 64},
                                         SaveCase{"large_old_file_kept", true, 40000},
                                         SaveCase{"large_nothing_left_behind", false, 40000}),
                         KQ_PARAM_NAME(SaveCase, name));

TEST(SaveFailure, FolderMissing)
{
    Folder folder;
    KQWorkspace workspace(folder.Path(QStringLiteral("none")), QStringLiteral("W"));
    EXPECT_EQ(workspace.Save(), 0);
    KQCustomSchema schema;
    schema.AddTable(QStringLiteral("S"), QStringLiteral("T"));
    EXPECT_EQ(schema.SaveToFile(folder.Path(QStringLiteral("none/s.xml"))), 0);
}

// The trace lines written while a function runs.
class TraceCapture
{
public:
    explicit TraceCapture(const Folder& folder) : m_path(folder.Path(QStringLiteral("trace.txt")))
    {
        m_log.Begin(m_path, kq::CREATE_ALWAYS);
        KQSetTraceLog(&m_log);
    }
    ~TraceCapture() { KQSetTraceLog(nullptr); }
    // The lines that mention text.
    QStringList Lines(const QString& text)
    {
        KQSetTraceLog(nullptr);
        m_log.End();
        QStringList out;
        for (const QString& line : QString::fromStdString(ReadBytes(m_path)).split(QStringLiteral("\r\n"))) {
            if (line.contains(text))
                out << line;
        }
        return out;
    }

private:
    QString m_path;
    KQTraceLog m_log;
};

TEST(BrokenFile, CustomSchemaNotLoadedAndTraced)
{
    Folder folder;
    const QString path = folder.Path(QStringLiteral("broken.xml"));
    WriteBytes(path, "<vschema><schema name=\"S\"><tables><table>T</table></tables></schema>"
                     "<schema name=\"U\"><tables>");
    TraceCapture trace(folder);
    const KQCustomSchema schema(path);
    EXPECT_EQ(schema.IsLoaded(), 0);
    const QStringList lines = trace.Lines(QStringLiteral("broken.xml"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("error 107"))) << lines[0].toStdString();

    // An empty but sound file loads.
    const QString empty = folder.Path(QStringLiteral("empty.xml"));
    WriteBytes(empty, "<vschema/>");
    EXPECT_EQ(KQCustomSchema(empty).IsLoaded(), 1);
}

TEST(BrokenFile, WorkspaceTraced)
{
    Folder folder;
    const QString path = folder.Path(QStringLiteral("broken.vym"));
    WriteBytes(path, "<workspace><name>W</name><connections><connection DSN=\"A\">");
    TraceCapture trace(folder);
    KQWorkspace workspace{QString(), QString()};
    EXPECT_EQ(workspace.Load(path), 0);
    const QStringList lines = trace.Lines(QStringLiteral("broken.vym"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Missing end tag 'connection'")))
        << lines[0].toStdString();
}

} // namespace
