#pragma once
// The cells of an HTML report as a reader of the page tells them apart: the page parsed by
// libxml2's HTML parser (xsltproc --html), each table cell read as a browser shows its text
// (blanks, TAB and line breaks collapsed to one blank, except inside the values' spans of class
// kqv, which keep them), with an element drawn unlike text (the NULL of class kqnull, a mark of
// class kqm) read as "{NULL}" or "{mark}". Two values whose readings differ look different on
// the page.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kqtest {

inline const char kCellReadingSheet[] = R"XSL(<?xml version="1.0" encoding="utf-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text" encoding="utf-8"/>
  <xsl:template match="/"><xsl:for-each select="//td"><xsl:apply-templates mode="r"/><xsl:text>&#x2063;</xsl:text></xsl:for-each></xsl:template>
  <xsl:template match="span[@class='kqnull']" mode="r">{NULL}</xsl:template>
  <xsl:template match="span[@class='kqm']" mode="r">{<xsl:value-of select="."/>}</xsl:template>
  <xsl:template match="*" mode="r"><xsl:apply-templates mode="r"/></xsl:template>
  <xsl:template match="text()[ancestor::span[@class='kqv']]" mode="r"><xsl:value-of select="."/></xsl:template>
  <xsl:template match="text()" mode="r"><xsl:value-of select="normalize-space(.)"/></xsl:template>
</xsl:stylesheet>
)XSL";

// The readings of every td of the page, in document order; error set when xsltproc is missing
// or fails.
inline QStringList HtmlCellReadings(const QString& htmlPath, QString* error)
{
    const QString xsltproc = QStandardPaths::findExecutable(QStringLiteral("xsltproc"));
    if (xsltproc.isEmpty()) {
        *error = QStringLiteral("xsltproc is not installed (scripts/install-deps)");
        return {};
    }
    QTemporaryDir dir;
    const QString sheet = dir.filePath(QStringLiteral("cells.xsl"));
    QFile f(sheet);
    if (!f.open(QIODevice::WriteOnly) || f.write(kCellReadingSheet) < 0) {
        *error = QStringLiteral("cannot write ") + sheet;
        return {};
    }
    f.close();
    QProcess p;
    p.start(xsltproc, {QStringLiteral("--html"), QStringLiteral("--encoding"),
                       QStringLiteral("utf-8"), sheet, htmlPath});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        *error = QStringLiteral("xsltproc failed: ") + QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    QStringList cells = QString::fromUtf8(p.readAllStandardOutput()).split(QChar(0x2063));
    cells.removeLast(); // after the last separator
    return cells;
}

// The page the style sheet makes of an XML report, written to htmlPath; an empty styleSheet:
// the one the report names (the one it carries).
inline bool RenderXmlReport(const QString& styleSheet, const QString& xmlPath,
                            const QString& htmlPath, QString* error)
{
    const QString xsltproc = QStandardPaths::findExecutable(QStringLiteral("xsltproc"));
    if (xsltproc.isEmpty()) {
        *error = QStringLiteral("xsltproc is not installed (scripts/install-deps)");
        return false;
    }
    QProcess p;
    QStringList arguments{QStringLiteral("-o"), htmlPath};
    if (!styleSheet.isEmpty())
        arguments << styleSheet;
    p.start(xsltproc, arguments << xmlPath);
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        *error = QStringLiteral("xsltproc failed: ") + QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    return true;
}

} // namespace kqtest
