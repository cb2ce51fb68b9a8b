// Condition trees: the node class, binary condition files (byte layout, text-mode line feeds,
// damaged and foreign files, encodings, a full disk) and the walks between the navigator tree
// and a condition.

#include "tree_support.h"

#include "dbaccess/conditions/conditionnode.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/tree/conditionwalks.h"
#include "support/filesizelimit.h"
#include "support/testenv.h"
#include "support/tracecapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

using namespace treetest;

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

class Files : public testing::Test
{
protected:
    QString Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

private:
    QTemporaryDir m_dir{kqtest::ProcessTempDir() + QStringLiteral("/cond-XXXXXX")};
};

// "name first second third fourth" per node, indented by depth.
void DumpNode(const KQConditionNode& node, int depth, std::string& out)
{
    out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + node.m_name.toStdString() + " " +
           std::to_string(node.m_first) + " " + std::to_string(node.m_second) + " " +
           std::to_string(node.m_third) + " " + std::to_string(node.m_fourth) + "\n";
    for (const auto& c : node.GetChildren())
        DumpNode(*c, depth + 1, out);
}

std::string DumpNode(const KQConditionNode& node)
{
    std::string out;
    DumpNode(node, 0, out);
    return out;
}

// ------------------------------------------------------------------------------- the node

TEST(ConditionNode, ChildrenCallbacksAndVisits)
{
    std::vector<std::string> visited;
    std::vector<std::string> seconds;
    KQConditionNode root(
        S("root"), 64, 3, nullptr, 1,
        [&](KQConditionNode* n, void* context) {
            visited.push_back(n->m_name.toStdString() + "@" + static_cast<const char*>(context));
        },
        [&](KQConditionNode* n, void*) { seconds.push_back(n->m_name.toStdString()); });
    EXPECT_EQ(root.m_first, 0);
    EXPECT_EQ(root.m_second, 3);
    EXPECT_EQ(root.m_third, 1);
    EXPECT_EQ(root.m_fourth, 64);

    KQConditionNode* a = root.AddChild(S("a"), 65, 4, &root, kq::TVI_SORT);
    KQConditionNode* a1 = a->AddChild(S("a1"), 0, 9, a, 0);
    std::vector<std::string> own;
    KQConditionNode* b = root.AddChild(S("b"), 0, 0, &root, 0, [&](KQConditionNode* n, void*) {
        own.push_back(n->m_name.toStdString());
    });
    b->AddChild(S("b1"), 0, 0, b, 0);
    EXPECT_EQ(a->GetParent(), &root);
    EXPECT_EQ(a1->GetParent(), a);
    EXPECT_EQ(a->m_third, kq::TVI_SORT);
    EXPECT_EQ(root.GetChildCount(), 2);
    EXPECT_EQ(root.CountNodes(), 5);

    // Pre-order; a child without a callback of its own inherits its parent's.
    char context[] = "ctx";
    root.Visit(context);
    EXPECT_EQ(visited, (std::vector<std::string>{"root@ctx", "a@ctx", "a1@ctx"}));
    EXPECT_EQ(own, (std::vector<std::string>{"b", "b1"}));
    // The second callback is carried, not called.
    EXPECT_TRUE(seconds.empty());
    a1->GetSecondCallback()(a1, nullptr);
    EXPECT_EQ(seconds, (std::vector<std::string>{"a1"}));

    // A node that is not a child is left alone; a child goes with its subtree.
    KQConditionNode stranger;
    root.RemoveChild(&stranger);
    root.RemoveChild(a1);
    EXPECT_EQ(root.CountNodes(), 5);
    root.RemoveChild(a);
    EXPECT_EQ(root.CountNodes(), 3);
    EXPECT_EQ(root.GetChild(0), b);
    b->DeleteChildren();
    EXPECT_EQ(root.CountNodes(), 2);

    // An empty node: no name, zeros, identity callbacks.
    KQConditionNode empty;
    EXPECT_TRUE(empty.m_name.isEmpty());
    EXPECT_EQ(empty.m_treeItem, nullptr);
    EXPECT_EQ(empty.GetParent(), nullptr);
    KQConditionNode* child = empty.AddChild(S("c"), 0, 0, &empty, 0);
    empty.Visit(nullptr);
    EXPECT_TRUE(static_cast<bool>(child->GetVisitCallback()));
    root.SetVisitCallback({});
    root.Visit(context); // a removed callback is skipped
}

// --------------------------------------------------------------------------- binary files

// Root "R" with children "A" (one child "A1") and "B".
void FillFixture(KQConditionNode& root)
{
    root.m_name = S("R");
    root.m_first = 3;
    root.m_third = 1;
    KQConditionNode* a = root.AddChild(S("A"), 0, 0, &root, 2);
    a->m_first = 7;
    KQConditionNode* a1 = a->AddChild(S("A1"), 0, 2, a, 1);
    a1->m_first = 11;
    KQConditionNode* b = root.AddChild(S("B"), 0, 1, &root, 1);
    b->m_first = 9;
}

// Marker, depth, child count, name, zero byte, line feed (CR LF in the file), four attributes.
const QByteArray kFixture = QByteArray::fromHex(
    "53627100 00000000 02000000 52 00 0d0a 03000000 00000000 01000000 00000000"
    "53627100 01000000 01000000 41 00 0d0a 07000000 00000000 02000000 00000000"
    "53627100 02000000 00000000 4131 00 0d0a 0b000000 02000000 01000000 00000000"
    "53627100 01000000 00000000 42 00 0d0a 09000000 01000000 01000000 00000000");

TEST_F(Files, BinaryFileByteForByte)
{
    KQConditionNode root;
    FillFixture(root);
    const QString path = Path("fixture.cst");
    ASSERT_EQ(KQSaveConditionTree(&root, path), 1);
    EXPECT_EQ(ReadAll(path).toHex(' '), kFixture.toHex(' '));

    KQConditionNode back;
    ASSERT_EQ(KQLoadConditionTree(&back, path), 1);
    EXPECT_EQ(DumpNode(back), "R 3 0 1 0\n  A 7 0 2 0\n    A1 11 2 1 0\n  B 9 1 1 0\n");
    EXPECT_EQ(back.GetChild(0)->GetChild(0)->GetParent(), back.GetChild(0));
}

TEST_F(Files, LineFeedBytesInsideIntegersAndNames)
{
    KQConditionNode root;
    root.m_name = S("R");
    root.m_second = 10;                                                   // 0A 00 00 00
    root.m_third = 0x0A0D;                                                // 0D 0A 00 00
    KQConditionNode* c = root.AddChild(S("two\nlines"), 26, 0, &root, 1); // 1A: an ordinary byte
    c->AddChild(S("after"), 0, 0, c, 1);
    const QString path = Path("lf.cst");
    ASSERT_EQ(root.SaveToFile(path), 1);
    const QByteArray bytes = ReadAll(path);
    EXPECT_TRUE(bytes.contains(QByteArray::fromHex("52000d0a"
                                                   "00000000"
                                                   "0d0a000000"
                                                   "0d0d0a0000")))
        << bytes.toHex(' ').toStdString();
    EXPECT_TRUE(bytes.contains(QByteArray("two\r\nlines\0\r\n", 13)));

    KQConditionNode back;
    ASSERT_EQ(back.LoadFromFile(path), 1);
    EXPECT_EQ(DumpNode(back), "R 0 10 2573 0\n  two\nlines 0 0 1 26\n    after 0 0 1 0\n");
}

TEST_F(Files, DamagedEmptyAndMissingFiles)
{
    const QString path = Path("damaged.cst");
    // A foreign file reads nothing.
    WriteAll(path, "Sbx" + kFixture.mid(3));
    KQConditionNode foreign;
    EXPECT_EQ(KQLoadConditionTree(&foreign, path), 0);
    EXPECT_EQ(foreign.CountNodes(), 1);
    EXPECT_TRUE(foreign.m_name.isEmpty());

    // Cut inside the last record's attributes: the nodes before it stay.
    WriteAll(path, kFixture.left(kFixture.size() - 5));
    KQConditionNode cut;
    EXPECT_EQ(KQLoadConditionTree(&cut, path), 0);
    EXPECT_EQ(DumpNode(cut), "R 3 0 1 0\n  A 7 0 2 0\n    A1 11 2 1 0\n");
    // Cut inside a header, and a name without its zero byte.
    WriteAll(path, kFixture.left(40));
    EXPECT_EQ(KQConditionNode().LoadFromFile(path), 0);
    WriteAll(path, kFixture.left(13));
    EXPECT_EQ(KQConditionNode().LoadFromFile(path), 0);

    // An empty file says so in the trace log.
    TraceCapture trace;
    const QString empty = Path("empty.cst");
    WriteAll(empty, {});
    KQConditionNode none;
    EXPECT_EQ(KQLoadConditionTree(&none, empty), 0);
    const std::string name = empty.toStdString();
    EXPECT_NE(trace.Text().find("Load Condition: file '" + name + "' has found"),
              std::string::npos);
    EXPECT_NE(trace.Text().find("Load Condition: file '" + name + "' have len - 0"),
              std::string::npos);

    EXPECT_EQ(KQLoadConditionTree(&none, Path("missing.cst")), 0);
    EXPECT_EQ(none.LoadFromFile(Path("missing.cst")), 0);
    EXPECT_EQ(KQLoadConditionTree(nullptr, empty), 0);
    EXPECT_EQ(KQSaveConditionTree(nullptr, Path("x.cst")), 0);
    EXPECT_EQ(KQSaveConditionTree(&none, QString()), 0);
}

// One record of the given depth, named n, attributes 0 (no line feed byte in the integers).
QByteArray Record(std::int32_t depth)
{
    QByteArray r("Sbq\0", 4);
    for (int i = 0; i < 4; ++i)
        r.append(static_cast<char>((depth >> (8 * i)) & 0xFF));
    r.append(QByteArray(4, '\0'));
    r.append(QByteArray("n\0\r\n", 4));
    r.append(QByteArray(16, '\0'));
    return r;
}

// Files whose records go deeper than the navigator tree (a field six levels below the
// workspace) are no condition of the program: they are refused as damaged, however deep,
// without a crash (a chain of 300,000 levels overflowed the stack while it was counted and
// freed).
TEST_F(Files, ATreeDeeperThanTheNavigatorsIsRefused)
{
    struct Case
    {
        const char* label;
        int records; // depths 0, 1, 2, ... one record each
        int loaded;  // 1 read whole, 0 refused
        int nodes;   // nodes built (before the refusal)
    };
    const Case cases[] = {
        {"workspace down to a field", KQ_CONDITION_MAX_DEPTH + 1, 1, KQ_CONDITION_MAX_DEPTH + 1},
        {"one level deeper", KQ_CONDITION_MAX_DEPTH + 2, 0, KQ_CONDITION_MAX_DEPTH + 1},
        {"300,000 levels", 300'000, 0, KQ_CONDITION_MAX_DEPTH + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QByteArray bytes;
        bytes.reserve(static_cast<qsizetype>(c.records) * 34);
        for (int depth = 0; depth < c.records; ++depth)
            bytes += Record(depth);
        const QString path = Path("deep.cst");
        WriteAll(path, bytes);
        KQConditionNode root;
        QString why;
        EXPECT_EQ(KQLoadConditionTree(&root, path, &why), c.loaded);
        EXPECT_EQ(root.CountNodes(), c.nodes);
        if (!c.loaded) {
            EXPECT_EQ(why, S("it is damaged, or was written by a later version of the program"));
        }
    }
}

// A chain of nodes under root, depth levels below it; the deepest node.
KQConditionNode* Chain(KQConditionNode* root, int depth)
{
    KQConditionNode* at = root;
    for (int i = 0; i < depth; ++i)
        at = at->AddChild(S("n"), 0, 0, at, 1);
    return at;
}

// A tree of any depth built in memory is counted, visited, written and freed without running
// out of stack.
TEST(ConditionNode, DeepTreesAreWalkedWithoutRecursion)
{
    constexpr int kDepth = 300'000;
    QTemporaryDir dir;
    const QString path = dir.filePath(S("deep.cst"));
    int visited = 0;
    {
        KQConditionNode root(S("r"), 0, 0, nullptr, 1,
                             [](KQConditionNode*, void* count) { ++*static_cast<int*>(count); });
        Chain(&root, kDepth - 1);
        EXPECT_EQ(root.CountNodes(), kDepth);
        root.Visit(&visited);
        EXPECT_EQ(visited, kDepth);
        EXPECT_EQ(root.SaveToFile(path), 1);
        // Cut below the second level, grown again, cut at the root, grown again: freed whole
        // as the root goes.
        KQConditionNode* second = root.GetChild(0);
        second->RemoveChild(second->GetChild(0));
        EXPECT_EQ(root.CountNodes(), 2);
        Chain(second, kDepth);
        root.DeleteChildren();
        EXPECT_EQ(root.CountNodes(), 1);
        Chain(&root, kDepth);
    }
    // Written whole, and refused when read back: no navigator tree is that deep.
    EXPECT_GT(QFile(path).size(), qint64(kDepth) * 32);
    KQConditionNode back;
    EXPECT_EQ(back.LoadFromFile(path), 0);
}

TEST_F(Files, NamesInWindows1252AndUtf8AndLongNames)
{
    // A file written on Windows keeps its names in the ANSI code page.
    const QByteArray ansi = QByteArray::fromHex("53627100 00000000 01000000 44 00 0d0a 03000000 "
                                                "00000000 01000000 00000000"
                                                "53627100 01000000 00000000 4772f6df65 00 0d0a "
                                                "07000000 00000000 01000000 00000000");
    const QString ansiPath = Path("ansi.cst");
    WriteAll(ansiPath, ansi);
    KQConditionNode fromAnsi;
    ASSERT_EQ(KQLoadConditionTree(&fromAnsi, ansiPath), 1);
    EXPECT_EQ(fromAnsi.GetChild(0)->m_name, S("Größe"));

    KQConditionNode root;
    root.m_name = S("D");
    root.m_first = KQ_OBJ_DSN;
    root.AddChild(S("Größe"), 0, 1, &root, 1)->m_first = KQ_OBJ_TABLE;
    const QString longName(300, QLatin1Char('n'));
    root.AddChild(longName, 0, 1, &root, 1)->m_first = KQ_OBJ_TABLE;
    const QString path = Path("utf8.cst");
    ASSERT_EQ(root.SaveToFile(path), 1);
    EXPECT_TRUE(ReadAll(path).contains("Gr\xC3\xB6\xC3\x9F"
                                       "e"));
    KQConditionNode back;
    ASSERT_EQ(back.LoadFromFile(path), 1);
    EXPECT_EQ(back.GetChild(0)->m_name, S("Größe"));
    EXPECT_EQ(back.GetChild(1)->m_name, longName);

    // Both forms find their items: the Windows file switches the table on, the UTF-8 one off.
    KQTreeModel tree;
    KQTreeItem* dsn = Add(tree, nullptr, S("D"), KQ_IMG_DSN);
    KQTreeItem* table = Add(tree, dsn, S("Größe"), KQ_IMG_TABLE_OFF, 1);
    KQTreeItem* longTable = Add(tree, dsn, longName, KQ_IMG_TABLE, 1);
    ASSERT_EQ(KQApplyConditionToTree(&tree, dsn, &fromAnsi, nullptr), 1);
    EXPECT_EQ(tree.GetItemImage(table), KQ_IMG_TABLE);
    ASSERT_EQ(KQApplyConditionToTree(&tree, dsn, &back, nullptr), 1);
    EXPECT_EQ(tree.GetItemImage(table), KQ_IMG_TABLE_OFF);
    EXPECT_EQ(tree.GetItemImage(longTable), KQ_IMG_TABLE_OFF);
}

// A name is saved and read back as it is: one that begins with U+FEFF keeps it (it names
// another table than the name without it).
TEST_F(Files, NamesThatBeginWithAByteOrderMarkKeepIt)
{
    const QString cases[] = {QStringLiteral("\uFEFFvictim"), QStringLiteral("\uFEFF"),
                             QStringLiteral("a\uFEFFb"), QStringLiteral("\uFEFF\uFEFFx")};
    for (const QString& name : cases) {
        SCOPED_TRACE(name.toStdString());
        KQConditionNode root;
        root.m_name = S("D");
        root.AddChild(name, 0, 1, &root, 1)->m_first = KQ_OBJ_TABLE;
        const QString path = Path("bom.cst");
        ASSERT_EQ(root.SaveToFile(path), 1);
        KQConditionNode back;
        ASSERT_EQ(back.LoadFromFile(path), 1);
        ASSERT_EQ(back.GetChildCount(), 1);
        EXPECT_EQ(back.GetChild(0)->m_name, name);
    }
}

// What is not a regular file is never read (a named pipe would never end its open, a device
// never its read), and a file whose first record does not begin as one is not read further.
TEST_F(Files, PipesDevicesAndADamagedStartReadNothing)
{
    const QString fifo = Path("pipe.cst");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linkToZero = Path("zero.cst");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), linkToZero));
    // A sparse file of zeros far past the bound: nothing of it is read (it would take seconds).
    const QString zeros = Path("zeros.cst");
    {
        QFile f(zeros);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(3) << 29));
    }
    for (const QString& path : {fifo, linkToZero, zeros}) {
        SCOPED_TRACE(path.toStdString());
        KQConditionNode node;
        QString why;
        EXPECT_EQ(KQLoadConditionTree(&node, path, &why), 0);
        EXPECT_EQ(node.CountNodes(), 1);
        EXPECT_FALSE(why.isEmpty());
    }
}

TEST_F(Files, AFailedSaveKeepsTheOldFile)
{
    const QString path = Path("kept.cst");
    KQConditionNode small;
    FillFixture(small);
    ASSERT_EQ(small.SaveToFile(path), 1);
    const QByteArray before = ReadAll(path);

    KQConditionNode big;
    big.m_name = S("D");
    for (int i = 0; i < 2000; ++i)
        big.AddChild(QStringLiteral("table_%1_").arg(i) + QString(60, QLatin1Char('x')), 0, 0, &big,
                     1);
    for (long limit : {0L, 100L, 4096L, 70000L}) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(kqtest::RunWithFileSizeLimit(limit, [&] { return big.SaveToFile(path); }), 0);
        EXPECT_EQ(ReadAll(path), before);
    }
    EXPECT_EQ(kqtest::RunWithFileSizeLimit(10'000'000, [&] { return big.SaveToFile(path); }), 1);
}

// -------------------------------------------------------------------------------- the walks

TEST(ConditionWalks, TreeToConditionNode)
{
    Connection c;
    AddObject(c.tree, c.tables, S("T"), KQ_IMG_TABLE_OFF, 2, {{"a", 10}, {"b", 8}, {"c", 9}});
    AddObject(c.tree, c.views, S("V"), KQ_IMG_VIEW, 1, {});
    Add(c.tree, c.procedures, S("P"), KQ_IMG_PROCEDURE_OFF, 5);
    AddObject(c.tree, c.virtualTables, S("VT"), KQ_IMG_VIRTUALTABLE, 0, {{"x", 10}});
    KQConditionNode node;
    ASSERT_EQ(KQTreeToConditionNode(&c.tree, c.dsn, &node), 1);
    EXPECT_EQ(DumpNode(node), "D  (S.B.O) 3 0 1 0\n"
                              "  Tables 4 0 1 0\n"
                              "    T 13 1 2 0\n"
                              "      a 11 2 1 0\n"
                              "      b 12 1 1 0\n"
                              "      c 11 0 1 0\n"
                              "  Views 5 0 1 0\n"
                              "    V 8 0 1 0\n"
                              "  Stored Procedures 6 0 1 0\n"
                              "    P 10 1 1 0\n"
                              "  Virtual Tables 17 0 1 0\n"
                              "    VT 18 0 1 0\n"
                              "      x 19 2 1 0\n");
    EXPECT_EQ(KQTreeToConditionNode(&c.tree, nullptr, &node), 0);
    EXPECT_EQ(KQTreeToConditionNode(&c.tree, c.dsn, nullptr), 0);
    EXPECT_EQ(KQTreeToConditionNode(nullptr, c.dsn, &node), 0);
}

struct StateCase
{
    const char* label;
    int parentImage;
    int image;
    std::int32_t nodeKind;
    std::int32_t state;
    int expected;
    int result;
};

class ConditionStates : public testing::TestWithParam<StateCase>
{
};

TEST_P(ConditionStates, ImageFollowsTheNodesStateWhenTheKindsMatch)
{
    const StateCase& k = GetParam();
    KQTreeModel tree;
    KQTreeItem* parent = Add(tree, nullptr, S("parent"), k.parentImage);
    KQTreeItem* item = Add(tree, parent, S("item"), k.image);
    KQConditionNode node(S("item"), 0, k.state, nullptr, 1);
    node.m_first = k.nodeKind;
    EXPECT_EQ(KQApplyConditionToTree(&tree, item, &node, nullptr), k.result);
    EXPECT_EQ(tree.GetItemImage(item), k.expected);
    EXPECT_EQ(tree.GetItemSelectedImage(item), k.expected);
}

INSTANTIATE_TEST_SUITE_P(
    ConditionWalks, ConditionStates,
    testing::Values(
        StateCase{"OffTableStaysOff", 3, 11, 13, 1, 11, 1},
        StateCase{"OnNodeSwitchesOffTableOn", 3, 11, 7, 0, 4, 1},
        StateCase{"OffNodeOfOnKindSwitchesTableOff", 3, 4, 7, 1, 11, 1},
        StateCase{"OrderByStateKeepsTableOn", 3, 4, 13, 2, 4, 1},
        StateCase{"ViewOff", 3, 5, 8, 1, 12, 1}, StateCase{"ViewOn", 3, 12, 14, 0, 5, 1},
        StateCase{"ProcedureOn", 16, 7, 9, 0, 6, 1}, StateCase{"ProcedureOff", 16, 6, 10, 1, 7, 1},
        StateCase{"FieldOff", 4, 9, 11, 1, 8, 1}, StateCase{"FieldOrderBy", 4, 8, 12, 2, 10, 1},
        StateCase{"FieldOn", 4, 10, 11, 0, 9, 1}, StateCase{"FieldOfOffViewOn", 12, 8, 11, 0, 9, 1},
        StateCase{"OtherKindLeavesItAlone", 3, 4, 8, 1, 4, 0},
        StateCase{"FieldNodeOnTableLeavesItAlone", 3, 4, 11, 1, 4, 0},
        StateCase{"VirtualFieldKeepsItsImage", 15, 9, 19, 1, 9, 1},
        StateCase{"UnknownKindsMatchAndKeepTheImage", 2, 3, 0, 1, 3, 1}),
    KQ_PARAM_NAME(StateCase, label));

TEST(ConditionWalks, ApplyGoesByNamesAndResortsTables)
{
    Connection c;
    KQTreeItem* t =
        AddObject(c.tree, c.tables, S("T"), KQ_IMG_TABLE, 1, {{"b", 9}, {"a", 9}, {"c", 9}});
    KQTreeItem* u = AddObject(c.tree, c.tables, S("U"), KQ_IMG_TABLE, 1, {{"z", 9}, {"y", 9}});

    KQConditionNode root(S("D"), 0, 0, nullptr, 1);
    root.m_first = KQ_OBJ_DSN;
    KQConditionNode* tables = root.AddChild(S("Tables"), 0, 0, &root, 1);
    tables->m_first = KQ_OBJ_TABLES;
    KQConditionNode* nt = tables->AddChild(S("T"), 0, 1, tables, 2);
    nt->m_first = KQ_OBJ_TABLE;
    const struct
    {
        const char* name;
        std::int32_t state;
    } fields[] = {{"b", 1}, {"a", 2}, {"c", 0}, {"gone", 1}};
    for (const auto& f : fields)
        nt->AddChild(S(f.name), 0, f.state, nt, 1)->m_first = KQ_OBJ_FIELD;
    KQConditionNode* nowhere = tables->AddChild(S("nowhere"), 0, 1, tables, 1);
    nowhere->m_first = KQ_OBJ_TABLE;
    nowhere->AddChild(S("f"), 0, 1, nowhere, 1)->m_first = KQ_OBJ_FIELD;
    // U's node keeps its sort mode 1 but has a mode the apply does not know: nothing re-sorts.
    KQConditionNode* nu = tables->AddChild(S("U"), 0, 0, tables, 7);
    nu->m_first = KQ_OBJ_TABLE;

    // The data source item's label is "D  (S.B.O)"; the walk starts on the item it is given.
    KQTableInfo scratch;
    std::vector<int> calls;
    int argument = 42;
    const int result = KQApplyConditionToTree(
        &c.tree, c.dsn, &root, &scratch,
        [&](void* a, int value) { calls.push_back(*static_cast<int*>(a) + value); }, &argument);
    EXPECT_EQ(result, 1);
    // Visited: D, Tables, T and its three named fields, U ("gone" and "nowhere" have no item).
    EXPECT_EQ(calls, std::vector<int>(7, 42));
    EXPECT_EQ(c.tree.GetItemImage(t), KQ_IMG_TABLE_OFF);
    EXPECT_EQ(Fields(c.tree, t), "a:10 b:8 c:9");
    EXPECT_EQ(KQTreeGetSortMode(&c.tree, t), 2);
    EXPECT_EQ(Fields(c.tree, u), "z:9 y:9");
    EXPECT_EQ(KQTreeGetSortMode(&c.tree, u), 1);

    // Without a scratch descriptor nothing is re-sorted.
    nt->m_third = 1;
    KQApplyConditionToTree(&c.tree, c.dsn, &root, nullptr);
    EXPECT_EQ(Fields(c.tree, t), "a:10 b:8 c:9");
    EXPECT_EQ(KQApplyConditionToTree(&c.tree, nullptr, &root, &scratch), 0);
    EXPECT_EQ(KQApplyConditionToTree(&c.tree, c.dsn, nullptr, &scratch), 0);
}

TEST_F(Files, SavedConditionAppliedToAnotherTreeGivesTheSameStates)
{
    Connection from;
    AddObject(from.tree, from.tables, S("T"), KQ_IMG_TABLE_OFF, 2, {{"a", 10}, {"b", 8}, {"c", 9}});
    AddObject(from.tree, from.tables, S("U"), KQ_IMG_TABLE, 1, {{"z", 9}, {"y", 8}});
    AddObject(from.tree, from.views, S("V"), KQ_IMG_VIEW_OFF, 1, {{"v", 8}});
    Add(from.tree, from.procedures, S("P"), KQ_IMG_PROCEDURE_OFF);

    Connection to;
    // T's fields by position: c (ordinal 3) first.
    KQTreeItem* t = Add(to.tree, to.tables, S("T"), KQ_IMG_TABLE, 1);
    Add(to.tree, t, S("c"), KQ_IMG_FIELD, 3);
    Add(to.tree, t, S("a"), KQ_IMG_FIELD, 1);
    Add(to.tree, t, S("b"), KQ_IMG_FIELD, 2);
    AddObject(to.tree, to.tables, S("U"), KQ_IMG_TABLE_OFF, 1, {{"z", 8}, {"y", 10}});
    AddObject(to.tree, to.views, S("V"), KQ_IMG_VIEW, 1, {{"v", 9}});
    Add(to.tree, to.procedures, S("P"), KQ_IMG_PROCEDURE);

    KQConditionNode saved;
    ASSERT_EQ(KQTreeToConditionNode(&from.tree, from.dsn, &saved), 1);
    ASSERT_EQ(KQSaveConditionTree(&saved, Path("round.cst")), 1);
    KQConditionNode loaded;
    ASSERT_EQ(KQLoadConditionTree(&loaded, Path("round.cst")), 1);
    KQTableInfo scratch;
    int calls = 0;
    ASSERT_EQ(
        KQApplyConditionToTree(&to.tree, to.dsn, &loaded, &scratch, [&](void*, int) { ++calls; }),
        1);
    EXPECT_EQ(calls, loaded.CountNodes());
    EXPECT_EQ(Dump(to.tree, to.dsn), Dump(from.tree, from.dsn));
}

} // namespace
