"""The command line over an ODBC connection (SQLite ODBC driver) and a
PostgreSQL server started for the test: the rows equal those of the same
table read from SQLite directly."""
import csv
import io
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

import pg_cluster

CLI = os.environ.get("QVX_CLI", "qvexport")
ODBC_DRIVER = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"

ROWS = [(1, "plain", 1.5), (2, "quote ' \" ; , tab\there", -2.25), (3, "Привет 日本", None),
        (4, None, 1000000.0)]


def export(db, out, *extra):
    p = subprocess.run([CLI, "--db", db, "--table", "t", "--format", "Text", "--output", out,
                        "--quiet", "--set", "CharacterSet=csUTF8", "--set", "Separator=,",
                        "--set", 'TextQualifier="', "--set", "AddTitle=true", *extra],
                       capture_output=True)
    if p.returncode != 0:
        raise AssertionError(p.stderr.decode())
    with open(out, encoding="utf-8-sig", newline="") as f:
        return list(csv.reader(f))


def expected():
    def num(v):
        return "" if v is None else ("%.15g" % v)
    return [["id", "name", "amount"]] + [[str(a), b or "", num(c)] for a, b, c in ROWS]


class Servers(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        # Cleanups run last first: a server started later stops before this.
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def test_odbc(self):
        self.assertTrue(os.path.exists(ODBC_DRIVER), "libsqliteodbc is not installed")
        db = os.path.join(self.dir, "t.db")
        con = sqlite3.connect(db)
        con.execute("CREATE TABLE t (id INTEGER, name VARCHAR(40), amount REAL)")
        con.executemany("INSERT INTO t VALUES (?,?,?)", ROWS)
        con.commit()
        con.close()
        got = export("odbc:DRIVER=%s;Database=%s" % (ODBC_DRIVER, db), os.path.join(self.dir, "o.csv"))
        self.assertEqual(got, expected())
        # The password of a connection URL is never shown.
        p = subprocess.run([CLI, "--db", "postgresql://u:secret-pw@127.0.0.1:1/none", "--table", "t",
                            "--output", os.path.join(self.dir, "x.csv")], capture_output=True)
        self.assertEqual(p.returncode, 1)
        self.assertNotIn(b"secret-pw", p.stderr)

    def start_postgresql(self):
        return pg_cluster.start(self, self.dir)

    def test_postgresql(self):
        psql = self.start_postgresql()
        sql = "CREATE TABLE t (id integer, name varchar(40), amount double precision);"
        for a, b, c in ROWS:
            q = lambda v: "NULL" if v is None else ("'" + str(v).replace("'", "''") + "'")
            sql += "INSERT INTO t VALUES (%d, %s, %s);" % (a, q(b), "NULL" if c is None else repr(c))
        subprocess.run(psql + ["-c", sql], check=True, capture_output=True)
        got = export("postgresql://postgres@localhost/postgres?host=" + self.dir,
                     os.path.join(self.dir, "p.csv"))
        self.assertEqual(got, expected())

    def test_sql_script_runs_in_postgresql(self):
        """The SQL script of a SQLite table, in the PostgreSQL dialect, runs
        into an empty database with psql and every value reads back."""
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        import test_cli_sql_json_ldif as s
        psql = self.start_postgresql()
        db = os.path.join(self.dir, "shop.db")
        s.make_db(db)
        f = s.export(db, os.path.join(self.dir, "o.sql"), s.SQL)
        os.chmod(self.dir, 0o755)
        p = subprocess.run(psql + ["-f", f], capture_output=True)
        self.assertEqual(p.returncode, 0, p.stderr.decode())
        self.assertNotIn(b"WARNING", p.stderr)
        p = subprocess.run(psql + ["-At", "-c", "SELECT json_agg(o ORDER BY id) FROM orders o"],
                           capture_output=True, check=True)
        rows = json.loads(p.stdout.decode())
        self.assertEqual(len(rows), len(s.ROWS))
        for got, src in zip(rows, s.ROWS):
            with self.subTest(id=src[0]):
                self.assertEqual(got["id"], src[0])
                self.assertEqual(got["note"], src[1])
                self.assertEqual(got["name"], src[2])
                self.assertEqual(got["amount"], src[3])
                self.assertEqual(got["day"], src[4])
                self.assertEqual(got["at"], None if src[5] is None else src[5].replace(" ", "T"))
                self.assertEqual(got["paid"], None if src[6] is None else bool(src[6]))
                self.assertEqual(got["data"], None if src[7] is None else "\\x" + src[7].hex())


    def test_plain_command_script_runs_in_postgresql(self):
        """`qvexport --output orders.sql` with no other option: psql creates
        the table and reads every value back, bytes included."""
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        import test_plain_command as plain
        psql = self.start_postgresql()
        db = os.path.join(self.dir, "plain.db")
        plain.make_db(db)
        out = os.path.join(self.dir, "orders.sql")
        subprocess.run([CLI, "--db", db, "--table", "orders", "--output", out, "--quiet"],
                       check=True)
        os.chmod(self.dir, 0o755)
        p = subprocess.run(psql + ["-f", out], capture_output=True)
        self.assertEqual(p.returncode, 0, p.stderr.decode())
        self.assertNotIn(b"WARNING", p.stderr)
        p = subprocess.run(psql + ["-At", "-c", "SELECT json_agg(o ORDER BY id) FROM orders o"],
                           capture_output=True, check=True)
        rows = json.loads(p.stdout.decode())
        self.assertEqual(len(rows), len(plain.ROWS))
        for got, src in zip(rows, plain.source_rows()):
            with self.subTest(id=src["id"]):
                self.assertEqual(got["note"], src["note"])
                self.assertEqual(got["code"], src["code"])
                self.assertEqual(got["amount"], src["amount"])
                self.assertEqual(got["day"], src["day"])
                self.assertEqual(got["stamp"],
                                 None if src["stamp"] is None else src["stamp"].replace(" ", "T"))
                self.assertEqual(got["paid"], None if src["paid"] is None else bool(src["paid"]))
                self.assertEqual(got["data"], None if src["data"] is None
                                 else "\\x" + src["data"].hex())


if __name__ == "__main__":
    unittest.main()
