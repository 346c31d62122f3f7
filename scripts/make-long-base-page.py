#!/usr/bin/env python3
"""Writes a page whose <base href> is long and whose links are all relative and distinct.

Each link resolved against such a base is as long as the base: what --absolute --unique keeps,
and what Unique, Absolute and Save go through in the window, grow with the base times the links.

    make-long-base-page.py OUT BASE_BYTES LINKS
"""

import sys


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[-1].strip())
    out, base_bytes, links = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    folder = "http://example.com/" + "d" * max(0, base_bytes - len("http://example.com//")) + "/"
    with open(out, "w", encoding="ascii") as page:
        page.write('<html><head><base href="%s"></head><body>\n' % folder)
        for i in range(links):
            page.write('<a href="p%d.htm">%d</a>\n' % (i, i))
        page.write("</body></html>\n")


if __name__ == "__main__":
    main()
