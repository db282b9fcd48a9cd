"""qvexport --to-db into SQLite (directly and through the SQLite ODBC
driver) and into a PostgreSQL server started for the test (through Qt's
driver and through the PostgreSQL ODBC driver), read back with the target's
own client; and --all-tables, one file per table inside the folder."""
import csv
import json
import os
import shutil
import sqlite3
import subprocess
import tempfile
import unittest

import pg_cluster

CLI = os.environ.get("QVX_CLI", "qvexport")
ODBC_DIR = "/usr/lib/x86_64-linux-gnu/odbc/"
SQLITE_ODBC = ODBC_DIR + "libsqlite3odbc.so"
PG_ODBC = ODBC_DIR + "psqlodbcw.so"

HOSTILE_TABLE = 'x"; DROP TABLE keep; --'
ROWS = [
    (1, "plain", 1.5, "2024-02-29", b"\x00\xff"),
    (2, "it's", -2.25, "1999-12-31", b"'"),
    (3, '"); DROP TABLE keep; --', 0.0, None, None),
    (4, "'); DELETE FROM t; --", 1e300, "2000-01-01", b"\\x41"),
    (5, "back\\slash {brace} ;semi", None, None, b""),
    (6, "Привет 日本 😀", 3.0, None, None),
    (7, "line\nbreak\ttab\r", 4.5, None, None),
    (8, None, None, None, None),
]


def make_source(path):
    con = sqlite3.connect(path)
    con.execute("CREATE TABLE t (id INTEGER, name TEXT, amount REAL, day DATE, data BLOB)")
    con.executemany("INSERT INTO t VALUES (?,?,?,?,?)", ROWS)
    con.commit()
    con.close()


def sqlite_exec(path, *sql):
    """Runs statements on the SQLite file PATH; returns the rows of the last."""
    con = sqlite3.connect(path)
    try:
        rows = []
        for statement in sql:
            rows = con.execute(statement).fetchall()
        con.commit()
        return rows
    finally:
        con.close()


def run(*args):
    p = subprocess.run([CLI, *args], capture_output=True)
    return p.returncode, p.stderr.decode(errors="replace")


def expected_rows():
    # Empty texts and bytes are stored as Null.
    return [(i, n if n else None, a, d, (bytes(b) if b else None)) for i, n, a, d, b in ROWS]


class Targets(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.src = os.path.join(self.dir, "src.db")
        make_source(self.src)

    def read_sqlite(self, path, table):
        con = sqlite3.connect(path)
        q = '"' + table.replace('"', '""') + '"'
        rows = con.execute("SELECT id, name, amount, day, data FROM %s ORDER BY id" % q).fetchall()
        tables = {r[0] for r in con.execute("SELECT name FROM sqlite_master WHERE type='table'")}
        con.close()
        return rows, tables

    def prepare_target(self, path):
        sqlite_exec(path, "CREATE TABLE keep (k INTEGER)", "INSERT INTO keep VALUES (42)")

    def test_sqlite_directly_and_through_odbc(self):
        for via_odbc in (False, True):
            with self.subTest(odbc=via_odbc):
                if via_odbc and not os.path.exists(SQLITE_ODBC):
                    self.fail("libsqliteodbc is not installed")
                out = os.path.join(self.dir, "out%d.db" % via_odbc)
                self.prepare_target(out)
                dest = "odbc:DRIVER=%s;Database=%s" % (SQLITE_ODBC, out) if via_odbc else out
                rc, err = run("--db", self.src, "--table", "t", "--to-db", dest,
                              "--target-table", HOSTILE_TABLE, "--quiet")
                self.assertEqual(rc, 0, err)
                rows, tables = self.read_sqlite(out, HOSTILE_TABLE)
                self.assertIn("keep", tables)
                self.assertEqual(rows, expected_rows())
                # A second run appends to the table it finds.
                rc, err = run("--db", self.src, "--table", "t", "--to-db", dest,
                              "--target-table", HOSTILE_TABLE, "--quiet")
                self.assertEqual(rc, 0, err)
                self.assertEqual(len(self.read_sqlite(out, HOSTILE_TABLE)[0]), 2 * len(ROWS))

    def test_existing_table_in_another_column_order(self):
        out = os.path.join(self.dir, "order.db")
        sqlite_exec(out, "CREATE TABLE t (data BLOB, day DATE, amount REAL, name TEXT, id INTEGER)")
        rc, err = run("--db", self.src, "--table", "t", "--to-db", out, "--quiet")
        self.assertEqual(rc, 0, err)
        self.assertEqual(self.read_sqlite(out, "t")[0], expected_rows())

    def test_failures_exit_1_and_change_nothing(self):
        # Not a database: the open error, and the file stays as it was.
        bad = os.path.join(self.dir, "bad.db")
        with open(bad, "wb") as f:
            f.write(b"x" * 4096)
        rc, err = run("--db", self.src, "--table", "t", "--to-db", bad, "--quiet")
        self.assertEqual(rc, 1)
        self.assertIn("Cannot open", err)
        with open(bad, "rb") as f:
            self.assertEqual(f.read(), b"x" * 4096)
        # A column the table lacks: nothing inserted.
        out = os.path.join(self.dir, "lacks.db")
        sqlite_exec(out, "CREATE TABLE t (id INTEGER, name TEXT)")
        rc, err = run("--db", self.src, "--table", "t", "--to-db", out, "--quiet")
        self.assertEqual(rc, 1)
        self.assertIn("amount", err)
        self.assertEqual(sqlite_exec(out, "SELECT count(*) FROM t"), [(0,)])
        # The password of an ODBC string is never shown.
        rc, err = run("--db", self.src, "--table", "t", "--to-db",
                      "odbc:DRIVER=/nonexistent/driver.so;UID=u;PWD={pw-4711;x}", "--quiet")
        self.assertEqual(rc, 1)
        self.assertNotIn("pw-4711", err)

    def test_usage(self):
        for args in (["--db", self.src, "--table", "t", "--to-db", "x.db", "--output", "y.csv"],
                     ["--db", self.src, "--all-tables", "--format", "csv"],
                     ["--db", self.src, "--all-tables", "--output-dir", self.dir],
                     ["--db", self.src, "--table", "t", "--target-table", "u", "--output", "y.csv"]):
            with self.subTest(args=args):
                self.assertEqual(run(*args)[0], 2)

    def test_all_tables(self):
        db = os.path.join(self.dir, "multi.db")
        con = sqlite3.connect(db)
        names = ["orders", "../../escape", "..", "-rf", "a/b\\c", "ORD/ERS", "ord_ers"]
        for i, n in enumerate(names):
            q = '"' + n.replace('"', '""') + '"'
            con.execute("CREATE TABLE %s (id INTEGER, txt TEXT)" % q)
            con.execute("INSERT INTO %s VALUES (?, ?)" % q, (i, "row of " + n))
        con.execute("CREATE TABLE other_table (z INTEGER)")
        con.commit()
        con.close()
        out = os.path.join(self.dir, "files")
        rc, err = run("--db", db, "--all-tables", "--output-dir", out, "--format", "csv",
                      "--tables-like", "*", "--quiet")
        self.assertEqual(rc, 0, err)
        files = sorted(os.listdir(out))
        self.assertEqual(len(files), len(names) + 1, files)
        for f in files:
            self.assertTrue(f.endswith(".csv") and not f.startswith(("-", ".")), f)
        # Nothing outside the folder.
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(["files", "multi.db", "src.db"]))
        seen = set()
        for f in files:
            with open(os.path.join(out, f), encoding="utf-8", newline="") as h:
                rows = list(csv.reader(h))
            if rows[0] == ["z"]:
                continue
            self.assertEqual(rows[0], ["id", "txt"])
            seen.add(rows[1][1][len("row of "):])
        self.assertEqual(seen, set(names))
        # The mask.
        out2 = os.path.join(self.dir, "masked")
        rc, err = run("--db", db, "--all-tables", "--output-dir", out2, "--format", "Text",
                      "--tables-like", "ORD*", "--quiet")
        self.assertEqual(rc, 0, err)
        self.assertEqual(len(os.listdir(out2)), 3)

    def test_postgresql(self):
        psql = pg_cluster.start(self, self.dir)
        subprocess.run(psql + ["-c", "CREATE TABLE keep (k integer)"], check=True,
                       capture_output=True)
        targets = {"qt": "postgresql://postgres@localhost/postgres?host=" + self.dir}
        if os.path.exists(PG_ODBC):
            targets["odbc"] = ("odbc:DRIVER=%s;Servername=%s;Port=5432;Database=postgres;"
                               "UID=postgres" % (PG_ODBC, self.dir))
        else:
            self.fail("odbc-postgresql is not installed")
        for how, dest in targets.items():
            with self.subTest(via=how):
                table = HOSTILE_TABLE + " " + how
                rc, err = run("--db", self.src, "--table", "t", "--to-db", dest,
                              "--target-table", table, "--quiet")
                self.assertEqual(rc, 0, err)
                q = '"' + table.replace('"', '""') + '"'
                p = subprocess.run(psql + ["-At", "-c",
                                           "SELECT json_agg(json_build_object('id', id, 'name', "
                                           "name, 'amount', amount, 'day', day, 'data', "
                                           "encode(data, 'hex')) ORDER BY id) FROM %s" % q],
                                   capture_output=True, check=True)
                got = json.loads(p.stdout.decode())
                want = [{"id": i, "name": n, "amount": a, "day": d,
                         "data": None if b is None else b.hex()} for i, n, a, d, b in expected_rows()]
                self.assertEqual(got, want)
                p = subprocess.run(psql + ["-At", "-c", "SELECT count(*) FROM keep"],
                                   capture_output=True, check=True)
                self.assertEqual(p.stdout.strip(), b"0")


if __name__ == "__main__":
    unittest.main()
