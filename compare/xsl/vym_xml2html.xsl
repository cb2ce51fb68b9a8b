<?xml version="1.0" encoding="utf-8"?>
<!-- Shows a comparison report of VYM as an HTML page: the two databases, then per object pair
     each compared aspect as a table, rows coloured by their diagnosis. Two different values never
     look alike: NULL (value null="1") is a styled "NULL"; a text keeps its blanks in a span whose
     extent shows; TAB, CR and LF are the marks \t, \r and \n (LF also breaks the line); a
     character the report holds as a c element is the mark \uXXXX (a byte that is no UTF-8 \xXX).
     The keys of each data row are found through a key, in linear time. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="utf-8" indent="no"/>
  <!-- The two record_unique elements that follow a data row, by the row. -->
  <xsl:key name="unique" match="record_unique" use="generate-id(preceding-sibling::recPair[1])"/>

  <xsl:template match="/report">
    <html>
      <head>
        <meta http-equiv="Content-Type" content="text/html; charset=utf-8"/>
        <title>Comparison Report</title>
        <style type="text/css">
          body { font-family: sans-serif; font-size: 10pt; }
          table { border-collapse: collapse; margin-bottom: 8pt; }
          th, td { border: 1px solid #A0A0A0; padding: 2px 6px; vertical-align: top; }
          th { background: #E0E0E0; text-align: left; }
          tr.equal td { background: #FFFFFF; }
          tr.different td { background: #FFE0E0; }
          tr.missing td { background: #E0E8FF; }
          .incomplete { color: #B00000; font-weight: bold; }
          h2 { font-size: 12pt; margin-top: 16pt; }
          h3 { font-size: 10pt; }
          .kqv { white-space: pre-wrap; white-space: break-spaces; outline: 1px dotted #A0A0A0; }
          .kqm { color: #0000C0; background-color: #E8E8FF; font-style: italic; }
          .kqnull { color: #606060; background-color: #E8E8E8; font-style: italic; border: 1px solid #909090; padding: 0px 2px; }
        </style>
      </head>
      <body>
        <h1>Comparison Report</h1>
        <p>Created <xsl:value-of select="meta/createdAt"/> by <xsl:value-of select="meta/creator"/></p>
        <xsl:apply-templates select="dbPair"/>
        <xsl:apply-templates select="dbobjectPair"/>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="dbPair">
    <table>
      <tr><th></th><th>Left</th><th>Right</th></tr>
      <tr><th>DBMS</th><td><xsl:value-of select="dbms[@pos='left']"/></td><td><xsl:value-of select="dbms[@pos='right']"/></td></tr>
      <tr><th>Database</th><td><xsl:value-of select="dbname[@pos='left']"/></td><td><xsl:value-of select="dbname[@pos='right']"/></td></tr>
      <tr><th>Data source</th><td><xsl:value-of select="dsn[@pos='left']"/></td><td><xsl:value-of select="dsn[@pos='right']"/></td></tr>
      <tr><th>Schema</th><td><xsl:value-of select="schema[@pos='left']"/></td><td><xsl:value-of select="schema[@pos='right']"/></td></tr>
    </table>
  </xsl:template>

  <xsl:template match="dbobjectPair">
    <h2><xsl:value-of select="dbobject[@pos='left']"/> / <xsl:value-of select="dbobject[@pos='right']"/></h2>
    <xsl:if test="not(objectPairs)"><p>Nothing compared.</p></xsl:if>
    <xsl:apply-templates select="objectPairs"/>
  </xsl:template>

  <xsl:template match="objectPairs">
    <h3><xsl:value-of select="type"/></h3>
    <xsl:choose>
      <xsl:when test="objectPair">
        <table>
          <tr><th>Diagnosis</th><th>Property</th><th>Left</th><th>Right</th></tr>
          <xsl:apply-templates select="objectPair"/>
        </table>
      </xsl:when>
      <xsl:when test="recPair or header">
        <table>
          <tr>
            <th>Diagnosis</th>
            <xsl:for-each select="header[@pos='left']/column">
              <th>Left: <xsl:choose><xsl:when test="name"><xsl:value-of select="name"/></xsl:when><xsl:otherwise><xsl:value-of select="."/></xsl:otherwise></xsl:choose></th>
            </xsl:for-each>
            <xsl:for-each select="header[@pos='right']/column">
              <th>Right: <xsl:choose><xsl:when test="name"><xsl:value-of select="name"/></xsl:when><xsl:otherwise><xsl:value-of select="."/></xsl:otherwise></xsl:choose></th>
            </xsl:for-each>
            <xsl:if test="header_unique">
              <th>Left keys</th><th>Right keys</th>
            </xsl:if>
          </tr>
          <xsl:apply-templates select="recPair"/>
        </table>
      </xsl:when>
    </xsl:choose>
    <xsl:apply-templates select="incomplete"/>
  </xsl:template>

  <xsl:template match="objectPair">
    <xsl:variable name="diagnosis" select="@diagnosis"/>
    <xsl:variable name="right" select="object[@pos='right']/property"/>
    <xsl:for-each select="object[@pos='left']/property">
      <xsl:variable name="i" select="position()"/>
      <tr class="{$diagnosis}">
        <td><xsl:if test="$i = 1"><xsl:value-of select="$diagnosis"/></xsl:if></td>
        <td><xsl:value-of select="@name"/></td>
        <td><xsl:apply-templates select="." mode="value"/></td>
        <td><xsl:apply-templates select="$right[$i]" mode="value"/></td>
      </tr>
    </xsl:for-each>
  </xsl:template>

  <xsl:template match="recPair">
    <tr class="{@diagnosis}">
      <td><xsl:value-of select="@diagnosis"/></td>
      <xsl:for-each select="record[@pos='left']/value"><td><xsl:apply-templates select="." mode="value"/></td></xsl:for-each>
      <xsl:for-each select="record[@pos='right']/value"><td><xsl:apply-templates select="." mode="value"/></td></xsl:for-each>
      <xsl:variable name="unique" select="key('unique', generate-id())"/>
      <xsl:if test="$unique">
        <td><xsl:for-each select="$unique[@pos='left']/value"><xsl:if test="position() &gt; 1">, </xsl:if><xsl:apply-templates select="." mode="value"/></xsl:for-each></td>
        <td><xsl:for-each select="$unique[@pos='right']/value"><xsl:if test="position() &gt; 1">, </xsl:if><xsl:apply-templates select="." mode="value"/></xsl:for-each></td>
      </xsl:if>
    </tr>
  </xsl:template>

  <!-- A value or property as it is. -->
  <xsl:template match="*" mode="value">
    <xsl:choose>
      <xsl:when test="@null"><span class="kqnull">NULL</span></xsl:when>
      <xsl:otherwise><span class="kqv"><xsl:apply-templates mode="chars"/></span></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template match="c" mode="chars">
    <span class="kqm">
      <xsl:choose>
        <xsl:when test="@byte">\x<xsl:value-of select="@byte"/></xsl:when>
        <xsl:otherwise>\u<xsl:value-of select="@u"/></xsl:otherwise>
      </xsl:choose>
    </span>
  </xsl:template>

  <xsl:template match="text()" mode="chars">
    <xsl:call-template name="marks"><xsl:with-param name="s" select="."/></xsl:call-template>
  </xsl:template>

  <!-- The text with TAB, CR, LF, U+2028 and U+2029 as marks; a text that holds one is halved
       until each is alone, so the depth stays the logarithm of its length. -->
  <xsl:template name="marks">
    <xsl:param name="s"/>
    <xsl:choose>
      <xsl:when test="not(contains($s, '&#9;') or contains($s, '&#10;') or contains($s, '&#13;') or contains($s, '&#x2028;') or contains($s, '&#x2029;'))">
        <xsl:value-of select="$s"/>
      </xsl:when>
      <xsl:when test="$s = '&#9;'"><span class="kqm">\t</span></xsl:when>
      <xsl:when test="$s = '&#13;'"><span class="kqm">\r</span></xsl:when>
      <xsl:when test="$s = '&#10;'"><span class="kqm">\n</span><xsl:text>&#10;</xsl:text></xsl:when>
      <xsl:when test="$s = '&#x2028;'"><span class="kqm">\u2028</span></xsl:when>
      <xsl:when test="$s = '&#x2029;'"><span class="kqm">\u2029</span></xsl:when>
      <xsl:otherwise>
        <xsl:variable name="half" select="floor(string-length($s) div 2)"/>
        <xsl:call-template name="marks"><xsl:with-param name="s" select="substring($s, 1, $half)"/></xsl:call-template>
        <xsl:call-template name="marks"><xsl:with-param name="s" select="substring($s, $half + 1)"/></xsl:call-template>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template match="incomplete">
    <p class="incomplete">
      <xsl:choose>
        <xsl:when test="@reason='stopped'">Not compared to the end: the comparison was stopped.</xsl:when>
        <xsl:otherwise>Not compared to the end: <xsl:value-of select="."/></xsl:otherwise>
      </xsl:choose>
    </p>
  </xsl:template>
</xsl:stylesheet>
