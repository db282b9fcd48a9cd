// XML Spreadsheet 2003 writer: one worksheet in a single XML workbook. The
// styles precede the worksheet but are known only at the end, so the rows
// wait in a temporary file and are copied behind the styles when the file
// is closed.
#pragma once

#include <QVExport/writers/sheet/QVXCellDates.h>
#include <QVExport/writers/sheet/QVXTemporaryFile.h>
#include <QVExport/writers/sheet/QVXXmlSheet.h>

#include <QByteArray>
#include <QDate>
#include <QTime>

#include <memory>

namespace QVX {

class TQVExportToExcelXML : public TQVExportToXMLSheet {
    Q_OBJECT
public:
    explicit TQVExportToExcelXML(QObject* AOwner = nullptr);
    ~TQVExportToExcelXML() override;

    QString strDimension;
    QString strColWidths;

    QString Extension() const override { return QStringLiteral(".XML"); }
    // The file declares UTF-8: cell texts are not converted to OEM/EBCDIC.
    bool ConvertsCellCharset() const override { return false; }
    void InternalBeforeProcess() override;
    void InternalAfterProcess() override;
    void InternalFileCreate(const QString& AFileName) override;
    void WriteFileBegin() override;
    void WriteColWidth(int intCurColumn, int intColWidth) override;
    void WriteDataBegin() override;
    void WriteRowStart() override;
    void WriteRowEnd() override;
    void WriteData(TQVXCell& Cell) override;
    // Numbers from the source value (every digit), dates from it as their
    // text reads back, the rest from the text.
    bool TakesTypedCells() const override { return true; }
    void WriteFileEnd() override;
    void CloseFileStream() override;
    // Text as 8-bit characters.
    void WriteStringValue(const QString& Text, bool WithLength);

    QString GetXMLNumberFormat(int Id) const;
    QString GetFontFormatting(int FontIndex, TColor Background) const;
    static QString GetXMLColor(TColor Color);
    static QString GetXLSXColor(TColor Color);
    // The page setup element of the header and footer lines; empty without.
    QByteArray GetPageHeaderFooter() const;
    void WriteStyles();

protected:
    bool StartNextSheet() override;

private:
    void CloseRow();
    void PutLine(const QByteArray& Line);
    std::unique_ptr<TTemporaryFileStream> strmXMLRows;
    std::unique_ptr<TQVXByteWriter> FRowsOut;
    QByteArray strXMLRow; // the row being built; empty between rows
    int FLastCol = -1;    // last column written in the row
    TQVXCellDates FDates;
};

} // namespace QVX
