/*
 * Writes the exported table as one RTF document. RTF wants its font and colour tables ahead of the
 * text that uses them, yet cells name fonts and colours as they come; so WriteFileBegin sends the
 * opening straight to the output and everything after it to a temporary body file. FontNo and
 * ColorNo hand out table numbers on first use, and WriteFileEnd writes both tables to the output
 * and copies the body behind them. The Put methods choose the target by FToBody and FBodyFile.
 * Column widths must arrive before WriteHeader and WriteDataBegin, which turn them into the page
 * and the row definition.
 */
#include <QVExport/writers/QVX2RTF.h>

#include <QVExport/core/QVXConvert.h>
#include <QVExport/platform/SysUtils.h>
#include <QVExport/writers/QVX2HTML.h>

#include <QDir>

#include <algorithm>
#include <cmath>

namespace QVX {

namespace {

// Appends two hex digits per byte. A lineBytes of 0 leaves out line breaks; otherwise one follows
// each full group. With 64 bytes a line, two break characters per 64 bytes make the size / 32 in
// the reservation.
void AppendHex(QByteArray& d, const QByteArray& bytes, bool upper, int lineBytes) {
    const char* hex = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    d.reserve(d.size() + bytes.size() * 2 + bytes.size() / 32 + 8);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes[i]);
        d.append(hex[b >> 4]);
        d.append(hex[b & 15]);
        if (lineBytes > 0 && (i + 1) % lineBytes == 0) d.append("\r\n");
    }
}

// Low byte first, as metafiles store their words; bits above the lower 16 are dropped.
void Put16(QByteArray& d, quint32 v) {
    d.append(char(v & 0xFF));
    d.append(char((v >> 8) & 0xFF));
}
void Put32(QByteArray& d, quint32 v) {
    Put16(d, v & 0xFFFF);
    Put16(d, v >> 16);
}

// A plain metafile that draws the DIB at its size.
QByteArray MetafileOfDib(const QByteArray& dib, int w, int h) {
    // Record sizes count 16-bit words, so an odd DIB gets a zero byte first. The STRETCHDIB record
    // has 28 bytes ahead of the bits: a DIB of 41 bytes becomes 42, the record (28 + 42) / 2 = 35
    // words.
    QByteArray bits = dib;
    if (bits.size() % 2) bits.append('\0');
    const quint32 stretchWords = quint32(28 + bits.size()) / 2;
    QByteArray m;
    Put16(m, 1);      // memory metafile
    Put16(m, 9);      // header words
    Put16(m, 0x0300); // version
    // Header, the two window records, the picture record and the end record, all in words: with a
    // 35-word picture record 9 + 5 + 5 + 35 + 3 = 57. A record added below must be counted here
    // too.
    const quint32 totalWords = 9 + 5 + 5 + stretchWords + 3;
    Put32(m, totalWords);
    Put16(m, 0);
    // The header names the size of the largest record, which is the one with the picture.
    Put32(m, stretchWords);
    Put16(m, 0);
    Put32(m, 5); // SETWINDOWORG
    Put16(m, 0x020B);
    Put16(m, 0);
    Put16(m, 0);
    Put32(m, 5); // SETWINDOWEXT
    Put16(m, 0x020C);
    // Metafile records hold their parameters in reverse order: height before width, y before x.
    Put16(m, quint32(h));
    Put16(m, quint32(w));
    Put32(m, stretchWords); // STRETCHDIB
    Put16(m, 0x0F43);
    Put32(m, 0x00CC0020); // SRCCOPY
    Put16(m, 0);          // DIB_RGB_COLORS
    Put16(m, quint32(h));
    Put16(m, quint32(w));
    Put16(m, 0);
    Put16(m, 0);
    Put16(m, quint32(h));
    Put16(m, quint32(w));
    Put16(m, 0);
    Put16(m, 0);
    m.append(bits);
    Put32(m, 3); // EOF
    Put16(m, 0);
    return m;
}

} // namespace

void TQVXRTFOptions::Assign(const TPersistent& Source) {
    auto* s = dynamic_cast<const TQVXRTFOptions*>(&Source);
    // AssignError has to leave by an exception, since s is read right after it.
    if (!s) AssignError(Source);
    ConvertPictureToJPEG = s->ConvertPictureToJPEG;
    CreateUnlikedPictureType = s->CreateUnlikedPictureType;
}

TQVExportToRTF::TQVExportToRTF(QObject* AOwner) : TQVExportToCellFile(AOwner) {
    SetTableType(teRTF);
}

TQVExportToRTF::~TQVExportToRTF() {
    DropBody();
}

void TQVExportToRTF::Assign(const TQVExportBaseComponent& Source) {
    TQVExportToCellFile::Assign(Source);
    // A source of another export type still passes on its common settings; the RTF options then
    // stay as they are.
    if (auto* s = dynamic_cast<const TQVExportToRTF*>(&Source)) RTFOptions.Assign(s->RTFOptions);
}

TQVXCustomBaseComponent::TGadgetRef TQVExportToRTF::PublishedGadget(const QString& Name) {
    // The reference points into this object, so it must not outlive it. The name must match the
    // one in PublishedGadgetNames.
    if (Name == u"RTFOptions") return {&RTFOptions, &TQVXRTFOptions::staticMetaObject};
    return TQVExportToCellFile::PublishedGadget(Name);
}

QStringList TQVExportToRTF::PublishedGadgetNames() const {
    return TQVExportToCellFile::PublishedGadgetNames() << QStringLiteral("RTFOptions");
}

// A twip is a twentieth of a point: 1440 to the inch, about 567 to the centimetre, 240 to the pica
// of 12 points. A margin of 2 centimetres gives 1134.
int TQVExportToRTF::GetTwips(double Value) const {
    const double v = std::nearbyint(Value);
    switch (PageSetup.Measure) {
    case emInch:
        return int(v * 1440);
    case emCentimeters:
        return int(v * 567);
    case emPicas:
        return int(v * 240);
    case emPoint:
    default:
        return int(v * 20);
    }
}

// The result lacks its first backslash, which the caller writes with \creatim. 13:45 on 15 January
// 2024 gives yr2024\mo1\dy15\hr13\min45; at exactly midnight the hour and minute are left out.
QString TQVExportToRTF::DateTimeToRTF(const QDateTime& DT) {
    const QDate d = DT.date();
    const QTime t = DT.time();
    QString r = QStringLiteral("yr%1\\mo%2\\dy%3").arg(d.year()).arg(d.month()).arg(d.day());
    if (t != QTime(0, 0)) r += QStringLiteral("\\hr%1\\min%2").arg(t.hour()).arg(t.minute());
    return r;
}

void TQVExportToRTF::AppendRTFText(QString& d, QStringView s) {
    const auto* p = reinterpret_cast<const char16_t*>(s.utf16());
    const qsizetype n = s.size();
    // Start of the plain text not yet copied. Unescaped characters are passed over and copied in
    // one piece when an escape or the end comes, so each branch that consumes more than one
    // character must move run as well.
    qsizetype run = 0;
    static const char hex[] = "0123456789abcdef";
    auto byte = [&d](int b) {
        d.append(QLatin1StringView("\\'"));
        d.append(QChar(hex[(b >> 4) & 15]));
        d.append(QChar(hex[b & 15]));
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c >= 0x20 && c < 0x80 && c != u'\\' && c != u'{' && c != u'}') continue;
        d.append(QStringView(p + run, i - run));
        run = i + 1;
        switch (c) {
        case u'\\':
            d.append(QLatin1StringView("\\\\"));
            break;
        case u'{':
            d.append(QLatin1StringView("\\{"));
            break;
        case u'}':
            d.append(QLatin1StringView("\\}"));
            break;
        case u'\t':
            d.append(QLatin1StringView("\\tab "));
            break;
        case u'\r':
            // A CR LF pair is one line break: the LF is skipped here, or it would add a second
            // \line.
            if (i + 1 < n && p[i + 1] == u'\n') {
                ++i;
                run = i + 1;
            }
            d.append(QLatin1StringView("\\line "));
            break;
        case u'\n':
            d.append(QLatin1StringView("\\line "));
            break;
        default: {
            // 8-bit characters as hex escapes keep the file 7-bit clean; the
            // fallback of \u is an escape too, so readers skip exactly it.
            const int b = c < 0x20 ? int(c) : (c >= 0x80 && c < 0xA0) ? -1 : AnsiByte(c);
            if (b >= 0) {
                byte(b);
            } else {
                d.append(QLatin1StringView("\\u"));
                AppendInt(d, qint16(c));
                d.append(QLatin1StringView("\\'3f"));
            }
        }
        }
    }
    d.append(QStringView(p + run, n - run));
}

// ---- output ------------------------------------------------------------------

void TQVExportToRTF::WriteString(const QString& s) {
    Put(s);
}

// Writes to the body once FToBody is set and the file exists, otherwise to the output itself;
// without an output stream nothing is written. The text must already be RTF, as no escaping
// happens here.
void TQVExportToRTF::Put(QStringView s) {
    if (!OutputStream || s.isEmpty()) return;
    if (FToBody && FBodyFile)
        FBody.PutText(s, TByteEncoding::Ansi);
    else
        Out().PutText(s, TByteEncoding::Ansi);
}

// For text known to be 7-bit, such as the result of AppendRTFText.
void TQVExportToRTF::PutAscii(QStringView s) {
    // Latin-1 and the ANSI code page agree on 7-bit text.
    if (!OutputStream || s.isEmpty()) return;
    if (FToBody && FBodyFile)
        FBody.PutText(s, TByteEncoding::Latin1);
    else
        Out().PutText(s, TByteEncoding::Latin1);
}

void TQVExportToRTF::PutBytes(const QByteArray& b) {
    if (!OutputStream || b.isEmpty()) return;
    if (FToBody && FBodyFile)
        FBody.Put(b);
    else
        Out().Put(b);
}

void TQVExportToRTF::PutInt(qint64 v) {
    if (!OutputStream) return;
    (FToBody && FBodyFile ? FBody : Out()).PutInt(v, TByteEncoding::Ansi);
}

// FBody points to the file without owning it, so it drops its pending data and lets go of the
// device before the file object is destroyed. Destroying the QTemporaryFile also removes the file
// from disk.
void TQVExportToRTF::DropBody() {
    FBody.Discard();
    FBody.SetDevice(nullptr);
    FBodyFile.reset();
    FToBody = false;
}

// Returns the index in FFonts, which is the number after \f and the position in the table written
// by WriteFileEnd; entries must therefore not be moved or removed while a file is written. Names
// differing only in case share a number. The last hit is tried first, as neighbouring cells often
// use the same font.
int TQVExportToRTF::FontNo(const QString& Name) {
    if (FLastFont >= 0 && FFonts[FLastFont].compare(Name, Qt::CaseInsensitive) == 0)
        return FLastFont;
    for (int i = 0; i < FFonts.size(); ++i)
        if (FFonts[i].compare(Name, Qt::CaseInsensitive) == 0) return FLastFont = i;
    FFonts << Name;
    return FLastFont = int(FFonts.size() - 1);
}

// Numbers start at 1 because entry 0 of the colour table is the automatic colour, written as the
// lone semicolon in WriteFileEnd.
int TQVExportToRTF::ColorNo(TColor c) {
    for (size_t i = 0; i < FColors.size(); ++i)
        if (FColors[i] == c) return int(i + 1);
    FColors.push_back(c);
    return int(FColors.size());
}

void TQVExportToRTF::WriteFileBegin() {
    DropBody();
    FFonts.clear();
    // Goes with the clearing of FFonts: FontNo uses a non-negative FLastFont as an index without
    // checking the range.
    FLastFont = -1;
    FColors.clear();
    // The kept cell starts contain font and colour numbers of the previous file, which mean
    // nothing in the new tables.
    FCellStarts.clear();
    if (OutputStream) {
        // The body waits in a temporary file until the font and colour tables
        // that must precede it are known; memory stays flat for any size.
        FBodyFile = std::make_unique<QTemporaryFile>(
            QDir(GetTempDir()).filePath(QStringLiteral("QVX_rtf_XXXXXX")));
        if (!FBodyFile->open())
            throw EFCreateError(QStringLiteral("Cannot create a temporary file. ") +
                                FBodyFile->errorString());
        FBody.SetDevice(FBodyFile.get());
    }
    // The opening of the document must reach the output directly, ahead of the tables; FToBody is
    // set right after it.
    FToBody = false;
    FFitted = AutoFitColumns;
    FFit = {};
    if (FFitted) {
        // The cells name their font; the first is the document's default.
        Put(u"{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\r\n");
        // Registered before any cell can ask for a font, so that it gets number 0, the one \deff0
        // names.
        FontNo(DefaultFont.Name);
    } else {
        Put(u"{\\rtf1\\ansi\\ansicpg1252\\uc1\r\n");
    }
    // From here on text goes to the body, up to the closing brace in WriteFileEnd.
    FToBody = true;
    QString gen;
    AppendRTFText(gen, KeyGenerator);
    Put(u"{\\*\\generator ");
    Put(gen);
    Put(u";}");
    Put(u"{\\info{\\operator ");
    Put(gen);
    Put(u"}");
    Put(u"{\\*\\company Morvantel Software}");
    Put(u"{\\creatim\\");
    Put(DateTimeToRTF(QDateTime::currentDateTime()));
    Put(u"}");
    Put(u"{\\title ");
    Put(gen);
    Put(u"}");
    Put(u"}\r\n");
    Put(u"{\\header \\pard\\plain {");
    Put(gen);
    Put(u" \\par }}\r\n");
    // The fitted page follows once the columns are known (WriteHeader).
    if (!PageSetup.UseDefault && !FFitted) {
        Put(u"\\margl");
        PutInt(GetTwips(PageSetup.LeftMargin));
        Put(u"\\margr");
        PutInt(GetTwips(PageSetup.RightMargin));
        Put(u"\\margt");
        PutInt(GetTwips(PageSetup.TopMargin));
        Put(u"\\margb");
        PutInt(GetTwips(PageSetup.BottomMargin));
        Put(u"\r\n");
    }
    // A4 in twips: 210 by 297 mm at 56.7 twips per mm. The fitted layout writes its own paper size
    // in PutFittedPage.
    if (!FFitted && PageSetup.Orientation == emPortrait)
        Put(u"\\paperw11907\\paperh16840\r\n");
    else if (!FFitted && PageSetup.Orientation == emLandscape)
        Put(u"\\paperw16840\\paperh11907\r\n");
    TQVExportToCellFile::WriteFileBegin();
}

void TQVExportToRTF::WriteHeader() {
    // The page settings have to come before the first header line, and they need the widths set by
    // WriteColWidth.
    if (FFitted) PutFittedPage();
    TQVExportToCellFile::WriteHeader();
}

// Output columns of the table with their longest texts and titles.
std::vector<TQVXFitColumn> TQVExportToRTF::FitColumns() {
    return TableFitColumns(true);
}

void TQVExportToRTF::PutFittedPage() {
    // One entry per column that got a width, in the order of the cells.
    const int outCols = int(std::count(FWidthSet.begin(), FWidthSet.end(), true));
    std::vector<TQVXFitColumn> cols = FitColumns();
    if (CurrentLayout() != elColumnar)
        cols = QVXFoldFitColumns(cols, AdditionalHeaderCount, outCols);
    // The fit needs exactly one entry per written column: surplus entries are cut, and missing
    // ones repeat the last entry, or an empty one if there is none.
    cols.resize(size_t(outCols), cols.empty() ? TQVXFitColumn{} : cols.back());
    TQVXFitPage page;
    page.Paper = QVXLocalePaper();
    // In points, 10.5 in all: 3 is the \trgaph60 of WriteDataBegin and 1.5 the \li30 and \ri30 of
    // CellStart. Change them together, or the measured texts no longer fit their cells.
    page.Orientation = PageSetup.Orientation;
    // Cell gaps and the text indents on both sides, and the borders.
    page.CellPadding = 2 * 3 + 2 * 1.5 + 1.5;
    // GetTwips gives twips while the page is measured in points, hence the division by 20. With
    // UseDefault the margins keep the values TQVXFitPage starts with.
    if (!PageSetup.UseDefault) {
        page.Left = GetTwips(PageSetup.LeftMargin) / 20.0;
        page.Right = GetTwips(PageSetup.RightMargin) / 20.0;
        page.Top = GetTwips(PageSetup.TopMargin) / 20.0;
        page.Bottom = GetTwips(PageSetup.BottomMargin) / 20.0;
    }
    FFit = QVXFitTable(cols, page);
    auto twips = [](double pt) { return qint64(std::floor(pt * 20 + 0.5)); };
    Put(u"\\paperw");
    PutInt(twips(FFit.PageWidth));
    Put(u"\\paperh");
    PutInt(twips(FFit.PageHeight));
    Put(u"\\margl");
    PutInt(twips(FFit.Left));
    Put(u"\\margr");
    PutInt(twips(FFit.Right));
    Put(u"\\margt");
    PutInt(twips(FFit.Top));
    Put(u"\\margb");
    PutInt(twips(FFit.Bottom));
    if (FFit.Landscape) Put(u"\\landscape");
    Put(u"\r\n");
}

void TQVExportToRTF::WriteFileEnd() {
    // Closes the group opened by {\rtf1 in WriteFileBegin. It still goes to the body, so it ends
    // up last in the finished document.
    Put(u"\\par}");
    // The tables now follow the opening in the output, before the body is copied.
    FToBody = false;
    if (OutputStream) {
        QString line = QStringLiteral("{\\fonttbl");
        QString entry;
        for (int i = 0; i < FFonts.size(); ++i) {
            entry = QStringLiteral("{\\f") + QString::number(i) + u' ';
            AppendRTFText(entry, FFonts[i]);
            entry += QStringLiteral(";}");
            // Lines are broken between entries, where RTF ignores the break. The test comes before
            // the entry is added, so a line passes 254 characters only if a single entry is longer
            // than that.
            if (line.size() + entry.size() > 254) {
                Put(line);
                Put(u"\r\n");
                line.clear();
            }
            line += entry;
        }
        Put(line);
        Put(u"}\r\n");
        // The first semicolon closes the empty entry 0, which is why ColorNo counts from 1.
        line = QStringLiteral("{\\colortbl;");
        for (const TColor c : FColors) {
            entry = QStringLiteral("\\red%1\\green%2\\blue%3;")
                        .arg(GetRValue(c))
                        .arg(GetGValue(c))
                        .arg(GetBValue(c));
            if (line.size() + entry.size() > 254) {
                Put(line);
                Put(u"\r\n");
                line.clear();
            }
            line += entry;
        }
        Put(line);
        Put(u"}\r\n");
        if (FBodyFile) {
            // Text still buffered in FBody must reach the file before it is read back, or the end
            // of the document would be lost.
            FBody.Flush();
            FBodyFile->flush();
            FBodyFile->seek(0);
            QByteArray chunk(256 * 1024, Qt::Uninitialized);
            for (;;) {
                // Copied in pieces so that a large body needs no more memory than one chunk. A
                // result of 0 is the end of the file, a negative one an error.
                const qint64 n = FBodyFile->read(chunk.data(), chunk.size());
                if (n < 0)
                    throw EReadError(QStringLiteral("Cannot read the temporary file. ") +
                                     FBodyFile->errorString());
                if (n == 0) break;
                Out().Put(chunk.constData(), size_t(n));
            }
        }
    }
    DropBody();
    FFonts.clear();
    FColors.clear();
    FCellStarts.clear();
    TQVExportToCellFile::WriteFileEnd();
}

void TQVExportToRTF::InternalFileClose() {
    // Lets go of the temporary file also when WriteFileEnd was not reached or threw.
    DropBody();
    TQVExportToCellFile::InternalFileClose();
}

void TQVExportToRTF::WriteDimensions(int intRowCount, int intColCount) {
    TQVExportToCellFile::WriteDimensions(intRowCount, intColCount);
    // Forgets earlier widths; a negative count is taken as 0. FWidths and FWidthSet must keep the
    // same length.
    FWidths.assign(size_t(std::max(intColCount, 0)), 0);
    FWidthSet.assign(FWidths.size(), false);
}

void TQVExportToRTF::WriteColWidth(int intCurColumn, int intColWidth) {
    TQVExportToCellFile::WriteColWidth(intCurColumn, intColWidth);
    if (intCurColumn < 0) return;
    if (size_t(intCurColumn) >= FWidths.size()) {
        FWidths.resize(size_t(intCurColumn) + 1, 0);
        FWidthSet.resize(FWidths.size(), false);
    }
    FWidths[size_t(intCurColumn)] = 13 * intColWidth;
    // Kept apart from the width so that a column given width 0 still gets a cell, while one that
    // was not given at all gets none.
    FWidthSet[size_t(intCurColumn)] = true;
}

// Writes the row definition once; the rows that follow add no \trowd and so keep it. \cellx takes
// the right edge of a cell measured from the left, not its width.
void TQVExportToRTF::WriteDataBegin() {
    TQVExportToCellFile::WriteDataBegin();
    if (FFitted) {
        // Fixed widths that add up to at most the text width.
        Put(u"\\par\r\n\\trowd\\irow\\trql\\trgaph60\\trleft0\r\n");
        double x = 0;
        qint64 edge = 0;
        // Counts the columns with a width, as FFit.Widths has no entries for the others.
        size_t k = 0;
        for (size_t i = 0; i < FWidths.size(); ++i) {
            if (!FWidthSet[i]) continue;
            x += k < FFit.Widths.size() ? FFit.Widths[k] : 0;
            ++k;
            // Whole twips, rounded down so that the table stays inside the text.
            const qint64 next = std::max(edge + 1, qint64(std::floor(x * 20)));
            Put(u"\\clbrdrl\\brdrs \\clbrdrr\\brdrs \\clbrdrt\\brdrs \\clbrdrb\\brdrs "
                u"\\clftsWidth3\\clwWidth");
            PutInt(next - edge);
            Put(u"\\cellx");
            PutInt(next);
            Put(u"\r\n");
            edge = next;
        }
        return;
    }
    Put(u"\\par\r\n\\trowd\\irow\\trautofit1\\trql\\trgaph0\\trleft36\r\n");
    qint64 x = 36;
    for (size_t i = 0; i < FWidths.size(); ++i) {
        if (!FWidthSet[i]) continue;
        // A column of width 0 still needs its cell: give it ten characters.
        const int w = FWidths[i] > 0 ? FWidths[i] : 130;
        // Widths are 13 points per character, here turned into twips plus 10 extra: a first column
        // of 8 characters has width 104 and ends at 36 + 2080 + 10 = 2126.
        x += 20 * qint64(w) + 10;
        Put(u"\\clbrdrl\\brdrth \\clbrdrr\\brdrth \\clbrdrt\\brdrth \\clbrdrb\\brdrth \\cellx");
        PutInt(x);
        Put(u"\r\n");
    }
}

void TQVExportToRTF::WriteDataEnd() {
    // Resets the paragraph, so that text after the table does not inherit \intbl.
    Put(u"\\pard\r\n");
    TQVExportToCellFile::WriteDataEnd();
}

void TQVExportToRTF::WriteRowEnd() {
    // Outside the data area a row is a plain paragraph, since there is no table row to end.
    Put(IsDataArea ? QStringView(u"\\row\r\n") : QStringView(u" \\par\r\n"));
    TQVExportToCellFile::WriteRowEnd();
}

QByteArray TQVExportToRTF::BitmapContent(const QByteArray& Bytes) const {
    const TQVXPictureInfo info = QVXPictureInfo(Bytes);
    const char* blip = nullptr;
    QByteArray data;
    switch (info.Kind) {
    case TQVXPictureInfo::pkBMP:
        // A BMP file is a DIB behind a file header of 14 bytes, and both the picture group and the
        // metafile want the bare DIB.
        data = Bytes.mid(14);
        blip = "\\dibitmap ";
        break;
    case TQVXPictureInfo::pkDIB:
        data = Bytes;
        blip = "\\dibitmap ";
        break;
    case TQVXPictureInfo::pkPNG:
        data = Bytes;
        blip = "\\pngblip ";
        break;
    case TQVXPictureInfo::pkJPEG:
        data = Bytes;
        blip = "\\jpegblip ";
        break;
    default:
        throw EInvalidGraphic(QStringLiteral("A picture in row %1 is no bitmap, PNG or JPEG image.")
                                  .arg(RecordInProgress()));
    }
    QByteArray pict = "{\\pict\\picw" + QByteArray::number(info.Width) + "\\pich" +
                      QByteArray::number(info.Height) + blip + "\r\n";
    AppendHex(pict, data, true, 0);
    pict += " }";
    const bool dib = info.Kind == TQVXPictureInfo::pkBMP || info.Kind == TQVXPictureInfo::pkDIB;
    // The second form wraps a DIB in a metafile, so PNG and JPEG pictures go out in one form.
    if (!RTFOptions.CreateUnlikedPictureType || !dib) return pict;
    // Readers that know \shppict take the first picture and skip \nonshppict; older ones skip the
    // starred group and show the metafile. The closing braces below end the picture, \nonshppict
    // and the outer group.
    QByteArray r = "{{\\*\\shppict" + pict + " }" + "{\\nonshppict{\\pict \\picw" +
                   QByteArray::number(info.Width) + "\\pich" + QByteArray::number(info.Height) +
                   "\\wmetafile8\\blipupi-96 \r\n";
    AppendHex(r, MetafileOfDib(data, info.Width, info.Height), false, 64);
    r += " }}}";
    return r;
}

void TQVExportToRTF::WriteData(TQVXCell& Cell) {
    PrepareCell(Cell);
    // Working buffer shared with CellStart, so nothing may be kept in it across that call.
    QString& t = FText;
    t.resize(0);
    if (!IsDataArea) {
        // Header and footer lines are plain text, shown as written.
        AppendRTFText(t, Cell.Text);
        Put(t);
        return;
    }
    const QStringView align = Cell.Alignment == taCenter         ? QStringView(u"\\qc")
                              : Cell.Alignment == taRightJustify ? QStringView(u"\\qr")
                                                                 : QStringView();
    if (IsPictureCell(Cell.Field, Cell.Type, Cell.Text)) {
        const QByteArray pict = BitmapContent(PictureCellBytes(Cell.Field, Cell.Text));
        Put(u"\\pard\\intbl");
        Put(align);
        if (OutputStream && FBodyFile) FBody.Put(pict);
        Put(u"\\cell");
        return;
    }
    // One cell start per column and style; the text goes as it is when it
    // needs no escapes.
    const bool colors = Has(soColorsFonts);
    // TColor(-1) means no background. White counts as none too, which saves a \highlight and a
    // colour table entry.
    TColor bg = TColor(-1);
    if (colors && Cell.Color != TColor(-1) && Cell.Color != clNone && Cell.Color != clDefault) {
        const TColor c = ColorToRGB(Cell.Color) & 0xFFFFFF;
        if (c != clWhite) bg = c;
    }
    // The fitted layout names the Cell.Font its widths were measured for.
    PutBytes(
        CellStart(Cell.Col, Cell.Alignment, colors || FFitted ? Cell.Font : nullptr, bg, colors));
    const auto* p = reinterpret_cast<const char16_t*>(Cell.Text.utf16());
    const qsizetype n = Cell.Text.size();
    qsizetype i = 0;
    // The test must match the one in AppendRTFText: a character that needs an escape and is missed
    // here would go out raw.
    for (; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x20 || c >= 0x80 || c == u'\\' || c == u'{' || c == u'}') break;
    }
    if (i == n) {
        PutAscii(Cell.Text);
    } else {
        // CellStart may have left its own text in the buffer.
        t.resize(0);
        AppendRTFText(t, Cell.Text);
        PutAscii(t);
    }
    // The brace closes the group that CellStart opened, which ends the cell's font and colours.
    PutAscii(u"}\\cell");
}

// Returns the codes that open a cell, from \pard to the point where its text begins, and keeps
// them for cells of the same look. Right-aligned text in font 0 at size 10, without styles or
// background, gives \pard\intbl\li30\ri30\qr{\f0\fs20 and a space. The reference points into the
// cache and holds until the next call, which may refill the slot or move the list.
const QByteArray& TQVExportToRTF::CellStart(int ACol, TAlignment Align, const TFont* Font,
                                            TColor Background, bool Styles) {
    static const int styleMask = fsBold | fsItalic | fsUnderline;
    // Rows of the reversed layout come as columns: those share one entry.
    const size_t k = ACol >= 0 && ACol < 1024 ? size_t(ACol) : 1024;
    if (k >= FCellStarts.size()) FCellStarts.resize(k + 1);
    TColumnStart& col = FCellStarts[k];
    for (TCellStart& m : col.Slots) {
        // Everything that shapes the bytes must be compared here; a new property written below but
        // missing from this test would give cells the look of an earlier one.
        if (!m.Valid || m.Align != Align || m.Background != Background ||
            m.HasFont != (Font != nullptr) || m.Styles != Styles)
            continue;
        if (Font &&
            (m.Font.Size != Font->Size || m.Font.Color != Font->Color ||
             (m.Font.Style & styleMask) != (Font->Style & styleMask) || m.Font.Name != Font->Name))
            continue;
        return m.Bytes;
    }
    // No match: the slots of a column are refilled in turn, so the one filled longest ago goes
    // first.
    TCellStart& m = col.Slots[size_t(col.Next)];
    col.Next = (col.Next + 1) % int(col.Slots.size());
    m.Valid = true;
    m.Align = Align;
    m.Background = Background;
    m.HasFont = Font != nullptr;
    m.Styles = Styles;
    if (Font) m.Font = *Font;
    // Fonts and colours enter their tables in the order of first use, as
    // when every cell asked for them.
    QString& t = FText;
    t.resize(0);
    t.append(QLatin1StringView("\\pard\\intbl\\li30\\ri30"));
    t.append(Align == taCenter         ? QStringView(u"\\qc")
             : Align == taRightJustify ? QStringView(u"\\qr")
                                       : QStringView());
    t.append(u'{');
    bool word = false; // a control word was written and needs its delimiter
    if (Font) {
        word = true;
        t.append(QLatin1StringView("\\f"));
        AppendInt(t, FontNo(Font->Name));
        t.append(QLatin1StringView("\\fs"));
        // \fs counts half points, so size 10 becomes \fs20.
        AppendInt(t, 2 * qint64(Font->Size));
        if (Styles && Font->Italic()) t.append(QLatin1StringView("\\i"));
        if (Styles && Font->Bold()) t.append(QLatin1StringView("\\b"));
        if (Styles && Font->Underline()) t.append(QLatin1StringView("\\ul"));
    }
    if (Background != TColor(-1)) {
        t.append(QLatin1StringView("\\highlight"));
        AppendInt(t, ColorNo(Background));
        word = true;
    }
    if (Font && Styles) {
        const TColor c = ColorToRGB(Font->Color) & 0xFFFFFF;
        if (c != clWhite) {
            t.append(QLatin1StringView("\\cf"));
            AppendInt(t, ColorNo(c));
        }
    }
    // The reader swallows this space. Without it a cell text of 15 after \fs20 would be read as
    // \fs2015; with no control word before it, the space would show up in the cell.
    if (word) t.append(u' ');
    m.Bytes.resize(t.size());
    // Control words and numbers are 7-bit, so cutting each character to a byte loses nothing. Font
    // names are not in here, just their numbers.
    for (qsizetype i = 0; i < t.size(); ++i) m.Bytes[i] = char(t[i].unicode());
    return m.Bytes;
}

} // namespace QVX
