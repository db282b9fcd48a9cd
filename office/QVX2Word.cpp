/*
 * Builds a Word document through automation: a file is opened or created, lines outside the data
 * area are appended as paragraphs, and data cells go into one table that grows row by row.
 * Dimensions must come first, then column widths, then the start of the data, because that step
 * creates the table and applies the widths. FRow and FTableRows follow the current row and the
 * table's size, while FMergedRow and FMergedInRow correct column numbers after merges. Closing
 * saves only a run without failures, but it releases the application in either case.
 */
#include <QVExport/office/QVX2Word.h>

#include <QVExport/platform/Graphics.h>
#include <QVExport/writers/QVX2HTML.h>

#include <QFileInfo>

namespace QVX {

TQVExportToWord::TQVExportToWord(QObject* AOwner) : TQVExportToOffice(AOwner) {
    SetTableType(teWord);
}

float TQVExportToWord::GetMeasureMargin(TQVXMeasure Measure, double Value) {
    switch (Measure) {
    case emInch:
        return float(Value * 72);
    case emCentimeters:
        return float(Value * 28.35);
    case emPicas:
        return float(Value * 12);
    default:
        return float(Value);
    }
}

// Finds Word's palette number for an exact colour match. No match gives 0, which the callers read
// as "leave the colour alone"; near colours are not rounded to a palette entry.
int TQVExportToWord::GetColorIndex(TColor Color) {
    // The keys have red in the lowest byte: 0x0000FF gives 6, Word's red, and 0xFF0000 gives 2,
    // its blue.
    static const struct {
        quint32 Rgb;
        int Index;
    } colors[] = {{0x000000, 1},  {0xFF0000, 2},  {0xFFFF00, 3},  {0x00FF00, 4},
                  {0xFF00FF, 5},  {0x0000FF, 6},  {0x00FFFF, 7},  {0xFFFFFF, 8},
                  {0x800000, 9},  {0x808000, 10}, {0x008000, 11}, {0x800080, 12},
                  {0x000080, 13}, {0x008080, 14}, {0x808080, 15}, {0xC0C0C0, 16}};
    // The mask drops the top byte, which would otherwise keep a colour from matching.
    const quint32 rgb = quint32(ColorToRGB(Color)) & 0xFFFFFF;
    for (const auto& c : colors)
        if (c.Rgb == rgb) return c.Index;
    return 0;
}

// Has three outcomes. True means Number holds Word's format number, for example 17 for PDF. False
// with Missing set means the format is passed as a missing argument, and false without it means no
// format argument at all. Number is untouched when the result is false.
bool TQVExportToWord::SaveFormat(TQVXWordFileFormat Format, int& Number, bool& Missing) {
    Missing = false;
    switch (Format) {
    case ewDefault:
        return false;
    case ewUnicodeText:
    case ewFilteredHTML:
        Missing = true;
        return false;
    case ewDocument:
    case ewDocument97:
        Number = 0;
        break;
    case ewText:
        Number = 2;
        break;
    case ewDOSText:
        Number = 4;
        break;
    case ewRTF:
        Number = 6;
        break;
    case ewHTML:
        Number = 8;
        break;
    case ewWebArchive:
        Number = 9;
        break;
    case ewXML:
        Number = 11;
        break;
    case ewPDF:
        Number = 17;
        break;
    case ewXPS:
        Number = 18;
        break;
    case ewODT:
        Number = 23;
        break;
    }
    return true;
}

namespace {

// Word counts left as 0, centre as 1 and right as 2; any other alignment value counts as left.
int ParagraphAlignment(TAlignment al) {
    return al == taRightJustify ? 2 : al == taCenter ? 1 : 0;
}

} // namespace

void TQVExportToWord::InternalFileCreate(const QString& AFileName) {
    // The application is set up once per connection. Screen updating stays off while the document
    // is built and is turned on again at the close.
    if (word.IsEmpty()) {
        word = ConnectApplication(QStringLiteral("Word.Application"));
        word.Put(QStringLiteral("Visible"), false);
        word.Put(QStringLiteral("ScreenUpdating"), false);
        const TQVXAutoObject options = word.Obj(QStringLiteral("Options"));
        options.Put(QStringLiteral("CheckSpellingAsYouType"), false);
        options.Put(QStringLiteral("CheckGrammarAsYouType"), false);
    }
    // The base has given OnGetFileName its say on the name already.
    const TQVXAutoObject docs = word.Obj(QStringLiteral("Documents"));
    // An existing file to merge into comes before the template, and a merge target that does not
    // exist yet falls through to the template or to a blank document.
    if (Has(soMergeData) && QFileInfo::exists(AFileName))
        docs.Call(QStringLiteral("Open"), {AFileName});
    else if (!TemplateFile.isEmpty())
        docs.Call(QStringLiteral("Open"), {TemplateFile});
    else
        docs.Call(QStringLiteral("Add"));
    // Opening and adding both make their document the active one, so a single lookup serves all
    // three ways.
    document = word.Obj(QStringLiteral("ActiveDocument"));
    if (!PageSetup.UseDefault) {
        const TQVXAutoObject ps = document.Obj(QStringLiteral("PageSetup"));
        const auto margin = [&](const char* name, float v) {
            // Zero or a negative margin keeps the value the document or template brought along.
            if (v > 0)
                ps.Put(QString::fromLatin1(name),
                       VarSingle(GetMeasureMargin(PageSetup.Measure, v)));
        };
        margin("TopMargin", PageSetup.TopMargin);
        margin("BottomMargin", PageSetup.BottomMargin);
        margin("LeftMargin", PageSetup.LeftMargin);
        margin("RightMargin", PageSetup.RightMargin);
        if (PageSetup.Orientation == emPortrait)
            ps.Put(QStringLiteral("Orientation"), 0);
        else if (PageSetup.Orientation == emLandscape)
            ps.Put(QStringLiteral("Orientation"), 1);
    }
    strLastFileName = AFileName;
    // An empty table handle is what tells WriteDataBegin to create a table rather than start a
    // detail level.
    table.Clear();
}

void TQVExportToWord::WriteDimensions(int intRowCount, int intColCount) {
    TQVExportToOffice::WriteDimensions(intRowCount, intColCount);
    // Starts with invalid entries, which mean "no width given". The list is replaced here, so
    // widths written before this call would be lost.
    arrColWidths = QVariantList(std::max(intColCount, 0));
    intTblRowCount = intRowCount;
    intTblColCount = intColCount;
}

void TQVExportToWord::WriteColWidth(int intCurColumn, int intColWidth) {
    // Widths of zero or less and columns outside the list are ignored. A width of 10 is kept as 40
    // until the table exists.
    if (intColWidth > 0 && intCurColumn >= 0 && intCurColumn < 64 &&
        intCurColumn < arrColWidths.size())
        arrColWidths[intCurColumn] = intColWidth * 4;
}

void TQVExportToWord::WriteDataBegin() {
    TQVExportToOffice::WriteDataBegin();
    if (document.IsEmpty()) return;
    if (!table.IsEmpty()) {
        // A detail level begins: its caption, in one cell across the row.
        WriteLevelCaption(intTblColCount - 1 - TableCol(0));
        return;
    }
    // Without a table, WriteData writes the cells as paragraphs. If there is one, it gets one
    // column fewer than the count, which is capped at 63.
    if (intTblRowCount < 1 || (intTblColCount < 2 && Layout != elTabularForm)) return;
    // Detail rows go into the same table, under their master row.
    intTblColCount = std::min(std::max(intTblColCount, LevelColumns(&DetailSources, 0) + 1), 63);
    intTotalMergedCols = 0;
    // Rows count from 1, so 0 says that no row has merged cells yet.
    FMergedRow = FMergedInRow = 0;
    FRow = 0;
    // The end of the content lies behind the last paragraph mark, so one less is the place just
    // before it. A blank document ends at 1, which puts the table at position 0.
    const int end = document.Obj(QStringLiteral("Content")).Value(QStringLiteral("End")).toInt();
    const TQVXAutoObject at = document.Obj(QStringLiteral("Range"), {end - 1, end - 1});
    table = document.Obj(QStringLiteral("Range"))
                .Obj(QStringLiteral("Tables"))
                .Obj(QStringLiteral("Add"), {},
                     {{QStringLiteral("Range"), at.AsArg()},
                      {QStringLiteral("NumRows"), 1},
                      {QStringLiteral("NumColumns"), std::max(intTblColCount - 1, 1)}});
    // The table starts with one row whatever count was announced; WriteRowStart and WriteData add
    // the others as they are needed.
    FTableRows = 1;
    const TQVXAutoObject borders = table.Obj(QStringLiteral("Borders"));
    // Word's border numbers: -2, -4 and -6 are left, right and inner vertical, while -1, -3 and -5
    // are top, bottom and inner horizontal. Line style 1 is a single line and 0 is none.
    for (int kind : {-2, -4, -6, -1, -3, -5}) {
        const bool vertical = kind == -2 || kind == -4 || kind == -6;
        borders.Obj(QStringLiteral("Item"), {kind})
            .Put(QStringLiteral("LineStyle"), Has(vertical ? soColLines : soRowLines) ? 1 : 0);
    }
    if (PageSetup.TableWidth != 0)
        table.Obj(QStringLiteral("Columns"))
            .Put(QStringLiteral("Width"),
                 VarSingle(GetMeasureMargin(PageSetup.Measure, PageSetup.TableWidth)));
    const int n = int(arrColWidths.size()) - 1; // entries 0 .. n-1
    // Widths are only ever scaled down, in proportion. With 100, 200 and 100 the sum is 400; if
    // the width read from the table is 200, they become 50, 100 and 50.
    if (AutoFitColumns) {
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            // Entries without a width count as 0 in the sum and are skipped again when the widths
            // are applied.
            if (!arrColWidths[i].isValid()) arrColWidths[i] = 0;
            sum += arrColWidths[i].toDouble();
        }
        const double width =
            table.Obj(QStringLiteral("Columns")).Value(QStringLiteral("Width")).toDouble();
        if (sum != 0 && width < sum)
            for (int i = 0; i < n; ++i) arrColWidths[i] = arrColWidths[i].toDouble() * width / sum;
    }
    for (int i = 0; i < n; ++i) {
        const QVariant& w = arrColWidths[i];
        if (!w.isValid() || w.toDouble() == 0) continue;
        // The Sync belongs inside the try, so that an error for this column surfaces here and the
        // loop goes on with the next one.
        try {
            table.Obj(QStringLiteral("Columns"))
                .Obj(QStringLiteral("Item"), {i + 1})
                .Call(QStringLiteral("SetWidth"), {w, 0});
            // A column the table cannot size is left as it is.
            table.Server()->Sync();
        } catch (const EQVXAutomationError&) {
        }
    }
}

void TQVExportToWord::WriteRowStart() {
    TQVExportToOffice::WriteRowStart();
    // The reversed layout adds its rows in WriteData, where the row is known from the cell.
    if (!IsDataArea || table.IsEmpty() || CurrentLayout() == elReversedColumnar) return;
    // Every row of the data area is a row of the table: records, titles,
    // band captions, a detail level's caption, titles and records.
    if (++FRow > FTableRows) {
        // Add without an argument appends at the end. The first row start uses the row the table
        // was created with, and the second is the first to add one.
        table.Obj(QStringLiteral("Rows")).Call(QStringLiteral("Add"));
        ++FTableRows;
    }
}

void TQVExportToWord::WriteData(TQVXCell& C) {
    if (TableCol(C.Col) > 62) return;
    PrepareCell(C);
    if (document.IsEmpty()) return;
    const QString& text = C.Text;
    if (!IsDataArea || table.IsEmpty()) {
        const TQVXAutoObject r = document.Obj(QStringLiteral("Range"));
        r.Obj(QStringLiteral("ParagraphFormat"))
            .Put(QStringLiteral("Alignment"), ParagraphAlignment(C.Alignment));
        r.Call(QStringLiteral("InsertAfter"), {text});
        r.Call(QStringLiteral("InsertParagraphAfter"));
        return;
    }
    // A cell that arrives before any row start goes into the first row.
    int row = std::max(FRow, 1);
    if (CurrentLayout() == elReversedColumnar) {
        // A record is a column: a cell's row is its field's.
        row = C.Row - int(Header.size()) + 1;
        // With two header lines, a cell at C.Row 5 belongs in row 4, so rows are added until the
        // table has four.
        while (FTableRows < row) {
            table.Obj(QStringLiteral("Rows")).Call(QStringLiteral("Add"));
            ++FTableRows;
        }
    }
    const int tcol = TableCol(C.Col);
    if (tcol >= std::max(intTblColCount - 1, 1)) return;
    const bool picture = IsPictureCell(C.Field, C.Type, text);
    if (text.isEmpty() && !picture) return;
    // Cells merged before this one in its row are gone from the numbering.
    const int col = tcol - (row == FMergedRow ? FMergedInRow : 0) + 1;
    // If the first three columns of the row were merged, FMergedInRow is 2, and the cell at table
    // column 3 is addressed as cell 2.
    const TQVXAutoObject range =
        table.Obj(QStringLiteral("Cell"), {row, col}).Obj(QStringLiteral("Range"));
    if (picture) {
        int w = 0, h = 0;
        const QString file = SavePictureFile(PictureCellBytes(C.Field, text), w, h);
        // The picture is embedded and not linked, so the document does not depend on the temporary
        // file that is removed below.
        document.Obj(QStringLiteral("InlineShapes"))
            .Call(QStringLiteral("AddPicture"), {},
                  {{QStringLiteral("FileName"), file},
                   {QStringLiteral("LinkToFile"), false},
                   {QStringLiteral("SaveWithDocument"), true},
                   {QStringLiteral("Range"), range.AsArg()}});
        // The office has read the file once the call is done.
        document.Server()->Sync();
        RemovePictureFile(file);
        return;
    }
    if (Has(soColorsFonts)) {
        if (const TFont* font = C.Font) {
            if (font->Bold()) range.Put(QStringLiteral("Bold"), 1);
            if (font->Italic()) range.Put(QStringLiteral("Italic"), 1);
            if (font->Underline()) range.Put(QStringLiteral("Underline"), 1);
            const TQVXAutoObject f = range.Obj(QStringLiteral("Font"));
            // An index of 0 means the font colour has no exact palette match, and the text keeps
            // the colour it has.
            if (const int ci = GetColorIndex(font->Color)) f.Put(QStringLiteral("ColorIndex"), ci);
            f.PutIfDifferent(QStringLiteral("Name"), font->Name);
            f.PutIfDifferent(QStringLiteral("Size"), font->Size);
        }
        // The cell's colour is applied as a highlight behind the text, not as shading of the whole
        // cell.
        if (const int hi = GetColorIndex(C.Color))
            range.Put(QStringLiteral("HighlightColorIndex"), hi);
    }
    range.Obj(QStringLiteral("ParagraphFormat"))
        .PutIfDifferent(QStringLiteral("Alignment"), ParagraphAlignment(C.Alignment));
    range.Call(QStringLiteral("InsertAfter"), {text});
}

void TQVExportToWord::WriteMergeData(TQVXCell& C, int AMergeCols) {
    // Row and column are taken before the base call, which receives the cell by reference and
    // could change it.
    const int ACol = TableCol(C.Col);
    const int ARow = C.Row;
    TQVExportToOffice::WriteMergeData(C, AMergeCols);
    if (AMergeCols <= 1 || table.IsEmpty() || !IsDataArea || ACol > 62) return;
    const int row =
        CurrentLayout() == elReversedColumnar ? ARow - int(Header.size()) + 1 : std::max(FRow, 1);
    // Merges in one row do not shift the cells of another, so the count starts again when the row
    // changes.
    if (row != FMergedRow) {
        FMergedRow = row;
        FMergedInRow = 0;
    }
    // Both ends are corrected for earlier merges and the last is kept inside the table. With a
    // count of 7, two cells already gone, ACol 3 and two columns to merge, first is 2 and last is
    // 3.
    const int first = ACol - FMergedInRow + 1;
    const int last = std::min(ACol + AMergeCols, intTblColCount - 1) - FMergedInRow;
    if (last <= first) return;
    const TQVXAutoObject to = table.Obj(QStringLiteral("Cell"), {row, last});
    table.Obj(QStringLiteral("Cell"), {row, first})
        .Call(QStringLiteral("Merge"), {}, {{QStringLiteral("MergeTo"), to.AsArg()}});
    // Merging this many cells into the first one removes them from the row's numbering, which
    // later cells in the row must allow for.
    FMergedInRow += last - first;
    intTotalMergedCols += last - first;
}

void TQVExportToWord::CloseFileStream() {
    std::exception_ptr failure;
    try {
        TQVExportToOffice::CloseFileStream();
    } catch (...) {
        failure = std::current_exception();
    }
    if (word.IsEmpty()) {
        if (failure) std::rethrow_exception(failure);
        return;
    }
    try {
        if (!failure && !RunFailed() && !document.IsEmpty()) {
            // Fitting depends on the contents of the columns, so it waits until the cells have
            // been written.
            if (!table.IsEmpty() && AutoFitColumns)
                table.Obj(QStringLiteral("Columns")).Call(QStringLiteral("AutoFit"));
            if (!Password.isEmpty())
                document.Call(QStringLiteral("Protect"), {},
                              {{QStringLiteral("Password"), Password}});
            int number = 0;
            bool missing = false;
            // The three outcomes of SaveFormat map to a format number, an explicit missing
            // argument, or the file name alone.
            if (SaveFormat(FileFormat, number, missing))
                document.Call(QStringLiteral("SaveAs"), {strLastFileName, number});
            else if (missing)
                document.Call(QStringLiteral("SaveAs"), {strLastFileName, VarMissing()});
            else
                document.Call(QStringLiteral("SaveAs"), {strLastFileName});
            // The save must have worked before the run counts as done.
            document.Server()->Sync();
        }
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    // Close and quit on success and failure alike; an attached application
    // keeps running.
    try {
        if (!document.IsEmpty()) document.Call(QStringLiteral("Close"));
        table.Clear();
        document.Clear();
        // Turned back on for the sake of an application that keeps running, and also after a
        // failed run.
        word.Put(QStringLiteral("ScreenUpdating"), true);
        if (IsNewestCom) word.Call(QStringLiteral("Quit"));
        word.Clear();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    // Repeats the clearing for the case where an exception above skipped it; the server is
    // released after the handles.
    table.Clear();
    document.Clear();
    word.Clear();
    ReleaseServer();
    if (failure) std::rethrow_exception(failure);
}

} // namespace QVX
