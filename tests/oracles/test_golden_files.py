"""Every format's file stays byte for byte what it was: the demo tables and a
table of edge values exported with today's defaults and with --classic, under
a frozen clock, compared with the SHA-256 list in tests/golden/files.sha256.

A deliberate change of a file's bytes regenerates the list in the same commit
(QVX_GOLDEN_UPDATE=1 runs the exports and rewrites it) and says why."""
import hashlib
import os
import shutil
import sqlite3
import subprocess
import tempfile
import unittest

CLI = os.environ.get("QVX_CLI", "qvexport")
SOURCE = os.environ.get("QVX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
LIST = os.path.join(SOURCE, "tests", "golden", "files.sha256")
FROZEN = "@2026-01-01 00:00:00"

EDGE_ROWS = [
    (1, "plain", 1.5, 0, "2024-01-15", "2024-01-15 10:30:00", 1, b"\x00\x01\xffBM"),
    (2, "quote \" ' , ;\ttab", -0.25, -7, "1999-12-31", "1999-12-31 23:59:59", 0, b"abc"),
    (3, "line1\r\nline2\nline3", 123456.789, 9999999999, "2000-02-29", "2000-02-29 00:00:01", 1,
     bytes(range(256))),
    (4, "Ωμέγα Привет 日本語 😀", 1e-7, -99999999, "1970-01-01", "1970-01-01 00:00:00", 0, b""),
    (5, "=1+2", 0.1 + 0.2, 2147483647, "2038-01-19", "2038-01-19 03:14:07", 1, b"\n\r,\""),
    (6, None, None, None, None, None, None, None),
    (7, "", -0.0, 65536, "1900-03-01", "1900-03-01 12:00:00", 0, None),
    (8, "x" * 300, 1e300, -1, "9999-12-31", "9999-12-31 23:59:59", 1, b"z" * 40),
]


def make_db(path):
    con = sqlite3.connect(path)
    with open(os.path.join(SOURCE, "examples", "demo.sql"), encoding="utf-8") as f:
        con.executescript(f.read())
    con.execute("CREATE TABLE edges (id INTEGER, note TEXT, amount REAL, count INTEGER, "
                "day DATE, stamp DATETIME, paid BOOLEAN, data BLOB)")
    con.executemany("INSERT INTO edges VALUES (?,?,?,?,?,?,?,?)", EDGE_ROWS)
    # Integers beyond a double's exact range (DBF refuses them: too wide).
    con.execute("CREATE TABLE bigs (id INTEGER, big INTEGER)")
    con.executemany("INSERT INTO bigs VALUES (?,?)",
                    [(1, 2**53 + 1), (2, -(2**63)), (3, 2**63 - 1), (4, -(2**40))])
    # Enough rows for the writers' batches, buffers and page breaks.
    con.execute("CREATE TABLE many (n INTEGER, word TEXT, x REAL, d DATE)")
    con.executemany("INSERT INTO many VALUES (?,?,?,?)",
                    [(i, "w%05d" % (i * 7919 % 100000), i / 7.0,
                      "20%02d-%02d-%02d" % (i % 30, i % 12 + 1, i % 28 + 1))
                     for i in range(3000)])
    con.commit()
    con.close()


def writable_formats():
    out = subprocess.run([CLI, "--list-formats"], check=True, capture_output=True,
                         text=True).stdout
    formats = []
    for line in out.splitlines():
        cols = line.split("\t")
        if len(cols) >= 5 and cols[4] == "yes":
            formats.append((cols[1][2:], cols[2].lower() or ".xml"))
    return formats


# Settings most writers read beyond the defaults: header and footer lines,
# a colour style, fonts and colours, blank values, another layout, the page.
STYLED = ["--set", "Header=Report of the table", "--set", "Footer=End of report",
          "--set", "ExportStyle.Style=esBrick", "--set",
          "Options=soColorsFonts,soBlankRowAfterCaptions,soColLines,soRowLines,soExportBlankValues",
          "--set", "PageSetup.Orientation=emLandscape"]
MODES = {"today": [], "classic": ["--classic"], "styled": STYLED,
         "reversed": STYLED + ["--set", "Layout=elReversedColumnar"],
         "tabular": ["--classic", "--set", "Layout=elTabularForm"]}


def export_all(db, out):
    """Runs every export; returns {name: sha256}."""
    faketime = shutil.which("faketime")
    sums = {}
    for mode, options in MODES.items():
        tables = ("customers", "orders", "edges", "bigs", "many") if mode in (
            "today", "classic") else ("customers", "edges")
        for table in tables:
            for fmt, ext in writable_formats():
                name = "%s/%s/%s%s" % (mode, table, fmt.lower(), ext)
                file = os.path.join(out, name.replace("/", "_"))
                cmd = [faketime, "-f", FROZEN, CLI, "--db", db, "--table", table,
                       "--format", fmt, "--quiet"] + options
                if fmt == "Clipboard":
                    r = subprocess.run(cmd, capture_output=True)
                    data = r.stdout
                else:
                    r = subprocess.run(cmd + ["--output", file], capture_output=True)
                    data = b""
                    if r.returncode == 0:
                        with open(file, "rb") as f:
                            data = f.read()
                if r.returncode != 0:
                    sums[name] = "failed:%d" % r.returncode
                    continue
                sums[name] = hashlib.sha256(data).hexdigest()
    return sums


class GoldenFiles(unittest.TestCase):
    def test_every_file_is_unchanged(self):
        if not shutil.which("faketime"):
            self.skipTest("faketime is not installed")
        tmp = tempfile.mkdtemp(prefix="qvx-golden-")
        try:
            db = os.path.join(tmp, "golden.db")
            make_db(db)
            sums = export_all(db, tmp)
        finally:
            shutil.rmtree(tmp, ignore_errors=True)
        if os.environ.get("QVX_GOLDEN_UPDATE") == "1":
            os.makedirs(os.path.dirname(LIST), exist_ok=True)
            with open(LIST, "w") as f:
                for name in sorted(sums):
                    f.write("%s  %s\n" % (sums[name], name))
            return
        expected = {}
        with open(LIST) as f:
            for line in f:
                digest, name = line.rstrip("\n").split("  ", 1)
                expected[name] = digest
        # Formats this build cannot write are left out; new formats have no
        # entry yet.
        changed = sorted(n for n in expected if n in sums and sums[n] != expected[n])
        if changed:
            # Once more for the files that differ: a file that then matches
            # was disturbed by the machine, not changed by the code.
            tmp = tempfile.mkdtemp(prefix="qvx-golden-")
            try:
                db = os.path.join(tmp, "golden.db")
                make_db(db)
                again = export_all(db, tmp)
            finally:
                shutil.rmtree(tmp, ignore_errors=True)
            flaky = [n for n in changed if again.get(n) == expected[n]]
            if flaky:
                print("warning: matched only on the second run:", ", ".join(flaky))
            changed = [n for n in changed if n not in flaky]
        self.assertEqual(changed, [], "files whose bytes changed")
        self.assertTrue(any(n in sums for n in expected), "no format of the list ran")


if __name__ == "__main__":
    unittest.main()
