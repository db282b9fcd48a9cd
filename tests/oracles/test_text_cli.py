"""The text writer through the command line, read back with Python's csv
module and codecs (independent readers) and compared value by value; the
classic tests run with the components' own defaults (--classic), the
everyday tests with the defaults the command line applies."""
import base64
import csv
import io
import os
import sqlite3
import subprocess
import sys
import tempfile
import unittest

CLI = os.environ.get("QVX_CLI", "qvexport")

ROWS = [
    (1, "plain", 1.5, "2024-02-29"),
    (2, 'quote " and \' apostrophe', -0.25, "1999-12-31"),
    (3, "a,b;c\td|e", 1000000.0, "2000-01-01"),
    (4, "line1\r\nline2\nline3", 0.0, "1970-01-01"),
    (5, "Żółć Ωμέγα Привет € 日本語 😀", 3.25, "1900-03-01"),
    (6, "'); DROP TABLE x; --", 7.0, "2012-12-12"),
    (7, None, None, None),
]


def make_db(path, rows=ROWS):
    con = sqlite3.connect(path)
    con.execute("CREATE TABLE t (id INTEGER, name VARCHAR(60), amount REAL, born DATE)")
    con.executemany("INSERT INTO t VALUES (?,?,?,?)", rows)
    con.commit()
    con.close()


def run(*args, check=True):
    p = subprocess.run([CLI, *args], capture_output=True)
    if check and p.returncode != 0:
        raise AssertionError(f"qvexport {args} failed ({p.returncode}): {p.stderr.decode()}")
    return p


def fmt_amount(v):
    if v is None:
        return ""
    return ("%.15g" % v)


class TextExport(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.db = os.path.join(self.dir.name, "t.db")
        make_db(self.db)

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def export(self, out, *sets):
        args = ["--db", self.db, "--table", "t", "--format", "Text", "--output", out, "--quiet",
                "--classic"]
        for s in sets:
            args += ["--set", s]
        run(*args)
        with open(out, "rb") as f:
            return f.read()

    def expected(self):
        return [[str(r[0]), r[1] or "", fmt_amount(r[2]), self.date(r[3])] for r in ROWS]

    def date(self, iso):
        # Default data formats of the C locale: M/D/YYYY without leading zeros.
        if not iso:
            return ""
        y, m, d = iso.split("-")
        return f"{int(m)}/{int(d)}/{y}"

    def test_qualified_csv_round_trips_every_value(self):
        data = self.export(self.path("q.csv"), "CharacterSet=csUTF8", "Separator=,",
                           'TextQualifier="', "AddTitle=true",
                           "DataFormats.DateSeparator=/", "DataFormats.DateOrder=doMDY",
                           "DataFormats.LeadingZerosInDate=false", "DataFormats.FourDigitYear=true",
                           "DataFormats.DecimalSeparator=.")
        self.assertTrue(data.startswith(b"\xef\xbb\xbf"))
        rows = list(csv.reader(io.StringIO(data.decode("utf-8-sig"), newline="")))
        self.assertEqual(rows[0], ["id", "name", "amount", "born"])
        self.assertEqual(rows[1:], self.expected())

    def test_every_character_set(self):
        cases = [("csUnicode", "utf-16"), ("csUTF8", "utf-8-sig"), ("csANSI_WINDOWS", "cp1252"),
                 ("csASCII_MSDOS", "cp437"), ("csEBCDIC", None)]
        for cs, codec in cases:
            with self.subTest(cs):
                data = self.export(self.path(cs + ".txt"), "CharacterSet=" + cs,
                                   "DataFormats.DecimalSeparator=.")
                if cs == "csEBCDIC":
                    # Cell texts are EBCDIC; Tab and CR LF keep their codes.
                    first = data.split(b"\r\n")[0].split(b"\t")
                    self.assertEqual(first[0], "1".encode("cp037"))
                    self.assertEqual(first[1], "plain".encode("cp037"))
                    continue
                text = data.decode(codec)
                if cs == "csUnicode":
                    self.assertTrue(data.startswith(b"\xff\xfe"))
                lines = text.split("\r\n")
                cells = lines[0].split("\t")
                self.assertEqual(cells[:2], ["1", "plain"])
                # Characters the code page holds survive; others become "?".
                row5 = [l for l in lines if l.startswith("5\t")][0].split("\t")[1]
                want = ROWS[4][1].encode(codec.replace("-sig", ""), errors="replace").decode(
                    codec.replace("-sig", ""))
                self.assertEqual(row5, want)

    def test_fixed_width_columns(self):
        # Read back with csvkit's fixed-width reader and a schema of the
        # widths the fields declare (11, 60, 20 and 10 characters).
        rows = [(1, "plain", 1.5, "2024-02-29"), (22, "Привет, мир", -0.25, "1999-12-31"),
                (333, "日本語 text", 1000000.0, "2000-01-01"), (4, None, None, None)]
        db = self.path("fixed.db")
        make_db(db, rows)
        out = self.path("f.txt")
        run("--db", db, "--table", "t", "--format", "Text", "--output", out, "--quiet",
            "--classic", "--set", "CharacterSet=csUTF8", "--set", "Fixed=true", "--set", "Separator=\\0",
            "--set", "DataFormats.DecimalSeparator=.")
        schema = self.path("schema.csv")
        with open(schema, "w") as f:
            f.write("column,start,length\nid,0,11\nname,11,60\namount,71,20\nborn,91,10\n")
        with open(out, "rb") as f:
            text = f.read().decode("utf-8-sig")
        lines = text.split("\r\n")[:-1]
        self.assertTrue(all(len(l) == 101 for l in lines), [len(l) for l in lines])
        self.assertEqual(lines[0][:11], " " * 10 + "1")  # numbers right-aligned
        plain = self.path("plain.txt")
        with open(plain, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        p = subprocess.run(["in2csv", "-f", "fixed", "-s", schema, plain], capture_output=True)
        self.assertEqual(p.returncode, 0, p.stderr.decode())
        got = list(csv.reader(io.StringIO(p.stdout.decode("utf-8"))))
        self.assertEqual(got[0], ["id", "name", "amount", "born"])
        want = [[str(r[0]), r[1] or "", fmt_amount(r[2]), self.date(r[3])] for r in rows]
        # csvkit reads numbers and dates by type; compare as text where it keeps them.
        norm = lambda v: v.rstrip("0").rstrip(".") if "." in v else v
        self.assertEqual([[norm(c) for c in r] for r in got[1:]],
                         [[norm(c) for c in r] for r in want])

    def test_split_and_append(self):
        out = self.path("s.csv")
        self.export(out, "CharacterSet=csUTF8", "RowsPerFile=3", "AddTitle=true",
                    'TextQualifier="')
        parts = [out, self.path("s001.csv"), self.path("s002.csv")]
        counts = []
        for p in parts:
            with open(p, encoding="utf-8-sig", newline="") as f:
                rows = list(csv.reader(f, delimiter="\t"))
            self.assertEqual(rows[0], ["id", "name", "amount", "born"])
            counts.append(len(rows) - 1)
        self.assertEqual(sum(counts), len(ROWS))
        # Appending adds the rows (with a new byte-order mark and titles).
        with open(out, "rb") as f:
            before = f.read()
        self.export(out, "CharacterSet=csANSI_WINDOWS", "Options=soMergeData")
        with open(out, "rb") as f:
            after = f.read()
        self.assertTrue(after.startswith(before))
        self.assertGreater(len(after), len(before))

    def test_exit_codes(self):
        self.assertEqual(run("--bogus", check=False).returncode, 2)
        p = run("--db", self.path("missing.db"), "--table", "t", "--output", self.path("x.csv"),
                check=False)
        self.assertEqual(p.returncode, 1)
        self.assertIn(b"does not exist", p.stderr)
        p = run("--db", self.db, "--table", "nope", "--output", self.path("x.csv"), check=False)
        self.assertEqual(p.returncode, 1)
        p = run("--db", self.db, "--table", "t", "--output", self.path("x.csv"),
                "--set", "NoSuchProperty=1", check=False)
        self.assertEqual(p.returncode, 1)
        self.assertIn(b"NoSuchProperty", p.stderr)
        self.assertFalse(os.path.exists(self.path("x.csv")))
        p = run("--list-formats")
        lines = p.stdout.decode().splitlines()
        self.assertEqual(len(lines), 25)
        self.assertEqual(lines[2].split("\t")[:3], ["2", "teText", ".TXT"])

    def test_xls_version(self):
        # BIFF4 by default (texts in Windows-1252), BIFF8 on request (Unicode);
        # xlrd reads both, value by value.
        import xlrd
        for option, biff, name in ((None, 40, "?\xf3?? ????? ?????? \u20ac ??? ??"),
                                   ("8", 80, ROWS[4][1])):
            out = self.path("v%s.xls" % option)
            args = ["--db", self.db, "--table", "t", "--output", out, "--quiet", "--classic"]
            if option:
                args += ["--xls-version", option]
            run(*args)
            book = xlrd.open_workbook(out)
            self.assertEqual(book.biff_version, biff)
            sheet = book.sheet_by_index(0)
            self.assertEqual(sheet.nrows, len(ROWS))
            self.assertEqual(sheet.cell_value(4, 1), name)
            self.assertEqual(sheet.cell_value(0, 2), 1.5)
            self.assertEqual(sheet.cell(0, 3).ctype, xlrd.XL_CELL_DATE)
        for bad in (["--xls-version", "6"], ["--xls-version", "8", "--format", "Text"]):
            p = run("--db", self.db, "--table", "t", "--output", self.path("bad.xls"), *bad,
                    check=False)
            self.assertEqual(p.returncode, 2, p.stderr)
            self.assertIn(b"--xls-version", p.stderr)
            self.assertFalse(os.path.exists(self.path("bad.xls")))

    def test_spec_round_trip(self):
        spec = self.path("a.qvx")
        run("--db", self.db, "--table", "t", "--output", self.path("o.csv"), "--quiet",
            "--classic", "--set", "Separator=;", "--set", "AddTitle=true", "--save-spec", spec)
        out2 = self.path("o2.csv")
        run("--db", self.db, "--table", "t", "--output", out2, "--spec", spec, "--quiet",
            "--classic")
        with open(out2, "rb") as f:
            first = f.read().decode("utf-16").split("\r\n")[0]
        self.assertEqual(first, "id;name;amount;born")


# The table users try, with values that break careless writers.
HOSTILE = [
    (1, 'say "hi", ok', "a,b;c\td|e", 1.5, "2024-02-29", "2024-02-29 10:20:30", 1, b"\x00\x01\xff"),
    (2, "line1\r\nline2\nline3", "<b>&amp;</b>", -0.25, "1999-12-31", "1999-12-31 00:00:00", 0,
     None),
    (3, "'); DROP TABLE x; --", "Ωμέγα Привет 日本語", 1e6, "2000-01-01", "2000-01-01 23:59:59",
     None, b"PNG"),
    (4, "x" * 320, '"quoted" start', None, None, None, None, None),
    (5, None, None, None, None, None, None, None),
]
NAMES = ["id", "note", "name", "amount", "day", "at", "ok", "pic"]


class EverydayDefaults(unittest.TestCase):
    """qvexport --db --table --output FILE with nothing else, read back by the
    reader people open each format with."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.db = os.path.join(cls.dir.name, "shop.db")
        con = sqlite3.connect(cls.db)
        con.execute("CREATE TABLE orders (id INTEGER, note TEXT, name VARCHAR(40), amount REAL, "
                    "day DATE, at DATETIME, ok BOOLEAN, pic BLOB)")
        con.executemany("INSERT INTO orders VALUES (?,?,?,?,?,?,?,?)", HOSTILE)
        con.commit()
        con.close()

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def export(self, ext, base="orders", *sets):
        out = os.path.join(self.dir.name, base + "." + ext)
        args = ["--db", self.db, "--table", "orders", "--output", out, "--quiet"]
        for s in sets:
            args += ["--set", s]
        run(*args)
        return out

    def want(self, row, name):
        v = row[NAMES.index(name)]
        if v is None:
            return ""
        if name == "amount":
            return "%.15g" % v
        if name == "at" and v.endswith("00:00:00"):
            return v[:10]
        if name == "ok":
            return "True" if v else "False"
        return str(v)

    def test_delimited_text_in_csv_and_pandas(self):
        import pandas as pd
        for ext, sep in (("csv", ","), ("tsv", "\t"), ("txt", "\t")):
            with self.subTest(ext):
                path = self.export(ext)
                with open(path, "rb") as f:
                    self.assertFalse(f.read(3) == b"\xef\xbb\xbf")
                with open(path, encoding="utf-8", newline="") as f:
                    rows = list(csv.DictReader(f, delimiter=sep))
                self.assertEqual(len(rows), len(HOSTILE))
                for got, src in zip(rows, HOSTILE):
                    self.assertEqual(list(got), NAMES)
                    for n in NAMES[:-1]:
                        self.assertEqual(got[n], self.want(src, n), (ext, n))
                    # Bytes as Base64 (BLOBEncoding of today's defaults).
                    want = base64.b64encode(src[-1]).decode() if src[-1] is not None else ""
                    self.assertEqual(got["pic"], want)
                df = pd.read_csv(path, sep=sep) if sep != "," else pd.read_csv(path)
                self.assertEqual(list(df.columns), NAMES)
                self.assertEqual(list(df["id"]), [r[0] for r in HOSTILE])
                self.assertEqual(list(df["note"][:4]), [r[1] for r in HOSTILE[:4]])
                self.assertEqual(list(df["name"][:4]), [r[2] for r in HOSTILE[:4]])
                self.assertEqual(df["amount"][2], 1e6)

    def test_html_in_html5lib(self):
        import html5lib
        path = self.export("htm")
        parser = html5lib.HTMLParser(namespaceHTMLElements=False)
        with open(path, "rb") as f:
            doc = parser.parse(f)
        self.assertEqual(parser.documentEncoding, "utf-8")
        rows = [["".join(c.itertext()) for c in tr] for tr in doc.iter("tr")]
        self.assertEqual(rows[0], NAMES)
        for got, src in zip(rows[1:], HOSTILE):
            # Dates follow the run's regional date format here, not DataFormats.
            for n in ("id", "note", "name", "amount"):
                # HTML reads a line break as LF, an empty cell as a blank.
                w = self.want(src, n).replace("\r\n", "\n") or "\xa0"
                self.assertEqual(got[NAMES.index(n)], w, n)

    def test_xml_in_xmllint_and_elementtree(self):
        import xml.etree.ElementTree as ET
        # XML Schema dates: XMLDateTimes, which the everyday defaults are to set.
        path = self.export("xml", "orders", "XMLDateTimes=true")
        p = subprocess.run(["xmllint", "--noout", path], capture_output=True)
        self.assertEqual(p.returncode, 0, p.stderr.decode())
        recs = [r.attrib for r in ET.parse(path).getroot().iter("ROW")]
        self.assertEqual(len(recs), len(HOSTILE))
        for got, src in zip(recs, HOSTILE):
            for n in ("note", "name"):
                self.assertEqual(got.get(n, ""), self.want(src, n), n)
            if src[4]:
                self.assertEqual(got["day"], src[4])
                self.assertEqual(got["at"], src[5].replace(" ", "T"))

    def test_dif_and_sylk_in_libreoffice(self):
        # One conversion for both files (different names, different outputs).
        files = [self.export("dif"), self.export("slk", "sylk")]
        with tempfile.TemporaryDirectory() as profile, tempfile.TemporaryDirectory() as out:
            p = subprocess.run(
                ["soffice", "--headless", "-env:UserInstallation=file://" + profile,
                 "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir", out]
                + files, capture_output=True, timeout=120)
            self.assertEqual(p.returncode, 0, p.stderr.decode())
            for f, base in zip(files, ("orders", "sylk")):
                with open(os.path.join(out, base + ".csv"), encoding="utf-8", newline="") as fh:
                    rows = list(csv.reader(fh))
                self.assertEqual(rows[0][:len(NAMES)], NAMES, f)
                for got, src in zip(rows[1:], HOSTILE):
                    for n in ("note", "name"):
                        w = self.want(src, n)
                        if f.endswith(".dif"):
                            # One line of Windows-1252 per value.
                            w = w.replace("\r\n", " ").replace("\n", " ")
                            w = w.encode("cp1252", "replace").decode("cp1252")
                        else:
                            w = w.replace("\r\n", "\n")
                        self.assertEqual(got[NAMES.index(n)], w, (f, n))


if __name__ == "__main__":
    unittest.main()
