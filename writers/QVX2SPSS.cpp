/*
 * Writes the exported table as a compressed SPSS system file. WriteDimensions turns the exported
 * columns into variables (FVars) and puts out the fixed header; WriteDataBegin adds the dictionary
 * once, before the first case. Each top-level data row then becomes one case, whose cells go out
 * in column order as 8-byte slots through Command, which gathers them in CaseCluster. The sizes
 * fixed by BuildVariables bind everything after it: header, dictionary and cases must agree on the
 * number of slots. Closing ends the last cluster and corrects the case count if fewer or more rows
 * came than announced.
 */
#include <QVExport/writers/QVX2SPSS.h>

#include <QVExport/core/QVXMIME.h>
#include <QVExport/platform/SysUtils.h>
#include <QVExport/writers/sheet/QVXCellText.h>

#include <QDate>
#include <QTime>

#include <cfloat>
#include <cmath>
#include <cstring>

namespace QVX {

namespace {

// Format types of the dictionary.
enum : int { fmtA = 1, fmtIB = 6, fmtF = 5, fmtDATE = 20, fmtTIME = 21, fmtDATETIME = 22 };

// Day zero of SPSS dates, which are stored as seconds from this midnight: 1582-10-15 is 86400, and
// 1970-01-01 is 141428 days or 12219379200 seconds.
const QDate GregorianStart(1582, 10, 14);

// Keywords of the SPSS command language, which can't be variable names. The comparison is exact,
// so the name must already be in upper case.
bool IsReservedName(const QByteArray& n) {
    static const char* const words[] = {"ALL", "AND", "BY",  "EQ", "GE", "GT",  "LE",
                                        "LT",  "NE",  "NOT", "OR", "TO", "WITH"};
    for (const char* w : words)
        if (n == w) return true;
    return false;
}

} // namespace

TQVExportToSPSS::TQVExportToSPSS(QObject* AOwner) : TQVExportToCellFile(AOwner) {
    SetTableType(teSPSS);
    // Command relies on the cluster positions being set, so they are valid from construction on
    // and not only after a file is created.
    ClearCluster();
}

// Fixed 9-byte date of the header, with English month names whatever the locale: 5 March 2024
// gives "05 MAR 24". The month is clamped so that an invalid date, whose month is 0, can't index
// outside the table.
QByteArray TQVExportToSPSS::CreationDate(const QDate& D) {
    static const char* const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d %s %02d", D.day(),
                  months[std::clamp(D.month(), 1, 12) - 1], D.year() % 100);
    return QByteArray(buf, 9);
}

// Replaces the contents of out with the text as bytes of the file's character set. Callers measure
// and cut these bytes, not the characters, because widths in the file count bytes.
void TQVExportToSPSS::EncodeText(QStringView s, std::vector<char>& out) const {
    out.clear();
    if (s.isEmpty()) return;
    QString conv;
    if (CharacterSet == csASCII_MSDOS)
        conv = UECode(true, s.toString());
    else if (CharacterSet == csEBCDIC)
        conv = EBCDICCode(s.toString());
    if (!conv.isEmpty() || CharacterSet == csANSI_WINDOWS) {
        const QStringView v = conv.isEmpty() ? s : QStringView(conv);
        const char16_t* p = reinterpret_cast<const char16_t*>(v.utf16());
        const qsizetype n = v.size();
        // One byte per UTF-16 unit is the upper bound; a surrogate pair gives only one byte, so
        // the buffer is cut to the real length after the loop.
        out.resize(size_t(n));
        size_t k = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = p[i];
            if (c < 0x80 || !conv.isEmpty()) { // converted texts hold their bytes
                out[k++] = char(c & 0xFF);
                continue;
            }
            // Steps over the low half, so that a character outside the 16-bit range becomes one
            // byte and not two.
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) ++i;
            out[k++] = char(UnicodeToAnsi(c));
        }
        out.resize(k);
        return;
    }
    // UTF-8 (csUTF8 and csUnicode: a system file has no 16-bit texts).
    const qsizetype n = s.size();
    // Three bytes per UTF-16 unit are enough: a single unit needs at most three, and a surrogate
    // pair needs four for its two units. The loop writes without bounds checks and depends on this
    // size.
    out.resize(size_t(n) * 3);
    unsigned char* o = reinterpret_cast<unsigned char*>(out.data());
    const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i];
        if (c < 0x80) {
            *o++ = (unsigned char)c;
            continue;
        }
        // A pair is joined into one code point and consumes both units; a lone surrogate has no
        // UTF-8 form and becomes U+FFFD.
        if (QChar::isHighSurrogate(p[i]) && i + 1 < n && QChar::isLowSurrogate(p[i + 1]))
            c = QChar::surrogateToUcs4(p[i], p[i + 1]), ++i;
        else if (QChar::isSurrogate(p[i]))
            c = 0xFFFD;
        if (c < 0x800) {
            *o++ = (unsigned char)(0xC0 | (c >> 6));
            *o++ = (unsigned char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *o++ = (unsigned char)(0xE0 | (c >> 12));
            *o++ = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
            *o++ = (unsigned char)(0x80 | (c & 0x3F));
        } else {
            *o++ = (unsigned char)(0xF0 | (c >> 18));
            *o++ = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
            *o++ = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
            *o++ = (unsigned char)(0x80 | (c & 0x3F));
        }
    }
    out.resize(size_t(o - reinterpret_cast<unsigned char*>(out.data())));
}

// Text and binary variables need the extent of their longest value before the dictionary can be
// written. With soFieldMask, BuildVariables takes the widths from the columns alone, so no
// measuring pass is needed.
bool TQVExportToSPSS::MeasuresColumns() const {
    if (Has(soFieldMask)) return false;
    for (const auto& c : Columns)
        if (IsExported(c.get()) && (c->DataType == ctString || c->DataType == ctMEMO ||
                                    c->DataType == ctBLOB || c->DataType == ctGraphic))
            return true;
    return false;
}

// Tells for one column whether BuildVariables may ask for its extent. The two must decide the type
// alike, or a text variable would get its width from an extent that was not measured.
bool TQVExportToSPSS::MeasuresColumn(TQVXColumn* c) const {
    auto stringType = [](TCellType t) {
        return t == ctString || t == ctMEMO || t == ctBLOB || t == ctGraphic;
    };
    if (stringType(c->DataType)) return true;
    if (c->ColumnKind != ckField) return false;
    // The declared type of the field decides, as BuildVariables takes it.
    TQVXCustomDataEngine* eng = SourceDataEngine();
    TField* fld = c->Field ? c->Field : eng ? eng->FindFieldByColumn(c) : nullptr;
    const TFieldType ft = fld   ? fld->DeclaredType()
                          : eng ? eng->DataTypeByColumn(c)
                                : CellType2FieldType(c->DataType);
    return stringType(GetValueType(ft, QVariant(), false));
}

// Searches the names of all segments too, since each segment is a variable of its own in the
// dictionary.
bool TQVExportToSPSS::NameTaken(const QByteArray& n) const {
    for (const auto& o : FVars)
        for (const auto& m : o.Names)
            if (m == n) return true;
    return false;
}

// Digits at the end of a name taken off as a number and the next one put
// back, until no variable has the name.
QByteArray TQVExportToSPSS::UniqueName(QByteArray name) const {
    while (NameTaken(name)) {
        int e = int(name.size());
        while (e > 1 && name[e - 1] >= '0' && name[e - 1] <= '9') --e;
        const QByteArray digits = name.mid(e);
        const qint64 num = digits.isEmpty() ? 0 : digits.toLongLong();
        const QByteArray s = QByteArray::number(num + 1);
        QByteArray stem = name.left(e);
        // The stem gives way to the number so that the name stays within 8 characters: CUSTOMER
        // becomes CUSTOME1, and CUSTOME9 becomes CUSTOM10. At least the first letter is kept.
        stem.truncate(std::max<qsizetype>(1, 8 - s.size()));
        name = stem + s;
        name.truncate(8);
    }
    return name;
}

// Derives FVars and FCaseSize anew from the exported columns. It has to run before the header is
// written, which holds the case size, and before any cell, because WriteData uses the cell's
// column number as an index into FVars.
void TQVExportToSPSS::BuildVariables() {
    FVars.clear();
    FCaseSize = 0;
    TQVXCustomDataEngine* eng = SourceDataEngine();
    const bool utf8 = CharacterSet == csUTF8 || CharacterSet == csUnicode;
    std::vector<char> bytes;
    int index = -1;
    for (const auto& cp : Columns) {
        // Counted before hidden columns are skipped, because ColumnExtent is asked by the position
        // among all columns, whereas FVars holds only the exported ones.
        ++index;
        TQVXColumn* c = cp.get();
        if (!IsExported(c)) continue;
        TVar v;
        TField* fld = nullptr;
        // The declared type of the column, never the value of one record.
        if (c->ColumnKind != ckField) {
            v.Type = c->DataType;
        } else {
            fld = c->Field ? c->Field : eng ? eng->FindFieldByColumn(c) : nullptr;
            const TFieldType ft = fld   ? fld->DeclaredType()
                                  : eng ? eng->DataTypeByColumn(c)
                                        : CellType2FieldType(c->DataType);
            v.Type = GetValueType(ft, QVariant(), false);
            // A column set to BLOB or picture keeps that type even if the field's declared type
            // says otherwise, so its bytes are written as Base64.
            if (c->DataType == ctBLOB || c->DataType == ctGraphic) v.Type = c->DataType;
        }
        // With field masks the formatted text is what gets exported, so numbers and dates become
        // text variables as well.
        if (Has(soFieldMask)) v.Type = ctString;
        v.IsBinary = v.Type == ctBLOB || v.Type == ctGraphic;
        v.IsBoolean = v.Type == ctBoolean;
        v.IsString = v.Type == ctString || v.Type == ctMEMO || v.IsBinary;
        if (v.IsString) {
            const TQVXTextExtent e = ColumnExtent(index);
            const int w0 = c->Width == 0 ? 10 : c->Width;
            if (Has(soFieldMask)) {
                v.Width = w0;
            } else if (v.IsBinary) {
                // Base64 text of the longest value.
                v.Width = int(std::min<qint64>(4 * ((qint64(e.Utf8Bytes) + 2) / 3), INT_MAX));
            } else {
                // A UTF-8 file needs the byte length, where one character can take several bytes;
                // the other character sets use one byte per character.
                const int measured = utf8 ? e.Utf8Bytes : e.Chars;
                const TFieldType ft = fld ? fld->DeclaredType() : ftUnknown;
                // Memo fields and text fields declared without a size have no usable width, so the
                // measured one stands alone. Otherwise a field gets the larger of declared and
                // measured width, and a column without a field object keeps its own width.
                const bool unknownWidth =
                    fld && (v.Type == ctMEMO || ((ft == ftString || ft == ftFixedChar ||
                                                  ft == ftWideString || ft == ftFixedWideChar) &&
                                                 fld->Size() == 0));
                // A declared width counts characters; the variable holds bytes.
                v.Width = unknownWidth ? measured : fld ? std::max(w0, measured) : w0;
            }
            // The lower limit matters even for a column of empty texts: width 0 in a variable
            // record means a numeric variable.
            v.Width = std::clamp(v.Width, 1, MaxStringWidth);
            if (v.Width <= 255) {
                v.Segments = {v.Width};
            } else {
                // A text over 255 bytes is split into segments, each counted as 252 bytes though
                // all but the last are declared with 255. Width 300 gives (300 + 251) / 252 = 2
                // segments of 255 and 300 - 252 = 48 bytes. The segments together hold at least
                // the full width.
                const int n = (v.Width + 251) / 252;
                v.Segments.assign(size_t(n), 255);
                v.Segments.back() = v.Width - 252 * (n - 1);
            }
            v.Slots = 0;
            // Each segment starts on a new slot and is rounded up to whole slots: widths 255 and
            // 48 take 32 + 6 = 38 slots.
            for (int w : v.Segments) v.Slots += (w + 7) / 8;
        }
        // Name: blanks as "_", letters, digits and _ . $ # @ only, a letter
        // first, upper case, 8 characters, unique.
        QByteArray name;
        for (QChar ch : c->FieldName) {
            const char16_t u = ch.unicode();
            char b = '_';
            if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '.' ||
                u == '$' || u == '#' || u == '@')
                b = char(u);
            else if (u >= 'a' && u <= 'z')
                b = char(u - 32);
            name += b;
        }
        // Done before the cut to 8 characters, so the prefix counts towards the length: "2nd
        // total" becomes V2ND_TOT.
        if (name.isEmpty() || !(name[0] >= 'A' && name[0] <= 'Z')) name.prepend('V');
        name.truncate(8);
        // A final period would be read as the end of a command in SPSS syntax.
        if (name.endsWith('.')) name[name.size() - 1] = '_';
        // The longest reserved word has four letters, so the added character can't push the name
        // over 8.
        if (IsReservedName(name)) name += '_';
        v.Names.push_back(UniqueName(name));
        // The segments of a long text take names of their own.
        for (size_t k = 1; k < v.Segments.size(); ++k) {
            FVars.push_back(v); // seen by NameTaken
            // Five characters of the first name, "_" and the segment number: COMMENTS is continued
            // by COMME_1. From segment 100 on the cut to 8 characters drops a digit, and
            // UniqueName has to find a free name.
            QByteArray seg = v.Names[0].left(5) + '_' + QByteArray::number(qint64(k));
            seg.truncate(8);
            const QByteArray unique = UniqueName(seg);
            FVars.pop_back();
            v.Names.push_back(unique);
        }
        const QString label = CaptionUsingFieldName(c);
        EncodeText(label, bytes);
        size_t n = std::min<size_t>(bytes.size(), 255);
        // If the cut falls inside a UTF-8 character, n moves back to its lead byte, so that the
        // whole character is dropped and not half of it kept.
        if (utf8)
            while (n > 0 && n < bytes.size() && (uchar(bytes[n]) & 0xC0) == 0x80) --n;
        v.Label = QByteArray(bytes.data(), qsizetype(n));
        FCaseSize += v.Slots;
        FVars.push_back(std::move(v));
    }
}

// Appends the low byte first, whatever the byte order of the machine.
void TQVExportToSPSS::Put32(std::vector<char>& b, qint32 v) {
    const quint32 u = quint32(v);
    for (int i = 0; i < 4; ++i) b.push_back(char((u >> (8 * i)) & 0xFF));
}

void TQVExportToSPSS::InternalFileCreate(const QString& AFileName) {
    FDictWritten = false;
    FCasesWritten = 0;
    // A case left open by an earlier run must not take cells before the new dictionary exists.
    // FOpen is set only after the base call has returned, and InternalFileClose checks it before
    // it goes back to the header.
    FInCase = false;
    ClearCluster();
    TQVExportToCellFile::InternalFileCreate(AFileName);
    FOpen = true;
}

void TQVExportToSPSS::WriteDimensions(int intRowCount, int intColCount) {
    TQVExportToCellFile::WriteDimensions(intRowCount, intColCount);
    BuildVariables();
    // A negative row count is written as 0. InternalFileClose compares this number with the cases
    // really written.
    FAnnounced = std::max(intRowCount, 0);
    if (!OutputStream) return;
    std::vector<char> h;
    // The header is exactly 176 bytes: 4 for the signature, 60 for the product, five 4-byte
    // integers, 8 for the bias, 9 for the date, 8 for the time, 64 for the file label and 3 of
    // padding.
    h.reserve(176);
    h.insert(h.end(), {'$', 'F', 'L', '2'});
    std::vector<char> prod;
    EncodeText(QStringLiteral("@(#) SPSS DATA FILE QVExport ") + QLatin1String(MakerAddress) +
                   u' ' + KeyGenerator,
               prod);
    // Cuts or pads the product text to its fixed length; otherwise the fields after it, including
    // the case count at offset 80, would move.
    prod.resize(60, ' ');
    h.insert(h.end(), prod.begin(), prod.end());
    Put32(h, 2);
    // Case size in 8-byte slots, not in variables. The next two values mark the cases as
    // compressed and state that there is no weighting variable.
    Put32(h, FCaseSize);
    Put32(h, 1);
    Put32(h, 0);
    Put32(h, FAnnounced);
    // Compressed small integers are stored as value plus this bias. Command codes elsewhere add
    // the same 100, so the two must change together.
    const double bias = 100.0;
    const char* bp = reinterpret_cast<const char*>(&bias);
    h.insert(h.end(), bp, bp + 8);
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray date = CreationDate(now.date());
    h.insert(h.end(), date.begin(), date.end());
    const QByteArray time = now.time().toString(QStringLiteral("hh:mm:ss")).toLatin1();
    h.insert(h.end(), time.begin(), time.end());
    h.insert(h.end(), 64, ' ');
    h.insert(h.end(), 3, 0);
    // Taken before the header is put out, and including bytes still waiting in the writer, so that
    // it is the true start of the header when InternalFileClose seeks back.
    FStartPos = OutputStream->pos() + qint64(Out().Pending());
    Out().Put(h.data(), h.size());
}

// Builds the dictionary in memory and puts it out in one go: variable records in the order of
// FVars, labels of the Boolean values, information records, then the end record. The order of
// variables and slots must be the one in which WriteData sends the cells.
void TQVExportToSPSS::WriteDictionary() {
    std::vector<char> d;
    // Packs a print format into one integer: type, width and decimals, a byte each. F8.2 is 5 <<
    // 16 | 8 << 8 | 2 = 329730.
    auto fmt = [](int type, int w, int dec) { return qint32(type << 16 | w << 8 | dec); };
    std::vector<qint32> booleans; // dictionary indexes of Boolean variables, from 1
    qint32 dictIndex = 1;
    QByteArray longStrings; // very long string record: NAME=width pairs
    for (const TVar& v : FVars) {
        qint32 f;
        switch (v.Type) {
        case ctInteger:
            f = fmt(fmtF, 11, 0);
            break;
        case ctDouble:
        case ctCurrency:
            f = fmt(fmtF, 8, 2);
            break;
        case ctDateTime:
            f = fmt(fmtDATETIME, 20, 0);
            break;
        case ctDate:
            f = fmt(fmtDATE, 11, 0);
            break;
        case ctTime:
            f = fmt(fmtTIME, 8, 0);
            break;
        case ctBoolean:
            f = fmt(fmtF, 1, 0);
            break;
        default:
            f = fmt(fmtF, 8, 2);
        }
        if (v.IsBoolean) booleans.push_back(dictIndex);
        const size_t parts = v.IsString ? v.Segments.size() : 1;
        for (size_t s = 0; s < parts; ++s) {
            // Zero marks a numeric variable; for text it is the width in bytes of this segment.
            const int w = v.IsString ? v.Segments[s] : 0;
            if (v.IsString) f = fmt(fmtA, w, 0);
            const bool label = s == 0 && !v.Label.isEmpty();
            Put32(d, 2);
            Put32(d, w);
            Put32(d, label ? 1 : 0);
            Put32(d, 0);
            Put32(d, f);
            Put32(d, f);
            QByteArray name = v.Names[s];
            // BuildVariables keeps names within 8 characters, so the padding count can't be
            // negative.
            name.append(8 - name.size(), ' ');
            d.insert(d.end(), name.begin(), name.end());
            if (label) {
                Put32(d, qint32(v.Label.size()));
                d.insert(d.end(), v.Label.begin(), v.Label.end());
                // The label's length is stored without the padding, but the next record starts on
                // a multiple of 4: a label of 10 bytes is followed by 2 blanks.
                d.insert(d.end(), size_t((4 - v.Label.size() % 4) % 4), ' ');
            }
            const int nSlots = v.IsString ? (w + 7) / 8 : 1;
            // A text wider than 8 bytes needs one continuation record, with width -1, for every
            // further slot.
            for (int k = 1; k < nSlots; ++k) {
                Put32(d, 2);
                Put32(d, -1);
                Put32(d, 0);
                Put32(d, 0);
                Put32(d, 0x00011D01);
                Put32(d, 0x00011D01);
                d.insert(d.end(), 8, ' ');
            }
            // Dictionary indexes count slots, not variables: after a text of 20 bytes at index 1,
            // which takes 3 slots, the next variable has index 4.
            dictIndex += nSlots;
        }
        // Tells the reader that the segments form one variable and gives its whole width, such as
        // COMMENTS=00300. Without it they would show up as separate texts.
        if (v.IsString && v.Segments.size() > 1) {
            char width[8];
            std::snprintf(width, sizeof width, "%05d", v.Width);
            longStrings += v.Names[0] + '=' + QByteArray(width, 5) + QByteArray("\0\t", 2);
        }
    }
    if (!booleans.empty()) {
        // Value labels: 0 and 1 with the texts of false and true.
        Put32(d, 3);
        Put32(d, 2);
        for (int k = 0; k < 2; ++k) {
            QString text = k ? DataFormats.BooleanTrue : DataFormats.BooleanFalse;
            if (text.isEmpty()) text = k ? QStringLiteral("true") : QStringLiteral("false");
            std::vector<char> t;
            EncodeText(text, t);
            size_t n = std::min<size_t>(t.size(), 120);
            if (CharacterSet == csUTF8 || CharacterSet == csUnicode)
                while (n > 0 && n < t.size() && (uchar(t[n]) & 0xC0) == 0x80) --n;
            const double value = k;
            const char* vp = reinterpret_cast<const char*>(&value);
            d.insert(d.end(), vp, vp + 8);
            d.push_back(char(n));
            d.insert(d.end(), t.begin(), t.begin() + qsizetype(n));
            // The length byte and the text together fill a multiple of 8: "false" takes 1 + 5
            // bytes and gets 2 blanks, while a text of 7 bytes gets none.
            d.insert(d.end(), size_t((8 - (n + 1) % 8) % 8), ' ');
        }
        // Applies the two labels just written to all Boolean variables at once, by dictionary
        // index. This record has to follow its value label record directly.
        Put32(d, 4);
        Put32(d, qint32(booleans.size()));
        for (qint32 i : booleans) Put32(d, i);
    }
    // Machine integer information, with the real character code.
    qint32 code = 65001;
    QByteArray encName = "UTF-8";
    switch (CharacterSet) {
    case csANSI_WINDOWS:
        code = 1252, encName = "windows-1252";
        break;
    case csASCII_MSDOS:
        code = 437, encName = "IBM437";
        break;
    case csEBCDIC:
        // Without a name the encoding record further down is left out, and only the numeric code
        // describes the characters.
        code = 1, encName.clear();
        break;
    default:
        break;
    }
    // Record type, subtype, element size and element count, followed by the eight integers
    // announced; the character code is the last.
    for (qint32 x : {7, 3, 4, 8, 7, 5, 0, 720, 1, 1, 2, code}) Put32(d, x);
    // Machine floating-point information: system-missing, highest, lowest.
    for (qint32 x : {7, 4, 8, 3}) Put32(d, x);
    // The lowest value is one step above system-missing, so that a range starting at the lowest
    // value doesn't take in missing ones.
    for (double x : {-DBL_MAX, DBL_MAX, std::nextafter(-DBL_MAX, 0.0)}) {
        const char* p = reinterpret_cast<const char*>(&x);
        d.insert(d.end(), p, p + 8);
    }
    if (!longStrings.isEmpty()) {
        for (qint32 x : {7, 14, 1, qint32(longStrings.size())}) Put32(d, x);
        d.insert(d.end(), longStrings.begin(), longStrings.end());
    }
    if (!encName.isEmpty()) {
        for (qint32 x : {7, 20, 1, qint32(encName.size())}) Put32(d, x);
        d.insert(d.end(), encName.begin(), encName.end());
    }
    // Ends the dictionary; the compressed cases begin right after the filler integer.
    Put32(d, 999);
    Put32(d, 0);
    Out().Put(d.data(), d.size());
}

void TQVExportToSPSS::WriteDataBegin() {
    TQVExportToCellFile::WriteDataBegin();
    // Nested data levels also pass through here, but the file has one dictionary, written at the
    // outermost level.
    if (FDictWritten || !OutputStream || Statistic.CurrentDataLevel != 0) return;
    WriteDictionary();
    FDictWritten = true;
    ClearCluster();
}

// A cluster is 8 command codes followed by the data of those codes that carry some. Data therefore
// starts at position 8, while the codes fill up from 0.
void TQVExportToSPSS::ClearCluster() {
    std::memset(CaseCluster, ' ', sizeof CaseCluster);
    CurrentPosInOctet = 0;
    CurrentPosInCluster = 8;
}

void TQVExportToSPSS::FlushCluster() {
    // Only the used part goes out: eight codes of which three carry data make 8 + 3 * 8 = 32
    // bytes.
    Out().Put(reinterpret_cast<const char*>(CaseCluster), CurrentPosInCluster);
    ClearCluster();
}

// Adds one slot to the case. Codes 1 to 251 stand for a small integer plus 100, 253 for the 8
// bytes given in data, 254 for eight blanks. The reader matches data to codes by order alone, so
// 253 must come with data and the other codes without.
void TQVExportToSPSS::Command(unsigned char c, const char* data) {
    CaseCluster[CurrentPosInOctet++] = c;
    if (data) {
        std::memcpy(CaseCluster + CurrentPosInCluster, data, 8);
        CurrentPosInCluster += 8;
    }
    if (CurrentPosInOctet == 8) FlushCluster();
}

void TQVExportToSPSS::PutNumber(double v) {
    char b[8];
    std::memcpy(b, &v, 8);
    Command(253, b);
}

void TQVExportToSPSS::PutMissing(const TVar& v) {
    if (!v.IsString) return PutSysmis();
    // A text variable has no system-missing value; blanks in every slot keep the case at its full
    // size.
    for (int k = 0; k < v.Slots; ++k) Command(254);
}

// A text of n bytes in the nSlots of its variable: cut to its width, each
// segment padded with blanks.
void TQVExportToSPSS::PutText(const TVar& v, const char* p, size_t n) {
    // Here n exceeds the width, so p[cut] is still inside the text. In UTF-8 the cut moves back to
    // the start of a character, and the freed bytes are padded with blanks.
    if (n > size_t(v.Width)) {
        size_t cut = size_t(v.Width);
        if (CharacterSet == csUTF8 || CharacterSet == csUnicode)
            while (cut > 0 && (uchar(p[cut]) & 0xC0) == 0x80) --cut;
        n = cut;
        ++Statistic.TruncatedValues;
    }
    char slot[8];
    size_t at = 0; // bytes of the text placed so far
    for (int w : v.Segments) {
        // A segment holds up to 255 bytes of the text.
        const size_t used = std::min<size_t>(size_t(w), 255);
        // Segments take the text in runs of up to 255 bytes, not 252: of 300 bytes the first
        // segment holds 0 to 254 and the second the remaining 45.
        const size_t from = at, to = at + used;
        at = to;
        const int nSlots = (w + 7) / 8;
        for (int k = 0; k < nSlots; ++k) {
            const size_t a = from + size_t(k) * 8;
            std::memset(slot, ' ', 8);
            // Stops at the end of the segment as well as of the text. A segment of 255 bytes has
            // 32 slots or 256 bytes, so its last slot takes 7 bytes and a blank, and byte 255
            // opens the next segment.
            if (a < n && a < to) std::memcpy(slot, p + a, std::min({size_t(8), n - a, to - a}));
            bool blank = true;
            for (int j = 0; j < 8 && blank; ++j) blank = slot[j] == ' ';
            if (blank)
                Command(254);
            else
                Command(253, slot);
        }
    }
}

// Codes 100 and 101 are the compressed 0 and 1 that the value labels describe. A real Boolean
// value decides first; otherwise the text is compared with the configured texts, true/false and
// 1/0, and anything else becomes system-missing.
void TQVExportToSPSS::PutBoolean(const QVariant* cv, QStringView text) {
    if (cv && cv->typeId() == QMetaType::Bool) return Command(cv->toBool() ? 101 : 100);
    const QStringView t = text.trimmed();
    if (t.isEmpty()) return PutSysmis();
    if (t == DataFormats.BooleanTrue || t.compare(u"true", Qt::CaseInsensitive) == 0 || t == u"1")
        return Command(101);
    if (t == DataFormats.BooleanFalse || t.compare(u"false", Qt::CaseInsensitive) == 0 || t == u"0")
        return Command(100);
    PutSysmis();
}

void TQVExportToSPSS::WriteRowStart() {
    TQVExportToCellFile::WriteRowStart();
    // Returns before FInCase and FNextVar are touched, so that rows of a nested level don't
    // disturb the case open at the outer one.
    if (Statistic.CurrentDataLevel != 0) return;
    FInCase = FDictWritten && OutputStream && !InHeaderOrFooter();
    FNextVar = 0;
}

void TQVExportToSPSS::WriteRowEnd() {
    if (FInCase && Statistic.CurrentDataLevel == 0) {
        // A case always holds every variable.
        for (; FNextVar < FVars.size(); ++FNextVar) PutMissing(FVars[FNextVar]);
        ++FCasesWritten;
        FInCase = false;
    }
    TQVExportToCellFile::WriteRowEnd();
}

void TQVExportToSPSS::WriteData(TQVXCell& Cell) {
    // Comes first because the column, field, value and text read below are taken from the prepared
    // cell.
    PrepareCell(Cell);
    const int ACol = Cell.Col;
    TField* fld = Cell.Field;
    // The slots of a variable are already in the stream once FNextVar has passed it, so a cell
    // that comes late or twice is ignored, as is one without a variable.
    if (!FInCase || Statistic.CurrentDataLevel != 0 || ACol < 0 || size_t(ACol) >= FVars.size() ||
        size_t(ACol) < FNextVar)
        return;
    for (; FNextVar < size_t(ACol); ++FNextVar) PutMissing(FVars[FNextVar]);
    ++FNextVar;
    const TVar& v = FVars[size_t(ACol)];
    const QVariant* cv = Cell.Value;
    // The text was left out to save time; it is made only if the variable needs it or the value
    // can't be written directly.
    if (Cell.TextSkipped && cv) {
        if (!v.IsString && PutTypedValue(v, *cv)) return;
        Cell.MakeText();
    }
    const QString& AString = Cell.Text;
    if (v.IsBinary) {
        // BLOB and picture bytes as Base64 text.
        if (fld && fld->IsNull()) return PutMissing(v);
        QByteArray raw;
        if (cv && cv->typeId() == QMetaType::QByteArray)
            raw = cv->toByteArray();
        else if (fld)
            raw = fld->AsBytes();
        else {
            raw.resize(AString.size());
            for (qsizetype i = 0; i < AString.size(); ++i)
                raw[i] = char(AString[i].unicode() & 0xFF);
        }
        // The width of the variable was worked out for this encoded form, 4 characters for every 3
        // bytes begun: 10 bytes give 16.
        const QByteArray b64 = Encode64(raw);
        return PutText(v, b64.constData(), size_t(b64.size()));
    }
    if (v.IsString) {
        EncodeText(AString, FBytes);
        return PutText(v, FBytes.data(), FBytes.size());
    }
    if (v.IsBoolean) return PutBoolean(cv, AString);
    const QStringView t = QStringView(AString).trimmed();
    // Tested before the typed value, so a cell whose text is empty is written as missing even if
    // it still has a value.
    if (t.isEmpty()) return PutMissing(v);
    if (cv && PutTypedValue(v, *cv)) return;
    switch (v.Type) {
    case ctInteger: {
        // Plain decimal integers (the usual text) without the float parser.
        qint64 iv = 0;
        // At most 15 digits, which neither overflow the 64-bit sum nor lose precision when
        // converted to double. A lone "-" is not plain and goes to the float parser.
        bool plain = t.size() > 0 && t.size() < 16;
        for (qsizetype k = 0; k < t.size() && plain; ++k) {
            const char16_t ch = t[k].unicode();
            if (ch >= u'0' && ch <= u'9')
                iv = iv * 10 + (ch - u'0');
            else
                plain = k == 0 && ch == u'-' && t.size() > 1;
        }
        if (plain) {
            if (t[0] == u'-') iv = -iv;
            // Integers from -99 to 151 fit in the code byte alone: -5 becomes 95 and 151 becomes
            // 251. Any other needs code 253 and 8 bytes of data.
            if (iv >= -99 && iv <= 151) return Command((unsigned char)(iv + 100));
            return PutNumber(double(iv));
        }
        double d = 0;
        if (!TryStrToFloat(AString, d) || !std::isfinite(d)) return PutLostValue();
        if (d >= -99 && d <= 151 && d == std::floor(d))
            return Command((unsigned char)(int(d) + 100));
        return PutNumber(d);
    }
    case ctDouble:
    case ctCurrency: {
        double d = 0;
        if (!TryStrToFloat(AString, d) || !std::isfinite(d)) return PutLostValue();
        return PutNumber(d);
    }
    case ctDateTime:
    case ctDate:
    case ctTime: {
        QDate D;
        QTime T;
        bool hd = false, ht = false;
        double secs = 0;
        // A time variable needs a time in the text, the date types need a date. A date and time
        // variable accepts a date alone and then means midnight.
        if (!TryTextToDateTime(t, D, T, hd, ht) || (v.Type == ctTime ? !ht : !hd))
            return PutLostValue();
        if (v.Type == ctTime) {
            // TIME holds the seconds of a duration: the time of day.
            secs = T.msecsSinceStartOfDay() / 1000.0;
        } else {
            // Whole days first, then the time of day: 1582-10-15 06:00 is 86400 + 21600 = 108000
            // seconds.
            secs = double(GregorianStart.daysTo(D)) * 86400.0;
            if (v.Type == ctDateTime && ht) secs += T.msecsSinceStartOfDay() / 1000.0;
        }
        return PutNumber(secs);
    }
    case ctBlank:
        return PutSysmis();
    default:
        return PutSysmis();
    }
}

// The source value of a cell whose text it gave, written without parsing the
// text back; false where the text has to be parsed.
bool TQVExportToSPSS::PutTypedValue(const TVar& v, const QVariant& cv) {
    // Every path that returns false does so before anything is written, so the caller can still
    // fill the slot from the text without doubling it.
    const int id = cv.typeId();
    const bool whole = id == QMetaType::Int || id == QMetaType::LongLong;
    switch (v.Type) {
    case ctInteger:
        if (whole) {
            const qint64 iv = id == QMetaType::Int ? cv.value<int>() : cv.value<qlonglong>();
            if (iv >= -99 && iv <= 151)
                Command((unsigned char)(iv + 100));
            else
                PutNumber(double(iv));
            return true;
        }
        // A fractional value in an integer column is left to the text, as are integer types other
        // than the two tested above.
        return false;
    case ctDouble:
    case ctCurrency:
        if (whole) {
            PutNumber(double(id == QMetaType::Int ? cv.value<int>() : cv.value<qlonglong>()));
            return true;
        }
        if (id == QMetaType::Double && std::isfinite(cv.value<double>())) {
            PutNumber(cv.value<double>());
            return true;
        }
        return false;
    case ctDate:
    case ctDateTime:
    case ctTime: {
        QDate D;
        QTime T;
        // D and T stay invalid where the value has no such part. A pure date thus fails for a time
        // variable and a pure time for a date variable, while a pure date in a date and time
        // variable counts as midnight.
        if (id == QMetaType::QDate) {
            D = cv.value<QDate>();
        } else if (id == QMetaType::QDateTime) {
            const QDateTime dt = cv.value<QDateTime>();
            D = dt.date();
            T = dt.time();
        } else if (id == QMetaType::QTime) {
            T = cv.value<QTime>();
        } else {
            return false;
        }
        // TIME holds the seconds of a duration: the time of day.
        if (v.Type == ctTime) {
            if (!T.isValid()) return false;
            PutNumber(T.msecsSinceStartOfDay() / 1000.0);
            return true;
        }
        if (!D.isValid()) return false;
        double secs = double(GregorianStart.daysTo(D)) * 86400.0;
        if (v.Type == ctDateTime && T.isValid()) secs += T.msecsSinceStartOfDay() / 1000.0;
        PutNumber(secs);
        return true;
    }
    default:
        return false;
    }
}

void TQVExportToSPSS::WriteFileEnd() {
    if (OutputStream && FDictWritten) {
        if (CurrentPosInOctet > 0) {
            // Unused codes become 0, which readers skip; the blanks left by ClearCluster would be
            // taken as the code of a number.
            for (unsigned k = CurrentPosInOctet; k < 8; ++k) CaseCluster[k] = 0;
            FlushCluster();
        }
        // Code 252 ends the data, in a cluster of its own, and is written even if there were no
        // cases.
        static const char end[8] = {char(252), 0, 0, 0, 0, 0, 0, 0};
        Out().Put(end, 8);
    }
    TQVExportToCellFile::WriteFileEnd();
}

void TQVExportToSPSS::InternalFileClose() {
    // A sequential device can't go back, so there the announced count stays in the header.
    if (FOpen && !RunFailed() && OutputStream && FDictWritten && !OutputStream->isSequential() &&
        FCasesWritten != FAnnounced) {
        // Cases skipped by events or a cancelled run: the header tells the truth.
        FlushOutput();
        // Read after the flush, when the position is the real end of the data; the stream is put
        // back here for whatever the base class still does on closing.
        const qint64 end = OutputStream->pos();
        char b[4];
        const quint32 u = quint32(FCasesWritten);
        for (int i = 0; i < 4; ++i) b[i] = char((u >> (8 * i)) & 0xFF);
        // The case count lies after the signature, the product text and four integers: 4 + 60 + 4
        // * 4 = 80.
        OutputStream->seek(FStartPos + 80);
        OutputStream->write(b, 4);
        OutputStream->seek(end);
    }
    FOpen = false;
    TQVExportToCellFile::InternalFileClose();
}

} // namespace QVX
