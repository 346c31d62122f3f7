#!/usr/bin/python3
"""Differential test of `velmora-extract --html` against html5lib, which parses pages as browsers
do: random pages go through both, and the links must be identical, byte for byte and in order.

    compare_with_html5lib.py VELMORA_EXTRACT [PAGES] [SEED]

The pages mix every kind of markup the tokenizer decides (attributes in any order, case,
spacing and quoting, character references, comments of every shape, DOCTYPEs, text modes,
scripts with escapes, CDATA, foreign content), but keep away from what only a tree builder
decides (tables, blocks and formatting elements that make it clone anchors, integration
points inside svg and math), since Velmora reads markup, not trees. Exits 77 (skipped) when
python3-html5lib is missing.
"""

import os
import random
import subprocess
import sys
import tempfile

try:
    import html5lib
except ImportError:
    print("SKIPPED: python3-html5lib is not installed (scripts/install-deps.sh installs it)")
    sys.exit(77)

HTML = "{http://www.w3.org/1999/xhtml}"
SVG = "{http://www.w3.org/2000/svg}"
LINK_TAGS = {HTML + "a", HTML + "area", SVG + "a"}


def oracle_links(text):
    """The href of every a/area (and svg a) in document order, as a URL parser receives it."""
    document = html5lib.parse(text, treebuilder="etree", namespaceHTMLElements=True)
    links = []
    for element in document.iter():
        if isinstance(element.tag, str) and element.tag in LINK_TAGS:
            href = element.get("href")
            if href is None:
                continue
            href = href.strip("".join(chr(c) for c in range(0x21)))
            href = href.replace("\t", "").replace("\n", "").replace("\r", "")
            if href:
                links.append(href.encode("utf-8"))
    return links


class PageMaker:
    NAMED = ["amp;", "amp", "AMP;", "lt;", "lt", "gt;", "quot;", "copy;", "copy", "not", "notin;",
             "noti;", "eacute;", "eacute", "nbsp", "nbsp;", "NotNestedGreaterGreater;", "fjlig;",
             "bogus;", "ampx", "am", "Aacute", "yen", "hellip;", "zwnj;", "a"]

    def __init__(self, rng):
        self.r = rng

    def pick(self, *options):
        return self.r.choice(options)

    def reference(self):
        kind = self.r.randrange(6)
        if kind == 0:
            return "&" + self.r.choice(self.NAMED) + self.pick("", "=", "x", "1", ";", " ", "#")
        if kind == 1:
            value = self.r.choice([0, 9, 10, 13, 32, 65, 0x80, 0x81, 0x8D, 0x9F, 0xA9, 0xD800,
                                   0xDFFF, 0xFFFD, 0x10FFFF, 0x110000, 0x1F600,
                                   self.r.randrange(0x30000), 99999999999])
            if self.r.random() < 0.5:
                return "&#" + str(value) + self.pick(";", "", "x")
            return "&#" + self.pick("x", "X") + format(value, self.pick("x", "X")) + \
                self.pick(";", "", "g")
        return self.pick("&", "&#", "&#x", "&;", "& ", "&&amp;", "&#x;", "&#;")

    def value_text(self, quote):
        parts = []
        for _ in range(self.r.randrange(6)):
            kind = self.r.randrange(8)
            if kind < 3:
                parts.append(self.pick("a", "B", "page.htm", "/x/", "?q=1", "#top", "http://h/p",
                                       "mailto:me@h", "..", "caf\u00e9", "\u20ac", "-", "%20"))
            elif kind == 3:
                parts.append(self.reference())
            elif kind == 4 and quote:
                parts.append(self.pick(" ", "\t", "\n", "\r\n", "\f", "\x01", "\x1f", "\x00",
                                       "<", ">", "=", "`", "/", '"' if quote == "'" else "'"))
            elif kind == 5 and not quote:
                parts.append(self.pick("'", '"', "<", "=", "`", "\x00", "/"))
            else:
                parts.append(self.pick("x", "1", "\x7f", "\x00") if quote else "y")
        return "".join(parts)

    def space(self):
        return self.pick(" ", "\n", "\t", "\r\n", "\f", "  ", " \n ")

    def attribute(self, names):
        name = self.r.choice(names)
        form = self.r.randrange(5)
        if form == 0:
            return name
        equals = self.pick("=", "=", " = ", "\n=\n", "=\t")
        if form == 1:
            value = self.value_text("")
            # A quote first would make it a quoted value after all.
            return name + equals + ("v" + value if value[:1] in ("", "'", '"') else value)
        quote = self.pick('"', "'")
        return name + equals + quote + self.value_text(quote) + quote

    def start_tag(self, name, names=("href", "HREF", "Href", "class", "id", "title", "hreff",
                                     "data-href", "xlink:href", "href", "href"),
                  self_closing=None):
        out = "<" + "".join(c.upper() if self.r.random() < 0.3 else c for c in name)
        for _ in range(self.r.randrange(4)):
            out += self.space() + self.attribute(list(names))
        if self_closing or (self_closing is None and self.r.random() < 0.15):
            out += self.space() if self.r.random() < 0.5 else ""
            out += "/"
        return out + self.pick(">", ">", self.space() + ">")

    def text(self):
        return self.pick("text", " ", "a < b", "x & y", "&amp;", "\n", "<=", "< a", "&lt;a href=no>",
                         "-->", "]]>", "caf\u00e9", "</>", "<3")

    def comment(self):
        inside = self.pick("", " <a href=no></a> ", "-", " -- ", "<!--", " --!", "<a href=x", ">")
        return self.pick("<!--" + inside + "-->", "<!-->", "<!--->", "<!--" + inside + "--!>",
                         "<!x" + inside.replace(">", "") + ">", "<?php " + inside.replace(">", "")
                         + ">", "</ x>", "<!DOCTYPE html>", '<!doctype x "<a href=no>">',
                         "<![CDATA[<a href=no>]]>", "<!--" + inside + "- ->-->")

    def text_mode(self, name):
        inside = "".join(self.pick("<a href=no></a>", "</" + name[:-1] + ">", "</" + name + "x>",
                                   "<" + name + ">", "</" + name.upper() + " ", "<!--", "-->",
                                   "<script>", "</script", "text", "&amp;", "<", "-")
                         for _ in range(self.r.randrange(5)))
        return self.start_tag(name, ("type", "href")) + inside + \
            self.pick("</" + name + ">", "</" + name.upper() + ">", "</" + name + " x=y>",
                      "</" + name + "\n>", "</" + name + "/>")

    def script(self):
        inside = "".join(self.pick("<!--", "-->", "<script>", "<script ", "</script>", "<scripty>",
                                   "<a href=no></a>", "--", "-", "<", "<!-", "x", "</scriptx>", "<SCRIPT>",
                                   "</script ")
                         for _ in range(self.r.randrange(7)))
        return self.start_tag("script", ("type", "src")) + inside + "</script>"

    def anchor(self, depth, foreign):
        tag = "a" if foreign or self.r.random() < 0.8 else "area"
        out = self.start_tag(tag, self_closing=False)
        if tag == "a":
            out += self.content(depth + 1, foreign, inside_anchor=True) + "</a>"
        return out

    def foreign(self, depth, name):
        out = self.start_tag(name, ("viewBox", "class", "href"), self_closing=False)
        children = ["g", "circle", "path", "text", "a", "style", "script", "textarea", "xmp",
                    "iframe", "noembed", "noframes", "plaintext", "area", "base", "mrow", "svg",
                    "math", "foo"]
        for _ in range(self.r.randrange(5)):
            kind = self.r.randrange(6)
            if kind == 0:
                out += self.text()
            elif kind == 1:
                out += self.pick("<![CDATA[<a href=no>]]>", "<![CDATA[x]]]>", "<![CDATA[]]>")
            elif kind == 2:
                out += self.comment()
            else:
                child = self.r.choice(children)
                if child in ("svg", "math") and depth < 4:
                    out += self.foreign(depth + 1, child)
                    continue
                if self.r.random() < 0.2:
                    out += self.start_tag(child, self_closing=True)
                    continue
                out += self.start_tag(child, self_closing=False)
                for _ in range(self.r.randrange(3)):
                    out += self.pick(self.start_tag("a"), "<a href=no></a>".upper(), self.text(),
                                     "</" + child + ">" if child == "foo" else "")
                out += "</" + child + ">"
        return out + self.pick("</" + name + ">", "</" + name.upper() + ">")

    def content(self, depth, foreign=False, inside_anchor=False):
        out = ""
        for _ in range(self.r.randrange(1, 5 if depth < 3 else 2)):
            kind = self.r.randrange(12)
            if kind < 2:
                out += self.text()
            elif kind == 2:
                out += self.comment()
            elif kind == 3 and depth < 3 and not inside_anchor:
                out += self.anchor(depth, foreign)
            elif kind == 4:
                # In svg, title takes HTML inside: a tree builder's matter, left out there.
                modes = ["textarea", "style", "xmp", "iframe", "noembed", "noframes"]
                out += self.text_mode(self.r.choice(modes + ([] if foreign else ["title"])))
            elif kind == 5:
                out += self.script()
            elif kind == 6 and depth < 3:
                out += self.foreign(depth, self.pick("svg", "math", "svg"))
            elif kind == 7 and depth < 3:
                # Never span in foreign content: it would end it, as in browsers.
                # noscript is special to the tree builder: never inside an anchor.
                names = ["g", "foo"] if foreign else ["span", "abbr", "cite", "label", "q", "kbd"]
                if not foreign and not inside_anchor:
                    names.append("noscript")
                name = self.r.choice(names)
                out += self.start_tag(name, self_closing=False) + \
                    self.content(depth + 1, foreign, inside_anchor) + "</" + name + ">"
            elif kind == 8:
                out += self.start_tag("base", ("href", "target"))
            elif kind == 9 and not foreign and not inside_anchor:
                # Stray end tags only where no anchor or foreign element is open to close.
                out += self.pick("</a href=no>", "</span>", "</svg>", "</math>", "</title>",
                                 "</p x='<a href=no>'>")
            else:
                out += self.text()
        return out

    def page(self):
        out = self.pick("", "<!DOCTYPE html>", "<html><head>", "<head><title>t</title></head>")
        for _ in range(self.r.randrange(1, 8)):
            out += self.anchor(0, False) if self.r.random() < 0.4 else self.content(0)
        # Whatever is open at the end of the file: browsers drop a tag cut off there.
        out += self.pick("", "", "<a href=cut", "<a href='cut>", "<!-- <a href=no>",
                         "<script><a href=no>", "<plaintext><a href=no>", "<title><a href=no>",
                         "<a href=x&amp", "<svg><![CDATA[<a href=no>")
        return out


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    pages = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 20261215
    maker = PageMaker(random.Random(seed))
    with tempfile.TemporaryDirectory(prefix="velmora-html5lib-") as folder:
        files, expected = [], []
        for number in range(pages):
            text = maker.page()
            path = os.path.join(folder, f"page{number}.htm")
            with open(path, "wb") as out:
                out.write(text.encode("utf-8", "surrogatepass"))
            files.append(path)
            expected.append(oracle_links(text))
        run = subprocess.run([tool, "--html", *files], capture_output=True, check=True)
        if run.stdout.split(b"\n")[:-1] == [link for links in expected for link in links]:
            print(f"{pages} pages, {sum(map(len, expected))} links: identical")
            return 0
        for path, links in zip(files, expected):
            got = subprocess.run([tool, "--html", path], capture_output=True, check=True)
            if got.stdout.split(b"\n")[:-1] != links:
                with open(path, "rb") as page:
                    print("Page:", repr(page.read().decode("utf-8", "surrogatepass")))
                print("html5lib:", links)
                print("velmora: ", got.stdout.split(b"\n")[:-1])
                return 1
        return 1


if __name__ == "__main__":
    sys.exit(main())
