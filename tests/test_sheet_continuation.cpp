// Rows beyond a full sheet: with ContinueOnNewSheet the workbook writers go
// on with "Name (2)", "Name (3)" ... each starting with the title row; the
// sheets are filled to a small row limit and read back by openpyxl and
// LibreOffice (every sheet of the XLSX and Excel XML files as CSV).
#include "TestUtil.h"

#include <QVExport/writers/QVX2EXML.h>
#include <QVExport/writers/QVXToolDefaults.h>
#include <QVExport/writers/xls/QVX2XLS.h>
#include <QVExport/zip/QVX2XLSX.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace QVX;
using namespace QVXTest;

namespace {

// Rows of 12 records: a number, a text and a date each.
TSampleTable Orders(int n) {
    TSampleTable t;
    t.Names = {u"Id"_qs, u"Name"_qs, u"Day"_qs};
    t.Types = {ctInteger, ctString, ctDate};
    for (int i = 1; i <= n; ++i)
        t.Rows.push_back({i, QStringLiteral("name %1").arg(i), QDate(2000, 1, 1).addDays(i)});
    return t;
}

// The rows as CSV lines the readers print: title, then the records.
QStringList Lines(const TSampleTable& t, int from, int to) {
    QStringList l{u"Id,Name,Day"_qs};
    for (int i = from; i < to; ++i)
        l << QStringLiteral("%1,name %1,%2")
                 .arg(i + 1)
                 .arg(t.Rows[size_t(i)][2].toDate().toString(u"yyyy-MM-dd"_qs));
    return l;
}

template <class T> void Continuing(T& w, int limit) {
    w.AddTitle = true;
    w.KeyGenerator = u"Orders"_qs;
    w.ContinueOnNewSheet = true;
    w.SetSheetRowLimit(limit);
    w.DataFormats.DateSeparator = u'-';
}

class SheetContinuation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        saved = FormatSettings();
        FormatSettings().ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    }
    void TearDown() override { FormatSettings() = saved; }
    QString Path(const QString& n) const { return dir.filePath(n); }
    TFormatSettings saved;
    QTemporaryDir dir;
};

// 13 records with 5 rows a sheet: 4 + 4 + 4 + 1 records on four sheets, each
// under the title; openpyxl sees the names, the order and every value.
TEST_F(SheetContinuation, XlsxSheetsReadBackByOpenpyxl) {
    ASSERT_EQ(Python(u"import openpyxl"_qs).ExitCode, 0) << "python3-openpyxl is missing";
    const TSampleTable t = Orders(13);
    const QString file = Path(u"o.xlsx"_qs);
    ASSERT_EQ(ExportWith<TQVExportToXLSX>(t, file, [](TQVExportToXLSX& w) { Continuing(w, 5); }),
              erCompleted);
    const TRunResult r = Python(u"import sys, openpyxl\n"
                                "b = openpyxl.load_workbook(sys.argv[1])\n"
                                "print('|'.join(b.sheetnames))\n"
                                "for s in b.worksheets:\n"
                                "  print(s.title, s.dimensions)\n"
                                "  for row in s.iter_rows(values_only=True):\n"
                                "    print(','.join(v.strftime('%Y-%m-%d') if hasattr(v, "
                                "'strftime') else str(v) for v in row))\n"_qs,
                                {file});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    QStringList want{u"Orders|Orders (2)|Orders (3)|Orders (4)|Sheet2|Sheet3"_qs};
    const int rows[][2] = {{0, 4}, {4, 8}, {8, 12}, {12, 13}};
    const char* names[] = {"Orders", "Orders (2)", "Orders (3)", "Orders (4)"};
    for (int s = 0; s < 4; ++s) {
        const int n = rows[s][1] - rows[s][0] + 1;
        want << QStringLiteral("%1 A1:C%2").arg(QLatin1String(names[s])).arg(n);
        want << Lines(t, rows[s][0], rows[s][1]);
    }
    want << u"Sheet2 A1:A1"_qs << u"Sheet3 A1:A1"_qs;
    EXPECT_EQ(QString::fromUtf8(r.Out).trimmed().toStdString(), want.join(u'\n').toStdString());
}

// The BIFF8 workbook: a worksheet substream per sheet, read by xlrd, with
// columns sized to their texts too.
TEST_F(SheetContinuation, XlsSheetsReadBackByXlrd) {
    ASSERT_EQ(Python(u"import xlrd"_qs).ExitCode, 0) << "python3-xlrd is missing";
    const TSampleTable t = Orders(13);
    for (bool fit : {false, true}) {
        SCOPED_TRACE(fit);
        const QString file = Path(fit ? u"fit.xls"_qs : u"o.xls"_qs);
        ASSERT_EQ(ExportWith<TQVExportToXLS>(t, file,
                                             [fit](TQVExportToXLS& w) {
                                                 Continuing(w, 5);
                                                 w.Version = exvExcel8;
                                                 w.SheetName = u"Orders"_qs;
                                                 w.AutoFitColumns = fit;
                                             }),
                  erCompleted);
        const TRunResult r =
            Python(u"import sys, datetime, xlrd\n"
                   "b = xlrd.open_workbook(sys.argv[1])\n"
                   "for s in b.sheets():\n"
                   "  print(s.name, s.nrows, [round(s.colinfo_map[c].width / 256) "
                   "for c in range(3) if c in s.colinfo_map] if b.formatting_info else '')\n"
                   "  for r in range(s.nrows):\n"
                   "    v = s.row_values(r)\n"
                   "    if r: v = [int(v[0]), v[1], datetime.datetime(*xlrd.xldate_as_tuple(v[2], "
                   "b.datemode)).strftime('%Y-%m-%d')]\n"
                   "    print(','.join(str(x) for x in v))\n"_qs,
                   {file});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        QStringList want;
        const int rows[][2] = {{0, 4}, {4, 8}, {8, 12}, {12, 13}};
        const char* names[] = {"Orders", "Orders (2)", "Orders (3)", "Orders (4)"};
        for (int s = 0; s < 4; ++s) {
            want << QStringLiteral("%1 %2 ")
                        .arg(QLatin1String(names[s]))
                        .arg(rows[s][1] - rows[s][0] + 1);
            want << Lines(t, rows[s][0], rows[s][1]);
        }
        EXPECT_EQ(QString::fromUtf8(r.Out).trimmed().toStdString(),
                  want.join(u'\n').trimmed().toStdString());
    }
}

// LibreOffice opens the XLSX, BIFF8 and Excel XML workbooks and prints every
// sheet; the same records on the same sheets.
TEST_F(SheetContinuation, LibreOfficeReadsEverySheet) {
    ASSERT_TRUE(HaveProgram(u"soffice"_qs)) << "LibreOffice (libreoffice-calc) is missing";
    const TSampleTable t = Orders(7);
    ASSERT_EQ(ExportWith<TQVExportToXLSX>(t, Path(u"x.xlsx"_qs),
                                          [](TQVExportToXLSX& w) { Continuing(w, 4); }),
              erCompleted);
    ASSERT_EQ(ExportWith<TQVExportToXLS>(t, Path(u"b.xls"_qs),
                                         [](TQVExportToXLS& w) {
                                             Continuing(w, 4);
                                             w.Version = exvExcel8;
                                             w.SheetName = u"Orders"_qs;
                                         }),
              erCompleted);
    ASSERT_EQ(ExportWith<TQVExportToExcelXML>(t, Path(u"e.xml"_qs),
                                              [](TQVExportToExcelXML& w) { Continuing(w, 4); }),
              erCompleted);
    // Sheet -1: every sheet to a file of its own, NAME-SHEET.csv.
    const TRunResult r = QVXTest::Run(
        u"soffice"_qs,
        {u"-env:UserInstallation="_qs + QUrl::fromLocalFile(Path(u"lo"_qs)).toString(),
         u"--headless"_qs, u"--convert-to"_qs,
         u"csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"_qs,
         u"--outdir"_qs, Path(u"out"_qs), Path(u"x.xlsx"_qs), Path(u"e.xml"_qs),
         Path(u"b.xls"_qs)});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    for (const char* base : {"x", "e", "b"}) {
        SCOPED_TRACE(base);
        const int rows[][2] = {{0, 3}, {3, 6}, {6, 7}};
        const char* names[] = {"Orders", "Orders (2)", "Orders (3)"};
        for (int s = 0; s < 3; ++s) {
            QFile f(Path(
                QStringLiteral("out/%1-%2.csv").arg(QLatin1String(base), QLatin1String(names[s]))));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly))
                << f.fileName().toStdString() << " in "
                << QDir(Path(u"out"_qs)).entryList().join(u' ').toStdString();
            // Dates print in the number format of the locale: MM/DD/YYYY.
            QString got = QString::fromUtf8(f.readAll()).trimmed().remove(u'\r');
            got.replace(QRegularExpression(u"(\\d\\d)/(\\d\\d)/(\\d{4})"_qs), u"\\3-\\1-\\2"_qs);
            EXPECT_EQ(got.toStdString(),
                      Lines(t, rows[s][0], rows[s][1]).join(u'\n').toStdString());
        }
    }
}

// Off (the components' default): the full sheet ends the run as before.
TEST_F(SheetContinuation, OffTheRowLimitStillFails) {
    const TSampleTable t = Orders(6);
    TQVExportToXLSX x;
    auto e = t.Engine();
    UseTable(x, t, e.get(), Path(u"off.xlsx"_qs));
    x.AddTitle = true;
    x.SetSheetRowLimit(5);
    EXPECT_THROW(x.Execute(), EQVXMaxRowCountException);
    TQVExportToXLS b8;
    auto e8 = t.Engine();
    UseTable(b8, t, e8.get(), Path(u"off.xls"_qs));
    b8.Version = exvExcel8;
    b8.AddTitle = true;
    b8.SetSheetRowLimit(5);
    EXPECT_THROW(b8.Execute(), EQVXMaxRowCountException);
    // The profile of the command turns it on for the workbook writers.
    TQVExportToXLSX a;
    TQVExportToExcelXML b;
    TQVExportToXLS c;
    EXPECT_FALSE(a.ContinueOnNewSheet || b.ContinueOnNewSheet || c.ContinueOnNewSheet);
    ApplyToolDefaults(a, u"a.xlsx"_qs, u"t"_qs);
    ApplyToolDefaults(b, u"b.xml"_qs, u"t"_qs);
    ApplyToolDefaults(c, u"c.xls"_qs, u"t"_qs);
    EXPECT_TRUE(a.ContinueOnNewSheet && b.ContinueOnNewSheet && c.ContinueOnNewSheet);
}

// Sheet names of the workbook, the sheet names docProps/app.xml lists and
// the count it heads them with, one line each.
const char AppSheets[] =
    "import sys, zipfile, re, openpyxl\n"
    "print('|'.join(openpyxl.load_workbook(sys.argv[1]).sheetnames))\n"
    "a = zipfile.ZipFile(sys.argv[1]).read('docProps/app.xml').decode()\n"
    "t = re.search(r'<TitlesOfParts><vt:vector size=\"(\\d+)\"[^>]*>(.*)</vt:vector>', a)\n"
    "names = re.findall(r'<vt:lpstr>([^<]*)</vt:lpstr>', t.group(2))\n"
    "print('|'.join(names))\n"
    "print(t.group(1), re.search(r'<vt:i4>(\\d+)</vt:i4>', a).group(1), len(names))\n";

// An append to a workbook goes on with new sheets at the limit as a fresh
// export does: the appended sheet and its continuations follow each other,
// every sheet keeps its rows, app.xml lists them all.
TEST_F(SheetContinuation, AppendContinuesOnNewSheets) {
    ASSERT_EQ(Python(u"import openpyxl"_qs).ExitCode, 0) << "python3-openpyxl is missing";
    const TSampleTable t = Orders(7);
    const QString file = Path(u"a.xlsx"_qs);
    ASSERT_EQ(ExportWith<TQVExportToXLSX>(t, file, [](TQVExportToXLSX& w) { Continuing(w, 4); }),
              erCompleted);
    for (const char* key : {"More", "Orders"}) {
        SCOPED_TRACE(key);
        ASSERT_EQ(ExportWith<TQVExportToXLSX>(t, file,
                                              [key](TQVExportToXLSX& w) {
                                                  Continuing(w, 4);
                                                  w.KeyGenerator = QString::fromLatin1(key);
                                                  w.Options |= soMergeData;
                                              }),
                  erCompleted);
    }
    const TRunResult r = Python(u"import sys, openpyxl\n"
                                "b = openpyxl.load_workbook(sys.argv[1])\n"
                                "for s in b.worksheets:\n"
                                "  print(s.title, s.dimensions)\n"
                                "  for row in s.iter_rows(values_only=True):\n"
                                "    print(','.join(v.strftime('%Y-%m-%d') if hasattr(v, "
                                "'strftime') else str(v) for v in row))\n"_qs,
                                {file});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // The empty sheets take the appends (Sheet2 the first, Sheet3 the
    // second, named apart from the first run's sheets), their continuations
    // follow each.
    const char* names[] = {"Orders",   "Orders (2)", "Orders (3)",     "More",          "More (2)",
                           "More (3)", "Orders (4)", "Orders (4) (2)", "Orders (4) (3)"};
    QStringList want;
    for (const char* n : names) {
        const int k = QString::fromLatin1(n).endsWith(u"(3)"_qs)   ? 2
                      : QString::fromLatin1(n).endsWith(u"(2)"_qs) ? 1
                                                                   : 0;
        const int from = 3 * k, to = std::min(from + 3, 7);
        want << QStringLiteral("%1 A1:C%2").arg(QLatin1String(n)).arg(to - from + 1);
        want << Lines(t, from, to);
    }
    EXPECT_EQ(QString::fromUtf8(r.Out).trimmed().toStdString(), want.join(u'\n').toStdString());
    const TRunResult a = Python(QString::fromLatin1(AppSheets), {file});
    ASSERT_EQ(a.ExitCode, 0) << a.Err.toStdString();
    const QStringList l = QString::fromUtf8(a.Out).trimmed().split(u'\n');
    ASSERT_EQ(l.size(), 3);
    EXPECT_EQ(l[0].toStdString(),
              QStringList(std::begin(names), std::end(names)).join(u'|').toStdString());
    EXPECT_EQ(l[1], l[0]);
    EXPECT_EQ(l[2], u"9 9 9"_qs);

    // LibreOffice reads the appended sheets too.
    ASSERT_TRUE(HaveProgram(u"soffice"_qs)) << "LibreOffice (libreoffice-calc) is missing";
    const TRunResult lo = QVXTest::Run(
        u"soffice"_qs,
        {u"-env:UserInstallation="_qs + QUrl::fromLocalFile(Path(u"lo"_qs)).toString(),
         u"--headless"_qs, u"--convert-to"_qs,
         u"csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"_qs,
         u"--outdir"_qs, Path(u"out"_qs), file});
    ASSERT_EQ(lo.ExitCode, 0) << lo.Err.toStdString();
    for (const char* n : {"More (3)", "Orders (4) (2)"}) {
        QFile f(Path(QStringLiteral("out/a-%1.csv").arg(QLatin1String(n))));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly))
            << n << " in " << QDir(Path(u"out"_qs)).entryList().join(u' ').toStdString();
        QString got = QString::fromUtf8(f.readAll()).trimmed().remove(u'\r');
        got.replace(QRegularExpression(u"(\\d\\d)/(\\d\\d)/(\\d{4})"_qs), u"\\3-\\1-\\2"_qs);
        const int from = QLatin1String(n).endsWith(u"(3)"_qs) ? 6 : 3;
        EXPECT_EQ(got.toStdString(),
                  Lines(t, from, std::min(from + 3, 7)).join(u'\n').toStdString());
    }
}

// Pictures land on the sheet of their row, anchored in that sheet's rows;
// the fresh workbook's app.xml lists every sheet.
TEST_F(SheetContinuation, PicturesOnTheSheetOfTheirRow) {
    ASSERT_EQ(Python(u"import openpyxl, PIL"_qs).ExitCode, 0)
        << "python3-openpyxl and python3-pil are missing";
    // Record i holds a picture i + 1 pixels wide, so each is known by its size.
    TSampleTable t;
    t.Names = {u"Id"_qs, u"Photo"_qs};
    t.Types = {ctInteger, ctGraphic};
    for (int i = 1; i <= 7; ++i) {
        QString text;
        for (char c : Bmp24(i + 1, 2)) text += QChar(uchar(c));
        t.Rows.push_back({i, text});
    }
    const QString file = Path(u"p.xlsx"_qs);
    ASSERT_EQ(ExportWith<TQVExportToXLSX>(t, file, [](TQVExportToXLSX& w) { Continuing(w, 4); }),
              erCompleted);
    const TRunResult r =
        Python(u"import sys, openpyxl\n"
               "b = openpyxl.load_workbook(sys.argv[1])\n"
               "for s in b.worksheets:\n"
               "  print(s.title, [c.value for c in s['A']], sorted((i.anchor._from.row, "
               "i.anchor._from.col, i.width) for i in s._images))\n"_qs,
               {file});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(QString::fromUtf8(r.Out).trimmed().toStdString(),
              "Orders ['Id', 1, 2, 3] [(1, 1, 2), (2, 1, 3), (3, 1, 4)]\n"
              "Orders (2) ['Id', 4, 5, 6] [(1, 1, 5), (2, 1, 6), (3, 1, 7)]\n"
              "Orders (3) ['Id', 7] [(1, 1, 8)]\n"
              "Sheet2 [None] []\n"
              "Sheet3 [None] []");
    const TRunResult a = Python(QString::fromLatin1(AppSheets), {file});
    ASSERT_EQ(a.ExitCode, 0) << a.Err.toStdString();
    EXPECT_EQ(QString::fromUtf8(a.Out).trimmed().toStdString(),
              "Orders|Orders (2)|Orders (3)|Sheet2|Sheet3\n"
              "Orders|Orders (2)|Orders (3)|Sheet2|Sheet3\n"
              "5 5 5");
}

// A long sheet name is cut so that its number fits in 31 characters.
TEST_F(SheetContinuation, NamesOfContinuedSheets) {
    EXPECT_EQ(ContinuedSheetName(u"Orders"_qs, 1), u"Orders"_qs);
    EXPECT_EQ(ContinuedSheetName(u"Orders"_qs, 12), u"Orders (12)"_qs);
    const QString l(31, u'x');
    EXPECT_EQ(ContinuedSheetName(l, 3), QString(27, u'x') + u" (3)"_qs);
}

} // namespace
