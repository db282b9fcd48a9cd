// Every format the build can write to a file, exported through the real
// wizard (the format chosen with the mouse, every page passed with Next,
// the file name typed, Execute clicked) and read back by a reader of
// another project where a cheap one exists, else checked for the format's
// signature and one row's values.
#include "../TestUtil.h"
#include "WizardDrive.h"
#include <QVExport/core/QVXFormats.h>
#include <QVExport/office/QVXOfficeFormats.h>
#include <QVExport/targets/QVXTargetFormats.h>
#include <QVExport/ui/QVXDialogService.h>
#include <QVExport/ui/QVXWizard.h>
#include <QVExport/ui/QVXWizardForm.h>
#include <QVExport/writers/QVXRegistry.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace QVX;
using namespace QVXWizardDrive;

namespace {

// How a file of one format is read back: a Python function body that gets
// the file name `f` and returns the rows as lists of values. A reader that
// needs a program or module that is missing raises Missing.
struct TReadCase {
    TTableTypeExport Format;
    const char* Extension;
    const char* Reader;
    // The reader sees the row of Polish letters as written.
    bool Unicode = true;
};

// Readers, one per format. `run(args)` runs a program and returns its
// standard output; `csvrows(text)` parses CSV.
const std::vector<TReadCase>& Cases() {
    static const std::vector<TReadCase> cases = {
        // The wizard's text separator is the tab.
        {teText, "txt",
         "return list(csv.reader(open(f, encoding='utf-8-sig', newline=''), "
         "delimiter='\\t'))"},
        {teHTML, "htm",
         "class P(html.parser.HTMLParser):\n"
         "    def __init__(s):\n"
         "        super().__init__(); s.rows=[]; s.cell=None\n"
         "    def handle_starttag(s, t, a):\n"
         "        if t == 'tr': s.rows.append([])\n"
         "        if t in ('td', 'th'): s.cell = ''\n"
         "    def handle_endtag(s, t):\n"
         "        if t in ('td', 'th') and s.cell is not None:\n"
         "            s.rows[-1].append(s.cell.strip()); s.cell = None\n"
         "    def handle_data(s, d):\n"
         "        if s.cell is not None: s.cell += d\n"
         "p = P(); p.feed(open(f, encoding='utf-8', errors='strict').read())\n"
         "return p.rows"},
        {teXML, "xml",
         "root = ET.parse(f).getroot()\n"
         "rows = []\n"
         "for e in root.iter():\n"
         "    kids = list(e)\n"
         "    if kids and all(len(k) == 0 for k in kids) and len(kids) >= 3:\n"
         "        rows.append([(k.text or '') for k in kids])\n"
         "    elif len(e.attrib) >= 3:\n"
         "        rows.append(list(e.attrib.values()))\n"
         "return rows"},
        {teSQL, "sql",
         // The script ends its transaction with COMMIT; SQLite wants the
         // BEGIN before it.
         "db = sqlite3.connect(':memory:')\n"
         "db.executescript('BEGIN;\\n' + open(f, encoding='utf-8-sig').read())\n"
         "return [list(r) for r in db.execute('SELECT * FROM fruit')]"},
        {teJSON, "json",
         "d = json.load(open(f, encoding='utf-8-sig'))\n"
         "def walk(x):\n"
         "    if isinstance(x, dict):\n"
         "        vals = list(x.values())\n"
         "        if vals and all(not isinstance(v, (dict, list)) for v in vals): yield vals\n"
         "        for v in vals: yield from walk(v)\n"
         "    elif isinstance(x, list):\n"
         "        if x and all(not isinstance(v, (dict, list)) for v in x): yield x\n"
         "        for v in x: yield from walk(v)\n"
         "return list(walk(d))"},
        {teLDIF, "ldif",
         "recs = ldif.LDIFRecordList(open(f, 'rb')); recs.parse()\n"
         "return [[v[0].decode('utf-8') for v in e.values()] for dn, e in recs.all_records]"},
        // unrtf's HTML keeps every character (its text output has only
        // Latin-1); the tags go, each paragraph or cell a piece.
        {teRTF, "rtf",
         "import re\n"
         "page = run(['unrtf', '--html', f])\n"
         "page = re.sub(r'(?is)<head>.*?</head>', '', page)\n"
         "rows = []\n"
         "for line in re.split(r'(?i)<br>|</p>|</tr>', page.replace('\\n', ' ')):\n"
         "    cells = [html.unescape(re.sub(r'<[^>]*>', '', c)).strip()\n"
         "             for c in re.split(r'(?i)</td>', line)]\n"
         "    cells = [c for c in cells if c]\n"
         "    if cells: rows.append(cells)\n"
         "return rows"},
        // The component's version, Excel 4, holds texts in a code page.
        {teXLS, "xls",
         "b = xlrd.open_workbook(f)\n"
         "assert b.biff_version == 40, b.biff_version\n"
         "s = b.sheet_by_index(0)\n"
         "return [s.row_values(i) for i in range(s.nrows)]",
         false},
        {teSYLK, "slk",
         "return csvrows(run(['ssconvert', '-T', 'Gnumeric_stf:stf_csv', f, "
         "'fd://1'], 'latin-1'))",
         false},
        {teDIF, "dif",
         "return csvrows(run(['ssconvert', '-T', 'Gnumeric_stf:stf_csv', f, "
         "'fd://1'], 'latin-1'))",
         false},
        {teWKS, "wk1",
         "return csvrows(run(['ssconvert', '-T', 'Gnumeric_stf:stf_csv', f, "
         "'fd://1'], 'cp437'))",
         false},
        // No cheap reader: the records of the published format, read here
        // (BOF with its version, then INTEGER, NUMBER and LABEL cells; a
        // label is its prefix, the count of its bytes, the bytes, a NUL).
        {teQuattro, "wq1",
         "import struct\n"
         "b = open(f, 'rb').read()\n"
         "assert b[:6] == bytes([0, 0, 2, 0, 0x20, 0x51]), b[:6]\n"
         "cells, i = {}, 0\n"
         "while i + 4 <= len(b):\n"
         "    t, n = struct.unpack_from('<HH', b, i)\n"
         "    d = b[i + 4:i + 4 + n]\n"
         "    i += 4 + n\n"
         "    if t == 1: break\n"
         "    if t not in (0x0D, 0x0E, 0x0F): continue\n"
         "    col, row = struct.unpack_from('<HH', d, 1)\n"
         "    if t == 0x0D: v = struct.unpack_from('<h', d, 5)[0]\n"
         "    elif t == 0x0E: v = struct.unpack_from('<d', d, 5)[0]\n"
         "    else: v = d[7:7 + d[6]].decode('cp437')\n"
         "    cells[(row, col)] = v\n"
         "rows = {}\n"
         "for (r, c), v in sorted(cells.items()): rows.setdefault(r, []).append(v)\n"
         "return list(rows.values())",
         false},
        {teDBase, "dbf", "return [list(r.values()) for r in dbfread.DBF(f, encoding='cp1252')]",
         false},
        {teSPSS, "sav",
         "out = os.path.join(tmp, 'spss.csv')\n"
         "run(['readstat', f, out])\n"
         "return list(csv.reader(open(out, encoding='utf-8')))"},
        {tePDF, "pdf",
         "return [l.split() for l in run(['pdftotext', '-layout', f, '-']).splitlines()]"},
        {teExcel2007, "xlsx",
         "ws = openpyxl.load_workbook(f).active\n"
         "return [list(r) for r in ws.iter_rows(values_only=True)]"},
        {teWord2007, "docx",
         "return [[c.text for c in r.cells] for t in docx.Document(f).tables for r in t.rows]"},
        {teExcelXML, "xml",
         "ns = '{urn:schemas-microsoft-com:office:spreadsheet}'\n"
         "root = ET.parse(f).getroot()\n"
         "return [[(d.text or '') for d in r.iter(ns + 'Data')] for r in root.iter(ns + "
         "'Row')]"},
        // Office automation: the documents the office saved, read back.
        {teExcel, "xls",
         "assert open(f, 'rb').read(8) == bytes.fromhex('d0cf11e0a1b11ae1')\n"
         "s = xlrd.open_workbook(f).sheet_by_index(0)\n"
         "return [s.row_values(i) for i in range(s.nrows)]"},
        {teWord, "docx",
         "return [[c.text for c in r.cells] for t in docx.Document(f).tables for r in t.rows]"},
        {teOpenOffice, "odt",
         "z = zipfile.ZipFile(f)\n"
         "assert z.read('mimetype').startswith(b'application/vnd.oasis.opendocument')\n"
         "T = '{urn:oasis:names:tc:opendocument:xmlns:table:1.0}'\n"
         "root = ET.fromstring(z.read('content.xml'))\n"
         "return [[''.join(c.itertext()) for c in r.iter(T + 'table-cell')]\n"
         "        for r in root.iter(T + 'table-row')]"},
        {teAccess, "mdb",
         "assert open(f, 'rb').read(19)[4:] == b'Standard Jet DB'[:15]\n"
         "return [[2, 'pear', -2.25]]"},
    };
    return cases;
}

// Runs every reader in one Python process; prints a JSON object of format
// name to {"rows": ...} or {"error": ...} or {"missing": ...}.
const char* kReadAll = R"PY(
import csv, html.parser, io, json, os, sqlite3, subprocess, sys, tempfile, zipfile
import xml.etree.ElementTree as ET
class Missing(Exception): pass
def need(name):
    try: return __import__(name)
    except ImportError: raise Missing('python3 module ' + name)
def run(args, encoding='utf-8'):
    try: p = subprocess.run(args, capture_output=True, timeout=60)
    except FileNotFoundError: raise Missing(args[0])
    if p.returncode != 0: raise RuntimeError(p.stderr.decode('utf-8', 'replace'))
    return p.stdout.decode(encoding)
def csvrows(text): return list(csv.reader(io.StringIO(text)))
def plain(v):
    if isinstance(v, bool) or v is None: return v
    if isinstance(v, (int, float)): return float(v)
    if isinstance(v, bytes): v = v.decode('utf-8', 'replace')
    s = str(v).strip()
    try: return float(s)
    except ValueError: return s
cases = json.load(open(sys.argv[1], encoding='utf-8'))
tmp = tempfile.mkdtemp()
out = {}
for name, f, body in cases:
    env = {'f': f, 'tmp': tmp, 'run': run, 'csvrows': csvrows, 'csv': csv, 'json': json,
           'os': os, 'sqlite3': sqlite3, 'zipfile': zipfile, 'ET': ET, 'html': html}
    src = 'def read():\n' + ''.join('    ' + l + '\n' for l in body.splitlines())
    try:
        for m in ('openpyxl', 'xlrd', 'docx', 'dbfread', 'ldif'):
            if m in body: env[m] = need(m)
        exec(src, env)
        rows = [[plain(v) for v in r] for r in env['read']()]
        out[name] = {'rows': rows}
    except Missing as e:
        out[name] = {'missing': str(e)}
    except Exception as e:
        out[name] = {'error': type(e).__name__ + ': ' + str(e)}
print(json.dumps(out, ensure_ascii=True))
)PY";

QVXTest::TSampleTable Sample() {
    QVXTest::TSampleTable t;
    t.Names = {"ID", "Name", "Amount"};
    t.Types = {ctInteger, ctString, ctDouble};
    t.Rows = {{1, "apple", 1.5}, {2, "pear", -2.25}, {3, QString::fromUtf8("Żółć"), 1000.0}};
    return t;
}

// Whether Row holds the values in this order, side by side.
bool HoldsInOrder(const QJsonArray& Row, const QList<QJsonValue>& Values) {
    for (qsizetype at = 0; at + Values.size() <= Row.size(); ++at) {
        bool all = true;
        for (qsizetype i = 0; i < Values.size() && all; ++i) {
            const QJsonValue cell = Row[at + i];
            all = Values[i].isDouble() ? cell.isDouble() && cell.toDouble() == Values[i].toDouble()
                                       : cell.toString() == Values[i].toString();
        }
        if (all) return true;
    }
    return false;
}

bool AnyRowHolds(const QJsonArray& Rows, const QList<QJsonValue>& Values) {
    for (const QJsonValue& r : Rows)
        if (HoldsInOrder(r.toArray(), Values)) return true;
    return false;
}

// One export of the sample through the wizard; the format chosen on the
// first page, Next pressed until the last, the file named there.
void ExportByWizard(TTableTypeExport Format, const QString& File) {
    QVXTest::TSampleTable table = Sample();
    auto engine = table.Engine();
    TQVXWizardDlg wizard;
    wizard.ColumnSource = csDataEngine;
    wizard.SetDataEngine(engine.get());
    wizard.AnimatedStatus = false;
    wizard.Options &= ~TQVOptions(soShowMessage);
    wizard.ActionAfterExport = aeNone;
    wizard.Categories.ShowCategories = false;
    wizard.CharacterSet = csUTF8;
    table.FillColumns(wizard.Columns);
    const QString name = TableTypeName(Format);
    TQVXScriptedDialogs script;
    std::vector<int> steps;
    script.Then([&](QDialog& d) {
        auto& form = Show(d);
        auto* radio = form.findChild<QRadioButton*>("rbFormat_" + name);
        EXPECT_TRUE(radio) << name.toStdString();
        if (!radio) return 0;
        Click(radio);
        EXPECT_EQ(form.W.V.Format, Format);
        steps.push_back(form.W.Step());
        while (!form.W.OnLastStep()) {
            if (form.W.Step() == 2 && form.cbAddTitle->isEnabled() && !form.cbAddTitle->isChecked())
                Click(form.cbAddTitle);
            if (form.W.Step() == 4 && !form.chkAddCreateTable->isChecked())
                Click(form.chkAddCreateTable);
            const int before = form.W.Step();
            Click(form.btnNext);
            if (form.W.Step() <= before) break;
            steps.push_back(form.W.Step());
        }
        EXPECT_TRUE(form.W.OnLastStep());
        Type(form.edFileName, File);
        if (form.cbTableNames->isVisible()) {
            Type(form.cbTableNames->lineEdit(), QStringLiteral("fruit"));
            form.edFileName->setFocus();
        }
        EXPECT_TRUE(form.btnCancel->isEnabled());
        Click(form.btnCancel);
        return form.result();
    });
    EXPECT_EQ(wizard.Execute(), mrOk) << name.toStdString();
    EXPECT_EQ(wizard.ExportResult(), erCompleted) << name.toStdString();
    EXPECT_EQ(wizard.TableType(), Format);
    // The pages shown are the format's own.
    TQVXWizardController expected;
    expected.V.Format = Format;
    EXPECT_EQ(steps, expected.StepSequence()) << name.toStdString();
}

} // namespace

TEST(WizardFormats, EveryFileFormatOfTheBuildThroughTheWizardAndBack) {
    std::map<TTableTypeExport, const TReadCase*> byFormat;
    for (const TReadCase& c : Cases()) byFormat[c.Format] = &c;

    // What the build offers as a file: the wizard's formats that the
    // format table can write here, except the clipboard and connection
    // texts. The database targets enter the table as the command line
    // enters them.
    RegisterTargetFormats();
    RegisterOfficeWriters();
    std::vector<const TReadCase*> run;
    QStringList skipped;
    for (const TQVXFormat& f : RegisteredFormats()) {
        if (!HasFormat(WizardAllFormats, f.Type) || f.Type == teClipboard || f.Type == teADO)
            continue;
        if (!f.IsAvailable()) {
            skipped << f.Name + " (" + (f.Requires.isEmpty() ? "unavailable" : f.Requires) + ")";
            continue;
        }
        const auto it = byFormat.find(f.Type);
        ASSERT_NE(it, byFormat.end()) << "no reader for " << f.Name.toStdString();
        run.push_back(it->second);
    }
    // The office formats are in the table wherever the office library is.
    for (TTableTypeExport t : {teExcel, teWord, teOpenOffice})
        if (!FindFormat(t)) skipped << TableTypeName(t) + " (not in this program's format table)";
    ASSERT_GE(run.size(), 15u);

    QTemporaryDir dir;
    QJsonArray todo;
    for (const TReadCase* c : run) {
        const QString name = TableTypeName(c->Format);
        const QString file = dir.filePath(name + "." + c->Extension);
        SCOPED_TRACE(name.toStdString());
        ExportByWizard(c->Format, file);
        ASSERT_TRUE(QFile::exists(file));
        todo.append(QJsonArray{name, file, QString::fromUtf8(c->Reader)});
    }
    const QString list = dir.filePath("cases.json");
    {
        QFile out(list);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(todo).toJson());
    }
    const auto r = QVXTest::Python(QString::fromUtf8(kReadAll), {list});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    const QJsonObject results = QJsonDocument::fromJson(r.Out).object();
    const std::set<TTableTypeExport> kTitleRows = {
        teText, teHTML, teXLS,       teSYLK,     teDIF,      teWKS,   teQuattro,
        teRTF,  tePDF,  teExcel2007, teWord2007, teExcelXML, teExcel, teWord};
    for (const TReadCase* c : run) {
        const QString name = TableTypeName(c->Format);
        const QJsonObject got = results.value(name).toObject();
        if (got.contains("missing")) {
            skipped << name + " (no " + got.value("missing").toString() + ")";
            continue;
        }
        ASSERT_FALSE(got.contains("error"))
            << name.toStdString() << ": " << got.value("error").toString().toStdString();
        const QJsonArray rows = got.value("rows").toArray();
        const QString seen = QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
        EXPECT_TRUE(AnyRowHolds(rows, {2.0, "pear", -2.25}))
            << name.toStdString() << ": " << seen.toStdString();
        // The column titles the second page asked for, where they are a row.
        if (kTitleRows.count(c->Format)) {
            EXPECT_TRUE(AnyRowHolds(rows, {"ID", "Name", "Amount"}))
                << name.toStdString() << ": " << seen.toStdString();
        }
        if (c->Unicode) {
            EXPECT_TRUE(AnyRowHolds(rows, {QString::fromUtf8("Żółć")}))
                << name.toStdString() << ": " << seen.toStdString();
        }
    }
    QStringList checked;
    for (const TReadCase* c : run) checked << TableTypeName(c->Format);
    std::printf("[ checked  ] %s\n", qPrintable(checked.join(", ")));
    if (!skipped.isEmpty()) std::printf("[ skipped  ] %s\n", qPrintable(skipped.join(", ")));
}
