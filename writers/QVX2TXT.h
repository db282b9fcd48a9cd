// Delimited and fixed-width text, and the SQL*Loader control file.
#pragma once

#include <QVExport/writers/QVX2Cell.h>

#include <vector>

namespace QVX {

class TQVExportToText : public TQVExportToCellBufferedFile {
    Q_OBJECT
public:
    enum TQVXTextQualifying { tqAny, tqStringOnly, tqNoNumber };
    Q_ENUM(TQVXTextQualifying)
private:
    Q_PROPERTY(TQVXTextQualifying TextQualifying MEMBER TextQualifying)
    Q_PROPERTY(bool AddCtrlZ MEMBER AddCtrlZ)
    Q_PROPERTY(QVX::TQVXBLOBEncoding BLOBEncoding MEMBER BLOBEncoding)
    Q_PROPERTY(bool FormulaGuard MEMBER FormulaGuard)

public:
    explicit TQVExportToText(QObject* AOwner = nullptr);

    TQVXTextQualifying TextQualifying = tqStringOnly;
    bool AddCtrlZ = false;
    // beEncode64: binary and picture fields as Base64 texts; beNone: their
    // bytes as characters.
    TQVXBLOBEncoding BLOBEncoding = beNone;
    // Delimited text: a text value starting with "=", "+", "-", "@", a tab
    // or a carriage return is written with a leading apostrophe, so that a
    // spreadsheet opening the file shows it as text instead of evaluating
    // it as a formula. Numbers of numeric columns are written as they are.
    bool FormulaGuard = false;

    QString Extension() const override;
    int MappingVersion() const override { return Fixed ? 1 : 2; }
    bool MergeIsSupported() const override { return true; }
    void WriteFileBegin() override;
    bool MeasuresColumns() const override { return Fixed; }
    void WriteDimensions(int intRowCount, int intColCount) override;
    void WriteColWidth(int intCurColumn, int intColWidth) override;
    void WriteDataBegin() override;
    void WriteRowEnd() override;
    void WriteFooter() override;
    QString GetFieldStr(TField* Field) override;
    void WriteData(TQVXCell& Cell) override;
    // (Not the clipboard, which collects the text of WriteString.)
    bool TakesRawCells() const override { return TableType() == teText; }
    // Fixed-width text aligns its cells; delimited text writes none of a
    // cell's style.
    bool RawCellsUnstyled() const override { return !Fixed; }

    void GenerateOraControlFile(const QString& AFileName);

    // Formats a date/time with a date format of the data formats (D, DD, M, MM,
    // Y..YYYY, HH, NN, SS, "/" and ":" for the run's separators).
    static QString FormatWithDataFormat(const QString& Format, const QDateTime& DT, QChar DateSep,
                                        QChar TimeSep);

    static void AppendDataFormat(QString& Out, const QString& Format, QDate D, QTime T,
                                 QChar DateSep, QChar TimeSep);

private:
    bool HasQualifier() const;
    bool HasSeparator() const;
    // The exported column at output position Col of the main level (none in
    // the reversed and tabular layouts, whose output columns are records).
    TQVXColumn* OutputColumn(int Col, int* ColumnIndex = nullptr) const;
    // A string field whose width the source does not declare.
    static bool HasUnknownWidth(const TField* Field);
    TField* ColumnField(TQVXColumn* Column) const;
    // A raw cell of delimited text written from its bytes; False (nothing
    // written) where WriteData's general path must write it.
    bool WriteRawData(TQVXCell& Cell);
    void WriteSeparatorAfter(const TQVXCell& Cell);
    // Widths of the output columns of the current file; the fixed-width
    // control file describes the columns of the last run with them.
    std::vector<int> FWidths;
    QString FCell;
    QString FDateFormat, FTimeFormat, FDateTimeFormat, FDateBuf;
    // The run's date format writes dates as ISO texts (yyyy-mm-dd): raw
    // ISO dates are written as they are. -1: not known yet.
    int FIsoDates = -1;
    // Bytes that stop the raw path (1: line breaks, the first characters of
    // the separator and the qualifier; 2: non-ASCII), for the separator and
    // qualifier characters they were made for.
    unsigned char FStops[256] = {};
    char16_t FStopsSep = 0xFFFF, FStopsQual = 0xFFFF;
    // No digit nor '-' among the stops.
    bool FIntFree = false;
};

} // namespace QVX
