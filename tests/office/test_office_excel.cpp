// Spreadsheet automation writer: the calls of a small table in order, the
// text guard, failures, and a workbook built by LibreOffice read back with
// openpyxl.
#include "OfficeTestUtil.h"
#include <QVExport/office/QVX2Excel.h>
#include <QVExport/office/QVXOfficeServer.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace QVX;

namespace {

using QVXTest::SmallTable;

// The base builds the writer, its engine and, when recording, the server that answers in place of
// an office. Rec stays null for a run through LibreOffice, so the prepared answers are set only
// when it exists.
struct TExcelRun : QVXTest::TOfficeRun<TQVExportToExcel> {
    TExcelRun(const QVXTest::TSampleTable& t, bool recording, const QString& name = "out.xlsx")
        : TOfficeRun(t, recording, name) {
        if (Rec) {
            // With a count of 1 the writer looks at Sheets.Item(1) alone, and the name Sheet1
            // differs from the sheet name of the export, so the run takes the path that adds a
            // sheet. Other answers would change the start of the expected transcript.
            Rec->Answers["Count"] = 1;
            Rec->Answers["Name"] = QStringLiteral("Sheet1");
        }
    }
};

} // namespace

TEST(OfficeExcel, TranscriptOfASmallTable) {
    TExcelRun r(SmallTable(), true);
    r.W->Execute();
    ASSERT_EQ(r.W->ExportResult(), erCompleted);
    const QString app = "Excel.Application";
    const QString sheet = app + ".ActiveSheet";
    const QString file = r.File();
    // The members reached on the way (object gets) are left out here: the
    // list shows the calls and assignments in order.
    QStringList calls;
    // A line is kept when it assigns or holds a parenthesis. That parenthesis may sit earlier in
    // the path: Columns(1).Borders would pass because of Columns(1) though it is a plain object
    // get, so lines ending in .Borders are dropped separately.
    for (const QString& l : r.Rec->Transcript)
        if ((l.contains(":=") || l.contains('(')) && !l.endsWith(".Borders")) calls << l;
    const QStringList expected = {
        "CreateObject(\"Excel.Application\")",
        app + ".Application.EnableEvents := False",
        app + ".Application.DisplayAlerts := False",
        // One sheet, not the export's: the last one is activated, a sheet added.
        app + ".WorkBooks.Add.Sheets.Item(1)",
        app + ".WorkBooks.Add.Sheets.Item(1).Name",
        app + ".WorkBooks.Add.Sheets.Item(1)",
        app + ".WorkBooks.Add.Sheets.Item(1).Activate()",
        app + ".WorkBooks.Add.Sheets.Add.Name := \"QVExport 5.0 (b17)\"",
        app + ".WorkBooks.Add.Sheets.Add.Activate()",
        sheet + ".Columns(1)",
        sheet + ".Columns(1).NumberFormat := \"0\"",
        sheet + ".Columns(1).ColumnWidth := 12",
        sheet + ".Columns(1).Borders.Item(7)",
        sheet + ".Columns(1).Borders.Item(7).LineStyle := 1",
        sheet + ".Columns(1).Borders.Item(10)",
        sheet + ".Columns(1).Borders.Item(10).LineStyle := 1",
        sheet + ".Columns(2)",
        sheet + ".Columns(2).NumberFormat := \"@\"",
        sheet + ".Columns(2).ColumnWidth := 12",
        sheet + ".Columns(2).Borders.Item(7)",
        sheet + ".Columns(2).Borders.Item(7).LineStyle := 1",
        sheet + ".Columns(2).Borders.Item(10)",
        sheet + ".Columns(2).Borders.Item(10).LineStyle := 1",
        // Titles, then the two records, each row in one call.
        sheet + ".Range(\"A1\", \"B1\")",
        sheet + ".Range(\"A1\", \"B1\").Value := [[\"'ID\", \"'Name\"]]",
        sheet + ".Range(\"A1\", \"B1\").Borders.Item(8)",
        sheet + ".Range(\"A1\", \"B1\").Borders.Item(8).LineStyle := 1",
        sheet + ".Range(\"A1\", \"B1\").Borders.Item(9)",
        sheet + ".Range(\"A1\", \"B1\").Borders.Item(9).LineStyle := 1",
        sheet + ".Range(\"A2\", \"B2\")",
        sheet + ".Range(\"A2\", \"B2\").Value := [[1, \"'=SUM(A1:A3)\"]]",
        sheet + ".Range(\"A2\", \"B2\").Borders.Item(8)",
        sheet + ".Range(\"A2\", \"B2\").Borders.Item(8).LineStyle := 1",
        sheet + ".Range(\"A2\", \"B2\").Borders.Item(9)",
        sheet + ".Range(\"A2\", \"B2\").Borders.Item(9).LineStyle := 1",
        sheet + ".Range(\"A3\", \"B3\")",
        sheet + ".Range(\"A3\", \"B3\").Value := [[2, \"'b\"]]",
        sheet + ".Range(\"A3\", \"B3\").Borders.Item(8)",
        sheet + ".Range(\"A3\", \"B3\").Borders.Item(8).LineStyle := 1",
        sheet + ".Range(\"A3\", \"B3\").Borders.Item(9)",
        sheet + ".Range(\"A3\", \"B3\").Borders.Item(9).LineStyle := 1",
        sheet + ".Columns(1)",
        sheet + ".Columns(1).Hidden := False",
        sheet + ".Columns(2)",
        sheet + ".Columns(2).Hidden := False",
        app + ".WorkBooks.Add.SaveAs(\"" + file + "\")",
        app + ".WorkBooks.Add.Close()",
        app + ".Quit()",
    };
    // Joining each list into one text checks order, number and wording of the calls at once, and
    // lets gtest show the lines that differ.
    EXPECT_EQ(calls.join("\n").toStdString(), expected.join("\n").toStdString());
    // The writer still exists here, so the count has to reach zero through the run itself and not
    // through the writer's destructor.
    EXPECT_EQ(r.Rec->LiveObjects(), 0);
}

TEST(OfficeExcel, AddressesVersionsAndWidths) {
    // Columns count from 1 and there is no zero digit: 26 is still one letter, 27 = 1 * 26 + 1
    // gives AA, and two letters end at 26 + 26 * 26 = 702, so 703 is the first with three.
    EXPECT_EQ(TQVExportToExcel::ColumnLetters(1), "A");
    EXPECT_EQ(TQVExportToExcel::ColumnLetters(26), "Z");
    EXPECT_EQ(TQVExportToExcel::ColumnLetters(27), "AA");
    EXPECT_EQ(TQVExportToExcel::ColumnLetters(702), "ZZ");
    EXPECT_EQ(TQVExportToExcel::ColumnLetters(703), "AAA");

    TExcelRun r(SmallTable(), true);
    // Both settings count what is skipped: after 2 columns the first field lands in column 3 (C),
    // and after 3 rows the titles take row 4 and the first record row 5. Hence Columns(3) and C5
    // below.
    r.W->StartColumn = 2;
    r.W->StartRow = 3;
    r.W->ExcelVersion = evExcel9597;
    r.W->Columns[0]->Width = 80;
    r.W->Columns[1]->Width = 0;
    r.W->Execute();
    ASSERT_EQ(r.W->ExportResult(), erCompleted);
    const QStringList& t = r.Rec->Transcript;
    const QString sheet = "Excel.Application.ActiveSheet";
    EXPECT_TRUE(t.contains(sheet + ".Columns(3).ColumnWidth := 50"));
    // The column of width 0 gets no number format, yet its value stays in the row's call, as the
    // range up to D5 shows. The joined text is searched for a fragment; contains on the list
    // matches whole lines only.
    EXPECT_FALSE(t.join('\n').contains(".Columns(4).NumberFormat"));
    EXPECT_TRUE(t.contains(sheet + ".Range(\"C5\", \"D5\").Value := [[1, \"'=SUM(A1:A3)\"]]"))
        << t.join('\n').toStdString();
    // This version adds a second argument to SaveAs; the default version in the transcript test
    // passes the file name alone.
    EXPECT_TRUE(t.contains("Excel.Application.WorkBooks.Add.SaveAs(\"" + r.File() + "\", -4143s)"));
}

TEST(OfficeExcel, AFailedCallStillClosesAndQuits) {
    TExcelRun r(SmallTable(), true);
    // This is the line that writes the first record, so the failure comes after the column
    // settings and the titles, while a workbook is open.
    r.Rec->FailOn =
        "Excel.Application.ActiveSheet.Range(\"A2\", \"B2\").Value := [[1, \"'=SUM(A1:A3)\"]]";
    EXPECT_THROW(r.W->Execute(), EQVXAutomationError);
    EXPECT_EQ(r.W->ExportResult(), erFailed);
    const QStringList& t = r.Rec->Transcript;
    EXPECT_FALSE(t.join('\n').contains("SaveAs"));
    // Ends the test before size() - 2 could become a negative index.
    ASSERT_GE(t.size(), 2);
    EXPECT_EQ(t[t.size() - 2], "Excel.Application.WorkBooks.Add.Close()");
    EXPECT_EQ(t.last(), "Excel.Application.Quit()");
}

TEST(OfficeExcel, AnAttachedApplicationIsNeverQuit) {
    TExcelRun r(SmallTable(), true);
    // Both settings are needed: the server reports a running application, and the writer is told
    // to attach to it.
    r.Rec->RunningInstance = true;
    r.W->UseCurrentInstance = true;
    r.W->Execute();
    ASSERT_EQ(r.W->ExportResult(), erCompleted);
    EXPECT_EQ(r.Rec->Transcript.first(), "GetActiveObject(\"Excel.Application\")");
    // An application the run did not start may hold other documents, so it has to stay open.
    EXPECT_FALSE(r.Rec->Transcript.contains("Excel.Application.Quit()"));
}

TEST(OfficeExcel, MissingApplicationFailsClearly) {
    TExcelRun r(SmallTable(), true);
    r.Rec->MissingClasses << "Excel.Application";
    // A try block instead of EXPECT_THROW, because the message is checked too: it must name the
    // missing class. FAIL returns from the test at once.
    try {
        r.W->Execute();
        FAIL() << "no error";
    } catch (const EQVXAutomationError& e) {
        EXPECT_TRUE(e.Message().contains("Excel.Application"));
    }
    EXPECT_EQ(r.W->ExportResult(), erFailed);
}

// The installation check tells what this machine has.
TEST(OfficeExcel, InstalledMatchesTheMachine) {
    // Both parts are required, Calc's library and Python's uno module. Python is started only if
    // the library exists.
    const bool have = QFileInfo::exists("/usr/lib/libreoffice/program/libsclo.so") &&
                      QVXTest::Python("import uno").ExitCode == 0;
    EXPECT_EQ(MSExcelIsInstalled(), have);
}

// LibreOffice builds the workbook: values read back with openpyxl, texts that
// look like formulas stay text, and no office process of the run remains.
TEST(OfficeExcelLibreOffice, HostileValuesReadBackAndNoOfficeRemains) {
    if (!MSExcelIsInstalled()) GTEST_SKIP() << "LibreOffice Calc with python3-uno is missing";
    QVXTest::TSampleTable t = QVXTest::HostileSample();
    // The added names begin with =, +, - and @, which a spreadsheet could take for the start of a
    // formula.
    t.Rows.push_back(
        {12, QStringLiteral("=HYPERLINK(\"http://x\")"), 1.0, QDate(2020, 1, 1), true});
    t.Rows.push_back({13, QStringLiteral("+1"), 2.0, QDate(2020, 1, 2), false});
    t.Rows.push_back({14, QStringLiteral("-1+2"), 3.0, QDate(2020, 1, 3), true});
    t.Rows.push_back({15, QStringLiteral("@x"), 4.0, QDate(2020, 1, 4), false});
    // The file name holds a space, #, % and a non-ASCII letter, which need escaping in a URL; the
    // file must still end up under exactly this name for openpyxl to open it.
    TExcelRun r(t, false, "a b#%ü.xlsx");
    r.W->Execute();
    ASSERT_EQ(r.W->ExportResult(), erCompleted);
    EXPECT_TRUE(ProcessesUsing(LastOfficeProfileDir()).isEmpty());
    // JSON has no date type, so values with isoformat are turned into text first. max_col=4 leaves
    // out the fifth field.
    const auto out = QVXTest::Python(
        "import openpyxl,sys,json\n"
        "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
        "print(json.dumps([[c.value if not hasattr(c.value,'isoformat') else str(c.value) "
        "for c in row] for row in ws.iter_rows(max_col=4)]))",
        {r.File()});
    ASSERT_EQ(out.ExitCode, 0) << out.Err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(out.Out).array();
    // One row more than the records, for the titles: record i is in rows[i + 1].
    ASSERT_EQ(rows.size(), int(t.Rows.size()) + 1);
    EXPECT_EQ(rows[0].toArray()[1].toString(), "Name");
    for (size_t i = 0; i < t.Rows.size(); ++i) {
        const QJsonArray row = rows[int(i) + 1].toArray();
        EXPECT_EQ(row[0].toDouble(), t.Rows[i][0].toDouble()) << i;
        const QVariant name = t.Rows[i][1];
        // The spreadsheet keeps a line break as one LF.
        if (!VarIsNull(name))
            EXPECT_EQ(row[1].toString(), name.toString().replace("\r\n", "\n")) << i;
        else
            EXPECT_TRUE(row[1].isNull() || row[1].toString().isEmpty()) << i;
        // Dates are dates in the sheet, not texts.
        const QVariant born = t.Rows[i][3];
        // openpyxl returns a date cell as a datetime, whose text has a time: 2020-01-01 reads back
        // as "2020-01-01 00:00:00". A date stored as plain text would lack the time and fail here.
        if (!VarIsNull(born))
            EXPECT_EQ(row[3].toString(), born.toDate().toString("yyyy-MM-dd") + " 00:00:00") << i;
        else
            EXPECT_TRUE(row[3].isNull()) << i;
    }
}

// A failing save (a folder that cannot be written) fails the run, and the
// office it started is gone all the same.
TEST(OfficeExcelLibreOffice, AFailedSaveLeavesNoOffice) {
    if (!MSExcelIsInstalled()) GTEST_SKIP() << "LibreOffice Calc with python3-uno is missing";
    TExcelRun r(SmallTable(), false);
    // Folders cannot be created under /proc even by root, so the save fails whichever user runs
    // the test.
    QVXTest::ExpectFailedSaveLeavesNoOffice(r, "/proc/no-such-dir/out.xlsx");
}

// A picture cell: the row takes the picture's height, the picture goes in
// from a file of its own that is gone afterwards; the cell gets no value.
TEST(OfficeExcel, PicturesFromUniqueFilesThatAreRemoved) {
    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("ID"), QStringLiteral("Pic")};
    t.Types = {ctInteger, ctGraphic};
    // Latin-1 maps each byte to the character of the same value, so binary picture data fits into
    // a string field.
    t.Rows.push_back({1, QString::fromLatin1(QVXTest::Bmp24(4, 3))});
    t.Rows.push_back({2, QString::fromLatin1(QVXTest::Bmp24(5, 500))});
    TExcelRun r(t, true);
    r.W->Execute();
    ASSERT_EQ(r.W->ExportResult(), erCompleted);
    const QStringList& tr = r.Rec->Transcript;
    const QString sheet = "Excel.Application.ActiveSheet";
    EXPECT_TRUE(tr.contains(sheet + ".Rows(2).RowHeight := 3"));
    // The second picture, 500 high, gives a row of only 400, while the first keeps its height of
    // 3. Row 1 holds the titles, so the records are rows 2 and 3.
    EXPECT_TRUE(tr.contains(sheet + ".Rows(3).RowHeight := 400"));
    EXPECT_TRUE(tr.contains(sheet + ".Cells(2, 2).Select()"));
    QStringList files;
    for (const QString& l : tr) {
        const QRegularExpressionMatch m =
            QRegularExpression("Pictures\\.Insert\\(\"([^\"]+)\"\\)").match(l);
        if (m.hasMatch()) files << m.captured(1);
    }
    ASSERT_EQ(files.size(), 2);
    // Different names keep one picture's file from overwriting the other's.
    EXPECT_NE(files[0], files[1]);
    for (const QString& f : files) EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
    // The picture's place is filled with Null, so the array still has two values for the two cells
    // A2 and B2.
    EXPECT_TRUE(tr.contains(sheet + ".Range(\"A2\", \"B2\").Value := [[1, Null]]"))
        << tr.join('\n').toStdString();
}
