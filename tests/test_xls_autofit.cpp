// AutoFitColumns of the XLS writer: widths from the longest text of each
// column, read back with xlrd.
#include "TestUtil.h"
#include <QVExport/writers/xls/QVX2XLS.h>

#include <gtest/gtest.h>

using namespace QVX;

// Exports one small table once per Excel file version, then has a Python script reopen each file
// with xlrd and print the stored column widths, one long cell and the row count. All versions must
// give the same output.
TEST(XlsAutoFit, ColumnWidthsFollowTheLongestTexts) {
    QTemporaryDir dir;
    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("N"), QStringLiteral("Long name"), QStringLiteral("S")};
    t.Types = {ctInteger, ctString, ctString};
    // The line break makes the last column show that only the longest line counts: 8 characters,
    // not the 13 of the whole text.
    t.Rows = {{1, QStringLiteral("short"), QStringLiteral("a")},
              {22, QString(40, u'x'), QStringLiteral("line one\nline")}};
    for (TQVExportXLSVersion v : {exvExcel2, exvExcel4, exvExcel5, exvExcel8}) {
        // Declared before the writer, so it is destroyed after the writer that was given its raw
        // pointer.
        auto e = t.Engine();
        TQVExportToXLS w;
        w.Options &= ~TQVOptions(soShowMessage);
        w.ColumnSource = csDataEngine;
        w.SetDataEngine(e.get());
        t.FillColumns(w.Columns); // declared widths 12
        w.Version = v;
        w.AddTitle = true;
        w.AutoFitColumns = true;
        w.Header = QStringList{QString(80, u'h')}; // does not size a column
        const QString file = dir.filePath(QStringLiteral("fit%1.xls").arg(int(v)));
        w.SetFileName(file);
        w.Execute();
        ASSERT_EQ(w.ExportResult(), erCompleted);
        // Widths come back in 1/256 of a character: (2 + 1) * 256 = 768. The 4 rows are header,
        // titles and two records.
        const auto r = QVXTest::Python(
            QStringLiteral("import sys, xlrd\n"
                           "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
                           "s = b.sheet_by_index(0)\n"
                           "print(','.join(str(s.colinfo_map[c].width) for c in range(3)))\n"
                           "print(s.cell_value(3, 1) == 'x' * 40, s.nrows)\n"),
            {file});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        // "22" (2) + 1; 40 x + 1; "line one" (8) + 1 (the title "Long name" is shorter).
        EXPECT_EQ(r.Out.trimmed(), QByteArray("768,10496,2304\nTrue 4")) << int(v);
    }
}
