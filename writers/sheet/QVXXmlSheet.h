// Base of the XML spreadsheet writers (XLSX, Excel XML): the run's font,
// format and picture tables, the default font and number formats of XML
// sheets, page header and footer lines, and the row and column limits.
// The tables exist from InternalBeforeProcess to InternalAfterProcess and
// are emptied at the end of every file; once handed out, positions never
// change within a file.
#pragma once

#include <QVExport/writers/QVX2Cell.h>
#include <QVExport/writers/sheet/QVXSheetContinuation.h>
#include <QVExport/writers/sheet/QVXSheetErrors.h>
#include <QVExport/writers/sheet/QVXSheetObjects.h>
#include <QVExport/writers/sheet/QVXSheetStyles.h>
#include <QVExport/writers/sheet/QVXSheetVersion.h>

#include <QStringList>

#include <memory>
#include <vector>

namespace QVX {

class TQVExportToXMLSheet : public TQVExportToCellFile {
    Q_OBJECT
    Q_PROPERTY(QString UserName MEMBER UserName)
    Q_PROPERTY(QStringList PageHeader READ GetPageHeader WRITE SetPageHeader)
    Q_PROPERTY(QStringList PageFooter READ GetPageFooter WRITE SetPageFooter)
    Q_PROPERTY(bool ContinueOnNewSheet MEMBER ContinueOnNewSheet)
public:
    explicit TQVExportToXMLSheet(QObject* AOwner = nullptr);
    ~TQVExportToXMLSheet() override;

    QString UserName;
    TQVExportXLSVersion Version = exvExcel12;
    QStringList PageHeader, PageFooter;
    // A full sheet continues on a new one ("Name", "Name (2)", ...) with the
    // title rows repeated, where the writer can; else the run fails at the
    // row limit.
    bool ContinueOnNewSheet = false;
    QStringList GetPageHeader() const { return PageHeader; }
    QStringList GetPageFooter() const { return PageFooter; }
    void SetPageHeader(const QStringList& v) { PageHeader = v; }
    void SetPageFooter(const QStringList& v) { PageFooter = v; }

    void InternalBeforeProcess() override;
    void InternalAfterProcess() override;
    // Calibri 11 where the owner gives the font.
    void ApplyDefaultFont(TFont& AFont, bool ReadOwner) override;
    void WriteFileEnd() override;
    // Beyond the last row of a sheet: the next sheet (ContinueOnNewSheet),
    // else EQVXMaxRowCountException.
    void WriteRowStart() override;
    void WriteDataBegin() override;
    // Rows of a sheet before the next one starts (0: the format's limit);
    // small limits let tests fill sheets quickly.
    void SetSheetRowLimit(int Rows) { FSheetRowLimit = Rows; }
    int SheetRowLimit() const { return FSheetRowLimit > 0 ? FSheetRowLimit : GetMaxRowCount(); }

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
    void WriteOneRow(TQVXCustomDataEngine* Engine, TQVXColumns* Cols, TQVXDataLevels* Levels,
                     TQVXGroupings* Groupings, int ARecNo, int& ARow) override;
    // Closes the full sheet and opens the next one; false where the writer
    // cannot (the run then fails at the limit).
    virtual bool StartNextSheet() { return false; }
    // Row of the current sheet (from 0) of a row of the run.
    int SheetRow(int RunRow) const { return RunRow - FRowShift; }
    int SheetRow() const { return SheetRow(Statistic.CurrentRow); }
    // Sheets begun so far (1 for the first).
    int SheetCount() const { return FSheetCount; }
    // Rows the title takes at the top of each continued sheet.
    int TitleRowCount() const { return FTitle.RowCount(); }
    // Keeps a title cell of the first sheet for the continued ones.
    void KeepTitleCell(const TQVXCell& Cell);
    // A cell of a number column whose text was not made and whose value is a
    // plain number: written from the value, with no text needed.
    bool TypedNumberCell(const TQVXCell& Cell) const;
    TFont FPlainFont; // font of cells without soColorsFonts
    QByteArray FTmp;

private:
    void RepeatTitle();
    TQVXSheetTitle FTitle;
    int FRowShift = 0;
    int FSheetRowLimit = 0;
    int FSheetCount = 1;
};

} // namespace QVX
