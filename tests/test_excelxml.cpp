// XML Spreadsheet 2003 writer: files checked by xmllint and read back by
// gnumeric and LibreOffice, value by value against the source.
#include "TestUtil.h"

#include <QVExport/platform/SysUtils.h>
#include <QVExport/writers/QVX2EXML.h>

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

using namespace QVX;
using namespace QVXTest;

namespace {

// argv: CSV file, expected JSON rows of [type, value] ("e" blank, "s" text,
// "n" number, "d" yyyy-mm-dd).
const char* CsvCompare = R"PY(
import sys, json, csv, datetime
rows = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))
exp = json.loads(sys.argv[2])
errors = []
for r, row in enumerate(exp):
    for c, (t, v) in enumerate(row):
        got = rows[r][c] if r < len(rows) and c < len(rows[r]) else ''
        if t == 'e':
            if got != '': errors.append((r, c, 'blank', got))
        elif t == 's':
            if got.replace('\r\n', '\n') != v.replace('\r\n', '\n'): errors.append((r, c, v, got))
        elif t == 'n':
            try: ok = abs(float(got) - v) <= 0.0051
            except ValueError: ok = False
            if not ok: errors.append((r, c, v, got))
        else:
            g = got.replace('/', '-')
            for f in ('%Y-%m-%d', '%m-%d-%Y', '%m-%d-%y', '%Y-%m-%d %H:%M', '%Y-%m-%d %H:%M:%S'):
                try: g = datetime.datetime.strptime(g, f).strftime('%Y-%m-%d'); break
                except ValueError: pass
            if g != v: errors.append((r, c, v, got))
print(json.dumps(errors[:10], ensure_ascii=False))
sys.exit(1 if errors else 0)
)PY";

// Writes the rows in the form CsvCompare takes, each cell as a type tag and a value. The tag picks
// the comparison in the script: exact for text, within 0.0051 for numbers, and by day for dates.
QByteArray ExpectedJson(const TSampleTable& t) {
    QByteArray j = "[";
    for (size_t r = 0; r < t.Rows.size(); ++r) {
        j += r ? ",[" : "[";
        for (size_t c = 0; c < t.Rows[r].size(); ++c) {
            const QVariant& v = t.Rows[r][c];
            if (c) j += ',';
            // Checked before the type, as a null in a number column would otherwise turn into an
            // expected 0.
            if (VarIsEmptyOrNull(v)) {
                j += "[\"e\",null]";
            } else if (t.Types[c] == ctInteger || t.Types[c] == ctDouble) {
                // 17 significant digits are enough to carry a double through text without loss, so
                // any difference found comes from the file and its reader.
                j += "[\"n\"," + QByteArray::number(v.toDouble(), 'g', 17) + "]";
            } else if (t.Types[c] == ctDate) {
                j += "[\"d\",\"" + v.toDate().toString(u"yyyy-MM-dd"_qs).toUtf8() + "\"]";
            } else {
                QString s = t.Types[c] == ctBoolean ? (v.toBool() ? u"True"_qs : u"False"_qs)
                                                    : v.toString();
                // Backslashes go first. In the other order the one put before a quote would be
                // doubled, and the quote would end the JSON string early.
                s.replace(u'\\', u"\\\\"_qs).replace(u'"', u"\\\""_qs);
                s.replace(u'\r', u"\\r"_qs).replace(u'\n', u"\\n"_qs).replace(u'\t', u"\\t"_qs);
                j += "[\"s\",\"" + s.toUtf8() + "\"]";
            }
        }
        j += ']';
    }
    return j + ']';
}

// The format settings are shared by the whole process, so the fixture saves them, sets a known
// date format and decimal separator, and puts them back after each test. The folder lives as long
// as one test and receives the exports and the files the readers make from them.
class ExcelXmlTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = FormatSettings();
        FormatSettings().ShortDateFormat = QStringLiteral("yyyy-mm-dd");
        FormatSettings().DecimalSeparator = u'.';
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { FormatSettings() = saved; }
    QString Path(const QString& name) const { return dir.filePath(name); }

    // F cannot be deduced from a default argument, so it has a default type of its own: a plain
    // function pointer, to which the empty lambda converts because it captures nothing.
    template <class F = void (*)(TQVExportToExcelXML&)>
    void Export(
        const TSampleTable& t, const QString& file, F Tweak = [](TQVExportToExcelXML&) {}) {
        // Declared before the writer, so it is still alive when the writer is destroyed.
        auto engine = t.Engine();
        TQVExportToExcelXML x;
        x.AnimatedStatus = false;
        x.Options = TQVOptions(DefaultOptions) & ~TQVOptions(soShowMessage);
        x.SetDataEngine(engine.get());
        x.ColumnSource = csDataEngine;
        t.FillColumns(x.Columns);
        x.DataFormats.DateSeparator = u'-';
        x.DataFormats.DecimalSeparator = u'.';
        x.SetFileName(file);
        // Runs last, so a test can override any setting above and finds the columns already
        // filled. The result of Execute is not checked here; a failed export shows when the file
        // is read.
        Tweak(x);
        x.Execute();
    }

    // The script goes through the expected cells only: one missing from the CSV reads as empty,
    // and surplus rows or columns are not looked at. Row 0 must be the first record, so no title
    // row may be exported. It prints at most ten differences and exits with 1 if there are any.
    void CompareCsv(const QString& csv, const TSampleTable& t) {
        const TRunResult r =
            Python(QString::fromUtf8(CsvCompare), {csv, QString::fromUtf8(ExpectedJson(t))});
        EXPECT_EQ(r.ExitCode, 0) << csv.toStdString() << ": " << r.Out.toStdString()
                                 << r.Err.toStdString();
    }

    void CheckReaders(const QString& file, const TSampleTable& t) {
        ASSERT_TRUE(HaveProgram(u"xmllint"_qs)) << "xmllint is missing: install libxml2-utils";
        ASSERT_TRUE(HaveProgram(u"ssconvert"_qs)) << "ssconvert is missing: install gnumeric";
        ASSERT_TRUE(HaveProgram(u"soffice"_qs))
            << "soffice is missing: install libreoffice-calc-nogui";
        // This checks only that the XML is well formed; the values are left to the two readers
        // that follow.
        TRunResult r = QVXTest::Run(u"xmllint"_qs, {u"--noout"_qs, file});
        EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        const QString ss = file + u".ss.csv"_qs;
        // The importer is named outright, because the .xml ending alone does not say which format
        // the file has.
        r = QVXTest::Run(u"ssconvert"_qs, {u"-I"_qs, u"Gnumeric_Excel:excel_xml"_qs, u"-T"_qs,
                                           u"Gnumeric_stf:stf_csv"_qs, file, ss});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        CompareCsv(ss, t);
        // The option takes a URL, not a path. Keeping the profile in the test's folder avoids the
        // user's own settings and lock.
        const QString profile = QUrl::fromLocalFile(Path(u"lo-profile"_qs)).toString();
        const QString out = Path(u"lo"_qs);
        r = QVXTest::Run(u"soffice"_qs,
                         {u"-env:UserInstallation="_qs + profile, u"--headless"_qs,
                          u"--convert-to"_qs, u"csv:Text - txt - csv (StarCalc):44,34,76"_qs,
                          u"--outdir"_qs, out, file});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        CompareCsv(out + u'/' + QFileInfo(file).completeBaseName() + u".csv"_qs, t);
    }

    TFormatSettings saved;
    QTemporaryDir dir;
};

// An unreadable file gives an empty array, so the searches for expected text fail instead of the
// test crashing.
QByteArray ReadAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(ExcelXmlTest, ReadersSeeEveryValue) {
    const TSampleTable t = HostileSample();
    const QString file = Path(u"h.xml"_qs);
    Export(t, file);
    CheckReaders(file, t);
}

// Blank cells are left out; the cells after them name their column.
TEST_F(ExcelXmlTest, CellsAfterGapsKeepTheirColumns) {
    TSampleTable t;
    t.Names = {u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs};
    t.Types = {ctString, ctInteger, ctString, ctDouble};
    // A cell without ss:Index belongs to the column after the one before it. With B left out,
    // "third" must therefore say 3; in the next record A is missing, so 22 must say 2.
    t.Rows.push_back({u"first"_qs, VarNull(), u"third"_qs, 4.5});
    t.Rows.push_back({VarNull(), 22, VarNull(), -1.25});
    t.Rows.push_back({u"x & y"_qs, VarNull(), VarNull(), 7.0});
    const QString file = Path(u"gap.xml"_qs);
    Export(t, file, [](TQVExportToExcelXML& x) { x.PageHeader = {u"Head & <1>"_qs}; });
    const QByteArray d = ReadAll(file);
    EXPECT_TRUE(d.contains("<Cell ss:Index=\"3\"><Data ss:Type=\"String\">third"));
    EXPECT_TRUE(d.contains("<Cell ss:Index=\"2\" ss:StyleID=\"s1\"><Data ss:Type=\"Number\">22"));
    // oddHeader is the element of the newer zipped workbook format and has no place in this one.
    EXPECT_FALSE(d.contains("oddHeader"));
    // "&L" is the code for the left part of a page header. Its ampersand is escaped like the one
    // in the text, so both appear as &amp;. The line is page setup and adds no row, so the readers
    // still find the first record in row 0.
    EXPECT_TRUE(d.contains("<Header x:Data=\"&amp;LHead &amp; &lt;1&gt;\"/>"));
    CheckReaders(file, t);
}

// Style references without colours and fonts, and the styles with them.
TEST_F(ExcelXmlTest, StylesByTypeAndFonts) {
    TSampleTable t;
    t.Names = {u"I"_qs, u"D"_qs, u"S"_qs};
    t.Types = {ctInteger, ctDate, ctString};
    t.Rows.push_back({5, QDate(2020, 5, 17), u"s"_qs});
    const QString plain = Path(u"plain.xml"_qs);
    Export(t, plain);
    QByteArray d = ReadAll(plain);
    // The style follows the column type even with colours and fonts off: s1 for the integer and
    // s14 for the date.
    EXPECT_TRUE(d.contains("<Cell ss:StyleID=\"s1\"><Data ss:Type=\"Number\">5</Data>"));
    EXPECT_TRUE(d.contains("<Cell ss:StyleID=\"s14\"><Data ss:Type=\"DateTime\">2020-05-17T"));
    // The currency style is defined although no column here uses it.
    EXPECT_TRUE(d.contains("<Style ss:ID=\"s44\"><NumberFormat ss:Format=\"Currency\"/></Style>"));
    EXPECT_EQ(d.indexOf("<Styles>") < d.indexOf("<Worksheet"), true);

    const QString styled = Path(u"styled.xml"_qs);
    Export(t, styled, [](TQVExportToExcelXML& x) {
        x.Options |= soColorsFonts;
        // The expected Font element has a colour and nothing else, so this name, size and cleared
        // style must not be written as attributes. Bold goes on another column to keep the two
        // styles apart.
        TQVXColumn* s = x.Columns.Items(2);
        s->Font.Name = u"MS Sans Serif"_qs;
        s->Font.Size = 8;
        s->Font.Style = 0;
        s->Font.Color = clBlack;
        s->Color = clYellow;
        x.Columns.Items(0)->Font.Style = fsBold;
    });
    d = ReadAll(styled);
    EXPECT_TRUE(d.contains("<Font ss:Color=\"#000000\" /><Interior ss:Color=\"#FFFF00\" "
                           "ss:Pattern=\"Solid\"/>"))
        << d.toStdString();
    EXPECT_TRUE(d.contains("ss:Bold=\"1\""));
    const TRunResult r = QVXTest::Run(u"xmllint"_qs, {u"--noout"_qs, styled});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
}
