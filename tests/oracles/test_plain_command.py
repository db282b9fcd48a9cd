"""The plain command: `qvexport --db shop.db --table orders --output orders.EXT`
with no other option, for every format this build writes, read back in the
reader people open that format with, value by value, from a table of the
everyday column types with hostile values."""
import base64
import csv
import datetime
import glob
import io
import json
import os
import re
import shutil
import sqlite3
import subprocess
import tempfile
import unittest

CLI = os.environ.get("QVX_CLI", "qvexport")

LONG = ("Lorem ipsum dolor sit amet, consectetur adipiscing elit; Ωμέγα Привет 日本語 "
        * 5).strip()
assert len(LONG) > 300
COLUMNS = ["id", "note", "code", "amount", "day", "stamp", "paid", "data"]
ROWS = [
    (1, "plain", "A1", 1.5, "2024-01-15", "2024-01-15 10:30:00", 1, b"\x00\x01\xffBM"),
    (2, "quote \" and ' apostrophe, comma; semi\ttab", "B,2", -0.25, "1999-12-31",
     "1999-12-31 23:59:59", 0, b"abc"),
    (3, "line1\r\nline2\nline3", "<b>&amp;</b> &nbsp;", 123456.789, "2000-02-29",
     "2000-02-29 00:00:01", 1, bytes(range(256))),
    (4, "Ωμέγα Привет 日本語", "'); DROP TABLE x; --", 1e-7, "1970-01-01",
     "1970-01-01 00:00:00", 0, b""),
    (5, LONG, "C:\\path\\x", 0.1 + 0.2, "2038-01-19", "2038-01-19 03:14:07", 1, b"\n\r,\""),
    (6, None, None, None, None, None, None, None),
]
TEXT_COLUMNS = ["note", "code"]


def make_db(path):
    con = sqlite3.connect(path)
    con.execute("CREATE TABLE orders (id INTEGER, note TEXT, code VARCHAR(40), amount REAL, "
                "day DATE, stamp DATETIME, paid BOOLEAN, data BLOB)")
    con.executemany("INSERT INTO orders VALUES (?,?,?,?,?,?,?,?)", ROWS)
    con.commit()
    con.close()


def source_rows():
    return [dict(zip(COLUMNS, r)) for r in ROWS]


def date_of(s):
    return datetime.date.fromisoformat(s) if s else None


def stamp_of(s):
    return datetime.datetime.fromisoformat(s) if s else None


def ws(s):
    """Whitespace folded, as HTML, PDF and word processors show text."""
    return re.sub(r"\s+", " ", s or "").strip()


class PlainCommand(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = cls.tmp.name
        cls.db = os.path.join(cls.dir, "shop.db")
        make_db(cls.db)
        formats = subprocess.run([CLI, "--list-formats"], capture_output=True, text=True,
                                 check=True).stdout
        cls.writable = {l.split("\t")[1] for l in formats.splitlines() if l.endswith("\tyes")}
        cls.runs = {}

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def export(self, name, *extra):
        path = os.path.join(self.dir, name)
        if name not in self.runs:
            p = subprocess.run([CLI, "--db", self.db, "--table", "orders", "--output", path,
                                *extra], capture_output=True, text=True)
            self.runs[name] = p
        p = self.runs[name]
        self.assertEqual(p.returncode, 0, f"{name}: {p.stderr}")
        self.assertTrue(os.path.exists(path), name)
        return path

    def tool(self, *args, cwd=None):
        p = subprocess.run(args, capture_output=True, cwd=cwd or self.dir)
        self.assertEqual(p.returncode, 0, p.stderr.decode(errors="replace"))
        return p

    def soffice_csv(self, files, infilter=None):
        """LibreOffice reads each file and writes its first sheet as UTF-8 CSV."""
        outdir = tempfile.mkdtemp(dir=self.dir)
        profile = tempfile.mkdtemp(dir=self.dir)
        args = ["soffice", "--headless", f"-env:UserInstallation=file://{profile}"]
        if infilter:
            args.append(f"--infilter={infilter}")
        # Each file under a name of its own: the CSV files are named after them.
        named = {}
        for f in files:
            copy = os.path.join(outdir, os.path.basename(f).replace(".", "_") +
                                os.path.splitext(f)[1])
            shutil.copyfile(f, copy)
            named[f] = copy
        args += ["--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,"
                 "false,false", "--outdir", outdir, *named.values()]
        self.tool(*args)
        result = {}
        for f in files:
            out = os.path.splitext(named[f])[0] + ".csv"
            with open(out, encoding="utf-8", newline="") as fh:
                result[f] = list(csv.reader(fh))
        return result

    # ---- the checks shared by the table-shaped readers -------------------

    def check_text_rows(self, rows, fold=False, header=True, encoding=None, blob=None,
                        places=12, cut=None):
        """rows: lists of cell texts as a reader shows them, header first."""
        if header:
            self.assertEqual([c.strip() for c in rows[0][:len(COLUMNS)]], COLUMNS)
            rows = rows[1:]
        rows = [r for r in rows if any(c.strip() for c in r)]
        self.assertEqual(len(rows), len(ROWS))
        for got, src in zip(rows, source_rows()):
            self.assertEqual(int(float(got[0])), src["id"])
            for i, col in ((1, "note"), (2, "code")):
                want = src[col] or ""
                got_i = got[i]
                if encoding == "ascii":
                    # Readers disagree on the code page (LibreOffice takes
                    # worksheet labels as 850, others as 437): ASCII is
                    # compared, other characters only counted.
                    want = re.sub(r"[^\x00-\x7f]", "?", want)
                    got_i = re.sub(r"[^\x00-\x7f]", "?", got_i)
                elif encoding:
                    want = want.encode(encoding, "replace").decode(encoding)
                if cut and len(want) > cut:
                    # A format limit: the text is cut (and the run says so).
                    want = want[:len(got_i)]
                    self.assertGreaterEqual(len(got_i), cut - 16)
                if fold == "squeeze":
                    self.assertEqual(re.sub(r"\s", "", got_i), re.sub(r"\s", "", want), col)
                elif fold:
                    self.assertEqual(ws(got_i), ws(want), col)
                else:
                    self.assertEqual(got_i, want, col)
            if src["amount"] is None:
                self.assertEqual(got[3].strip(), "")
            else:
                self.assertAlmostEqual(float(got[3]), src["amount"], places=places)
            # Spreadsheets show typed dates in their own way: 2024/01/15.
            self.assertEqual(got[4].strip()[:10].replace("/", "-"), src["day"] or "")
            if src["stamp"]:
                self.assertEqual(stamp_of(got[5].strip().replace("/", "-")),
                                 stamp_of(src["stamp"]))
            if blob and src["data"] is not None:
                self.assertEqual(blob(got[7]), src["data"])

    # ---- formats ---------------------------------------------------------

    def test_csv_reads_in_python_csv_and_pandas(self):
        import pandas as pd
        path = self.export("orders.csv")
        raw = open(path, "rb").read()
        self.assertFalse(raw.startswith(b"\xef\xbb\xbf"), "no byte-order mark")
        with open(path, encoding="utf-8", newline="") as f:
            rows = list(csv.DictReader(f))
        self.assertEqual(list(rows[0].keys()), COLUMNS)
        with open(path, encoding="utf-8", newline="") as f:
            self.check_text_rows(list(csv.reader(f)), blob=base64.b64decode)
        df = pd.read_csv(path)
        self.assertEqual(list(df.columns), COLUMNS)
        self.assertEqual(len(df), len(ROWS))
        self.assertEqual(list(df["id"]), [r[0] for r in ROWS])
        for got, src in zip(df.itertuples(), source_rows()):
            if src["note"] is None:
                self.assertTrue(pd.isna(got.note))
            else:
                self.assertEqual(got.note, src["note"])
            if src["amount"] is None:
                self.assertTrue(pd.isna(got.amount))
            else:
                self.assertAlmostEqual(got.amount, src["amount"], places=12)

    def test_tsv_reads_in_python_csv_and_pandas(self):
        import pandas as pd
        path = self.export("orders.tsv")
        with open(path, encoding="utf-8", newline="") as f:
            self.check_text_rows(list(csv.reader(f, delimiter="\t")), blob=base64.b64decode)
        df = pd.read_csv(path, sep="\t")
        self.assertEqual(list(df.columns), COLUMNS)
        self.assertEqual(len(df), len(ROWS))

    def test_standard_output_is_csv(self):
        p = subprocess.run([CLI, "--db", self.db, "--table", "orders", "--output", "-"],
                           capture_output=True)
        self.assertEqual(p.returncode, 0, p.stderr)
        rows = list(csv.reader(io.StringIO(p.stdout.decode("utf-8"), newline="")))
        self.check_text_rows(rows)
        self.assertEqual(os.listdir(self.dir).count("-"), 0)

    def test_html_reads_in_html5lib(self):
        import html5lib
        path = self.export("orders.html")
        doc = html5lib.parse(open(path, "rb").read(), namespaceHTMLElements=False)
        rows = []
        for tr in doc.iter("tr"):
            rows.append(["".join(td.itertext()) for td in tr if td.tag in ("td", "th")])
        rows = [r for r in rows if len(r) >= len(COLUMNS)]
        self.check_text_rows([[c.replace("\xa0", " ") for c in r] for r in rows], fold=True)

    def test_xml_is_well_formed_and_holds_every_value(self):
        import xml.etree.ElementTree as ET
        path = self.export("orders.xml")
        self.tool("xmllint", "--noout", path)
        head = open(path, "rb").read(100)
        self.assertFalse(head.startswith(b"\xef\xbb\xbf"))
        texts = []
        for el in ET.parse(path).iter():
            texts.append(el.text or "")
            texts.extend(el.attrib.values())
        for src in source_rows():
            for col in TEXT_COLUMNS:
                if src[col]:
                    self.assertIn(src[col].replace("\r\n", "\n"), [t.replace("\r\n", "\n")
                                                                    for t in texts], col)
            if src["day"]:
                self.assertTrue(any(t.startswith(src["day"]) for t in texts), src["day"])

    def test_sql_runs_in_sqlite3(self):
        path = self.export("orders.sql")
        script = open(path, encoding="utf-8").read()
        out = os.path.join(self.dir, "from_sql.db")
        p = subprocess.run(["sqlite3", "-bail", out, f".read {path}"], capture_output=True,
                           text=True)
        self.assertEqual(p.returncode, 0, p.stderr + script[:400])
        self.assertEqual(p.stderr, "")
        con = sqlite3.connect(out)
        got = con.execute("SELECT * FROM orders ORDER BY id").fetchall()
        self.assertEqual(len(got), len(ROWS))
        for g, src in zip(got, ROWS):
            self.assertEqual(g[0], src[0])
            self.assertEqual(g[1], src[1])
            self.assertEqual(g[2], src[2])
            if src[3] is None:
                self.assertIsNone(g[3])
            else:
                self.assertAlmostEqual(float(g[3]), src[3], places=12)
            self.assertEqual(g[4], src[4])
            self.assertEqual(stamp_of(g[5]) if g[5] else None, stamp_of(src[5]))
            self.assertEqual(None if g[6] is None else bool(g[6]),
                             None if src[6] is None else bool(src[6]))
            # The portable script carries bytes as PostgreSQL takes them;
            # SQLite keeps their hexadecimal text.
            want = None if src[7] is None else "\\x" + src[7].hex()
            self.assertEqual(g[7].lower() if isinstance(g[7], str) else g[7], want)

    def test_json_reads_with_typed_values(self):
        path = self.export("orders.json")
        data = json.load(open(path, encoding="utf-8"))
        if isinstance(data, dict):
            data = next(v for v in data.values() if isinstance(v, list))
        self.assertEqual(len(data), len(ROWS))
        for got, src in zip(data, source_rows()):
            self.assertEqual(got["id"], src["id"])
            self.assertEqual(got["note"], src["note"])
            self.assertEqual(got["code"], src["code"])
            if src["amount"] is None:
                self.assertIsNone(got["amount"])
            else:
                self.assertAlmostEqual(got["amount"], src["amount"], places=12)
            self.assertEqual(got["day"][:10] if got["day"] else None, src["day"])
            self.assertEqual(stamp_of(got["stamp"]) if got["stamp"] else None,
                             stamp_of(src["stamp"]))
            self.assertEqual(got["paid"], None if src["paid"] is None else bool(src["paid"]))
            if src["data"] is None:
                self.assertIsNone(got["data"])
            else:
                self.assertEqual(base64.b64decode(got["data"]), src["data"])

    def test_ldif_parses_every_value(self):
        import ldif
        path = self.export("orders.ldif")
        parser = ldif.LDIFRecordList(open(path, "rb"))
        parser.parse()
        self.assertEqual(len(parser.all_records), len(ROWS))
        for (dn, entry), src in zip(parser.all_records, source_rows()):
            for col in TEXT_COLUMNS:
                if src[col]:
                    self.assertEqual(entry[col][0].decode("utf-8"), src[col], col)
            if src["day"]:
                self.assertTrue(entry["day"][0].decode().startswith(src["day"]))

    def test_xls_reads_in_xlrd_with_unicode_and_long_texts(self):
        import xlrd
        path = self.export("orders.xls")
        book = xlrd.open_workbook(path)
        self.assertEqual(book.biff_version, 80)
        sheet = book.sheet_by_index(0)
        self.assertEqual(sheet.name, "orders")
        self.assertEqual(sheet.row_values(0)[:len(COLUMNS)], COLUMNS)
        for r, src in enumerate(source_rows(), start=1):
            self.assertEqual(sheet.cell_value(r, 0), src["id"])
            self.assertEqual(sheet.cell_value(r, 1), src["note"] or "")
            self.assertEqual(sheet.cell_value(r, 2), src["code"] or "")
            if src["amount"] is not None:
                self.assertEqual(sheet.cell_value(r, 3), src["amount"])
            if src["day"]:
                self.assertEqual(sheet.cell_type(r, 4), xlrd.XL_CELL_DATE)
                got = xlrd.xldate_as_datetime(sheet.cell_value(r, 4), book.datemode)
                self.assertEqual(got.date(), date_of(src["day"]))

    def test_xlsx_reads_in_openpyxl(self):
        import openpyxl
        path = self.export("orders.xlsx")
        wb = openpyxl.load_workbook(path)
        ws_ = wb.worksheets[0]
        self.assertEqual(ws_.title, "orders")
        rows = list(ws_.iter_rows(values_only=True))
        self.assertEqual(list(rows[0][:len(COLUMNS)]), COLUMNS)
        # Read-only mode (pandas' way) sizes the sheet by its dimension.
        fast = openpyxl.load_workbook(path, read_only=True).worksheets[0]
        self.assertEqual((fast.max_row, fast.max_column), (len(ROWS) + 1, len(COLUMNS)))
        for got, src in zip(rows[1:], source_rows()):
            self.assertEqual(got[0], src["id"])
            self.assertEqual(got[1], src["note"])
            self.assertEqual(got[2], src["code"])
            # Every digit of the double (0.1 + 0.2 is 0.30000000000000004).
            self.assertEqual(got[3], src["amount"])
            if src["day"]:
                self.assertEqual(got[4].date(), date_of(src["day"]))
            if src["stamp"]:
                self.assertEqual(got[5], stamp_of(src["stamp"]))

    def test_docx_reads_in_python_docx_with_sections(self):
        import docx
        path = self.export("orders.docx")
        doc = docx.Document(path)
        section = doc.sections[0]
        self.assertGreater(section.page_width, 0)
        self.assertGreater(section.left_margin, 0)
        rows = [[c.text for c in row.cells] for row in doc.tables[0].rows]
        self.check_text_rows(rows, fold=True)
        # Line breaks and tabs are elements of their runs, which every reader
        # shows as such (python-docx as "\n" and "\t").
        for got, src in zip(rows[1:], source_rows()):
            self.assertEqual(got[1], (src["note"] or "").replace("\r\n", "\n"))
        import zipfile
        body = zipfile.ZipFile(path).read("word/document.xml").decode()
        self.assertNotRegex(body, r"<w:t[^>]*>[^<]*[\r\n\t]")

    def test_rtf_reads_in_libreoffice(self):
        path = self.export("orders.rtf")
        outdir = tempfile.mkdtemp(dir=self.dir)
        profile = tempfile.mkdtemp(dir=self.dir)
        self.tool("soffice", "--headless", f"-env:UserInstallation=file://{profile}",
                  "--convert-to", "txt:Text (encoded):UTF8", "--outdir", outdir, path)
        text = ws(open(os.path.join(outdir, "orders.txt"), encoding="utf-8-sig").read())
        for src in source_rows():
            for col in TEXT_COLUMNS:
                if src[col]:
                    self.assertIn(ws(src[col]), text, col)

    def test_pdf_shows_every_text(self):
        path = self.export("orders.pdf")
        self.tool("qpdf", "--check", path)
        words = self.tool("pdftotext", path, "-").stdout.decode("utf-8").split()
        # Cells wrap, and the reading order mixes lines of neighbouring cells:
        # each text's words appear in their order.
        for src in source_rows():
            for col in TEXT_COLUMNS:
                if src[col]:
                    rest = iter(words)
                    for w in src[col].split():
                        self.assertIn(w, rest, f"{col}: {w}")

    def test_spss_reads_in_pspp_without_warnings(self):
        path = self.export("orders.sav")
        out = os.path.join(self.dir, "sav.csv")
        p = self.tool("pspp-convert", path, out)
        self.assertNotIn(b"warning", p.stderr.lower() + p.stdout.lower())
        with open(out, encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
        self.assertEqual([c.lower() for c in rows[0][:3]], ["id", "note", "code"])
        # pspp-convert writes a stored CR LF as LF; readstat shows the bytes.
        for got, src in zip(rows[1:], source_rows()):
            self.assertEqual(got[1].rstrip(), (src["note"] or "").replace("\r\n", "\n").rstrip())
            self.assertEqual(got[2].rstrip(), src["code"] or "")
        rs = os.path.join(self.dir, "sav_readstat.csv")
        self.tool("readstat", path, rs)
        with open(rs, encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
        for got, src in zip(rows[1:], source_rows()):
            self.assertEqual(got[1], src["note"] or "")
            self.assertEqual(float(got[0]), src["id"])

    def test_dbf_reads_in_dbfread(self):
        import dbfread
        path = self.export("orders.dbf")
        # The table declares UTF-8 (language driver 0xF0), which dbfread's table
        # of code pages lacks: it is told, python3-dbf reads it unaided.
        rows = list(dbfread.DBF(path, encoding="utf-8"))
        self.assertEqual(len(rows), len(ROWS))
        for got, src in zip(rows, source_rows()):
            values = {k.lower(): v for k, v in got.items()}
            self.assertEqual(values["id"], src["id"])
            for col in TEXT_COLUMNS:
                self.assertEqual((values[col] or "").rstrip(), (src[col] or "").rstrip(), col)
            if src["amount"] is None:
                self.assertIsNone(values["amount"])
            else:
                self.assertAlmostEqual(values["amount"], src["amount"], places=12)
            self.assertEqual(values["day"], date_of(src["day"]))
            if src["data"] is not None:
                self.assertEqual(base64.b64decode(values["data"] or ""), src["data"])
        import dbf
        table = dbf.Table(path)
        table.open(dbf.READ_ONLY)
        self.assertEqual([r["note"].rstrip() if r["note"] else None for r in table],
                         [r[1] for r in ROWS[:5]] + [None])
        table.close()

    def test_sylk_dif_wk1_wq1_read_in_libreoffice(self):
        files = {ext: self.export("orders." + ext) for ext in ("slk", "dif", "wk1")}
        sheets = self.soffice_csv(list(files.values()))
        # Cells of these formats hold no line breaks or tabs.
        self.check_text_rows(sheets[files["slk"]], fold=True)
        self.check_text_rows(sheets[files["dif"]], fold=True, encoding="cp1252")
        # LibreOffice drops the tabs of worksheet labels and shows their numbers
        # with two decimals (gnumeric shows every digit).
        self.check_text_rows(sheets[files["wk1"]], fold="squeeze", encoding="ascii", places=2,
                             cut=240)
        self.assertIn("values were written cut", self.runs["orders.wk1"].stderr)
        wq1 = self.export("orders.wq1")
        self.check_text_rows(self.soffice_csv([wq1], "WPS_QPro_Calc")[wq1], fold="squeeze",
                             encoding="ascii", places=2,
                             cut=240)

    def test_excel_xml_reads_in_gnumeric(self):
        path = self.export("orders_sheet.xml", "--format", "ExcelXML")
        out = self.tool("ssconvert", "-I", "Gnumeric_Excel:excel_xml", "-T",
                        "Gnumeric_stf:stf_csv", path, "fd://1").stdout.decode("utf-8")
        self.check_text_rows(list(csv.reader(io.StringIO(out, newline=""))))

    def test_clipboard_text_goes_to_standard_output(self):
        p = subprocess.run([CLI, "--db", self.db, "--table", "orders", "--format", "clipboard"],
                           capture_output=True)
        self.assertEqual(p.returncode, 0, p.stderr)
        text = p.stdout.decode("utf-8")
        self.assertTrue(text.startswith("id\tnote\t"), text[:40])
        self.assertIn("Ωμέγα Привет 日本語", text)

    def test_classic_keeps_the_components_defaults(self):
        path = os.path.join(self.dir, "classic.txt")
        subprocess.run([CLI, "--db", self.db, "--table", "orders", "--output", path, "--classic",
                        "--quiet"], check=True)
        raw = open(path, "rb").read()
        self.assertTrue(raw.startswith(b"\xff\xfe"), "UTF-16 with its mark")
        self.assertNotIn("note".encode("utf-16-le"), raw.split("\n".encode("utf-16-le"))[0])

    def test_every_writable_format_has_a_reader_here(self):
        tested = {"teText", "teHTML", "teXML", "teSQL", "teJSON", "teLDIF", "teXLS",
                  "teExcel2007", "teWord2007", "teRTF", "tePDF", "teSPSS", "teDBase", "teSYLK",
                  "teDIF", "teWKS", "teQuattro", "teClipboard", "teExcelXML"}
        self.assertEqual(self.writable - tested, set())


if __name__ == "__main__":
    unittest.main()
