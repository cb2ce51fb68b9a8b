// The XML comparison report without a database: the escaping rules, every writer with hostile
// texts (the file parses and each text reads back), the exact bytes of a small report, and the
// job's file handling (targets it must refuse, a full disk) on a report of query results.

#include "xmlreportdump.h"

#include "compare/reports/comparetofilejob.h"
#include "dbaccess/jobs/progress.h"
#include "compare/reports/xmlreport.h"
#include "core/reporttext.h"
#include "core/utf8text.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/keyitems.h"

#include "support/filesizelimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QStandardPaths>

using namespace kqtest;

namespace {

// Every character a report must survive: markup, quotes, CR LF, accents, a character beyond
// the 16-bit range, a control and a non-character.
const QString kHostile = QString::fromUtf8("a&b<c>d\"e'f\r\ng\xC3\xA9h") + QChar(0xD83D) +
                         QChar(0xDE00) + QChar(0x0001) + QStringLiteral("i") + QChar(0xFFFF);
// What a parser reads back of a name: the control and the non-character as U+FFFD (a value
// keeps them, as c elements).
const QString kHostileRead = QString::fromUtf8("a&b<c>d\"e'f\r\ng\xC3\xA9h") + QChar(0xD83D) +
                             QChar(0xDE00) + QChar(0xFFFD) + QStringLiteral("i") + QChar(0xFFFD);

struct EscapeCase
{
    const char* name;
    QString text;
    QString escaped;    // KQEscapeXmlText
    QString references; // KQXmlCharacterReferences
    int replaced;
};

class EscapeRules : public testing::TestWithParam<EscapeCase>
{
};

TEST_P(EscapeRules, TextAndReferences)
{
    const EscapeCase& c = GetParam();
    int replaced = 0;
    EXPECT_EQ(KQEscapeXmlText(c.text, &replaced), c.escaped);
    EXPECT_EQ(replaced, c.replaced);
    replaced = 0;
    EXPECT_EQ(KQXmlCharacterReferences(c.text, &replaced), c.references);
    EXPECT_EQ(replaced, c.replaced);
}

// The data writers (UTF-8 in, references out) give every value back as it was, a character XML
// cannot hold as a c element.
TEST_P(EscapeRules, DataWritersGiveTheValueBack)
{
    const EscapeCase& c = GetParam();
    // Values come as UTF-8, which cannot hold a lone surrogate (Qt writes one as '?'); keys
    // come as texts.
    const QByteArray utf8 = c.text.toUtf8();
    int utf8Replaced = 0;
    KQEscapeXmlText(QString::fromUtf8(utf8), &utf8Replaced);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.xml"));
    KQXmlReportWriter w;
    ASSERT_EQ(KQOpenComparisonReport(w, path, KQReportHead()), 1);
    const std::vector<std::string_view> value{std::string_view(utf8.constData(), utf8.size())};
    KQWriteRecordPairW(w, value, value, KQ_DIAGNOSIS_EQUAL);
    KQWriteRecordUnique(w, QStringList{c.text}, QStringList{c.text});
    ASSERT_TRUE(KQCloseComparisonReport(w));
    EXPECT_EQ(w.Escaped(), 2 * utf8Replaced + 2 * c.replaced);
    EXPECT_EQ(w.Replaced(), 0);
    const QString v = QLatin1Char('\'') + QString::fromUtf8(utf8) + QLatin1Char('\'');
    const QString k = QLatin1Char('\'') + c.text + QLatin1Char('\'');
    EXPECT_EQ(ReportValues(ReadWhole(path)), QStringList({v, v, k, k}));
}

// Malformed UTF-8 in a value: each byte that is no part of a character a byte element, so the
// reader gets the bytes back.
TEST(XmlReportWriters, MalformedUtf8ValuesKeepTheirBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.xml"));
    KQXmlReportWriter w;
    ASSERT_EQ(KQOpenComparisonReport(w, path, KQReportHead()), 1);
    // a, a stray continuation byte, an encoded surrogate, a cut sequence at the end.
    const std::string bytes = "a\x80\xED\xA0\x80\xC3";
    KQWriteRecordPairW(w, {bytes}, {}, KQ_DIAGNOSIS_MISSING);
    ASSERT_TRUE(KQCloseComparisonReport(w));
    EXPECT_TRUE(ReadWhole(path).contains("<value>&#97;<c byte=\"80\"/><c byte=\"ED\"/><c "
                                         "byte=\"A0\"/><c byte=\"80\"/><c byte=\"C3\"/></value>"));
    EXPECT_EQ(w.Escaped(), 5);
    EXPECT_EQ(ReportValues(ReadWhole(path)),
              QStringList({QLatin1Char('\'') + KQFromUtf8Bytes(bytes.data(), bytes.size()) +
                           QLatin1Char('\'')}));
}

// Two values that differ read back apart: NULL against the text "[Null]" and the empty text,
// controls, DEL and C1 controls (drawn as nothing by a browser), U+FFFE and U+FFFF.
TEST(XmlReportWriters, ValuesThatDifferReadBackApart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v.xml"));
    KQXmlReportWriter w;
    ASSERT_EQ(KQOpenComparisonReport(w, path, KQReportHead()), 1);
    const std::string left[] = {"", "x\x01y", "a\x7F", "\xC2\x85", "\xEF\xBF\xBE"};
    const std::string right[] = {"[Null]", "x\x02y", "a", "\xC2\x86", "\xEF\xBF\xBF"};
    const KQCellKind kinds[] = {KQCellKind::Null, KQCellKind::Text, KQCellKind::Text,
                                KQCellKind::Text, KQCellKind::Text};
    std::vector<std::string_view> l, r;
    for (const std::string& s : left)
        l.emplace_back(s);
    for (const std::string& s : right)
        r.emplace_back(s);
    KQWriteRecordPairW(w, l, r, KQ_DIAGNOSIS_DIFFERENT, kinds, {});
    // The query results' form: texts with NULL flags.
    KQWriteRecordPair(w, {QString(), QStringLiteral("[Null]")}, {QStringLiteral("[Null]"), QString()},
                      KQ_DIAGNOSIS_DIFFERENT, {true, false}, {false, false});
    ASSERT_TRUE(KQCloseComparisonReport(w));
    const QStringList values = ReportValues(ReadWhole(path));
    const auto S = [](const char16_t* text) { return QString::fromUtf16(text); };
    const QStringList expected = {
        S(u"NULL"),     S(u"'x\x01y'"), S(u"'a\x7F'"),   S(u"'\x85'"), S(u"'\xFFFE'"), S(u"'[Null]'"), S(u"'x\x02y'"),
        S(u"'a'"),      S(u"'\x86'"),   S(u"'\xFFFF'"),  S(u"NULL"),   S(u"'[Null]'"),  S(u"'[Null]'"), S(u"''")};
    EXPECT_EQ(values, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EscapeRules,
    testing::Values(
        EscapeCase{"Markup", QStringLiteral("a<b"), QStringLiteral("a&lt;b"),
                   QStringLiteral("&#97;&#60;&#98;"), 0},
        EscapeCase{"Ampersand", QStringLiteral("AT&T && x"),
                   QStringLiteral("AT&amp;T &amp;&amp; x"),
                   QStringLiteral("&#65;&#84;&#38;&#84;&#32;&#38;&#38;&#32;&#120;"), 0},
        EscapeCase{"Quotes", QStringLiteral("\"'>"), QStringLiteral("&quot;'&gt;"),
                   QStringLiteral("&#34;&#39;&#62;"), 0},
        EscapeCase{"CrLfTab", QStringLiteral("\r\n\t"), QStringLiteral("&#13;\n\t"),
                   QStringLiteral("&#13;&#10;&#9;"), 0},
        EscapeCase{"BeyondSixteenBits", QString(QChar(0xD83D)) + QChar(0xDE00),
                   QString(QChar(0xD83D)) + QChar(0xDE00), QStringLiteral("&#128512;"), 0},
        EscapeCase{"Controls", QString(QChar(0x0001)) + QChar(0x0000) + QChar(0x001F),
                   QString(3, QChar(0xFFFD)), QStringLiteral("&#65533;&#65533;&#65533;"), 3},
        EscapeCase{"NonCharacters", QString(QChar(0xFFFE)) + QChar(0xFFFF),
                   QString(2, QChar(0xFFFD)), QStringLiteral("&#65533;&#65533;"), 2},
        EscapeCase{"LoneSurrogates", QString(QChar(0xD800)) + QStringLiteral("x") + QChar(0xDC00),
                   QString(QChar(0xFFFD)) + QStringLiteral("x") + QChar(0xFFFD),
                   QStringLiteral("&#65533;&#120;&#65533;"), 2},
        EscapeCase{"Empty", QString(), QString(), QString(), 0}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

QDateTime FixedClock()
{
    return QDateTime(QDate(2024, 1, 31), QTime(13, 5, 9));
}

KQReportHead Head(const QString& text = QStringLiteral("x"))
{
    KQReportHead head;
    head.createdAt = FixedClock();
    for (int s = 0; s < 2; ++s) {
        head.dbms[s] = text;
        head.dbname[s] = text;
        head.dsn[s] = text;
        head.schema[s] = text;
    }
    return head;
}

// Every writer with the hostile text wherever a text goes: the file parses and reads back.
TEST(XmlReportWriters, HostileTextsEverywhereParseAndReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.xml"));
    KQXmlReportWriter w;
    KQReportHead head = Head(kHostile);
    head.styleSheet = KQEmbeddedStyleSheet(QStringLiteral(KQ_SOURCE_DIR "/compare/xsl/vym_xml2html.xsl"));
    ASSERT_FALSE(head.styleSheet.isEmpty());
    ASSERT_EQ(KQOpenComparisonReport(w, path, head), 1);
    KQBeginDbObjectPair(w, kHostile, kHostile);
    KQBeginObjectPairs(w, KQ_REPORT_STRUCTURES);
    KQColumnItem column;
    column.m_columnName = kHostile;
    column.m_defaultValue = kHostile;
    KQWriteObjectPair(w, column, KQColumnItem(), KQ_DIAGNOSIS_MISSING);
    KQEndObjectPairs(w);
    KQBeginObjectPairs(w, KQ_REPORT_DATA);
    std::vector<KQReportColumn> values[2] = {{{kHostile, 12}}, {{kHostile, 12}}};
    std::vector<KQReportColumn> keys[2] = {{{kHostile, 4}}, {{kHostile, 4}}};
    KQWriteDataHeaders(w, values, keys);
    const QByteArray utf8 = kHostile.toUtf8();
    const std::vector<std::string_view> row{std::string_view(utf8.constData(), utf8.size())};
    KQWriteRecordPairW(w, row, row, KQ_DIAGNOSIS_DIFFERENT);
    KQWriteRecordUnique(w, {kHostile}, {kHostile});
    KQWriteIncomplete(w, "error", kHostile);
    KQEndObjectPairs(w);
    KQBeginObjectPairs(w, KQ_REPORT_QUERIES);
    KQWriteQueryHeaders(w, {kHostile}, {kHostile});
    KQWriteRecordPair(w, {kHostile}, {kHostile}, KQ_DIAGNOSIS_EQUAL);
    KQEndObjectPairs(w);
    KQEndDbObjectPair(w);
    ASSERT_TRUE(KQCloseComparisonReport(w));
    // Per text written: two head texts four times, the names, two property values, the
    // headers, values, keys and the incomplete text.
    EXPECT_GT(w.Replaced(), 0);

    const XmlReportDump d = DumpXmlReportFile(path);
    ASSERT_TRUE(d.error.isEmpty()) << d.error.toStdString();
    EXPECT_EQ(d.styleSheet, QStringLiteral("type='text/xsl' href='#kqstyle'"));
    const QStringList expected = {"report/dbPair/dbms",
                                  "report/dbPair/dbname",
                                  "report/dbPair/dsn",
                                  "report/dbPair/schema",
                                  "report/dbobjectPair/dbobject",
                                  "report/dbobjectPair/objectPairs/objectPair/object/property",
                                  "report/dbobjectPair/objectPairs/header/column/name",
                                  "report/dbobjectPair/objectPairs/header_unique/column/name",
                                  "report/dbobjectPair/objectPairs/recPair/record/value",
                                  "report/dbobjectPair/objectPairs/record_unique/value",
                                  "report/dbobjectPair/objectPairs/incomplete",
                                  "report/dbobjectPair/objectPairs/header/column"};
    for (const QString& where : expected) {
        // Values keep the control and the non-character as c elements: read below.
        if (where.endsWith(QLatin1String("value")) || where.endsWith(QLatin1String("property")))
            continue;
        EXPECT_GE(d.Count(where + QLatin1Char('=') + kHostileRead), 1)
            << where.toStdString() << "\n"
            << d.With(where).join(QLatin1Char('\n')).toStdString();
    }
    const QString whole = QLatin1Char('\'') + kHostile + QLatin1Char('\'');
    // The name and default value properties, the two values, two keys and two query values.
    EXPECT_EQ(ReportValues(ReadWhole(path)).count(whole), 8);
    EXPECT_TRUE(
        d.Has("report/dbobjectPair/objectPairs/objectPair/object/property@name=Column Name"));
    // Data values as references, one per character.
    const QByteArray bytes = ReadWhole(path);
    EXPECT_TRUE(bytes.contains("&#128512;"));
    EXPECT_FALSE(bytes.contains("&#55357;"));
    EXPECT_TRUE(bytes.contains("<value>&#97;&#38;&#98;&#60;"));
}

// The processor time xsltproc takes to make the page of the report with the style sheet, in
// seconds; negative when it cannot run or fails.
double StyleSheetSeconds(const QString& report, const QString& page)
{
    const QString xsltproc = QStandardPaths::findExecutable(QStringLiteral("xsltproc"));
    if (xsltproc.isEmpty())
        return -1;
    const QByteArray program = QFile::encodeName(xsltproc);
    const QByteArray out = QFile::encodeName(page);
    const QByteArray sheet = QFile::encodeName(QStringLiteral(KQ_SOURCE_DIR "/compare/xsl/vym_xml2html.xsl"));
    const QByteArray in = QFile::encodeName(report);
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>("-o"),
                    const_cast<char*>(out.constData()), const_cast<char*>(sheet.constData()),
                    const_cast<char*>(in.constData()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A data report of the rows, each different, with the keys of both sides.
void WriteDataReport(const QString& path, int rows)
{
    KQXmlReportWriter w;
    ASSERT_EQ(KQOpenComparisonReport(w, path, KQReportHead()), 1);
    KQBeginDbObjectPair(w, QStringLiteral("t"), QStringLiteral("t"));
    KQBeginObjectPairs(w, KQ_REPORT_DATA);
    std::vector<KQReportColumn> values[2] = {{{QStringLiteral("v"), 12}}, {{QStringLiteral("v"), 12}}};
    std::vector<KQReportColumn> keys[2] = {{{QStringLiteral("id"), 4}}, {{QStringLiteral("id"), 4}}};
    KQWriteDataHeaders(w, values, keys);
    for (int i = 0; i < rows; ++i) {
        const std::string id = std::to_string(i);
        const std::string l = "left " + id;
        const std::string r = "right " + id;
        KQWriteRecordPairW(w, {l}, {r}, KQ_DIAGNOSIS_DIFFERENT);
        KQWriteRecordUnique(w, std::vector<std::string_view>{id}, std::vector<std::string_view>{id});
    }
    ASSERT_TRUE(KQCloseComparisonReport(w));
}

// The page the style sheet makes of a report grows with its rows, not with their square: ten
// times the rows take well under thirty times the processor time (each row's keys looked for
// among all the rows after it took a hundred times).
TEST(XmlReportStyleSheet, PageTimeGrowsWithTheRows)
{
    QTemporaryDir dir;
    const int sizes[] = {2000, 20000};
    double seconds[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const QString report = dir.filePath(QStringLiteral("r%1.xml").arg(sizes[k]));
        WriteDataReport(report, sizes[k]);
        seconds[k] = StyleSheetSeconds(report, dir.filePath(QStringLiteral("r%1.html").arg(sizes[k])));
        if (seconds[k] < 0)
            GTEST_SKIP() << "xsltproc is not installed or failed (scripts/install-deps)";
    }
    // The page holds every row with its keys.
    const QByteArray page = ReadWhole(dir.filePath(QStringLiteral("r20000.html")));
    EXPECT_EQ(page.count("<tr class=\"different\">"), 20000);
    EXPECT_TRUE(page.contains("<span class=\"kqv\">19999</span></td><td><span class=\"kqv\">19999</span></td></tr>"));
    // A floor for the small run: a clock tick must not make the ratio.
    EXPECT_LT(seconds[1] / std::max(seconds[0], 0.05), 30.0)
        << sizes[0] << " rows " << seconds[0] << " s, " << sizes[1] << " rows " << seconds[1] << " s";
}

// The bytes of a small foreign key report: declaration, blank, meta, dbPair, a missing and an
// equal pair, nothing between elements.
TEST(XmlReportWriters, GoldenForeignKeyReport)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fk.xml"));
    KQXmlReportWriter w;
    KQReportHead head;
    head.createdAt = FixedClock();
    head.dbms[0] = QStringLiteral("SQLite");
    head.dbms[1] = QStringLiteral("PostgreSQL");
    head.dbname[0] = QStringLiteral("l.db");
    head.dbname[1] = QStringLiteral("r");
    head.dsn[0] = QStringLiteral("L");
    head.dsn[1] = QStringLiteral("R");
    ASSERT_EQ(KQOpenComparisonReport(w, path, head), 1);
    KQBeginDbObjectPair(w, QStringLiteral("t"), QStringLiteral("t"));
    KQBeginObjectPairs(w, KQ_REPORT_FOREIGN_KEYS);
    KQForeignKeyItem a;
    a.m_fkName = QStringLiteral("fk_a");
    a.m_pkTable = QStringLiteral("p");
    a.m_pkColumn = QStringLiteral("id");
    a.m_fkTable = QStringLiteral("t");
    a.m_fkColumn = QStringLiteral("x");
    a.m_updateRule = QStringLiteral("NO ACTION");
    a.m_deleteRule = QStringLiteral("CASCADE");
    KQWriteObjectPair(w, a, KQForeignKeyItem(), KQ_DIAGNOSIS_MISSING);
    KQWriteObjectPair(w, a, a, KQ_DIAGNOSIS_EQUAL);
    KQEndObjectPairs(w);
    KQEndDbObjectPair(w);
    ASSERT_TRUE(KQCloseComparisonReport(w));

    QString props;
    QStringList names;
    for (int i = 0; i < a.GetPropertyCount(); ++i)
        names << a.GetPropertyName(i);
    auto object = [&](const char* pos, bool empty) {
        QString s = QStringLiteral("<object pos=\"%1\">").arg(QLatin1String(pos));
        for (int i = 0; i < names.size(); ++i)
            s += QStringLiteral("<property name=\"%1\">%2</property>")
                     .arg(names[i], empty ? QString() : a.GetPropertyValue(i));
        return s + QStringLiteral("</object>");
    };
    const QString expected =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?> <report><meta><createdAt>"
                       "2024-01-31 13:05:09</createdAt><creator>VYM: Orvandel Software 4.0"
                       "</creator></meta><dbPair><dbms pos=\"left\">SQLite</dbms><dbms "
                       "pos=\"right\">PostgreSQL</dbms><dbname pos=\"left\">l.db</dbname><dbname "
                       "pos=\"right\">r</dbname><dsn pos=\"left\">L</dsn><dsn pos=\"right\">R</dsn>"
                       "<schema pos=\"left\"></schema><schema pos=\"right\"></schema></dbPair>"
                       "<dbobjectPair><dbobject pos=\"left\">t</dbobject><dbobject pos=\"right\">t"
                       "</dbobject><objectPairs><type>foreign key</type>") +
        QStringLiteral("<objectPair diagnosis=\"missing\">") + object("left", false) +
        object("right", true) + QStringLiteral("</objectPair>") +
        QStringLiteral("<objectPair diagnosis=\"equal\">") + object("left", false) +
        object("right", false) +
        QStringLiteral("</objectPair></objectPairs></dbobjectPair></report>");
    EXPECT_EQ(QString::fromUtf8(ReadWhole(path)), expected);
    EXPECT_EQ(names.size(), 7);
}

// The header of a data block: two blanks before the left header's attribute only.
TEST(XmlReportWriters, LeftHeaderHasTwoBlanks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h.xml"));
    KQXmlReportWriter w;
    ASSERT_EQ(KQOpenComparisonReport(w, path, Head()), 1);
    std::vector<KQReportColumn> values[2] = {{{QStringLiteral("v"), 12}}, {}};
    std::vector<KQReportColumn> keys[2] = {{{QStringLiteral("id"), 4}},
                                           {{QStringLiteral("id"), 4}}};
    KQWriteDataHeaders(w, values, keys);
    ASSERT_TRUE(KQCloseComparisonReport(w));
    const QByteArray bytes = ReadWhole(path);
    EXPECT_TRUE(
        bytes.contains("<header  pos=\"left\"><column><name>v</name><type>12</type>"
                       "</column></header><header pos=\"right\"></header>"
                       "<header_unique pos=\"left\"><column><name>id</name><type>4</type>"));
}

// A writer left with open elements (a run that ended by an exception) closes the document.
TEST(XmlReportWriters, WriterLeftOpenClosesTheDocument)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("open.xml"));
    {
        KQXmlReportWriter w;
        ASSERT_EQ(KQOpenComparisonReport(w, path, Head()), 1);
        KQBeginDbObjectPair(w, QStringLiteral("a"), QStringLiteral("b"));
        KQBeginObjectPairs(w, KQ_REPORT_DATA);
        KQWriteRecordPair(w, {QStringLiteral("x")}, {QStringLiteral("y")}, 2);
    }
    const XmlReportDump d = DumpXmlReportFile(path);
    ASSERT_TRUE(d.error.isEmpty()) << d.error.toStdString();
    EXPECT_TRUE(d.Has("report/dbobjectPair/objectPairs/incomplete@reason=error"));
}

// ---- The job's file handling, on a report of two query results (no database) ---------------

KQQueryResultSide QuerySide(const std::vector<QString>& keys, int repeat = 1)
{
    KQQueryResultSide side;
    side.captions = {QStringLiteral("id"), QStringLiteral("v")};
    for (int r = 0; r < repeat; ++r)
        for (const QString& k : keys) {
            std::vector<KQValue> row(2);
            row[0].SetText(k + (repeat > 1 ? QString::number(r) : QString()));
            row[1].SetText(QStringLiteral("value ") + k);
            side.rows.push_back(row);
        }
    return side;
}

KQCompareToFileSetup QuerySetup(const QString& path)
{
    KQCompareToFileSetup setup;
    setup.type = KQ_REPORT_QUERIES;
    setup.left.m_name = QStringLiteral("left");
    setup.right.m_name = QStringLiteral("right");
    KQQueryCompareInput input;
    input.side[0] = QuerySide({QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("2")});
    input.side[1] = QuerySide({QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("1")});
    setup.queries = input;
    setup.path = path;
    setup.clock = FixedClock;
    return setup;
}

TEST(CompareToFileJob, QueryResultsInAnyOrderPairUp)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("q.xml"));
    KQCompareToFileJob job(QuerySetup(path));
    RecordingCompareProgress progress;
    ASSERT_EQ(job.execute(progress), KQCompareOutcome::Complete);
    EXPECT_EQ(job.Result(), 1);
    const XmlReportDump d = DumpXmlReportFile(path);
    ASSERT_TRUE(d.error.isEmpty()) << d.error.toStdString();
    EXPECT_EQ(d.Count("report/dbobjectPair/objectPairs/recPair@diagnosis=equal"), 3);
    EXPECT_EQ(d.With("report/dbobjectPair/objectPairs/recPair@diagnosis=").size(), 3);
    EXPECT_EQ(d.Count("report/dbobjectPair/dbobject=SQL QUERY"), 2);
    EXPECT_TRUE(d.Has("report/dbobjectPair/objectPairs/type=unknown"));
    EXPECT_EQ(d.Count("report/dbobjectPair/objectPairs/header/column=id"), 2);
}

TEST(CompareToFileJob, QueryReportWithoutResultsFails)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("q.xml"));
    KQCompareToFileSetup setup = QuerySetup(path);
    setup.queries.reset();
    KQCompareToFileJob job(setup);
    RecordingCompareProgress progress;
    ASSERT_EQ(job.execute(progress), KQCompareOutcome::Failed);
    ASSERT_TRUE(job.error().has_value());
    EXPECT_EQ(job.error()->GetText(), QString::fromLatin1(KQ_REPORT_NO_QUERY_RESULTS));
    const XmlReportDump d = DumpXmlReportFile(path);
    EXPECT_TRUE(d.error.isEmpty()) << d.error.toStdString();
}

// Targets that cannot be written: a failed job with the reason, and an older file at the path
// stays whole.
TEST(CompareToFileJob, UnwritableTargetsFailAndKeepTheOldFile)
{
    QTemporaryDir dir;
    const QString regular = dir.filePath(QStringLiteral("plain"));
    {
        QFile f(regular);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    const QString fifo = dir.filePath(QStringLiteral("pipe.xml"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folderTarget = dir.filePath(QStringLiteral("folder.xml"));
    ASSERT_TRUE(QDir().mkpath(folderTarget));
    const struct
    {
        const char* name;
        QString path;
    } cases[] = {
        {"MissingFolder", dir.filePath(QStringLiteral("no/such/r.xml"))},
        {"BelowARegularFile", regular + QStringLiteral("/r.xml")},
        {"Fifo", fifo},
        {"Folder", folderTarget},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KQCompareToFileJob job(QuerySetup(c.path));
        RecordingCompareProgress progress;
        EXPECT_EQ(job.execute(progress), KQCompareOutcome::Failed);
        ASSERT_TRUE(job.error().has_value());
        EXPECT_TRUE(job.error()->GetText().startsWith(
            QStringLiteral("Create Comparison Report File XML: Error - '")))
            << job.error()->GetText().toStdString();
    }
    struct stat st
    {
    };
    ASSERT_EQ(stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(QFileInfo(folderTarget).isDir());
    EXPECT_EQ(ReadWhole(regular), QByteArray("old"));
}

TEST(CompareToFileJob, FullDiskFailsAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.xml"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("older report");
    }
    const int answer = RunWithFileSizeLimit(200 * 1024, [&]() -> int {
        std::signal(SIGXFSZ, SIG_IGN);
        KQCompareToFileSetup setup = QuerySetup(path);
        KQQueryCompareInput input;
        input.side[0] = QuerySide({QStringLiteral("a"), QStringLiteral("b")}, 5000);
        input.side[1] = QuerySide({QStringLiteral("a"), QStringLiteral("b")}, 5000);
        setup.queries = input;
        KQCompareToFileJob job(setup);
        RecordingCompareProgress progress;
        const KQCompareOutcome outcome = job.execute(progress);
        if (outcome != KQCompareOutcome::Failed || !job.error())
            return 2;
        return job.error()->GetText().startsWith(QLatin1String("Save Data to File XML: Error")) ||
                       job.error()->GetText().contains(QLatin1String("Error - '"))
                   ? 0
                   : 3;
    });
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(ReadWhole(path), QByteArray("older report"));
}

TEST(CompareToFileRules, BatchAspectsByKind)
{
    // Views get neither primary key nor index block; an Access connection no primary key.
    const struct
    {
        int left, right, leftDb, rightDb;
        bool pk, idx;
    } cases[] = {
        {7, 7, 0, 0, true, true},  {8, 8, 0, 0, false, false}, {7, 8, 0, 0, false, false},
        {7, 7, 3, 0, false, true}, {7, 7, 0, 3, false, true},  {18, 18, 0, 0, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KQPairHasPrimaryKeys(c.left, c.right, c.leftDb, c.rightDb), c.pk);
        EXPECT_EQ(KQPairHasIndexes(c.left, c.right), c.idx);
    }
    EXPECT_EQ(KQMemberKind(4), 7);
    EXPECT_EQ(KQMemberKind(5), 8);
    EXPECT_EQ(KQMemberKind(17), 18);
    EXPECT_EQ(KQMemberKind(6), 6);
}

} // namespace
