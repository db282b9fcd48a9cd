#include <QVExport/pdf/QVX2PDF.h>

#include <QCryptographicHash>
#include <QDateTime>

#include <zlib.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace QVX {

// ---- fonts ------------------------------------------------------------------

// One PDF font: a standard font with WinAnsi text, or an embedded composite
// font over an installed face.
struct TQVExportToPDF::TPdfFontEntry {
    int Obj = 0;
    bool Cid = false;
    QByteArray BaseFont;
    TFontFacePtr Face;
    // Composite fonts: CID -> glyph, unicode, width (CID 0 is unused).
    std::vector<unsigned> Gid{0};
    std::vector<char32_t> Uni{0};
    std::vector<int> W{0};
    QHash<char32_t, quint16> CidOf;

    quint16 Cid4(char32_t c, unsigned gid) {
        auto it = CidOf.constFind(c);
        if (it != CidOf.constEnd()) return *it;
        const quint16 cid = quint16(Gid.size());
        Gid.push_back(gid);
        Uni.push_back(c);
        W.push_back(Face ? Face->Advance(gid) : 500);
        CidOf.insert(c, cid);
        return cid;
    }
};

// All that one family and style of the cells needs: the standard font, the
// widths of its WinAnsi characters, and the faces for other characters.
struct TQVExportToPDF::TFontGroup {
    QByteArray Base14;
    bool Bold = false, Italic = false, Symbolic = false;
    int StdFont = -1;  // index into FFonts, made on first use
    TFontFacePtr Face; // metric-compatible installed face
    double AnsiW[256];
    struct TGlyph {
        int Font;
        quint16 Cid;
        double W; // 1/1000 em
    };
    QHash<char32_t, TGlyph> Glyphs;
};

namespace {

const char* const FilterNames[] = {"ASCIIHexDecode", "ASCII85Decode", "LZWDecode", "DCTDecode",
                                   "FlateDecode"};

void AppendInt(std::string& s, long long v) {
    char b[24];
    auto r = std::to_chars(b, b + sizeof b, v);
    s.append(b, size_t(r.ptr - b));
}

// A number given in hundredths: two decimals at most, no trailing zeros,
// "." as separator.
void AppendCenti(std::string& s, long long c) {
    if (c < 0) {
        s += '-';
        c = -c;
    }
    AppendInt(s, c / 100);
    const int f = int(c % 100);
    if (f) {
        s += '.';
        s += char('0' + f / 10);
        if (f % 10) s += char('0' + f % 10);
    }
}

// A number rounded to hundredths, as AppendCenti writes it.
void AppendNum(std::string& s, double v) {
    AppendCenti(s, std::llround(v * 100));
}

// The text font operator: font number font (from 0) at size points.
void AppendFontOp(std::string& s, int font, double size) {
    s += "/F";
    AppendInt(s, font + 1);
    s += ' ';
    AppendNum(s, size);
    s += " Tf";
}

// Numbers separated by blanks (operands of one operator).
void AppendNums(std::string& s, std::initializer_list<double> v) {
    bool first = true;
    for (double x : v) {
        if (!first) s += ' ';
        AppendNum(s, x);
        first = false;
    }
}

void AppendColor(std::string& s, TColor c, bool stroke) {
    c = ColorToRGB(c);
    char b[40];
    std::snprintf(b, sizeof b, "%.3f %.3f %.3f %s\n", GetRValue(c) / 255.0, GetGValue(c) / 255.0,
                  GetBValue(c) / 255.0, stroke ? "RG" : "rg");
    s += b;
}

// Font family by the face name, as the standard fonts name it.
QByteArray FontFamily(const TFont& f, bool& symbolic) {
    symbolic = false;
    const QString n = f.Name.toUpper();
    const int st = (f.Bold() ? 1 : 0) | (f.Italic() ? 2 : 0);
    if (n.contains(u"ARIAL") || n.contains(u"MS SANS SERIF"))
        return QByteArray(std::array{"Helvetica", "Helvetica-Bold", "Helvetica-Oblique",
                                     "Helvetica-BoldOblique"}[st]);
    if (n.contains(u"COURIER"))
        return QByteArray(
            std::array{"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"}[st]);
    if (n.contains(u"SYMBOL")) {
        symbolic = true;
        return "Symbol";
    }
    if (n.contains(u"ZAPFDINGBATS") || n.contains(u"WINGDINGS")) {
        symbolic = true;
        return "ZapfDingbats";
    }
    return QByteArray(
        std::array{"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"}[st]);
}

// Installed faces with the metrics of the standard fonts.
QString CompatibleFamily(const QByteArray& base14) {
    if (base14.startsWith("Helvetica")) return QStringLiteral("Liberation Sans");
    if (base14.startsWith("Courier")) return QStringLiteral("Liberation Mono");
    if (base14.startsWith("Times")) return QStringLiteral("Liberation Serif");
    return QStringLiteral("DejaVu Sans");
}

// Rough widths when no installed font can be read.
double FallbackWidth(const QByteArray& base14, unsigned char b) {
    if (base14.startsWith("Courier")) return 600;
    if (b == ' ') return 250;
    if (b >= 'A' && b <= 'Z') return 667;
    if (b >= '0' && b <= '9') return 556;
    return 500;
}

char32_t AnsiToUnicode(unsigned char b) {
    static const char16_t hi[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    if (b >= 0x80 && b < 0xA0) return hi[b - 0x80];
    return b;
}

void AppendLiteral(std::string& s, unsigned char b) {
    if (b == '(' || b == ')' || b == '\\') {
        s += '\\';
        s += char(b);
    } else if (b < 32 || b == 127) {
        char o[5];
        std::snprintf(o, sizeof o, "\\%03o", b);
        s += o;
    } else {
        s += char(b);
    }
}

const char HexDigits[] = "0123456789ABCDEF";

void AppendHex4(std::string& s, unsigned v) {
    s += HexDigits[(v >> 12) & 15];
    s += HexDigits[(v >> 8) & 15];
    s += HexDigits[(v >> 4) & 15];
    s += HexDigits[v & 15];
}

bool IsBreak(char16_t c) {
    return c == u'\n' || c == u'\r';
}

// Uncompressed Windows bitmap to RGB rows, top to bottom.
bool DecodeBmp(const QByteArray& b, int& w, int& h, QByteArray& rgb) {
    auto u16 = [&](int at) {
        return at + 2 <= b.size() ? int(uchar(b[at]) | (uchar(b[at + 1]) << 8)) : 0;
    };
    auto u32 = [&](int at) {
        return at + 4 <= b.size() ? quint32(u16(at)) | (quint32(u16(at + 2)) << 16) : 0u;
    };
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
    const int dataAt = int(u32(10));
    const int hdr = int(u32(14));
    w = int(qint32(u32(18)));
    int hh = int(qint32(u32(22)));
    const int bpp = u16(28);
    const quint32 comp = u32(30);
    if (w <= 0 || hh == 0 || w > 20000 || std::abs(hh) > 20000) return false;
    if (comp != 0 && !(comp == 3 && (bpp == 16 || bpp == 32))) return false;
    const bool topDown = hh < 0;
    h = std::abs(hh);
    const qint64 stride = ((qint64(w) * bpp + 31) / 32) * 4;
    if (dataAt < 0 || dataAt + stride * h > b.size()) return false;
    const int palAt = 14 + hdr;
    rgb.resize(qsizetype(w) * h * 3);
    uchar* o = reinterpret_cast<uchar*>(rgb.data());
    for (int y = 0; y < h; ++y) {
        const uchar* row = reinterpret_cast<const uchar*>(b.constData()) + dataAt +
                           stride * (topDown ? y : h - 1 - y);
        for (int x = 0; x < w; ++x) {
            int r = 0, g = 0, bl = 0;
            if (bpp == 24 || bpp == 32) {
                const uchar* p = row + x * (bpp / 8);
                bl = p[0];
                g = p[1];
                r = p[2];
            } else if (bpp == 16) {
                const int v = row[2 * x] | (row[2 * x + 1] << 8);
                r = ((v >> 10) & 31) * 255 / 31;
                g = ((v >> 5) & 31) * 255 / 31;
                bl = (v & 31) * 255 / 31;
            } else if (bpp == 8 || bpp == 4 || bpp == 1) {
                int idx = bpp == 8   ? row[x]
                          : bpp == 4 ? ((row[x / 2] >> (x % 2 ? 0 : 4)) & 15)
                                     : ((row[x / 8] >> (7 - x % 8)) & 1);
                const int at = palAt + idx * 4;
                if (at + 3 > b.size()) return false;
                bl = uchar(b[at]);
                g = uchar(b[at + 1]);
                r = uchar(b[at + 2]);
            } else {
                return false;
            }
            *o++ = uchar(r);
            *o++ = uchar(g);
            *o++ = uchar(bl);
        }
    }
    return true;
}

} // namespace

// ---- component --------------------------------------------------------------

TQVExportToPDF::TQVExportToPDF(QObject* AOwner) : TQVExportToCellFile(AOwner) {
    SetTableType(tePDF);
}

TQVExportToPDF::~TQVExportToPDF() = default;

QString TQVExportToPDF::PDFColor(TColor Color, bool Stroke) {
    std::string s;
    AppendColor(s, Color, Stroke);
    s.resize(s.size() - 1);
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

QString TQVExportToPDF::DateToPDFString(const QDateTime& DT) {
    return DT.toString(QStringLiteral("yyyyMMddHHmmss"));
}

QByteArray TQVExportToPDF::PDFTextString(const QString& S) {
    bool ascii = true;
    for (QChar c : S)
        if (c.unicode() < 32 || c.unicode() > 126) ascii = false;
    std::string s;
    if (ascii) {
        s += '(';
        for (QChar c : S) AppendLiteral(s, uchar(c.unicode()));
        s += ')';
    } else {
        s += "<FEFF";
        for (QChar c : S) AppendHex4(s, c.unicode());
        s += '>';
    }
    return QByteArray(s.data(), qsizetype(s.size()));
}

void TQVExportToPDF::Emit(const char* p, size_t n) {
    Out().Put(p, n);
    FFilePos += qint64(n);
}

void TQVExportToPDF::EmitObjStart(int obj) {
    FOffsets[size_t(obj)] = FFilePos;
    FNum.clear();
    AppendInt(FNum, obj);
    FNum += " 0 obj\r\n";
    Emit(FNum);
}

void TQVExportToPDF::EmitStream(int obj, const std::string& dict, const QByteArray& data) {
    EmitObjStart(obj);
    std::string d = "<< ";
    d += dict;
    d += " /Length ";
    AppendInt(d, data.size());
    d += " >>\r\nstream\r\n";
    Emit(d);
    Emit(data.constData(), size_t(data.size()));
    Emit("\r\nendstream\r\nendobj\r\n");
}

int TQVExportToPDF::ZLevel() const {
    switch (CompressionMethod) {
    case cmFastest:
        return 0;
    case cmNormal:
        return 1;
    default:
        return Z_DEFAULT_COMPRESSION;
    }
}

QByteArray TQVExportToPDF::Deflate(const char* p, size_t n, int level) const {
    uLongf len = compressBound(uLong(n));
    QByteArray out(qsizetype(len), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(p),
                  uLong(n), level) != Z_OK)
        throw EWriteError(QStringLiteral("Cannot compress a PDF stream."));
    out.resize(qsizetype(len));
    return out;
}

// Encodes with the filter asked for; filters that cannot be applied here
// (LZW, DCT) fall back to Flate, so the name written is always the filter
// really used.
QByteArray TQVExportToPDF::EncodeFilter(const QByteArray& data, TPDFFilterDecode f,
                                        QByteArray& filterName) const {
    if (f == fdLZW || f == fdDCT) f = fdFlate;
    filterName = FilterNames[f];
    QByteArray out;
    if (f == fdFlate) return Deflate(data.constData(), size_t(data.size()), ZLevel());
    if (f == fdASCIIHex) {
        out.reserve(data.size() * 2 + data.size() / 39 + 2);
        for (qsizetype i = 0; i < data.size(); ++i) {
            const uchar b = uchar(data[i]);
            out += HexDigits[b >> 4];
            out += HexDigits[b & 15];
            if (i % 39 == 38) out += '\n';
        }
        out += '>';
        return out;
    }
    // ASCII85
    out.reserve(data.size() * 5 / 4 + 8);
    const qsizetype n = data.size();
    for (qsizetype i = 0; i < n; i += 4) {
        const int k = int(std::min<qsizetype>(4, n - i));
        quint32 v = 0;
        for (int j = 0; j < 4; ++j) v = (v << 8) | (j < k ? uchar(data[i + j]) : 0);
        if (k == 4 && v == 0) {
            out += 'z';
            continue;
        }
        char c[5];
        for (int j = 4; j >= 0; --j) {
            c[j] = char('!' + v % 85);
            v /= 85;
        }
        out.append(c, k + 1);
        if ((i / 4) % 15 == 14) out += '\n';
    }
    out += "~>";
    return out;
}

void TQVExportToPDF::WriteString(const QString& s) {
    // Text lines of the page content (or of the file when no page is open).
    std::string b;
    b.reserve(size_t(s.size()) + 2);
    for (QChar c : s) b += char(UnicodeToAnsi(c.unicode()));
    b += "\r\n";
    if (FPageOpen && !FPanelBuf.empty())
        FPanelBuf[0] += b;
    else if (OutputStream)
        Emit(b);
}

void TQVExportToPDF::WriteFileBegin() {
    TQVExportToCellFile::WriteFileBegin();
    FFilePos = 0;
    FOffsets.assign(5, -1);
    FNodes.clear();
    FTotalPages = 0;
    FPageOpen = false;
    FLastMergeCol = -1;
    FGroups.clear();
    FFonts.clear();
    FImages.clear();
    FLastGroup = -1;
    FLastFontStyle = -1;
    FColWidths.clear();
    FColPos.clear();
    FPanels = 1;
    FPanelBuf.assign(1, {});
    FRowCount = 0;
    FResourcesObj = 4;
    const bool portrait = PageSetup.Orientation != emLandscape;
    FPageWidth = FOneSheetWidth = portrait ? 612 : 792;
    FPageHeight = portrait ? 792 : 612;
    FMarginL = FMarginT = FMarginR = FMarginB = 10;
    if (!PageSetup.UseDefault) {
        double k = 1;
        switch (PageSetup.Measure) {
        case emInch:
            k = 72;
            break;
        case emCentimeters:
            k = 72 / 2.54;
            break;
        case emPicas:
            k = 12;
            break;
        default:
            break;
        }
        auto m = [&](float v) { return std::clamp(double(v) * k, 0.0, 200.0); };
        FMarginL = m(PageSetup.LeftMargin);
        FMarginT = m(PageSetup.TopMargin);
        FMarginR = m(PageSetup.RightMargin);
        FMarginB = m(PageSetup.BottomMargin);
    }
    FFitted = AutoFitColumns;
    FFit = {};
    if (FFitted) {
        // Paper of the locale; the orientation follows with the columns.
        const TQVXPaper paper = QVXLocalePaper();
        FPageWidth = FOneSheetWidth = paper.Width;
        FPageHeight = paper.Height;
        if (PageSetup.UseDefault) FMarginL = FMarginT = FMarginR = FMarginB = TQVXFitPage().Left;
    }
    if (!OutputStream) return;
    Emit("%PDF-1.2\r\n%\xE2\xE3\xCF\xD3\r\n");
    EmitObjStart(1);
    std::string c = "<< /Type /Catalog \r\n/Pages 3 0 R ";
    static const char* const layouts[] = {"",
                                          "SinglePage",
                                          "OneColumn",
                                          "TwoColumnLeft",
                                          "TwoColumnRight",
                                          "TwoPageLeft",
                                          "TwoPageRight"};
    if (PageLayout != eplDefault) {
        c += "\r\n/PageLayout /";
        c += layouts[PageLayout];
    }
    if (ViewerPreferences) {
        c += "\r\n/ViewerPreferences <<";
        static const char* const prefs[] = {"/HideToolbar true", "/HideMenubar true",
                                            "/HideWindowUI true", "/FitWindow true",
                                            "/CenterWindow true"};
        for (int i = 0; i < 5; ++i)
            if (ViewerPreferences & (1 << i)) {
                c += "\r\n";
                c += prefs[i];
            }
        c += "\r\n>>";
    }
    c += ">> \r\nendobj\r\n";
    Emit(c);
}

void TQVExportToPDF::WriteDimensions(int intRowCount, int intColCount) {
    TQVExportToCellFile::WriteDimensions(intRowCount, intColCount);
    FColWidths.assign(size_t(std::max(intColCount, 0)), -1);
    LayoutColumns();
}

void TQVExportToPDF::WriteColWidth(int intCurColumn, int intColWidth) {
    TQVExportToCellFile::WriteColWidth(intCurColumn, intColWidth);
    if (intCurColumn < 0) return;
    if (size_t(intCurColumn) >= FColWidths.size()) FColWidths.resize(size_t(intCurColumn) + 1, -1);
    // Width in characters, 8 points each; columns without a width get 10.
    FColWidths[size_t(intCurColumn)] = (intColWidth > 0 ? std::min(intColWidth, 1000) : 10) * 8;
    LayoutColumns();
}

// Output columns of the table with their longest texts and titles.
std::vector<TQVXFitColumn> TQVExportToPDF::FitColumns() {
    return TableFitColumns(true);
}

// The fitted page and column widths, before the first page begins.
void TQVExportToPDF::FitPage() {
    std::vector<size_t> given;
    for (size_t i = 0; i < FColWidths.size(); ++i)
        if (FColWidths[i] >= 0) given.push_back(i);
    std::vector<TQVXFitColumn> cols = FitColumns();
    if (CurrentLayout() != elColumnar)
        cols = QVXFoldFitColumns(cols, AdditionalHeaderCount, int(given.size()));
    cols.resize(given.size(), cols.empty() ? TQVXFitColumn{} : cols.back());
    TQVXFitPage page;
    page.Paper = QVXLocalePaper();
    page.Orientation = PageSetup.Orientation;
    page.Left = FMarginL;
    page.Top = FMarginT;
    page.Right = FMarginR;
    page.Bottom = FMarginB;
    // Text starts 2 points inside the cell and wraps 2 points before its end.
    page.CellPadding = 5;
    FFit = QVXFitTable(cols, page);
    FPageWidth = FOneSheetWidth = FFit.PageWidth;
    FPageHeight = FFit.PageHeight;
    for (size_t k = 0; k < given.size(); ++k) FColWidths[given[k]] = FFit.Widths[k];
    LayoutColumns();
}

// Column positions; the page widens by whole sheets up to the widest page a
// viewer shows, and columns beyond it go to further pages to the right.
void TQVExportToPDF::LayoutColumns() {
    FColPos.assign(FColWidths.size(), {});
    int panel = 0;
    double x = FMarginL, widest = FMarginL;
    for (size_t i = 0; i < FColWidths.size(); ++i) {
        // Slots that got no width take no room.
        const double w = FColWidths[i] >= 0 ? FColWidths[i] : 0;
        if (x > FMarginL && x + w + FMarginR > MaxPageWidth) {
            ++panel;
            x = FMarginL;
        }
        FColPos[i] = {panel, x, std::min(w, MaxPageWidth - FMarginL - FMarginR)};
        x += FColPos[i].W;
        widest = std::max(widest, x);
    }
    FPanels = panel + 1;
    // The fitted page keeps its size: its columns take no more than its text.
    if (FFitted && FFit.PageWidth > 0) return;
    FPageWidth = FOneSheetWidth;
    while (FPageWidth < widest + FMarginR && FPageWidth + FOneSheetWidth <= MaxPageWidth)
        FPageWidth += FOneSheetWidth;
    if (FPageWidth < widest + FMarginR) FPageWidth = MaxPageWidth;
}

void TQVExportToPDF::WriteHeader() {
    if (FFitted) FitPage();
    WritePageBegin();
    TQVExportToCellFile::WriteHeader();
}

void TQVExportToPDF::WritePageBegin() {
    FCurY = 0;
    FCurYPos = FMarginT;
    FPanelBuf.resize(size_t(FPanels));
    for (auto& b : FPanelBuf) b.assign("0.753 0.753 0.753 RG\n");
    FPanelFont.assign(size_t(FPanels), {-1, 0.0});
    FPageOpen = true;
}

void TQVExportToPDF::BeginPageIfNeeded() {
    if (!FPageOpen) WritePageBegin();
}

void TQVExportToPDF::WritePageEnd() {
    if (!FPageOpen) return;
    FPageOpen = false;
    const int level = ZLevel();
    for (auto& buf : FPanelBuf) {
        if (FTotalPages % 10 == 0) FNodes.push_back({NewObj(), {}});
        ++FTotalPages;
        const int page = NewObj(), content = NewObj();
        FNodes.back().second.push_back(page);
        std::string p = "<< /Type /Page \r\n/Parent ";
        AppendInt(p, FNodes.back().first);
        p += " 0 R \r\n/MediaBox [0 0 ";
        AppendNums(p, {FPageWidth, FPageHeight});
        p += "] \r\n/Resources ";
        AppendInt(p, FResourcesObj);
        p += " 0 R\r\n/Contents ";
        AppendInt(p, content);
        p += " 0 R >> \r\nendobj\r\n";
        EmitObjStart(page);
        Emit(p);
        if (level != 0)
            EmitStream(content, "/Filter /FlateDecode", Deflate(buf.data(), buf.size(), level));
        else
            EmitStream(content, "", QByteArray::fromRawData(buf.data(), qsizetype(buf.size())));
        buf.clear();
    }
}

// ---- cells -----------------------------------------------------------------

int TQVExportToPDF::GroupFor(const TFont& f) {
    if (FLastGroup >= 0 && f.Style == FLastFontStyle && f.Name == FLastFontName) return FLastGroup;
    bool symbolic = false;
    const QByteArray base = FontFamily(f, symbolic);
    int found = -1;
    for (size_t i = 0; i < FGroups.size(); ++i)
        if (FGroups[i]->Base14 == base) found = int(i);
    if (found < 0) {
        auto g = std::make_unique<TFontGroup>();
        g->Base14 = base;
        g->Symbolic = symbolic;
        g->Bold = base.contains("Bold");
        g->Italic = base.contains("Italic") || base.contains("Oblique");
        g->Face = TFontCatalog::Instance().FindFace(CompatibleFamily(base), g->Bold, g->Italic);
        for (int b = 0; b < 256; ++b) {
            double w = FallbackWidth(base, uchar(b));
            if (g->Face && !symbolic) {
                const unsigned gid = g->Face->GlyphIndex(AnsiToUnicode(uchar(b)));
                if (gid) w = g->Face->Advance(gid);
            }
            g->AnsiW[b] = w;
        }
        FGroups.push_back(std::move(g));
        found = int(FGroups.size()) - 1;
    }
    FLastGroup = found;
    FLastFontName = f.Name;
    FLastFontStyle = f.Style;
    return found;
}

int TQVExportToPDF::CidFontFor(const TFontFacePtr& face) {
    for (size_t i = 0; i < FFonts.size(); ++i)
        if (FFonts[i]->Cid && FFonts[i]->Face == face) return int(i);
    auto e = std::make_unique<TPdfFontEntry>();
    e->Obj = NewObj();
    e->Cid = true;
    e->Face = face;
    e->BaseFont = face ? face->Metrics().PostScriptName : QByteArray("Unknown");
    FFonts.push_back(std::move(e));
    return int(FFonts.size()) - 1;
}

// Width in 1/1000 em; for composite text also picks the glyph.
double TQVExportToPDF::CharWidth(TFontGroup& g, bool cid, char32_t c) {
    if (!cid) return g.AnsiW[UnicodeToAnsi(char16_t(c))];
    auto it = g.Glyphs.constFind(c);
    if (it != g.Glyphs.constEnd()) return it->W;
    TFontFacePtr face = g.Face;
    unsigned gid = face ? face->GlyphIndex(c) : 0;
    if (!gid) {
        if (TFontFacePtr alt = TFontCatalog::Instance().FindFaceFor(c, g.Bold, g.Italic)) {
            face = alt;
            gid = alt->GlyphIndex(c);
        }
    }
    // Characters no font has keep their own code (for text extraction) and
    // show the missing-glyph box.
    const int font = CidFontFor(face);
    const quint16 cidNo = FFonts[size_t(font)]->Cid4(c, gid);
    const TFontGroup::TGlyph glyph{font, cidNo, double(FFonts[size_t(font)]->W[cidNo])};
    g.Glyphs.insert(c, glyph);
    return glyph.W;
}

void TQVExportToPDF::WriteRowStart() {
    TQVExportToCellFile::WriteRowStart();
    FRowCount = 0;
    FLines.clear();
    BeginPageIfNeeded();
}

void TQVExportToPDF::WriteMergeData(TQVXCell& Cell, int MergeCols) {
    FLastMergeCol = MergeCols >= 2 ? MergeCols : -1;
    TQVExportToCellFile::WriteMergeData(Cell, MergeCols);
    FLastMergeCol = -1;
}

void TQVExportToPDF::WriteData(TQVXCell& Cell) {
    PrepareCell(Cell);
    if (FRowCount == FRow.size()) FRow.emplace_back();
    TCell& c = FRow[FRowCount++];
    const TQVXSection sec = Statistic.CurrentSection;
    c.FullWidth = sec == esHeader || sec == esFooter;
    // Reversed layout: one output column per record, one line per field.
    c.Col = Cell.Col;
    c.FixedTop = Layout == elReversedColumnar && !c.FullWidth ? FMarginT + 20.0 * Cell.Row : -1;
    c.Span = FLastMergeCol >= 2 ? FLastMergeCol : 1;
    c.Al = Cell.Alignment;
    c.Back = Cell.Color;
    c.HasFont = Cell.Font != nullptr;
    const TFont& f = Cell.Font ? *Cell.Font : fontUser;
    c.Group = GroupFor(f);
    c.Size = f.Size > 0 ? std::min(f.Size, 400) : 8;
    c.FontColor = Has(soColorsFonts) ? ColorToRGB(f.Color) : clBlack;
    c.Image = -1;
    c.Text.clear();
    if (Cell.Type == ctGraphic) {
        c.Image = AddImage(Cell.Text.toLatin1(), c.ImgW, c.ImgH);
        if (c.Image >= 0) return;
    }
    if (!Cell.Font) return;
    c.Text = Cell.Text;
    c.Cid = false;
    if (!FGroups[size_t(c.Group)]->Symbolic) {
        for (QChar ch : c.Text) {
            const char16_t u = ch.unicode();
            if (u >= 32 && u != '?' && UnicodeToAnsi(u) == '?') {
                c.Cid = TFontCatalog::Instance().Available();
                break;
            }
        }
    }
}

int TQVExportToPDF::AddImage(const QByteArray& bytes, int& w, int& h) {
    QByteArray rgb;
    if (!DecodeBmp(bytes, w, h, rgb)) return -1;
    QByteArray filter;
    const QByteArray data = EncodeFilter(rgb, ImageDecode, filter);
    const int obj = NewObj();
    std::string d = "/Type /XObject /Subtype /Image /Name /Im";
    AppendInt(d, qsizetype(FImages.size()) + 1);
    d += " /Width ";
    AppendInt(d, w);
    d += " /Height ";
    AppendInt(d, h);
    d += " /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /";
    d += filter.constData();
    EmitStream(obj, d, data);
    FImages.push_back({obj, w, h});
    return int(FImages.size()) - 1;
}

void TQVExportToPDF::Geometry(const TCell& c, int& panel, double& left, double& right) const {
    const double pageRight = FPageWidth - FMarginR;
    if (c.FullWidth || FColPos.empty()) {
        panel = 0;
        left = FMarginL;
        right = pageRight;
        return;
    }
    const size_t col = size_t(std::clamp(c.Col, 0, int(FColPos.size()) - 1));
    const TColumnPos& p = FColPos[col];
    panel = p.Panel;
    left = p.X;
    size_t last = std::min(FColPos.size() - 1, col + size_t(std::max(c.Span, 1)) - 1);
    while (last > col && FColPos[last].Panel != panel) --last;
    right = last + 1 >= FColPos.size() ? pageRight : FColPos[last].X + FColPos[last].W;
    if (last + 1 < FColPos.size() && FColPos[last + 1].Panel != panel) right = pageRight;
    right = std::min(right, pageRight);
}

// Breaks a cell text into lines that fit the width: at line breaks, at
// blanks, and inside words longer than a line.
void TQVExportToPDF::WrapCell(TCell& c, double width) {
    c.LineStart = int(FLines.size());
    c.LineCount = 0;
    if (c.Text.isEmpty()) return;
    TFontGroup& g = *FGroups[size_t(c.Group)];
    const double k = c.Size / 1000.0;
    const QChar* s = c.Text.constData();
    const int n = int(c.Text.size());
    int start = 0, lastBlank = -1;
    double w = 0, wAtBlank = 0;
    auto push = [&](int a, int b, double lw) {
        while (b > a && s[b - 1] == u' ') {
            --b;
            lw -= g.AnsiW[' '] * k;
        }
        FLines.push_back({a, b, std::max(lw, 0.0)});
        ++c.LineCount;
    };
    for (int i = 0; i < n;) {
        const char16_t u = s[i].unicode();
        if (IsBreak(u)) {
            push(start, i, w);
            i += (u == u'\r' && i + 1 < n && s[i + 1] == u'\n') ? 2 : 1;
            start = i;
            w = 0;
            lastBlank = -1;
            continue;
        }
        int step = 1;
        char32_t cp = u;
        if (QChar::isHighSurrogate(u) && i + 1 < n && s[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(u, s[i + 1].unicode());
            step = 2;
        }
        const double cw = CharWidth(g, c.Cid, cp < 32 ? U' ' : cp) * k;
        if (w + cw > width && i > start) {
            if (u == u' ') {
                push(start, i, w);
                start = i + 1;
                w = 0;
                lastBlank = -1;
                i += 1;
                continue;
            }
            if (lastBlank > start) {
                push(start, lastBlank, wAtBlank);
                w -= wAtBlank + g.AnsiW[' '] * k;
                start = lastBlank + 1;
            } else {
                push(start, i, w);
                start = i;
                w = 0;
            }
            lastBlank = -1;
        }
        if (u == u' ') {
            lastBlank = i;
            wAtBlank = w;
        }
        w += cw;
        i += step;
    }
    if (start < n) push(start, n, w);
}

void TQVExportToPDF::MoveText(std::string& out, TTextObject& t, double x, double y) {
    // Td moves from the start of the previous line: relative to where the
    // text object stands, in the hundredths the page content is written in.
    const long long cx = std::llround(x * 100), cy = std::llround(y * 100);
    AppendCenti(out, cx - t.X);
    out += ' ';
    AppendCenti(out, cy - t.Y);
    t.X = cx;
    t.Y = cy;
}

void TQVExportToPDF::DrawText(std::string& out, TTextObject& t, TCell& c, int line, double x,
                              double y) {
    const TLine& L = FLines[size_t(line)];
    if (L.End <= L.Start) return;
    TFontGroup& g = *FGroups[size_t(c.Group)];
    const QChar* s = c.Text.constData();
    if (!t.Open) {
        out += "BT\n";
        t = TTextObject{};
        t.Open = true;
    }
    if (!c.Cid) {
        if (g.StdFont < 0) {
            auto e = std::make_unique<TPdfFontEntry>();
            e->Obj = NewObj();
            e->BaseFont = g.Base14;
            FFonts.push_back(std::move(e));
            g.StdFont = int(FFonts.size()) - 1;
        }
        auto& cur = FPanelFont[size_t(FDrawPanel)];
        if (cur.first != g.StdFont || cur.second != c.Size) {
            AppendFontOp(out, g.StdFont, c.Size);
            out += '\n';
            cur = {g.StdFont, c.Size};
        }
        MoveText(out, t, x, y);
        out += " Td (";
        for (int i = L.Start; i < L.End; ++i) {
            const char16_t u = s[i].unicode();
            AppendLiteral(out, u < 32 ? ' ' : UnicodeToAnsi(u));
        }
        out += ") Tj\n";
        return;
    }
    MoveText(out, t, x, y);
    out += " Td\n";
    int curFont = -1;
    for (int i = L.Start; i < L.End; ++i) {
        char32_t cp = s[i].unicode();
        if (QChar::isHighSurrogate(char16_t(cp)) && i + 1 < L.End && s[i + 1].isLowSurrogate())
            cp = QChar::surrogateToUcs4(char16_t(cp), s[++i].unicode());
        if (cp < 32) cp = U' ';
        CharWidth(g, true, cp);
        const TFontGroup::TGlyph& gl = *g.Glyphs.constFind(cp);
        if (gl.Font != curFont) {
            if (curFont >= 0) out += "> Tj\n";
            AppendFontOp(out, gl.Font, c.Size);
            out += " <";
            curFont = gl.Font;
            FPanelFont[size_t(FDrawPanel)] = {gl.Font, c.Size};
        }
        AppendHex4(out, gl.Cid);
    }
    out += "> Tj\n";
}

// Draws lines [firstLine, firstLine + lines) of every cell of the row in a
// band of the page from top (distance from the page's top edge): in each
// panel the backgrounds and pictures, one text object with the texts, and
// one path with the rules.
void TQVExportToPDF::DrawRow(double top, double height, int firstLine, int lines, bool firstSlice) {
    const double LH = [&] {
        double m = 0;
        for (size_t i = 0; i < FRowCount; ++i) m = std::max(m, FRow[i].Size * 1.2);
        return m > 0 ? m : 9.6;
    }();
    const double padV = std::max(2.0, (Statistic.CurrentRowHeight - LH) / 2);
    FRowGeometry.resize(FRowCount);
    for (size_t i = 0; i < FRowCount; ++i) {
        TCell& c = FRow[i];
        TCellGeometry& gm = FRowGeometry[i];
        Geometry(c, gm.Panel, gm.Left, gm.Right);
        gm.Top = c.FixedTop >= 0 ? c.FixedTop : top;
        gm.Bottom = FPageHeight - gm.Top - height;
        std::string& out = FPanelBuf[size_t(gm.Panel)];
        if (Has(soColorsFonts) && ColorToRGB(c.Back) != clWhite) {
            AppendColor(out, c.Back, false);
            AppendNums(out, {gm.Left, gm.Bottom, gm.Right - gm.Left, height});
            out += " re f\n0.000 0.000 0.000 rg\n";
        }
        if (c.Image >= 0 && firstSlice) {
            const double w = std::min(double(c.ImgW), gm.Right - gm.Left - 2);
            const double h = std::min(double(c.ImgH) * w / std::max(c.ImgW, 1), height - 2);
            out += "q\n";
            AppendNums(out, {w, 0, 0, h, gm.Left + 1, FPageHeight - gm.Top - 1 - h});
            out += " cm\n/Im";
            AppendInt(out, c.Image + 1);
            out += " Do\nQ\n";
        }
    }
    FRowText.assign(size_t(FPanels), TTextObject{});
    for (size_t i = 0; i < FRowCount; ++i) {
        TCell& c = FRow[i];
        const TCellGeometry& gm = FRowGeometry[i];
        std::string& out = FPanelBuf[size_t(gm.Panel)];
        TTextObject& t = FRowText[size_t(gm.Panel)];
        FDrawPanel = gm.Panel;
        const bool color = c.FontColor != clBlack && c.LineCount > firstLine;
        if (color) AppendColor(out, c.FontColor, false);
        for (int j = 0; j < lines; ++j) {
            const int li = firstLine + j;
            if (li >= c.LineCount) break;
            const TLine& L = FLines[size_t(c.LineStart + li)];
            double x = gm.Left + 2;
            if (c.Al == taRightJustify)
                x = std::max(gm.Left + 2, gm.Right - 2 - L.Width);
            else if (c.Al == taCenter)
                x = std::max(gm.Left + 2, (gm.Left + gm.Right - L.Width) / 2);
            const double base = gm.Top + padV + j * LH + (LH - c.Size * 1.2) / 2 + c.Size * 0.9;
            DrawText(out, t, c, c.LineStart + li, x, FPageHeight - base);
        }
        if (color) out += "0.000 0.000 0.000 rg\n";
    }
    for (int p = 0; p < FPanels; ++p)
        if (FRowText[size_t(p)].Open) FPanelBuf[size_t(p)] += "ET\n";
    auto segment = [](std::string& out, double x0, double y0, double x1, double y1) {
        AppendNums(out, {x0, y0});
        out += " m ";
        AppendNums(out, {x1, y1});
        out += " l\n";
    };
    FRowRules.assign(size_t(FPanels), false);
    if (Has(soColLines)) {
        for (size_t i = 0; i < FRowCount; ++i) {
            const TCell& c = FRow[i];
            if (c.FullWidth) continue;
            const TCellGeometry& gm = FRowGeometry[i];
            std::string& out = FPanelBuf[size_t(gm.Panel)];
            segment(out, gm.Left, gm.Bottom, gm.Left, gm.Bottom + height);
            const size_t next = size_t(std::max(c.Col, 0) + std::max(c.Span, 1));
            if (next >= FColPos.size() || FColPos[next].W <= 0 || FColPos[next].Panel != gm.Panel)
                segment(out, gm.Right, gm.Bottom, gm.Right, gm.Bottom + height);
            FRowRules[size_t(gm.Panel)] = true;
        }
    }
    const bool rowLines = Has(soRowLines) && Layout != elReversedColumnar;
    for (int p = 0; p < FPanels; ++p) {
        std::string& out = FPanelBuf[size_t(p)];
        if (rowLines) {
            const double y = FPageHeight - top - height;
            segment(out, FMarginL, y, FPageWidth - FMarginR, y);
        }
        if (rowLines || FRowRules[size_t(p)]) out += "S\n";
    }
}

void TQVExportToPDF::WriteRowEnd() {
    BeginPageIfNeeded();
    const double H0 = std::max(Statistic.CurrentRowHeight, 4);
    double LH = 0;
    int maxLines = 0;
    double imgH = 0;
    for (size_t i = 0; i < FRowCount; ++i) {
        TCell& c = FRow[i];
        int panel;
        double left, right;
        Geometry(c, panel, left, right);
        WrapCell(c, std::max(right - left - 4, 1.0));
        maxLines = std::max(maxLines, c.LineCount);
        LH = std::max(LH, c.Size * 1.2);
        if (c.Image >= 0) imgH = std::max(imgH, double(c.ImgH) + 2);
    }
    if (LH <= 0) LH = 9.6;
    const double padV = std::max(2.0, (H0 - LH) / 2);
    double rowH = std::max({H0, maxLines * LH + 2 * padV, imgH});
    const double bottom = FPageHeight - FMarginB;
    const double usable = bottom - FMarginT;
    if (Layout == elReversedColumnar) {
        DrawRow(FMarginT, H0, 0, maxLines, true);
    } else {
        if (FCurYPos + rowH > bottom && FCurY > 0) {
            WritePageEnd();
            WritePageBegin();
        }
        // Taller than a page: the lines continue on the next pages, as many
        // on each as fit.
        const bool sliced = rowH > usable && maxLines > 1;
        const int perPage = sliced ? std::max(1, int((usable - 2 * padV) / LH)) : maxLines;
        for (int first = 0;;) {
            const int n = std::min(perPage, maxLines - first);
            const double h = sliced ? n * LH + 2 * padV : std::min(rowH, usable);
            DrawRow(FCurYPos, h, first, n, first == 0);
            FCurYPos += h;
            first += n;
            if (first >= maxLines) break;
            WritePageEnd();
            WritePageBegin();
        }
        ++FCurY;
    }
    FRowCount = 0;
    TQVExportToCellFile::WriteRowEnd();
}

// ---- file end --------------------------------------------------------------

void TQVExportToPDF::WriteFonts() {
    const int level = ZLevel();
    for (size_t i = 0; i < FFonts.size(); ++i) {
        TPdfFontEntry& f = *FFonts[i];
        std::string s = "<< /Type /Font \r\n/Name /F";
        AppendInt(s, qsizetype(i) + 1);
        if (!f.Cid) {
            s += " \r\n/BaseFont /";
            s += f.BaseFont.constData();
            if (f.BaseFont != "Symbol" && f.BaseFont != "ZapfDingbats")
                s += " \r\n/Encoding /WinAnsiEncoding";
            s += " \r\n/Subtype /Type1 >>\r\nendobj\r\n";
            EmitObjStart(f.Obj);
            Emit(s);
            continue;
        }
        std::vector<unsigned> gids(f.Gid.begin(), f.Gid.end());
        QByteArray program;
        const bool embed = f.Face && f.Face->Metrics().Embeddable;
        // The subset numbers its glyphs anew; the CID map names those.
        std::vector<unsigned> cidGlyph;
        if (embed) program = f.Face->SubsetProgram(gids, cidGlyph);
        if (program.isEmpty()) cidGlyph = gids;
        // Subset tag from the glyphs used.
        QCryptographicHash h(QCryptographicHash::Md5);
        h.addData(f.BaseFont);
        h.addData(QByteArrayView(reinterpret_cast<const char*>(gids.data()),
                                 qsizetype(gids.size() * sizeof(unsigned))));
        const QByteArray dig = h.result();
        QByteArray name;
        if (!program.isEmpty()) {
            for (int k = 0; k < 6; ++k) name += char('A' + uchar(dig[k]) % 26);
            name += '+';
        }
        name += f.BaseFont;
        const int desc = NewObj(), fd = NewObj(), tou = NewObj(), map = NewObj();
        const int file = program.isEmpty() ? 0 : NewObj();
        s += " \r\n/Subtype /Type0 /BaseFont /";
        s += name.constData();
        s += " /Encoding /Identity-H\r\n/DescendantFonts [";
        AppendInt(s, desc);
        s += " 0 R] /ToUnicode ";
        AppendInt(s, tou);
        s += " 0 R >>\r\nendobj\r\n";
        EmitObjStart(f.Obj);
        Emit(s);
        // Descendant font with the widths of every CID used.
        s = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /";
        s += name.constData();
        s += "\r\n/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 "
             ">>\r\n/FontDescriptor ";
        AppendInt(s, fd);
        s += " 0 R /CIDToGIDMap ";
        AppendInt(s, map);
        s += " 0 R /DW 1000\r\n/W [1 [";
        for (size_t c = 1; c < f.W.size(); ++c) {
            AppendInt(s, f.W[c]);
            s += (c % 16 == 0) ? "\r\n" : " ";
        }
        s += "]] >>\r\nendobj\r\n";
        EmitObjStart(desc);
        Emit(s);
        const TFontFaceMetrics m = f.Face ? f.Face->Metrics() : TFontFaceMetrics{};
        s = "<< /Type /FontDescriptor /FontName /";
        s += name.constData();
        s += "\r\n/Flags ";
        AppendInt(s, m.Flags);
        s += " /FontBBox [";
        for (int b : m.BBox) {
            AppendInt(s, b);
            s += ' ';
        }
        s += "] /ItalicAngle ";
        AppendInt(s, m.ItalicAngle);
        s += " /Ascent ";
        AppendInt(s, m.Ascent);
        s += " /Descent ";
        AppendInt(s, m.Descent);
        s += " /CapHeight ";
        AppendInt(s, m.CapHeight);
        s += " /StemV ";
        AppendInt(s, m.StemV);
        if (file) {
            s += "\r\n/FontFile2 ";
            AppendInt(s, file);
            s += " 0 R";
        }
        s += " >>\r\nendobj\r\n";
        EmitObjStart(fd);
        Emit(s);
        // CID -> glyph map, two bytes per CID.
        QByteArray cmap(qsizetype(cidGlyph.size()) * 2, '\0');
        for (size_t c = 0; c < cidGlyph.size(); ++c) {
            cmap[qsizetype(2 * c)] = char(cidGlyph[c] >> 8);
            cmap[qsizetype(2 * c + 1)] = char(cidGlyph[c] & 0xFF);
        }
        if (level != 0)
            EmitStream(map, "/Filter /FlateDecode",
                       Deflate(cmap.constData(), size_t(cmap.size()), level));
        else
            EmitStream(map, "", cmap);
        // ToUnicode CMap.
        std::string u = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
        for (size_t c = 1; c < f.Uni.size(); c += 100) {
            const size_t end = std::min(f.Uni.size(), c + 100);
            AppendInt(u, qsizetype(end - c));
            u += " beginbfchar\n";
            for (size_t k = c; k < end; ++k) {
                u += '<';
                AppendHex4(u, unsigned(k));
                u += "> <";
                const char32_t cp = f.Uni[k];
                if (cp > 0xFFFF) {
                    AppendHex4(u, QChar::highSurrogate(cp));
                    AppendHex4(u, QChar::lowSurrogate(cp));
                } else {
                    AppendHex4(u, unsigned(cp));
                }
                u += ">\n";
            }
            u += "endbfchar\n";
        }
        u += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        if (level != 0)
            EmitStream(tou, "/Filter /FlateDecode", Deflate(u.data(), u.size(), level));
        else
            EmitStream(tou, "", QByteArray(u.data(), qsizetype(u.size())));
        if (file) {
            QByteArray filter;
            const QByteArray enc = EncodeFilter(program, FontDecode, filter);
            std::string d = "/Filter /";
            d += filter.constData();
            d += " /Length1 ";
            AppendInt(d, program.size());
            EmitStream(file, d, enc);
        }
    }
}

void TQVExportToPDF::WriteFileEnd() {
    TQVExportToCellFile::WriteFileEnd();
    if (!OutputStream) return;
    // An export without rows still has its page.
    if (!FPageOpen && FTotalPages == 0) WritePageBegin();
    WritePageEnd();
    WriteFonts();

    std::string r = "<< /Font << ";
    for (size_t i = 0; i < FFonts.size(); ++i) {
        r += "/F";
        AppendInt(r, qsizetype(i) + 1);
        r += ' ';
        AppendInt(r, FFonts[i]->Obj);
        r += " 0 R ";
    }
    r += ">> ";
    if (!FImages.empty()) {
        r += "\r\n/XObject << ";
        for (size_t i = 0; i < FImages.size(); ++i) {
            r += "/Im";
            AppendInt(r, qsizetype(i) + 1);
            r += ' ';
            AppendInt(r, FImages[i].Obj);
            r += " 0 R ";
        }
        r += ">> ";
    }
    r += FImages.empty() ? "\r\n/ProcSet [ /PDF /Text ] >>\r\nendobj\r\n"
                         : "\r\n/ProcSet [ /PDF /Text /ImageC ] >>\r\nendobj\r\n";
    EmitObjStart(FResourcesObj);
    Emit(r);

    std::string info = "<< /Creator (Morvantel QVExport suite)\r\n/CreationDate (D:";
    info += DateToPDFString(QDateTime::currentDateTime()).toStdString();
    info += ")\r\n/Title ";
    info += PDFTextString(KeyGenerator).toStdString();
    info +=
        "\r\n/Author (QVExport)\r\n/Producer (Morvantel QVExport suite, https://qvexport.example)"
        "\r\n/Keywords ()\r\n/Subject () >>\r\nendobj\r\n";
    EmitObjStart(2);
    Emit(info);

    std::string t = "<< /Type /Pages \r\n/Kids [ ";
    for (const auto& n : FNodes) {
        AppendInt(t, n.first);
        t += " 0 R ";
    }
    t += "] \r\n/Count ";
    AppendInt(t, FTotalPages);
    t += " >> \r\nendobj\r\n";
    EmitObjStart(3);
    Emit(t);
    for (const auto& n : FNodes) {
        t = "<< /Type /Pages \r\n/Kids [ ";
        for (int p : n.second) {
            AppendInt(t, p);
            t += " 0 R ";
        }
        t += "] \r\n/Count ";
        AppendInt(t, qsizetype(n.second.size()));
        t += " \r\n/Parent 3 0 R >> \r\nendobj\r\n";
        EmitObjStart(n.first);
        Emit(t);
    }

    const qint64 xref = FFilePos;
    std::string x = "xref\r\n0 ";
    AppendInt(x, qsizetype(FOffsets.size()));
    x += "\r\n0000000000 65535 f\r\n";
    Emit(x);
    char line[32];
    for (size_t i = 1; i < FOffsets.size(); ++i) {
        if (FOffsets[i] < 0)
            std::memcpy(line, "0000000000 00001 f\r\n", 20);
        else
            std::snprintf(line, sizeof line, "%010lld 00000 n\r\n", (long long)FOffsets[i]);
        Emit(line, 20);
    }
    x = "trailer\r\n<< /Root 1 0 R \r\n/Info 2 0 R \r\n/Size ";
    AppendInt(x, qsizetype(FOffsets.size()));
    x += " >> \r\nstartxref\r\n";
    AppendInt(x, xref);
    x += "\r\n%%EOF\r\n";
    Emit(x);
}

} // namespace QVX
