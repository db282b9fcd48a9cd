/*
 * Fills an Excel workbook by driving the application through automation objects.
 * InternalFileCreate connects, opens or adds the workbook and selects the sheet; WriteData then
 * either puts each value into its cell or collects it in a one-row buffer, which WriteRowEnd sends
 * as a single range. WriteDimensions chooses between the two ways and so has to run before the
 * first cell. Rows and columns are counted from 0 here and from 1 in Excel, shifted by
 * intMergedSheetRows and StartColumn. CloseFileStream does the final save and lets go of the
 * application, also after a failure.
 */
#include <QVExport/office/QVX2Excel.h>

#include <QVExport/platform/DB.h>
#include <QVExport/platform/SysUtils.h>
#include <QVExport/writers/QVX2HTML.h>

#include <QFileInfo>

namespace QVX {

TMSExcelVersion DefaultExcelVersion = evExcelAuto;

TQVExportToExcel::TQVExportToExcel(QObject* AOwner) : TQVExportToOffice(AOwner) {
    SetTableType(teExcel);
}

// Converts a column number counted from 1 to letters. There is no zero digit, hence n - 1 in both
// steps: 28 gives B (27 % 26 = 1), then n = 1 gives A, so AB; 26 gives Z and stops. Zero or less
// gives an empty string.
QString TQVExportToExcel::ColumnLetters(int n) {
    QString s;
    while (n > 0) {
        s.prepend(QChar(u'A' + (n - 1) % 26));
        n = (n - 1) / 26;
    }
    return s;
}

// Sets up the application, the workbook and the sheet. An application that is already connected is
// kept. DisplayAlerts goes off before any workbook is touched, since Excel would otherwise stop at
// a prompt when a sheet is deleted or an existing file is overwritten.
void TQVExportToExcel::InternalFileCreate(const QString& AFileName) {
    QString name = AFileName;
    if (xls.IsEmpty()) {
        xls = ConnectApplication(QStringLiteral("Excel.Application"));
        const TQVXAutoObject app = xls.Obj(QStringLiteral("Application"));
        app.Put(QStringLiteral("EnableEvents"), false);
        app.Put(QStringLiteral("DisplayAlerts"), false);
    }
    // The base has given OnGetFileName its say on the name already.
    const TQVXAutoObject books = xls.Obj(QStringLiteral("WorkBooks"));
    // An existing file is opened only for merging; then a template counts, then an empty workbook.
    // When merging into an existing file the template is therefore ignored.
    if (Has(soMergeData) && QFileInfo::exists(name))
        xlw = books.Obj(QStringLiteral("Open"), {name});
    else if (!TemplateFile.isEmpty())
        xlw = books.Obj(QStringLiteral("Add"), {}, {{QStringLiteral("Template"), TemplateFile}});
    else
        xlw = books.Obj(QStringLiteral("Add"));
    // Must come before the page setup, which is applied to the active sheet.
    CreateNewSheet(KeyGenerator);
    if (!PageSetup.UseDefault) {
        const TQVXAutoObject ps = ActiveSheet().Obj(QStringLiteral("PageSetup"));
        ps.Put(QStringLiteral("LeftMargin"), VarSingle(PageSetup.LeftMargin));
        ps.Put(QStringLiteral("RightMargin"), VarSingle(PageSetup.RightMargin));
        ps.Put(QStringLiteral("TopMargin"), VarSingle(PageSetup.TopMargin));
        ps.Put(QStringLiteral("BottomMargin"), VarSingle(PageSetup.BottomMargin));
        if (PageSetup.Zoom != 100) ps.Put(QStringLiteral("Zoom"), PageSetup.Zoom);
        if (PageSetup.FitToPagesWide > 1)
            ps.Put(QStringLiteral("FitToPagesWide"), PageSetup.FitToPagesWide);
        if (PageSetup.FitToPagesTall > 1)
            ps.Put(QStringLiteral("FitToPagesTall"), PageSetup.FitToPagesTall);
        if (PageSetup.Orientation == emPortrait)
            ps.Put(QStringLiteral("Orientation"), 1);
        else if (PageSetup.Orientation == emLandscape)
            ps.Put(QStringLiteral("Orientation"), 2);
    }
    // White is taken as the sheet's own background: WriteData sends a fill only for cells of
    // another colour.
    colorDefault = 0xFFFFFF;
    strLastFileName = name;
}

// Makes the sheet called SheetName the active one, adding it if the workbook has none, and works
// out the row offset for what is written next.
void TQVExportToExcel::CreateNewSheet(const QString& SheetName) {
    intMergedSheetRows = 0;
    const TQVXAutoObject sheets = xlw.Obj(QStringLiteral("Sheets"));
    const int count = sheets.Value(QStringLiteral("Count")).toInt();
    TQVXAutoObject chosen;
    for (int i = 1; i <= count; ++i) {
        const TQVXAutoObject s = sheets.Obj(QStringLiteral("Item"), {i});
        if (s.Value(QStringLiteral("Name")).toString() == SheetName) {
            s.Call(QStringLiteral("Activate"));
            chosen = s;
            intMergedSheetRows = ActiveSheet()
                                     .Obj(QStringLiteral("UsedRange"))
                                     .Obj(QStringLiteral("Rows"))
                                     .Value(QStringLiteral("Count"))
                                     .toInt();
        }
    }
    // With a start column the output goes beside the existing data and begins at StartRow; without
    // one it goes below the rows in use. With StartRow 0 and 10 used rows the offset is 10, and
    // the first record row is 0 + 10 + 1 = 11.
    intMergedSheetRows = StartColumn > 0 ? StartRow : StartRow + intMergedSheetRows;
    if (chosen.IsEmpty()) {
        // Excel adds a sheet in front of the active one, so the new sheet lands just before the
        // last.
        if (count > 0) sheets.Obj(QStringLiteral("Item"), {count}).Call(QStringLiteral("Activate"));
        chosen = sheets.Obj(QStringLiteral("Add"));
        chosen.Put(QStringLiteral("Name"), SheetName);
    }
    if (DeleteDefaultSheets) {
        const int n = sheets.Value(QStringLiteral("Count")).toInt();
        // Runs backwards because a deletion renumbers the sheets behind it. The target sheet
        // exists by now, which matters since Excel refuses to delete the last visible sheet.
        // Sheets that came with an opened file or a template are removed too.
        for (int i = n; i >= 1; --i) {
            const TQVXAutoObject s = sheets.Obj(QStringLiteral("Item"), {i});
            if (s.Value(QStringLiteral("Name")).toString() != SheetName) {
                s.Call(QStringLiteral("Activate"));
                s.Call(QStringLiteral("Delete"));
            }
        }
    }
    // The deletions activated other sheets, and the later calls work on the active one.
    chosen.Call(QStringLiteral("Activate"));
    Statistic.CurrentRow = 0;
}

// Memo columns or details leave arrData empty, which makes WriteData write cell by cell. Otherwise
// arrData holds a single row with one null per column.
void TQVExportToExcel::WriteDimensions(int intRowCount, int intColCount) {
    TQVExportToOffice::WriteDimensions(intRowCount, intColCount);
    FIsMemoColumnExist = IsMemoColumnExist() || DetailExists();
    FColCount = intColCount;
    arrData.clear();
    if (!FIsMemoColumnExist) {
        QVariantList row;
        for (int i = 0; i < intColCount; ++i) row << VarNull();
        arrData << QVariant(row);
    }
}

// Gives the Excel number format for a field type. The decimals grow until the text is Precision +
// 2 characters long: precision 3 turns 0.0 into 0.000. Types not listed get @, Excel's text
// format.
QString TQVExportToExcel::GetFormat(TFieldType FieldType, int Precision) {
    switch (FieldType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return QStringLiteral("0");
    case ftFloat:
    case ftBCD: {
        if (Precision == 0) return {};
        QString s = QStringLiteral("0.0");
        while (s.size() < Precision + 2) s += u'0';
        return s;
    }
    case ftCurrency: {
        QString s = QStringLiteral("0") + DataFormats.DecimalSeparator + QStringLiteral("0");
        if (Precision != 0)
            while (s.size() < Precision + 2) s += u'0';
        return s + DataFormats.CurrencyString;
    }
    case ftDate:
    case ftTime:
    case ftDateTime:
        return {};
    default:
        return QStringLiteral("@");
    }
}

// The two numbers are Excel's border indexes: WriteColWidth passes 7 and 10 for the left and right
// edges, WriteRowEnd 8 and 9 for top and bottom.
void TQVExportToExcel::DrawBorders(const TQVXAutoObject& range, int first, int second) {
    const TQVXAutoObject borders = range.Obj(QStringLiteral("Borders"));
    borders.Obj(QStringLiteral("Item"), {first}).Put(QStringLiteral("LineStyle"), 1);
    borders.Obj(QStringLiteral("Item"), {second}).Put(QStringLiteral("LineStyle"), 1);
}

// Formats the whole column ahead of its data; a width of zero or less leaves it untouched, number
// format included. Column 0 with StartColumn 2 is Excel's column 3.
void TQVExportToExcel::WriteColWidth(int intCurColumn, int intColWidth) {
    if (intColWidth <= 0) return;
    const TQVXAutoObject col =
        ActiveSheet().Obj(QStringLiteral("Columns"), {intCurColumn + StartColumn + 1});
    QString fmt;
    TQVXColumn* c = ExportedColumn(intCurColumn);
    // With field masks the values arrive as finished texts, so the column gets the text format, as
    // it does when the column or the engine is missing.
    if (Has(soFieldMask) || !c || !SourceDataEngine())
        fmt = GetFormat(ftString, c ? c->Precision : 0);
    else
        fmt = GetFormat(SourceDataEngine()->DataTypeByColumn(c), c->Precision);
    col.Put(QStringLiteral("NumberFormat"), fmt);
    col.Put(QStringLiteral("ColumnWidth"), std::min(intColWidth, 50));
    if (Has(soColLines)) DrawBorders(col, 7, 10);
}

// The lines go into the sheet's page setup, so they appear on printed pages and take up no cells.
void TQVExportToExcel::WriteHeader() {
    TQVExportToOffice::WriteHeader();
    if (!PageHeader.isEmpty() && !xls.IsEmpty())
        ActiveSheet()
            .Obj(QStringLiteral("PageSetup"))
            .Put(QStringLiteral("LeftHeader"), PageHeader.join(u'\n'));
}

void TQVExportToExcel::WriteFooter() {
    TQVExportToOffice::WriteFooter();
    if (!PageFooter.isEmpty() && !xls.IsEmpty())
        ActiveSheet()
            .Obj(QStringLiteral("PageSetup"))
            .Put(QStringLiteral("LeftFooter"), PageFooter.join(u'\n'));
}

void TQVExportToExcel::WriteRowStart() {
    TQVExportToOffice::WriteRowStart();
    // Empties the buffer for each row. WriteData skips blank values, so without this a blank cell
    // would show the value of the row above.
    if (!FIsMemoColumnExist && Statistic.CurrentDataLevel == 0 && !arrData.isEmpty()) {
        QVariantList row;
        for (int i = 0; i < FColCount; ++i) row << VarNull();
        arrData[0] = row;
    }
}

// Sends the buffered row and draws its lines. With CurrentRow 4, an offset of 10, StartColumn 0
// and CurrentCol 2 the range is A15 to C15.
void TQVExportToExcel::WriteRowEnd() {
    if (!xls.IsEmpty()) {
        const int row = Statistic.CurrentRow + intMergedSheetRows + 1;
        const QString first = ColumnLetters(StartColumn + 1) + QString::number(row);
        const QString last =
            ColumnLetters(Statistic.CurrentCol + StartColumn + 1) + QString::number(row);
        const TQVXAutoObject range = ActiveSheet().Obj(QStringLiteral("Range"), {first, last});
        const bool buffered = !FIsMemoColumnExist && !arrData.isEmpty();
        if (buffered) {
            // The buffer holds as many columns as the range spans.
            QVariantList row = arrData[0].toList();
            while (row.size() > Statistic.CurrentCol + 1) row.removeLast();
            // The outer list holds the rows and the inner one the columns, so a single row still
            // has to be wrapped.
            range.Put(QStringLiteral("Value"), QVariant(QVariantList{QVariant(row)}));
        }
        if (Has(soRowLines)) DrawBorders(range, 8, 9);
        // Saves in between after every 1000 rows (CurrentRow 999, 1999 and so on), only when
        // writing cell by cell.
        if (FIsMemoColumnExist && Statistic.CurrentRow % 1000 == 999) SaveFileStream();
    }
    TQVExportToOffice::WriteRowEnd();
}

// Writes one cell as a picture, directly or into the row buffer. PrepareCell comes first, so the
// values read below are those it leaves in the cell.
void TQVExportToExcel::WriteData(TQVXCell& C) {
    PrepareCell(C);
    const TCellType CellType = C.Type;
    int ARow = C.Row, ACol = C.Col;
    const QString& AString = C.Text;
    const TAlignment al = C.Alignment;
    const TFont* font = C.Font;
    const TColor color = C.Color;
    if (xls.IsEmpty()) return;
    const bool picture = IsPictureCell(C.Field, CellType, AString);
    if (AString.isEmpty() && !picture && !Has(soExportBlankValues)) return;
    // Detail cells are shifted right by their level's ShiftCount and one row down.
    const bool inLevel = Statistic.CurrentDataLevel > 0 && Statistic.CurrentDetailLevel;
    if (inLevel) {
        ACol += Statistic.CurrentDetailLevel->ShiftCount;
        ARow += 1;
    }
    const int row = ARow + intMergedSheetRows + 1;
    const int col = ACol + StartColumn + 1;
    if (picture) {
        int w = 0, h = 0;
        const QString file = SavePictureFile(PictureCellBytes(C.Field, AString), w, h);
        const TQVXAutoObject sheet = ActiveSheet();
        // The height is capped at 400 because Excel rejects rows higher than 409 points. The cell
        // is selected before the insert, since the picture is placed at the selection.
        sheet.Obj(QStringLiteral("Rows"), {row}).Put(QStringLiteral("RowHeight"), std::min(h, 400));
        sheet.Obj(QStringLiteral("Cells"), {row, col}).Call(QStringLiteral("Select"));
        sheet.Obj(QStringLiteral("Pictures")).Call(QStringLiteral("Insert"), {file});
        // The office has read the file once the call is done.
        xls.Server()->Sync();
        RemovePictureFile(file);
        return;
    }
    const bool oneByOne = FIsMemoColumnExist || inLevel || arrData.isEmpty();
    TQVXAutoObject cell;
    // Fetches the cell object on first use and then keeps it. A buffered cell that needs no
    // formatting of its own thus costs no call to Excel.
    const auto Cell = [&]() -> const TQVXAutoObject& {
        if (cell.IsEmpty()) cell = ActiveSheet().Obj(QStringLiteral("Cells"), {row, col});
        return cell;
    };
    if (Has(soColorsFonts)) {
        const TColor rgb = ColorToRGB(color);
        if (rgb != colorDefault)
            Cell().Obj(QStringLiteral("Interior")).Put(QStringLiteral("Color"), int(rgb));
        // Excel's constants for right, centre and left; any other alignment counts as left.
        const int h = al == taRightJustify ? -4152 : al == taCenter ? -4108 : -4131;
        Cell().Put(QStringLiteral("HorizontalAlignment"), h);
        if (font) {
            const TQVXAutoObject f = Cell().Obj(QStringLiteral("Font"));
            f.Put(QStringLiteral("Name"), font->Name);
            f.Put(QStringLiteral("Size"), font->Size);
            f.Put(QStringLiteral("Color"), int(ColorToRGB(font->Color)));
            if (font->Bold()) f.Put(QStringLiteral("Bold"), true);
            if (font->Italic()) f.Put(QStringLiteral("Italic"), true);
            if (font->Underline()) f.Put(QStringLiteral("Underline"), true);
        }
    }
    QVariant value = AString;
    if (CellType == ctString || CellType == ctMEMO) {
        // Texts stay literal text: the apostrophe prefix is not part of the
        // value, and no text is read as a formula or a number.
        value = QString(QLatin1Char('\'') + AString);
    } else {
        if (!Has(soFieldMask)) {
            // The column already carries the format of its own type, so a cell gets its own only
            // where its type differs.
            TQVXColumn* c = ExportedColumn(ACol);
            if (c && CellType != c->DataType)
                Cell().Put(QStringLiteral("NumberFormat"),
                           GetFormat(CellType2FieldType(CellType), c->Precision));
        }
        // Numbers and dates are passed on with their type when the cell has a typed value, so they
        // do not depend on how Excel reads the display text. A number stored as a string does not
        // qualify and goes on as its text, with an apostrophe if it looks like a formula.
        const QVariant* typed = C.Value;
        const bool hasTyped = typed && !VarIsEmptyOrNull(*typed);
        const int tid = hasTyped ? typed->typeId() : QMetaType::UnknownType;
        if ((CellType == ctInteger || CellType == ctDouble || CellType == ctCurrency) && hasTyped &&
            typed->canConvert<double>() && tid != QMetaType::QString)
            value = typed->toDouble();
        else if ((CellType == ctDate || CellType == ctTime || CellType == ctDateTime) &&
                 (tid == QMetaType::QDate || tid == QMetaType::QDateTime ||
                  tid == QMetaType::QTime))
            // Dates and times go as dates, not as texts to be parsed back.
            value = *typed;
        else if (LooksLikeFormula(AString))
            value = QString(QLatin1Char('\'') + AString);
    }
    if (oneByOne) {
        Cell().Put(QStringLiteral("Value"), value);
    } else {
        // toList() returns a copy, so the changed row has to be stored back. A column outside the
        // buffer is dropped.
        QVariantList r = arrData[0].toList();
        if (ACol >= 0 && ACol < r.size()) {
            r[ACol] = value;
            arrData[0] = r;
        }
    }
}

// The base writes the content first, then the cells are merged. ACol 1 with StartColumn 0 and
// three columns in row 5 gives B5:D5. A count of 1 or less merges nothing.
void TQVExportToExcel::WriteMergeData(TQVXCell& C, int AMergeCols) {
    const int ARow = C.Row, ACol = C.Col;
    TQVExportToOffice::WriteMergeData(C, AMergeCols);
    if (AMergeCols > 1 && !xls.IsEmpty()) {
        const int row = ARow + intMergedSheetRows + 1;
        const QString addr = ColumnLetters(ACol + StartColumn + 1) + QString::number(row) +
                             QLatin1Char(':') + ColumnLetters(ACol + StartColumn + AMergeCols) +
                             QString::number(row);
        ActiveSheet().Obj(QStringLiteral("Range"), {addr}).Call(QStringLiteral("Merge"));
    }
}

// Called during the run by WriteRowEnd and at the end by CloseFileStream, each time under the same
// name. The password is set before SaveAs so that the saved file carries it.
void TQVExportToExcel::SaveFileStream() {
    if (xls.IsEmpty()) return;
    if (!Password.isEmpty()) xlw.Put(QStringLiteral("Password"), Password);
    // Indexed by the value of ExcelVersion, so the entries must keep the order of that
    // enumeration. The automatic choice and evExcel9597 are handled before the table is used.
    static const int formats[] = {0, 16, 27, 29, 33, 39, 39, -4143, 56, 51};
    if (ExcelVersion == evExcelAuto)
        xlw.Call(QStringLiteral("SaveAs"), {strLastFileName});
    else if (ExcelVersion == evExcel9597)
        xlw.Call(QStringLiteral("SaveAs"), {strLastFileName, QVariant::fromValue(short(-4143))});
    else
        xlw.Call(QStringLiteral("SaveAs"), {strLastFileName, formats[ExcelVersion]});
}

// Finishes, saves and closes the workbook, then releases the application. The first exception is
// kept and rethrown at the very end, so an error cannot skip the clean-up, and later ones do not
// hide its cause.
void TQVExportToExcel::CloseFileStream() {
    std::exception_ptr failure;
    try {
        TQVExportToOffice::CloseFileStream();
    } catch (...) {
        failure = std::current_exception();
    }
    if (xls.IsEmpty()) {
        if (failure) std::rethrow_exception(failure);
        return;
    }
    try {
        // After a failure the finishing steps and the final save are left out, and the workbook is
        // just closed.
        if (!failure && !RunFailed()) {
            const TQVXAutoObject sheet = ActiveSheet();
            const int cols = LastExportColumnIndex();
            for (int i = 1; i <= cols; ++i)
                sheet.Obj(QStringLiteral("Columns"), {StartColumn + i})
                    .Put(QStringLiteral("Hidden"), false);
            if (AutoFitColumns) {
                const TQVXAutoObject first =
                    sheet.Obj(QStringLiteral("Cells"), {intMergedSheetRows + 1, StartColumn + 1});
                const TQVXAutoObject last = sheet.Obj(
                    QStringLiteral("Cells"),
                    {Statistic.CurrentRow + intMergedSheetRows + 1, cols + StartColumn + 1});
                sheet.Obj(QStringLiteral("Range"), {first.AsArg(), last.AsArg()})
                    .Obj(QStringLiteral("Columns"))
                    .Call(QStringLiteral("AutoFit"));
            }
            // Excel freezes panes relative to the selection, so the row is selected first.
            if (FreezeFixed && AddTitle) {
                sheet.Obj(QStringLiteral("Rows"), {intMergedSheetRows + 1})
                    .Call(QStringLiteral("Select"));
                xls.Obj(QStringLiteral("ActiveWindow")).Put(QStringLiteral("FreezePanes"), true);
            }
            SaveFileStream();
            // The save must have worked before the run counts as done.
            xlw.Server()->Sync();
        }
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    // Close and quit on success and failure alike; an attached application
    // keeps running.
    try {
        xlw.Call(QStringLiteral("Close"));
        xlw.Clear();
        if (IsNewestCom) xls.Call(QStringLiteral("Quit"));
        xls.Clear();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    // Repeated because an exception from Close or Quit skips the calls above; the references have
    // to be gone before the server is released.
    xlw.Clear();
    xls.Clear();
    ReleaseServer();
    if (failure) std::rethrow_exception(failure);
}

} // namespace QVX
