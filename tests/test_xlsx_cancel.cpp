// A cancelled XLSX run keeps the rows written so far: the sheet's dimension
// declares those rows, not the rows the source held, so readers that size a
// sheet by it (openpyxl's read-only mode) see what is there.
#include "TestUtil.h"

#include <QVExport/zip/QVX2XLSX.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace QVX;
using namespace QVXTest;

namespace {

TSampleTable Numbers(int n) {
    TSampleTable t;
    t.Names = {u"Id"_qs, u"Name"_qs, u"Amount"_qs};
    t.Types = {ctInteger, ctString, ctDouble};
    for (int i = 1; i <= n; ++i) t.Rows.push_back({i, QStringLiteral("n%1").arg(i), i * 0.5});
    return t;
}

// Every sheet as "title dimension max_row last-id", read-only (sized by the
// dimension) and then in full.
const char ReadSheets[] = "import sys, openpyxl\n"
                          "for ro in (True, False):\n"
                          "  b = openpyxl.load_workbook(sys.argv[1], read_only=ro)\n"
                          "  for s in b.worksheets[:int(sys.argv[2])]:\n"
                          "    rows = list(s.iter_rows(values_only=True))\n"
                          "    print(s.title, s.max_row, len(rows), rows[-1][0])\n";

struct TCancelCase {
    const char* Name;
    int Records;   // in the source
    int CancelAt;  // records written before the run is cancelled
    int SheetRows; // row limit of a sheet (0: the format's)
    int Threads;
    // "title max_row rows last-id" of each sheet, as openpyxl prints them.
    QStringList Sheets;
};

TEST(XlsxCancel, DimensionEndsAtTheLastWrittenRow) {
    ASSERT_EQ(Python(u"import openpyxl"_qs).ExitCode, 0) << "python3-openpyxl is missing";
    const TCancelCase cases[] = {
        // One deflate stream in memory.
        {"small", 500, 120, 0, 4, {u"T 121 121 120"_qs}},
        // Blocks in a temporary file, on the calling thread and on several.
        {"large", 30000, 15000, 0, 1, {u"T 15001 15001 15000"_qs}},
        {"large, threads", 30000, 25000, 0, 3, {u"T 25001 25001 25000"_qs}},
        // Continued sheets: the full ones keep their rows, the last one ends
        // where the run stopped.
        {"continued", 40, 23, 10, 4, {u"T 10 10 9"_qs, u"T (2) 10 10 18"_qs, u"T (3) 6 6 23"_qs}},
        // Cancelled before the first record: the title row alone.
        {"at once", 50, 0, 0, 4, {u"T 1 1 Id"_qs}},
    };
    QTemporaryDir dir;
    for (const TCancelCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TSampleTable t = Numbers(c.Records);
        const QString file = dir.filePath(QString::fromLatin1(c.Name) + u".xlsx"_qs);
        const int at = c.CancelAt;
        const TQVXResult r = ExportWith<TQVExportToXLSX>(t, file, [&](TQVExportToXLSX& x) {
            x.AddTitle = true;
            x.KeyGenerator = u"T"_qs;
            x.CompressionThreads = c.Threads;
            if (c.SheetRows) {
                x.ContinueOnNewSheet = true;
                x.SetSheetRowLimit(c.SheetRows);
            }
            x.OnProgress = [at](QObject*, int Done, int, bool& Abort) { Abort = Done >= at; };
        });
        EXPECT_EQ(r, erCanceled);
        const TRunResult p =
            Python(QString::fromLatin1(ReadSheets), {file, QString::number(c.Sheets.size())});
        ASSERT_EQ(p.ExitCode, 0) << p.Err.toStdString();
        const QString want = (c.Sheets + c.Sheets).join(u'\n');
        EXPECT_EQ(QString::fromUtf8(p.Out).trimmed().toStdString(), want.toStdString());
    }
}

// A run that completes declares its rows as before.
TEST(XlsxCancel, CompletedRunDeclaresEveryRow) {
    QTemporaryDir dir;
    const QString file = dir.filePath(u"all.xlsx"_qs);
    ASSERT_EQ(ExportWith<TQVExportToXLSX>(Numbers(12), file,
                                          [](TQVExportToXLSX& x) { x.AddTitle = true; }),
              erCompleted);
    const TRunResult p =
        Python(u"import sys, zipfile, re\n"
               "s = zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml')\n"
               "print(re.search(rb'<dimension ref=\"([^\"]*)\"', s).group(1).decode())\n"_qs,
               {file});
    ASSERT_EQ(p.ExitCode, 0) << p.Err.toStdString();
    EXPECT_EQ(p.Out.trimmed(), "A1:C13");
}

} // namespace
