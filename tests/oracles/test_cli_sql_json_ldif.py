"""SQL, JSON and LDIF files of the command line, written with the settings of
everyday use, read back by sqlite3, Python's json, pandas and python-ldap and
compared value by value with the source table."""
import base64
import json
import os
import sqlite3
import subprocess
import tempfile
import unittest

CLI = os.environ.get("QVX_CLI", "qvexport")

LONG = "Ωμέγα " + "x" * 320
ALL_BYTES = bytes(range(256))
# id INTEGER, note TEXT, name VARCHAR(40), amount REAL, day DATE, at DATETIME,
# paid BOOLEAN, data BLOB
ROWS = [
    (1, 'it\'s "quoted"', "plain", 1.5, "2024-01-15", "2024-01-15 13:45:30", 1, ALL_BYTES),
    (2, "'); DROP TABLE x; --", "back\\slash {}", -0.25, "1999-12-31", "1999-12-31 23:59:59", 0,
     b"\x00'\\"),
    (3, "line1\r\nline2\nline3", "Żółć Ωμέγα Привет 日本語 😀", 0.1 + 0.2, "1970-01-01",
     "1970-01-01 00:00:00", 1, None),
    (4, None, None, None, None, None, None, None),
    (5, LONG, "<b>&amp;</b>, ;tab\there", 1e20, "2030-06-15", "2030-06-15 08:00:00", 0, b""),
    (6, "", " leading space", 42.0, "1900-03-01", "1900-03-01 12:00:00", 1, b"x"),
]
COLS = ["id", "note", "name", "amount", "day", "at", "paid", "data"]

COMMON = ["CharacterSet=csUTF8", "ByteOrderMark=false", "DataFormats.DateOrder=doYMD",
          "DataFormats.DateSeparator=-", "DataFormats.TimeSeparator=:",
          "DataFormats.FourDigitYear=true", "DataFormats.LeadingZerosInDate=true",
          "DataFormats.DecimalSeparator=."]
SQL = ["SQLDialect=sdPostgreSQL", "AddCreateTable=true", "BeginTerm=BEGIN;", "SQLQuote='"]
JSON = ["ISODateTimes=true", "Options=soShowMessage,soWaitCursor,soDisableControls,soColLines,"
        "soRowLines,soAutoCloseStatistic,soExportBlankValues"]
LDIF = ["ISODateTimes=true"]


def make_db(path):
    con = sqlite3.connect(path)
    con.execute("CREATE TABLE orders (id INTEGER, note TEXT, name VARCHAR(40), amount REAL, "
                "day DATE, at DATETIME, paid BOOLEAN, data BLOB)")
    con.executemany("INSERT INTO orders VALUES (?,?,?,?,?,?,?,?)", ROWS)
    con.commit()
    con.close()


def export(db, out, sets):
    args = [CLI, "--db", db, "--table", "orders", "--output", out, "--quiet"]
    for s in COMMON + sets:
        args += ["--set", s]
    p = subprocess.run(args, capture_output=True)
    if p.returncode != 0:
        raise AssertionError("qvexport failed: " + p.stderr.decode())
    return out


def sqlite_rows(script):
    """Runs the script as a user would and reads the table back."""
    p = subprocess.run(["sqlite3", "-bail", ":memory:", ".read " + script, ".mode json",
                        "SELECT id, note, name, quote(amount) AS amount, day, at, paid, "
                        "hex(data) AS data, typeof(data) AS dt FROM orders ORDER BY id"],
                       capture_output=True)
    if p.returncode != 0:
        raise AssertionError("sqlite3 rejected the script: " + p.stderr.decode())
    return json.loads(p.stdout.decode() or "[]")


class SqlScript(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.db = os.path.join(self.dir.name, "shop.db")
        make_db(self.db)

    def tearDown(self):
        self.dir.cleanup()

    def check(self, rows, exact_bytes):
        self.assertEqual(len(rows), len(ROWS))
        for got, src in zip(rows, ROWS):
            with self.subTest(id=src[0]):
                self.assertEqual(got["id"], src[0])
                self.assertEqual(got["note"], src[1])
                self.assertEqual(got["name"], src[2])
                self.assertEqual(got["amount"], "NULL" if src[3] is None else got["amount"])
                if src[3] is not None:
                    self.assertEqual(float(got["amount"]), src[3])
                self.assertEqual(got["day"], src[4])
                self.assertEqual(got["at"], src[5])
                self.assertEqual(got["paid"], src[6])
                if src[7] is None:
                    self.assertEqual(got["dt"], "null")
                elif exact_bytes:
                    self.assertEqual(got["dt"], "blob")
                    self.assertEqual(bytes.fromhex(got["data"]), src[7])
                else:
                    # The PostgreSQL literal, kept by SQLite as its text.
                    self.assertEqual(bytes.fromhex(got["data"]), b"\\x" + src[7].hex().encode())

    def test_postgresql_dialect_runs_in_sqlite(self):
        f = export(self.db, os.path.join(self.dir.name, "o.sql"), SQL)
        with open(f, "rb") as h:
            script = h.read()
        self.assertFalse(script.startswith(b"\xef\xbb\xbf"))
        self.assertIn(b"CREATE TABLE orders (", script)
        self.assertEqual(script.count(b"BEGIN;"), 1)
        self.assertEqual(script.count(b"COMMIT;"), 1)
        self.check(sqlite_rows(f), exact_bytes=False)

    def test_sqlite_dialect_keeps_bytes(self):
        f = export(self.db, os.path.join(self.dir.name, "s.sql"),
                   SQL + ["SQLDialect=sdSQLite", "MultiRowInsert=true", "BatchRecCount=4"])
        self.check(sqlite_rows(f), exact_bytes=True)


class JsonFile(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.db = os.path.join(self.dir.name, "shop.db")
        make_db(self.db)
        self.file = export(self.db, os.path.join(self.dir.name, "o.json"), JSON)

    def tearDown(self):
        self.dir.cleanup()

    def expected(self, src):
        def b64(v):
            return None if v is None else base64.b64encode(v).decode()
        at = None if src[5] is None else src[5].replace(" ", "T")
        paid = None if src[6] is None else bool(src[6])
        return {"id": src[0], "note": src[1], "name": src[2], "amount": src[3], "day": src[4],
                "at": at, "paid": paid, "data": b64(src[7])}

    def test_json_load_gives_typed_values(self):
        with open(self.file, "rb") as h:
            raw = h.read()
        self.assertFalse(raw.startswith(b"\xef\xbb\xbf"))
        rows = json.loads(raw.decode("utf-8"))
        self.assertEqual(len(rows), len(ROWS))
        for got, src in zip(rows, ROWS):
            with self.subTest(id=src[0]):
                want = self.expected(src)
                self.assertEqual(sorted(got), sorted(COLS))
                for k in COLS:
                    self.assertEqual(got[k], want[k], k)
                    if isinstance(want[k], float):
                        self.assertIn(type(got[k]), (int, float), k)
                    elif want[k] is not None:
                        self.assertIs(type(got[k]), type(want[k]), k)

    def test_pandas_reads_every_value(self):
        try:
            import pandas as pd
        except ImportError:
            self.skipTest("python3-pandas is not installed")
        df = pd.read_json(self.file, convert_dates=False)
        self.assertEqual(list(df.columns), COLS)
        self.assertEqual(str(df["amount"].dtype), "float64")
        for i, src in enumerate(ROWS):
            want = self.expected(src)
            with self.subTest(id=src[0]):
                for k in COLS:
                    v = df[k][i]
                    if want[k] is None:
                        self.assertTrue(pd.isna(v), k)
                    else:
                        self.assertEqual(v, want[k], k)
        dates = pd.to_datetime(df["at"])
        self.assertEqual(str(dates[0]), "2024-01-15 13:45:30")


class LdifFile(unittest.TestCase):
    def test_python_ldap_reads_every_value(self):
        try:
            import ldif
        except ImportError:
            self.skipTest("python3-ldap is not installed")
        with tempfile.TemporaryDirectory() as d:
            db = os.path.join(d, "shop.db")
            make_db(db)
            f = export(db, os.path.join(d, "o.ldif"), LDIF + ["AddTitle=true"])
            with open(f, "rb") as h:
                p = ldif.LDIFRecordList(h, process_url_schemes=[])
                p.parse()
        entries = p.all_records
        self.assertEqual(len(entries), len(ROWS), "one entry per record, none for a title")
        for (dn, e), src in zip(entries, ROWS):
            with self.subTest(id=src[0]):
                self.assertEqual(dn, "id=%d" % src[0])
                self.assertEqual(e["objectclass"], [b"top", b"organization"])
                want = {
                    "note": src[1], "name": src[2],
                    "amount": None if src[3] is None else src[3],
                    "day": src[4], "at": None if src[5] is None else src[5].replace(" ", "T"),
                    "data": src[7],
                }
                for k, v in want.items():
                    if v is None or v == "" or v == b"":
                        self.assertNotIn(k, e)
                    elif k == "amount":
                        # A text attribute: the run's number text, 15 digits.
                        self.assertEqual(float(e[k][0]), float("%.15g" % v))
                    elif isinstance(v, bytes):
                        self.assertEqual(e[k], [v])
                    else:
                        self.assertEqual(e[k], [v.encode("utf-8")], k)


if __name__ == "__main__":
    unittest.main()
