"""DBF and SPSS files of an everyday SQLite table through the command line,
read back value by value with dbfread, python3-dbf, pspp, pspp-convert and
readstat (independent readers)."""
import base64
import csv
import datetime
import os
import sqlite3
import subprocess
import tempfile
import unittest

import dbf
import dbfread

CLI = os.environ.get("QVX_CLI", "qvexport")

LONG = "Ωμέγα Привет 日本語 «ü» " * 14 + "END"  # over 300 characters
ROWS = [
    (1, 'quote " and \' ; , \t tab\r\nline', "Żółć € 😀", 0.1, "2024-02-29",
     "2024-02-29 13:45:10", 1, b"\x00\x01\x1a\xff PNG\r\n"),
    (2, LONG, "Привет, мир", 1e-7, "1900-03-01", "1970-01-01 00:00:00", 0, bytes(range(256))),
    (3, "<b>&amp;</b> '); DROP TABLE t; --", "日本語テキスト", 123456789.123456, "2000-01-01",
     "2000-01-01 23:59:59", 1, b"abc"),
    (4, None, None, None, None, None, None, None),
    (5, "Ωμέγα", "x", -2.5e15, "9999-12-31", "2038-01-19 03:14:07", 0, b""),
    (6, "e", "y", 0.1 + 0.2, "1999-12-31", None, None, None),
]
SHORT = [("Ωμέγα", "日本語"), ("a;b\"c", None), (None, "x"), ("", "Привет")]
COLUMNS = ["id", "note", "name", "amount", "born", "stamp", "ok", "pic"]

# The settings a .dbf and a .sav are written with.
DBF_SETTINGS = ["CharacterSet=csUTF8", "BLOBEncoding=beEncode64"]
SAV_SETTINGS = ["CharacterSet=csUTF8"]


def run(*args):
    p = subprocess.run([CLI, *args], capture_output=True)
    if p.returncode != 0:
        raise AssertionError(f"qvexport {args} failed ({p.returncode}): {p.stderr.decode()}")
    return p


def date(iso):
    return datetime.date.fromisoformat(iso[:10]) if iso else None


class DbfAndSpss(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.db = os.path.join(self.dir.name, "shop.db")
        con = sqlite3.connect(self.db)
        con.execute("CREATE TABLE t (id INTEGER, note TEXT, name VARCHAR(40), amount REAL, "
                    "born DATE, stamp DATETIME, ok BOOLEAN, pic BLOB)")
        con.executemany("INSERT INTO t VALUES (?,?,?,?,?,?,?,?)", ROWS)
        # Short texts of unknown width: a field as wide as the longest in bytes.
        con.execute("CREATE TABLE s (tag TEXT, misc)")
        con.executemany("INSERT INTO s VALUES (?,?)", SHORT)
        con.commit()
        con.close()

    def tearDown(self):
        self.dir.cleanup()

    def export(self, name, settings, table="t"):
        out = os.path.join(self.dir.name, name)
        args = ["--db", self.db, "--table", table, "--output", out, "--quiet"]
        for s in settings:
            args += ["--set", s]
        return out, run(*args)

    def check_dbf_row(self, got, src):
        text = lambda v: (v or "").rstrip(" ")
        self.assertEqual(got[0], src[0])
        self.assertEqual(text(got[1]), src[1] or "")
        self.assertEqual(text(got[2]), src[2] or "")
        self.assertEqual(got[3], src[3])
        self.assertEqual(got[4], date(src[4]))
        self.assertEqual(got[5], date(src[5]))  # a date field holds the day
        self.assertEqual(got[6], None if src[6] is None else bool(src[6]))
        self.assertEqual(base64.b64decode(text(got[7])), src[7] or b"")

    def test_dbf_read_whole_by_dbfread_and_python_dbf(self):
        for version in ["dBase3", "FoxPro"]:
            with self.subTest(version):
                f, p = self.export(version + ".dbf", DBF_SETTINGS + ["DBFVersion=" + version])
                # The times of day a date field cannot hold are reported as cut.
                self.assertRegex(p.stderr.decode(), r"\b3 values were")
                with open(f, "rb") as h:
                    self.assertEqual(h.read(32)[29], 0xF0)  # UTF-8 driver id
                # dbfread knows no driver id for UTF-8: it is told the encoding.
                rows = [list(r.values()) for r in dbfread.DBF(f, encoding="utf-8")]
                self.assertEqual(len(rows), len(ROWS))
                for got, src in zip(rows, ROWS):
                    self.check_dbf_row(got, src)
                t = dbf.Table(f)
                t.open()
                try:
                    self.assertTrue(t.codepage.name.startswith("utf8"), t.codepage)
                    rows = [[r[i] for i in range(len(t.field_names))] for r in t]
                finally:
                    t.close()
                for got, src in zip(rows, ROWS):
                    self.check_dbf_row(got, src)

    def test_short_texts_of_unknown_width(self):
        f, _ = self.export("s.dbf", DBF_SETTINGS, "s")
        t = dbfread.DBF(f, encoding="utf-8")
        widths = [max(len((r[i] or "").encode()) for r in SHORT) for i in range(2)]
        self.assertEqual([(x.type, x.length) for x in t.fields], [("C", w) for w in widths])
        self.assertEqual([[v or "" for v in r.values()] for r in t],
                         [[v or "" for v in r] for r in SHORT])
        f, _ = self.export("s.sav", SAV_SETTINGS, "s")
        target = os.path.join(self.dir.name, "s.csv")
        subprocess.run(["pspp-convert", f, target], check=True, capture_output=True)
        with open(target, encoding="utf-8", newline="") as h:
            self.assertEqual(list(csv.reader(h))[1:], [[v or "" for v in r] for r in SHORT])
        sps = os.path.join(self.dir.name, "s.sps")
        with open(sps, "w") as h:
            h.write(f"GET FILE='{f}'.\nDISPLAY DICTIONARY.\n")
        out = subprocess.run(["pspp", "-O", "format=csv", sps], capture_output=True).stdout
        self.assertIn(f",A{widths[0]},A{widths[0]}".encode(), out)
        self.assertNotIn(b"arning", out)

    def test_sav_read_whole_by_pspp_and_readstat(self):
        f, _ = self.export("t.sav", SAV_SETTINGS)
        sps = os.path.join(self.dir.name, "l.sps")
        with open(sps, "w") as h:
            h.write(f"GET FILE='{f}'.\nDISPLAY DICTIONARY.\nLIST.\n")
        p = subprocess.run(["pspp", "-O", "format=csv", sps], capture_output=True)
        out = p.stdout.decode("utf-8")
        self.assertEqual(p.returncode, 0, out + p.stderr.decode())
        self.assertNotIn("warning", out.lower())
        self.assertNotIn("error", out.lower())
        self.assertIn("\nok,0,False\n,1,True\n", out)

        def read(cmd, name):
            target = os.path.join(self.dir.name, name)
            r = subprocess.run([*cmd, f, target], capture_output=True)
            self.assertEqual(r.returncode, 0, r.stderr.decode())
            with open(target, encoding="utf-8", newline="") as h:
                return list(csv.reader(h))

        start = datetime.date(1582, 10, 14)

        def secs(iso, with_time):
            if not iso:
                return None
            d = datetime.datetime.fromisoformat(iso)
            s = (d.date() - start).days * 86400.0
            return s + (d.hour * 3600 + d.minute * 60 + d.second if with_time else 0)

        num = lambda v: float(v) if v.strip() not in ("", ".") else None
        for reader in (["readstat"], ["pspp-convert"]):
            with self.subTest(reader[0]):
                rows = read(reader, reader[0] + ".csv")
                self.assertEqual([c.lower() for c in rows[0]], COLUMNS)
                self.assertEqual(len(rows), len(ROWS) + 1)
                for got, src in zip(rows[1:], ROWS):
                    self.assertEqual(num(got[0]), src[0])
                    note = src[1] or ""
                    if reader[0] == "pspp-convert":  # its CSV ends lines with LF
                        note = note.replace("\r\n", "\n")
                    self.assertEqual(got[1], note)
                    self.assertEqual(got[2], src[2] or "")
                    if reader[0] == "readstat" and src[3] is not None:
                        # readstat prints six decimals; pspp-convert every digit.
                        self.assertAlmostEqual(num(got[3]), src[3], delta=abs(src[3]) * 1e-6)
                    else:
                        self.assertEqual(num(got[3]), src[3])
                    if reader[0] == "readstat":  # dates as the seconds stored
                        self.assertEqual(num(got[4]), secs(src[4], False))
                        self.assertEqual(num(got[5]), secs(src[5], True))
                    self.assertEqual(num(got[6]), src[6])
                    self.assertEqual(base64.b64decode(got[7].strip()), src[7] or b"")


if __name__ == "__main__":
    unittest.main()
