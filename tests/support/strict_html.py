#!/usr/bin/python3
"""Checks that an HTML file is one well-formed document, more strictly than a browser reads it.

Every element but the void ones (HR, BR, META, ...) is closed by its own end tag in the order it
was opened; no end tag stands without its start tag; HTML, HEAD and BODY occur once each and end
the file closed; a table holds rows (directly or in TBODY, THEAD, TFOOT) and no text, a row holds
only TH and TD cells; no raw control character but TAB, LF and CR (before LF) is in the file.

Usage: strict_html.py FILE. Prints each fault on its own line and exits 1 when there is one;
prints the text of every B element and exits 0 otherwise.
"""

import sys
from html.parser import HTMLParser

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
        "source", "track", "wbr"}
ROW_PARENTS = {"table", "tbody", "thead", "tfoot"}
TABLE_CHILDREN = {"tr", "tbody", "thead", "tfoot", "caption", "colgroup", "col"}


class StrictParser(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.faults = []
        self.counts = {"html": 0, "head": 0, "body": 0}
        self.bold = []

    def fault(self, text):
        line, column = self.getpos()
        self.faults.append("%d:%d: %s" % (line, column + 1, text))

    def handle_starttag(self, tag, attrs):
        parent = self.stack[-1] if self.stack else None
        if tag in self.counts:
            self.counts[tag] += 1
        if tag == "tr" and parent not in ROW_PARENTS:
            self.fault("<tr> inside <%s>" % parent)
        if tag in ("td", "th") and parent != "tr":
            self.fault("<%s> inside <%s>" % (tag, parent))
        if parent in ROW_PARENTS and tag not in TABLE_CHILDREN:
            self.fault("<%s> directly inside <%s>" % (tag, parent))
        if parent == "tr" and tag not in ("td", "th"):
            self.fault("<%s> directly inside <tr>" % tag)
        if tag == "b":
            self.bold.append("")
        if tag not in VOID:
            self.stack.append(tag)

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID:
            self.stack.pop()

    def handle_endtag(self, tag):
        if tag in VOID:
            self.fault("end tag of the void element <%s>" % tag)
            return
        if not self.stack:
            self.fault("</%s> without its start tag" % tag)
            return
        if self.stack[-1] != tag:
            self.fault("</%s> closes <%s> (open: %s)" % (tag, self.stack[-1], " ".join(self.stack)))
            if tag in self.stack:
                while self.stack and self.stack.pop() != tag:
                    pass
            return
        self.stack.pop()

    def handle_data(self, data):
        parent = self.stack[-1] if self.stack else None
        if (parent in ROW_PARENTS or parent == "tr") and data.strip():
            self.fault("text %r directly inside <%s>" % (data.strip()[:40], parent))
        if "b" in self.stack and self.bold:
            self.bold[-1] += data


def main():
    if len(sys.argv) != 2:
        print("usage: strict_html.py FILE", file=sys.stderr)
        return 2
    raw = open(sys.argv[1], "rb").read()
    text = raw.decode("utf-8")
    parser = StrictParser()
    for number, line in enumerate(text.split("\n"), 1):
        for column, c in enumerate(line, 1):
            if (ord(c) < 0x20 and c not in "\t\r") or 0x7F <= ord(c) <= 0x9F or \
               (c == "\r" and column != len(line)):
                parser.faults.append("%d:%d: raw control character U+%04X" % (number, column, ord(c)))
    parser.feed(text)
    parser.close()
    if parser.stack:
        parser.fault("left open at the end: " + " ".join(parser.stack))
    for tag, count in parser.counts.items():
        if count != 1:
            parser.fault("<%s> occurs %d times" % (tag, count))
    if parser.faults:
        print("\n".join(parser.faults))
        return 1
    for b in parser.bold:
        print(b)
    return 0


if __name__ == "__main__":
    sys.exit(main())
