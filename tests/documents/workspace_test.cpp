/*
 * Checks the workspace descriptor, an XML file that holds a workspace name and a list of
 * connections, by writing it, loading it and editing it. Each test works in a Folder of its own:
 * it puts a descriptor there as raw bytes or through KQWorkspace, then compares the answers of the
 * object, or the bytes on disk, with fixed expectations. Table-driven suites cover what a
 * descriptor answers after loading and how directory and file path are derived. The
 * WorkspaceEditing fixture reloads one workspace from text, so its tests can look at the change
 * and the modified flag after each edit. Custom schemas appear where they must refuse the same
 * paths as workspaces.
 */
#include "core/documents/customschema.h"
#include "core/documents/workspace.h"
#include "core/xml/xmlnode.h"
#include "documents_support.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>

namespace {

using doctest::Folder;
using doctest::ReadBytes;
using doctest::WriteBytes;

// Compared byte for byte, so the layout is part of the contract: CRLF line ends, three spaces for
// each level, the name's text on a line of its own, and an element without children as an empty
// tag.
const std::string kNewWorkspace = "<workspace>\r\n"
                                  "   <name>\r\n"
                                  "      W\r\n"
                                  "   </name>\r\n"
                                  "   <connections/>\r\n"
                                  "</workspace>\r\n";

TEST(Workspace, NewSavedAndLoaded)
{
    Folder folder;
    KQWorkspace workspace(folder.Path(QString()), QStringLiteral("W"));
    EXPECT_EQ(workspace.GetFilePath(), folder.Path(QStringLiteral("W.vym")));
    // A new workspace counts as unmodified although no file exists for it yet.
    EXPECT_EQ(workspace.IsModified(), 0);
    ASSERT_EQ(workspace.Save(), 1);
    EXPECT_EQ(ReadBytes(folder.Path(QStringLiteral("W.vym"))), kNewWorkspace);

    // Built with an empty folder and name, so whatever it answers below can come from the file
    // alone.
    KQWorkspace loaded{QString(), QString()};
    ASSERT_EQ(loaded.Load(folder.Path(QStringLiteral("W.vym"))), 1);
    EXPECT_EQ(loaded.GetName(), QStringLiteral("W"));
    EXPECT_EQ(loaded.GetFilePath(), folder.Path(QStringLiteral("W.vym")));
    // The directory is given without a trailing slash, which is why one is added here before the
    // file name.
    EXPECT_EQ(loaded.GetDirectory() + QStringLiteral("/W.vym"),
              folder.Path(QStringLiteral("W.vym")));
    EXPECT_EQ(loaded.GetConnectionCount(), 0);
    EXPECT_EQ(KQGetWorkspaceName(&loaded), QStringLiteral("W"));
    EXPECT_EQ(KQGetWorkspaceDirectory(&loaded), loaded.GetDirectory());
}

TEST(Workspace, ConnectionsWritten)
{
    Folder folder;
    KQWorkspace workspace(folder.Path(QString()), QStringLiteral("W"));
    ASSERT_NE(workspace.AddConnection(KQConnectionEntry(QStringLiteral("Orders"), QString(), 1)),
              nullptr);
    ASSERT_NE(workspace.AddConnection(KQConnectionEntry(QStringLiteral("Sales"), QString(), 0)),
              nullptr);
    EXPECT_EQ(workspace.IsModified(), 1);
    ASSERT_EQ(workspace.Save(), 1);
    EXPECT_EQ(workspace.IsModified(), 1);   // saving leaves the flag to the owner
    // One connection as written straight after AddConnection: the empty conditions text still
    // gives a start and an end tag on two lines. The placeholders take the data source name and
    // the flag.
    const std::string connection = "      <connection DSN=\"%1\" loadconditions=\"%2\">\r\n"
                                   "         <conditions>\r\n"
                                   "         </conditions>\r\n"
                                   "      </connection>\r\n";
    // Both values are filled in by one call, so a percent sign in the first could not be taken for
    // the second placeholder. For Sales, added with flag 0, the entry carries the flag text false.
    const auto entry = [&](const char* dsn, const char* flag) {
        return QString::fromStdString(connection).arg(QLatin1String(dsn), QLatin1String(flag))
            .toStdString();
    };
    EXPECT_EQ(ReadBytes(workspace.GetFilePath()),
              "<workspace>\r\n   <name>\r\n      W\r\n   </name>\r\n   <connections>\r\n" +
                  entry("Orders", "true") + entry("Sales", "false") +
                  "   </connections>\r\n</workspace>\r\n");

    // Read back, the empty conditions element has no child and is written as an empty tag.
    KQWorkspace loaded{QString(), QString()};
    ASSERT_EQ(loaded.Load(workspace.GetFilePath()), 1);
    QStringList names;
    loaded.GetConnectionNames(&names);
    EXPECT_EQ(names, QStringList({QStringLiteral("Orders"), QStringLiteral("Sales")}));
    // Load has set the file path to the file just read, so this save overwrites it and the next
    // check reads the second form of the same document.
    ASSERT_EQ(loaded.Save(), 1);
    EXPECT_EQ(ReadBytes(workspace.GetFilePath()),
              "<workspace>\r\n   <name>\r\n      W\r\n   </name>\r\n   <connections>\r\n"
              "      <connection DSN=\"Orders\" loadconditions=\"true\">\r\n"
              "         <conditions/>\r\n"
              "      </connection>\r\n"
              "      <connection DSN=\"Sales\" loadconditions=\"false\">\r\n"
              "         <conditions/>\r\n"
              "      </connection>\r\n"
              "   </connections>\r\n</workspace>\r\n");
}

struct QueryCase
{
    const char* name;
    const char* file;
    // What Load must return: 1 for a usable descriptor, 0 otherwise.
    int loaded;
    // Counts the children of the connections element of whatever kind, so it can exceed the number
    // of names: two connections with a comment between them give 3.
    int count;
    // A lone bar stands for two empty names. An empty string here fits both no names and one empty
    // name, so the count has to be read along with it.
    const char* names;   // joined with '|'
};

// Adds nothing to the gtest base; it exists to tie QueryCase to a suite name.
class WorkspaceQuery : public testing::TestWithParam<QueryCase>
{
};

TEST_P(WorkspaceQuery, Answers)
{
    const QueryCase& c = GetParam();
    Folder folder;
    const QString path = folder.Path(QStringLiteral("q.vym"));
    WriteBytes(path, c.file);
    KQWorkspace workspace{QString(), QString()};
    EXPECT_EQ(workspace.Load(path), c.loaded);
    EXPECT_EQ(workspace.GetConnectionCount(), c.count);
    // Starts with a stale entry to show that the list is replaced, not appended to: otherwise the
    // first case would give old|A|B.
    QStringList names{QStringLiteral("old")};
    workspace.GetConnectionNames(&names);
    EXPECT_EQ(names.join(QLatin1Char('|')), QString::fromUtf8(c.names));
    // Holds for the failed loads too: reading a file is not an edit.
    EXPECT_EQ(workspace.IsModified(), 0);
}

// The cases fix how strict reading is. The workspace, name and connections elements and the DSN
// attribute are found in any case, but a connection element only in lower case: of Connection A
// and connection B, both are counted and only B is named. A missing DSN reads as an empty name. A
// missing or blank workspace name fails the load, a missing connections element does not. Broken
// text after the closed workspace element is tolerated, while a file that ends inside it is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkspaceQuery,
    testing::Values(
        QueryCase{"comment_between_connections",
                  "<workspace><name>W</name><connections><connection DSN=\"A\"/><!-- x -->"
                  "<connection DSN=\"B\"/></connections></workspace>",
                  1, 3, "A|B"},
        QueryCase{"other_case_connection_ignored",
                  "<WORKSPACE><NAME>W</NAME><Connections><Connection DSN=\"A\"/>"
                  "<connection dsn=\"B\"/></Connections></WORKSPACE>",
                  1, 2, "B"},
        QueryCase{"connection_without_dsn", "<workspace><name>W</name><connections>"
                                            "<connection/><connection DSN=\"\"/></connections>"
                                            "</workspace>",
                  1, 2, "|"},
        QueryCase{"empty_name", "<workspace><name></name><connections/></workspace>", 0, 0, ""},
        QueryCase{"blank_name", "<workspace><name>   </name><connections/></workspace>", 0, 0,
                  ""},
        QueryCase{"no_connections_element", "<workspace><name>W</name></workspace>", 1, 0, ""},
        QueryCase{"name_outside_workspace", "<name>W</name><workspace/>", 0, 0, ""},
        QueryCase{"garbage_after_complete_workspace",
                  "<workspace><name>W</name><connections><connection DSN=\"A\"/></connections>"
                  "</workspace><x",
                  1, 1, "A"},
        QueryCase{"file_ends_inside_workspace", "<workspace><name>W</name><connections>", 0, 0,
                  ""},
        QueryCase{"empty_file", "", 0, 0, ""}),
    KQ_PARAM_NAME(QueryCase, name));

// A workspace or a custom schema that is a named pipe, or a link to a device, is refused before
// it is opened: the load ends at once (a pipe's open never did; a device's read grew without
// end), and so does the streamed read of a custom schema's objects.
TEST(Workspace, PipesAndDevicesAreNotLoaded)
{
    Folder folder;
    const QString pipe = folder.Path(QStringLiteral("pipe.vym"));
    // Nothing ever opens this pipe for writing, so a blocking open for reading would wait for
    // good: if the refusal is lost, the test hangs here instead of reporting a failed check.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString zero = folder.Path(QStringLiteral("zero.vym"));
    // The link's own name looks like an ordinary descriptor; the refusal has to look at what the
    // link leads to.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    for (const QString& path : {pipe, zero}) {
        SCOPED_TRACE(path.toStdString());
        KQWorkspace workspace(folder.Path(QString()), QStringLiteral("W"));
        EXPECT_EQ(workspace.Load(path), 0);
        KQCustomSchema schema(path);
        EXPECT_EQ(schema.IsLoaded(), 0);
        // The first callback receives one object, the second drops what was received so far, so
        // calls ends as the number of objects that still stand.
        int calls = 0;
        EXPECT_EQ(KQReadCustomSchemaObjects(path, [&](QStringView, QStringView, bool) { ++calls; },
                                            [&] { calls = 0; }),
                  0);
        EXPECT_EQ(calls, 0);
    }
}

TEST(Workspace, MissingFileDoesNotLoad)
{
    Folder folder;
    // Given a name on purpose: the empty name expected after the failed load shows that Load
    // discards the earlier content even when it cannot read the file.
    KQWorkspace workspace(folder.Path(QString()), QStringLiteral("W"));
    EXPECT_EQ(workspace.Load(folder.Path(QStringLiteral("none.vym"))), 0);
    EXPECT_EQ(workspace.GetName(), QString());
    // Nothing to write: an existing file stays as it is.
    const QString other = folder.Path(QStringLiteral("other.vym"));
    WriteBytes(other, "keep");
    // With no content the save must give up before it touches the target, or the old bytes would
    // be lost.
    EXPECT_EQ(workspace.SaveToFile(other), 0);
    EXPECT_EQ(ReadBytes(other), "keep");
}

struct FolderCase
{
    const char* name;
    const char* directory;
    const char* loadPath;   // null: New(directory, "W") only
    const char* expectedDirectory;
    const char* expectedFilePath;
};

class WorkspaceFolder : public testing::TestWithParam<FolderCase>
{
};

TEST_P(WorkspaceFolder, DirectoryAndFilePath)
{
    const FolderCase& c = GetParam();
    KQWorkspace workspace(QString::fromUtf8(c.directory), QStringLiteral("W"));
    // The result is left unchecked because the test creates none of these files: directory and
    // file path must follow the given path whether or not the load succeeds.
    if (c.loadPath)
        workspace.Load(QString::fromUtf8(c.loadPath));
    EXPECT_EQ(workspace.GetDirectory(), QString::fromUtf8(c.expectedDirectory));
    EXPECT_EQ(workspace.GetFilePath(), QString::fromUtf8(c.expectedFilePath));
}

// A trailing slash is dropped, so /data/ws/ gives /data/ws, except for the root, which keeps its
// slash without doubling it: /W.vym. An empty folder gives the bare W.vym for a new workspace,
// whereas loading the bare x.vym gives the directory "." and the path ./x.vym.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkspaceFolder,
    testing::Values(FolderCase{"new", "/data/ws", nullptr, "/data/ws", "/data/ws/W.vym"},
                    FolderCase{"new_trailing_slash", "/data/ws/", nullptr, "/data/ws",
                               "/data/ws/W.vym"},
                    FolderCase{"new_root", "/", nullptr, "/", "/W.vym"},
                    FolderCase{"new_no_folder", "", nullptr, "", "W.vym"},
                    FolderCase{"load", "", "/data/ws/x.vym", "/data/ws", "/data/ws/x.vym"},
                    FolderCase{"load_from_root", "", "/x.vym", "/", "/x.vym"},
                    FolderCase{"load_relative", "", "x.vym", ".", "./x.vym"}),
    KQ_PARAM_NAME(FolderCase, name));

// These two functions can be asked without a workspace: null gives an empty string.
TEST(Workspace, NullWorkspace)
{
    EXPECT_EQ(KQGetWorkspaceDirectory(nullptr), QString());
    EXPECT_EQ(KQGetWorkspaceName(nullptr), QString());
}

// --- connection editing -----------------------------------------------------------------------

class WorkspaceEditing : public testing::Test
{
protected:
    // Loads a descriptor given as text.
    void Load(const char* text)
    {
        // Each call overwrites the same file and loads it into the same object, so a test may call
        // this repeatedly and start again from the new text.
        path = folder.Path(QStringLiteral("e.vym"));
        WriteBytes(path, text);
        // The result is not checked, so a test that needs a successful load has to see it from its
        // own expectations.
        workspace.Load(path);
    }
    // The index counts children of every kind, as GetConnectionCount does, so a comment in the
    // text would shift it. The connections element, an element at that index and its
    // loadconditions attribute must all exist, since none of them is checked before use.
    QString LoadConditions(int index) const
    {
        // The root is a container above the document's top element, so the path begins with
        // workspace itself; the backslash separates the levels.
        const KQXmlElement* connections =
            workspace.GetRoot()->FindElement(QStringLiteral("workspace\\connections"), 0);
        const auto* connection = static_cast<const KQXmlElement*>(connections->GetChild(index));
        return connection->FindAttribute(QStringLiteral("loadconditions"), 0)->GetValueText();
    }

    Folder folder;
    // The file last written by Load; empty until then.
    QString path;
    KQWorkspace workspace{QString(), QString()};
};

TEST_F(WorkspaceEditing, AddCreatesConnectionsElement)
{
    Load("<workspace><name>W</name></workspace>");
    KQXmlElement* added =
        workspace.AddConnection(KQConnectionEntry(QStringLiteral("A"), QStringLiteral("c"), 2));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(workspace.FindConnection(QStringLiteral("A")), added);
    EXPECT_EQ(workspace.GetConnectionCount(), 1);
    // The entry was made with flag 2, and only 1 is written as true.
    EXPECT_EQ(LoadConditions(0), QStringLiteral("false"));
    QString conditions;
    KQXmlGetElementText(added->FindElement(QStringLiteral("conditions"), 0), conditions);
    EXPECT_EQ(conditions, QStringLiteral("c"));
    EXPECT_EQ(workspace.IsModified(), 1);
}

TEST_F(WorkspaceEditing, AddWithoutWorkspaceElementChangesNothing)
{
    Load("<other/>");
    EXPECT_EQ(workspace.AddConnection(KQConnectionEntry(QStringLiteral("A"), QString(), 0)),
              nullptr);
    EXPECT_EQ(workspace.IsModified(), 0);
    // The one child is the element from the file: no workspace element was made beside it to hold
    // the connection.
    EXPECT_EQ(workspace.GetRoot()->GetChildCount(), 1);
}

// A data source is in a workspace once: adding one already listed changes nothing, and
// removing one takes every copy a file written before may hold.
TEST_F(WorkspaceEditing, DataSourceListedOnce)
{
    struct Case
    {
        const char* name;
        const char* file;
        const char* add;       // null: nothing added
        const char* remove;    // null: nothing removed
        QStringList names;     // afterwards
        // The expected IsModified answer. It is 0 where the add found the name already listed.
        int modified;
    };
    // The flag is true so that the last check can tell a kept element from one overwritten by an
    // entry with flag 0.
    const char* once = "<workspace><name>W</name><connections><connection DSN=\"Sales\" "
                       "loadconditions=\"true\"/></connections></workspace>";
    // Another connection stands between the two copies, so a removal that stops at the first
    // match, or handles only neighbours, would leave one behind.
    const char* twice = "<workspace><name>W</name><connections><connection DSN=\"Sales\"/>"
                        "<connection DSN=\"Orders\"/><connection DSN=\"Sales\"/>"
                        "</connections></workspace>";
    const Case cases[] = {
        {"added again", once, "Sales", nullptr, {QStringLiteral("Sales")}, 0},
        {"another case is another name", once, "sales", nullptr,
         {QStringLiteral("Sales"), QStringLiteral("sales")}, 1},
        {"removed whole from a file listing it twice", twice, nullptr, "Sales",
         {QStringLiteral("Orders")}, 1},
        {"added to a file listing it twice", twice, "Sales", nullptr,
         {QStringLiteral("Sales"), QStringLiteral("Orders"), QStringLiteral("Sales")}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loading also clears the modified flag; the last case expects 0 although the one before
        // it left 1.
        Load(c.file);
        if (c.add) {
            // For a name already listed, AddConnection returns the element in the list, not null.
            // A non-null result therefore does not prove that anything was added.
            KQXmlElement* added =
                workspace.AddConnection(KQConnectionEntry(QString::fromUtf8(c.add), QString(), 0));
            EXPECT_EQ(added, workspace.FindConnection(QString::fromUtf8(c.add)));
        }
        if (c.remove)
            workspace.RemoveConnection(QString::fromUtf8(c.remove));
        QStringList names;
        workspace.GetConnectionNames(&names);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(workspace.IsModified(), c.modified);
    }
    // The element listed first keeps its own flag.
    Load(once);
    workspace.AddConnection(KQConnectionEntry(QStringLiteral("Sales"), QString(), 0));
    EXPECT_EQ(LoadConditions(0), QStringLiteral("true"));
}

TEST_F(WorkspaceEditing, MatchingIsExact)
{
    Load("<workspace><name>W</name><connections><Connection DSN=\"Other\"/>"
         "<connection dsn=\"Sales\"/></connections></workspace>");
    // The value of the data source name is matched by case, though the attribute's own name,
    // written dsn in this text, is not.
    EXPECT_EQ(workspace.FindConnection(QStringLiteral("sales")), nullptr);
    EXPECT_EQ(workspace.FindConnection(QStringLiteral("Other")), nullptr);
    EXPECT_NE(workspace.FindConnection(QStringLiteral("Sales")), nullptr);

    for (const char* name : {"sales", "Other", "Nowhere"}) {
        workspace.RemoveConnection(QString::fromUtf8(name));
        // Both children are counted, including the Connection element that cannot be found by
        // name.
        EXPECT_EQ(workspace.GetConnectionCount(), 2) << name;
        EXPECT_EQ(workspace.IsModified(), 0) << name;
    }
    workspace.RemoveConnection(QStringLiteral("Sales"));
    // The child left over is that Connection element, which removal by name cannot reach.
    EXPECT_EQ(workspace.GetConnectionCount(), 1);
    EXPECT_EQ(workspace.IsModified(), 1);
}

TEST_F(WorkspaceEditing, LoadConditionsFlag)
{
    Load("<workspace><name>W</name><connections/></workspace>");
    // The flag goes into the name, giving A1, A0 and A2: with one shared name the second and third
    // add would change nothing. The entries keep the order of adding, so index 0 belongs to flag
    // 1.
    for (int flag : {1, 0, 2})
        workspace.AddConnection(KQConnectionEntry(QStringLiteral("A%1").arg(flag), QString(), flag));
    EXPECT_EQ(LoadConditions(0), QStringLiteral("true"));
    EXPECT_EQ(LoadConditions(1), QStringLiteral("false"));
    EXPECT_EQ(LoadConditions(2), QStringLiteral("false"));
}

TEST_F(WorkspaceEditing, SaveWritesTheOpenedFile)
{
    // A descriptor whose file name does not follow its workspace name.
    Load("<workspace><name>y</name><connections/></workspace>");
    const QString x = folder.Path(QStringLiteral("x.vym"));
    ASSERT_TRUE(QFile::rename(path, x));
    // A second load is needed because the workspace still holds the path from before the rename,
    // and a save would go there.
    ASSERT_EQ(workspace.Load(x), 1);
    workspace.AddConnection(KQConnectionEntry(QStringLiteral("A"), QString(), 0));
    ASSERT_EQ(workspace.Save(), 1);
    // Neither y.vym, named after the workspace, nor the earlier e.vym may appear: Save goes to the
    // path that was loaded.
    EXPECT_EQ(folder.Files(), QStringList({QStringLiteral("x.vym")}));
    // A separate object reads the file, so the connection found below must have reached the disk.
    KQWorkspace reread{QString(), QString()};
    ASSERT_EQ(reread.Load(x), 1);
    EXPECT_EQ(reread.GetName(), QStringLiteral("y"));
    EXPECT_NE(reread.FindConnection(QStringLiteral("A")), nullptr);
}

} // namespace
