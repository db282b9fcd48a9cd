#include "QVXXmlSheet.h"

#include "QVXSheetXml.h"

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
    // Format 0 is the plain cell that the formats of coloured cells follow.
    if (Has(soColorsFonts))
        Styles->Formats.push_back(TXLSFormat{clWhite, 0, 0, taLeftJustify, false});
}

void TQVExportToXMLSheet::InternalAfterProcess() {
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
    // The next file of a split run starts with tables of its own.
    if (Styles) {
        Styles->Fonts.clear();
        Styles->Formats.clear();
    }
    if (lstObjects) lstObjects->clear();
}

void TQVExportToXMLSheet::WriteRowStart() {
    TQVExportToCellFile::WriteRowStart();
    if (Statistic.CurrentRow >= GetMaxRowCount())
        throw EQVXMaxRowCountException(
            QStringLiteral("MS Excel spreadsheet can not contain more than %1 rows")
                .arg(GetMaxRowCount()));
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
