// XLSX writer: workbooks read back by openpyxl, xlsx2csv, gnumeric and
// LibreOffice and compared value by value with the source; the package by
// Python's zipfile; appended sheets, styles, pictures and failed merges.
#include "TestUtil.h"

#include <QVExport/platform/SysUtils.h>
#include <QVExport/zip/QVX2XLSX.h>
#include <QVExport/zip/QVXZipFile.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

using namespace QVX;
using namespace QVXTest;

namespace {

// argv: reader, file, expected JSON [, sheet index]. Readers: openpyxl
// (types checked), csv (a CSV file of another reader).
const char* CompareScript = R"PY(
import sys, json, csv, datetime
kind, path, exp_path = sys.argv[1:4]
sheet = int(sys.argv[4]) if len(sys.argv) > 4 else 0
exp = json.load(open(exp_path, encoding='utf-8'))
errors = []
def cmp(r, c, e, got):
    t = e['t']
    if t == 'e':
        if got not in ('', None): errors.append((r, c, 'blank expected', repr(got)))
    elif t == 's':
        want = e['v']
        if kind == 'csv':
            got, want = (got or '').replace('\r\n', '\n'), want.replace('\r\n', '\n')
        if got != want: errors.append((r, c, want, got))
    elif t == 'n':
        if kind == 'openpyxl' and (isinstance(got, bool) or not isinstance(got, (int, float))):
            errors.append((r, c, 'number expected', repr(got))); return
        try: ok = abs(float(got) - e['v']) <= (1e-9 if kind == 'openpyxl' else 0.0051)
        except Exception: ok = False
        if not ok: errors.append((r, c, e['v'], got))
    elif t == 'd':
        if kind == 'openpyxl':
            if not isinstance(got, datetime.datetime): errors.append((r, c, 'date expected', repr(got))); return
            got = got.strftime('%Y-%m-%d')
        else:
            got = (got or '').replace('/', '-')
            for f in ('%m-%d-%Y', '%m-%d-%y'):  # LibreOffice's own short date
                try: got = datetime.datetime.strptime(got, f).strftime('%Y-%m-%d'); break
                except ValueError: pass
        if got != e['v']: errors.append((r, c, e['v'], got))
if kind == 'openpyxl':
    import openpyxl
    ws = openpyxl.load_workbook(path).worksheets[sheet]
    for r, row in enumerate(exp):
        for c, e in enumerate(row):
            cmp(r, c, e, ws.cell(row=r + 1, column=c + 1).value)
    if ws.max_row > len(exp): errors.append(('extra rows', ws.max_row))
else:
    rows = list(csv.reader(open(path, encoding='utf-8', newline='')))
    for r, row in enumerate(exp):
        for c, e in enumerate(row):
            cmp(r, c, e, rows[r][c] if r < len(rows) and c < len(rows[r]) else '')
print(json.dumps(errors[:10], ensure_ascii=False))
sys.exit(1 if errors else 0)
)PY";

// A missing program is a fatal failure, not a skip, and the message names the package list to
// install. The ASSERT macro returns from this helper alone, so the calling test goes on after the
// failure is recorded; that macro is also why the function must return void.
void RequirePrograms(std::initializer_list<const char*> programs) {
    for (const char* p : programs)
        ASSERT_TRUE(HaveProgram(QString::fromLatin1(p)))
            << p << " is missing: install the packages of scripts/packages/xlsx_exml.txt";
}

// Runs a bare import in the Python that the tests use, so a nonzero exit code means the module
// cannot be loaded there.
void RequireModule(const char* m) {
    const TRunResult r = Python(QStringLiteral("import ") + QString::fromLatin1(m));
    ASSERT_EQ(r.ExitCode, 0)
        << "python3 module " << m
        << " is missing: install the packages of scripts/packages/xlsx_exml.txt";
}

// Gives an empty array both for a file that cannot be opened and for one without content, so a
// caller cannot tell the two apart.
QByteArray ReadAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A table with blanks between values and a time column.
TSampleTable GapSample() {
    TSampleTable t;
    t.Names = {u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs};
    t.Types = {ctString, ctInteger, ctString, ctDouble};
    // The blank in B lies between two texts: a writer that closed the gap would put "third" into
    // B1 instead of C1.
    t.Rows.push_back({u"first"_qs, VarNull(), u"third"_qs, 4.5});
    t.Rows.push_back({VarNull(), 22, VarNull(), -1.25});
    // The text needs XML escaping for & and <. The number 1e-7 is larger than the 1e-9 tolerance
    // that CompareScript allows openpyxl, so a value rounded to 0 on the way is reported.
    t.Rows.push_back({u"x & y < z"_qs, VarNull(), VarNull(), 1e-7});
    return t;
}

// Fixture for a round trip: Export writes a table to a workbook in the temporary directory,
// Expected turns the same table into JSON, and Compare has Python match the two. Py and Entry look
// at what cell values do not show, the first through openpyxl and the second at the raw XML of a
// package part.
class XlsxTest : public ::testing::Test {
protected:
    // FormatSettings() hands out shared settings by reference, so they are copied before the first
    // change. TearDown puts them back, and gtest calls it even when SetUp or the test body fails;
    // changes a test makes to them therefore do not reach the next test.
    void SetUp() override {
        saved = FormatSettings();
        FormatSettings().ShortDateFormat = QStringLiteral("yyyy-mm-dd");
        FormatSettings().DecimalSeparator = u'.';
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { FormatSettings() = saved; }
    QString Path(const QString& name) const { return dir.filePath(name); }

    // F cannot be deduced from a default argument, so it defaults to a plain function pointer, to
    // which the captureless lambda converts. Calls that pass a lambda of their own, with or
    // without captures, deduce its type instead.
    template <class F = void (*)(TQVExportToXLSX&)>
    void Export(
        const TSampleTable& t, const QString& file, F Tweak = [](TQVExportToXLSX&) {}) {
        // The exporter gets a bare pointer to the engine. Declared before x, the engine is
        // destroyed after it and so outlives the whole run.
        auto engine = t.Engine();
        TQVExportToXLSX x;
        x.AnimatedStatus = false;
        x.Options = TQVOptions(DefaultOptions) & ~TQVOptions(soShowMessage);
        x.SetDataEngine(engine.get());
        x.ColumnSource = csDataEngine;
        t.FillColumns(x.Columns);
        x.DataFormats.DateSeparator = u'-';
        x.DataFormats.DecimalSeparator = u'.';
        x.SetFileName(file);
        // Runs after the columns are filled and the defaults are set, so a test can reach existing
        // columns with Columns.Items, add to Options with |= or override a setting made above.
        // What it changes still counts, since Execute comes last.
        Tweak(x);
        x.Execute();
    }

    // Builds rows of objects in the form CompareScript reads: "t" is e for blank, n for number, d
    // for date and s for text, and "v" is the value, left out for a blank. Types without a branch
    // of their own, ctCurrency among them, are expected as text.
    static QJsonArray Expected(const TSampleTable& t) {
        QJsonArray rows;
        for (const auto& r : t.Rows) {
            QJsonArray row;
            for (size_t c = 0; c < r.size(); ++c) {
                const QVariant& v = r[c];
                QJsonObject e;
                // Tested before the column type, because a null in an integer column would
                // otherwise become the number 0 and no longer demand a blank cell.
                if (VarIsEmptyOrNull(v)) {
                    e[u"t"] = u"e"_qs;
                } else if (t.Types[c] == ctInteger || t.Types[c] == ctDouble) {
                    e[u"t"] = u"n"_qs;
                    e[u"v"] = v.toDouble();
                } else if (t.Types[c] == ctDate) {
                    e[u"t"] = u"d"_qs;
                    e[u"v"] = v.toDate().toString(u"yyyy-MM-dd"_qs);
                } else if (t.Types[c] == ctBoolean) {
                    // Booleans are expected as the words True and False. With openpyxl the script
                    // compares texts exactly, so a real boolean cell would not match.
                    e[u"t"] = u"s"_qs;
                    e[u"v"] = v.toBool() ? u"True"_qs : u"False"_qs;
                } else {
                    e[u"t"] = u"s"_qs;
                    e[u"v"] = v.toString();
                }
                row.append(e);
            }
            rows.append(row);
        }
        return rows;
    }

    // For the kind "openpyxl" the file is a workbook and sheet is a zero-based index into it; for
    // "csv" it is the text another reader produced, and sheet has no effect. The expected values
    // go to a file beside it, which is overwritten when the same file is compared again.
    void Compare(const QString& kind, const QString& file, const QJsonArray& exp, int sheet = 0) {
        const QString ep = file + u".expected.json"_qs;
        QFile f(ep);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(exp).toJson());
        // Closing flushes the buffered JSON to disk before the Python process opens it.
        f.close();
        const TRunResult r =
            Python(QString::fromUtf8(CompareScript), {kind, file, ep, QString::number(sheet)});
        // The script exits with 1 on a mismatch and prints up to ten of them as JSON, which is why
        // its standard output is part of the message.
        EXPECT_EQ(r.ExitCode, 0) << kind.toStdString() << " " << file.toStdString() << ": "
                                 << r.Out.toStdString() << r.Err.toStdString();
    }

    // Python over the workbook with openpyxl; prints JSON.
    QJsonValue Py(const QString& script, const QString& file) {
        // The script is appended to a prologue that imports sys and json and opens the workbook as
        // wb. It has to print exactly one JSON value.
        const TRunResult r = Python(
            u"import sys, json, openpyxl\nwb = openpyxl.load_workbook(sys.argv[1])\n"_qs + script,
            {file});
        EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        // QJsonDocument parses just objects and arrays at the top level, so the output is wrapped
        // as the member v, which lets a script print a plain number or string too. Output that
        // does not parse gives an undefined value, whose toArray() is empty; the size checks in
        // the tests catch that.
        return QJsonDocument::fromJson("{\"v\":" + r.Out + "}").object().value(u"v");
    }

    QString Entry(const QString& file, const QString& name) {
        TZipArchive z;
        z.LoadFromFile(file);
        // The decompressed part arrives as a string with one character per byte. toLatin1 turns it
        // back into bytes and fromUtf8 decodes them, so the three bytes of a euro sign become one
        // character again.
        return QString::fromUtf8(z.DecompressFileName(name).toLatin1());
    }

    TFormatSettings saved;
    QTemporaryDir dir;
};

} // namespace

// Checks the same file on three levels: the cell values, the archive itself, and the number
// formats and sheet list.
TEST_F(XlsxTest, OpenpyxlReadsEveryValueAndZipfileTestsThePackage) {
    RequireModule("openpyxl");
    const TSampleTable t = HostileSample();
    const QString file = Path(u"h.xlsx"_qs);
    Export(t, file);
    Compare(u"openpyxl"_qs, file, Expected(t));
    const TRunResult z =
        Python(u"import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nprint(z.testzip())\n"
               "print(sorted(n for n in z.namelist() if n.endswith('.xml'))[:3])"_qs,
               {file});
    // testzip() returns the name of the first damaged entry, or None when the checksums of all
    // entries hold. A damaged entry does not change the exit code, so the output has to be checked
    // as well.
    EXPECT_EQ(z.ExitCode, 0) << z.Err.toStdString();
    EXPECT_TRUE(z.Out.startsWith("None")) << z.Out.toStdString();
    // Number formats follow the value types; three sheets with distinct names.
    const QJsonValue v =
        Py(u"ws = wb.worksheets[0]\nprint(json.dumps([wb.sheetnames, "
           "ws['A1'].number_format, ws['D1'].number_format, ws['D1'].is_date]))"_qs,
           file);
    const QJsonArray a = v.toArray();
    EXPECT_EQ(a[0].toArray().size(), 3);
    // Row 1 already holds data, as no title row is asked for. A1 has the integer format "0", while
    // D1 is judged by whether openpyxl takes its format for a date, not by the format string
    // itself.
    EXPECT_EQ(a[1].toString(), u"0"_qs);
    EXPECT_TRUE(a[3].toBool());
}

// Three independent readers turn the same workbook into CSV. Cells then come as displayed, so the
// script accepts numbers within 0.0051: 2.345 shown as 2.35 is off by 0.005 and passes.
TEST_F(XlsxTest, OtherReadersReadTheCells) {
    RequirePrograms({"xlsx2csv", "ssconvert", "soffice"});
    const TSampleTable t = HostileSample();
    const QString file = Path(u"r.xlsx"_qs);
    Export(t, file);
    const QJsonArray exp = Expected(t);
    {
        const QString out = Path(u"r.x2c.csv"_qs);
        // The -f option makes xlsx2csv write dates as year-month-day, the form in which Expected
        // gives them.
        const TRunResult r = QVXTest::Run(u"xlsx2csv"_qs, {u"-f"_qs, u"%Y-%m-%d"_qs, file, out});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        Compare(u"csv"_qs, out, exp);
    }
    {
        const QString out = Path(u"r.ss.csv"_qs);
        const TRunResult r =
            QVXTest::Run(u"ssconvert"_qs, {u"-T"_qs, u"Gnumeric_stf:stf_csv"_qs, file, out});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        Compare(u"csv"_qs, out, exp);
    }
    {
        // A profile inside the temporary directory keeps the conversion apart from the user's own
        // settings and from a LibreOffice that is already running with them.
        const QString profile = QUrl::fromLocalFile(Path(u"lo-profile"_qs)).toString();
        const TRunResult r = QVXTest::Run(
            u"soffice"_qs,
            {u"-env:UserInstallation="_qs + profile, u"--headless"_qs, u"--convert-to"_qs,
             u"csv:Text - txt - csv (StarCalc):44,34,76"_qs, u"--outdir"_qs, dir.path(), file});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        // soffice takes an output directory, not a file name, and names the result after its
        // input: r.xlsx becomes r.csv.
        Compare(u"csv"_qs, Path(u"r.csv"_qs), exp);
    }
}

// Control characters, which XML cannot hold, travel as _xHHHH_ escapes, and
// texts that look like such an escape have their "_" escaped, as the format
// defines; LibreOffice decodes them back to the source texts. (gnumeric does
// not decode the escapes; before, the control characters were dropped.)
TEST_F(XlsxTest, ControlCharactersAndEscapeLikeTextsSurvive) {
    RequirePrograms({"soffice"});
    TSampleTable t;
    t.Names = {u"S"_qs};
    t.Types = {ctString};
    // The blank after \x1b also ends that hex escape, which would otherwise swallow the e of
    // "end". The third text mixes a complete escape form with _x12_, which has two digits instead
    // of four.
    t.Rows = {{u"ctl\x01\x02\x1b end"_qs}, {u"a_x0041_b"_qs}, {u"_x005F_ and _x12_"_qs}};
    const QString file = Path(u"esc.xlsx"_qs);
    Export(t, file);
    const QString sst = Entry(file, u"xl/sharedStrings.xml"_qs);
    EXPECT_TRUE(sst.contains(u"ctl_x0001__x0002__x001B_ end"_qs)) << sst.toStdString();
    // Without the escaped underscore a reader would decode _x0041_ to the letter A and show "aAb".
    // Written as _x005F_x0041_, it decodes to an underscore followed by the plain text x0041_.
    EXPECT_TRUE(sst.contains(u"a_x005F_x0041_b"_qs)) << sst.toStdString();
    const QString profile = QUrl::fromLocalFile(Path(u"lo-profile"_qs)).toString();
    const TRunResult r = QVXTest::Run(
        u"soffice"_qs,
        {u"-env:UserInstallation="_qs + profile, u"--headless"_qs, u"--convert-to"_qs,
         u"csv:Text - txt - csv (StarCalc):44,34,76"_qs, u"--outdir"_qs, dir.path(), file});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    QFile csv(Path(u"esc.csv"_qs));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Splitting at line feeds is enough here because none of the three texts contains one; the
    // empty part after the final line feed is dropped.
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QString got = lines[i];
        // Strips the quotes that may surround a CSV field. Doubled quotes inside a field are not
        // undone, so the sample texts must not contain any.
        if (got.startsWith(u'"')) got = got.mid(1, got.size() - 2);
        EXPECT_EQ(got, t.Rows[size_t(i)][0].toString()) << i;
    }
}

// Expected marks the nulls as blank cells, so a value that slid into a gap fails twice: at the
// place it left and at the place it took.
TEST_F(XlsxTest, BlanksLeaveGapsAndNumbersStayNumbers) {
    RequireModule("openpyxl");
    const TSampleTable t = GapSample();
    const QString file = Path(u"g.xlsx"_qs);
    Export(t, file);
    Compare(u"openpyxl"_qs, file, Expected(t));
}

TEST_F(XlsxTest, FontsFillsWidthsAndFormats) {
    RequireModule("openpyxl");
    TSampleTable t;
    t.Names = {u"N"_qs, u"S"_qs};
    t.Types = {ctInteger, ctString};
    t.Rows.push_back({7, u"red on yellow"_qs});
    const QString file = Path(u"f.xlsx"_qs);
    Export(t, file, [](TQVExportToXLSX& x) {
        x.Options |= soColorsFonts;
        // Column indexes start at 0 here, so Items(1) is sheet column B and Items(0) is column A.
        // The format is set on the column, and cell B1 is expected to show it.
        TQVXColumn* s = x.Columns.Items(1);
        s->Font.Name = u"Arial"_qs;
        s->Font.Size = 14;
        s->Font.Style = fsBold | fsItalic;
        s->Font.Color = clRed;
        s->Color = clYellow;
        s->Alignment = taRightJustify;
        s->Width = 30;
        x.Columns.Items(0)->Width = 10; // written as 12
    });
    const QJsonArray a =
        Py(u"ws = wb.worksheets[0]; c = ws['B1']\nprint(json.dumps([c.value, c.font.name, "
           "c.font.sz, c.font.b, c.font.i, c.font.color.rgb, c.fill.fgColor.rgb, "
           "c.alignment.horizontal, ws.column_dimensions['B'].width, "
           "ws.column_dimensions['A'].width, ws['A1'].value, ws['A1'].number_format]))"_qs,
           file)
            .toArray();
    ASSERT_EQ(a.size(), 12);
    EXPECT_EQ(a[0].toString(), u"red on yellow"_qs);
    EXPECT_EQ(a[1].toString(), u"Arial"_qs);
    EXPECT_EQ(a[2].toDouble(), 14);
    EXPECT_TRUE(a[3].toBool());
    EXPECT_TRUE(a[4].toBool());
    // openpyxl reports colours as alpha, red, green, blue: opaque red is FFFF0000, and the yellow
    // fill below is FFFFFF00.
    EXPECT_EQ(a[5].toString(), u"FFFF0000"_qs);
    EXPECT_EQ(a[6].toString(), u"FFFFFF00"_qs);
    EXPECT_EQ(a[7].toString(), u"right"_qs);
    EXPECT_EQ(a[8].toDouble(), 30);
    EXPECT_EQ(a[9].toDouble(), 12);
    EXPECT_EQ(a[10].toDouble(), 7);
    EXPECT_EQ(a[11].toString(), u"0"_qs);
}

// Covers the four placements of a currency sign: 0 before and 1 after the number, 2 before and 3
// after it with a space between. The digits have to stay outside the brackets, as in [$kr]
// #,##0.00, since the brackets enclose just the sign.
TEST_F(XlsxTest, CurrencyFormatKeepsTheNumberOutsideTheBracket) {
    struct Case {
        const char* currency;
        int placement;
        // Compared with the raw XML of the styles part, so quotes in a format code appear as
        // &quot;.
        const char* code;
    } cases[] = {{"$", 0, "&quot;$&quot;#,##0.00"},
                 {"€", 3, "#,##0.00 [$€]"},
                 {"zł", 1, "#,##0.00[$zł]"},
                 {"kr", 2, "[$kr] #,##0.00"}};
    TSampleTable t;
    t.Names = {u"C"_qs};
    t.Types = {ctCurrency};
    t.Rows.push_back({12.5});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.currency);
        const QString file = Path(u"c.xlsx"_qs);
        // The placement comes from the shared settings and the sign from the exporter's own
        // DataFormats, so this has to be set before Export runs. TearDown restores it after the
        // last case.
        FormatSettings().CurrencyFormat = c.placement;
        Export(t, file, [&](TQVExportToXLSX& x) {
            x.DataFormats.CurrencyString = QString::fromUtf8(c.currency);
        });
        const QString styles = Entry(file, u"xl/styles.xml"_qs);
        // The attribute's opening and closing quotes belong to the searched text, so the whole
        // format code must match and not just a part of a longer one.
        EXPECT_TRUE(styles.contains(u"formatCode=\""_qs + QString::fromUtf8(c.code) + u'"'))
            << styles.left(400).toStdString();
    }
}

TEST_F(XlsxTest, SheetPartHeadAndEdgeCases) {
    // The arguments are row, then column counted from 1. Columns 1 to 26 are A to Z, so 27 is AA;
    // two letters reach up to 26 + 26 * 26 = 702, which is ZZ, and 703 starts the three-letter
    // names with AAA.
    EXPECT_EQ(TQVExportToXLSX::GetSpreadSheetRange(1, 27), u"AA1"_qs);
    EXPECT_EQ(TQVExportToXLSX::GetSpreadSheetRange(5, 702), u"ZZ5"_qs);
    EXPECT_EQ(TQVExportToXLSX::GetSpreadSheetRange(9, 703), u"AAA9"_qs);
    TSampleTable t;
    t.Names = {u"S"_qs};
    t.Types = {ctString};
    t.Rows.push_back({u" lead"_qs});
    t.Rows.push_back({u"tail "_qs});
    const QString file = Path(u"e.xlsx"_qs);
    Export(t, file, [](TQVExportToXLSX& x) {
        // The handler counts rows from 0, the sheet from 1. A height of 40 for row 0 is written as
        // ht="30" on row 1, a factor of 0.75, while 20 for the next row leaves its element without
        // a height.
        x.OnGetRowHeight = [](QObject*, int row, int& h) { h = row == 0 ? 40 : 20; };
    });
    const QString sheet = Entry(file, u"xl/worksheets/sheet1.xml"_qs);
    EXPECT_TRUE(sheet.contains(u"<dimension ref=\"A1:"_qs)) << sheet.left(300).toStdString();
    EXPECT_TRUE(sheet.contains(u"<row r=\"1\" ht=\"30\" customHeight=\"1\">"_qs));
    EXPECT_TRUE(sheet.contains(u"<row r=\"2\">"_qs));
    const QString sst = Entry(file, u"xl/sharedStrings.xml"_qs);
    // A leading space needs xml:space="preserve", or a reader may strip it. The next check pins
    // that a text with just a trailing space is written without the attribute.
    EXPECT_TRUE(sst.contains(u"<si><t xml:space=\"preserve\"> lead</t></si>"_qs));
    EXPECT_TRUE(sst.contains(u"<si><t>tail </t></si>"_qs));
    EXPECT_TRUE(sst.contains(u"count=\"2\""_qs));
    // An empty source: a valid package with an empty string table.
    TSampleTable empty = t;
    empty.Rows.clear();
    const QString ef = Path(u"empty.xlsx"_qs);
    Export(empty, ef);
    EXPECT_TRUE(Entry(ef, u"xl/sharedStrings.xml"_qs).contains(u"count=\"0\""_qs));
    // Pins the part of the second sheet to its exact size in bytes, so a change to the markup
    // written for a sheet without data also needs a new number here.
    EXPECT_EQ(Entry(ef, u"xl/worksheets/sheet2.xml"_qs).toUtf8().size(), 439);
    if (HaveProgram(u"ssconvert"_qs)) {
        const TRunResult r =
            QVXTest::Run(u"ssconvert"_qs, {u"-T"_qs, u"Gnumeric_stf:stf_csv"_qs, ef, u"fd://1"_qs});
        EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    }
}

// Merging fills Sheet2, then Sheet3, then adds sheets; every name stays
// unique and earlier sheets keep their values.
TEST_F(XlsxTest, MergedSheetsKeepOldDataAndUniqueNames) {
    RequireModule("openpyxl");
    const QString file = Path(u"m.xlsx"_qs);
    TSampleTable a = HostileSample();
    TSampleTable b = GapSample();
    // The first run creates the workbook with its three sheets and puts a into the first.
    Export(a, file, [](TQVExportToXLSX& x) { x.KeyGenerator = u"Data"_qs; });
    // k = 0 appends b, k = 1 appends a and k = 2 appends b, so the sheets end up as a, b, a, b.
    // The first two merges use the two free sheets and the third has to add one, which makes four.
    for (int k = 0; k < 3; ++k)
        Export(k % 2 ? a : b, file, [](TQVExportToXLSX& x) {
            x.KeyGenerator = u"Data"_qs;
            x.Options |= soMergeData;
        });
    const QJsonArray names = Py(u"print(json.dumps(wb.sheetnames))"_qs, file).toArray();
    ASSERT_EQ(names.size(), 4);
    QStringList n;
    // Excel treats sheet names that differ just in case as equal, so they are lowered before
    // duplicates are removed.
    for (const auto& v : names) n << v.toString().toLower();
    n.removeDuplicates();
    EXPECT_EQ(n.size(), 4) << QJsonDocument(names).toJson().toStdString();
    Compare(u"openpyxl"_qs, file, Expected(a), 0);
    Compare(u"openpyxl"_qs, file, Expected(b), 1);
    Compare(u"openpyxl"_qs, file, Expected(a), 2);
    Compare(u"openpyxl"_qs, file, Expected(b), 3);
    EXPECT_GE(Entry(file, u"[Content_Types].xml"_qs).count(u"/xl/worksheets/sheet4.xml"_qs), 1);
    if (HaveProgram(u"ssconvert"_qs)) {
        // With -S ssconvert writes one file per sheet and puts the sheet number, counted from 0,
        // in place of %n. The existence of m3.csv therefore shows that the fourth sheet was read.
        const TRunResult r =
            QVXTest::Run(u"ssconvert"_qs, {u"-S"_qs, u"-T"_qs, u"Gnumeric_stf:stf_csv"_qs, file,
                                           Path(u"m%n.csv"_qs)});
        EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        EXPECT_TRUE(QFile::exists(Path(u"m3.csv"_qs)));
    }
}

// Another program's workbook: its strings on one line, one with a line
// break. New strings get indexes after all of them.
TEST_F(XlsxTest, MergeCountsSharedStringElements) {
    RequireModule("openpyxl");
    const QString file = Path(u"o.xlsx"_qs);
    // The doubled backslash leaves \n for Python to interpret, so A2 gets a real line break within
    // one string.
    const TRunResult w =
        Python(u"import sys, openpyxl\nwb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Old'\n"
               "ws['A1'] = 'one'; ws['A2'] = 'two\\nlines'; ws['A3'] = 'three'; ws['B1'] = 5\n"
               "wb.save(sys.argv[1])"_qs,
               {file});
    ASSERT_EQ(w.ExitCode, 0) << w.Err.toStdString();
    const TSampleTable t = GapSample();
    Export(t, file, [](TQVExportToXLSX& x) {
        // The name asked for is already taken by the existing sheet, so the merge also has to find
        // another one for the new sheet.
        x.KeyGenerator = u"Old"_qs;
        x.Options |= soMergeData;
    });
    const QJsonArray a =
        Py(u"ws = wb['Old']\nprint(json.dumps([wb.sheetnames, ws['A1'].value, ws['A2'].value, "
           "ws['A3'].value, ws['B1'].value]))"_qs,
           file)
            .toArray();
    ASSERT_EQ(a.size(), 5);
    EXPECT_EQ(a[0].toArray().size(), 2);
    // Cells refer to shared strings by index. The old texts still being right shows that their
    // entries kept their places.
    EXPECT_EQ(a[1].toString(), u"one"_qs);
    EXPECT_EQ(a[2].toString(), u"two\nlines"_qs);
    EXPECT_EQ(a[3].toString(), u"three"_qs);
    EXPECT_EQ(a[4].toDouble(), 5);
    // Had the new strings been numbered from a wrong count, the text cells of the appended sheet
    // would show other entries, such as "two" with its line break where "first" belongs.
    Compare(u"openpyxl"_qs, file, Expected(t), 1);
}

// A merge run that fails leaves the old workbook byte for byte; a file that
// is no archive is replaced by a new workbook.
// Workbooks of other programs: an empty sheet list and parts with namespace
// prefixes take the new sheet; a workbook part without a sheet list fails the
// run and leaves the file as it was (the sheet would be unreachable).
TEST_F(XlsxTest, MergeIntoOtherProgramsWorkbookParts) {
    RequireModule("openpyxl");
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                          "relationships\"";
    const QByteArray rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>";
    const QByteArray types =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/"
        "vnd.openxmlformats-package.relationships+xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>";
    const QByteArray pkgRels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    // Packs a minimal workbook of four parts around the given workbook.xml. Its relationships part
    // is empty, so the merge has to add the sheet, its relationship and its content type itself.
    // AddFile returns the handle that SetUncompressed needs to fill the entry.
    auto make = [&](const QString& file, const QByteArray& workbook) {
        TZipArchive z;
        z.SetUncompressed(z.AddFile(u"[Content_Types].xml"_qs, 0), types);
        z.SetUncompressed(z.AddFile(u"_rels/.rels"_qs, 0), pkgRels);
        z.SetUncompressed(z.AddFile(u"xl/workbook.xml"_qs, 0), workbook);
        z.SetUncompressed(z.AddFile(u"xl/_rels/workbook.xml.rels"_qs, 0), rels);
        z.SaveToFile(file);
    };
    const TSampleTable t = GapSample();
    auto append = [&](const QString& file) {
        Export(t, file, [](TQVExportToXLSX& x) {
            x.KeyGenerator = u"New"_qs;
            x.Options |= soMergeData;
        });
    };
    const QString empty = Path(u"empty-list.xlsx"_qs);
    make(empty, "<workbook " + ns + "><sheets/></workbook>");
    append(empty);
    // The list must equal New alone: the appended sheet is the only one, and the requested name is
    // kept because nothing clashes with it.
    EXPECT_EQ(Py(u"print(json.dumps(wb.sheetnames))"_qs, empty).toArray(), QJsonArray{u"New"_qs});
    Compare(u"openpyxl"_qs, empty, Expected(t), 0);

    const QString prefixed = Path(u"prefixed.xlsx"_qs);
    QByteArray px = "<x:workbook " + ns + "><x:sheets/></x:workbook>";
    // Binds the main namespace to the prefix x. The declaration of r is left alone, because
    // "xmlns:r=" does not contain "xmlns=".
    px.replace("xmlns=", "xmlns:x=");
    make(prefixed, px);
    append(prefixed);
    const QString wb = Entry(prefixed, u"xl/workbook.xml"_qs);
    // Read from the raw XML because the prefix itself matters: in this document a sheet element
    // without x: would belong to no namespace and would not count as part of the list.
    EXPECT_TRUE(wb.contains(u"<x:sheets><x:sheet "_qs) && wb.contains(u"name=\"New\""_qs))
        << wb.toStdString();

    const QString broken = Path(u"no-list.xlsx"_qs);
    make(broken, "<workbook " + ns + "/>");
    const QByteArray before = ReadAll(broken);
    // A try block instead of EXPECT_THROW, since the message is checked too: it has to name the
    // part that lacks the list. An exception of another type leaves the block and fails the test.
    try {
        append(broken);
        ADD_FAILURE() << "no exception";
    } catch (const EQVXExcelException& e) {
        EXPECT_TRUE(e.Message().contains(u"xl/workbook.xml"_qs)) << e.Message().toStdString();
    }
    EXPECT_EQ(ReadAll(broken), before);
}

TEST_F(XlsxTest, FailedMergeLeavesTheOldFile) {
    const QString file = Path(u"keep.xlsx"_qs);
    const TSampleTable t = HostileSample();
    Export(t, file);
    const QByteArray before = ReadAll(file);
    EXPECT_THROW(Export(t, file,
                        [](TQVExportToXLSX& x) {
                            x.Options |= soMergeData;
                            int n = 0;
                            // The counter lives in the lambda's own copy, hence mutable. It throws
                            // after the fifth record, when the run is well under way, so the
                            // sample must have at least five rows.
                            x.OnAfterRecord = [n](QObject*, bool&) mutable {
                                if (++n == 5) throw EWriteError(u"disk full"_qs);
                            };
                        }),
                 Exception);
    // Byte equality is stricter than equal cell values: even a rewritten archive with the same
    // content would fail.
    EXPECT_EQ(ReadAll(file), before);

    const QString junk = Path(u"junk.xlsx"_qs);
    {
        // The inner block closes the file, so its text is on disk before it is read back and
        // before the merge opens it.
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a zip file at all, just some text that is long enough");
    }
    // A file that is no workbook is not replaced by a fresh one.
    const QByteArray junkBytes = ReadAll(junk);
    EXPECT_THROW(Export(t, junk, [](TQVExportToXLSX& x) { x.Options |= soMergeData; }),
                 EQVXMergeError);
    EXPECT_EQ(ReadAll(junk), junkBytes);
}

// A picture cell goes to a drawing part that the package declares.
TEST_F(XlsxTest, PicturesAreDeclaredAndOpen) {
    RequireModule("openpyxl");
    // A 2 x 2 24-bit bitmap.
    QByteArray bmp = QByteArray::fromHex("424d460000000000000036000000280000000200000002000000"
                                         "0100180000000000100000000000000000000000000000000000"
                                         "0000ff0000ff00000000ff00ff0000000000");
    QString text;
    // A picture travels in a text cell as one character per byte. The cast to uchar keeps bytes
    // above 0x7F in the range 0 to 255 where char is signed.
    for (char c : bmp) text += QChar(uchar(c));
    TSampleTable t;
    t.Names = {u"P"_qs, u"S"_qs};
    t.Types = {ctGraphic, ctString};
    t.Rows.push_back({text, u"after"_qs});
    const QString file = Path(u"p.xlsx"_qs);
    Export(t, file);
    const QString ct = Entry(file, u"[Content_Types].xml"_qs);
    // The package must declare the drawing part under the very path it is stored at, here with the
    // folder name "drawing".
    EXPECT_TRUE(ct.contains(u"/xl/drawing/drawing1.xml"_qs)) << ct.toStdString();
    const QJsonArray a =
        Py(u"ws = wb.worksheets[0]\nprint(json.dumps([len(ws._images), ws['B1'].value, "
           "ws['A1'].value]))"_qs,
           file)
            .toArray();
    ASSERT_EQ(a.size(), 3);
    EXPECT_EQ(a[0].toInt(), 1);
    EXPECT_EQ(a[1].toString(), u"after"_qs);
    // The picture is attached to the sheet as an image, so its cell must stay empty and not also
    // show the bytes as text, while B1 keeps its place beside it.
    EXPECT_TRUE(a[2].isNull());
}
