"""The main job: scripts/demo builds the demo database and exports its
customers table to every format this build writes; each file is opened by a
reader of its format and shows the first customer."""
import base64
import csv
import io
import json
import os
import sqlite3
import subprocess
import tempfile
import unittest

CLI = os.environ.get("QVX_CLI", "qvexport")
SRC = os.environ.get("QVX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
NAME = "Alpha Trading"


class Demo(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.out = os.path.join(cls.tmp.name, "demo")
        env = dict(os.environ,
                   QVX_BUILD_DIR=os.path.dirname(os.path.dirname(os.path.abspath(CLI))),
                   QVX_DEMO_OUT=cls.out, QVX_DEMO_DB=os.path.join(cls.tmp.name, "demo.db"))
        cls.run_ = subprocess.run(["bash", os.path.join(SRC, "scripts", "demo")], env=env,
                                  capture_output=True, text=True)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def file(self, name):
        return os.path.join(self.out, name)

    def tool(self, *args):
        # In the temporary folder: unrtf writes the pictures it finds there.
        p = subprocess.run(args, capture_output=True, cwd=self.tmp.name)
        self.assertEqual(p.returncode, 0, p.stderr.decode(errors="replace"))
        return p.stdout.decode("utf-8", errors="replace")

    def test_every_writable_format_gives_a_file(self):
        self.assertEqual(self.run_.returncode, 0, self.run_.stderr)
        formats = subprocess.run([CLI, "--list-formats"], capture_output=True, text=True).stdout
        writable = [l.split("\t") for l in formats.splitlines() if l.endswith("\tyes")]
        self.assertEqual(len(writable), 19)
        files = os.listdir(self.out)
        for _, name, *_ in writable:
            fmt = name[2:].lower()
            self.assertTrue(fmt == "clipboard" or any(f.startswith("customers_" + fmt + ".")
                                                      for f in files), fmt)
        for f in files:
            self.assertGreater(os.path.getsize(self.file(f)), 0, f)

    def test_readers_show_the_first_customer(self):
        import xlrd, openpyxl, docx, dbfread, ldif, lxml.etree
        self.assertEqual(self.run_.returncode, 0, self.run_.stderr)
        sheet = xlrd.open_workbook(self.file("customers_xls.xls")).sheet_by_index(0)
        self.assertEqual(sheet.cell_value(1, 1), NAME)
        ws = openpyxl.load_workbook(self.file("customers_excel2007.xlsx")).active
        self.assertEqual(ws["B2"].value, NAME)
        self.assertEqual(len(ws._images), 1)  # the logo picture
        table = docx.Document(self.file("customers_word2007.docx")).tables[0]
        self.assertEqual(table.rows[1].cells[1].text, NAME)
        rows = json.load(open(self.file("customers_json.json"), encoding="utf-8-sig"))
        self.assertIn(NAME, json.dumps(rows, ensure_ascii=False))
        for xml in ("customers_xml.xml", "customers_excelxml.xml"):
            doc = lxml.etree.parse(self.file(xml))
            self.assertIn(NAME, lxml.etree.tostring(doc, encoding="unicode"), xml)
        # The script creates its table and runs in an empty database; its
        # portable binary literals reach SQLite as their hexadecimal text.
        with open(self.file("customers_sql.sql"), encoding="utf-8") as f:
            script = f.read()
        db = sqlite3.connect(":memory:", isolation_level=None)
        db.executescript(script)
        self.assertEqual(db.execute("SELECT name FROM customers WHERE id = 1").fetchone()[0], NAME)
        logo = sqlite3.connect(os.path.join(self.tmp.name, "demo.db")).execute(
            "SELECT logo FROM customers WHERE id = 1").fetchone()[0]
        self.assertEqual(db.execute("SELECT logo FROM customers WHERE id = 1").fetchone()[0],
                         "\\x" + logo.hex())
        first = next(iter(dbfread.DBF(self.file("customers_dbase.dbf"), encoding="utf-8")))
        self.assertEqual(first["name"].strip(), NAME)
        self.assertEqual(base64.b64decode(first["logo"]), logo)
        entries = ldif.LDIFRecordList(open(self.file("customers_ldif.ldif"), "rb"))
        entries.parse()
        self.assertIn(NAME.encode(), b"".join(v for _, e in entries.all_records
                                              for vals in e.values() for v in vals))
        self.assertIn(NAME, self.tool("pdftotext", self.file("customers_pdf.pdf"), "-"))
        self.assertIn(NAME, self.tool("unrtf", "--text", self.file("customers_rtf.rtf")))
        for f in ("customers_sylk.slk", "customers_dif.dif", "customers_wks.wk1"):
            out = self.tool("ssconvert", "-T", "Gnumeric_stf:stf_csv", self.file(f), "fd://1")
            self.assertIn(NAME, out, f)
        sav = os.path.join(self.tmp.name, "sav.csv")
        self.tool("pspp-convert", self.file("customers_spss.sav"), sav)
        self.assertIn(NAME, open(sav, encoding="utf-8").read())
        text = open(self.file("customers_text.txt"), "rb").read().decode("utf-8", "replace")
        self.assertIn(NAME, text)
        self.assertIn(NAME, open(self.file("customers_html.htm"), encoding="utf-8-sig").read())


if __name__ == "__main__":
    unittest.main()
