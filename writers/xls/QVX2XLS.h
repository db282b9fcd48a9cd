// XLS export component over the BIFF record base (sheet/QVXBiffRecords.h);
// the workbook writer is in QVX2XLSWorkBook.h.
#pragma once

#include <QVExport/writers/QVXByteWriter.h>
#include <QVExport/writers/sheet/QVXTemporaryFile.h>
#include <QVExport/writers/xls/QVX2XLSWorkBook.h>
#include <QVExport/writers/xls/QVXBiffRecords.h>

#include <memory>
#include <vector>

namespace QVX {

// XLS export component: BIFF2-4 as a bare record stream (fonts and XF
// records before the cells), BIFF5 and later as a workbook (globals and one
// worksheet) in a compound file.
class TQVExportToXLS : public TQVExportToCustomXLS {
    Q_OBJECT
    Q_PROPERTY(QString SheetName MEMBER SheetName)
    Q_PROPERTY(bool ContinueOnNewSheet MEMBER ContinueOnNewSheet)
public:
    explicit TQVExportToXLS(QObject* AOwner = nullptr);
    ~TQVExportToXLS() override;

    // Name of the sheet of workbook files (from exvExcel5); characters
    // sheet names cannot hold become "_", and it is cut to 31.
    QString SheetName = QStringLiteral("Sheet1");

    // Doubles from the source value (every digit), dates from it as their
    // text reads back, the rest from the text.
    bool TakesTypedCells() const override { return true; }

    void WriteFileBegin() override;
    void WriteFileEnd() override;
    void WriteDimensions(int intRowCount, int intColCount) override;
    void WriteColWidth(int intCurColumn, int intColWidth) override;
    void WriteBuffer(const void* Bytes, qint32 Count) override;
    void WriteRecordHeader(QIODevice* Stream, qint64 RecType, qint64 Size) override;
    void WriteFormat(int Index, const QString& Format, bool IsFormat) override;
    void CloseFileStream() override;
    void WriteData(TQVXCell& Cell) override;

protected:
    // Workbooks (BIFF5 on) go on with a worksheet substream of their own.
    bool StartNextSheet() override;

private:
    void WriteHeaderFooter();
    void WriteSheetBof();
    void WriteDimensionsRecord(int intRowCount, int intColCount);
    // WINDOW2 and EOF of a worksheet; the first one is the selected sheet.
    void WriteSheetEnd();
    QByteArray FittedColumnInfo() const;
    TQVXByteWriter& Target() { return FSheet && !FDirect ? *FSheetOut : Out(); }
    std::unique_ptr<TTemporaryFileStream> FSheet; // worksheet substream (BIFF5+)
    std::unique_ptr<TQVXByteWriter> FSheetOut;
    QByteArray FGlobals; // workbook globals being built at the file end
    bool FToGlobals = false;
    bool FDirect = false; // records of a BIFF2-4 stream around the cells
    // AutoFitColumns (BIFF5+): the cells go to a stream of their own so that
    // the column widths, known at the end, can stand before them.
    std::unique_ptr<TTemporaryFileStream> FSheetCells;
    std::vector<int> FFitWidths;
    bool FAutoFit = false;
    // Worksheets after the first: where each starts in FSheet.
    std::vector<qint64> FSheetStarts;
    QByteArray FColInfo; // column width records of the first sheet
    int FDimRows = 0, FDimCols = 0;
};

} // namespace QVX
