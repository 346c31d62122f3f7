"""Reads velmora-extract's CSV and JSON exports back with Python's own csv and json modules and
compares them, field by field, with what the pages hold."""

import csv
import io
import json
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = sys.argv.pop(1)

# Links that need quoting or escaping (a control byte among them), a byte that is not UTF-8,
# and one plain link.
PAGE = (b'<a href=\'say "hi", then go\'>'
        b'<a href="ctl\x01here\\back">'
        b'<a href="caf\xc3\xa9/\xe2\x82\xac">'
        b'<a href="latin\xe9">'
        b'<A HREF=plain.htm>')
EXPECTED = [
    ('say "hi", then go', '', 0),
    ('ctl\x01here\\back', '', 28),
    ('caf\u00e9/\u20ac', '', 52),
    ('latin\ufffd', '', 72),
    ('plain.htm', '', 89),
]
OTHER = b'<a href="x,y">'
# In HTML mode each link has its anchor's text, which needs quoting as much as links do.
HTML_PAGE = (b'<a href=one>Say "hi",\n then <b>go</b> &amp; stay</a>'
             b'<a href=two>caf&eacute;\r\n\xe2\x82\xac</a><area href=three>')
HTML_EXPECTED = [
    ('one', 'Say "hi", then go & stay', 0),
    ('two', 'caf\u00e9 \u20ac', 52),
    ('three', '', 84),
]


class ReadBack(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.page = os.path.join(self.folder.name, 'page.htm')
        self.other = os.path.join(self.folder.name, 'other.htm')
        with open(self.page, 'wb') as out:
            out.write(PAGE)
        with open(self.other, 'wb') as out:
            out.write(OTHER)

    def tearDown(self):
        self.folder.cleanup()

    def export(self, *arguments):
        run = subprocess.run([TOOL, *arguments], capture_output=True, check=False)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr,
                         b'velmora-extract: bytes that are not UTF-8 were written as U+FFFD\n')
        return run.stdout

    def test_csv(self):
        data = self.export('--format=csv', self.page).decode('utf-8')
        rows = list(csv.reader(io.StringIO(data, newline='')))
        self.assertEqual(rows[0], ['link', 'text', 'offset'])
        self.assertEqual([(row[0], row[1], int(row[2])) for row in rows[1:]], EXPECTED)

    def test_csv_file_with_file_column(self):
        target = os.path.join(self.folder.name, 'links.csv')
        self.export('--format=csv', '-o', target, self.page, self.other)
        with open(target, encoding='utf-8', newline='') as exported:
            rows = list(csv.DictReader(exported))
        self.assertEqual([(row['link'], row['text'], int(row['offset']), row['file'])
                          for row in rows],
                         [(*row, self.page) for row in EXPECTED] + [('x,y', '', 0, self.other)])

    def test_csv_formulas(self):
        # A spreadsheet would run the first two as formulas: by default each gets a ' before
        # it; --csv-raw gives programs the links as they are.
        with open(self.page, 'wb') as out:
            out.write(b'<a href="=cmd|x!a0"><a href="-1;+2"><a href="a=b">')
        links = ['=cmd|x!a0', '-1;+2', 'a=b']
        for options, expected in (([], ["'" + links[0], "'" + links[1], links[2]]),
                                  (['--csv-raw'], links)):
            run = subprocess.run([TOOL, '--format=csv', *options, self.page],
                                 capture_output=True, check=True)
            rows = list(csv.reader(io.StringIO(run.stdout.decode('utf-8'), newline='')))
            self.assertEqual([row[0] for row in rows[1:]], expected, options)

    def test_json(self):
        objects = json.loads(self.export('--format=json', self.page).decode('utf-8'))
        self.assertEqual([(o['link'], o['text'], o['offset']) for o in objects], EXPECTED)
        self.assertTrue(all(set(o) == {'link', 'text', 'offset'} for o in objects))

    def test_html_mode_texts(self):
        with open(self.page, 'wb') as out:
            out.write(HTML_PAGE)
        run = subprocess.run([TOOL, '--html', '--format=csv', self.page], capture_output=True,
                             check=True)
        rows = list(csv.reader(io.StringIO(run.stdout.decode('utf-8'), newline='')))
        self.assertEqual([(row[0], row[1], int(row[2])) for row in rows[1:]], HTML_EXPECTED)
        run = subprocess.run([TOOL, '--html', '--format=json', self.page], capture_output=True,
                             check=True)
        objects = json.loads(run.stdout.decode('utf-8'))
        self.assertEqual([(o['link'], o['text'], o['offset']) for o in objects], HTML_EXPECTED)

    def test_json_file_with_file_field(self):
        target = os.path.join(self.folder.name, 'links.json')
        self.export('--format=json', '-o', target, self.page, self.other)
        with open(target, encoding='utf-8') as exported:
            objects = json.load(exported)
        self.assertEqual([(o['link'], o['text'], o['offset'], o['file']) for o in objects],
                         [(*row, self.page) for row in EXPECTED] + [('x,y', '', 0, self.other)])


if __name__ == '__main__':
    unittest.main()
