// Base of the XML spreadsheet writers (XLSX, Excel XML): the run's font,
// format and picture tables, the default font and number formats of XML
// sheets, page header and footer lines, and the row and column limits.
// The tables exist from InternalBeforeProcess to InternalAfterProcess and
// are emptied at the end of every file; once handed out, positions never
// change within a file.
#pragma once

#include "QVXSheetErrors.h"
#include "QVXSheetObjects.h"
#include "QVXSheetStyles.h"
#include "QVXSheetVersion.h"
#include "writers/QVX2Cell.h"

#include <QStringList>

#include <memory>

namespace QVX {

class TQVExportToXMLSheet : public TQVExportToCellFile {
    Q_OBJECT
    Q_PROPERTY(QString UserName MEMBER UserName)
    Q_PROPERTY(QStringList PageHeader READ GetPageHeader WRITE SetPageHeader)
    Q_PROPERTY(QStringList PageFooter READ GetPageFooter WRITE SetPageFooter)
public:
    explicit TQVExportToXMLSheet(QObject* AOwner = nullptr);
    ~TQVExportToXMLSheet() override;

    QString UserName;
    TQVExportXLSVersion Version = exvExcel12;
    QStringList PageHeader, PageFooter;
    QStringList GetPageHeader() const { return PageHeader; }
    QStringList GetPageFooter() const { return PageFooter; }
    void SetPageHeader(const QStringList& v) { PageHeader = v; }
    void SetPageFooter(const QStringList& v) { PageFooter = v; }

    void InternalBeforeProcess() override;
    void InternalAfterProcess() override;
    // Calibri 11 where the owner gives the font.
    void ApplyDefaultFont(TFont& AFont, bool ReadOwner) override;
    void WriteFileEnd() override;
    // Raises EQVXMaxRowCountException beyond the last row.
    void WriteRowStart() override;

    // Built-in number formats as in BIFF, currency in the accounting format.
    virtual quint16 GetDefaultNumFormat(TCellType CellType) {
        return XmlDefaultNumFormat(CellType);
    }
    int GetMaxRowCount() const { return 1048575; }
    int GetMaxColCount() const { return 16384; }
    int GetFontFromTable(const TFont* font) { return Styles ? Styles->FontIndex(font) : -1; }
    int GetXF(const TFont* font, TColor color, int NumFormat, TAlignment al, bool WrapText) {
        return Styles ? Styles->FormatIndex(font, color, NumFormat, al, WrapText) : -1;
    }
    // Adds the picture of a graphic cell to lstObjects; False for other cells.
    bool AddPicture(TField* fld, TCellType CellType, int ACol, int ARow, const QString& Value);
    // The built-in number format code of an index (empty for 23-36).
    QString BuiltInFormat(int Index) const {
        return QVX::BuiltInFormat(Index, DataFormats.CustomDateTimeFormat);
    }

    // Tables of a run.
    std::unique_ptr<TQVXSheetStyles> Styles;
    std::unique_ptr<TXLSObjects> lstObjects;

protected:
    // A cell of a number column whose text was not made and whose value is a
    // plain number: written from the value, with no text needed.
    bool TypedNumberCell(const TQVXCell& Cell) const;
    TFont FPlainFont; // font of cells without soColorsFonts
    QByteArray FTmp;
};

} // namespace QVX
