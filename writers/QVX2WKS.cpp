#include <QVExport/writers/QVX2WKS.h>

#include <QVExport/core/QVXConvert.h>
#include <QVExport/platform/SysUtils.h>

#include <QtEndian>

#include <cstring>

namespace QVX {

namespace {

constexpr TQVXWorksheetDialect kLotus{0x0404, 0x22, 0x82, 0xF1, 0xF1, false, false, 65536, "Lotus"};
// Number cells in the general format: format byte 0 is fixed with no
// decimals, which shows 1.5 as 2.
constexpr TQVXWorksheetDialect kQuattro{0x5120, 0, 0, 0xF1, 0, true, true, 32768, "Quattro"};

enum : quint16 {
    rtBOF = 0,
    rtEOF = 1,
    rtRange = 6,
    rtColWidth = 8,
    rtBlank = 12,
    rtInteger = 13,
    rtNumber = 14,
    rtLabel = 15
};

// A record assembled in place: header, then body.
struct TRecord {
    char Buf[4 + 7 + 256];
    size_t Len = 4;
    explicit TRecord(quint16 type) { qToLittleEndian(type, Buf); }
    void U8(quint8 v) { Buf[Len++] = char(v); }
    void U16(quint16 v) {
        qToLittleEndian(v, Buf + Len);
        Len += 2;
    }
    void F64(double v) {
        qToLittleEndian(v, Buf + Len);
        Len += 8;
    }
    void Emit(TQVExportToCellFile& w) {
        qToLittleEndian(quint16(Len - 4), Buf + 2);
        w.Out().Put(Buf, Len);
    }
};

quint16 Clamp16(qint64 v) {
    return quint16(std::clamp<qint64>(v, 0, 0xFFFF));
}

// The 8-bit code of a label character. The formats carry no Unicode, and
// their readers decode DOS code pages, so text of the Unicode character sets
// is written in the OEM code page; ANSI keeps the ANSI code page, OEM and
// EBCDIC texts already hold their bytes.
inline quint8 LabelByte(char16_t c, TCharacterSet cs) {
    if (c == 0) return ' ';
    switch (cs) {
    case csANSI_WINDOWS:
        return UnicodeToAnsi(c);
    case csASCII_MSDOS:
    case csEBCDIC:
        return quint8(c);
    default: {
        const int b = OemByte(c);
        return b < 0 ? quint8('?') : quint8(b);
    }
    }
}

bool ParseInteger(const QString& s, qint64& v) {
    bool ok = false;
    v = QStringView(s).trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

void TQVXWorksheetRecords::FileBegin(TQVExportToCellFile& w) {
    TRecord r(rtBOF);
    r.U16(D.Version);
    r.Emit(w);
}

void TQVXWorksheetRecords::FileEnd(TQVExportToCellFile& w) {
    TRecord r(rtEOF);
    r.Emit(w);
}

void TQVXWorksheetRecords::Dimensions(TQVExportToCellFile& w, int Rows, int Cols) {
    const int c = std::min(Cols, MaxCols - 1);
    TRecord r(rtRange);
    r.U16(0);
    r.U16(0);
    // An empty sheet (no columns or rows) keeps the range at A1.
    r.U16(Clamp16(qint64(c) - 1));
    r.U16(Clamp16(std::min<qint64>(qint64(Rows) - 1, D.MaxRows - 1)));
    r.Emit(w);
}

void TQVXWorksheetRecords::ColWidth(TQVExportToCellFile& w, int Col, int Width) {
    if (!D.ColumnWidths || Width < 1 || Col < 0 || Col >= MaxCols) return;
    TRecord r(rtColWidth);
    r.U16(quint16(Col));
    r.U8(Width == 10 ? 12 : quint8(std::min(Width, 255)));
    r.Emit(w);
}

void TQVXWorksheetRecords::Cell(TQVExportToCellFile& w, TQVXCell& C) {
    const int ARow = C.Row, ACol = C.Col;
    if (ARow < 0 || ACol < 0) return;
    if (ARow >= D.MaxRows)
        throw EQVXMaxRowCountException(
            QStringLiteral("%1 spreadsheet can not contain more than %2 rows")
                .arg(QLatin1StringView(D.Product))
                .arg(D.MaxRows));
    TCellType& CellType = C.Type;
    qint64 iv = 0;
    double dv = 0;
    // Whole numbers from their value; doubles and dates follow their text.
    const int id = C.TextSkipped && C.Value ? C.Value->typeId() : QMetaType::UnknownType;
    const bool whole = (id == QMetaType::Int || id == QMetaType::LongLong) && !w.Has(soFieldMask) &&
                       (CellType == ctInteger || CellType == ctDouble || CellType == ctCurrency);
    if (!whole) C.MakeText();
    const QString& AString = C.Text;
    if (w.Has(soFieldMask)) {
        CellType = ctString;
    } else if (whole) {
        iv = id == QMetaType::Int ? C.Value->value<int>() : C.Value->value<qlonglong>();
        if (CellType != ctInteger) {
            dv = double(iv);
        } else if (iv < -32767 || iv > 32767) {
            CellType = ctDouble;
            dv = double(iv);
        }
    } else if (CellType == ctInteger || CellType == ctDouble || CellType == ctCurrency) {
        // A number cell without a number keeps its text (or is blank).
        if (AString.trimmed().isEmpty())
            CellType = ctBlank;
        else if (CellType == ctInteger && ParseInteger(AString, iv)) {
            if (iv < -32767 || iv > 32767) {
                CellType = ctDouble;
                dv = double(iv);
            }
        } else if (TryStrToFloat(AString, dv)) {
            if (CellType == ctInteger) CellType = ctDouble;
        } else {
            CellType = ctString;
        }
    }
    const quint16 col = quint16(ACol), row = quint16(ARow);
    switch (CellType) {
    case ctBlank: {
        TRecord r(rtBlank);
        r.U8(D.BlankFormat);
        r.U16(col);
        r.U16(row);
        r.Emit(w);
        break;
    }
    case ctInteger: {
        TRecord r(rtInteger);
        r.U8(D.IntegerFormat);
        r.U16(col);
        r.U16(row);
        r.U16(quint16(qint16(iv)));
        r.Emit(w);
        break;
    }
    case ctDouble:
    case ctCurrency: {
        TRecord r(rtNumber);
        r.U8(D.NumberFormat);
        r.U16(col);
        r.U16(row);
        r.F64(dv);
        r.Emit(w);
        break;
    }
    default: {
        TRecord r(rtLabel);
        r.U8(D.LabelFormat);
        r.U16(col);
        r.U16(row);
        r.U8(C.Alignment == taRightJustify ? '"' : C.Alignment == taCenter ? '^' : '\'');
        // Prefix and text hold at most 255 characters. Quattro counts the
        // text bytes in a byte between them.
        const size_t lengthAt = r.Len;
        if (D.LabelLength) r.U8(0);
        const TCharacterSet cs = w.CharacterSet;
        const qsizetype n = AString.size();
        int k = 0;
        qsizetype i = 0;
        for (; i < n && k < 254; ++i, ++k) {
            const char16_t c = AString[i].unicode();
            if (QChar::isHighSurrogate(c) && i + 1 < n &&
                QChar::isLowSurrogate(AString[i + 1].unicode())) {
                ++i;
                r.U8('?');
            } else {
                r.U8(LabelByte(c, cs));
            }
        }
        // The text did not fit whole.
        if (i < n) ++w.Statistic.TruncatedValues;
        if (D.LabelLength) r.Buf[lengthAt] = char(k);
        r.U8(0);
        r.Emit(w);
    }
    }
}

// ---- WKS -----------------------------------------------------------------

TQVExportToWKS::TQVExportToWKS(QObject* AOwner) : TQVExportToWKS(AOwner, kLotus) {
    SetTableType(teWKS);
}

TQVExportToWKS::TQVExportToWKS(QObject* AOwner, const TQVXWorksheetDialect& Dialect)
    : TQVExportToCellFile(AOwner), FRecords(Dialect) {}

void TQVExportToWKS::WriteFileBegin() {
    TQVExportToCellFile::WriteFileBegin();
    if (OutputStream) FRecords.FileBegin(*this);
}

void TQVExportToWKS::WriteFileEnd() {
    TQVExportToCellFile::WriteFileEnd();
    if (OutputStream) FRecords.FileEnd(*this);
}

void TQVExportToWKS::WriteDimensions(int intRowCount, int intColCount) {
    TQVExportToCellFile::WriteDimensions(intRowCount, intColCount);
    if (OutputStream) FRecords.Dimensions(*this, intRowCount, intColCount);
}

void TQVExportToWKS::WriteColWidth(int intCurColumn, int intColWidth) {
    TQVExportToCellFile::WriteColWidth(intCurColumn, intColWidth);
    if (OutputStream) FRecords.ColWidth(*this, intCurColumn, intColWidth);
}

void TQVExportToWKS::WriteData(TQVXCell& Cell) {
    if (Cell.Col >= TQVXWorksheetRecords::MaxCols) {
        // The sheet has no column for it: the value is lost.
        Cell.MakeText();
        if (!Cell.Text.isEmpty()) ++Statistic.TruncatedValues;
        return;
    }
    PrepareCell(Cell);
    if (OutputStream) FRecords.Cell(*this, Cell);
}

// ---- Quattro ---------------------------------------------------------------

TQVExportToQuattro::TQVExportToQuattro(QObject* AOwner) : TQVExportToWKS(AOwner, kQuattro) {
    SetTableType(teQuattro);
}

} // namespace QVX
