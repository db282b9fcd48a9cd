// Word-processor and office-suite automation writers: the calls of a small
// table in order, conversions, pictures, failures, and documents built by
// LibreOffice read back with python-docx.
#include "OfficeTestUtil.h"
#include <QVExport/core/QVXFormats.h>
#include <QVExport/office/QVX2OpenOffice.h>
#include <QVExport/office/QVX2Word.h>
#include <QVExport/office/QVXOfficeFormats.h>
#include <QVExport/writers/QVXRegistry.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace QVX;

namespace {

using QVXTest::SmallTable;

// Adds a filtered view of the recorded transcript to the shared office run. The base class depends
// on the template parameter, so its members are reached through this->, without which the compiler
// would not look them up there.
template <class Writer> struct TRun : QVXTest::TOfficeRun<Writer> {
    TRun(const QVXTest::TSampleTable& t, bool recording, const QString& name)
        : QVXTest::TOfficeRun<Writer>(t, recording, name) {
        // Rec is null when the run drives a real office instead of recording, so the prepared
        // answer for End is set only on a recording run.
        if (this->Rec) this->Rec->Answers["End"] = 1;
    }
    // Calls and assignments in order, without the plain member gets that
    // lead to them.
    QStringList Calls() const {
        // Needs a recording run, because Rec is used here without a check.
        QStringList out;
        // A line stays if it ends in a closing bracket, or if " := " comes after its last one.
        // Looking only behind the last bracket matters, since named arguments such as "NumRows :=
        // 1" appear inside the path of the table: "...NumColumns := 2).Borders" is a plain get and
        // is dropped, while "...Item(-2).LineStyle := 1" is kept. Without a bracket lastIndexOf
        // gives -1, so mid starts at 0 and the whole line is searched, as for
        // "Word.Application.Visible := False".
        for (const QString& l : this->Rec->Transcript)
            if (l.endsWith(')') || l.mid(l.lastIndexOf(')') + 1).contains(" := ")) out << l;
        return out;
    }
};

using TWordRun = TRun<TQVExportToWord>;
using TOORun = TRun<TQVExportToOpenOffice>;

// Joins the list into one string with line breaks, so that a failed comparison shows the differing
// lines instead of two long lists.
std::string Lines(const QStringList& l) {
    return l.join("\n").toStdString();
}

// The document's paragraphs before the first table, and the table's rows, as
// python-docx reads them.
const char* const ReadDocx =
    "import docx,docx.table,docx.text.paragraph,sys,json\n"
    "d=docx.Document(sys.argv[1])\n"
    "body=d.element.body\n"
    "items=[]\n"
    "for el in body.iterchildren():\n"
    "    tag=el.tag.split('}')[1]\n"
    "    if tag=='p': items.append(['p',docx.text.paragraph.Paragraph(el,d).text])\n"
    "    elif tag=='tbl': items.append(['t',[[c.text for c in r.cells] for r in "
    "docx.table.Table(el,d).rows]])\n"
    "print(json.dumps(items))\n";

// Gives an array of pairs in body order, for example ["p", "first"] for a paragraph and ["t",
// [["ID", "Name"], ["1", "x"]]] for a table. If the script fails, the expectation reports its
// error output and the unparsable text becomes an empty array, so callers must check sizes before
// they index.
QJsonArray DocxItems(const QString& file) {
    const auto out = QVXTest::Python(ReadDocx, {file});
    EXPECT_EQ(out.ExitCode, 0) << out.Err.toStdString();
    return QJsonDocument::fromJson(out.Out).array();
}

// Non-empty paragraphs and the tables, in document order.
QStringList DocxOutline(const QJsonArray& items) {
    QStringList o;
    for (const auto& i : items) {
        const QJsonArray a = i.toArray();
        if (a[0].toString() == "p") {
            // Empty paragraphs are left out, so the outline tests pin the order of texts and
            // tables and not the blank paragraphs around them.
            if (!a[1].toString().isEmpty()) o << "p:" + a[1].toString();
        } else {
            // The count includes the title row, so a table of two records shows as 3 rows.
            o << QStringLiteral("table of %1 rows").arg(a[1].toArray().size());
        }
    }
    return o;
}

// Returns the rows of the first table, or an empty array if there is none, which then fails the
// row count checks of the callers.
QJsonArray FirstTable(const QJsonArray& items) {
    for (const auto& i : items)
        if (i.toArray()[0].toString() == "t") return i.toArray()[1].toArray();
    return {};
}

} // namespace

// ---- word processor ---------------------------------------------------------

TEST(OfficeWord, TranscriptOfASmallTable) {
    // Pins the full order of calls for one header line, one footer line, two columns and two
    // records. A change in the order or number of calls the writer makes shows up here first.
    TWordRun r(SmallTable(), true, "out.docx");
    r.W->Header = {QStringLiteral("Report")};
    r.W->Footer = {QStringLiteral("End")};
    // Column lines on and row lines off make the two halves of the border calls differ: items -2,
    // -4 and -6 get line style 1, items -1, -3 and -5 get 0.
    r.W->Options |= soColLines;
    r.W->Options &= ~TQVOptions(soRowLines);
    r.W->Execute();
    ASSERT_EQ(r.W->ExportResult(), erCompleted);
    const QString app = "Word.Application";
    const QString doc = app + ".ActiveDocument";
    // The recorder names an object by the calls that led to it, so each later call on the table
    // repeats this whole text as its prefix. The table starts with one row and grows by Rows.Add.
    const QString tbl = doc + ".Range.Tables.Add(Range := " + doc + ".Range(0, 0), NumRows := 1, " +
                        "NumColumns := 2)";
    // Rows and columns count from 1 here, and row 1 holds the titles, so record n is in row n + 1.
    const auto cell = [&](int row, int col) {
        return tbl + QStringLiteral(".Cell(%1, %2).Range").arg(row).arg(col);
    };
    QStringList expected = {
        "CreateObject(\"Word.Application\")",
        app + ".Visible := False",
        app + ".ScreenUpdating := False",
        app + ".Options.CheckSpellingAsYouType := False",
        app + ".Options.CheckGrammarAsYouType := False",
        app + ".Documents.Add()",
        // The header line: a paragraph at the end of the document.
        doc + ".Range.ParagraphFormat.Alignment := 0",
        doc + ".Range.InsertAfter(\"Report\")",
        doc + ".Range.InsertParagraphAfter()",
        // A one-row table at the end; vertical lines only.
        doc + ".Range(0, 0)",
        tbl,
        tbl + ".Borders.Item(-2)",
        tbl + ".Borders.Item(-2).LineStyle := 1",
        tbl + ".Borders.Item(-4)",
        tbl + ".Borders.Item(-4).LineStyle := 1",
        tbl + ".Borders.Item(-6)",
        tbl + ".Borders.Item(-6).LineStyle := 1",
        tbl + ".Borders.Item(-1)",
        tbl + ".Borders.Item(-1).LineStyle := 0",
        tbl + ".Borders.Item(-3)",
        tbl + ".Borders.Item(-3).LineStyle := 0",
        tbl + ".Borders.Item(-5)",
        tbl + ".Borders.Item(-5).LineStyle := 0",
        // Widths of the columns, in points (12 characters × 4).
        tbl + ".Columns.Item(1)",
        tbl + ".Columns.Item(1).SetWidth(48, 0)",
        tbl + ".Columns.Item(2)",
        tbl + ".Columns.Item(2).SetWidth(48, 0)",
    };
    // A cell text takes three recorded lines: getting the cell, putting its alignment, and
    // inserting the text.
    const auto text = [&](int row, int col, const QString& s) {
        expected << tbl + QStringLiteral(".Cell(%1, %2)").arg(row).arg(col)
                 << cell(row, col) + ".ParagraphFormat.Alignment := 0"
                 << cell(row, col) + ".InsertAfter(\"" + s + "\")";
    };
    // Titles in the first row, a row added per record.
    text(1, 1, "ID");
    text(1, 2, "Name");
    // The row must be added before its cells are addressed. Two records give two such calls, which
    // takes the table from one row to three.
    expected << tbl + ".Rows.Add()";
    text(2, 1, "1");
    // A value that looks like a formula is passed on unchanged, as text.
    text(2, 2, "=SUM(A1:A3)");
    expected << tbl + ".Rows.Add()";
    text(3, 1, "2");
    text(3, 2, "b");
    // The footer is written after the table and before the save. After that the document is
    // closed, screen updating is switched back on, and the application quits last.
    expected << doc + ".Range.ParagraphFormat.Alignment := 0" << doc + ".Range.InsertAfter(\"End\")"
             << doc + ".Range.InsertParagraphAfter()" << doc + ".SaveAs(\"" + r.File() + "\")"
             << doc + ".Close()" << app + ".ScreenUpdating := True" << app + ".Quit()";
    EXPECT_EQ(Lines(r.Calls()), Lines(expected));
    // Each cell's alignment is read before it is put.
    EXPECT_EQ(
        r.Rec->Transcript.filter(QRegularExpression("\\.Range\\.ParagraphFormat\\.Alignment$"))
            .size(),
        6);
    // Checked while the writer still exists: no automation object may outlive Execute, even if the
    // writer itself does.
    EXPECT_EQ(r.Rec->LiveObjects(), 0);
}

TEST(OfficeWord, ConversionsAndSaveFormats) {
    // An inch is 72 points, so 1.5 inches give 108. A centimetre counts as 28.35 points, so 2 give
    // 56.7; the exact quotient 2 / 2.54 * 72 is about 56.693 and would fail the comparison. A pica
    // is 12 points, so 3 give 36, and points pass through unchanged.
    EXPECT_FLOAT_EQ(TQVExportToWord::GetMeasureMargin(emInch, 1.5), 108);
    EXPECT_FLOAT_EQ(TQVExportToWord::GetMeasureMargin(emCentimeters, 2), 56.7f);
    EXPECT_FLOAT_EQ(TQVExportToWord::GetMeasureMargin(emPicas, 3), 36);
    EXPECT_FLOAT_EQ(TQVExportToWord::GetMeasureMargin(emPoint, 7.25), 7.25f);
    // TColor values are 0x00BBGGRR.
    EXPECT_EQ(TQVExportToWord::GetColorIndex(0x000000), 1);
    // With blue in the high byte, 0xFF0000 is blue and 0x0000FF is red. Reading the value as RGB
    // would swap the results 2 and 6.
    EXPECT_EQ(TQVExportToWord::GetColorIndex(0xFF0000), 2);
    EXPECT_EQ(TQVExportToWord::GetColorIndex(0x0000FF), 6);
    EXPECT_EQ(TQVExportToWord::GetColorIndex(0xFFFFFF), 8);
    EXPECT_EQ(TQVExportToWord::GetColorIndex(0xC0C0C0), 16);
    // This colour has no index of its own, and the result is 0.
    EXPECT_EQ(TQVExportToWord::GetColorIndex(0x00A6CAF0), 0);

    // The default format passes no second argument at all, the others pass a number or an argument
    // recorded as Missing. Both document formats share the number 0.
    struct {
        TQVXWordFileFormat Format;
        QString Call;
    } cases[] = {{ewDefault, "SaveAs(\"F\")"},
                 {ewDocument, "SaveAs(\"F\", 0)"},
                 {ewDocument97, "SaveAs(\"F\", 0)"},
                 {ewRTF, "SaveAs(\"F\", 6)"},
                 {ewUnicodeText, "SaveAs(\"F\", Missing)"},
                 {ewFilteredHTML, "SaveAs(\"F\", Missing)"},
                 {ewPDF, "SaveAs(\"F\", 17)"},
                 {ewODT, "SaveAs(\"F\", 23)"}};
    for (const auto& c : cases) {
        TWordRun r(SmallTable(), true, "F");
        // With the fixed name and no added extension the recorded path is exactly F. That is
        // needed because contains on the transcript compares whole lines, not parts of them.
        r.W->SetFileName("F");
        r.W->AddDefaultExtension = false;
        r.W->FileFormat = c.Format;
        r.W->Execute();
        ASSERT_EQ(r.W->ExportResult(), erCompleted);
        EXPECT_TRUE(r.Rec->Transcript.contains("Word.Application.ActiveDocument." + c.Call))
            << c.Call.toStdString();
    }
}

// With two header lines and three records, two paragraphs come before a
// table of four rows (the titles and three records).
TEST(OfficeWord, HeaderLinesBecomeParagraphsBeforeTheTable) {
    QVXTest::TSampleTable t = SmallTable();
    // The third record makes the row count differ from that of the small table: one title row and
    // three records give four rows.
    t.Rows.push_back({3, QStringLiteral("c")});
    TWordRun r(t, true, "out.docx");
    r.W->Header = {QStringLiteral("one"), QStringLiteral("two")};
    r.W->Execute();
    ASSERT_EQ(r.W->ExportResult(), erCompleted);
    const QStringList calls = r.Calls();
    const QString doc = "Word.Application.ActiveDocument";
    const int first = int(calls.indexOf(doc + ".Range.InsertAfter(\"one\")"));
    const int second = int(calls.indexOf(doc + ".Range.InsertAfter(\"two\")"));
    int table = -1;
    // Only the call that creates the table ends with this text; later calls on the table have it
    // in the middle of their path. If no call matches, table stays -1 and the order check below
    // fails.
    for (int i = 0; i < calls.size() && table < 0; ++i)
        if (calls[i].endsWith("NumRows := 1, NumColumns := 2)")) table = i;
    // indexOf gives -1 for a missing call. Requiring first to be at least 0 makes the two
    // comparisons after it prove that all three calls were found as well as their order.
    ASSERT_GE(first, 0);
    EXPECT_LT(first, second);
    EXPECT_LT(second, table);
    EXPECT_EQ(calls.filter(QRegularExpression("\\.Rows\\.Add\\(\\)$")).size(), 3);
    // The record rows are rows 2 to 4 of the table.
    EXPECT_TRUE(calls.join('\n').contains(".Cell(4, 2).Range.InsertAfter(\"c\")"));
    // A fifth row would mean that a row was added beyond the last record.
    EXPECT_FALSE(calls.join('\n').contains(".Cell(5, "));
}

// No exported column: no table; the cells become paragraphs.
TEST(OfficeWord, NoColumnNoTable) {
    TWordRun r(SmallTable(), true, "out.docx");
    // Hides the columns in the writer and leaves the sample table as it is, so the records are
    // still there but none of their columns is exported.
    for (const auto& c : r.W->Columns) c->Visible = false;
    r.W->Header = {QStringLiteral("only")};
    r.W->Execute();
    const QString all = r.Rec->Transcript.join('\n');
    EXPECT_FALSE(all.contains("Tables.Add")) << all.toStdString();
    EXPECT_TRUE(all.contains("InsertAfter(\"only\")"));
}

// Lets the save fail, the last step before the clean-up, and checks that the error reaches the
// caller while the document and the application are still closed.
TEST(OfficeWord, AFailedCallStillClosesAndQuits) {
    TWordRun r(SmallTable(), true, "out.docx");
    // FailOn has to match the recorded text of the call exactly, including the full path from the
    // run.
    r.Rec->FailOn = "Word.Application.ActiveDocument.SaveAs(\"" + r.File() + "\")";
    EXPECT_THROW(r.W->Execute(), EQVXAutomationError);
    EXPECT_EQ(r.W->ExportResult(), erFailed);
    const QStringList& t = r.Rec->Transcript;
    ASSERT_GE(t.size(), 3);
    // The clean-up has the same length as after a successful run: closing the document, one line
    // between, and quitting. So the close is third from the end.
    EXPECT_EQ(t[t.size() - 3], "Word.Application.ActiveDocument.Close()");
    EXPECT_EQ(t.last(), "Word.Application.Quit()");
    EXPECT_EQ(r.Rec->LiveObjects(), 0);
}

TEST(OfficeWord, AnAttachedApplicationIsNeverQuit) {
    TWordRun r(SmallTable(), true, "out.docx");
    // Both settings are needed: the recorder offers a running instance, and the writer is told to
    // look for one. The first call is then GetActiveObject in place of CreateObject.
    r.Rec->RunningInstance = true;
    r.W->UseCurrentInstance = true;
    r.W->Execute();
    ASSERT_EQ(r.W->ExportResult(), erCompleted);
    EXPECT_EQ(r.Rec->Transcript.first(), "GetActiveObject(\"Word.Application\")");
    EXPECT_FALSE(r.Rec->Transcript.contains("Word.Application.Quit()"));
}

// A picture cell goes to a file of its own, which is gone after the call
// that inserts it; two pictures never share a file.
TEST(OfficeWord, PictureFilesAreUniqueAndRemoved) {
    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("ID"), QStringLiteral("Pic")};
    t.Types = {ctInteger, ctGraphic};
    // Both records carry the same picture bytes, so the two file names cannot differ merely
    // because the contents do. Latin-1 maps each byte to one character, which keeps the binary
    // data whole inside a string.
    const QByteArray bmp = QVXTest::Bmp24(4, 3);
    t.Rows.push_back({1, QString::fromLatin1(bmp)});
    t.Rows.push_back({2, QString::fromLatin1(bmp)});
    TWordRun r(t, true, "out.docx");
    // After each record no picture file of it is left.
    QStringList left;
    // Collects whatever picture files the writer still lists after a record. The list stays empty
    // only if each file was dropped before its record ended; a check after the run alone would
    // miss files removed late.
    r.W->OnAfterRecord = [&](QObject*, bool&) { left << r.W->PictureFiles(); };
    r.W->Execute();
    ASSERT_EQ(r.W->ExportResult(), erCompleted);
    EXPECT_TRUE(left.isEmpty()) << Lines(left);
    QStringList files;
    // The names are taken from the recorded calls, because the files themselves are already gone
    // by now.
    for (const QString& l : r.Rec->Transcript) {
        const QRegularExpressionMatch m =
            QRegularExpression("AddPicture\\(FileName := \"([^\"]+)\"").match(l);
        if (m.hasMatch()) files << m.captured(1);
    }
    ASSERT_EQ(files.size(), 2);
    EXPECT_NE(files[0], files[1]);
    for (const QString& f : files) {
        EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
        EXPECT_TRUE(f.endsWith(".bmp"));
    }
    // The picture must be stored in the document and not linked, or the document would point to a
    // file that has been removed.
    EXPECT_TRUE(r.Rec->Transcript.join('\n').contains(
        "LinkToFile := False, SaveWithDocument := True, Range := "));
}

// ---- office suite ------------------------------------------------------------

TEST(OfficeOpenOffice, TranscriptOfASmallTable) {
    // The space in the file name shows that the path is turned into an encoded URL: "a b.odt" must
    // arrive as "a%20b.odt".
    TOORun r(SmallTable(), true, "a b.odt");
    r.W->Header = {QStringLiteral("Report")};
    r.W->Execute();
    ASSERT_EQ(r.W->ExportResult(), erCompleted);
    const QString sm = "com.sun.star.ServiceManager";
    const QString desk = sm + ".CreateInstance(\"com.sun.star.frame.Desktop\")";
    const QString doc =
        desk + ".LoadComponentFromURL(\"private:factory/swriter\", \"_blank\", 0, [])";
    const QString tbl = doc + ".CreateInstance(\"com.sun.star.text.TextTable\")";
    const QString url = QUrl::fromLocalFile(r.File()).toString(QUrl::FullyEncoded);
    ASSERT_TRUE(url.contains("a%20b.odt"));
    // Unlike the word processor writer, this one knows the size of the table before it fills it:
    // two records and the title row give Initialize(3, 2), and no rows are added later. The cursor
    // is moved to the end of the text before the header and again before the table, so the table
    // lands behind the header.
    QStringList expected = {
        "CreateObject(\"" + sm + "\")",
        desk,
        doc,
        doc + ".GetCurrentController.GetFrame.GetContainerWindow.SetVisible(False)",
        // The header line, at the end of the text, then a paragraph break.
        doc + ".GetText.CreateTextCursor.GotoEnd(False)",
        doc + ".GetText.InsertString(" + doc + ".GetText.CreateTextCursor, \"Report\", False)",
        doc + ".GetText.InsertControlCharacter(" + doc + ".GetText.CreateTextCursor, 0, False)",
        // A table of the titles and two records, two columns.
        tbl,
        tbl + ".Initialize(3, 2)",
        doc + ".GetText.CreateTextCursor.GotoEnd(False)",
        doc + ".GetText.InsertTextContent(" + doc + ".GetText.CreateTextCursor, " + tbl +
            ", False)",
    };
    // GetCellByPosition takes the column first and counts from 0, so (1, 2) is the Name of the
    // second record. The text goes in through a cursor made from the same cell.
    const auto text = [&](int col, int row, const QString& s) {
        const QString cell = tbl + QStringLiteral(".GetCellByPosition(%1, %2)").arg(col).arg(row);
        expected << cell
                 << "" + cell + ".InsertString(" + cell + ".CreateTextCursor, \"" + s +
                        "\", False)";
    };
    text(0, 0, "ID");
    text(1, 0, "Name");
    text(0, 1, "1");
    text(1, 1, "=SUM(A1:A3)");
    text(0, 2, "2");
    text(1, 2, "b");
    // The struct is filled in two steps, name and value, and then handed to StoreToURL in a list.
    // The filter is writer8 because the file name ends in .odt.
    const QString pv = sm + ".Bridge_GetStruct(\"com.sun.star.beans.PropertyValue\")";
    expected << pv << pv + ".Name := \"FilterName\"" << pv + ".Value := \"writer8\""
             << doc + ".StoreToURL(\"" + url + "\", [" + pv + "])" << doc + ".Close(True)"
             << desk + ".Terminate()";
    QStringList calls = r.Calls();
    calls.removeIf([](const QString& l) { return l.endsWith(".CreateTextCursor"); });
    EXPECT_EQ(Lines(calls), Lines(expected));
    EXPECT_EQ(r.Rec->LiveObjects(), 0);
}

TEST(OfficeOpenOffice, FiltersAndNames) {
    // The old entry shows that the function replaces the contents of the list and does not append
    // to it.
    QStringList names{"old"};
    TQVExportToOpenOffice::GetFilterNames(names);
    ASSERT_EQ(names.size(), 98);
    EXPECT_EQ(names.first(), "AportisDoc Palm DB");
    EXPECT_EQ(names[22], "MS Word 97");
    EXPECT_EQ(names.last(), "xpm_Export");
    EXPECT_FALSE(names.contains("old"));
    EXPECT_EQ(TQVExportToOpenOffice::FixPathChar("C:\\out\\a.odt"), "C:/out/a.odt");

    // A fresh writer has "MS Word 97" as its filter, and StoreFilter treats that value as not
    // chosen. The extension is compared without regard to case, and an unknown one leaves the
    // default in place.
    TQVExportToOpenOffice w;
    EXPECT_EQ(w.FilterName, "MS Word 97");
    EXPECT_EQ(w.Extension(), ".ODT");
    // The default filter gives way to the format the name says; a filter
    // chosen on purpose is kept.
    EXPECT_EQ(w.StoreFilter("a.odt"), "writer8");
    EXPECT_EQ(w.StoreFilter("a.DOCX"), "MS Word 2007 XML");
    EXPECT_EQ(w.StoreFilter("a.doc"), "MS Word 97");
    EXPECT_EQ(w.StoreFilter("a.unknown"), "MS Word 97");
    w.FilterName = "Rich Text Format";
    EXPECT_EQ(w.StoreFilter("a.odt"), "Rich Text Format");

    // Assign must carry over the settings that this writer adds, here the filter name and the use
    // of a running instance.
    TQVExportToOpenOffice copy;
    w.UseCurrentInstance = true;
    copy.Assign(w);
    EXPECT_EQ(copy.FilterName, "Rich Text Format");
    EXPECT_TRUE(copy.UseCurrentInstance);
}

TEST(OfficeOpenOffice, MergingLoadsTheFileAndAFailureStillEnds) {
    TOORun r(SmallTable(), true, "old.odt");
    {
        // The target has to exist before the run for there to be something to merge with. Its
        // content does not matter, as the recorder loads nothing.
        QFile f(r.File());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    r.W->Options |= soMergeData;
    // Fails while the filter property is being filled, after the document was loaded but before it
    // is stored. That is why StoreToURL must be absent while Terminate is still the last call.
    r.Rec->FailOn = "com.sun.star.ServiceManager.Bridge_GetStruct(\"com.sun.star.beans."
                    "PropertyValue\").Value := \"writer8\"";
    EXPECT_THROW(r.W->Execute(), EQVXAutomationError);
    const QStringList& t = r.Rec->Transcript;
    const QString url = QUrl::fromLocalFile(r.File()).toString(QUrl::FullyEncoded);
    // With merging on, the URL of the existing file takes the place of "private:factory/swriter",
    // which would open an empty document.
    EXPECT_TRUE(t.join('\n').contains(".LoadComponentFromURL(\"" + url + "\", \"_blank\", 0, [])"));
    EXPECT_FALSE(t.join('\n').contains("StoreToURL"));
    ASSERT_GE(t.size(), 1);
    EXPECT_TRUE(t.last().endsWith(".Terminate()")) << t.last().toStdString();
    EXPECT_EQ(r.Rec->LiveObjects(), 0);
}

// ---- registration --------------------------------------------------------------

TEST(OfficeFormats, RegisteredWithTheirAvailability) {
    // Registers twice to show that the lookups below still work after a repeated call.
    RegisterOfficeWriters();
    RegisterOfficeWriters();
    for (const auto& [type, name] :
         {std::pair{teExcel, "Excel"}, {teWord, "Word"}, {teOpenOffice, "OpenOffice"}}) {
        const std::optional<TQVXFormat> f = FindFormat(type);
        ASSERT_TRUE(f) << name;
        EXPECT_EQ(f->Name, name);
        EXPECT_FALSE(f->Requires.isEmpty());
    }
    // Compares with the result of the installation check instead of a fixed value, so the test
    // holds on machines with and without an office.
    EXPECT_EQ(CanWriteFormat(teExcel), MSExcelIsInstalled());
    EXPECT_EQ(CanWriteFormat(teWord), MSWordIsInstalled());
    EXPECT_EQ(CanWriteFormat(teOpenOffice), OpenOfficeIsInstalled());
    // Starts from a type that neither lookup returns, so a lookup that reports success without
    // setting it is noticed. The extension xls belongs to teXLS and not to teExcel.
    TTableTypeExport t = teText;
    ASSERT_TRUE(FormatOfExtension(u"xls", t));
    EXPECT_EQ(t, teXLS);
    ASSERT_TRUE(FormatOfExtension(u"odt", t));
    EXPECT_EQ(t, teOpenOffice);
    if (CanWriteFormat(teWord)) {
        auto w = MakeExportComponent(teWord);
        EXPECT_TRUE(dynamic_cast<TQVExportToWord*>(w.get()));
    }
}

// ---- LibreOffice ---------------------------------------------------------------

namespace {

// Adds names that start with =, +, - and @, which a program could take for formulas. They have to
// come back as the same text.
QVXTest::TSampleTable HostileWithFormulas() {
    QVXTest::TSampleTable t = QVXTest::HostileSample();
    t.Rows.push_back(
        {12, QStringLiteral("=HYPERLINK(\"http://x\")"), 1.0, QDate(2020, 1, 1), true});
    t.Rows.push_back({13, QStringLiteral("+1"), 2.0, QDate(2020, 1, 2), false});
    t.Rows.push_back({14, QStringLiteral("-1+2"), 3.0, QDate(2020, 1, 3), true});
    t.Rows.push_back({15, QStringLiteral("@x"), 4.0, QDate(2020, 1, 4), false});
    return t;
}

// The table's ID and Name columns against the sample, value for value.
void ExpectIdsAndNames(const QJsonArray& rows, const QVXTest::TSampleTable& t) {
    // One row more than the sample because of the titles. A failed size check leaves this helper
    // before any row is indexed, but the calling test goes on.
    ASSERT_EQ(rows.size(), int(t.Rows.size()) + 1);
    EXPECT_EQ(rows[0].toArray()[1].toString(), "Name");
    for (size_t i = 0; i < t.Rows.size(); ++i) {
        const QJsonArray row = rows[int(i) + 1].toArray();
        EXPECT_EQ(row[0].toString(), t.Rows[i][0].toString()) << i;
        // A null name is expected as an empty cell, and a CR LF pair as a single line feed, so
        // "a\r\nb" in the sample is compared as "a\nb".
        QString want = VarIsNull(t.Rows[i][1]) ? QString() : t.Rows[i][1].toString();
        want.replace("\r\n", "\n");
        EXPECT_EQ(row[1].toString(), want) << i;
    }
}

} // namespace

TEST(OfficeWordLibreOffice, HostileValuesReadBack) {
    if (!MSWordIsInstalled()) GTEST_SKIP() << "LibreOffice Writer with python3-uno is missing";
    const QVXTest::TSampleTable t = HostileWithFormulas();
    // A table with lines is filled by rows, one without is made from text.
    for (bool lines : {true, false}) {
        SCOPED_TRACE(lines ? "lines" : "no lines");
        // The space, #, % and ü all need care when a path becomes a URL: an unencoded # would
        // start a fragment and an unencoded % an escape.
        TWordRun r(t, false, "w a#%ü.docx");
        ASSERT_TRUE(r.Shared());
        // Both options must be cleared to get a table without lines, which takes the second way of
        // building it. The two ways must give the same paragraphs and cells.
        if (!lines) r.W->Options &= ~TQVOptions(soColLines | soRowLines);
        r.W->Header = {QStringLiteral("first"), QStringLiteral("second")};
        r.W->Footer = {QStringLiteral("last")};
        r.W->Execute();
        ASSERT_EQ(r.W->ExportResult(), erCompleted);
        const QJsonArray items = DocxItems(r.File());
        EXPECT_EQ(Lines(DocxOutline(items)),
                  Lines({"p:first", "p:second",
                         QStringLiteral("table of %1 rows").arg(t.Rows.size() + 1), "p:last"}));
        ExpectIdsAndNames(FirstTable(items), t);
        // The office the run attached to still runs.
        EXPECT_FALSE(QVXTest::TSharedOffice::Get().Processes().isEmpty());
    }
}

TEST(OfficeOpenOfficeLibreOffice, HostileValuesReadBack) {
    if (!OpenOfficeIsInstalled()) GTEST_SKIP() << "LibreOffice Writer with python3-uno is missing";
    const QVXTest::TSampleTable t = HostileWithFormulas();
    // Saved as DOCX and not in the suite's own format, so that the same python-docx reader can
    // check both writers.
    TOORun r(t, false, "o a#%ü.docx");
    ASSERT_TRUE(r.Shared());
    r.W->Header = {QStringLiteral("first")};
    r.W->Footer = {QStringLiteral("last")};
    r.W->Execute();
    ASSERT_EQ(r.W->ExportResult(), erCompleted);
    const QJsonArray items = DocxItems(r.File());
    EXPECT_EQ(
        Lines(DocxOutline(items)),
        Lines({"p:first", QStringLiteral("table of %1 rows").arg(t.Rows.size() + 1), "p:last"}));
    ExpectIdsAndNames(FirstTable(items), t);
    EXPECT_FALSE(QVXTest::TSharedOffice::Get().Processes().isEmpty());
}

// Each writer stores the format its file name says.
TEST(OfficeDocumentsLibreOffice, SavedInTheFormatTheNameSays) {
    if (!MSWordIsInstalled()) GTEST_SKIP() << "LibreOffice Writer with python3-uno is missing";
    // A file is recognised by its first bytes and by a text it contains. For ODT the package
    // stores the entry mimetype uncompressed, so its name and content stand side by side and can
    // be found without unpacking.
    const struct {
        const char* Name;
        QByteArray Magic;
        const char* Inside; // a member of the package, or a text in the file
    } cases[] = {{"a.docx", "PK", "word/document.xml"},
                 {"a.odt", "PK", "mimetypeapplication/vnd.oasis.opendocument.text"},
                 {"a.doc", "\xD0\xCF\x11\xE0", ""},
                 {"a.rtf", "{\\rtf", ""},
                 {"a.html", "", "<table"},
                 {"a.pdf", "%PDF", ""}};
    // Generic because the two writers have different run types. A fatal assertion cannot be used
    // in a lambda that returns a value, so a missing office is reported with ADD_FAILURE and empty
    // bytes are returned.
    const auto run = [](auto& r, const char* name) {
        QByteArray bytes;
        if (!r.Shared()) {
            ADD_FAILURE() << "the shared office did not start";
            return bytes;
        }
        r.W->Execute();
        EXPECT_EQ(r.W->ExportResult(), erCompleted) << name;
        QFile f(r.File());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return f.readAll();
    };
    // Takes both writers through the same six names. The bytes are read while the run still exists
    // and are checked after it has gone.
    for (bool oo : {false, true}) {
        for (const auto& c : cases) {
            QByteArray bytes;
            if (oo) {
                TOORun r(SmallTable(), false, c.Name);
                bytes = run(r, c.Name);
            } else {
                TWordRun r(SmallTable(), false, c.Name);
                bytes = run(r, c.Name);
            }
            EXPECT_TRUE(bytes.startsWith(c.Magic)) << (oo ? "oo " : "word ") << c.Name;
            EXPECT_TRUE(bytes.contains(c.Inside)) << (oo ? "oo " : "word ") << c.Name;
        }
    }
}

// Pictures reach the document; no picture file of the run remains.
TEST(OfficeDocumentsLibreOffice, PicturesAreEmbedded) {
    if (!MSWordIsInstalled()) GTEST_SKIP() << "LibreOffice Writer with python3-uno is missing";
    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("ID"), QStringLiteral("Pic")};
    t.Types = {ctInteger, ctGraphic};
    t.Rows.push_back({1, QString::fromLatin1(QVXTest::Bmp24(8, 6))});
    const QString tmp = QDir::tempPath();
    const auto picDirs = [&] {
        return QDir(tmp).entryList({"qvx-pic-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    };
    // Taken before the first run, so directories left by something else do not count against this
    // test.
    const QStringList before = picDirs();
    for (bool oo : {false, true}) {
        QString file;
        if (oo) {
            TOORun r(t, false, "p.docx");
            ASSERT_TRUE(r.Shared());
            r.W->Execute();
            ASSERT_EQ(r.W->ExportResult(), erCompleted);
            file = r.File();
        } else {
            TWordRun r(t, false, "p.docx");
            ASSERT_TRUE(r.Shared());
            r.W->Execute();
            ASSERT_EQ(r.W->ExportResult(), erCompleted);
            file = r.File();
            // Opens the saved file with python-docx and counts the inline pictures: one record
            // with a picture must give exactly one.
            const auto out = QVXTest::Python(
                "import docx,sys\nprint(len(docx.Document(sys.argv[1]).inline_shapes))", {file});
            EXPECT_EQ(out.Out.trimmed(), "1") << out.Err.toStdString();
        }
        // Compared after the block has ended and the run object is destroyed, once for each
        // writer.
        EXPECT_EQ(picDirs(), before);
    }
}

// The office a writer starts is gone after the run, also after a failure.
TEST(OfficeDocumentsLibreOffice, NoOfficeOfOursRemains) {
    if (!OpenOfficeIsInstalled()) GTEST_SKIP() << "LibreOffice Writer with python3-uno is missing";
    {
        // Shared() is not called here, unlike in the tests above, so the writer has to start an
        // office of its own.
        TOORun r(SmallTable(), false, "own.odt");
        r.W->Execute();
        ASSERT_EQ(r.W->ExportResult(), erCompleted);
        // Asks for processes that use the profile directory of the last started office. The run
        // object still exists, so Execute itself must have ended the office, not a destructor.
        EXPECT_TRUE(ProcessesUsing(LastOfficeProfileDir()).isEmpty());
        QFile f(r.File());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().contains("opendocument.text"));
    }
    {
        TWordRun r(SmallTable(), false, "own.docx");
        // Nothing can be created under /proc, so the save fails even for a user with full rights.
        QVXTest::ExpectFailedSaveLeavesNoOffice(r, "/proc/no-such-dir/out.docx");
    }
}

// A password protects the saved document: the whole text, the table with
// it, is in one protected section keyed by the password's hash, and the
// document's form protection is on (in DOCX its enforced protection).
TEST(OfficeWordLibreOffice, PasswordProtectsTheSavedDocument) {
    if (!MSWordIsInstalled()) GTEST_SKIP() << "LibreOffice Writer with python3-uno is missing";
    // For ODT the script prints four truths: a protected section exists, the table lies inside it,
    // its key is the base64 SHA-1 of the password, and form protection is on. For DOCX it prints
    // two: the protection element exists and is enforced. The bool(m) guards turn a missing match
    // into false where reading its groups would raise an error.
    const char* const read =
        "import zipfile,sys,re,json,hashlib,base64\n"
        "z=zipfile.ZipFile(sys.argv[1])\n"
        "if sys.argv[1].endswith('.odt'):\n"
        "    c=z.read('content.xml').decode()\n"
        "    m=re.search(r'<text:section "
        "[^>]*text:protected=\"true\"[^>]*>(.*)</text:section>',c,re.S)\n"
        "    key=re.search(r'text:protection-key=\"([^\"]*)\"',c)\n"
        "    s=z.read('settings.xml').decode()\n"
        "    print(json.dumps([bool(m), bool(m) and '<table:table ' in m.group(1),\n"
        "        bool(key) and "
        "key.group(1)==base64.b64encode(hashlib.sha1(b'secret').digest()).decode(),\n"
        "        bool(re.search(r'ProtectForm\" config:type=\"boolean\">true',s))]))\n"
        "else:\n"
        "    s=z.read('word/settings.xml').decode()\n"
        "    m=re.search(r'<w:documentProtection [^>]*>',s)\n"
        "    print(json.dumps([bool(m), bool(m) and 'w:enforcement=\"true\"' in m.group(0)]))\n";
    for (const char* name : {"p.odt", "p.docx"}) {
        // Without a header no paragraph text comes before the table, and the section must still
        // enclose it.
        for (bool header : {true, false}) {
            TWordRun r(SmallTable(), false, name);
            ASSERT_TRUE(r.Shared());
            if (header) r.W->Header = {QStringLiteral("Report")};
            r.W->Password = QStringLiteral("secret");
            r.W->Execute();
            ASSERT_EQ(r.W->ExportResult(), erCompleted) << name;
            const auto out = QVXTest::Python(read, {r.File()});
            ASSERT_EQ(out.ExitCode, 0) << out.Err.toStdString();
            // json.dumps writes lower-case truth values separated by a comma and a space, so the
            // output can be compared as plain text.
            const QString want =
                QString(name).endsWith(".odt") ? "[true, true, true, true]" : "[true, true]";
            EXPECT_EQ(out.Out.trimmed(), want) << name << " header " << header;
            // The table's texts are all there.
            if (QString(name).endsWith(".docx")) {
                // Protecting the document must not lose content: the titles and two records still
                // give three rows, and the last Name is "b".
                const QJsonArray rows = FirstTable(DocxItems(r.File()));
                ASSERT_EQ(rows.size(), 3) << header;
                EXPECT_EQ(rows[2].toArray()[1].toString(), "b");
            }
        }
    }
}
