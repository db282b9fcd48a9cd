/*
 * Writes exported rows as HTML tables inside a page pattern: the part before the closing body tag
 * goes out when the file begins, the rest when it ends. Between them the table, row and cell calls
 * emit markup in order, and FBodyOpened remembers whether a tbody is open. A cell tries its raw
 * value first, then cached markup around its text, and last a full build that also covers merged
 * cells, memos, pictures and header or footer lines. Pictures are recognised from their bytes and
 * are either embedded in the page or saved as separate files.
 */
#include <QVExport/writers/QVX2HTML.h>

#include <QVExport/core/QVXConvert.h>
#include <QVExport/core/QVXMIME.h>
#include <QVExport/platform/SysUtils.h>
#include <QVExport/writers/QVX2TXT.h>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QUrl>
#include <array>

namespace QVX {

namespace {

// Little-endian read at offset p. A field that does not fit in the data reads as 0, so header
// checks on truncated input fail instead of reading past the end; p itself must not be negative.
quint32 LE32(const QByteArray& b, int p) {
    if (p + 4 > b.size()) return 0;
    const auto* u = reinterpret_cast<const uchar*>(b.constData()) + p;
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}
quint16 LE16(const QByteArray& b, int p) {
    if (p + 2 > b.size()) return 0;
    const auto* u = reinterpret_cast<const uchar*>(b.constData()) + p;
    return quint16(u[0] | u[1] << 8);
}
// Big-endian counterpart, needed because PNG and JPEG store their sizes with the high byte first,
// while BMP and GIF store the low byte first.
quint32 BE32(const QByteArray& b, int p) {
    if (p + 4 > b.size()) return 0;
    const auto* u = reinterpret_cast<const uchar*>(b.constData()) + p;
    return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | quint32(u[3]);
}
quint16 BE16(const QByteArray& b, int p) {
    if (p + 2 > b.size()) return 0;
    const auto* u = reinterpret_cast<const uchar*>(b.constData()) + p;
    return quint16(u[0] << 8 | u[1]);
}

// Width and height of a device-independent bitmap header at p.
bool DibSize(const QByteArray& b, int p, int& w, int& h) {
    // The header's first field is its own size, which also tells the layouts apart: 12 bytes means
    // 16-bit width and height, 40 to 124 bytes means 32-bit ones. Any other value, including the 0
    // that LE32 gives for short input, is not taken as a bitmap.
    const quint32 hs = LE32(b, p);
    if (hs == 12 && b.size() >= p + 12) {
        w = LE16(b, p + 4);
        h = LE16(b, p + 6);
        return true;
    }
    if (hs >= 40 && hs <= 124 && b.size() >= p + int(hs)) {
        w = int(qint32(LE32(b, p + 4)));
        // A negative height marks a bitmap stored from the top row down; only the magnitude
        // matters for the img tag.
        h = std::abs(int(qint32(LE32(b, p + 8))));
        return w > 0;
    }
    return false;
}

// A bitmap file made from a bare DIB.
QByteArray BmpFromDib(const QByteArray& dib) {
    // A bare DIB lacks the 14-byte file header, whose last field is the offset of the pixels. That
    // offset is found by adding up what precedes them: file header, info header, palette and,
    // where present, the masks.
    const quint32 hs = LE32(dib, 0);
    quint32 bits = LE16(dib, hs == 12 ? 10 : 14);
    quint32 colors = hs == 12 ? 0 : LE32(dib, 32);
    // A colour count of 0 means the full palette for the bit depth. With a 40-byte header and 8
    // bits per pixel that is 256 entries of 4 bytes, so the pixels start at 14 + 40 + 1024 = 1078.
    if (colors == 0 && bits <= 8) colors = 1u << bits;
    quint32 off = 14 + hs + colors * (hs == 12 ? 3 : 4);
    if (hs == 40 && LE32(dib, 16) == 3) off += 12; // bit-field masks
    QByteArray r("BM", 2);
    const quint32 size = quint32(14 + dib.size());
    // Appends the value low byte first whatever the byte order of the machine, as the bitmap file
    // header requires.
    auto put32 = [&r](quint32 v) {
        for (int i = 0; i < 4; ++i) r.append(char((v >> (8 * i)) & 0xFF));
    };
    put32(size);
    put32(0);
    put32(off);
    return r + dib;
}

} // namespace

// A bare DIB falls into the default branch together with BMP, because WritePicture puts a file
// header in front of it before the bytes are used.
const char* TQVXPictureInfo::Mime() const {
    switch (Kind) {
    case pkPNG:
        return "image/png";
    case pkJPEG:
        return "image/jpeg";
    case pkGIF:
        return "image/gif";
    default:
        return "image/bmp";
    }
}

const char* TQVXPictureInfo::Ext() const {
    switch (Kind) {
    case pkPNG:
        return ".png";
    case pkJPEG:
        return ".jpg";
    case pkGIF:
        return ".gif";
    default:
        return ".bmp";
    }
}

// Recognises a picture by its leading bytes, not by a file name or field type, and reads its size
// from the header. Kind keeps its initial value when nothing matches, and WritePicture tests for
// pkUnknown to reject such data. The bare DIB has no signature, so it is tried last, after the
// formats that have one.
TQVXPictureInfo QVXPictureInfo(const QByteArray& b) {
    TQVXPictureInfo r;
    if (b.startsWith("BM") && DibSize(b, 14, r.Width, r.Height)) {
        r.Kind = TQVXPictureInfo::pkBMP;
    } else if (b.startsWith("\x89PNG\r\n\x1a\n") && b.size() >= 24) {
        r.Kind = TQVXPictureInfo::pkPNG;
        // The first PNG chunk directly follows the 8-byte signature; after its length and type, 4
        // bytes each, come the width at 16 and the height at 20.
        r.Width = int(BE32(b, 16));
        r.Height = int(BE32(b, 20));
    } else if ((b.startsWith("GIF87a") || b.startsWith("GIF89a")) && b.size() >= 10) {
        r.Kind = TQVXPictureInfo::pkGIF;
        r.Width = LE16(b, 6);
        r.Height = LE16(b, 8);
    } else if (b.startsWith("\xFF\xD8")) {
        // Walks the JPEG segments behind the 2-byte start marker until a frame header turns up.
        // The loop condition keeps the bytes up to p + 8, the last one read for the width, inside
        // the data.
        int p = 2;
        while (p + 9 < b.size()) {
            if (uchar(b[p]) != 0xFF) break;
            const uchar m = uchar(b[p + 1]);
            // Markers C0 to CF are frame headers carrying the picture size, except C4, C8 and CC,
            // which lie in the same range but have other uses.
            if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
                r.Kind = TQVXPictureInfo::pkJPEG;
                r.Height = BE16(b, p + 5);
                r.Width = BE16(b, p + 7);
                break;
            }
            // The segment length counts its own two bytes but not the marker, hence the extra 2. A
            // segment at 2 with length 16 leads to the next marker at 20. Even a length of 0 moves
            // p forward, so the loop ends.
            p += 2 + BE16(b, p + 2);
        }
    } else if (DibSize(b, 0, r.Width, r.Height)) {
        r.Kind = TQVXPictureInfo::pkDIB;
    }
    return r;
}

// The field decides when it is a graphic one: any non-null value counts as a picture, even if the
// cell text is empty. Without such a field the cell type decides, and then the text must not be
// empty.
bool IsPictureCell(TField* fld, TCellType CellType, const QString& Text) {
    if (fld && fld->DataType() == ftGraphic) return !fld->IsNull();
    return CellType == ctGraphic && !Text.isEmpty();
}

// Without a graphic field the picture travels in the cell text, one character per byte, so Latin-1
// turns it back into the same bytes as long as no character exceeds 255.
QByteArray PictureCellBytes(TField* fld, const QString& Text) {
    if (fld && fld->DataType() == ftGraphic) return fld->AsBytes();
    return Text.toLatin1();
}

// ---- component ---------------------------------------------------------------

TQVExportToHTML::TQVExportToHTML(QObject* AOwner) : TQVExportToCellBufferedFile(AOwner) {
    AddTitle = true;
    SetTableType(teHTML);
    EmbeddedImages = false;
}

void TQVExportToHTML::Assign(const TQVExportBaseComponent& Source) {
    TQVExportToCellBufferedFile::Assign(Source);
    // Only another HTML export has these settings; from any other source just the inherited ones
    // are copied.
    if (auto* s = dynamic_cast<const TQVExportToHTML*>(&Source)) {
        EmbeddedImages = s->EmbeddedImages;
        HeaderFooterWithHTML = s->HeaderFooterWithHTML;
        HTMLPattern = s->HTMLPattern;
        OnGetExtHTMLTableParamsEvent = s->OnGetExtHTMLTableParamsEvent;
        OnGetExtHTMLRowParamsEvent = s->OnGetExtHTMLRowParamsEvent;
        OnGetExtHTMLCellParamsEvent = s->OnGetExtHTMLCellParamsEvent;
    }
}

QString TQVExportToHTML::GetFieldStr(TField* Field) {
    // With soFieldMask set, non-null date and time fields are formatted here from the value
    // itself; everything else keeps the inherited text.
    if (!Field || !Has(soFieldMask) || Field->IsNull())
        return TQVExportToCellBufferedFile::GetFieldStr(Field);
    const TFieldType t = Field->DataType();
    if (t != ftDate && t != ftTime && t != ftDateTime)
        return TQVExportToCellBufferedFile::GetFieldStr(Field);
    const QDateTime dt = Field->AsDateTime();
    // With BlankIfZero, a date-time whose numeric value is 0 yields an empty text, which WriteData
    // later shows as a non-breaking space.
    if (BlankIfZero && DateTimeToDouble(dt) == 0) return {};
    QString fmt;
    if (t == ftDate)
        fmt = DataFormats.GetDateFormat();
    else if (t == ftTime)
        fmt = DataFormats.GetTimeFormat();
    else
        fmt = dt.time() != QTime(0, 0) ? DataFormats.GetDateTimeFormat()
                                       : DataFormats.GetDateFormat();
    return TQVExportToText::FormatWithDataFormat(fmt, dt, DataFormats.DateSeparator,
                                                 DataFormats.TimeSeparator);
}

// ---- markup helpers ----------------------------------------------------------

QString TQVExportToHTML::GetHTMLColor(TColor Color, bool Background) {
    QString r;
    const TColor c = ColorToRGB(Color);
    // Black gives an empty result, so the caller gets no attribute at all rather than one with
    // zeros.
    if ((c & 0xFFFFFF) == 0) return r;
    r = QString::asprintf("%s=\"#%.2x%.2x%.2x\"", Background ? "bgcolor" : "color", GetRValue(c),
                          GetGValue(c), GetBValue(c));
    return r;
}

// Appends the same attribute as GetHTMLColor, but directly into the caller's buffer, digit by
// digit, since it runs while cell markup is being built. A red of 255 with green 128 and blue 0
// gives ff8000. Black appends nothing.
void TQVExportToHTML::AppendColor(QString& d, TColor Color, bool Background) const {
    const TColor c = ColorToRGB(Color);
    if ((c & 0xFFFFFF) == 0) return;
    static const char hex[] = "0123456789abcdef";
    char buf[8];
    const int v[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
    for (int i = 0; i < 3; ++i) {
        buf[2 * i] = hex[v[i] >> 4];
        buf[2 * i + 1] = hex[v[i] & 15];
    }
    d.append(Background ? QLatin1StringView("bgcolor=\"#") : QLatin1StringView("color=\"#"));
    d.append(QLatin1StringView(buf, 6));
    d.append(u'"');
}

QString TQVExportToHTML::GetHTMLFontSize(int Points) {
    if (Points >= 6 && Points <= 7) return QStringLiteral("1");
    if (Points >= 8 && Points <= 9) return QStringLiteral("2");
    if (Points >= 10 && Points <= 13) return QStringLiteral("3");
    if (Points >= 14 && Points <= 17) return QStringLiteral("4");
    if (Points >= 18 && Points <= 23) return QStringLiteral("5");
    if (Points >= 24 && Points <= 35) return QStringLiteral("6");
    return QStringLiteral("-1");
}

// Maps points to the HTML font sizes 1 to 6, using the same ranges as GetHTMLFontSize; 12 points
// give 3. Outside 6 to 35 points the result is -1, which makes AppendFontOpen leave the size out.
static int FontSizeCode(int Points) {
    if (Points >= 6 && Points <= 7) return 1;
    if (Points >= 8 && Points <= 9) return 2;
    if (Points >= 10 && Points <= 13) return 3;
    if (Points >= 14 && Points <= 17) return 4;
    if (Points >= 18 && Points <= 23) return 5;
    if (Points >= 24 && Points <= 35) return 6;
    return -1;
}

// Opens the font tag and then b, i and u in this order. AppendFontClose closes them in reverse, so
// both must be called with a font of the same style or the tags no longer nest.
void TQVExportToHTML::AppendFontOpen(QString& d, const TFont& f) const {
    d.append(QLatin1StringView("<font "));
    if (f.Name != QLatin1StringView("MS Sans Serif")) {
        d.append(QLatin1StringView("face=\""));
        AppendEscaped(d, f.Name);
        d.append(QLatin1StringView("\" "));
    }
    const int size = FontSizeCode(f.Size);
    if (size > 0) {
        d.append(QLatin1StringView("size="));
        AppendInt(d, size);
    }
    if ((ColorToRGB(f.Color) & 0xFFFFFF) != 0) {
        d.append(u' ');
        AppendColor(d, f.Color, false);
    }
    d.append(u'>');
    if (f.Bold()) d.append(QLatin1StringView("<b>"));
    if (f.Italic()) d.append(QLatin1StringView("<i>"));
    if (f.Underline()) d.append(QLatin1StringView("<u>"));
}

void TQVExportToHTML::AppendFontClose(QString& d, const TFont& f) {
    if (f.Underline()) d.append(QLatin1StringView("</u>"));
    if (f.Italic()) d.append(QLatin1StringView("</i>"));
    if (f.Bold()) d.append(QLatin1StringView("</b>"));
    d.append(QLatin1StringView("</font>"));
}

// Inserts the text as it stands, so it must already be escaped.
void TQVExportToHTML::AppendFontMarkup(QString& d, QStringView Text, const TFont& f) const {
    AppendFontOpen(d, f);
    d.append(Text);
    AppendFontClose(d, f);
}

QString TQVExportToHTML::GetHTMLTextWithFont(const QString& Text, const TFont* Font) const {
    // Returns the text untouched when there is no font or colours and fonts are switched off;
    // otherwise the text is wrapped without escaping.
    if (!Font || !Has(soColorsFonts)) return Text;
    QString r;
    AppendFontMarkup(r, Text, *Font);
    return r;
}

QString TQVExportToHTML::GetDefaultCodePage() const {
    switch (CharacterSet) {
    case csASCII_MSDOS:
        return QStringLiteral("charset=cp437");
    case csUTF8:
        return QStringLiteral("charset=UTF-8");
    case csUnicode:
        return QStringLiteral("charset=UTF-16");
    default:
        return QStringLiteral("charset=windows-1252");
    }
}

void TQVExportToHTML::AppendEscaped(QString& d, QStringView s) const {
    const auto* p = reinterpret_cast<const char16_t*>(s.utf16());
    const qsizetype n = s.size();
    // Characters the single-byte output cannot hold become numeric references.
    const int cs = CharacterSet;
    const bool narrow = cs == csANSI_WINDOWS || cs == csASCII_MSDOS || cs == csEBCDIC;
    static const char hex[] = "0123456789ABCDEF";
    // Characters that need no change are not copied one at a time: continue leaves them in the
    // run, and the run is appended in one piece when a character must be replaced, with a last
    // piece after the loop. For a&b the pieces are a, the entity and b.
    qsizetype run = 0; // start of the pending run of plain characters
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        const char* rep = nullptr;
        if (c < 0x20) {
            // Tab and line breaks pass through unchanged; other control characters become a
            // percent sign and two hex digits below, so character 1 is written as %01.
            if (c == 9 || c == 10 || c == 13) continue;
        } else if (c < 0x7F) {
            switch (c) {
            case u'"':
                rep = "&quot;";
                break;
            case u'%':
                rep = "&#37;";
                break;
            case u'&':
                rep = "&amp;";
                break;
            case u'\'':
                rep = "&#39;"; // HTML 4 has no &apos;
                break;
            case u'<':
                rep = "&lt;";
                break;
            case u'>':
                rep = "&gt;";
                break;
            default:
                continue;
            }
        } else if (c == 169) {
            rep = "&copy;";
        } else if (c == 177) {
            rep = "&plusmn;";
        } else if (c == 182) {
            rep = "&para;";
        } else if (c == 176) {
            rep = "&#176;";
        } else if (!narrow) {
            continue;
        } else {
            // The single-byte character sets keep a character only if their code page has a byte
            // for it.
            const bool fits = cs == csASCII_MSDOS ? OemByte(c) >= 0 : AnsiByte(c) >= 0;
            if (fits) continue;
        }
        d.append(QStringView(p + run, i - run));
        run = i + 1;
        if (rep) {
            d.append(QLatin1StringView(rep));
        } else if (c < 0x20) {
            d.append(u'%');
            d.append(QChar(hex[c >> 4]));
            d.append(QChar(hex[c & 15]));
        } else {
            char32_t cp = c;
            // A surrogate pair is joined into one code point, as a reference must name the whole
            // character: D83D DE00 becomes number 128512. The low half is then skipped and the run
            // start moved behind it, or it would be written a second time.
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
                cp = QChar::surrogateToUcs4(c, p[i + 1]);
                ++i;
                run = i + 1;
            }
            d.append(QLatin1StringView("&#"));
            AppendInt(d, qint64(cp));
            d.append(u';');
        }
    }
    d.append(QStringView(p + run, n - run));
}

// Tells whether AppendEscaped would change anything, so that WriteData can put plain text out
// without copying it. Both must agree on the characters: one that is replaced there but missed
// here would reach the page unescaped in cached cells.
bool TQVExportToHTML::NeedsEscape(QStringView s) const {
    const auto* p = reinterpret_cast<const char16_t*>(s.utf16());
    const qsizetype n = s.size();
    const int cs = CharacterSet;
    const bool narrow = cs == csANSI_WINDOWS || cs == csASCII_MSDOS || cs == csEBCDIC;
    // ASCII characters written as entities: the markup's own, and control
    // characters other than tab and line breaks.
    static constexpr auto kEscaped = [] {
        std::array<bool, 0x7F> t{};
        for (int c = 0; c < 0x20; ++c) t[size_t(c)] = c != 9 && c != 10 && c != 13;
        for (char c : {'"', '%', '&', '\'', '<', '>'}) t[size_t(c)] = true;
        return t;
    }();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x7F) {
            // The table has 0x7F entries, so the test above is also its bounds check.
            if (kEscaped[c]) return true;
            continue;
        }
        if (c == 169 || c == 177 || c == 182 || c == 176) return true;
        if (!narrow) continue;
        const bool fits = cs == csASCII_MSDOS ? OemByte(c) >= 0 : AnsiByte(c) >= 0;
        if (!fits) return true;
    }
    return false;
}

void TQVExportToHTML::Put(QStringView s) {
    // OEM and EBCDIC text takes the WriteString route; the other character sets are encoded
    // straight into the output buffer. Without a stream nothing happens.
    if (!OutputStream || s.isEmpty()) return;
    if (CharacterSet == csASCII_MSDOS || CharacterSet == csEBCDIC) return WriteString(s.toString());
    Out().PutText(s, OutputEncoding());
}

void TQVExportToHTML::PutInt(qint64 v) {
    char16_t w[24];
    Put(TQVXByteWriter::IntText(v, w)); // through Put: OEM and EBCDIC digits differ
}

// ---- file --------------------------------------------------------------------

void TQVExportToHTML::WriteFileBegin() {
    TQVExportToCellBufferedFile::WriteFileBegin();
    // Per-file state is reset here, so each file of a split export starts with an empty markup
    // cache, an untested date format and picture number 1.
    FGeneratedPattern = false;
    FIsoDates = -1;
    if (HTMLPattern.isEmpty()) {
        QString t = QStringLiteral("<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\"\r\n"
                                   "content=\"text/html; ");
        t += GetDefaultCodePage();
        t += QStringLiteral("\">\r\n<meta name=\"GENERATOR\" content=\"");
        AppendEscaped(t, KeyGenerator);
        t += QStringLiteral("\">\r\n<title>");
        AppendEscaped(t, GetLanguageString(6));
        t += QStringLiteral("</title>\r\n</head>\r\n\r\n<body bgcolor=\"#FFFFFF\">\r\n</body>\r\n"
                            "</html>");
        // The default page is stored as a single pattern entry with line breaks inside, and the
        // flag marks it as generated. The end of the file, or the close after a failed run, then
        // removes it, so the next file builds one for its own character set; a pattern set by the
        // user stays.
        HTMLPattern << t;
        FGeneratedPattern = true;
    }
    FMergeAttr.clear();
    FMarkup.clear();
    // Cached markup is encoded by EncodeMarkup through PutText, which matches Put only for these
    // character sets; the others go through WriteString and must not use the cache.
    FMarkupCache =
        CharacterSet == csUTF8 || CharacterSet == csUnicode || CharacterSet == csANSI_WINDOWS;
    FPictureNo = 1;
    FPictureFiles.clear();
    FPatternLine = 0;
    FBodyPos = -1;
    FBodyOpened = false;
    if (OutputStream) {
        // The byte order mark must precede the first pattern line.
        const QByteArrayView bom = ByteOrderMarkBytes();
        if (!bom.isEmpty()) Out().Put(bom.data(), size_t(bom.size()));
    }
    // Writes the pattern up to the closing body tag, found in any letter case, and remembers line
    // and position so that WriteFileEnd can go on from there. If no line has the tag, the whole
    // pattern goes out now, the tables follow it and nothing is left for the end.
    for (; FPatternLine < HTMLPattern.size(); ++FPatternLine) {
        const QString& line = HTMLPattern[FPatternLine];
        const qsizetype k = line.indexOf(QLatin1StringView("</BODY>"), 0, Qt::CaseInsensitive);
        if (k >= 0) {
            Put(QStringView(line).left(k));
            Put(u"\r\n");
            FBodyPos = int(k);
            break;
        }
        Put(line);
        Put(u"\r\n");
    }
}

void TQVExportToHTML::WriteFileEnd() {
    for (int i = FPatternLine; i < HTMLPattern.size(); ++i) {
        const QString& line = HTMLPattern[i];
        // The line that was split resumes at the closing body tag; the lines after it are written
        // whole.
        if (i == FPatternLine && FBodyPos >= 0)
            Put(QStringView(line).mid(FBodyPos));
        else
            Put(line);
        Put(u"\r\n");
    }
    if (FGeneratedPattern) {
        HTMLPattern.clear();
        FGeneratedPattern = false;
    }
    TQVExportToCellBufferedFile::WriteFileEnd();
}

void TQVExportToHTML::InternalFileClose() {
    // The pictures of a page that is not put in place go with it.
    if (RunFailed())
        for (const QString& p : std::as_const(FPictureFiles)) QFile::remove(p);
    FPictureFiles.clear();
    // A failed run never reaches the file end: drop the generated page here.
    if (FGeneratedPattern) {
        HTMLPattern.clear();
        FGeneratedPattern = false;
    }
    TQVExportToCellBufferedFile::InternalFileClose();
}

void TQVExportToHTML::WriteDimensions(int intRowCount, int intColCount) {
    TQVExportToCellBufferedFile::WriteDimensions(intRowCount, intColCount);
    // One entry per column; 0 means no width attribute. A negative column count is treated as
    // none.
    FWidths.assign(size_t(std::max(intColCount, 0)), 0);
}

void TQVExportToHTML::WriteColWidth(int intCurColumn, int intColWidth) {
    TQVExportToCellBufferedFile::WriteColWidth(intCurColumn, intColWidth);
    if (intCurColumn < 0) return;
    // Columns beyond the announced count extend the list, and the gap is filled with 0.
    if (size_t(intCurColumn) >= FWidths.size()) FWidths.resize(size_t(intCurColumn) + 1, 0);
    FWidths[size_t(intCurColumn)] = intColWidth;
}

// ---- tables and rows ---------------------------------------------------------

void TQVExportToHTML::WriteTableStart() {
    QString attr = Has(soColLines) || Has(soRowLines) ? QStringLiteral("border=\"1\"")
                                                      : QStringLiteral("border=\"0\"");
    // The handler receives the border attribute and may change or replace it before the tag is
    // written.
    if (OnGetExtHTMLTableParamsEvent) OnGetExtHTMLTableParamsEvent(this, attr);
    Put(u"<table ");
    Put(attr);
    Put(u">\r\n");
}

void TQVExportToHTML::WriteTableEnd() {
    Put(u"</table>\r\n\r\n");
}

void TQVExportToHTML::WriteDataBegin() {
    TQVExportToCellBufferedFile::WriteDataBegin();
    // An embedded detail level opens a row in the parent's table: blank cells for the shift, then
    // one cell across the remaining columns that will hold the nested table. With 6 exported
    // columns and a shift of 2 it spans 4. A level that is not embedded closes the parent's table
    // instead, and WriteDataEnd opens a new one afterwards.
    if (const TQVXDataLevel* L = Statistic.CurrentDetailLevel) {
        if (L->Options.testFlag(dloEmbededInParentLevel)) {
            Put(u"<tr>");
            for (int i = 0; i < L->ShiftCount; ++i) Put(u"<td>&nbsp;</td>");
            Put(u"<td colspan=");
            PutInt(std::max(1, ExportedColumnCount(Columns) - L->ShiftCount));
            Put(u">\r\n");
        } else {
            WriteTableEnd();
        }
    }
    WriteTableStart();
    // The new table has no tbody yet; the first row that is not a title opens it.
    FBodyOpened = false;
}

void TQVExportToHTML::WriteDataEnd() {
    TQVExportToCellBufferedFile::WriteDataEnd();
    // The tbody has to be closed before its table, and the nested table before the parent cell
    // that holds it.
    if (FBodyOpened) Put(u"</tbody>\r\n");
    WriteTableEnd();
    if (const TQVXDataLevel* L = Statistic.CurrentDetailLevel) {
        if (L->Options.testFlag(dloEmbededInParentLevel)) {
            Put(u"</td></tr>\r\n");
            FBodyOpened = true; // still inside the parent's body
        } else {
            WriteTableStart();
            FBodyOpened = false;
        }
    }
}

void TQVExportToHTML::WriteDataSourceHeaders(TQVXCustomDataEngine* Engine, TQVXColumns* Cols,
                                             bool IsReprint) {
    TQVExportToCellBufferedFile::WriteDataSourceHeaders(Engine, Cols, IsReprint);
    // Rows of a detail level that follow its titles are data rows again.
    if (Statistic.CurrentDetailLevel && Statistic.CurrentSection == esTitle)
        Statistic.CurrentSection = esDetail;
}

void TQVExportToHTML::WriteRowStart() {
    TQVExportToCellBufferedFile::WriteRowStart();
    // Header and footer lines outside the data area are paragraphs, not table rows, so they get no
    // row tags.
    if (!IsDataArea) return;
    // Each title row gets a thead of its own, closed again in WriteRowEnd. Other rows share one
    // tbody, opened by the first of them.
    if (Statistic.CurrentSection == esTitle) {
        Put(u"<thead>\r\n");
    } else if (!FBodyOpened) {
        Put(u"<tbody>\r\n");
        FBodyOpened = true;
    }
    Put(u"<tr");
    if (OnGetExtHTMLRowParamsEvent) {
        // The buffer is emptied for each row, so a handler never sees the previous row's
        // attributes. Its text is placed directly behind the tag name and therefore has to begin
        // with a space.
        FTmp.resize(0);
        OnGetExtHTMLRowParamsEvent(this, FTmp);
        Put(FTmp);
    }
    Put(u">\r\n");
}

void TQVExportToHTML::WriteRowEnd() {
    if (IsDataArea) {
        Put(u"</tr>\r\n");
        if (Statistic.CurrentSection == esTitle) Put(u"</thead>\r\n");
    }
    TQVExportToCellBufferedFile::WriteRowEnd();
}

// ---- cells -------------------------------------------------------------------

TQVXColumn* TQVExportToHTML::CellColumn(int ACol) const {
    // ACol counts exported columns only, so the list is walked and hidden ones are skipped. With
    // the second of three columns hidden, 1 yields the third. A detail level brings its own column
    // list; an index past the end gives null.
    const TQVXDataLevel* L = Statistic.CurrentDetailLevel;
    const TQVXColumns& cols = L ? L->Columns : Columns;
    int k = 0;
    for (const auto& c : cols) {
        if (!IsExported(c.get())) continue;
        if (k++ == ACol) return c.get();
    }
    return nullptr;
}

void TQVExportToHTML::EncodeMarkup(QStringView s, QByteArray& Dest) {
    // The bytes Put writes for s.
    if (!FEncDevice.isOpen()) FEncDevice.open(QIODevice::WriteOnly);
    // The device is rewound and reused, so longer markup from an earlier call may still lie behind
    // the new bytes. Only the bytes up to the current position are taken, and they are complete
    // only after the flush.
    FEncDevice.seek(0);
    FEnc.SetDevice(&FEncDevice);
    FEnc.PutText(s, OutputEncoding());
    FEnc.Flush();
    Dest.resize(0);
    Dest.append(FEncBytes.constData(), FEncDevice.pos());
}

const TQVExportToHTML::TCellMarkup& TQVExportToHTML::CellMarkup(int ACol, bool Th,
                                                                const TFont* Font,
                                                                TColor Background, TAlignment Align,
                                                                int Width) {
    // Returns the encoded opening and closing markup for this look of a cell, building it on a
    // miss. The reference holds only until a later call, which may enlarge FMarkup or refill the
    // slot, so callers write both halves at once. ACol must not be negative.
    if (size_t(ACol) >= FMarkup.size()) FMarkup.resize(size_t(ACol) + 1);
    TColumnMarkup& col = FMarkup[size_t(ACol)];
    const int styleMask = fsBold | fsItalic | fsUnderline;
    for (TCellMarkup& m : col.Slots) {
        if (!m.Valid || m.Th != Th || m.Align != Align || m.Background != Background ||
            m.Width != Width || m.HasFont != (Font != nullptr))
            continue;
        // Only the font properties that reach the markup are compared; other differences would
        // cause needless misses.
        if (Font &&
            (m.Font.Size != Font->Size || m.Font.Color != Font->Color ||
             (m.Font.Style & styleMask) != (Font->Style & styleMask) || m.Font.Name != Font->Name))
            continue;
        return m;
    }
    // No slot matched: the slots of the column are refilled in turn, so a column alternating
    // between a few looks keeps hitting the cache.
    TCellMarkup& m = col.Slots[size_t(col.Next)];
    col.Next = (col.Next + 1) % int(col.Slots.size());
    m.Valid = true;
    m.Th = Th;
    m.Align = Align;
    m.Background = Background;
    m.Width = Width;
    m.HasFont = Font != nullptr;
    if (Font) m.Font = *Font;

    QString& attr = FAttr;
    attr.resize(0);
    if (Background != TColor(-1)) {
        AppendColor(attr, Background, true);
        attr.append(u' ');
    }
    if (Width > 0) {
        attr.append(QLatin1StringView("width=\""));
        // A width unit becomes 16 pixels, so a column width of 10 gives 160. The uncached path in
        // WriteData uses the same factor and has to stay in step.
        AppendInt(attr, 16 * qint64(Width));
        attr.append(QLatin1StringView("\" "));
    }
    attr.append(Align == taRightJustify ? QStringView(u"align=\"right\"")
                : Align == taCenter     ? QStringView(u"align=\"center\"")
                                        : QStringView());
    const QStringView a = QStringView(attr).trimmed();
    QString& cell = FCell;
    cell.resize(0);
    cell.append(QLatin1StringView("  <"));
    cell.append(Th ? QLatin1StringView("th") : QLatin1StringView("td"));
    if (!a.isEmpty()) {
        cell.append(u' ');
        cell.append(a);
    }
    cell.append(u'>');
    if (Font) AppendFontOpen(cell, *Font);
    EncodeMarkup(cell, m.Open);
    cell.resize(0);
    if (Font) AppendFontClose(cell, *Font);
    cell.append(Th ? QLatin1StringView("</th>\r\n") : QLatin1StringView("</td>\r\n"));
    EncodeMarkup(cell, m.Close);
    return m;
}

void TQVExportToHTML::WriteMergeData(TQVXCell& Cell, int MergeCols) {
    // The colspan waits in FMergeAttr for the cell's WriteData. While it is set CellIsCached is
    // false, so the cell takes the full path, which adds the attribute and clears it.
    if (MergeCols >= 2)
        FMergeAttr = QStringLiteral("colspan=\"%1\"").arg(MergeCols);
    else
        FMergeAttr.clear();
    TQVExportToCellBufferedFile::WriteMergeData(Cell, MergeCols);
}

bool TQVExportToHTML::CellIsCached(const TQVXCell& Cell) const {
    // Cached markup fits only cells whose tags depend on nothing but the cache key. A merged cell,
    // a cell handler or a memo with line breaks needs the full path, and the limit on the column
    // number bounds the size of FMarkup.
    return IsDataArea && FMarkupCache && OutputStream && Cell.Col >= 0 && Cell.Col < 1024 &&
           FMergeAttr.isEmpty() && !OnGetExtHTMLCellParamsEvent && Cell.Type != ctMEMO;
}

const TQVExportToHTML::TCellMarkup& TQVExportToHTML::CachedCellMarkup(const TQVXCell& Cell) {
    const bool detail = Statistic.CurrentDetailLevel != nullptr;
    const bool colors = Has(soColorsFonts);
    // Titles use th in the main table only; those of a detail level are ordinary td cells.
    const bool th = Statistic.CurrentSection == esTitle && !detail;
    // The unset, clNone and clDefault colours are all folded into -1, which means no background
    // and lets them share one cache slot.
    const TColor bg =
        colors && Cell.Color != TColor(-1) && Cell.Color != clNone && Cell.Color != clDefault
            ? Cell.Color
            : TColor(-1);
    // The widths belong to the main table's columns, so cells of a detail level get none.
    const int width = !detail && size_t(Cell.Col) < FWidths.size() && FWidths[size_t(Cell.Col)] > 0
                          ? FWidths[size_t(Cell.Col)]
                          : 0;
    return CellMarkup(Cell.Col, th, colors ? Cell.Font : nullptr, bg, Cell.Alignment, width);
}

// Writes a cell from its raw value without building a text. A false result means that nothing has
// been written, and WriteData then makes the text and goes on; all tests must therefore come
// before the first Put.
bool TQVExportToHTML::WriteRawData(TQVXCell& Cell) {
    // (Raw cells are never pictures: their fields hold numbers, texts or dates.)
    if (!CellIsCached(Cell)) return false;
    // The bytes NeedsEscape looks for: the markup's own characters, control
    // characters other than tab and line breaks, and the four signs written
    // as entities in every code page.
    const auto plain = [this](const char* p, int n) {
        for (int i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(p[i]);
            if (c < 0x20) {
                if (c != 9 && c != 10 && c != 13) return false;
            } else if (c == '"' || c == '%' || c == '&' || c == '\'' || c == '<' || c == '>') {
                return false;
            } else if (c == 0xC2 && i + 1 < n) {
                const auto d = static_cast<unsigned char>(p[i + 1]);
                if (d == 0xA9 || d == 0xB1 || d == 0xB6 || d == 0xB0) return false;
            }
        }
        return TQVXByteWriter::Utf8Writable(p, size_t(n), OutputEncoding());
    };
    char buf[40];
    const char* p;
    int n;
    switch (Cell.Raw.Kind) {
    case TRawFieldValue::rvInteger:
    case TRawFieldValue::rvDouble:
        n = RawNumberChars(Cell, buf);
        // No characters means the number cannot be written this way and is left to the text path.
        if (n == 0) return false;
        p = buf;
        break;
    case TRawFieldValue::rvUtf8:
        p = Cell.Raw.Text;
        n = Cell.Raw.Bytes;
        break;
    case TRawFieldValue::rvDate:
        // As the field's text of a date.
        if (FIsoDates < 0) {
            const auto iso = [this](QDate d, QStringView text) {
                FTmp.resize(0);
                AppendDateText(FTmp, d);
                return FTmp == text;
            };
            FIsoDates = iso(QDate(2001, 2, 3), u"2001-02-03") &&
                        iso(QDate(1999, 12, 31), u"1999-12-31") &&
                        iso(QDate(987, 10, 11), u"0987-10-11");
        }
        if (FIsoDates) {
            p = Cell.Raw.Text; // yyyy-mm-dd, digits checked
            n = Cell.Raw.Bytes;
            break;
        }
        FTmp.resize(0);
        AppendDateText(FTmp, Cell.Raw.Date);
        // A formatted date that cannot be turned into plain ASCII in the buffer gives a negative
        // count and falls back to the text path.
        if ((n = RawAsciiChars(FTmp, buf)) < 0) return false;
        p = buf;
        break;
    default:
        return false;
    }
    if (!plain(p, n)) return false;
    // WriteData returns right after a success here, so the current column is recorded before the
    // cell is written.
    Statistic.CurrentCol = Cell.Col;
    const TCellMarkup& m = CachedCellMarkup(Cell);
    Out().Put(m.Open);
    if (n == 0)
        Put(u"&nbsp;");
    else
        PutAscii(p, size_t(n));
    Out().Put(m.Close);
    return true;
}

void TQVExportToHTML::WriteData(TQVXCell& Cell) {
    if (Cell.HasRaw() && WriteRawData(Cell)) return;
    // The raw route was not taken, so the text has to be made before anything below reads it.
    Cell.MakeText();
    PrepareCell(Cell);
    const bool data = IsDataArea;
    const bool detail = Statistic.CurrentDetailLevel != nullptr;
    const bool colors = Has(soColorsFonts);
    // Rows of the reversed layout come as columns: no cache for so many.
    if (CellIsCached(Cell) && !IsPictureCell(Cell.Field, Cell.Type, Cell.Text)) {
        const TCellMarkup& m = CachedCellMarkup(Cell);
        Out().Put(m.Open);
        if (Cell.Text.isEmpty()) {
            Put(u"&nbsp;");
        } else if (NeedsEscape(Cell.Text)) {
            FTmp.resize(0);
            AppendEscaped(FTmp, Cell.Text);
            Put(FTmp);
        } else {
            Put(Cell.Text);
        }
        Out().Put(m.Close);
        return;
    }
    // Only header and footer lines may carry markup of their own; source
    // values are always escaped.
    const bool bare = HeaderFooterWithHTML && !data;
    QString& text = FText;
    if (!bare) {
        // With a font the escaped text goes to FTmp first, because the font markup is then built
        // around it in FText. Without one it is escaped straight into FText.
        QString& esc = colors && Cell.Font ? FTmp : FText;
        esc.resize(0);
        if (Cell.Text.isEmpty())
            esc.append(QLatin1StringView("&nbsp;"));
        else
            AppendEscaped(esc, Cell.Text);
        if (colors && Cell.Font) {
            FText.resize(0);
            AppendFontMarkup(FText, FTmp, *Cell.Font);
        }
    }

    QString& attr = FAttr;
    attr.resize(0);
    if (colors && Cell.Color != TColor(-1) && Cell.Color != clNone && Cell.Color != clDefault) {
        AppendColor(attr, Cell.Color, true);
        attr.append(u' ');
    }
    if (data && !detail && Cell.Col >= 0 && size_t(Cell.Col) < FWidths.size() &&
        FWidths[size_t(Cell.Col)] > 0) {
        attr.append(QLatin1StringView("width=\""));
        AppendInt(attr, 16 * qint64(FWidths[size_t(Cell.Col)]));
        attr.append(QLatin1StringView("\" "));
    }
    if (!FMergeAttr.isEmpty()) {
        attr.append(FMergeAttr);
        attr.append(u' ');
        // Used up by this cell; left in place it would widen the next one and keep it off the
        // cached path.
        FMergeAttr.clear();
    }
    QString& tag = FTag;
    static const QString th = QStringLiteral("th"), td = QStringLiteral("td");
    // The handler below may replace the tag, which is why the closing tag is also written from
    // this variable. It gets a null column for header and footer lines.
    tag = Statistic.CurrentSection == esTitle && !detail ? th : td;
    if (OnGetExtHTMLCellParamsEvent)
        OnGetExtHTMLCellParamsEvent(this, data ? CellColumn(Cell.Col) : nullptr, tag, attr);

    const QStringView alignAttr = Cell.Alignment == taRightJustify ? QStringView(u"align=\"right\"")
                                  : Cell.Alignment == taCenter ? QStringView(u"align=\"center\"")
                                                               : QStringView();
    if (!data) {
        if (bare) {
            Put(Cell.Text);
            Put(u"\r\n");
        } else {
            Put(u"<p ");
            Put(attr);
            Put(alignAttr);
            Put(u">");
            Put(text);
            Put(u"</p>\r\n");
        }
        return;
    }
    // Added after the handler has run, so a handler does not see the alignment. No space is
    // inserted in between; the parts built above each end with one.
    attr.append(alignAttr);
    // This is a view into FAttr, so the buffer must stay unchanged until the cell has been put
    // together.
    QStringView a = QStringView(attr).trimmed();
    if (IsPictureCell(Cell.Field, Cell.Type, Cell.Text)) {
        if (!a.isEmpty())
            FTmp = u' ' + a.toString();
        else
            FTmp.resize(0);
        // FTag and FTmp are passed by reference, so WritePicture must not use either as scratch
        // space. The attributes carry their own leading space.
        WritePicture(PictureCellBytes(Cell.Field, Cell.Text), tag, FTmp);
        return;
    }
    // One write per cell.
    QString& cell = FCell;
    cell.resize(0);
    cell.append(QLatin1StringView("  <"));
    cell.append(tag);
    if (!a.isEmpty()) {
        cell.append(u' ');
        cell.append(a);
    }
    cell.append(u'>');
    // Line feeds in a memo become br tags: two lines a and b give a<br>b. This happens after
    // escaping, which would otherwise turn the tags into visible text.
    if (Cell.Type == ctMEMO && text.contains(u'\n')) {
        QStringView rest(text);
        for (qsizetype k; (k = rest.indexOf(u'\n')) >= 0; rest = rest.mid(k + 1)) {
            cell.append(rest.left(k));
            cell.append(QLatin1StringView("<br>"));
        }
        cell.append(rest);
    } else {
        cell.append(text);
    }
    cell.append(QLatin1StringView("</"));
    cell.append(tag);
    cell.append(QLatin1StringView(">\r\n"));
    Put(cell);
}

void TQVExportToHTML::WritePicture(const QByteArray& Bytes, const QString& Tag,
                                   const QString& Attrs) {
    const TQVXPictureInfo info = QVXPictureInfo(Bytes);
    // Unrecognised bytes stop the export with the row and column, before any file is created or
    // markup written.
    if (info.Kind == TQVXPictureInfo::pkUnknown)
        throw EInvalidGraphic(QStringLiteral("Unknown picture format in row %1, column %2.")
                                  .arg(RecordInProgress())
                                  .arg(Statistic.CurrentCol));
    const QByteArray data = info.Kind == TQVXPictureInfo::pkDIB ? BmpFromDib(Bytes) : Bytes;
    QString src;
    if (EmbeddedImages) {
        src = QStringLiteral("data:") + QLatin1StringView(info.Mime()) +
              QStringLiteral(";base64,") + QString::fromLatin1(Encode64(data));
    } else {
        // Pictures are named after the output file and linked relative to it,
        // so split files and other pages beside it keep their own pictures.
        const QString out = CurrentFileName();
        QString path;
        if (IsMyFileStream && !out.isEmpty()) {
            // Only the last suffix is dropped: for sales.2.html the first PNG is named
            // sales.2_img1.png. The link holds just the percent-encoded name, so the page and its
            // pictures can be moved together.
            const QFileInfo fi(out);
            const QString name = fi.completeBaseName() + QStringLiteral("_img") +
                                 QString::number(FPictureNo) + QLatin1StringView(info.Ext());
            path = fi.absoluteDir().filePath(name);
            src = QString::fromLatin1(QUrl::toPercentEncoding(name));
        } else {
            // Without an output file name of its own the picture goes to the temporary folder. The
            // temporary file object serves only to reserve a unique name; automatic removal is off
            // because the page links to the file by its full address.
            QTemporaryFile tmp(
                QDir(GetTempDir())
                    .filePath(QStringLiteral("QVX_XXXXXX") + QLatin1StringView(info.Ext())));
            tmp.setAutoRemove(false);
            if (!tmp.open())
                throw EFCreateError(QStringLiteral("Cannot create a picture file. ") +
                                    tmp.errorString());
            path = tmp.fileName();
            src = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
        }
        ++FPictureNo;
        // Listed before it is written, so that InternalFileClose also removes it if the write
        // below makes the run fail.
        FPictureFiles << path;
        // The name receives its contents only on commit, so an interrupted write leaves no half
        // picture under it.
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                    .arg(QDir::toNativeSeparators(path), f.errorString()));
    }
    QString cell = QStringLiteral("  <") + Tag + Attrs + u'>' + QStringLiteral("<img src=\"");
    // The percent signs of an encoded link become numeric references here; a browser reads them
    // back as percent signs, so the address stays the same.
    AppendEscaped(cell, src);
    cell += QStringLiteral("\" width=\"") + QString::number(info.Width) +
            QStringLiteral("\" height=\"") + QString::number(info.Height) +
            QStringLiteral("\"></") + Tag + QStringLiteral(">\r\n");
    Put(cell);
}

} // namespace QVX
