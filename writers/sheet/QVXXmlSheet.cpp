/*
 * Keeps the tables of a run and spreads its rows over several sheets for the XML spreadsheet
 * writers. Title cells of the first sheet are collected until the first top-level data row; when a
 * later row passes the sheet limit and continuing is allowed, WriteRowStart has the writer open
 * another sheet and repeats the title there. Run rows keep counting through, and FRowShift turns
 * them into rows of the current sheet. Row shift and sheet count start over with each file.
 */
#include <QVExport/writers/sheet/QVXXmlSheet.h>

#include <QVExport/writers/sheet/QVXSheetXml.h>

namespace QVX {

TQVExportToXMLSheet::TQVExportToXMLSheet(QObject* AOwner) : TQVExportToCellFile(AOwner) {
    UserName = GetLoggedUserName();
}

TQVExportToXMLSheet::~TQVExportToXMLSheet() = default;

void TQVExportToXMLSheet::InternalBeforeProcess() {
    TQVExportToCellFile::InternalBeforeProcess();
    ApplyDefaultFont(FPlainFont, false);
    Styles = std::make_unique<TQVXSheetStyles>(FPlainFont, 1048575);
    lstObjects = std::make_unique<TXLSObjects>();
    FTitle.Reset();
    FRowShift = 0;
    FSheetCount = 1;
    // Format 0 is the plain cell that the formats of coloured cells follow.
    if (Has(soColorsFonts))
        Styles->Formats.push_back(TXLSFormat{clWhite, 0, 0, taLeftJustify, false});
}

void TQVExportToXMLSheet::InternalAfterProcess() {
    // Without the tables GetXF and GetFontFromTable return -1 and AddPicture returns false.
    Styles.reset();
    lstObjects.reset();
    TQVExportToCellFile::InternalAfterProcess();
}

void TQVExportToXMLSheet::ApplyDefaultFont(TFont& AFont, bool ReadOwner) {
    TQVExportToCellFile::ApplyDefaultFont(AFont, ReadOwner);
    if (ReadOwner) {
        AFont.Name = QStringLiteral("Calibri");
        AFont.Size = 11;
    }
}

void TQVExportToXMLSheet::WriteFileEnd() {
    TQVExportToCellFile::WriteFileEnd();
    // The next file of a split run starts on its first sheet (under the
    // same title).
    FRowShift = 0;
    FSheetCount = 1;
    // The next file of a split run starts with tables of its own.
    if (Styles) {
        Styles->Fonts.clear();
        Styles->Formats.clear();
    }
    if (lstObjects) lstObjects->clear();
}

void TQVExportToXMLSheet::WriteRowStart() {
    // Rows count from 0, so with a limit of 100 row 99 is the last to fit and row 100 goes on.
    // StartNextSheet stands last in the test below because it closes the current sheet, which must
    // not happen when another condition already rules a new one out.
    if (SheetRow() >= SheetRowLimit()) {
        // Only data rows move on: a title or header that fills the sheet
        // would repeat for ever.
        if (!ContinueOnNewSheet || !FTitle.DataStarted() || FTitle.Keeping() ||
            TitleRowCount() >= SheetRowLimit() || !StartNextSheet())
            throw EQVXMaxRowCountException(
                QStringLiteral("MS Excel spreadsheet can not contain more than %1 rows")
                    .arg(GetMaxRowCount()));
        // Raised only after StartNextSheet, which still sees the number of the sheet it is
        // closing.
        ++FSheetCount;
        RepeatTitle();
    }
    TQVExportToCellFile::WriteRowStart();
}

void TQVExportToXMLSheet::RepeatTitle() {
    FTitle.Repeat(*this, FRowShift, [this](int Row, int Col, const QString& Text) {
        return TextCell(Row, Col, Text);
    });
}

void TQVExportToXMLSheet::KeepTitleCell(const TQVXCell& Cell) {
    if (ContinueOnNewSheet && Statistic.CurrentDataLevel == 0)
        FTitle.Keep(Cell, Statistic.CurrentRow);
}

void TQVExportToXMLSheet::WriteDataBegin() {
    TQVExportToCellFile::WriteDataBegin();
    if (Statistic.CurrentDataLevel == 0) FTitle.Begin(Statistic.CurrentRow);
}

void TQVExportToXMLSheet::WriteOneRow(TQVXCustomDataEngine* Engine, TQVXColumns* Cols,
                                      TQVXDataLevels* Levels, TQVXGroupings* Groupings, int ARecNo,
                                      int& ARow) {
    // Set before the base class writes the row, so that DataStarted is already true if this row
    // meets the limit.
    if (Statistic.CurrentDataLevel == 0) FTitle.DataStarts();
    TQVExportToCellFile::WriteOneRow(Engine, Cols, Levels, Groupings, ARecNo, ARow);
}

bool TQVExportToXMLSheet::AddPicture(TField* fld, TCellType CellType, int ACol, int ARow,
                                     const QString& Value) {
    if (!lstObjects) return false;
    auto pic = TXLSPicture::FromCell(fld, CellType, ACol, ARow, Value,
                                     CharacterSet == csASCII_MSDOS || CharacterSet == csEBCDIC);
    if (!pic) return false;
    lstObjects->push_back(std::move(pic));
    return true;
}

bool TQVExportToXMLSheet::TypedNumberCell(const TQVXCell& Cell) const {
    // Under soFieldMask cells are strings, as in EffectiveType, so their value must not be written
    // as a number.
    if (!Cell.TextSkipped || !Cell.Value || Has(soFieldMask)) return false;
    switch (Cell.Type) {
    case ctInteger:
    case ctDouble:
    case ctCurrency:
        return SheetXml::IsPlainNumber(*Cell.Value);
    default:
        return false;
    }
}

} // namespace QVX
