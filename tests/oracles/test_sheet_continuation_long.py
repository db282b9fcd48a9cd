"""A result larger than a sheet: 2,500,000 rows exported to XLSX by the plain
command continue on "t (2)" and "t (3)", each under the title row; openpyxl
(read-only) and LibreOffice read every row back. Slow (minutes): runs only
with QVX_LONG_TESTS=1."""
import csv
import datetime
import os
import sqlite3
import subprocess
import tempfile
import unittest

CLI = os.environ.get("QVX_CLI", "qvexport")
ROWS = int(os.environ.get("QVX_LONG_ROWS", "2500000"))
LIMIT = 1048575  # rows of a sheet of the XLSX writer, the title included


@unittest.skipUnless(os.environ.get("QVX_LONG_TESTS") == "1", "long form: QVX_LONG_TESTS=1")
class LargerThanASheet(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        d = cls.tmp.name
        db = os.path.join(d, "t.db")
        con = sqlite3.connect(db)
        con.execute("CREATE TABLE t (id INTEGER, name VARCHAR(12), day DATE)")
        con.execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                    "INSERT INTO t SELECT x, 'n' || x, date('2000-01-01', '+' || (x % 9000) || ' days') "
                    "FROM n", (ROWS,))
        con.commit()
        con.close()
        cls.xlsx = os.path.join(d, "t.xlsx")
        subprocess.run([CLI, "--db", db, "--table", "t", "--output", cls.xlsx, "--quiet"], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def expected(self, sheet):
        per = LIMIT - 1
        first = sheet * per + 1
        return range(first, min(first + per, ROWS + 1))

    def day(self, i):
        return datetime.date(2000, 1, 1) + datetime.timedelta(days=i % 9000)

    def test_openpyxl_reads_every_row(self):
        import openpyxl
        b = openpyxl.load_workbook(self.xlsx, read_only=True)
        sheets = (ROWS + LIMIT - 2) // (LIMIT - 1)
        names = ["t"] + ["t (%d)" % k for k in range(2, sheets + 1)]
        self.assertEqual(b.sheetnames[:sheets], names)
        for k, name in enumerate(names):
            rows = b[name].iter_rows(values_only=True)
            self.assertEqual(next(rows), ("id", "name", "day"))
            want = iter(self.expected(k))
            for row in rows:
                i = next(want)
                self.assertEqual(row, (i, "n%d" % i, datetime.datetime.combine(self.day(i), datetime.time())))
            self.assertIsNone(next(want, None), name)

    def test_app_properties_list_every_sheet(self):
        import re
        import zipfile
        import openpyxl
        names = openpyxl.load_workbook(self.xlsx, read_only=True).sheetnames
        app = zipfile.ZipFile(self.xlsx).read("docProps/app.xml").decode()
        titles = re.search(r"<TitlesOfParts>(.*)</TitlesOfParts>", app).group(1)
        self.assertEqual(re.findall(r"<vt:lpstr>([^<]*)</vt:lpstr>", titles), names)
        self.assertIn("<vt:i4>%d</vt:i4>" % len(names), app)

    def test_libreoffice_reads_every_row(self):
        out = os.path.join(self.tmp.name, "lo")
        subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(self.tmp.name, "prof"),
                        "--headless", "--convert-to",
                        "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                        "--outdir", out, self.xlsx], check=True, stdout=subprocess.DEVNULL)
        sheets = (ROWS + LIMIT - 2) // (LIMIT - 1)
        for k in range(sheets):
            name = "t" if k == 0 else "t (%d)" % (k + 1)
            with open(os.path.join(out, "t-%s.csv" % name), encoding="utf-8", newline="") as f:
                rows = csv.reader(f)
                self.assertEqual(next(rows), ["id", "name", "day"])
                want = iter(self.expected(k))
                for row in rows:
                    i = next(want)
                    self.assertEqual(row[:2], [str(i), "n%d" % i])
                self.assertIsNone(next(want, None), name)


if __name__ == "__main__":
    unittest.main()
