// XML Spreadsheet 2003 writer: one worksheet in a single XML workbook. The
// styles precede the worksheet but are known only at the end, so the rows
// wait in a temporary file and are copied behind the styles when the file
// is closed.
//
// Also the cell helpers shared with the XLSX writer (namespace SheetXml):
// markup escaping straight into UTF-8 bytes, number texts with a point
// decimal, and date texts read back as serial days.
#pragma once

#include "writers/QVX2XLS.h"

#include <QByteArray>
#include <QDate>
#include <QTime>

#include <memory>

namespace QVX {

namespace SheetXml {

// Appends s as UTF-8 element text: & < > " escaped, CR as a character
// reference (so that it survives line-end normalisation); characters XML
// cannot carry (other controls, U+FFFE/U+FFFF) are dropped and lone
// surrogates become U+FFFD. Attribute values additionally keep LF and TAB
// as references.
void AppendText(QByteArray& Out, QStringView s, bool Attribute = false);
// Appends a number text with "." as decimal point when it is a plain
// decimal number (sign, digits, one decimal separator, exponent); False
// (nothing appended) otherwise. Dec is the run's decimal separator; "," is
// taken as a decimal separator too.
bool AppendNumber(QByteArray& Out, QStringView s, QChar Dec);
// Shortest text that reads back as v.
void AppendDouble(QByteArray& Out, double v);
// A number variant (integers, floats) as its exact shortest text; False for
// other values.
bool AppendTypedNumber(QByteArray& Out, const QVariant& v);
void AppendInt(QByteArray& Out, qint64 v);
// Date, time or both read from a cell text in the run's formats.
bool ReadDateTime(QStringView s, QDate& D, QTime& T, bool& HasDate, bool& HasTime);
// Days since 1899-12-30 with the time as fraction.
double SerialOf(const QDate& D, const QTime& T);
// "yyyy-mm-ddThh:mm:ss.zzz".
void AppendXmlDateTime(QByteArray& Out, const QDate& D, const QTime& T);
// Effective type of a cell as both XML writers decide it.
TCellType EffectiveType(const TQVExportToCustomXLS& W, TField* fld, TCellType t,
                        const QString& Text);

} // namespace SheetXml

class TQVExportToExcelXML : public TQVExportToCustomXLS {
    Q_OBJECT
public:
    explicit TQVExportToExcelXML(QObject* AOwner = nullptr);
    ~TQVExportToExcelXML() override;

    QString strDimension;
    QString strColWidths;

    QString Extension() override { return QStringLiteral(".XML"); }
    // The file declares UTF-8: cell texts are not converted to OEM/EBCDIC.
    bool ConvertsCellCharset() const override { return false; }
    void InternalBeforeProcess() override;
    void InternalAfterProcess() override;
    void InternalFileCreate(const QString& AFileName) override;
    void WriteFileBegin() override;
    void WriteColWidth(int Col, int Width) override;
    void WriteDataBegin() override;
    void WriteRowStart() override;
    void WriteRowEnd() override;
    void WriteData(TField* fld, TCellType& CellType, int ARow, int ACol, QString& AString,
                   TAlignment& al, TFont* font, TColor& color) override;
    // Numbers from the source value (every digit), the rest from its text.
    bool TakesTypedCells() const override { return true; }
    void WriteFileEnd() override;
    void CloseFileStream() override;
    void ApplyDefaultFont(TFont& AFont, bool ReadOwner) override;
    void WriteStringValue(const QString& Text, bool WithLength) override;
    quint16 GetDefaultNumFormat(TCellType CellType) override;
    int GetMaxFontCount() override { return 1048575; }
    int GetMaxRowCount() override { return 1048575; }
    int GetMaxColCount() override { return 16384; }

    QString GetXMLNumberFormat(int Id) const;
    QString GetFontFormatting(int FontIndex, TColor Background) const;
    static QString GetXMLColor(TColor Color);
    static QString GetXLSXColor(TColor Color);
    // The page setup element of the header and footer lines; empty without.
    QByteArray GetPageHeaderFooter() const;
    void WriteStyles();

private:
    void CloseRow();
    void PutLine(const QByteArray& Line);
    std::unique_ptr<TTemporaryFileStream> strmXMLRows;
    std::unique_ptr<TQVXByteWriter> FRowsOut;
    QByteArray strXMLRow; // the row being built; empty between rows
    int FLastCol = -1;    // last column written in the row
};

} // namespace QVX
