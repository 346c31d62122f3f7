#!/usr/bin/python3
"""Differential test of `velmora-extract --html` against html5lib, which parses pages as browsers
do: random pages go through both, and the links must be identical, byte for byte and in order,
and so must the anchors' texts the JSON export carries.

    compare_with_html5lib.py VELMORA_EXTRACT [PAGES] [SEED]

The pages mix every kind of markup the tokenizer decides (attributes in any order, case,
spacing and quoting, character references, comments of every shape, DOCTYPEs, text modes,
scripts with escapes, CDATA, foreign content with HTML inside its integration points), but keep
away from what only a tree builder decides (tables, blocks and formatting elements that make it
clone anchors), since Velmora reads markup, not trees. Exits 77 (skipped) when
python3-html5lib is missing.
"""

import json
import os
import random
import re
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
# Elements whose content is no anchor text: the text modes of HTML (scripting off).
TEXT_MODES = {HTML + name for name in ("script", "style", "title", "textarea", "xmp", "iframe",
                                       "noembed", "noframes", "plaintext")}


def cleaned_href(element):
    """The element's href as a URL parser receives it, or None when it gives no link."""
    if not isinstance(element.tag, str) or element.tag not in LINK_TAGS:
        return None
    href = element.get("href")
    if href is None:
        return None
    href = href.strip("".join(chr(c) for c in range(0x21)))
    href = href.replace("\t", "").replace("\n", "").replace("\r", "")
    return href or None


# A tree builder reopens a formatting element that markup closed too early by cloning it
# (<a href=x><b></a>t</b> gives a second a around "t"). A clone is no start tag in the page, so
# it gives no link: its text still belongs to the anchor it was cloned from. Every clone the
# parser makes is noted here with the element it copies.
CLONED_FROM = {}
TREE_BUILDER = html5lib.getTreeBuilder("etree")


def _clone_node(self, clone=TREE_BUILDER.elementClass.cloneNode):
    element = clone(self)
    CLONED_FROM[element._element] = CLONED_FROM.get(self._element, self._element)
    return element


def _reconstruct(self, reconstruct=TREE_BUILDER.reconstructActiveFormattingElements):
    # Reopening inserts a new element made from a clone's attributes: the one that takes the
    # old one's place among the open formatting elements.
    before = list(self.activeFormattingElements)
    reconstruct(self)
    for old, new in zip(before, self.activeFormattingElements):
        if new is not old:
            CLONED_FROM[new._element] = CLONED_FROM.get(old._element, old._element)


TREE_BUILDER.elementClass.cloneNode = _clone_node
TREE_BUILDER.reconstructActiveFormattingElements = _reconstruct


def parse(text):
    CLONED_FROM.clear()
    parser = html5lib.HTMLParser(tree=TREE_BUILDER, namespaceHTMLElements=True)
    return parser.parse(text)


def oracle_links(document):
    """The href of every a/area (and svg a) start tag in document order, as a URL parser
    receives it."""
    return [href.encode("utf-8") for element in document.iter() if element not in CLONED_FROM
            for href in [cleaned_href(element)] if href]


def oracle_texts(document):
    """Each link's anchor text: the text from the anchor's start to its end or the next a or
    area, outside comments and text modes, white space collapsed, cut at 1,000 characters."""
    texts = []
    current = None  # (index in texts, anchor element)
    index_of = {}  # anchor element -> its index in texts
    starts = 0  # a and area start tags met so far, links or not: each ends an anchor

    def add(text):
        if current is not None and text:
            texts[current[0]].append(text)

    def walk(element, in_text_mode=False):
        nonlocal current, starts
        if not isinstance(element.tag, str):
            return  # a comment: its tail is the caller's
        if element in CLONED_FROM:
            # The anchor goes on in its clone, unless another a or area has begun since.
            index, at = index_of.get(CLONED_FROM[element], (None, None))
            if index is not None and at == starts:
                current = (index, element)
        elif element.tag in LINK_TAGS:
            current = None
            starts += 1
            if cleaned_href(element):
                texts.append([])
                if element.tag != HTML + "area":
                    current = (len(texts) - 1, element)
                    index_of[element] = (len(texts) - 1, starts)
        # A text mode's content is text mode through and through, even where the tree builder
        # has put a clone of an anchor into it (<plaintext> after a misnested anchor).
        in_text_mode = in_text_mode or element.tag in TEXT_MODES
        if not in_text_mode:
            add(element.text)
        for child in element:
            walk(child, in_text_mode)
            if not in_text_mode:
                add(child.tail)
        if current is not None and current[1] is element:
            current = None

    walk(document)
    return [re.sub("[\t\n\f\r ]+", " ", "".join(parts)).strip(" ")[:1000] for parts in texts]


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
                # A space would end an unquoted value: what follows would be another attribute,
                # and a quote in it could take the markup after the tag into its value.
                reference = self.reference()
                parts.append(reference if quote else reference.replace(" ", ""))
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
            if self_closing:
                # "/ >" is no self-closing tag: it would leave open what is meant to be closed.
                return out + ">"
        if self_closing is False and out.endswith("/"):
            # An unquoted value cut by a space can leave a '/' that would make "/>" of the end.
            out += " "
        return out + self.pick(">", ">", self.space() + ">")

    def text(self):
        if self.r.random() < 0.2:
            return self.reference() + self.pick("", "x", " ", "=")
        return self.pick("text", " ", "a < b", "x & y", "&amp;", "\n", "<=", "< a", "&lt;a href=no>",
                         "-->", "]]>", "caf\u00e9", "</>", "<3", "<<", "<?x>")

    def comment(self):
        inside = self.pick("", " <a href=no></a> ", "-", " -- ", "<!--", " --!", "<a href=x", ">")
        return self.pick("<!--" + inside + "-->", "<!-->", "<!--->", "<!--" + inside + "--!>",
                         "<!x" + inside.replace(">", "") + ">", "<?php " + inside.replace(">", "")
                         + ">", "</ x>", "<!DOCTYPE html>", '<!doctype x "<a href=no>">',
                         "<![CDATA[<a href=no>]]>", "<!--" + inside + "- ->-->")

    # Pieces of text-mode content that never end it early: with them, what is inside stays
    # inside (html5lib closes an integration point by a namesake HTML end tag, unlike the
    # standard, so markup escaping into one would be its matter).
    SAFE_INSIDE = ("<a href=no></a>", "text", "&amp;", "<", "-")

    def text_mode(self, name, safe=False):
        pieces = self.SAFE_INSIDE if safe else (
            "<a href=no></a>", "</" + name[:-1] + ">", "</" + name + "x>", "<" + name + ">",
            "</" + name.upper() + " ", "<!--", "-->", "<script>", "</script", "text", "&amp;", "<",
            "-")
        inside = "".join(self.r.choice(pieces) for _ in range(self.r.randrange(5)))
        return self.start_tag(name, ("type", "href")) + inside + \
            self.pick("</" + name + ">", "</" + name.upper() + ">", "</" + name + " x=y>",
                      "</" + name + "\n>", "</" + name + "/>")

    def script(self, safe=False):
        pieces = self.SAFE_INSIDE if safe else (
            "<!--", "-->", "<script>", "<script ", "</script>", "<scripty>", "<a href=no></a>",
            "--", "-", "<", "<!-", "x", "</scriptx>", "<SCRIPT>", "</script ")
        inside = "".join(self.r.choice(pieces) for _ in range(self.r.randrange(7)))
        return self.start_tag("script", ("type", "src")) + inside + "</script>"

    def anchor(self, depth, foreign):
        tag = "a" if foreign or self.r.random() < 0.8 else "area"
        out = self.start_tag(tag, self_closing=False)
        if tag == "a":
            out += self.content(depth + 1, foreign, inside_anchor=True) + "</a>"
        return out

    def foreign(self, depth, name, inside_anchor=False, namespace=None, outer=()):
        out = self.start_tag(name, ("viewBox", "class", "href"), self_closing=False)
        # An svg inside math is a MathML element, and a math inside svg an svg one.
        namespace = namespace or name
        # Where HTML goes on inside: foreignObject, desc and title in svg, the text elements of
        # MathML and its annotation-xml with an HTML encoding.
        integration = ["foreignObject", "desc", "title"] if namespace == "svg" else \
            ["mi", "mo", "mtext", "annotation-xml"]
        children = ["g", "circle", "path", "text", "a", "style", "script", "textarea", "xmp",
                    "iframe", "noembed", "noframes", "plaintext", "area", "base", "mrow", "svg",
                    "math", "foo", "annotation-xml", "integration", "integration"]
        for _ in range(self.r.randrange(5)):
            kind = self.r.randrange(7)
            if kind == 0:
                out += self.text()
            elif kind == 1:
                out += self.pick("<![CDATA[<a href=no>]]>", "<![CDATA[x]]]>", "<![CDATA[]]>")
            elif kind == 2:
                out += self.comment()
            elif kind == 3:
                out += self.closed_from_outside(outer) if depth < 4 else \
                    self.stray_foreign_end_tag(outer)
            else:
                child = self.r.choice(children)
                if child in ("svg", "math") and depth < 4:
                    out += self.foreign(depth + 1, child, inside_anchor, namespace, outer)
                    continue
                if child == "integration":
                    # No anchors in there: where markup the generator meant to close stays open
                    # (a comment swallowing an end tag), one would nest in another outside, and
                    # which ends where is the tree builder's matter.
                    point = self.r.choice(integration)
                    if point == "annotation-xml":
                        out += "<annotation-xml encoding=%s>" % self.pick(
                            "text/html", "'Text/HTML'", '"application/xhtml+xml"')
                    else:
                        out += self.start_tag(point, ("class", "href"), self_closing=False)
                    out += \
                        self.content(depth + 1, False, inside_anchor=True, strays=False,
                                     safe=True) + \
                        "</" + point + ">"
                    continue
                if self.r.random() < 0.2:
                    out += self.start_tag(child, self_closing=True)
                    continue
                out += self.start_tag(child, self_closing=False)
                # A MathML annotation-xml stops an end tag looking outside, as the standard and
                # browsers have it; html5lib does not count it among the special elements.
                inside = () if child == "annotation-xml" and namespace == "math" else outer
                # An a left open is closed by its parent's end tag.
                end = "</" + child + ">"
                for _ in range(self.r.randrange(3)):
                    item = self.pick(self.start_tag("a"), "<a href=no></a>".upper(), self.text(),
                                     end if child == "foo" else "",
                                     self.stray_foreign_end_tag(inside))
                    out += item
                    if item == end:
                        break
                else:
                    out += end
        return out + self.pick("</" + name + ">", "</" + name.upper() + ">")

    def stray_foreign_end_tag(self, outer=()):
        # In svg or math an end tag that matches no open element is read by the HTML rules: it
        # closes the HTML element of its name open around the svg or math (`outer`, none of
        # them formatting elements), and the foreign content with it, or nothing when there is
        # none.
        if outer and self.r.random() < 0.4:
            name = self.r.choice(outer)
            return "</" + self.pick(name, name.upper()) + ">"
        return "</" + self.pick("x", "X", "nothing", "Nothing") + ">"

    def closed_from_outside(self, outer=()):
        """An svg or math of its own, in which an element around a nested svg or math, with
        elements left open inside, is closed by its end tag: it closes them all, as the
        innermost open element of its name. None of its content opens another of its name.
        In HTML or in foreign content alike, this is foreign content from its first tag."""
        root = self.pick("svg", "math")
        name = self.pick("mrow", "foo", "Mrow")

        def items():
            out = ""
            for _ in range(self.r.randrange(4)):
                out += self.pick(self.start_tag("a", self_closing=False), self.text(),
                                 self.start_tag(self.pick("circle", "text"), self_closing=False),
                                 self.stray_foreign_end_tag(outer))
            return out

        return "<" + self.pick(root, root.upper()) + "><" + name + ">" + \
            self.start_tag(self.pick("svg", "math"), ("viewBox", "href"), self_closing=False) + \
            items() + "</" + name + ">" + items() + "</" + root + ">"

    def content(self, depth, foreign=False, inside_anchor=False, strays=True, safe=False,
                outer=()):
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
                # In svg, title is no text mode: it takes HTML (see foreign()).
                modes = ["textarea", "style", "xmp", "iframe", "noembed", "noframes"]
                out += self.text_mode(self.r.choice(modes + ([] if foreign else ["title"])),
                                      safe)
            elif kind == 5:
                out += self.script(safe)
            elif kind == 6 and depth < 3:
                # Within an anchor, no end tag in there closes an element outside: the anchor
                # would go on outside it, which is the tree builder's matter.
                out += self.foreign(depth, self.pick("svg", "math", "svg"), inside_anchor,
                                    outer=() if inside_anchor else outer)
            elif kind == 7 and depth < 3:
                # Never span in foreign content: it would end it, as in browsers.
                # noscript is special to the tree builder: never inside an anchor.
                names = ["g", "foo"] if foreign else ["span", "abbr", "cite", "label", "q", "kbd"]
                if not foreign and not inside_anchor:
                    names.append("noscript")
                name = self.r.choice(names)
                # A noscript at the start of a page is in the head, which the svg leaves: its
                # end tag inside finds none open.
                inner = outer + (name,) if not foreign and name != "noscript" else outer
                out += self.start_tag(name, self_closing=False) + \
                    self.content(depth + 1, foreign, inside_anchor, strays, safe, inner) + \
                    "</" + name + ">"
            elif kind == 8:
                out += self.start_tag("base", ("href", "target"))
            elif kind == 9 and strays and not foreign and not inside_anchor:
                # Stray end tags only where no anchor or foreign element is open to close, and
                # not in HTML inside foreign content: there `</math>` would end it, and html5lib
                # reads `</p>` by an older rule than browsers.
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
                         "<a href=x&amp", "<svg><![CDATA[<a href=no>", "<a href=end>text &not",
                         "<a href=end>a <", "<a href=end>a </", "<svg><a href=end>x<![CDATA[y]]")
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
        files, expected, expected_texts = [], [], []
        for number in range(pages):
            text = maker.page()
            path = os.path.join(folder, f"page{number}.htm")
            with open(path, "wb") as out:
                out.write(text.encode("utf-8", "surrogatepass"))
            files.append(path)
            document = parse(text)
            expected.append(oracle_links(document))
            expected_texts.append(oracle_texts(document))

        def texts_of(paths):
            run = subprocess.run([tool, "--html", "--format=json", *paths], capture_output=True,
                                 check=True)
            return [record["text"] for record in json.loads(run.stdout)]

        run = subprocess.run([tool, "--html", *files], capture_output=True, check=True)
        if run.stdout.split(b"\n")[:-1] == [link for links in expected for link in links] and \
                texts_of(files) == [text for texts in expected_texts for text in texts]:
            print(f"{pages} pages, {sum(map(len, expected))} links and their texts: identical")
            return 0
        for path, links, texts in zip(files, expected, expected_texts):
            got = subprocess.run([tool, "--html", path], capture_output=True, check=True)
            got_texts = texts_of([path])
            if got.stdout.split(b"\n")[:-1] != links or got_texts != texts:
                with open(path, "rb") as page:
                    print("Page:", repr(page.read().decode("utf-8", "surrogatepass")))
                print("html5lib:", links, texts)
                print("velmora: ", got.stdout.split(b"\n")[:-1], got_texts)
                return 1
        return 1


if __name__ == "__main__":
    sys.exit(main())
