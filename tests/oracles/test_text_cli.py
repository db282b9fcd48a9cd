"""The text writer through the command line, read back with Python's csv
module and codecs (independent readers) and compared value by value."""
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
        args = ["--db", self.db, "--table", "t", "--format", "Text", "--output", out, "--quiet"]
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
            "--set", "CharacterSet=csUTF8", "--set", "Fixed=true", "--set", "Separator=\\0",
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
            args = ["--db", self.db, "--table", "t", "--output", out, "--quiet"]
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
            "--set", "Separator=;", "--set", "AddTitle=true", "--save-spec", spec)
        out2 = self.path("o2.csv")
        run("--db", self.db, "--table", "t", "--output", out2, "--spec", spec, "--quiet")
        with open(out2, "rb") as f:
            first = f.read().decode("utf-16").split("\r\n")[0]
        self.assertEqual(first, "id;name;amount;born")


if __name__ == "__main__":
    unittest.main()
