"""The installed package: `cmake --install` into a temporary prefix, then an
application outside the tree (examples/installed) built with
find_package(QVExport) exports a model, a query, callback rows, a lazily
fetched query model, the selected rows of a view and a string list, read
back by openpyxl, csv and json."""
import csv
import json
import os
import subprocess
import tempfile
import unittest

CLI = os.environ.get("QVX_CLI", "qvexport")
SRC = os.environ.get("QVX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.dirname(os.path.dirname(os.path.abspath(CLI)))


class InstalledPackage(unittest.TestCase):
    def run_ok(self, *args, **kw):
        p = subprocess.run(args, capture_output=True, text=True, **kw)
        self.assertEqual(p.returncode, 0, p.stdout[-2000:] + p.stderr[-2000:])
        return p

    def test_an_application_builds_against_the_installed_package(self):
        import openpyxl
        with tempfile.TemporaryDirectory() as tmp:
            prefix = os.path.join(tmp, "prefix")
            self.run_ok("cmake", "--install", BUILD, "--prefix", prefix)
            self.assertTrue(os.path.exists(os.path.join(
                prefix, "include", "QVExport", "front", "QVXExporter.h")))
            app = os.path.join(tmp, "app")
            self.run_ok("cmake", "-S", os.path.join(SRC, "examples", "installed"), "-B", app,
                        "-G", "Ninja", "-DCMAKE_PREFIX_PATH=" + prefix)
            self.run_ok("cmake", "--build", app)
            out = os.path.join(tmp, "out")
            os.makedirs(out)
            self.run_ok(os.path.join(app, "export_orders"), out,
                        env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
            ws = openpyxl.load_workbook(os.path.join(out, "model.xlsx")).worksheets[0]
            rows = list(ws.iter_rows(values_only=True))
            self.assertEqual(rows[0], ("Customer", "Amount"))
            self.assertEqual(rows[1:], [("Customer 1", 1.5), ("Customer 2", 3), ("Customer 3", 4.5)])
            with open(os.path.join(out, "query.csv"), encoding="utf-8", newline="") as f:
                self.assertEqual(list(csv.reader(f)), [["id", "name"], ["1", "Ωμέγα"],
                                                       ["2", "Привет"]])
            with open(os.path.join(out, "rows.json"), encoding="utf-8") as f:
                data = json.load(f)
            self.assertEqual(len(data), 100)
            self.assertEqual(data[99], {"n": 99, "square": 9801})
            # A lazily fetched model: all 1,000 rows, not the first 256.
            with open(os.path.join(out, "lazy.csv"), encoding="utf-8", newline="") as f:
                rows = list(csv.reader(f))
            self.assertEqual(rows[0], ["n", "label"])
            self.assertEqual(len(rows), 1001)
            self.assertEqual(rows[1000], ["1000", "row 1000"])
            with open(os.path.join(out, "selected.csv"), encoding="utf-8", newline="") as f:
                selected = list(csv.DictReader(f))
            self.assertEqual([r["Customer"] for r in selected], ["Customer 1", "Customer 3"])
            with open(os.path.join(out, "lines.csv"), encoding="utf-8", newline="") as f:
                self.assertEqual([r[0] for r in csv.reader(f)][1:],
                                 ["alpha", 'βeta, "quoted"'])


if __name__ == "__main__":
    unittest.main()
