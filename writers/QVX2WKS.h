// Lotus 1-2-3 release 2 (WK1) and Quattro Pro (WQ1) worksheet records.
#pragma once

#include <QVExport/writers/QVX2Cell.h>
#include <QVExport/writers/sheet/QVXSheetErrors.h>

namespace QVX {

// What the two worksheet formats differ in.
struct TQVXWorksheetDialect {
    quint16 Version;
    quint8 BlankFormat, IntegerFormat, NumberFormat, LabelFormat;
    bool ColumnWidths;
    // Label text after the prefix: a length byte first (Quattro).
    bool LabelLength;
    // Rows 0..MaxRows-1: WK1 files fill the 16-bit row field; Quattro files
    // with a row beyond 32767 do not open in their reader at all.
    int MaxRows;
    const char* Product; // in the row-limit message
};

// Records shared by both formats (16-bit type, 16-bit length, body).
class TQVXWorksheetRecords {
public:
    // Cells lie in rows 0..D.MaxRows-1 and columns 0..MaxCols-1; cells of
    // later columns are dropped.
    static constexpr int MaxCols = 256;

    explicit TQVXWorksheetRecords(const TQVXWorksheetDialect& d) : D(d) {}

    void FileBegin(TQVExportToCellFile& w);
    void FileEnd(TQVExportToCellFile& w);
    void Dimensions(TQVExportToCellFile& w, int Rows, int Cols);
    void ColWidth(TQVExportToCellFile& w, int Col, int Width);
    // After PrepareCell; makes the text where it is needed and may change
    // the cell's type to the record written.
    void Cell(TQVExportToCellFile& w, TQVXCell& C);

    const TQVXWorksheetDialect D;
};

// Worksheet writer over a dialect: WK1 by default.
class TQVExportToWKS : public TQVExportToCellFile {
    Q_OBJECT
public:
    explicit TQVExportToWKS(QObject* AOwner = nullptr);

    QString Extension() const override { return QStringLiteral(".WK1"); }
    void WriteFileBegin() override;
    void WriteFileEnd() override;
    void WriteDimensions(int intRowCount, int intColCount) override;
    void WriteColWidth(int intCurColumn, int intColWidth) override;
    void WriteData(TQVXCell& Cell) override;

protected:
    // Whole numbers from their values.
    bool TakesTypedCells() const override { return true; }
    TQVExportToWKS(QObject* AOwner, const TQVXWorksheetDialect& Dialect);

private:
    TQVXWorksheetRecords FRecords;
};

// The Quattro Pro dialect.
class TQVExportToQuattro : public TQVExportToWKS {
    Q_OBJECT
public:
    explicit TQVExportToQuattro(QObject* AOwner = nullptr);

    QString Extension() const override { return QStringLiteral(".WQ1"); }
};

} // namespace QVX
