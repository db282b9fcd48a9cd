/*
 * Writes a workbook as a single XML spreadsheet document, with helpers in SheetXml that turn text,
 * numbers and dates into XML bytes. Styles must stand before the worksheet but are known only once
 * the last cell is written, so the output is split. The document head goes straight to the output,
 * while the worksheet and its rows collect in a temporary file through FRowsOut. Each row grows in
 * strXMLRow and moves to that file when CloseRow ends it. WriteFileEnd then writes the styles and
 * copies the rows behind them.
 */
#include "qvx2exml.h"

#include "core/QVXUtils.h"
#include "platform/DB.h"
#include "platform/Graphics.h"
#include "platform/SysUtils.h"
#include "writers/QVX2DBF.h"

#include <QDateTime>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace QVX {

namespace SheetXml {

// Appends s as escaped UTF-8. The buffer grows once to the worst case, is filled through a raw
// pointer and is cut to size at the end, so nothing else may touch Out in between. Control
// characters other than tab, line feed and carriage return are dropped, since XML 1.0 cannot hold
// them.
void AppendText(QByteArray& Out, QStringView s, bool Attribute) {
    const qsizetype n = s.size();
    const qsizetype start = Out.size();
    // Worst case: 7 bytes per UTF-16 unit ("&#13;" is 5, "&quot;" 6, a
    // surrogate pair 4 bytes for 2 units, U+FFFD 3 bytes for 1).
    Out.resize(start + n * 7);
    char* d = Out.data() + start;
    const char16_t* p = reinterpret_cast<const char16_t*>(s.data());
    auto lit = [&](const char* t, size_t k) {
        std::memcpy(d, t, k);
        d += k;
    };
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i];
        if (c < 0x80) {
            if (c >= 0x20) {
                switch (c) {
                case u'&':
                    lit("&amp;", 5);
                    break;
                case u'<':
                    lit("&lt;", 4);
                    break;
                case u'>':
                    lit("&gt;", 4);
                    break;
                case u'"':
                    lit("&quot;", 6);
                    break;
                default:
                    *d++ = char(c);
                }
            } else if (c == u'\r') {
                // A raw carriage return would be turned into a line feed by any XML parser; the
                // reference survives.
                lit("&#13;", 5);
            } else if (c == u'\n') {
                // In an attribute a parser turns raw line feeds and tabs into spaces, so there
                // they are written as references.
                if (Attribute)
                    lit("&#10;", 5);
                else
                    *d++ = '\n';
            } else if (c == u'\t') {
                if (Attribute)
                    lit("&#9;", 4);
                else
                    *d++ = '\t';
            }
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
                // Joins the two halves of a surrogate pair: D83D and DE00 give 0x10000 + 0xF400 +
                // 0x200 = 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00);
                ++i;
            } else {
                // Half a pair has no valid UTF-8 form, so the replacement character takes its
                // place.
                c = 0xFFFD;
            }
        } else if (c == 0xFFFE || c == 0xFFFF) {
            // These two code points are not allowed in XML, even as references.
            continue;
        }
        if (c < 0x800) {
            *d++ = char(0xC0 | (c >> 6));
            *d++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *d++ = char(0xE0 | (c >> 12));
            *d++ = char(0x80 | ((c >> 6) & 0x3F));
            *d++ = char(0x80 | (c & 0x3F));
        } else {
            *d++ = char(0xF0 | (c >> 18));
            *d++ = char(0x80 | ((c >> 12) & 0x3F));
            *d++ = char(0x80 | ((c >> 6) & 0x3F));
            *d++ = char(0x80 | (c & 0x3F));
        }
    }
    Out.resize(d - Out.data());
}

// Rewrites number text in XML form, with a point as decimal mark and no plus sign: "+1,5" becomes
// "1.5". The digits are copied, not converted, so no precision is lost. Out is touched only on
// success, which lets the caller try another way after false.
bool AppendNumber(QByteArray& Out, QStringView s, QChar Dec) {
    qsizetype i = 0;
    const qsizetype n = s.size();
    char buf[64];
    int k = 0;
    // Each character adds at most one byte to buf, so 60 characters always fit in its 64.
    if (n == 0 || n > 60) return false;
    if (s[i] == u'-' || s[i] == u'+') {
        if (s[i] == u'-') buf[k++] = '-';
        ++i;
    }
    int digits = 0;
    while (i < n && s[i] >= u'0' && s[i] <= u'9') buf[k++] = char(s[i++].unicode()), ++digits;
    if (i < n && (s[i] == Dec || s[i] == u'.' || s[i] == u',')) {
        buf[k++] = '.';
        ++i;
        while (i < n && s[i] >= u'0' && s[i] <= u'9') buf[k++] = char(s[i++].unicode()), ++digits;
    }
    // Refuses a lone sign or separator, while ".5" and "5." pass because digits on either side
    // count.
    if (!digits) return false;
    if (i < n && (s[i] == u'E' || s[i] == u'e')) {
        buf[k++] = 'E';
        ++i;
        if (i < n && (s[i] == u'-' || s[i] == u'+')) buf[k++] = char(s[i++].unicode());
        int e = 0;
        while (i < n && s[i] >= u'0' && s[i] <= u'9') buf[k++] = char(s[i++].unicode()), ++e;
        if (!e) return false;
    }
    // Anything left over fails the whole text, such as a second separator in "1.234,56", a blank
    // or a unit.
    if (i != n) return false;
    Out.append(buf, k);
    return true;
}

void AppendDouble(QByteArray& Out, double v) {
    char buf[40];
    // XML numbers have no form for infinity or NaN, so they become 0. AppendTypedNumber refuses
    // such values before it gets here.
    if (!std::isfinite(v)) v = 0;
    // to_chars ignores the locale and writes the shortest text that reads back as the same double.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    Out.append(buf, r.ptr - buf);
}

// Writes a value from its native type, without going through its displayed text. False means that
// nothing was appended and the caller must fall back on the text.
bool AppendTypedNumber(QByteArray& Out, const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
        AppendInt(Out, v.toLongLong());
        return true;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        // Larger values would turn negative in the signed conversion below.
        if (v.toULongLong() > quint64(std::numeric_limits<qint64>::max())) return false;
        AppendInt(Out, v.toLongLong());
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (!std::isfinite(d)) return false;
        // Whole numbers as integers (1000000, not 1e+06), as readers expect.
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            AppendInt(Out, qint64(d));
        else
            AppendDouble(Out, d);
        return true;
    }
    default:
        return false;
    }
}

void AppendInt(QByteArray& Out, qint64 v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    Out.append(buf, r.ptr - buf);
}

bool ReadDateTime(QStringView s, QDate& D, QTime& T, bool& HasDate, bool& HasTime) {
    return TryTextToDateTime(s, D, T, HasDate, HasTime);
}

// Days as the whole part and the time of day as the fraction: noon adds 43200000 / 86400000 = 0.5.
// An invalid date counts as day 0, so a time alone gives just the fraction.
double SerialOf(const QDate& D, const QTime& T) {
    double v = D.isValid() ? DateToDouble(D) : 0;
    if (T.isValid()) v += T.msecsSinceStartOfDay() / 86400000.0;
    return v;
}

// Both parts must be valid, as an invalid date or time would put meaningless fields into the text.
// WriteData fills in whichever one is absent before it calls this.
void AppendXmlDateTime(QByteArray& Out, const QDate& D, const QTime& T) {
    char buf[40];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", D.year(),
                                D.month(), D.day(), T.hour(), T.minute(), T.second(), T.msec());
    Out.append(buf, n);
}

// Decides how a cell is really written. The order matters: with soFieldMask even an empty text
// stays a string, because that test comes before the one for blanks. A currency cell without a
// currency string first becomes a double, and can then become an integer if its field is a float
// with precision 0.
TCellType EffectiveType(const TQVExportToCustomXLS& W, TField* fld, TCellType t,
                        const QString& Text) {
    if (W.Has(soFieldMask)) return ctString;
    if (Text.isEmpty()) return ctBlank;
    if (t == ctCurrency && W.DataFormats.CurrencyString.isEmpty()) t = ctDouble;
    if (t == ctDouble && fld && fld->DataType() == ftFloat && fld->Precision() == 0) t = ctInteger;
    return t;
}

} // namespace SheetXml

using namespace SheetXml;

namespace {

const char Crlf[] = "\r\n";

QByteArray Utf8Attr(QStringView s) {
    QByteArray b;
    AppendText(b, s, true);
    return b;
}

} // namespace

TQVExportToExcelXML::TQVExportToExcelXML(QObject* AOwner) : TQVExportToCustomXLS(AOwner) {
    SetTableType(teExcelXML);
    Version = exvExcel12;
}

TQVExportToExcelXML::~TQVExportToExcelXML() = default;

void TQVExportToExcelXML::ApplyDefaultFont(TFont& AFont, bool ReadOwner) {
    TQVExportToCustomXLS::ApplyDefaultFont(AFont, ReadOwner);
    if (ReadOwner) {
        AFont.Name = QStringLiteral("Calibri");
        AFont.Size = 11;
    }
}

quint16 TQVExportToExcelXML::GetDefaultNumFormat(TCellType CellType) {
    // As the spreadsheet base, but currency in the accounting format.
    return CellType == ctCurrency ? 44 : TQVExportToCustomXLS::GetDefaultNumFormat(CellType);
}

void TQVExportToExcelXML::InternalBeforeProcess() {
    TQVExportToCustomXLS::InternalBeforeProcess();
    strDimension = QStringLiteral("\"A1:Z256\"");
    strColWidths.clear();
    strXMLRow.clear();
    // Takes index 0 in the format list. WriteData writes no ss:StyleID for index 0, so real cell
    // styles have to come after it.
    if (Has(soColorsFonts)) lstFormats->push_back(TXLSFormat{clWhite, 0, 0, taLeftJustify, false});
}

void TQVExportToExcelXML::InternalAfterProcess() {
    strmXMLRows.reset();
    FRowsOut.reset();
    TQVExportToCustomXLS::InternalAfterProcess();
}

void TQVExportToExcelXML::InternalFileCreate(const QString& AFileName) {
    TQVExportToCustomXLS::InternalFileCreate(AFileName);
    // The old writer goes first, because it points to the stream that the next line replaces.
    FRowsOut.reset();
    strmXMLRows = std::make_unique<TTemporaryFileStream>();
    FRowsOut = std::make_unique<TQVXByteWriter>(256 * 1024);
    FRowsOut->SetDevice(strmXMLRows.get());
    strXMLRow.clear();
}

void TQVExportToExcelXML::WriteStringValue(const QString& Text, bool WithLength) {
    TQVExportToCustomXLS::WriteStringValue(Text, WithLength);
    if (!OutputStream) return;
    Out().PutText(Text, TByteEncoding::Latin1);
}

void TQVExportToExcelXML::PutLine(const QByteArray& Line) {
    // Without a row buffer, before a file is created or after it is closed, lines are dropped
    // silently.
    if (!FRowsOut) return;
    FRowsOut->Put(Line);
    FRowsOut->Put(Crlf, 2);
}

void TQVExportToExcelXML::WriteFileBegin() {
    TQVExportToCustomXLS::WriteFileBegin();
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
    // The head goes to the output now, but the worksheet's opening tags below go to the row
    // buffer, which leaves room for the styles between them.
    if (OutputStream) Out().Put(h);
    const QString name = KeyGenerator.isEmpty() ? QStringLiteral("Sheet1") : KeyGenerator;
    QByteArray w = "\r\n  <Worksheet ss:Name=\"";
    w += Utf8Attr(name);
    w += "\">\r\n    <Table>";
    PutLine(w);
}

void TQVExportToExcelXML::WriteColWidth(int Col, int Width) {
    TQVExportToCustomXLS::WriteColWidth(Col, Width);
    if (Width == 10 || Width < 1) Width = 12;
    strColWidths += QStringLiteral("<ss:Column ss:Width=\"%1\"/>").arg(Width);
}

// An empty strXMLRow means that no row is open, so calling this twice is harmless. Several methods
// rely on that to end whatever row came before.
void TQVExportToExcelXML::CloseRow() {
    if (strXMLRow.isEmpty()) return;
    strXMLRow += "</Row>";
    PutLine(strXMLRow);
    strXMLRow.clear();
}

void TQVExportToExcelXML::WriteDataBegin() {
    // A detail level can begin while its master's row is still open; that row has to end before
    // the caption and the detail rows follow.
    CloseRow();
    if (Statistic.CurrentDataLevel > 0) {
        ++Statistic.CurrentRow;
        WriteLevelCaptionRow();
    }
    TQVExportToCustomXLS::WriteDataBegin();
}

void TQVExportToExcelXML::WriteRowStart() {
    TQVExportToCustomXLS::WriteRowStart();
    CloseRow();
    strXMLRow = "      <Row>";
    // Makes column 0 the expected next one, so a row that starts there needs no ss:Index.
    FLastCol = -1;
}

void TQVExportToExcelXML::WriteRowEnd() {
    CloseRow();
    TQVExportToCustomXLS::WriteRowEnd();
}

// Appends one cell to the open row. Pictures and unwanted blanks leave early and do not move
// FLastCol, so the next cell sees the gap and states its column. Other cells get a style, then a
// value in the type EffectiveType picked, or a string when the value cannot be read as that type.
void TQVExportToExcelXML::WriteData(TField* fld, TCellType& CellType, int ARow, int ACol,
                                    QString& AString, TAlignment& al, TFont* font, TColor& color) {
    if (CellTextSkipped()) SkippedCellText(fld, AString);
    if (ACol > GetMaxColCount()) return;
    // Called before type and style are worked out, since it takes the text, alignment and colour
    // by reference and can change them.
    TQVExportToCustomXLS::WriteData(fld, CellType, ARow, ACol, AString, al, font, color);
    if (AddPicture(fld, CellType, ACol, ARow, AString)) return;
    const TCellType t = EffectiveType(*this, fld, CellType, AString);
    if (t == ctBlank && !Has(soExportBlankValues)) return;
    if (strXMLRow.isEmpty()) strXMLRow = "      <Row>"; // a cell after a closed row

    int style = 0;
    // Two numbering schemes share the "s" prefix. With colours and fonts the number is a position
    // in lstFormats; without them it is the number format id itself, so currency refers to the
    // fixed style s44 in WriteStyles.
    if (Has(soColorsFonts))
        style =
            GetXF(font ? font : &FPlainFont, ColorToRGB(color), GetDefaultNumFormat(t), al, true);
    else
        style = GetDefaultNumFormat(t);

    QByteArray& r = strXMLRow;
    r += "<Cell";
    // Cells after a gap (blank or picture cells left out) name their column.
    if (ACol != FLastCol + 1 && ACol >= 0) {
        // Counted from 1: after a cell in column 0, one in column 3 gets ss:Index="4".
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
    // Remembers where the type attribute begins, so that a failed conversion can be cut off and
    // the cell written again as a string.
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
        // The field's own value comes first because it does not depend on display formatting. The
        // shown text is next, and TryStrToFloat handles forms that AppendNumber refuses.
        if (const QVariant* cv = CellValue(); cv && AppendTypedNumber(r, *cv)) break;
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
        QDate d;
        QTime tm;
        bool hd = false, ht = false;
        // The year limits apply only when the text holds a date; outside 1900 to 9999 the cell
        // stays text.
        if (!ReadDateTime(AString, d, tm, hd, ht) || (hd && (d.year() < 1900 || d.year() > 9999))) {
            asText = true;
            break;
        }
        // A time of day alone sits on day 0 of the 1900 date system.
        if (!hd) d = QDate(1899, 12, 31);
        // A date cell drops its time of day, and a text without a time gets midnight, so the
        // writer below has valid parts.
        if (!ht || t == ctDate) tm = QTime(0, 0);
        r += "ss:Type=\"DateTime\">";
        AppendXmlDateTime(r, d, tm);
        break;
    }
    default:
        asText = true;
    }
    if (asText) {
        r.truncate(typeAt);
        r += "ss:Type=\"String\">";
        AppendText(r, AString);
    }
    r += "</Data></Cell>";
}

// Red comes first in the result: a TColor of 0x0000FF gives "FF0000". System colours are resolved
// to real ones beforehand.
QString TQVExportToExcelXML::GetXMLColor(TColor Color) {
    const TColor c = ColorToRGB(Color);
    return QStringLiteral("%1%2%3")
        .arg(GetRValue(c), 2, 16, QLatin1Char('0'))
        .arg(GetGValue(c), 2, 16, QLatin1Char('0'))
        .arg(GetBValue(c), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString TQVExportToExcelXML::GetXLSXColor(TColor Color) {
    // The leading FF is the alpha byte, meaning fully opaque.
    return QStringLiteral("FF") + GetXMLColor(Color);
}

// Returns the whole element, or nothing when the id has no format code, as with 23 to 36 and those
// above 49. Id 7 is built from the currency settings: with "$" and CurrencyFormat 2 it gives "$
// 00.00".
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
    // An index outside the font list yields neither font nor fill.
    if (!lstFonts || FontIndex < 0 || FontIndex >= int(lstFonts->size())) return {};
    const TFont& f = (*lstFonts)[size_t(FontIndex)];
    QString r = QStringLiteral("<Font ");
    if (f.Name != u"MS Sans Serif")
        r += QStringLiteral("ss:FontName=\"") + QString::fromUtf8(Utf8Attr(f.Name)) +
             QStringLiteral("\" ");
    if (f.Size != 8) r += QStringLiteral("ss:Size=\"%1\" ").arg(f.Size);
    if (f.Bold()) r += QStringLiteral("ss:Bold=\"1\" ");
    if (f.Italic()) r += QStringLiteral("ss:Italic=\"1\" ");
    if (f.Underline()) r += QStringLiteral("ss:Underline=\"Single\" ");
    r += QStringLiteral("ss:Color=\"#") + GetXMLColor(f.Color) + QStringLiteral("\" />");
    if ((ColorToRGB(Background) & 0xFFFFFF) != clWhite)
        r += QStringLiteral("<Interior ss:Color=\"#") + GetXMLColor(Background) +
             QStringLiteral("\" ss:Pattern=\"Solid\"/>");
    return r;
}

// Must run after the last cell: the styles are numbered by their position in lstFormats, the same
// numbers WriteData put into ss:StyleID, and the list is emptied afterwards.
void TQVExportToExcelXML::WriteStyles() {
    QByteArray s = "  <Styles>\r\n";
    if (lstFormats && !lstFormats->empty()) {
        for (size_t i = 0; i < lstFormats->size(); ++i) {
            const TXLSFormat& f = (*lstFormats)[i];
            s += "    <Style ss:ID=\"s";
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
        lstFormats->clear();
    } else {
        // Used when no formats were collected. The ids are number format ids, because that is what
        // WriteData writes without soColorsFonts.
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
        // "&L" puts the text in the left section. Written as an attribute, the line breaks become
        // "&#13;&#10;" and so survive parsing.
        AppendText(b, QString(QStringLiteral("&L") + lines.join(QStringLiteral("\r\n"))), true);
        b += "\"/>";
        return b;
    };
    const QByteArray h = part("Header", PageHeader), f = part("Footer", PageFooter);
    if (h.isEmpty() && f.isEmpty()) return {};
    return "    <WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\"><PageSetup>" +
           h + f + "</PageSetup></WorksheetOptions>\r\n";
}

// Puts the document together in its final order. The last row is closed and the styles go to the
// output, then the end tags join the row buffer. That buffer has to be flushed before the
// temporary file is read from its start. After a failed run none of this happens, and
// CloseFileStream discards the buffers.
void TQVExportToExcelXML::WriteFileEnd() {
    if (strmXMLRows && OutputStream && !RunFailed()) {
        CloseRow();
        WriteStyles();
        QByteArray last = "    </Table>\r\n";
        last += GetPageHeaderFooter();
        last += "  </Worksheet>\r\n</Workbook>";
        PutLine(last);
        FRowsOut->Flush();
        FlushOutput();
        strmXMLRows->seek(0);
        std::vector<char> buf(256 * 1024);
        for (qint64 n; (n = strmXMLRows->read(buf.data(), qint64(buf.size()))) > 0;)
            Out().Put(buf.data(), size_t(n));
        // A failed read ends the loop just as the end of the file does, so only this check keeps a
        // truncated document from passing as complete.
        if (strmXMLRows->error() != QFileDevice::NoError)
            throw EReadError(
                QStringLiteral("Cannot read temporary file. %1").arg(strmXMLRows->errorString()));
        FRowsOut.reset();
        strmXMLRows.reset();
    }
    TQVExportToCustomXLS::WriteFileEnd();
}

// The row buffers stay alive during the base's close and are dropped whether it returns or throws;
// the exception still reaches the caller.
void TQVExportToExcelXML::CloseFileStream() {
    try {
        TQVExportToCustomXLS::CloseFileStream();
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
