"""RTF, DOCX and PDF tables fitted to the page (AutoFitColumns), read back
with independent readers: python-docx, LibreOffice (RTF and DOCX to PDF),
poppler's pdfinfo and pdftotext -bbox.

Every cell text must come back whole and in reading order inside its own
cell, the table must stay inside the page's text, and five rows of hostile
values (one a text of over 300 characters) must take one page."""
import html
import os
import re
import sqlite3
import subprocess
import tempfile
import unittest

CLI = os.environ.get("QVX_CLI", "qvexport")

LONG = ("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
        "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud "
        "exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat. Duis aute irure "
        "dolor in reprehenderit in voluptate velit esse cillum dolore eu fugiat nulla pariatur "
        "and the end.")
WORD = "Supercalifragilisticexpialidocious"
ROWS = [
    (1, 'He said "hi", then; left\ttab', "O'Brien, Ltd.", 12.5, "2024-01-31",
     "2024-01-31 13:45:00", 1, None),
    (2, "line one\nline two\r\nline three", "<b>bold</b> & <i>x</i>", -0.001, "1999-12-31",
     "1999-12-31 23:59:59", 0, None),
    (3, "'; DROP TABLE orders; --", "Ελληνικά Кириллица 中文", 1234567.891, None, None, None,
     b"blob"),
    (4, LONG, WORD, None, "2000-02-29", "2000-02-29 00:00:00", 1, None),
    (5, None, None, 0, "2024-12-01", "2024-12-01 08:00:00", 0, None),
]
COLUMNS = "id note name price day at ok data".split()
A4 = (595.28, 841.89)
LETTER = (612.0, 792.0)


def make_db(path):
    con = sqlite3.connect(path)
    con.execute("CREATE TABLE orders (id INTEGER, note TEXT, name VARCHAR(40), price REAL, "
                "day DATE, at DATETIME, ok BOOLEAN, data BLOB)")
    con.executemany("INSERT INTO orders VALUES (?,?,?,?,?,?,?,?)", ROWS)
    con.commit()
    con.close()


def squeeze(s):
    return re.sub(r"\s+", "", s)


def words_of(pdf):
    """Pages of (width, height, [(xMin, yMin, xMax, yMax, word)]) from pdftotext -bbox."""
    out = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, check=True)
    pages = []
    for m in re.finditer(r'<page width="([\d.]+)" height="([\d.]+)">(.*?)</page>',
                         out.stdout.decode(), re.S):
        words = [(float(a), float(b), float(c), float(d), html.unescape(w))
                 for a, b, c, d, w in re.findall(
                     r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">'
                     r'(.*?)</word>', m.group(3))]
        pages.append((float(m.group(1)), float(m.group(2)), words))
    return pages


def cells_of(words, first_column_values):
    """The table's rows as lists of cell texts: rows start at the words of the
    first column (their values given), cells are runs of words whose x ranges
    touch, lines of a cell joined in reading order."""
    starts = []
    for v in first_column_values:
        cand = [w for w in words if w[4] == v]
        starts.append(min(cand, key=lambda w: w[0])[1] - 2)
    rows = []
    for i, top in enumerate(starts):
        bottom = starts[i + 1] if i + 1 < len(starts) else 1e9
        band = sorted((w for w in words if top <= (w[1] + w[3]) / 2 < bottom),
                      key=lambda w: w[0])
        clusters = []
        for w in band:
            # A blank between words of a line is narrower than the gap between cells.
            if clusters and w[0] <= max(x[2] for x in clusters[-1]) + 3.2:
                clusters[-1].append(w)
            else:
                clusters.append([w])
        cells = []
        for c in clusters:
            c.sort(key=lambda w: (round(w[3]), w[0]))
            cells.append(" ".join(w[4] for w in c))
        rows.append(cells)
    return rows


class FittedDocuments(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.db = os.path.join(cls.dir.name, "shop.db")
        make_db(cls.db)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def export(self, name, lang="C.UTF-8", fitted=True):
        out = self.path(name)
        env = dict(os.environ, LANG=lang, LC_ALL=lang)
        args = [CLI, "--db", self.db, "--table", "orders", "--output", out, "--quiet",
                "--set", "AddTitle=true"]
        args += ["--set", "AutoFitColumns=" + ("true" if fitted else "false")]
        p = subprocess.run(args, capture_output=True, env=env)
        self.assertEqual(p.returncode, 0, p.stderr.decode())
        return out

    def docx_cells(self, docx):
        import docx as pydocx
        d = pydocx.Document(docx)
        return d, [[c.text for c in r.cells] for r in d.tables[0].rows]

    def check_pdf_table(self, pdf, expected, page, margin_right):
        pages = words_of(pdf)
        self.assertEqual(len(pages), 1, pdf)
        width, height, words = pages[0]
        self.assertAlmostEqual(width, page[0], delta=1)
        self.assertAlmostEqual(height, page[1], delta=1)
        for w in words:
            self.assertTrue(0 <= w[0] and w[2] <= width - margin_right + 1 and
                            0 <= w[1] and w[3] <= height, f"outside the text: {w}")
        # The word that had room for one line kept it.
        self.assertIn(WORD, [w[4] for w in words])
        rows = cells_of(words, ["id"] + [str(r[0]) for r in ROWS])
        self.assertEqual(len(rows), len(expected))
        for got, want in zip(rows, expected):
            want = [squeeze(t) for t in want if squeeze(t)]
            # A tab's wide gap may split a cell's line in two runs: runs are
            # joined, never split, so a text spilling into its neighbour fails.
            got = [squeeze(t) for t in got]
            joined = []
            for t in want:
                acc = ""
                while got and len(acc) < len(t):
                    acc += got.pop(0)
                joined.append(acc)
            self.assertEqual(joined + got, want, pdf)

    def test_docx_sections_and_our_pdf(self):
        docx, pdf = self.export("t.docx"), self.export("t.pdf")
        d, cells = self.docx_cells(docx)
        self.assertEqual(cells[0], COLUMNS)
        for got, row in zip(cells[1:], ROWS):
            # XML readers read CR LF as LF.
            self.assertEqual(got[1], (row[1] or "").replace("\r\n", "\n"))
            self.assertEqual(got[2], row[2] or "")
        # Line breaks show as blanks in some readers: compare without blanks.
        expected = [[t.replace("\t", " ") for t in r] for r in cells]
        s = d.sections[0]
        # Landscape: the table is too wide for the portrait page.
        self.assertAlmostEqual(s.page_width.pt, A4[1], delta=0.1)
        self.assertAlmostEqual(s.page_height.pt, A4[0], delta=0.1)
        self.assertEqual(s.orientation, 1)
        for m in (s.left_margin, s.right_margin, s.top_margin, s.bottom_margin):
            self.assertAlmostEqual(m.mm, 15, delta=0.1)

        self.check_pdf_table(pdf, expected, (A4[1], A4[0]), 42)

    def test_rtf_and_docx_through_libreoffice(self):
        outs = []
        for e in ("rtf", "docx"):
            outs.append(self.export(f"lo_{e}.{e}"))
        _, cells = self.docx_cells(outs[1])
        expected = [[t.replace("\t", " ") for t in r] for r in cells]
        prof = tempfile.TemporaryDirectory()
        outdir = self.path("lo")
        p = subprocess.run(["soffice", "-env:UserInstallation=file://" + prof.name, "--headless",
                            "--convert-to", "pdf", "--outdir", outdir, *outs],
                           capture_output=True, timeout=180)
        prof.cleanup()
        self.assertEqual(p.returncode, 0, p.stderr.decode())
        for e in ("rtf", "docx"):
            pdf = os.path.join(outdir, f"lo_{e}.pdf")
            info = subprocess.run(["pdfinfo", pdf], capture_output=True, check=True).stdout
            self.assertIn(b"Pages:           1", info, e)
            self.check_pdf_table(pdf, expected, (A4[1], A4[0]), 42)

    def test_paper_follows_the_locale(self):
        for lang, paper in (("en_US.UTF-8", LETTER), ("de_DE.UTF-8", A4)):
            pdf = self.export(f"p_{lang}.pdf", lang)
            width, height, _ = words_of(pdf)[0]
            self.assertEqual((round(width), round(height)), (round(paper[1]), round(paper[0])))
            import docx as pydocx
            s = pydocx.Document(self.export(f"p_{lang}.docx", lang)).sections[0]
            self.assertAlmostEqual(s.page_width.pt, paper[1], delta=0.5)

    def test_unfitted_docx_names_its_page_too(self):
        import docx as pydocx
        s = pydocx.Document(self.export("plain.docx", "en_US.UTF-8", fitted=False)).sections[0]
        self.assertEqual((s.page_width.pt, s.page_height.pt), LETTER)
        self.assertEqual(s.left_margin.inches, 1)
        self.assertEqual(s.top_margin.inches, 1)


if __name__ == "__main__":
    unittest.main()
