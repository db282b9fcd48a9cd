/*
 * Turns the exported columns into the fixed-width fields of a dBASE or FoxPro table and writes
 * each data row as one record, with long texts and binary data in a memo file beside it. Opening
 * the file fixes the field layout first, then either checks an existing table for appending or
 * leaves the table header to the start of the data. Cells are placed by byte offset into one
 * shared record buffer that is blanked at each row start and sent at each row end. Closing goes
 * back to the header to store the date and the final record count, then hands the memo file to the
 * base class, which commits both files together.
 */
#include <QVExport/writers/QVX2DBF.h>

#include <QVExport/core/QVXMIME.h>
#include <QVExport/platform/SysUtils.h>
#include <QVExport/writers/sheet/QVXCellText.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace QVX {

namespace {

// Stores the low 16 bits low byte first whatever the byte order of the machine: 0x0121 becomes 21
// 01. Higher bits are dropped, so callers must keep the value within 65535.
void PutLE16(char* p, quint32 v) {
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
}
void PutLE32(char* p, quint32 v) {
    for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}
// High byte first, as the numbers of FPT memo files are stored: 512 becomes 00 00 02 00. The other
// memo forms and the table itself use the little-endian helpers.
void PutBE32(char* p, quint32 v) {
    for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * (3 - i))) & 0xFF);
}
void PutBE16(char* p, quint32 v) {
    p[0] = char((v >> 8) & 0xFF);
    p[1] = char(v & 0xFF);
}
quint32 LE16(const uchar* p) {
    return quint32(p[0]) | quint32(p[1]) << 8;
}
// Each byte is widened to an unsigned 32-bit value before shifting, so a top byte of 0x80 or more
// does not run into a sign bit.
quint32 LE32(const uchar* p) {
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint32 BE32(const uchar* p) {
    return quint32(p[3]) | quint32(p[2]) << 8 | quint32(p[1]) << 16 | quint32(p[0]) << 24;
}
quint32 BE16(const uchar* p) {
    return quint32(p[1]) | quint32(p[0]) << 8;
}

// Holds each byte that VersionByte can return. A version byte added there must be added here too,
// or tables written with it are refused when they are appended to.
bool IsKnownVersion(quint8 v) {
    switch (v) {
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x2F:
    case 0x30:
    case 0x31:
    case 0x42:
    case 0x62:
    case 0x82:
    case 0x83:
    case 0x8A:
    case 0x8B:
    case 0x8C:
    case 0xE5:
    case 0xF5:
    case 0xFA:
    case 0xFB:
        return true;
    default:
        return false;
    }
}

// The counterpart of DescriptorSize for a file being read, where only the version byte is known.
// The two must agree, because CheckAppendTarget compares their results.
bool Is48Form(quint8 v) {
    return v == 0x04 || v == 0x8C;
}

// Folds only the ASCII letters and compares other bytes exactly, so the result depends on neither
// the locale nor the code page of the names.
bool EqualNoCase(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 32);
        if (y >= 'a' && y <= 'z') y = char(y - 32);
        if (x != y) return false;
    }
    return true;
}

} // namespace

// Parses and checks a table header. The data must start at the first byte of the table and reach
// to the end of the header, while fileSize is the size of the whole file and serves to check that
// the declared records are there. Any mismatch throws EReadError with a bare reason, to which
// CheckAppendTarget adds the file name.
TDBFHeaderInfo ReadDBFHeader(QByteArrayView data, qint64 fileSize) {
    TDBFHeaderInfo h;
    const uchar* d = reinterpret_cast<const uchar*>(data.data());
    const qsizetype n = data.size();
    auto fail = [](const QString& why) { throw EReadError(why); };
    if (n < 32 || fileSize < 32) fail(QStringLiteral("the file is too short for a table header"));
    h.Version = d[0];
    if (!IsKnownVersion(h.Version))
        fail(QStringLiteral("the file is not a DBF table (version byte 0x%1)")
                 .arg(h.Version, 2, 16, QLatin1Char('0')));
    // Bytes 2 and 3 are the month and day of the last update. Only their upper bounds are tested,
    // so a date of zeros passes.
    if (d[2] > 12 || d[3] > 31) fail(QStringLiteral("the file is not a DBF table (bad date)"));
    h.RecordCount = LE32(d + 4);
    h.HeaderSize = int(LE16(d + 8));
    h.RecordSize = int(LE16(d + 10));
    h.DescriptorSize = Is48Form(h.Version) ? 48 : 32;
    // The 48-byte form has 36 more bytes between the common 32-byte part and the first descriptor,
    // hence 68. WriteTableHeader lays the header out the same way.
    const int start = h.DescriptorSize == 48 ? 68 : 32;
    // The smallest header has the terminator byte right after the fixed part, and the smallest
    // record is the deletion flag alone.
    if (h.HeaderSize < start + 1 || h.RecordSize < 1)
        fail(QStringLiteral("the table header declares impossible sizes"));
    if (fileSize < h.HeaderSize) fail(QStringLiteral("the file is truncated inside its header"));
    if (n < h.HeaderSize) fail(QStringLiteral("the table header is incomplete"));
    const int nameLen = h.DescriptorSize == 48 ? 32 : 11;
    const int typeAt = h.DescriptorSize == 48 ? 32 : 11;
    const int lenAt = h.DescriptorSize == 48 ? 33 : 16;
    // The sum starts at 1 for the deletion flag that leads every record: fields of 10 and 8 bytes
    // give a record size of 19.
    int pos = start, sum = 1;
    bool terminated = false;
    // The terminator ends the list, not the header size: FoxPro headers carry further bytes behind
    // it, which must not be read as descriptors.
    while (pos < h.HeaderSize) {
        if (d[pos] == 0x0D) {
            terminated = true;
            break;
        }
        // Checked before the descriptor is touched, so the reads below stay inside the header,
        // which is known to be in memory.
        if (pos + h.DescriptorSize > h.HeaderSize)
            fail(QStringLiteral("the field descriptors overrun the header"));
        TDBFFieldInfo f;
        int k = 0;
        while (k < nameLen && d[pos + k] != 0) ++k;
        f.Name = QByteArray(reinterpret_cast<const char*>(d + pos), k);
        f.Type = char(d[pos + typeAt]);
        f.Length = d[pos + lenAt];
        f.Decimals = d[pos + lenAt + 1];
        if (f.Name.isEmpty() || f.Type < 'A' || f.Type > 'Z' || f.Length == 0)
            fail(QStringLiteral("field descriptor %1 is not valid").arg(h.Fields.size() + 1));
        sum += f.Length;
        h.Fields.push_back(std::move(f));
        pos += h.DescriptorSize;
    }
    if (!terminated) fail(QStringLiteral("the field descriptors have no terminator"));
    if (h.Fields.empty()) fail(QStringLiteral("the table has no fields"));
    if (sum != h.RecordSize)
        fail(QStringLiteral("the record size %1 does not match the fields (%2)")
                 .arg(h.RecordSize)
                 .arg(sum));
    // Computed in 64 bits, because a 32-bit record count times the record size can pass the range
    // of int. A file longer than DataEnd is accepted, since an end mark may follow the last
    // record.
    h.DataEnd = qint64(h.HeaderSize) + qint64(h.RecordCount) * h.RecordSize;
    if (fileSize < h.DataEnd)
        fail(QStringLiteral(
            "the file is truncated: it holds fewer records than its header declares"));
    return h;
}

// ---------------------------------------------------------------------------

TQVExportToDBF::TQVExportToDBF(QObject* AOwner) : TQVExportToCellFile(AOwner) {
    SetTableType(teDBase);
}

// The memo file is still held here only if the run ended without a normal close. FinishMemo(false)
// drops it without writing anything, so nothing is thrown from the destructor.
TQVExportToDBF::~TQVExportToDBF() {
    if (FMemo) FinishMemo(false);
}

// The table is indexed by the numeric value of the enumeration, so its order must follow the order
// of TDBFVersion; values out of range are clamped to the nearest end. Some versions share a byte
// (0x03 and 0x04 appear twice), so the byte alone does not give the version back.
quint8 TQVExportToDBF::VersionByte(TDBFVersion v) {
    static const quint8 bytes[] = {0x03, 0x83, 0x2F, 0x8A, 0x05, 0xF5, 0x03, 0x8B, 0x30, 0x04,
                                   0x04, 0x8C, 0x02, 0xFB, 0x31, 0xE5, 0x42, 0x62, 0x82, 0xFA};
    return bytes[std::clamp(int(v), 0, int(std::size(bytes)) - 1)];
}

bool TQVExportToDBF::IsVFP() const {
    return DBFVersion == VFP3 || DBFVersion == VFP3AutoIncrement || DBFVersion == VFP3Binary;
}

int TQVExportToDBF::DescriptorSize() const {
    return (DBFVersion == dBase5 || DBFVersion == dBase7 || DBFVersion == dBase7Memo) ? 48 : 32;
}

// Replaces the last suffix of the table name, or appends the extension where there is none: with
// the FPT form, orders.dbf gives orders.fpt and a.b.dbf gives a.b.fpt. The test for the FPT form
// must stay the same as the one for FFPTForm in BuildFields, or the extension and the layout of
// the memo file would disagree.
QString TQVExportToDBF::MemoFileName(const QString& TableFileName) const {
    const bool fpt = DBFMemoType == dmFPT || DBFVersion == FoxPro || DBFVersion == FoxProMemo ||
                     DBFVersion == FoxPro2 || IsVFP();
    const QString ext = fpt                    ? QStringLiteral(".fpt")
                        : DBFMemoType == dmSMT ? QStringLiteral(".smt")
                                               : QStringLiteral(".dbt");
    const QFileInfo fi(TableFileName);
    const QString base = fi.completeSuffix().isEmpty()
                             ? TableFileName
                             : TableFileName.left(TableFileName.size() - fi.suffix().size() - 1);
    return base + ext;
}

// The DBF settings are taken over only from another DBF writer; from other writers just the common
// ones come across. AddTitle stays off because a table has no place for a title.
void TQVExportToDBF::Assign(const TQVExportBaseComponent& Source) {
    TQVExportBaseComponent::Assign(Source);
    if (auto* s = qobject_cast<const TQVExportToDBF*>(&Source)) {
        DBFVersion = s->DBFVersion;
        DBFMemoType = s->DBFMemoType;
        LanguageID = s->LanguageID;
        BLOBEncoding = s->BLOBEncoding;
        AddTitle = false;
    }
}

// Runs after the base has prepared the run, and removes header lines, footer lines and the title,
// since a table holds nothing but records.
void TQVExportToDBF::InternalBeforeProcess() {
    TQVExportToCellFile::InternalBeforeProcess();
    Header.clear();
    Footer.clear();
    AddTitle = false;
}

// Replaces out with the bytes of s in the character set of the table. UTF-8 takes one to four
// bytes per character; the other sets take one byte each, so there a byte count is also a
// character count.
void TQVExportToDBF::EncodeText(QStringView s, std::vector<char>& out) const {
    out.clear();
    if (s.isEmpty()) return;
    // Declared outside the branch because s is pointed at it below and is read until the end of
    // the method.
    QString conv;
    if (CharacterSet == csASCII_MSDOS || CharacterSet == csEBCDIC) {
        conv =
            CharacterSet == csASCII_MSDOS ? UECode(true, s.toString()) : EBCDICCode(s.toString());
        s = conv;
    }
    const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
    const qsizetype n = s.size();
    if (CharacterSet == csUTF8) {
        // Three bytes per UTF-16 unit is the upper bound: a surrogate pair makes four bytes out of
        // two units.
        out.reserve(size_t(n) * 3);
        for (qsizetype i = 0; i < n; ++i) {
            char32_t c = p[i];
            // A pair is joined into one code point and its second half skipped; a lone half
            // becomes U+FFFD, so the output stays valid UTF-8. The euro sign U+20AC takes the
            // three-byte branch and gives E2 82 AC.
            if (QChar::isHighSurrogate(p[i]) && i + 1 < n && QChar::isLowSurrogate(p[i + 1]))
                c = QChar::surrogateToUcs4(p[i], p[i + 1]), ++i;
            else if (QChar::isSurrogate(p[i]))
                c = 0xFFFD;
            if (c < 0x80) {
                out.push_back(char(c));
            } else if (c < 0x800) {
                out.push_back(char(0xC0 | (c >> 6)));
                out.push_back(char(0x80 | (c & 0x3F)));
            } else if (c < 0x10000) {
                out.push_back(char(0xE0 | (c >> 12)));
                out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
                out.push_back(char(0x80 | (c & 0x3F)));
            } else {
                out.push_back(char(0xF0 | (c >> 18)));
                out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
                out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
                out.push_back(char(0x80 | (c & 0x3F)));
            }
        }
        return;
    }
    out.resize(size_t(n));
    size_t k = 0;
    // The converted text already holds one output byte per character, so its low bytes are copied
    // as they are; a second pass through UnicodeToAnsi would change them.
    const bool raw = !conv.isEmpty();
    for (qsizetype i = 0; i < n; ++i) {
        if (raw) {
            out[k++] = char(p[i] & 0xFF);
            continue;
        }
        // A surrogate pair gives one byte, not two, so k can end below n and the buffer is
        // shortened after the loop.
        if (QChar::isHighSurrogate(p[i]) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) ++i;
        out[k++] = char(UnicodeToAnsi(p[i]));
    }
    out.resize(k);
}

// Measuring is asked for only where BuildFields can use the result: for string fields, and not
// with soFieldMask, under which the column width alone sets the field length.
bool TQVExportToDBF::MeasuresColumns() const {
    if (Has(soFieldMask)) return false;
    for (const auto& c : Columns)
        if (IsExported(c.get()) && c->ColumnKind == ckField && c->DataType == ctString) return true;
    return false;
}

// Makes one entry in FFields per exported column, in column order, so that the Col of a cell
// indexes it directly. The later steps build on each other: memo fields settle the version, the
// version settles the memo form and the width of memo fields, and the widths settle offsets and
// sizes. Column texts must have been measured before, as ColumnExtent is read here.
void TQVExportToDBF::BuildFields() {
    FFields.clear();
    TQVXCustomDataEngine* eng = SourceDataEngine();
    QString caption;
    // Counts the skipped columns as well, because ColumnExtent expects an index into Columns and
    // not into FFields.
    int index = -1;
    for (const auto& cp : Columns) {
        ++index;
        TQVXColumn* c = cp.get();
        if (!IsExported(c)) continue;
        TFieldType ft;
        TField* fld = nullptr;
        // The type comes from the best source at hand: the declared type of the field, then what
        // the engine reports, then the cell type of the column.
        if (c->ColumnKind != ckField) {
            ft = CellType2FieldType(c->DataType);
        } else {
            fld = c->Field ? c->Field : eng ? eng->FindFieldByColumn(c) : nullptr;
            ft = fld   ? fld->DeclaredType()
                 : eng ? eng->DataTypeByColumn(c)
                       : CellType2FieldType(c->DataType);
        }
        TField_ f;
        f.Caption = CaptionUsingFieldName(c);
        // A width of 0 becomes 10, and the cases below take 10 as not set and widen it to suit the
        // type; a column set to exactly 10 is treated alike. The upper limit is 255 because a
        // descriptor stores the length in one byte.
        int w = c->Width;
        if (w == 0) w = 10;
        w = std::clamp(w, 1, 255);
        f.Length = w;
        // A mask can turn any value into arbitrary text, so all columns become character fields,
        // and no memo or date field is made.
        if (Has(soFieldMask)) ft = ftString;
        switch (ft) {
        case ftSmallint:
            // Room for the sign of -32768.
            f.Type = 'N', f.Length = 6;
            break;
        case ftWord:
            f.Type = 'N', f.Length = 5;
            break;
        case ftInteger:
        case ftAutoInc:
            // Eleven characters hold -2147483648. A width other than 10 is kept, and a value too
            // long for it raises an error when it is written.
            f.Type = 'N', f.Length = w == 10 ? 11 : w;
            break;
        case ftLargeint:
            // Room for the whole 64-bit range with its sign.
            f.Type = 'N', f.Length = w == 10 ? 20 : w;
            break;
        case ftFloat:
            if (c->Precision == 0) {
                // Unknown precision: the widest numeric field, each value
                // written with the digits that give back its double.
                f.Type = 'N', f.Length = FloatWidth, f.Decimals = 2, f.FloatText = true;
                break;
            }
            [[fallthrough]];
        case ftCurrency:
        case ftBCD: {
            f.Type = 'N';
            f.Length = (w == 10 && c->ColumnKind == ckField) ? 15 : w;
            int d = c->Precision > 0 ? c->Precision : 2;
            d = std::min(d, 15);
            // Leaves room for the point and one digit before it: a length of 4 with a precision of
            // 6 gets 2 decimals, as in 1.25. Fields shorter than 3 take whole numbers only.
            if (f.Length < 3)
                d = 0;
            else
                d = std::min(d, f.Length - 2);
            f.Decimals = d;
            break;
        }
        case ftBoolean:
            f.Type = 'L', f.Length = 1;
            break;
        case ftDate:
        case ftDateTime:
            f.Type = 'D', f.Length = 8;
            break;
        case ftTime:
            f.Type = 'C', f.Length = 11;
            break;
        case ftVarBytes:
        case ftBlob:
        case ftMemo:
        case ftGraphic:
        case ftFmtMemo:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftCursor:
        case ftWideMemo:
        case ftOraBlob:
        case ftOraClob:
            // Ten characters hold the block number of the memo as decimal text; FoxPro 3 versions
            // change this to four binary bytes further down.
            f.Type = 'M', f.Length = 10;
            break;
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftFixedWideChar:
            f.Type = 'C';
            if (fld && !Has(soFieldMask)) {
                // A declared width counts characters, the field bytes; a text of
                // unknown width takes the longest value's.
                const TQVXTextExtent e = ColumnExtent(index);
                const int measured = CharacterSet == csUTF8 ? e.Utf8Bytes : e.Chars;
                const int len =
                    fld->Size() == 0 ? std::max(measured, 1) : std::max(f.Length, measured);
                // With a column width of 10 and a longest value of 14 bytes the field gets 14. A
                // value above 255 bytes cannot be described in a one-byte length, so the column
                // becomes a memo; columns of unknown size already do so above MaxCharWidth.
                if (len > 255 || (fld->Size() == 0 && len > MaxCharWidth))
                    f.Type = 'M', f.Length = 10;
                else
                    f.Length = len;
            }
            break;
        default:
            f.Type = 'C';
        }
        FFields.push_back(std::move(f));
    }

    // Memo fields raise the version to its memo variant.
    FHasMemo = false;
    for (const auto& f : FFields)
        if (f.Type == 'M') FHasMemo = true;
    // The raised version stays in DBFVersion after the run. Versions not listed keep their byte.
    if (FHasMemo) {
        switch (DBFVersion) {
        case dBase3:
            DBFVersion = dBase3Memo;
            break;
        case dBase3Plus:
            DBFVersion = dBase3PlusMemo;
            break;
        case FoxPro:
            DBFVersion = FoxProMemo;
            break;
        case dBase4:
            DBFVersion = dBase4Memo;
            break;
        case dBase7:
            DBFVersion = dBase7Memo;
            break;
        default:
            break;
        }
    }
    // Must follow the switch above, so that the table header, the memo header and the append check
    // all see the raised version.
    FVersionByte = VersionByte(DBFVersion);
    FFPTForm = DBFMemoType == dmFPT || DBFVersion == FoxPro || DBFVersion == FoxProMemo ||
               DBFVersion == FoxPro2 || IsVFP();
    if (FFPTForm) {
        FBlocks = mbFPT;
    } else {
        switch (DBFVersion) {
        case dBase4:
        case dBase4Memo:
        case dBase5:
        case dBase7:
        case dBase7Memo:
        case dBase4SQL:
        case dBase4SQLSys:
            FBlocks = mbDBase4;
            break;
        default:
            FBlocks = mbDBase3;
        }
    }
    // The size for new memo files. On an append OpenMemoFile replaces it with the size found in
    // the existing file.
    FBlockSize = 512;
    // These versions store the block number as a 32-bit integer. The length has to change before
    // the offsets are summed up below, or later fields would be placed six bytes too far.
    if (IsVFP())
        for (auto& f : FFields)
            if (f.Type == 'M') f.Length = 4, f.BinaryMemo = true;

    // Names: 8-bit, at most 10 bytes, blanks as "_", unique regardless of case.
    std::vector<char> bytes;
    for (size_t i = 0; i < FFields.size(); ++i) {
        TField_& f = FFields[i];
        EncodeText(f.Caption, bytes);
        QByteArray name;
        for (char ch : bytes) {
            if (ch == ' ' || uchar(ch) < 32) ch = '_';
            name += ch;
        }
        // Moves the cut back to the start of a character instead of splitting it: nine letters
        // followed by a two-byte character make 11 bytes, byte 10 is a continuation byte, so the
        // name is cut to 9.
        if (CharacterSet == csUTF8) {
            int cut = std::min<int>(10, int(name.size()));
            while (cut > 0 && cut < name.size() && (uchar(name[cut]) & 0xC0) == 0x80) --cut;
            name.truncate(cut);
        } else {
            name.truncate(10);
        }
        if (name.isEmpty()) name = "FIELD";
        // Counts up the number at the end of the name until no earlier field has it, shortening
        // the stem to stay within 10 bytes. CUSTOMERNAME is first cut to CUSTOMERNA; on a clash it
        // becomes CUSTOMERN1, then CUSTOMERN2. Earlier names are final by now, so comparing with
        // them is enough.
        for (;;) {
            bool clash = false;
            for (size_t k = 0; k < i && !clash; ++k) clash = EqualNoCase(FFields[k].Name, name);
            if (!clash) break;
            int e = int(name.size());
            while (e > 0 && name[e - 1] >= '0' && name[e - 1] <= '9') --e;
            qint64 num = 0;
            const QByteArray digits = name.mid(e);
            if (!digits.isEmpty() && digits.size() < 12) num = digits.toLongLong();
            const QByteArray s = QByteArray::number(num + 1);
            QByteArray stem = name.left(e);
            stem.truncate(std::max<qsizetype>(0, 10 - s.size()));
            name = stem + s;
        }
        f.Name = name;
    }

    // Byte 0 of a record is its deletion flag, where a blank means not deleted. Fields of 6 and 20
    // bytes start at 1 and 7, and the record takes 27 bytes.
    int off = 1;
    for (auto& f : FFields) {
        f.Offset = off;
        off += f.Length;
    }
    FRecordSize = off;
    const int F = DescriptorSize();
    // The 33 bytes are the fixed 32 and the terminator: three 32-byte descriptors give 129. FoxPro
    // 3 versions add 263 bytes after the terminator, and the 48-byte form adds 36 before the first
    // descriptor. ReadDBFHeader and WriteTableHeader rely on the same layout.
    FHeaderSize = F * int(FFields.size()) + 33;
    if (IsVFP()) FHeaderSize += 263;
    if (F == 48) FHeaderSize += 36;
    FRecord.assign(size_t(FRecordSize), ' ');

    // A LanguageID set by the caller wins. Otherwise it follows the character set, and stays 0 for
    // sets without an entry here.
    FLanguage = LanguageID;
    if (FLanguage == 0) {
        if (CharacterSet == csANSI_WINDOWS || CharacterSet == csUnicode)
            FLanguage = 0x03;
        else if (CharacterSet == csASCII_MSDOS)
            FLanguage = 0x01;
        else if (CharacterSet == csUTF8)
            FLanguage = UTF8LanguageID;
    }
}

// The fields are built before the file is opened, since both the append check and the memo file
// depend on them. The append check comes before the memo file, so a table that does not match is
// refused before its memo is touched. FOpen is set only once the base has opened the file; if that
// throws, InternalFileClose leaves everything to the base.
void TQVExportToDBF::InternalFileCreate(const QString& AFileName) {
    FHeaderWritten = false;
    FInRecord = false;
    FRecordsWritten = 0;
    FBaseRecords = 0;
    FHadEofMark = false;
    FTail.clear();
    // Block 0 is the memo header, so 0 is never the number of a memo.
    FNextBlock = 1;
    FTableName = AFileName.isEmpty() ? FileName() : AFileName;
    BuildFields();
    TQVExportToCellFile::InternalFileCreate(AFileName);
    FOpen = true;
    if (IsMergedFile()) CheckAppendTarget(AFileName);
    if (FHasMemo && OutputStream) OpenMemoFile(FTableName);
}

// Compares an existing table with the fields of this export and leaves the stream right behind its
// last record. Records are appended as raw bytes at fixed offsets, so even a difference of one in
// a field length would shift every field after it.
void TQVExportToDBF::CheckAppendTarget(const QString& AFileName) {
    QIODevice* f = OutputStream;
    const qint64 size = f->size();
    f->seek(0);
    // A header declares its size in 16 bits, so it ends within the first 65535 bytes and 70000 are
    // enough to hold it whole.
    const QByteArray head = f->read(std::min<qint64>(size, 70000));
    const QString shown = QDir::toNativeSeparators(AFileName);
    auto fail = [&](const QString& why) {
        throw EReadError(QStringLiteral("Cannot append to \"%1\": %2.").arg(shown, why));
    };
    TDBFHeaderInfo h;
    try {
        h = ReadDBFHeader(QByteArrayView(head), size);
    } catch (const EReadError& e) {
        fail(e.Message());
    }
    if (h.Version != FVersionByte)
        fail(QStringLiteral("its version byte 0x%1 differs from 0x%2")
                 .arg(h.Version, 2, 16, QLatin1Char('0'))
                 .arg(FVersionByte, 2, 16, QLatin1Char('0')));
    if (h.DescriptorSize != DescriptorSize() || h.Fields.size() != FFields.size())
        fail(QStringLiteral("it has %1 fields, the export has %2")
                 .arg(h.Fields.size())
                 .arg(FFields.size()));
    for (size_t i = 0; i < FFields.size(); ++i) {
        const TDBFFieldInfo& a = h.Fields[i];
        const TField_& b = FFields[i];
        // Names may differ in case; type, length and decimals must be equal. Fields are compared
        // by position, so the same fields in another order are refused.
        if (!EqualNoCase(a.Name, b.Name) || a.Type != b.Type || a.Length != b.Length ||
            a.Decimals != b.Decimals)
            fail(QStringLiteral("field %1 is %2 %3(%4,%5), the export writes %6 %7(%8,%9)")
                     .arg(i + 1)
                     .arg(QString::fromLatin1(a.Name), QString(QLatin1Char(a.Type)))
                     .arg(a.Length)
                     .arg(a.Decimals)
                     .arg(QString::fromLatin1(b.Name), QString(QLatin1Char(b.Type)))
                     .arg(b.Length)
                     .arg(b.Decimals));
    }
    FBaseRecords = h.RecordCount;
    FDataStart = h.DataEnd;
    f->seek(FDataStart);
    FTail = f->read(size - FDataStart);
    // New records overwrite an end mark that follows the old ones. It is remembered here, and
    // InternalFileClose writes it again behind the last new record.
    FHadEofMark = !FTail.isEmpty() && FTail[0] == char(0x1A);
    f->seek(FDataStart);
    // Keeps WriteDataBegin from putting a second header after the existing records.
    FHeaderWritten = true;
}

// Creates the memo file, or opens the existing one on an append, and leaves it positioned at the
// next free block. FMemo is set only after the header is read or written, so after an error there
// is no half-prepared memo file to finish.
void TQVExportToDBF::OpenMemoFile(const QString& AFileName) {
    if (AFileName.isEmpty())
        throw EFCreateError(
            QStringLiteral("Cannot create the memo file: the table has no file name."));
    FMemoName = MemoFileName(AFileName);
    const QString shown = QDir::toNativeSeparators(FMemoName);
    TQVXSafeFile::Recover(FMemoName);
    // Written beside the memo file (an append to a copy of it) and moved into
    // place together with the table.
    auto m = std::make_unique<TQVXSafeFile>(FMemoName);
    if (IsMergedFile()) {
        if (!QFileInfo::exists(FMemoName))
            throw EFOpenError(
                QStringLiteral("Cannot append to \"%1\": its memo file \"%2\" cannot be opened. %3")
                    .arg(QDir::toNativeSeparators(AFileName), shown,
                         QString::fromLocal8Bit(std::strerror(ENOENT))));
        m->Create(true);
        const qint64 size = m->size();
        m->seek(0);
        const QByteArray header = m->read(512);
        if (header.size() < 512)
            throw EReadError(QStringLiteral("Cannot append to \"%1\": \"%2\" is not a memo file.")
                                 .arg(QDir::toNativeSeparators(AFileName), shown));
        const uchar* h = reinterpret_cast<const uchar*>(header.constData());
        quint32 next;
        // FPT headers hold the next free block and the block size high byte first, the latter at
        // offset 6. The other forms are little-endian; a block size at offset 20 is used for the
        // dBASE IV form only, and a zero there means 512.
        if (FFPTForm) {
            next = BE32(h);
            FBlockSize = int(BE16(h + 6));
        } else {
            next = LE32(h);
            FBlockSize = FBlocks == mbDBase4 && LE16(h + 20) ? int(LE16(h + 20)) : 512;
        }
        if (FBlockSize < 16 || next == 0)
            throw EReadError(
                QStringLiteral(
                    "Cannot append to \"%1\": the memo file \"%2\" has a damaged header.")
                    .arg(QDir::toNativeSeparators(AFileName), shown));
        // The next free block lies within the file or right after its last
        // block; a value beyond that is damage, not room.
        const quint64 used = (quint64(size) + quint64(FBlockSize) - 1) / quint64(FBlockSize);
        if (next > used)
            throw EReadError(
                QStringLiteral("Cannot append to \"%1\": the memo file \"%2\" has a damaged "
                               "header (its next free block %3 lies beyond its %4 blocks).")
                    .arg(QDir::toNativeSeparators(AFileName), shown)
                    .arg(next)
                    .arg(used));
        // Writing starts behind both the declared and the occupied blocks. A file of 1300 bytes
        // with 512-byte blocks occupies 3, so even if its header says 2, the first new memo goes
        // to block 3 and overwrites nothing.
        FNextBlock = quint32(std::max<quint64>(next, used));
        if (!m->seek(qint64(FNextBlock) * FBlockSize))
            throw EWriteError(
                QStringLiteral("Cannot write file \"%1\". %2").arg(shown, m->errorString()));
        FMemo = std::move(m);
        return;
    }
    m->Create(false);
    char h[512] = {};
    // The new header takes exactly one 512-byte block, so the next free block is 1. FinishMemo
    // replaces that number when the last memo is known.
    if (FFPTForm) {
        PutBE32(h, 1);
        PutBE16(h + 6, 512);
    } else {
        PutLE32(h, 1);
        h[16] = char(FVersionByte);
        PutLE16(h + 20, 512);
    }
    if (m->write(h, 512) != 512)
        throw EWriteError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(shown, m->errorString()));
    FMemo = std::move(m);
}

// Ends the memo file: dropped without Commit, otherwise completed with the next free block and
// passed to the base. It is taken out of FMemo first, so it is released even if the last write
// throws, and a second call does nothing.
void TQVExportToDBF::FinishMemo(bool Commit) {
    if (!FMemo) return;
    std::unique_ptr<QFileDevice> m = std::move(FMemo);
    // Without Commit the temporary file goes with it.
    if (!Commit) return;
    const QString shown = QDir::toNativeSeparators(FMemoName);
    char h[4];
    if (FFPTForm)
        PutBE32(h, FNextBlock);
    else
        PutLE32(h, FNextBlock);
    if (!m->seek(0) || m->write(h, 4) != 4)
        throw EWriteError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(shown, m->errorString()));
    // Moved into place with the table.
    AddCompanionFile(std::move(m));
}

// Writes one memo at the current position and returns its first block number in Block. Each memo
// fills whole blocks, padded with zeros: 600 bytes in the FPT form make 608 with the header, so 2
// blocks of 512 are written and the next memo starts 2 blocks on.
void TQVExportToDBF::WriteMemo(const char* p, size_t n, quint32& Block) {
    Block = FNextBlock;
    char hdr[8];
    size_t hlen = 8;
    switch (FBlocks) {
    case mbFPT:
        PutBE32(hdr, 1);
        // This length counts the data alone, while the dBASE IV form below counts its own 8-byte
        // header too: for 600 bytes the one stores 600, the other 608.
        PutBE32(hdr + 4, quint32(n));
        break;
    case mbDBase4:
        hdr[0] = char(0xFF), hdr[1] = char(0xFF), hdr[2] = 0x08, hdr[3] = 0x00;
        PutLE32(hdr + 4, quint32(n + 8));
        break;
    case mbDBase3:
        hlen = 0;
        break;
    }
    // The dBASE III form stores no length, so two 0x1A bytes mark the end. They count towards the
    // blocks: 510 bytes still fit one block of 512, 511 need two.
    const size_t tail = FBlocks == mbDBase3 ? 2 : 0;
    const size_t total = hlen + n + tail;
    const size_t bs = size_t(FBlockSize);
    const size_t blocks = (total + bs - 1) / bs;
    FChunk.assign(blocks * bs, 0);
    std::memcpy(FChunk.data(), hdr, hlen);
    std::memcpy(FChunk.data() + hlen, p, n);
    if (tail) FChunk[hlen + n] = FChunk[hlen + n + 1] = char(0x1A);
    if (FMemo->write(FChunk.data(), qint64(FChunk.size())) != qint64(FChunk.size()))
        throw EWriteError(QStringLiteral("Cannot write file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(FMemoName), FMemo->errorString()));
    // Advanced only after the write succeeded, so it stays in step with the file position.
    FNextBlock += quint32(blocks);
}

void TQVExportToDBF::InternalFileClose() {
    // Nothing was opened by this class, or it is closed already. FOpen is cleared before the work
    // below, so a call repeated after an error does not patch the header again.
    if (!FOpen) return TQVExportToCellFile::InternalFileClose();
    FOpen = false;
    if (RunFailed()) {
        // Both files are temporary copies, dropped by the writer base.
        FinishMemo(false);
        return TQVExportToCellFile::InternalFileClose();
    }
    QIODevice* f = OutputStream;
    if (f && FHeaderWritten) {
        // Buffered records must reach the stream before its position is taken and moved; otherwise
        // they would be written over the header later.
        FlushOutput();
        // A sequential stream cannot go back to its header, which then keeps the record count
        // announced before the first row.
        if (!f->isSequential()) {
            const qint64 end = f->pos();
            char h[8];
            const QDate today = QDate::currentDate();
            h[0] = char((today.year() - 1900) & 0xFF);
            h[1] = char(today.month());
            h[2] = char(today.day());
            // These seven bytes go to offset 1 of the table: three for the date, with the year
            // counted from 1900 (2024 gives 124), then the record count at offset 4. On an append
            // the count includes the old records.
            PutLE32(h + 3, FBaseRecords + FRecordsWritten);
            // A new table may begin in the middle of an application stream, so its header is found
            // from FStartPos; a table appended to begins at 0. The position returns to the end
            // afterwards.
            bool ok =
                f->seek(IsMergedFile() ? 1 : FStartPos + 1) && f->write(h, 7) == 7 && f->seek(end);
            if (ok && IsMergedFile()) {
                if (FHadEofMark) ok = f->write("\x1A", 1) == 1;
                // Cuts off what followed the old records where the new ones did not cover it.
                if (auto* fd = qobject_cast<QFileDevice*>(f); ok && fd) ok = fd->resize(fd->pos());
            }
            if (!ok)
                throw EWriteError(
                    QStringLiteral("Cannot write file \"%1\". %2")
                        .arg(QDir::toNativeSeparators(CurrentFileName()), f->errorString()));
        }
    }
    // Must come before the base closes the table, because the base moves the companion files into
    // place in that step.
    FinishMemo(true);
    if (!FHasMemo && !IsMergedFile() && IsMyFileStream && !FTableName.isEmpty()) {
        // A memo file left from an earlier table of this name would no longer
        // match: it goes when the new table takes its place.
        const QString stale = MemoFileName(FTableName);
        if (QFileInfo::exists(stale)) RemoveWithCommit(stale);
    }
    TQVExportToCellFile::InternalFileClose();
}

void TQVExportToDBF::WriteString(const QString& s) {
    if (!OutputStream || s.isEmpty()) return;
    EncodeText(s, FBytes);
    Out().Put(FBytes.data(), FBytes.size());
}

void TQVExportToDBF::WriteDimensions(int intRowCount, int intColCount) {
    TQVExportToCellFile::WriteDimensions(intRowCount, intColCount);
    // The row count for the header, which is written before any row. Where the stream allows
    // seeking, InternalFileClose replaces it with the number of records written.
    FAnnounced = std::max(intRowCount, 0);
}

void TQVExportToDBF::WriteColWidth(int intCurColumn, int intColWidth) {
    // The descriptors are built when the file is opened, before an existing
    // table is checked for appending.
    TQVExportToCellFile::WriteColWidth(intCurColumn, intColWidth);
}

// Builds the header in a buffer of zeros, so bytes not set here, including the 263 that FoxPro 3
// versions add at the end, stay zero.
void TQVExportToDBF::WriteTableHeader() {
    const int F = DescriptorSize();
    std::vector<char> h(size_t(FHeaderSize), 0);
    char* p = h.data();
    const QDate today = QDate::currentDate();
    p[0] = char(FVersionByte);
    p[1] = char((today.year() - 1900) & 0xFF);
    p[2] = char(today.month());
    p[3] = char(today.day());
    PutLE32(p + 4, quint32(FAnnounced));
    PutLE16(p + 8, quint32(FHeaderSize));
    PutLE16(p + 10, quint32(FRecordSize));
    p[29] = char(FLanguage);
    int pos = 32;
    if (F == 48) {
        // The eight characters are followed by 28 zero bytes, which makes up the 36 bytes before
        // the first descriptor.
        std::memcpy(p + pos, "DBWINUS0", 8);
        pos += 36;
    }
    for (const auto& f : FFields) {
        char* d = p + pos;
        // At most 10 bytes are copied into a name area of at least 11, so a zero byte always ends
        // the name, as ReadDBFHeader expects.
        std::memcpy(d, f.Name.constData(), size_t(std::min<qsizetype>(f.Name.size(), 10)));
        if (F == 48) {
            d[32] = f.Type;
            d[33] = char(f.Length);
            d[34] = char(f.Decimals);
        } else {
            d[11] = f.Type;
            PutLE32(d + 12, quint32(f.Offset));
            d[16] = char(f.Length);
            d[17] = char(f.Decimals);
        }
        pos += F;
    }
    p[pos] = 0x0D;
    // Bytes still in the buffer come before the header in the stream, so they count towards its
    // position.
    FStartPos = OutputStream->pos() + qint64(Out().Pending());
    Out().Put(h.data(), h.size());
    FHeaderWritten = true;
}

void TQVExportToDBF::WriteDataBegin() {
    TQVExportToCellFile::WriteDataBegin();
    // Detail levels share the file but have no table of their own, so only the top level starts
    // one. The flag also covers appending and repeated calls within a run.
    if (!FHeaderWritten && OutputStream && Statistic.CurrentDataLevel == 0) WriteTableHeader();
}

void TQVExportToDBF::WriteRowStart() {
    TQVExportToCellFile::WriteRowStart();
    if (Statistic.CurrentDataLevel != 0) return;
    // Only data rows of the top level become records. For other rows the flag stays off, and
    // WriteData and WriteRowEnd then write nothing.
    FInRecord = FHeaderWritten && OutputStream && !InHeaderOrFooter();
    // Blanks clear the values of the previous row and set the deletion flag to not deleted; a cell
    // that writes nothing leaves its field blank.
    if (FInRecord) std::memset(FRecord.data(), ' ', FRecord.size());
}

void TQVExportToDBF::WriteRowEnd() {
    if (FInRecord && Statistic.CurrentDataLevel == 0) {
        Out().Put(FRecord.data(), FRecord.size());
        ++FRecordsWritten;
        FInRecord = false;
    }
    TQVExportToCellFile::WriteRowEnd();
}

// Does not return: a number too large for its field stops the run with an error instead of being
// cut, since a cut number would be a wrong one. Callers rely on that and go on without a check.
void TQVExportToDBF::NumberDoesNotFit(const TField_& f, QStringView text) const {
    throw EConvertError(QStringLiteral("The value %1 does not fit the field %2 (N %3,%4).")
                            .arg(text.toString(), QString::fromLatin1(f.Name))
                            .arg(f.Length)
                            .arg(f.Decimals));
}

// Writes a number given as text, right-aligned into a field that is already blank. In a field of 8
// with 2 decimals, 12.5 becomes 12.50 after three blanks.
void TQVExportToDBF::PutNumber(const TField_& f, char* dst, const QString& text) {
    QStringView t = text.trimmed();
    // No value (a null): a blank field, which readers take as null.
    if (t.isEmpty()) return;
    if (f.FloatText) {
        double v = 0;
        // A text that is no number: the field stays blank, counted as lost.
        if (!TryStrToFloat(text, v)) {
            ++Statistic.TruncatedValues;
            return;
        }
        return PutFloat(f, dst, v);
    }
    char buf[64];
    int n = 0;
    // True for digits with an optional sign in front; a sign alone does not count. The limit of 40
    // characters keeps the copy below within buf.
    bool plainInt = t.size() < 40;
    for (qsizetype i = 0; i < t.size() && plainInt; ++i) {
        const char16_t c = t[i].unicode();
        plainInt = (c >= u'0' && c <= u'9') || (i == 0 && (c == u'-' || c == u'+') && t.size() > 1);
    }
    // Digits are copied without going through a double, so 9223372036854775807 keeps its last
    // digits. A leading plus is dropped.
    if (f.Decimals == 0 && plainInt) {
        for (qsizetype i = 0; i < t.size(); ++i)
            if (t[i] != u'+') buf[n++] = char(t[i].unicode());
    } else {
        double v = 0;
        if (t != u"0" && !TryStrToFloat(text, v)) {
            ++Statistic.TruncatedValues;
            return;
        }
        if (!std::isfinite(v)) NumberDoesNotFit(f, t);
        // A fraction in a field of whole numbers (an INTEGER column holding
        // 2.5): blank and counted as lost, as texts that are no number.
        if (f.Decimals == 0 && std::nearbyint(v) != v) {
            ++Statistic.TruncatedValues;
            return;
        }
        if (f.Decimals == 0 && std::fabs(v) >= 1e18) NumberDoesNotFit(f, t);
        // Rounds to the decimals of the field and pads with zeros. A result longer than the buffer
        // comes back as an error and counts as not fitting.
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, f.Decimals);
        if (r.ec != std::errc()) NumberDoesNotFit(f, t);
        n = int(r.ptr - buf);
    }
    if (n > f.Length) NumberDoesNotFit(f, t);
    std::memcpy(dst + (f.Length - n), buf, size_t(n));
}

// The digits that give back the same double: fixed notation with at least
// the field's decimals where that fits, else the shortest exponent form;
// a value that needs more characters than the field has is rounded to fit
// and counted as cut.
void TQVExportToDBF::PutFloat(const TField_& f, char* dst, double v) {
    if (!std::isfinite(v)) NumberDoesNotFit(f, QString::number(v));
    // Large enough for any double in fixed notation; the largest has 309 digits before the point.
    char buf[400];
    const size_t L = size_t(f.Length);
    // Right-aligns n characters. Callers must have checked that n is not above L, or the copy
    // would start before the field.
    auto put = [&](const char* p, size_t n) { std::memcpy(dst + (L - n), p, n); };
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec == std::errc()) {
        size_t n = size_t(r.ptr - buf);
        if (n <= L) {
            const char* dot = static_cast<const char*>(std::memchr(buf, '.', n));
            const size_t have = dot ? n - size_t(dot - buf) - 1 : 0;
            // Zeros are added up to the decimals of the field, so with 2 decimals 3 becomes 3.00
            // and 2.5 becomes 2.50. Where the point and zeros do not fit, the number is written
            // without them, as they add no value.
            const size_t pad = size_t(f.Decimals) > have ? size_t(f.Decimals) - have : 0;
            if (n + pad + (dot ? 0 : 1) <= L && pad > 0) {
                if (!dot) buf[n++] = '.';
                std::memset(buf + n, '0', pad);
                n += pad;
            }
            return put(buf, n);
        }
    }
    // Reached when the fixed form is too long: 1e-30 takes five characters here. It still gives
    // back the same double, so nothing is counted as cut.
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    if (r.ec == std::errc() && size_t(r.ptr - buf) <= L) return put(buf, size_t(r.ptr - buf));
    // Rounded to the most digits that fit.
    for (int d = 17; d >= 0; --d) {
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, d);
        if (r.ec == std::errc() && size_t(r.ptr - buf) <= L && std::strtod(buf, nullptr) != 0) {
            ++Statistic.TruncatedValues;
            return put(buf, size_t(r.ptr - buf));
        }
    }
    // Last resort for values whose fixed form does not fit: the exponent form with ever fewer
    // digits until it does.
    for (int p = 16; p >= 0; --p) {
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, p);
        if (r.ec == std::errc() && size_t(r.ptr - buf) <= L) {
            ++Statistic.TruncatedValues;
            return put(buf, size_t(r.ptr - buf));
        }
    }
    NumberDoesNotFit(f, QString::number(v));
}

// Places one cell in the record buffer. Each early return leaves the field blank, as WriteRowStart
// made it, and values that cannot be held are either counted in TruncatedValues or stop the run.
void TQVExportToDBF::WriteData(TQVXCell& Cell) {
    PrepareCell(Cell);
    const int ACol = Cell.Col;
    TField* fld = Cell.Field;
    const TCellType CellType = Cell.Type;
    if (!FInRecord || Statistic.CurrentDataLevel != 0 || ACol < 0 || size_t(ACol) >= FFields.size())
        return;
    const TField_& f = FFields[size_t(ACol)];
    char* dst = FRecord.data() + f.Offset;
    if (f.FloatText) {
        // The source value itself where its text has not been edited.
        if (const QVariant* cv = Cell.Value) {
            // Value is null where OnGetCellParams changed the text; such cells, and values of
            // other types, go on to PutNumber with their text.
            switch (cv->typeId()) {
            case QMetaType::Double:
                return PutFloat(f, dst, cv->toDouble());
            case QMetaType::Int:
            case QMetaType::LongLong: {
                // Whole numbers keep every digit.
                const QByteArray digits = QByteArray::number(cv->toLongLong());
                // Too many digits for the field: the text path takes over, where PutFloat can
                // round the number and count it as cut.
                if (digits.size() > f.Length) break;
                // Below 2 to the power 53 a double holds every whole number exactly, so PutFloat
                // can add the usual decimals, and 5 becomes 5.00. From there on the digits are
                // copied as they are.
                if (std::fabs(cv->toDouble()) < 9007199254740992.0)
                    return PutFloat(f, dst, cv->toDouble());
                std::memcpy(dst + (f.Length - digits.size()), digits.constData(),
                            size_t(digits.size()));
                return;
            }
            default:
                break;
            }
        }
    }
    const QVariant* cv = Cell.Value;
    const int typeId = cv ? cv->typeId() : QMetaType::UnknownType;
    // Date fields take dates from the value; the rest needs the text.
    if (f.Type != 'D' || (typeId != QMetaType::QDate && typeId != QMetaType::QDateTime))
        Cell.MakeText();
    const QString& AString = Cell.Text;
    switch (f.Type) {
    case 'D': {
        QDate d;
        QTime t;
        bool hd = false, ht = false;
        if (typeId == QMetaType::QDate) {
            d = cv->toDate(), hd = d.isValid();
        } else if (typeId == QMetaType::QDateTime) {
            const QDateTime dt = cv->toDateTime();
            d = dt.date(), t = dt.time(), hd = d.isValid(), ht = t.isValid();
        } else {
            // An empty text is a null and leaves the field blank without counting as lost.
            if (QStringView(AString).trimmed().isEmpty()) return;
            TryTextToDateTime(AString, d, t, hd, ht);
        }
        // A text that is no date (SQLite keeps any text in a DATE column)
        // cannot be held by a D field: the field stays blank, and the value
        // counts as lost instead of stopping the run.
        if (!hd || d.year() < 1 || d.year() > 9999) {
            ++Statistic.TruncatedValues;
            return;
        }
        // A date field holds no time of day.
        if (ht && t != QTime(0, 0)) ++Statistic.TruncatedValues;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year(), d.month(), d.day());
        std::memcpy(dst, buf, 8);
        return;
    }
    case 'L':
        // Accepts the fixed words and those of the run's data formats. Any other text, such as
        // that of a null, leaves the field blank.
        if (AString == u"True" || AString == DataFormats.BooleanTrue)
            *dst = 'T';
        else if (AString == u"False" || AString == DataFormats.BooleanFalse)
            *dst = 'F';
        return;
    case 'N':
        PutNumber(f, dst, AString);
        return;
    case 'M': {
        const char* p = nullptr;
        size_t n = 0;
        QByteArray raw;
        // Binary data is stored byte for byte or as Base64, while text passes through EncodeText.
        // A BLOB field that counts as a string field is treated as text unless the cell type says
        // otherwise.
        const bool binary = CellType == ctBLOB || CellType == ctGraphic ||
                            (fld && fld->IsBlob() && !IsStringField(fld));
        // A null writes no memo: n stays 0 and the test further down ends the case.
        if (fld && fld->IsNull()) {
        } else if (binary) {
            if (fld) {
                raw = fld->AsBytes();
            } else {
                // The cell text holds the bytes one per character.
                FBytes.resize(size_t(AString.size()));
                for (qsizetype i = 0; i < AString.size(); ++i)
                    FBytes[size_t(i)] = char(AString[i].unicode() & 0xFF);
                p = FBytes.data(), n = FBytes.size();
            }
            if (!raw.isEmpty()) p = raw.constData(), n = size_t(raw.size());
            if (BLOBEncoding == beEncode64 && n > 0) {
                raw = Encode64(QByteArray(p, qsizetype(n)));
                p = raw.constData(), n = size_t(raw.size());
            }
        } else {
            const QString text = fld ? fld->AsString() : QString();
            const QString& s = fld ? text : AString;
            // Text made of blanks alone gets no memo block and is stored like an empty one.
            if (!QStringView(s).trimmed().isEmpty()) {
                EncodeText(s, FBytes);
                p = FBytes.data(), n = FBytes.size();
            }
        }
        if (n == 0) {
            // Zero means no memo in the binary form. The blanks of the record buffer would be read
            // as block number 0x20202020. In the character form blanks already mean no memo.
            if (f.BinaryMemo) std::memset(dst, 0, 4);
            return;
        }
        if (!FMemo)
            throw EFCreateError(
                QStringLiteral("Cannot write the memo of field %1: no memo file is open.")
                    .arg(QString::fromLatin1(f.Name)));
        quint32 block;
        WriteMemo(p, n, block);
        if (f.BinaryMemo) {
            PutLE32(dst, block);
        } else {
            char buf[16];
            // The largest 32-bit number has ten digits, so the text is exactly 10 characters and
            // fills the field.
            const int k = std::snprintf(buf, sizeof buf, "%10u", block);
            std::memcpy(dst, buf + (k - 10), 10);
        }
        return;
    }
    default: {
        EncodeText(AString, FBytes);
        size_t n = std::min(FBytes.size(), size_t(f.Length));
        // Steps back so that no character is split: with a field of 5 bytes and a text of four
        // letters and a two-byte character, the cut at 5 falls inside that character and moves to
        // 4. The rest of the field stays blank.
        if (CharacterSet == csUTF8)
            while (n > 0 && n < FBytes.size() && (uchar(FBytes[n]) & 0xC0) == 0x80) --n;
        if (n < FBytes.size()) ++Statistic.TruncatedValues;
        std::memcpy(dst, FBytes.data(), n);
        return;
    }
    }
}

} // namespace QVX
