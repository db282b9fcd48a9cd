/*
 * Writes a workbook as a single XML text in the Excel 2003 spreadsheet vocabulary. The styles
 * element has to stand before the worksheets, yet the styles in use are known only once the cells
 * have been written. So the prolog goes straight to the output, while worksheet markup is
 * collected in a temporary file through FRowsOut. WriteData builds cells in strXMLRow, and
 * CloseRow moves the finished row to that file. WriteFileEnd then writes the styles and copies the
 * collected worksheets behind them.
 */
#include <QVExport/writers/QVX2EXML.h>

#include <QVExport/core/QVXUtils.h>
#include <QVExport/platform/DB.h>
#include <QVExport/platform/Graphics.h>
#include <QVExport/platform/SysUtils.h>
#include <QVExport/writers/sheet/QVXCellText.h>
#include <QVExport/writers/sheet/QVXSheetXml.h>
#include <QVExport/writers/sheet/QVXTemporaryFile.h>

#include <QDateTime>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace QVX {

using namespace SheetXml;

namespace {

const char Crlf[] = "\r\n";

QByteArray Utf8Attr(QStringView s) {
    QByteArray b;
    AppendText(b, s, true);
    return b;
}

} // namespace

TQVExportToExcelXML::TQVExportToExcelXML(QObject* AOwner) : TQVExportToXMLSheet(AOwner) {
    SetTableType(teExcelXML);
    Version = exvExcel12;
}

TQVExportToExcelXML::~TQVExportToExcelXML() = default;

void TQVExportToExcelXML::InternalBeforeProcess() {
    TQVExportToXMLSheet::InternalBeforeProcess();
    strDimension = QStringLiteral("\"A1:Z256\"");
    strColWidths.clear();
    strXMLRow.clear();
}

void TQVExportToExcelXML::InternalAfterProcess() {
    strmXMLRows.reset();
    FRowsOut.reset();
    TQVExportToXMLSheet::InternalAfterProcess();
}

void TQVExportToExcelXML::InternalFileCreate(const QString& AFileName) {
    TQVExportToXMLSheet::InternalFileCreate(AFileName);
    // The writer holds a plain pointer to the temporary stream, so it is released before the
    // stream it points to is replaced.
    FRowsOut.reset();
    strmXMLRows = std::make_unique<TTemporaryFileStream>();
    FRowsOut = std::make_unique<TQVXByteWriter>(256 * 1024);
    FRowsOut->SetDevice(strmXMLRows.get());
    strXMLRow.clear();
}

void TQVExportToExcelXML::WriteStringValue(const QString& Text, bool /*WithLength*/) {
    if (!OutputStream) return;
    Out().PutText(Text, TByteEncoding::Latin1);
}

// Once the writer has been released, lines are dropped silently. The length 2 leaves out the
// terminating zero of Crlf.
void TQVExportToExcelXML::PutLine(const QByteArray& Line) {
    if (!FRowsOut) return;
    FRowsOut->Put(Line);
    FRowsOut->Put(Crlf, 2);
}

void TQVExportToExcelXML::WriteFileBegin() {
    TQVExportToXMLSheet::WriteFileBegin();
    // The time is taken once, so the created and last saved stamps are identical.
    const QByteArray now = GetXMLDateTime(QDateTime::currentDateTime()).toLatin1();
    QByteArray h;
    h += "<?xml version=\"1.0\"?>\r\n<?mso-application progid=\"Excel.Sheet\"?>\r\n"
         "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" \r\n"
         "xmlns:o=\"urn:schemas-microsoft-com:office:office\" \r\n"
         "xmlns:x=\"urn:schemas-microsoft-com:office:excel\" \r\n"
         "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\" \r\n"
         "xmlns:html=\"http://www.w3.org/TR/REC-html40\">\r\n"
         "  <DocumentProperties xmlns=\"urn:schemas-microsoft-com:office:office\">\r\n"
         "    <Author>QVExport suite</Author>\r\n"
         "    <LastAuthor>QVExport suite</LastAuthor>\r\n"
         "    <Created>";
    h += now;
    h += "</Created>\r\n    <LastSaved>";
    h += now;
    h += "</LastSaved>\r\n    <Version>12.00</Version>\r\n  </DocumentProperties>\r\n";
    // The prolog can go to the output at once because nothing in it depends on the cells.
    if (OutputStream) Out().Put(h);
    const QString name = KeyGenerator.isEmpty() ? QStringLiteral("Sheet1") : KeyGenerator;
    QByteArray w = "\r\n  <Worksheet ss:Name=\"";
    w += Utf8Attr(name);
    w += "\">\r\n    <Table>";
    // The worksheet start goes to the temporary file, not to the output, since the styles still
    // have to come between the prolog and this line.
    PutLine(w);
}

void TQVExportToExcelXML::WriteColWidth(int intCurColumn, int intColWidth) {
    TQVExportToXMLSheet::WriteColWidth(intCurColumn, intColWidth);
    if (intColWidth == 10 || intColWidth < 1) intColWidth = 12;
    strColWidths += QStringLiteral("<ss:Column ss:intColWidth=\"%1\"/>").arg(intColWidth);
}

// An empty strXMLRow means that no row is open, so a repeated call does nothing. That lets row
// starts, row ends, caption rows, sheet changes and the file end all call it without checking
// first.
void TQVExportToExcelXML::CloseRow() {
    if (strXMLRow.isEmpty()) return;
    strXMLRow += "</Row>";
    PutLine(strXMLRow);
    strXMLRow.clear();
}

void TQVExportToExcelXML::WriteDataBegin() {
    // A row still being built must reach the temporary file before the caption row of a nested
    // level, or the two would mix.
    CloseRow();
    if (Statistic.CurrentDataLevel > 0) {
        ++Statistic.CurrentRow;
        WriteLevelCaptionRow();
    }
    TQVExportToXMLSheet::WriteDataBegin();
}

void TQVExportToExcelXML::WriteRowStart() {
    TQVExportToXMLSheet::WriteRowStart();
    CloseRow();
    strXMLRow = "      <Row>";
    // With -1 as the last column, a first cell in column 0 counts as adjacent and needs no
    // ss:Index.
    FLastCol = -1;
}

void TQVExportToExcelXML::WriteRowEnd() {
    CloseRow();
    TQVExportToXMLSheet::WriteRowEnd();
}

// Appends one cell to the open row. Numbers and dates are taken from the typed value where
// possible, otherwise parsed from the text, and a text that cannot be parsed is written as a
// string. The early returns leave FLastCol unchanged, which is how the next written cell notices
// the gap.
void TQVExportToExcelXML::WriteData(TQVXCell& Cell) {
    const int ACol = Cell.Col;
    if (ACol > GetMaxColCount()) return;
    KeepTitleCell(Cell);
    // Plain numbers are written from their value, the rest from the text.
    const bool typed = TypedNumberCell(Cell);
    // Dates, times and date-times as their text would read back, where the
    // sheet holds that date (the text of the others is written).
    QDate d;
    QTime tm;
    bool hd = false, ht = false;
    // When this holds, d, tm, hd and ht are already filled and the date branch below does not
    // parse the text. A date outside the years 1900 to 9999 is refused here and again after
    // parsing, so it ends up as a string.
    const bool typedDate = !typed && !Has(soFieldMask) && FDates.XmlDateTime(Cell, d, tm, hd, ht) &&
                           !(hd && (d.year() < 1900 || d.year() > 9999));
    // Text is made only for cells that have no usable typed value. A typed cell may therefore
    // reach the code below with an empty text, which is why EffectiveType is told separately that
    // it has content.
    if (!typed && !typedDate) Cell.MakeText();
    PrepareCell(Cell);
    TField* fld = Cell.Field;
    const QString& AString = Cell.Text;
    if (AddPicture(fld, Cell.Type, ACol, SheetRow(Cell.Row), AString)) return;
    const TCellType t =
        EffectiveType(*this, fld, Cell.Type, typed || typedDate || !AString.isEmpty());
    if (t == ctBlank && !Has(soExportBlankValues)) return;
    if (strXMLRow.isEmpty()) strXMLRow = "      <Row>"; // a cell after a closed row

    // The number becomes the style's name: 14 is written as s14. With soColorsFonts it is a
    // position in Styles->Formats, otherwise a number format id matching the fixed styles.
    // WriteStyles has to name its styles the same way.
    int style = 0;
    if (Has(soColorsFonts))
        style = GetXF(Cell.Font ? Cell.Font : &FPlainFont, ColorToRGB(Cell.Color),
                      GetDefaultNumFormat(t), Cell.Alignment, true);
    else
        style = GetDefaultNumFormat(t);

    QByteArray& r = strXMLRow;
    r += "<Cell";
    // Cells after a gap (blank or picture cells left out) name their column.
    if (ACol != FLastCol + 1 && ACol >= 0) {
        // ss:Index counts from 1. After a cell in column 1, a cell in column 3 differs from the
        // expected 2 and gets ss:Index="4".
        r += " ss:Index=\"";
        AppendInt(r, ACol + 1);
        r += '"';
    }
    FLastCol = ACol;
    if (style > 0) {
        r += " ss:StyleID=\"s";
        AppendInt(r, style);
        r += '"';
    }
    r += "><Data ";
    // Remembers where the type attribute starts, so that a failed number can be cut off again and
    // replaced by a string.
    const qsizetype typeAt = r.size();
    bool asText = false;
    switch (t) {
    case ctBlank:
        r += ">";
        break;
    case ctInteger:
    case ctDouble:
    case ctCurrency:
        r += "ss:Type=\"Number\">";
        if (const QVariant* cv = Cell.Value; cv && AppendTypedNumber(r, *cv)) break;
        // The text is tried with the decimal separator of the format settings first, then with the
        // more general TryStrToFloat. If both fail, the cell becomes a string.
        if (!AppendNumber(r, AString, FormatSettings().DecimalSeparator)) {
            double v = 0;
            if (TryStrToFloat(AString, v))
                AppendDouble(r, v);
            else
                asText = true;
        }
        break;
    case ctDateTime:
    case ctDate:
    case ctTime: {
        if (!typedDate && (!ReadDateTime(AString, d, tm, hd, ht) ||
                           (hd && (d.year() < 1900 || d.year() > 9999)))) {
            asText = true;
            break;
        }
        // A time of day alone sits on day 0 of the 1900 date system.
        if (!hd) d = QDate(1899, 12, 31);
        // Midnight is used when there is no time part, and also for a pure date column, whose time
        // part is dropped.
        if (!ht || t == ctDate) tm = QTime(0, 0);
        r += "ss:Type=\"DateTime\">";
        AppendXmlDateTime(r, d, tm);
        break;
    }
    default:
        asText = true;
    }
    if (asText) {
        // Removes a number type that was already appended. For dates nothing has been added at
        // this point, so the cut changes nothing.
        r.truncate(typeAt);
        r += "ss:Type=\"String\">";
        AppendText(r, AString);
    }
    r += "</Data></Cell>";
}

QString TQVExportToExcelXML::GetXMLColor(TColor Color) {
    return XmlColor(Color);
}

QString TQVExportToExcelXML::GetXLSXColor(TColor Color) {
    // The leading FF is the alpha byte of an ARGB color, meaning fully opaque.
    return QStringLiteral("FF") + GetXMLColor(Color);
}

// Format 7 is built from the currency settings: with "$" as the currency string, CurrencyFormat 2
// gives "$ 00.00" and 3 gives "00.00 $". Ids outside the accepted ranges, such as 30, yield an
// empty result, so the style gets no NumberFormat element.
QString TQVExportToExcelXML::GetXMLNumberFormat(int Id) const {
    QString code;
    if (Id == 7) {
        const TFormatSettings& FS = FormatSettings();
        const QString& c = FS.CurrencyString;
        switch (FS.CurrencyFormat) {
        case 2:
            code = c + QStringLiteral(" 00.00");
            break;
        case 3:
            code = QStringLiteral("00.00 ") + c;
            break;
        default:
            code = c + QStringLiteral("00.00");
        }
    } else if ((Id >= 0 && Id <= 22) || (Id >= 37 && Id <= 49)) {
        code = BuiltInFormat(Id);
    }
    if (code.isEmpty()) return {};
    return QStringLiteral("<NumberFormat ss:Format=\"") + QString::fromUtf8(Utf8Attr(code)) +
           QStringLiteral("\" />");
}

QString TQVExportToExcelXML::GetFontFormatting(int FontIndex, TColor Background) const {
    // Without a style table or with an index out of range the result is empty, which also leaves
    // out the background.
    if (!Styles || FontIndex < 0 || FontIndex >= int(Styles->Fonts.size())) return {};
    const TFont& f = Styles->Fonts[size_t(FontIndex)];
    QString r = QStringLiteral("<Font ");
    if (f.Name != u"MS Sans Serif")
        r += QStringLiteral("ss:FontName=\"") + QString::fromUtf8(Utf8Attr(f.Name)) +
             QStringLiteral("\" ");
    if (f.Size != 8) r += QStringLiteral("ss:Size=\"%1\" ").arg(f.Size);
    if (f.Bold()) r += QStringLiteral("ss:Bold=\"1\" ");
    if (f.Italic()) r += QStringLiteral("ss:Italic=\"1\" ");
    if (f.Underline()) r += QStringLiteral("ss:Underline=\"Single\" ");
    r += QStringLiteral("ss:Color=\"#") + GetXMLColor(f.Color) + QStringLiteral("\" />");
    // A white background gets no Interior element, so such cells keep the sheet's normal look and
    // grid lines.
    if ((ColorToRGB(Background) & 0xFFFFFF) != clWhite)
        r += QStringLiteral("<Interior ss:Color=\"#") + GetXMLColor(Background) +
             QStringLiteral("\" ss:Pattern=\"Solid\"/>");
    return r;
}

void TQVExportToExcelXML::WriteStyles() {
    QByteArray s = "  <Styles>\r\n";
    if (Styles && !Styles->Formats.empty()) {
        for (size_t i = 0; i < Styles->Formats.size(); ++i) {
            const TXLSFormat& f = Styles->Formats[i];
            s += "    <Style ss:ID=\"s";
            // The position in the list is the style's name, so Formats must not be reordered or
            // thinned out once cells refer to it.
            AppendInt(s, qint64(i));
            s += "\">";
            if (f.Alignment == taRightJustify || f.Alignment == taCenter) {
                s += "<Alignment ss:Horizontal=\"";
                s += f.Alignment == taCenter ? "Center" : "Right";
                s += "\"/> ";
            }
            s += GetXMLNumberFormat(f.NumFormat).toUtf8();
            s += GetFontFormatting(f.FontIndex, f.Color).toUtf8();
            s += "</Style>\r\n";
        }
        Styles->Formats.clear();
    } else {
        // These names are number format ids, used when cells carry no formats of their own.
        s += "    <Style ss:ID=\"s1\"><NumberFormat ss:Format=\"0\"/></Style>\r\n"
             "    <Style ss:ID=\"s2\"><NumberFormat ss:Format=\"0.00\"/></Style>\r\n"
             "    <Style ss:ID=\"s14\"><NumberFormat ss:Format=\"Short Date\"/></Style>\r\n"
             "    <Style ss:ID=\"s20\"><NumberFormat ss:Format=\"Medium Time\"/></Style>\r\n"
             "    <Style ss:ID=\"s22\"><NumberFormat ss:Format=\"General Date\"/></Style>\r\n"
             "    <Style ss:ID=\"s44\"><NumberFormat ss:Format=\"Currency\"/></Style>\r\n";
    }
    s += "  </Styles>";
    if (OutputStream) Out().Put(s);
}

QByteArray TQVExportToExcelXML::GetPageHeaderFooter() const {
    // Page header and footer texts belong to the worksheet's page setup.
    auto part = [](const char* tag, const QStringList& lines) {
        QByteArray b;
        if (lines.isEmpty()) return b;
        b += "<";
        b += tag;
        b += " x:Data=\"";
        // &L is Excel's code for the left section of a header or footer. The lines "A" and "B"
        // become one text, &LA, a line break and B.
        AppendText(b, QString(QStringLiteral("&L") + lines.join(QStringLiteral("\r\n"))), true);
        b += "\"/>";
        return b;
    };
    const QByteArray h = part("Header", PageHeader), f = part("Footer", PageFooter);
    if (h.isEmpty() && f.isEmpty()) return {};
    return "    <WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\"><PageSetup>" +
           h + f + "</PageSetup></WorksheetOptions>\r\n";
}

// Ends the current worksheet and opens the next one inside the temporary file, so sheets follow
// each other in the final copy. Each sheet repeats the page header and footer. With one sheet so
// far, ContinuedSheetName is given 2. Returns false when no temporary file is open.
bool TQVExportToExcelXML::StartNextSheet() {
    if (!strmXMLRows) return false;
    CloseRow();
    const QString name = KeyGenerator.isEmpty() ? QStringLiteral("Sheet1") : KeyGenerator;
    QByteArray w = "    </Table>\r\n";
    w += GetPageHeaderFooter();
    w += "  </Worksheet>\r\n  <Worksheet ss:Name=\"";
    w += Utf8Attr(ContinuedSheetName(name, SheetCount() + 1));
    w += "\">\r\n    <Table>";
    PutLine(w);
    return true;
}

void TQVExportToExcelXML::WriteFileEnd() {
    // After a failed run the collected rows are not copied, but the base class still gets its call
    // below.
    if (strmXMLRows && OutputStream && !RunFailed()) {
        CloseRow();
        WriteStyles();
        QByteArray last = "    </Table>\r\n";
        last += GetPageHeaderFooter();
        last += "  </Worksheet>\r\n</Workbook>";
        PutLine(last);
        // Rows still in the writer's buffer must reach the temporary file before it is read back,
        // or the end of the workbook would be missing.
        FRowsOut->Flush();
        FlushOutput();
        strmXMLRows->seek(0);
        std::vector<char> buf(256 * 1024);
        for (qint64 n; (n = strmXMLRows->read(buf.data(), qint64(buf.size()))) > 0;)
            Out().Put(buf.data(), size_t(n));
        // The read loop stops both at the end of the file and on an error, so the error state is
        // checked to keep a partial copy from passing as complete.
        if (strmXMLRows->error() != QFileDevice::NoError)
            throw EReadError(
                QStringLiteral("Cannot read temporary file. %1").arg(strmXMLRows->errorString()));
        FRowsOut.reset();
        strmXMLRows.reset();
    }
    TQVExportToXMLSheet::WriteFileEnd();
}

// Releases the temporary file and the open row whether or not the base class manages to close the
// output. Its exception is passed on after the cleanup.
void TQVExportToExcelXML::CloseFileStream() {
    try {
        TQVExportToXMLSheet::CloseFileStream();
    } catch (...) {
        FRowsOut.reset();
        strmXMLRows.reset();
        strXMLRow.clear();
        throw;
    }
    FRowsOut.reset();
    strmXMLRows.reset();
    strXMLRow.clear();
}

} // namespace QVX
