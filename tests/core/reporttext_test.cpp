#include "core/reporttext.h"

#include <gtest/gtest.h>

namespace {

struct HtmlCase {
    const char16_t* text;
    const char16_t* html;
    const char16_t* cell;
};

// A stored entity must show as it is stored, so "&" goes first; quotes are escaped so that a
// value can stand inside an attribute as well.
const HtmlCase kHtmlCases[] = {
    {u"", u"", u"&nbsp;"},
    {u"plain", u"plain", u"plain"},
    {u"a&lt;b", u"a&amp;lt;b", u"a&amp;lt;b"},
    {u"&nbsp;", u"&amp;nbsp;", u"&amp;nbsp;"},
    {u"<script>alert('x')</script>", u"&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;",
     u"&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
    {u"\"quoted\" name", u"&quot;quoted&quot; name", u"&quot;quoted&quot; name"},
    {u"Größe \U0001F600", u"Größe \U0001F600", u"Größe \U0001F600"},
    {u" ", u" ", u" "},
};

TEST(HtmlEscape, Cases)
{
    for (const HtmlCase& c : kHtmlCases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(KQEscapeHtml(text), QString::fromUtf16(c.html));
        EXPECT_EQ(KQEscapeHtmlCell(text), QString::fromUtf16(c.cell));
        QString appended = QStringLiteral("<td>");
        KQAppendEscapedHtml(appended, text);
        EXPECT_EQ(appended, QStringLiteral("<td>") + QString::fromUtf16(c.html));
    }
}

} // namespace
