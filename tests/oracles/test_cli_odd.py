"""Odd data through the command line, read back by independent readers:
values outside their columns' declared types (SQLite keeps them), duplicate
column names, the CSV source (faults, memory), numbers for enumerations,
the formula guard as LibreOffice reads it, and a missing output folder."""
import csv
import io
import json
import os
import resource
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

CLI = os.environ.get("QVX_CLI", "qvexport")

# Values SQLite holds whatever the declared type: the second row's.
ODD = [
    (1, "2024-01-02 03:04:05", "2024-01-02", 1.5, 7, 1),
    (2, "not a date", "2024-01-02 10:11:12", "n/a", 2.5, "maybe"),
    (3, None, None, -1.5, "seven", 0),
]


def run(*args, stdin=None):
    return subprocess.run([CLI, *args], capture_output=True, input=stdin)


def max_rss_kb(args):
    """The peak resident size of the command line run with args, in KiB."""
    script = ("import resource, subprocess, sys\n"
              "p = subprocess.run(sys.argv[1:], capture_output=True)\n"
              "print(p.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
    out = subprocess.run([sys.executable, "-c", script, CLI, *args], capture_output=True,
                         check=True).stdout.split()
    return int(out[0]), int(out[1])


class OddData(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.db = os.path.join(cls.tmp.name, "odd.db")
        con = sqlite3.connect(cls.db)
        con.execute("CREATE TABLE t (id INTEGER, d DATETIME, day DATE, n REAL, k INTEGER, "
                    "b BOOLEAN)")
        con.executemany("INSERT INTO t VALUES (?,?,?,?,?,?)", ODD)
        con.execute("CREATE TABLE f (id INTEGER, t TEXT, n REAL)")
        con.executemany("INSERT INTO f VALUES (?,?,?)", [
            (1, "=1+1", -1.5), (2, '=HYPERLINK("http://example.com/";"click")', 2.25),
            (3, "+2", -3), (4, "-x", 4), (5, "@SUM(1)", 5), (6, "plain", -6.5)])
        con.commit()
        con.close()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def ok(self, *args, stdin=None):
        p = run(*args, stdin=stdin)
        self.assertEqual(p.returncode, 0, p.stderr.decode(errors="replace"))
        return p

    # -- values outside their declared types --------------------------------

    def test_odd_values_are_written_as_they_hold_and_warned(self):
        outs = {}
        for ext in ("csv", "json", "sql", "xml", "xlsx", "html"):
            out = self.path("odd." + ext)
            p = self.ok("--db", self.db, "--table", "t", "--output", out, "--quiet")
            err = p.stderr.decode()
            self.assertIn("warning: 6 values did not fit their columns' types", err, ext)
            self.assertIn("the first in record 2, column \"d\" (DATETIME): 'not a date'", err,
                          ext)
            outs[ext] = out
        with open(outs["csv"], newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows[2][:2], ["2", "not a date"])
        self.assertEqual(rows[2][3:], ["n/a", "2.5", "maybe"])
        self.assertEqual(rows[2][2].replace("T", " "), "2024-01-02 10:11:12")
        self.assertEqual(rows[3][4], "seven")
        with open(outs["json"], encoding="utf-8") as f:
            data = json.load(f)
        self.assertEqual(data[1]["d"], "not a date")
        self.assertEqual(data[1]["n"], "n/a")
        self.assertEqual(data[1]["k"], 2.5)  # a number stays a number
        self.assertEqual(data[1]["b"], "maybe")
        self.assertEqual(data[2]["k"], "seven")
        self.assertEqual(data[0]["k"], 7)
        # sqlite3 runs the script and holds what the source held.
        con = sqlite3.connect(":memory:")
        with open(outs["sql"], encoding="utf-8") as f:
            con.executescript(f.read())
        got = con.execute("SELECT d, n, k, b FROM t WHERE id = 2").fetchone()
        self.assertEqual(got, ("not a date", "n/a", 2.5, "maybe"))
        self.assertEqual(con.execute("SELECT k FROM t WHERE id = 3").fetchone(), ("seven",))
        texts = []
        for e in ET.parse(outs["xml"]).iter():
            texts += [e.text] + list(e.attrib.values())
        for held in ("not a date", "n/a", "maybe", "seven"):
            self.assertIn(held, texts)
        import openpyxl
        ws = openpyxl.load_workbook(outs["xlsx"]).active
        values = [[c.value for c in r] for r in ws.iter_rows()]
        self.assertEqual(values[2][1], "not a date")
        self.assertEqual(values[2][3:], ["n/a", 2.5, "maybe"])
        self.assertEqual(values[3][4], "seven")
        with open(outs["html"], encoding="utf-8") as f:
            self.assertIn("not a date", f.read())

    def test_typed_tables_leave_odd_values_empty_and_count_them(self):
        """DBF and SPSS columns keep their declared types; a value they cannot
        hold is an empty field (DBF) or system-missing (SPSS), and counted."""
        import dbfread
        for ext in ("dbf", "sav"):
            out = self.path("typed." + ext)
            p = self.ok("--db", self.db, "--table", "t", "--output", out, "--quiet")
            self.assertIn("values were written cut or replaced", p.stderr.decode(), ext)
        table = dbfread.DBF(self.path("typed.dbf"), encoding="utf-8")
        types = {f.name.lower(): f.type for f in table.fields}
        self.assertEqual((types["d"], types["n"]), ("D", "N"))
        rows = list(table)
        self.assertIsNone(rows[1]["d"])
        self.assertIsNone(rows[1]["n"])
        csv_out = self.path("typed_sav.csv")
        subprocess.run(["pspp-convert", self.path("typed.sav"), csv_out], check=True,
                       capture_output=True)
        with open(csv_out, newline="", encoding="utf-8") as f:
            got = list(csv.DictReader(f))
        self.assertEqual(got[1]["n"].strip(), "")

    def test_strict_types_fail_naming_record_and_column(self):
        p = run("--db", self.db, "--table", "t", "--output", self.path("strict.csv"),
                "--strict-types", "--quiet")
        self.assertEqual(p.returncode, 1)
        self.assertIn("Record 2, field \"d\": 'not a date' is not a DATETIME value",
                      p.stderr.decode())

    # -- duplicate names -------------------------------------------------------

    def test_duplicate_names_keep_their_values(self):
        q = "select 1 as a, 2 as a, 3 as b, 4 as A"
        names = ["a", "a_2", "b", "A_3"]
        out = self.path("dup.csv")
        self.ok("--db", self.db, "--query", q, "--output", out, "--quiet")
        with open(out, newline="") as f:
            self.assertEqual(list(csv.reader(f)), [names, ["1", "2", "3", "4"]])
        out = self.path("dup.json")
        self.ok("--db", self.db, "--query", q, "--output", out, "--quiet")
        with open(out) as f:
            self.assertEqual(json.load(f), [dict(zip(names, [1, 2, 3, 4]))])
        out = self.path("dup.sql")
        self.ok("--db", self.db, "--query", q, "--output", out, "--quiet")
        con = sqlite3.connect(":memory:")
        with open(out) as f:
            con.executescript(f.read())
        cur = con.execute("SELECT * FROM dup")
        self.assertEqual([d[0] for d in cur.description], names)
        self.assertEqual(cur.fetchall(), [(1, 2, 3, 4)])
        out = self.path("dup.xlsx")
        self.ok("--db", self.db, "--query", q, "--output", out, "--quiet")
        import openpyxl
        ws = openpyxl.load_workbook(out).active
        self.assertEqual([[c.value for c in r] for r in ws.iter_rows()], [names, [1, 2, 3, 4]])
        out = self.path("dup.dbf")
        self.ok("--db", self.db, "--query", q, "--output", out, "--quiet")
        import dbfread
        recs = list(dbfread.DBF(out))
        self.assertEqual([list(r.values()) for r in recs], [[1, 2, 3, 4]])
        self.assertEqual(len({n.upper() for n in recs[0].keys()}), 4)

    # -- the CSV source ----------------------------------------------------------

    def test_csv_source_faults_name_the_line(self):
        cases = [
            (b"a,b\n1,2\n3,4,5\n", "Line 3 of the CSV file \"-\": 3 fields, more than the 2"),
            (b"a,b\n1,2\n2,caf\xe9\n",
             "Line 3 of the CSV file \"-\": the value of column \"b\" is not valid UTF-8."),
        ]
        for data, message in cases:
            p = run("--csv", "-", "--output", "-", stdin=data)
            self.assertEqual(p.returncode, 1, data)
            self.assertIn(message, p.stderr.decode(), data)
            self.assertEqual(p.stdout, b"", data)

    def test_characters_outside_the_code_page_are_counted_and_warned(self):
        data = "a\nŻółć\nCafé\n".encode()
        p = run("--csv", "-", "--output", "-", "--set", "CharacterSet=csANSI_WINDOWS", stdin=data)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn(b"?\xf3??", p.stdout)
        self.assertIn(b"Caf\xe9", p.stdout)
        self.assertIn("warning: 1 values hold characters the output's code page cannot hold",
                      p.stderr.decode())
        p = run("--csv", "-", "--output", "-", stdin=data)
        self.assertNotIn("code page", p.stderr.decode())

    def test_csv_source_memory_does_not_grow_with_the_file(self):
        def make(name, rows):
            path = self.path(name)
            with open(path, "w", encoding="utf-8") as f:
                f.write("id,name,amount,day\n")
                for i in range(rows):
                    f.write(f"{i},\"name {i}, with a comma\",{i * 0.25},2024-01-{i % 28 + 1:02d}\n")
            return path
        small = make("small.csv", 2000)
        large = make("large.csv", 400000)  # about 25 MB
        rc, small_kb = max_rss_kb(["--csv", small, "--output", self.path("s.json"), "-q"])
        self.assertEqual(rc, 0)
        rc, large_kb = max_rss_kb(["--csv", large, "--output", self.path("l.json"), "-q"])
        self.assertEqual(rc, 0)
        # Held in memory, the file took about 13 times its size.
        self.assertLess(large_kb - small_kb, 40 * 1024, (small_kb, large_kb))
        with open(self.path("l.json"), encoding="utf-8") as f:
            data = json.load(f)
        self.assertEqual(len(data), 400000)
        self.assertEqual(data[-1], {"id": 399999, "name": "name 399999, with a comma",
                                    "amount": 99999.75, "day": f"2024-01-{399999 % 28 + 1:02d}"})

    def test_sql_names_keep_their_quotes(self):
        out = self.path("weird.sql")
        self.ok("--csv", "-", "--output", out, "--quiet", stdin=b'"we""ird",x\n1,2\n')
        con = sqlite3.connect(":memory:")
        with open(out) as f:
            con.executescript(f.read())
        cur = con.execute("SELECT * FROM stdin")
        self.assertEqual([d[0] for d in cur.description], ['we"ird', "x"])
        # From a SQLite table too (Qt's driver drops the quotes of its names).
        db = self.path("weird.db")
        src = sqlite3.connect(db)
        src.execute('CREATE TABLE w ("we""ird" INTEGER, x TEXT)')
        src.execute("INSERT INTO w VALUES (1, 'a')")
        src.commit()
        src.close()
        out = self.path("weird_table.sql")
        self.ok("--db", db, "--table", "w", "--output", out, "--quiet")
        con = sqlite3.connect(":memory:")
        with open(out) as f:
            con.executescript(f.read())
        cur = con.execute("SELECT * FROM w")
        self.assertEqual([d[0] for d in cur.description], ['we"ird', "x"])
        self.assertEqual(cur.fetchall(), [(1, "a")])

    # -- enumerations by number ----------------------------------------------------

    def test_numbers_that_name_no_value_are_refused(self):
        for setting in ("TableType=38", "Layout=5", "CharacterSet=-1", "Options=1073741824"):
            out = self.path("enum.csv")
            if os.path.exists(out):
                os.remove(out)
            p = run("--db", self.db, "--table", "f", "--output", out, "--set", setting, "-q")
            self.assertEqual(p.returncode, 1, setting)
            self.assertIn("Invalid value", p.stderr.decode(), setting)
            self.assertFalse(os.path.exists(out), setting)
        self.ok("--db", self.db, "--table", "f", "--output", self.path("enum.csv"), "--set",
                "Layout=0", "-q")

    # -- the formula guard, as LibreOffice opens the file ------------------------------

    def test_formula_guard_as_libreoffice_reads_it(self):
        soffice = shutil.which("soffice")
        if not soffice:
            self.skipTest("LibreOffice (libreoffice-calc-nogui) is not installed")
        plain, guarded = self.path("plain.csv"), self.path("guarded.csv")
        self.ok("--db", self.db, "--table", "f", "--output", plain, "-q")
        self.ok("--db", self.db, "--table", "f", "--output", guarded, "--formula-guard", "-q")
        outdir = self.path("lo")
        profile = tempfile.mkdtemp(dir=self.tmp.name)
        subprocess.run([soffice, "--headless", f"-env:UserInstallation=file://{profile}",
                        "--infilter=CSV:44,34,76", "--convert-to", "xlsx", "--outdir", outdir,
                        plain, guarded], capture_output=True, timeout=180, check=True)
        import openpyxl

        def cells(name):
            ws = openpyxl.load_workbook(os.path.join(outdir, name)).active
            return [[(c.value, c.data_type) for c in r] for r in ws.iter_rows(min_row=2)]
        # Unguarded, LibreOffice makes formulas of them: what the guard is for.
        self.assertEqual(cells("plain.xlsx")[0][1], ("=1+1", "f"))
        self.assertEqual(cells("plain.xlsx")[1][1][1], "f")
        for (value, kind), (number, nkind), source in zip(
                [r[1] for r in cells("guarded.xlsx")], [r[2] for r in cells("guarded.xlsx")],
                ["=1+1", '=HYPERLINK("http://example.com/";"click")', "+2", "-x", "@SUM(1)",
                 "plain"]):
            self.assertEqual(kind, "s", source)
            self.assertEqual(value, source if source == "plain" else "'" + source)
            self.assertEqual(nkind, "n", source)  # numbers stay numbers
        self.assertEqual([r[2][0] for r in cells("guarded.xlsx")], [-1.5, 2.25, -3, 4, 5, -6.5])

    def test_formula_guard_goes_with_delimited_text(self):
        p = run("--db", self.db, "--table", "f", "--output", self.path("g.json"),
                "--formula-guard")
        self.assertEqual(p.returncode, 2)
        self.assertIn("--formula-guard goes with delimited text", p.stderr.decode())

    # -- the output folder ---------------------------------------------------------------

    def test_a_missing_output_folder_is_created_and_named(self):
        out = self.path(os.path.join("new", "deeper", "out.csv"))
        p = self.ok("--db", self.db, "--table", "f", "--output", out, "-q")
        self.assertTrue(os.path.isfile(out))
        self.assertIn("creating the folder \"%s\"" % os.path.dirname(out), p.stderr.decode())
        p = self.ok("--db", self.db, "--table", "f", "--output", out, "-q")
        self.assertNotIn("creating the folder", p.stderr.decode())


if __name__ == "__main__":
    unittest.main()
