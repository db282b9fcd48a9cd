"""The command line as the shell meets it: output names kept as given,
standard input and output, the everyday flags, --list-properties, and
specification files that reproduce a run for every format."""
import csv
import io
import os
import re
import sqlite3
import subprocess
import tempfile
import unittest

CLI = os.environ.get("QVX_CLI", "qvexport")

ROWS = [(1, "plain", 1.5, "2024-01-15"), (2, "Ωμέγα, \"q\"\nline", -0.25, "1999-12-31"),
        (3, None, None, None)]


def run(*args, stdin=None):
    return subprocess.run([CLI, *args], capture_output=True, input=stdin)


class Cli(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.db = os.path.join(cls.tmp.name, "t.db")
        con = sqlite3.connect(cls.db)
        con.execute("CREATE TABLE t (id INTEGER, name TEXT, amount REAL, born DATE)")
        con.executemany("INSERT INTO t VALUES (?,?,?,?)", ROWS)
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

    def test_an_explicit_path_is_written_as_named(self):
        for name, fmt in (("out", "json"), ("noext", "csv"), ("data.bin", "xlsx")):
            p = self.ok("--db", self.db, "--table", "t", "--format", fmt, "--output",
                        self.path(name), "--quiet")
            self.assertTrue(os.path.isfile(self.path(name)), name)
            self.assertFalse([f for f in os.listdir(self.tmp.name) if f.startswith(name + ".")],
                             name)

    def test_standard_output_and_devices(self):
        p = self.ok("--db", self.db, "--table", "t", "--output", "-")
        rows = list(csv.reader(io.StringIO(p.stdout.decode("utf-8"), newline="")))
        self.assertEqual(rows[0], ["id", "name", "amount", "born"])
        self.assertEqual(rows[2][1], "Ωμέγα, \"q\"\nline")
        self.assertEqual(p.stderr, b"")
        p = self.ok("--db", self.db, "--table", "t", "--format", "json", "--output", "-")
        self.assertEqual(p.stdout.lstrip()[:1], b"[")
        # /dev/stdout is standard output, not a file to create or replace.
        p = self.ok("--db", self.db, "--table", "t", "--format", "json", "--output",
                    "/dev/stdout", "--quiet")
        self.assertEqual(p.stdout.lstrip()[:1], b"[")
        self.assertFalse(os.path.exists("/dev/stdout.JSON"))

    def test_csv_from_standard_input(self):
        text = "a,b\n1,x\n2,\"y,z\"\n".encode()
        p = self.ok("--csv", "-", "--output", "-", stdin=text)
        rows = list(csv.reader(io.StringIO(p.stdout.decode(), newline="")))
        self.assertEqual(rows, [["a", "b"], ["1", "x"], ["2", "y,z"]])

    def test_everyday_flags(self):
        p = self.ok("--db", self.db, "--table", "t", "--output", "-", "--delimiter", ";",
                    "--no-header", "--encoding", "windows-1252")
        self.assertTrue(p.stdout.startswith(b"1;"), p.stdout[:20])
        self.assertIn("Ωμέγα".encode("cp1252", "replace"), p.stdout)
        p = self.ok("--db", self.db, "--table", "t", "--output", "-", "--delimiter", "tab")
        rows = list(csv.reader(io.StringIO(p.stdout.decode(), newline=""), delimiter="\t"))
        self.assertEqual(rows[0], ["id", "name", "amount", "born"])
        p = self.ok("--db", self.db, "--table", "t", "--output", "-", "--format", "tsv")
        rows = list(csv.reader(io.StringIO(p.stdout.decode(), newline=""), delimiter="\t"))
        self.assertEqual(rows[0], ["id", "name", "amount", "born"])
        bad = run("--db", self.db, "--table", "t", "--output", "-", "--encoding", "klingon")
        self.assertEqual(bad.returncode, 2)
        self.assertIn(b"--encoding", bad.stderr)

    def test_completion_message_counts_data_rows(self):
        p = self.ok("--db", self.db, "--table", "t", "--output", self.path("count.csv"))
        self.assertIn(b"3 records written to", p.stderr)

    def test_list_properties_shows_profile_and_component_values(self):
        p = self.ok("--list-properties", "csv")
        lines = p.stdout.decode().splitlines()
        self.assertTrue(lines[0].startswith("PROPERTY"))
        table = {l.split()[0]: l.split() for l in lines[1:]}
        self.assertEqual(table["CharacterSet"][1:4], ["enumeration", "csUTF8", "csUnicode"])
        self.assertIn("csEBCDIC", table["CharacterSet"][4])
        self.assertEqual(table["AddTitle"][1:4], ["boolean", "true", "false"])
        self.assertEqual(table["Separator"][2], ",")
        self.assertIn("DataFormats.DateOrder", table)
        tsv = {l.split()[0]: l.split() for l in self.ok("--list-properties", "tsv")
               .stdout.decode().splitlines()[1:]}
        self.assertEqual(tsv["Separator"][2], "\\t")
        for fmt in ("xlsx", "teSQL", "JSON", "pdf"):
            self.ok("--list-properties", fmt)
        self.assertEqual(run("--list-properties", "nosuch").returncode, 2)

    def test_a_saved_specification_reproduces_the_file_for_every_format(self):
        formats = [l.split("\t") for l in self.ok("--list-formats").stdout.decode().splitlines()]
        sets = ["--set", "AddTitle=false", "--set", "DataFormats.DateSeparator=.",
                "--set", "DataFormats.DecimalSeparator=,", "--set", "Header=top line",
                "--set", "CharacterSet=csUTF8", "--set", "ExportIfEmpty=false"]
        for ordinal, name, ext, _, writable in formats:
            if writable != "yes" or name == "teClipboard":
                continue
            with self.subTest(format=name):
                spec = self.path(f"{name}.spec")
                first, second = self.path(f"{name}_1{ext}"), self.path(f"{name}_2{ext}")
                self.ok("--db", self.db, "--table", "t", "--format", name, "--output", first,
                        "--quiet", *sets, "--save-spec", spec)
                self.ok("--db", self.db, "--table", "t", "--format", name, "--output", second,
                        "--quiet", "--spec", spec)
                self.assertEqual(normalized(first, name), normalized(second, name))


def normalized(path, fmt):
    """The file's bytes without what differs from run to run (creation times,
    the file's own name)."""
    data = open(path, "rb").read()
    if fmt in ("teExcel2007", "teWord2007"):
        import zipfile
        z = zipfile.ZipFile(path)
        return {n: re.sub(rb"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", b"T", z.read(n))
                for n in z.namelist()}
    data = data.replace(os.path.basename(path).encode(), b"NAME")
    data = re.sub(rb"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d", b"T", data)
    data = re.sub(rb"D:\d{14}", b"D", data)
    return data


if __name__ == "__main__":
    unittest.main()
