#include <QVExport/writers/xls/QVXBiffRecords.h>

#include <QVExport/platform/Classes.h>
#include <QVExport/platform/DB.h>
#include <QVExport/platform/Graphics.h>
#include <QVExport/platform/SysUtils.h>
#include <QVExport/writers/sheet/QVXCellText.h>

#include <cmath>

namespace QVX {

using namespace Biff;

namespace {

// Built-in XF records, as 16-bit words.
const quint16 XF5Words[4][8] = {
    {0, 0, 0xFFF5, 0x0020, 0x20C0, 0, 0, 0},
    {1, 0, 0xFFF5, 0xF420, 0x20C0, 0, 0, 0},
    {2, 0, 0xFFF5, 0xF420, 0x20C0, 0, 0, 0},
    {0, 0, 0xFFF5, 0xF420, 0x20C0, 0, 0, 0},
};
const quint16 XF8Words[4][10] = {
    {0, 0, 0xFFF5, 0x0020, 0, 0, 0, 0, 0, 0x20C0},
    {1, 0, 0xFFF5, 0x0020, 0xF400, 0, 0, 0, 0, 0x20C0},
    {2, 0, 0xFFF5, 0x0020, 0xF400, 0, 0, 0, 0, 0x20C0},
    {0, 0, 0xFFF5, 0x0020, 0xF400, 0, 0, 0, 0, 0x20C0},
};

int XFRow(int i) {
    return i == 0 ? 0 : i <= 2 ? 1 : i <= 4 ? 2 : 3;
}

const unsigned char BuiltInStyles[6][4] = {{0x10, 0x80, 0x04, 0xFF}, {0x11, 0x80, 0x07, 0xFF},
                                           {0x00, 0x80, 0x00, 0xFF}, {0x12, 0x80, 0x05, 0xFF},
                                           {0x13, 0x80, 0x03, 0xFF}, {0x14, 0x80, 0x06, 0xFF}};

// Longest texts of a cell: 255 characters before BIFF8, 32767 from it on.
constexpr int MaxShortText = 255;
constexpr int MaxCellText = 32767;

} // namespace

// ---- TQVExportToCustomXLS ------------------------------------------------------

TQVExportToCustomXLS::TQVExportToCustomXLS(QObject* AOwner) : TQVExportToCellFile(AOwner) {
    SetTableType(teXLS);
    Version = exvExcel4;
    UserName = GetLoggedUserName();
}

TQVExportToCustomXLS::~TQVExportToCustomXLS() = default;

QBuffer* TQVExportToCustomXLS::TempFontStream() {
    if (!FTempFontStream) {
        FTempFontStream = std::make_unique<QBuffer>();
        FTempFontStream->open(QIODevice::ReadWrite);
    }
    return FTempFontStream.get();
}

void TQVExportToCustomXLS::InternalBeforeProcess() {
    TQVExportToCellFile::InternalBeforeProcess();
    ApplyDefaultFont(FPlainFont, false);
    Styles = std::make_unique<TQVXSheetStyles>(FPlainFont, GetMaxFontCount());
    lstObjects = std::make_unique<TXLSObjects>();
    lstSST = std::make_unique<TQVXXLSSST>(Version >= exvExcel8, GetMaxBuffSize(), RawCharBytes());
    lstSST->SetSpillSize(FSstSpillSize);
    FRk.clear();
    FRkRow = -1;
    FTitle.Reset();
    ResetSheets();
}

void TQVExportToCustomXLS::InternalAfterProcess() {
    Styles.reset();
    lstObjects.reset();
    lstSST.reset();
    FTempFontStream.reset();
    TQVExportToCellFile::InternalAfterProcess();
}

void TQVExportToCustomXLS::ApplyDefaultFont(TFont& AFont, bool ReadOwner) {
    TQVExportToCellFile::ApplyDefaultFont(AFont, ReadOwner);
    if (ReadOwner) {
        AFont.Name = QStringLiteral("Arial");
        AFont.Size = 8;
    }
}

void TQVExportToCustomXLS::WriteStringValue(const QString& Text, bool WithLength) {
    FTmp.resize(0);
    const qsizetype n = std::min<qsizetype>(Text.size(), 255);
    if (WithLength) FTmp.append(char(n));
    for (qsizetype i = 0; i < n; ++i) FTmp.append(char(ByteOf(Text[i].unicode())));
    WriteBuffer(FTmp.constData(), qint32(FTmp.size()));
}

void TQVExportToCustomXLS::WriteFontStream() {
    QBuffer* t = TempFontStream();
    if (t->size() == 0) return;
    WriteBuffer(t->buffer().constData(), qint32(t->size()));
    t->buffer().clear();
    t->seek(0);
}

void TQVExportToCustomXLS::PutRecordHeader(QIODevice* Stream, qint64 RecType, qint64 Size) {
    char h[4];
    Set16(h, quint16(RecType));
    Set16(h + 2, quint16(Size));
    if (Stream && Stream != OutputStream)
        Stream->write(h, 4);
    else
        WriteBuffer(h, 4);
}

bool TQVExportToCustomXLS::AddPicture(TField* fld, TCellType CellType, int ACol, int ARow,
                                      const QString& Value) {
    if (!lstObjects) return false;
    auto pic = TXLSPicture::FromCell(fld, CellType, ACol, ARow, Value, RawCharBytes());
    if (!pic) return false;
    lstObjects->push_back(std::move(pic));
    return true;
}

QString TQVExportToCustomXLS::ApplyDataFormat(const QString& Format, bool Flag) const {
    // Format codes are locale-independent: "." is the decimal point and ","
    // the thousand separator whatever the run's separators are.
    if (Flag) return Format;
    QString r = Format;
    r.replace(u',', u'.');
    return r;
}

uchar TQVExportToCustomXLS::ByteOf(char16_t c) const {
    return RawCharBytes() ? uchar(c) : UnicodeToAnsi(c);
}

void TQVExportToCustomXLS::AppendString(QByteArray& To, QStringView Text, int LenBytes,
                                        int MaxChars) const {
    const qsizetype n = std::min<qsizetype>(Text.size(), MaxChars);
    if (LenBytes == 1)
        To.append(char(n));
    else if (LenBytes == 2)
        To.append(char(n)).append(char(n >> 8));
    if (!UnicodeStrings()) {
        for (qsizetype i = 0; i < n; ++i) To.append(char(ByteOf(Text[i].unicode())));
        return;
    }
    const bool oem = CharacterSet == csASCII_MSDOS || CharacterSet == csEBCDIC;
    const int w = oem ? 1 : TQVXXLSSST::CharWidth(Text.left(n), true);
    To.append(char(w == 2 ? 1 : 0));
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = Text[i].unicode();
        To.append(char(c));
        if (w == 2) To.append(char(c >> 8));
    }
}

bool TQVExportToCustomXLS::ToRK(double v, quint32& rk) {
    if (!std::isfinite(v)) return false;
    auto upper = [](double d, quint32& r) {
        quint64 u;
        std::memcpy(&u, &d, 8);
        if (u & 0x3FFFFFFFFull) return false;
        r = quint32(u >> 32) & ~3u;
        return true;
    };
    const bool negZero = v == 0 && std::signbit(v);
    if (!negZero && v == std::trunc(v) && v >= -536870912.0 && v <= 536870911.0) {
        rk = (quint32(qint32(v)) << 2) | 2;
        return true;
    }
    if (upper(v, rk)) return true;
    // Hundredths: readers divide the integer by 100, which gives the number
    // back where it is the nearest double to a decimal of two places.
    const double c = std::round(v * 100);
    if (c >= -536870912.0 && c <= 536870911.0 && c != 0 && c / 100 == v) {
        rk = (quint32(qint32(c)) << 2) | 3;
        return true;
    }
    const double h = v * 100;
    if (upper(h, rk) && h / 100 == v) {
        rk |= 1;
        return true;
    }
    return false;
}

void TQVExportToCustomXLS::FlushRk() {
    if (FRk.empty()) return;
    FRkBody.clear();
    Put16(FRkBody, quint16(FRkRow));
    Put16(FRkBody, quint16(FRkCol));
    for (const auto& [xf, rk] : FRk) {
        Put16(FRkBody, xf);
        Put32(FRkBody, rk);
    }
    const bool one = FRk.size() == 1;
    if (!one) Put16(FRkBody, quint16(FRkCol + int(FRk.size()) - 1));
    FRk.clear();
    FRkRow = -1;
    Record(one ? 0x027E : 0x00BD, FRkBody.data(), int(FRkBody.size()));
}

void TQVExportToCustomXLS::Record(quint16 Type, const void* Body, int Size) {
    if (!FRk.empty()) FlushRk();
    WriteRecordHeader(nullptr, Type, Size);
    WriteBuffer(Body, Size);
}

void TQVExportToCustomXLS::WriteFont(const TFont& fn) {
    FTmp.resize(0);
    auto p16 = [&](quint16 v) { FTmp.append(char(v)).append(char(v >> 8)); };
    const int c = PaletteIndex(ColorToRGB(fn.Color));
    const quint16 colour = (c == 0 || c == 8) ? 0x7FFF : quint16(c);
    p16(quint16(std::clamp(fn.Size, 1, 409) * 20));
    quint16 flags = 0;
    if (fn.Bold()) flags |= 1;
    if (fn.Italic()) flags |= 2;
    if (fn.Underline()) flags |= 4;
    if (fn.StrikeOut()) flags |= 8;
    if (Version >= exvExcel5) {
        // FONT of BIFF5 and later: weight, escapement and underline explicit.
        p16(flags & 0x0B);
        p16(colour);
        p16(fn.Bold() ? 700 : 400);
        p16(0);
        FTmp.append(char(fn.Underline() ? 1 : 0)).append(char(0)).append(char(0)).append(char(0));
        AppendString(FTmp, fn.Name, 1, 255);
        Record(0x0031, FTmp);
        return;
    }
    p16(flags);
    if (Version == exvExcel2) { // BIFF2 FONT carries no colour
        AppendString(FTmp, fn.Name, 1, 255);
        Record(0x0031, FTmp);
        return;
    }
    p16(colour);
    AppendString(FTmp, fn.Name, 1, 255);
    Record(0x0231, FTmp);
}

void TQVExportToCustomXLS::WriteXF(const TXLSFormat& fmt, int AIndex) {
    const int c = PaletteIndex(ColorToRGB(fmt.Color));
    const bool coloured = c != 0 && c != 8;
    const quint16 font = fmt.FontIndex < 0 ? 0 : quint16(fmt.FontIndex);
    // The number format of the cell; formats without one show General.
    const quint16 num = fmt.NumFormat < 0 ? 0 : quint16(fmt.NumFormat);
    (void)AIndex;
    char b[20] = {};
    const int halign = fmt.Alignment == taCenter ? 2 : fmt.Alignment == taRightJustify ? 3 : 1;
    if (Version == exvExcel2) {
        b[0] = char(font);
        b[2] = char(num & 0x3F);
        b[3] = char(halign);
        Record(0x0043, b, 4);
        return;
    }
    if (Version <= exvExcel4) {
        // Cell XF of BIFF3 (0x0243) and BIFF4 (0x0443), 12 bytes: number
        // format, font, alignment and area of its own; the area a solid
        // fill in colour c where the 5-bit colour field holds it.
        b[0] = char(font);
        b[1] = char(num);
        const quint8 used = 0x04 | 0x08 | 0x10 | 0x40;
        const bool fill = coloured && c < 32;
        const quint16 area = fill ? quint16(1 | c << 6 | 0x19 << 11) : 0;
        if (Version == exvExcel3) {
            b[2] = 0x01;
            b[3] = char(used);
            Set16(b + 4, quint16(halign | (fmt.WrapText ? 8 : 0)));
            Set16(b + 6, area);
            Record(0x0243, b, 12);
        } else {
            Set16(b + 2, 0x0001);
            b[4] = char(halign | (fmt.WrapText ? 8 : 0));
            b[5] = char(used);
            Set16(b + 6, area);
            Record(0x0443, b, 12);
        }
        return;
    }
    Set16(b, font);
    Set16(b + 2, num);
    Set16(b + 4, 0x0001);
    // Excel 7 writes BIFF5 as Excel 5 does: the 16-byte XF of BIFF5.
    if (Version < exvExcel8) {
        // Fill: foreground colour c, background automatic, solid pattern.
        const quint32 fill = coloured ? (quint32(c) | (65u << 7) | (1u << 16)) : 0x20C0;
        Set16(b + 6, 0);
        Set32(b + 8, fill);
        Record(0x00E0, b, 16);
        return;
    }
    Set16(b + 8, coloured ? 0x4800 : 0x0800);
    Set32(b + 14, coloured ? 0x04000000 : 0);
    Set16(b + 18, coloured ? quint16(c | 0x2080) : 0x20C0);
    Record(0x00E0, b, 20);
}

void TQVExportToCustomXLS::WriteFormats() {
    for (int i = 0; i <= 49; ++i) {
        if (i >= 23 && i <= 36) continue;
        WriteFormat(i, BuiltInFormat(i), true);
    }
}

void TQVExportToCustomXLS::WriteStyle(const QByteArray& Style) {
    Record(0x0293, Style);
}

void TQVExportToCustomXLS::WriteStyles() {
    for (const auto& s : BuiltInStyles) Record(0x0293, s, 4);
}

void TQVExportToCustomXLS::WriteFontFormats() {
    if (!Styles) return;
    if (Styles->Fonts.empty()) GetFontFromTable(&FPlainFont);
    for (const TFont& f : Styles->Fonts) WriteFont(f);
    Styles->Fonts.clear();
}

void TQVExportToCustomXLS::WriteXF5s() {
    if (!Styles) return;
    // BIFF2-4 cells name their XF by position: only the format XFs there.
    for (int i = 0; i < 16 && Version >= exvExcel5; ++i) {
        char b[20];
        if (Version < exvExcel8) {
            for (int k = 0; k < 8; ++k) Set16(b + 2 * k, XF5Words[XFRow(i)][k]);
            if (i == 15) Set16(b + 4, 0x0001), Set16(b + 6, 0x0020);
            Record(0x00E0, b, 16);
        } else {
            for (int k = 0; k < 10; ++k) Set16(b + 2 * k, XF8Words[XFRow(i)][k]);
            if (i == 15) Set16(b + 4, 0x0001), Set16(b + 8, 0);
            Record(0x00E0, b, 20);
        }
    }
    for (size_t i = 0; i < Styles->Formats.size(); ++i) WriteXF(Styles->Formats[i], int(i));
    Styles->Formats.clear();
}

void TQVExportToCustomXLS::WriteSST() {
    if (!lstSST || lstSST->Count() == 0 || Version <= exvExcel5) {
        if (lstSST) lstSST->Clear();
        return;
    }
    lstSST->Finish();
    QBuffer* out = TempFontStream();
    out->write(lstSST->FirstRecord());
    QIODevice* rest = lstSST->Rest();
    char buf[16384];
    if (!rest->seek(0)) throw EReadError(QStringLiteral("Cannot read the shared string table"));
    for (qint64 n; (n = rest->read(buf, sizeof buf)) > 0;) out->write(buf, n);
    lstSST->Clear();
}

void TQVExportToCustomXLS::WriteFileEnd() {
    FlushRk();
    TQVExportToCellFile::WriteFileEnd();
    ResetSheets();
    WriteFontFormats();
    WriteXF5s();
    WriteSST();
    // Pictures carry no drawing records here: the worksheet has no anchors
    // for them, so a drawing group would only bloat the file.
    if (lstObjects) lstObjects->clear();
    WriteFontStream();
    WriteRecordHeader(nullptr, 10, 0);
}

void TQVExportToCustomXLS::WriteRowStart() {
    FlushRk();
    if (SheetRow(Statistic.CurrentRow) >= SheetRowLimit()) {
        // Only data rows move on: a title or header that fills the sheet
        // would repeat for ever.
        if (!ContinueOnNewSheet || !FTitle.DataStarted() || FTitle.Keeping() ||
            TitleRowCount() >= SheetRowLimit() || !StartNextSheet())
            throw EQVXMaxRowCountException(
                QStringLiteral("MS Excel spreadsheet can not contain more than %1 rows")
                    .arg(GetMaxRowCount()));
        ++FSheetCount;
        RepeatTitle();
    }
    TQVExportToCellFile::WriteRowStart();
}

void TQVExportToCustomXLS::ResetSheets() {
    // The next file of a split run starts on its first sheet (under the
    // same title).
    FRowShift = 0;
    FSheetCount = 1;
}

void TQVExportToCustomXLS::RepeatTitle() {
    FTitle.Repeat(*this, FRowShift, [this](int Row, int Col, const QString& Text) {
        return TextCell(Row, Col, Text);
    });
}

void TQVExportToCustomXLS::WriteDataBegin() {
    TQVExportToCellFile::WriteDataBegin();
    if (Statistic.CurrentDataLevel == 0) FTitle.Begin(Statistic.CurrentRow);
}

void TQVExportToCustomXLS::WriteOneRow(TQVXCustomDataEngine* Engine, TQVXColumns* Cols,
                                       TQVXDataLevels* Levels, TQVXGroupings* Groupings, int ARecNo,
                                       int& ARow) {
    if (Statistic.CurrentDataLevel == 0) FTitle.DataStarts();
    TQVExportToCellFile::WriteOneRow(Engine, Cols, Levels, Groupings, ARecNo, ARow);
}

namespace {

// The kind of a BIFF cell and its number.
enum TXLSCellKind { kBlank, kInteger, kNumber, kText };

// A cell whose text was not made, from its value: whole numbers and finite
// doubles as the text would have given them; False for the rest (dates, and
// doubles in whole-number columns, follow their text).
bool TypedKind(const QVariant& v, TCellType CellType, bool Biff2, TXLSCellKind& Kind, double& Num,
               int& IVal) {
    const int id = v.typeId();
    const bool whole = id == QMetaType::Int || id == QMetaType::LongLong;
    switch (CellType) {
    case ctInteger: {
        if (!whole) return false;
        const qint64 i = id == QMetaType::Int ? v.value<int>() : v.value<qlonglong>();
        Num = double(i);
        Kind = Biff2 && i >= 0 && i <= 65535 ? kInteger : kNumber;
        IVal = int(i);
        return true;
    }
    case ctDouble:
    case ctCurrency:
        if (whole) {
            // The nearest double, as the number text reads.
            Num = double(id == QMetaType::Int ? v.value<int>() : v.value<qlonglong>());
        } else if (id == QMetaType::Double && std::isfinite(v.value<double>())) {
            Num = v.value<double>();
        } else {
            return false;
        }
        Kind = kNumber;
        return true;
    default:
        return false;
    }
}

} // namespace

void TQVExportToCustomXLS::WriteData(TQVXCell& Cell) {
    if (Cell.Col > GetMaxColCount()) {
        // The sheet has no column for it: the value is lost.
        Cell.MakeText();
        if (!Cell.Text.isEmpty()) ++Statistic.TruncatedValues;
        return;
    }
    if (ContinueOnNewSheet && Statistic.CurrentDataLevel == 0)
        FTitle.Keep(Cell, Statistic.CurrentRow);
    PrepareCell(Cell);
    if (Version >= exvExcel12) return;
    const int ARow = SheetRow(Cell.Row), ACol = Cell.Col;
    const TCellType CellType = Cell.Type;
    if (AddPicture(Cell.Field, CellType, ACol, ARow, Cell.Text)) return;
    if (ARow < 0 || ARow > 0xFFFF || ACol < 0) return;

    TXLSCellKind kind;
    double num = 0;
    int ival = 0;
    // BIFF2 cell records only in a BIFF2 stream: readers take the cell
    // attributes of a BIFF3/BIFF4 stream as a 16-bit XF index.
    const bool biff2 = Version == exvExcel2;
    const bool typed = Cell.TextSkipped && Cell.Value && !Has(soFieldMask) &&
                       TypedKind(*Cell.Value, CellType, biff2, kind, num, ival);
    // Dates, times and date-times: the serial their text would read back as.
    const bool typedDate = !typed && !Has(soFieldMask) && FDates.BiffSerial(Cell, num);
    if (!typed && !typedDate) Cell.MakeText();
    const QString& AString = Cell.Text;
    if (typed) {
    } else if (Has(soFieldMask)) {
        kind = kText;
    } else if (AString.isEmpty() && !typedDate) {
        kind = kBlank;
    } else {
        // A value that is no number, date or time (a text in a number
        // column, a formatted amount) is written as its text, not as 0.
        switch (CellType) {
        case ctInteger: {
            qint64 v = 0;
            if (TextToInteger(AString, v)) {
                num = double(v);
                kind = biff2 && v >= 0 && v <= 65535 ? kInteger : kNumber;
                ival = int(v);
            } else {
                kind = TryStrToFloat(AString, num) ? kNumber : kText;
            }
            break;
        }
        case ctDouble:
        case ctCurrency: {
            // The source double where there is one: its text may hold fewer
            // digits.
            const QVariant* cv = Cell.Value;
            if (cv && (cv->typeId() == QMetaType::Double || cv->typeId() == QMetaType::Float) &&
                std::isfinite(cv->toDouble())) {
                num = cv->toDouble();
                kind = kNumber;
            } else {
                kind = TryStrToFloat(AString, num) ? kNumber : kText;
            }
            break;
        }
        case ctDateTime:
            kind = typedDate || TextToSerialDateTime(AString, num) ? kNumber : kText;
            break;
        case ctTime:
            kind = typedDate || TextToSerialTime(AString, num) || TextToSerialDateTime(AString, num)
                       ? kNumber
                       : kText;
            break;
        case ctDate:
            if (!typedDate && !TextToSerialDateTime(AString, num)) {
                kind = kText;
                break;
            }
            num = std::trunc(num);
            if (biff2 && num >= 0 && num <= 65535) {
                kind = kInteger;
                ival = int(num);
            } else {
                kind = kNumber;
            }
            break;
        default:
            kind = kText;
        }
    }
    // Readers count the days from 1900-01-00 and take 1900 for a leap year,
    // so a serial of this epoch (1899-12-30) below 61 reads a day off, and
    // one below 1 as no date at all: days before 1900-03-01 go out as their
    // text, as in the XLSX writer. Times of day (below 1) stay numbers.
    if ((kind == kNumber || kind == kInteger) &&
        (CellType == ctDate || CellType == ctDateTime || CellType == ctTime) &&
        (CellType == ctTime ? num < 0 || (num >= 1 && num < 61) : num < 61)) {
        Cell.MakeText();
        kind = kText;
    }
    if (kind == kBlank && !Has(soExportBlankValues)) return;

    // The number format follows the value's type; a text shows as General.
    const quint16 numFmt = kind == kText ? 0 : GetDefaultNumFormat(CellType);
    const bool fonts = Has(soColorsFonts);
    char b[24];
    Set16(b, quint16(ARow));
    Set16(b + 2, quint16(ACol));
    int f; // bytes of the formatting part
    if (biff2) {
        // In BIFF2, byte 0 names the XF record (written before the cells),
        // so that readers that format through XF records see the attributes.
        int fi = 0;
        const int x = fonts ? GetXF(Cell.Font ? Cell.Font : &FPlainFont, ColorToRGB(Cell.Color),
                                    numFmt, Cell.Alignment, false)
                            : GetXF(&FPlainFont, 0, numFmt, taLeftJustify, false);
        if (fonts && x >= 0) fi = std::max(Styles->Formats[size_t(x)].FontIndex, 0);
        b[4] = char(x >= 0 && x < 64 ? x : 0);
        b[5] = char((numFmt & 0x3F) | ((fi & 3) << 6));
        b[6] = char(Cell.Alignment == taCenter ? 2 : Cell.Alignment == taRightJustify ? 3 : 1);
        f = 3;
    } else {
        int x = fonts ? GetXF(Cell.Font ? Cell.Font : &FPlainFont, ColorToRGB(Cell.Color), numFmt,
                              Cell.Alignment, false)
                      : GetXF(&FPlainFont, 0, numFmt, taLeftJustify, false);
        // BIFF3/BIFF4 streams hold only the format XFs, BIFF5 on the 16
        // built-in ones first.
        if (Biff5Plus())
            Set16(b + 4, quint16(x < 0 ? 15 : 16 + x));
        else
            Set16(b + 4, quint16(x < 0 ? 0 : x));
        f = 2;
    }
    const int p = 4 + f;
    switch (kind) {
    case kBlank:
        Record(biff2 ? 0x0001 : 0x0201, b, p);
        return;
    case kInteger:
        Set16(b + p, quint16(ival));
        Record(0x0002, b, p + 2);
        return;
    case kNumber: {
        quint32 rk;
        if (UnicodeStrings() && ToRK(num, rk)) {
            // Adjacent numbers of a row share one MULRK record.
            if (!FRk.empty() &&
                (FRkRow != ARow || FRkCol + int(FRk.size()) != ACol || FRk.size() >= 256))
                FlushRk();
            if (FRk.empty()) FRkRow = ARow, FRkCol = ACol;
            FRk.emplace_back(quint16(uchar(b[4]) | uchar(b[5]) << 8), rk);
            return;
        }
        SetDouble(b + p, num);
        Record(biff2 ? 0x0003 : 0x0203, b, p + 8);
        return;
    }
    case kText:
        break;
    }
    const QStringView text(AString);
    // Before BIFF8 a cell holds 255 characters, from it on 32767.
    if (text.size() > (Version >= exvExcel8 ? MaxCellText : MaxShortText))
        ++Statistic.TruncatedValues;
    if (UnicodeStrings() || (Version >= exvExcel8 && text.size() > MaxShortText)) {
        // BIFF8 texts are entries of the shared string table, each text once.
        QString entry;
        entry.reserve(std::min<qsizetype>(text.size(), MaxCellText) + 1);
        entry += QChar(0);
        entry += text.left(MaxCellText);
        Set32(b + p, quint32(UnicodeStrings() ? lstSST->Share(entry) : lstSST->AddString(entry)));
        Record(0x00FD, b, p + 4);
        return;
    }
    FTmp.resize(0);
    FTmp.append(b, p);
    AppendString(FTmp, text, biff2 ? 1 : 2, MaxShortText);
    Record(biff2 ? 0x0004 : 0x0204, FTmp);
}

} // namespace QVX
