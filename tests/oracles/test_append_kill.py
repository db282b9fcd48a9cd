"""Appends of every appending format killed (SIGKILL) at random moments: each
time the folder holds the old file (with its memo file) byte for byte or the
complete new one. QVX_KILL_ROUNDS sets the kills per format (3 by default;
20 for the long form)."""
import os
import random
import signal
import sqlite3
import subprocess
import tempfile
import time
import unittest
import zipfile

CLI = os.environ.get("QVX_CLI", "qvexport")
ROUNDS = int(os.environ.get("QVX_KILL_ROUNDS", "3"))
ROWS = int(os.environ.get("QVX_KILL_ROWS", "200000"))

# Extension, extra settings, the companion files of the target.
FORMATS = [
    ("csv", [], []),
    ("sql", [], []),
    ("xml", [], []),
    ("dbf", ["BLOBEncoding=beNone"], ["dbt"]),
    ("xlsx", [], []),
]


def make_db(path):
    c = sqlite3.connect(path)
    c.execute("create table t(id integer, name text, amount real, note blob)")
    # Texts of one width, so that the fitted DBF fields of the first rows
    # match those of the whole table.
    c.executemany("insert into t values(?,?,?,?)",
                  ((i, "name %06d" % i, i + 0.25, b"memo %06d" % i)
                   for i in range(100000, 100000 + ROWS)))
    c.commit()
    c.close()


def files_of(folder, ext, companions):
    """The target and its companions: name -> bytes (absent files left out)."""
    out = {}
    for e in [ext] + companions:
        p = os.path.join(folder, "out." + e)
        if os.path.exists(p):
            with open(p, "rb") as f:
                out["out." + e] = f.read()
    return out


def put(folder, files):
    for n in os.listdir(folder):
        if n.startswith("out."):
            os.remove(os.path.join(folder, n))
    for n, b in files.items():
        with open(os.path.join(folder, n), "wb") as f:
            f.write(b)


def xlsx_parts(data):
    """Entries of a workbook, without the part that holds the time of writing."""
    import io
    z = zipfile.ZipFile(io.BytesIO(data))
    if z.testzip() is not None:
        raise ValueError("damaged entry")
    return {n: z.read(n) for n in z.namelist() if n != "docProps/core.xml"}


def same_new(ext, got, new):
    if got.keys() != new.keys():
        return False
    for n in new:
        if ext == "xlsx":
            try:
                if xlsx_parts(got[n]) != xlsx_parts(new[n]):
                    return False
            except (zipfile.BadZipFile, ValueError):
                return False
        elif ext == "dbf" and n.endswith(".dbf"):
            # Bytes 1-3 hold the date of the last update.
            if got[n][:1] + got[n][4:] != new[n][:1] + new[n][4:]:
                return False
        elif got[n] != new[n]:
            return False
    return True


class AppendKill(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.db = os.path.join(cls.tmp.name, "src.db")
        make_db(cls.db)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def command(self, ext, extra, query=None):
        cmd = [CLI, "--db", self.db]
        cmd += ["--query", query] if query else ["--table", "t"]
        cmd += ["--output", "out." + ext]
        for s in extra:
            cmd += ["--set", s]
        return cmd

    def test_killed_appends_leave_the_old_or_the_new_file(self):
        rng = random.Random(int(os.environ.get("QVX_KILL_SEED", "0")) or None)
        summary = []
        for ext, extra, companions in FORMATS:
            with self.subTest(ext), tempfile.TemporaryDirectory() as folder:
                subprocess.run(self.command(ext, extra, "select * from t limit 100"), cwd=folder,
                               check=True, capture_output=True)
                old = files_of(folder, ext, companions)
                append = self.command(ext, extra + ["Options=soMergeData"])
                start = time.monotonic()
                subprocess.run(append, cwd=folder, check=True, capture_output=True)
                took = time.monotonic() - start
                new = files_of(folder, ext, companions)
                self.assertNotEqual(old, new)
                outcome = {"old": 0, "new": 0}
                for _ in range(ROUNDS):
                    put(folder, old)
                    p = subprocess.Popen(append, cwd=folder, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
                    time.sleep(rng.uniform(0.0, took * 1.1))
                    p.send_signal(signal.SIGKILL)
                    p.wait()
                    got = files_of(folder, ext, companions)
                    if got == old:
                        outcome["old"] += 1
                    else:
                        self.assertTrue(same_new(ext, got, new),
                                        "%s: neither the old nor the new file after a kill" % ext)
                        outcome["new"] += 1
                # The next run drops what killed runs left beside the file.
                put(folder, old)
                subprocess.run(append, cwd=folder, check=True, capture_output=True)
                self.assertTrue(same_new(ext, files_of(folder, ext, companions), new))
                self.assertEqual(sorted(n for n in os.listdir(folder) if ".qvx-" in n), [])
                summary.append("%s %.2f s: %d old, %d new" % (ext, took, outcome["old"],
                                                              outcome["new"]))
        print("; ".join(summary))


if __name__ == "__main__":
    unittest.main()
