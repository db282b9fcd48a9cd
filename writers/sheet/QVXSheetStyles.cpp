/*
 * Collects the fonts and cell formats of a sheet without duplicates and maps colours, cell types
 * and format numbers to their spreadsheet counterparts. FormatIndex resolves the font through
 * FontIndex and then searches for an equal combination. Both return positions in their lists, so
 * entries must not be moved or removed once an index has been handed out. The number chosen by
 * DefaultNumFormat or XmlDefaultNumFormat can be turned into format text by BuiltInFormat.
 */
#include <QVExport/writers/sheet/QVXSheetStyles.h>

#include <QVExport/platform/SysUtils.h>

namespace QVX {

namespace {

// Colours of the palette, 0x00BBGGRR, with their index.
struct TPaletteEntry {
    TColor Color;
    int Index;
};
const TPaletteEntry Palette[40] = {
    {0x000000, 8},  {0x003399, 60}, {0x003333, 59}, {0x003300, 58}, {0x663300, 56}, {0x800000, 18},
    {0x993333, 62}, {0x333333, 63}, {0x000080, 16}, {0x0066FF, 53}, {0x008080, 19}, {0x008000, 17},
    {0x808000, 21}, {0xFF0000, 12}, {0x996666, 54}, {0x808080, 23}, {0x0000FF, 10}, {0x0099FF, 52},
    {0x00CC99, 50}, {0x669933, 57}, {0xCCCC33, 49}, {0xFF6633, 48}, {0x800080, 20}, {0x969696, 55},
    {0xFF00FF, 14}, {0x00CCFF, 51}, {0x00FFFF, 13}, {0x00FF00, 11}, {0xFFFF00, 15}, {0xFFCC00, 40},
    {0x663399, 61}, {0xC0C0C0, 22}, {0xCC99FF, 45}, {0x99CCFF, 47}, {0x99FFFF, 43}, {0xCCFFCC, 42},
    {0xFFFFCC, 41}, {0xFFCC99, 44}, {0xFF99CC, 46}, {0xFFFFFF, 9},
};

// Format letters of the framework that differ in spreadsheet format codes:
// "n" (minutes) becomes "m"; quoted parts are kept.
QString FrameworkToSheetFormat(const QString& F) {
    QString r;
    r.reserve(F.size() + 3);
    // Holds the quote character that opened a literal part; only the same character closes it.
    QChar quote;
    for (qsizetype i = 0; i < F.size(); ++i) {
        const QChar c = F[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            // Single quotes come out as double ones, so 'at' becomes "at".
            r += c == u'\'' ? QChar(u'"') : c;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            r += u'"';
        } else if (c == u'n' || c == u'N') {
            // Keeps the case of the letter: "hh:nn" becomes "hh:mm".
            r += QChar(c == u'n' ? u'm' : u'M');
        } else {
            r += c;
        }
    }
    return r;
}

} // namespace

TQVXSheetStyles::TQVXSheetStyles(const TFont& ADefaultFont, int AMaxFonts)
    : DefaultFont(ADefaultFont), MaxFonts(AMaxFonts) {}

// Returns -1 for no font and also when a new font no longer fits into MaxFonts, so callers must
// handle -1 even after passing a font.
int TQVXSheetStyles::FontIndex(const TFont* font) {
    if (!font) return -1;
    // The default font takes index 0 before the first search, and it counts towards MaxFonts: a
    // limit of 4 leaves room for three others.
    if (Fonts.empty()) Fonts.push_back(DefaultFont);
    for (size_t i = 0; i < Fonts.size(); ++i) {
        const TFont& f = Fonts[i];
        // Only name, style, size and colour make fonts differ; of fonts equal in these the first
        // is kept.
        if (f.Name == font->Name && f.Style == font->Style && f.Size == font->Size &&
            f.Color == font->Color)
            return int(i);
    }
    if (int(Fonts.size()) < MaxFonts) {
        Fonts.push_back(*font);
        return int(Fonts.size()) - 1;
    }
    return -1;
}

int TQVXSheetStyles::FormatIndex(const TFont* font, TColor color, int NumFormat, TAlignment al,
                                 bool WrapText) {
    // Fonts refused by the limit all carry -1 here, so cells that differ only in such fonts share
    // one format.
    const int fi = FontIndex(font);
    for (size_t i = 0; i < Formats.size(); ++i) {
        const TXLSFormat& f = Formats[i];
        if (f.FontIndex == fi && f.Color == color && f.NumFormat == NumFormat &&
            f.Alignment == al && f.WrapText == WrapText)
            return int(i);
    }
    // The values follow the field order of TXLSFormat, so a change of that order has to be
    // repeated here.
    Formats.push_back(TXLSFormat{color, fi, NumFormat, al, WrapText});
    return int(Formats.size()) - 1;
}

// Only exact palette colours are found, with no search for the nearest: 0x0000FF gives 10. The
// mask drops the top byte before comparing. Any other colour gets 8, the index of black.
int PaletteIndex(TColor RGB) {
    RGB &= 0xFFFFFF;
    for (const TPaletteEntry& e : Palette)
        if (e.Color == RGB) return e.Index;
    return 8;
}

// The numbers are those BuiltInFormat takes: ctInteger gives 1 and so "0", ctTime gives 20 and so
// "h:mm". Types without a case get 0, "General".
quint16 DefaultNumFormat(TCellType CellType) {
    switch (CellType) {
    case ctInteger:
        return 1;
    case ctDouble:
        return 2;
    case ctDateTime:
        return 22;
    case ctDate:
        return 14;
    case ctCurrency:
        return 7;
    case ctTime:
        return 20;
    default:
        return 0;
    }
}

quint16 XmlDefaultNumFormat(TCellType CellType) {
    // As in BIFF, but currency in the accounting format.
    return CellType == ctCurrency ? 44 : DefaultNumFormat(CellType);
}

// Indexes 7, 14, 18 and 22 follow the format settings; the other cases are fixed texts. An index
// without a case, such as 23, gives an empty string.
QString BuiltInFormat(int Index, const QString& CustomDateTimeFormat) {
    const TFormatSettings& FS = FormatSettings();
    auto currency = [&]() {
        QString cs = FS.CurrencyString;
        if (cs != u"$" && !cs.isEmpty()) { // literal text of a format code
            // Quotes inside the currency text are removed first, as they would end the literal
            // early.
            cs.replace(u'"', QString());
            cs = u'"' + cs + u'"';
        }
        // Formats 0 and 2 put the currency in front, the others behind, and 2 and 3 add a blank:
        // "kr" with 3 gives 00.00 "kr".
        switch (FS.CurrencyFormat) {
        case 0:
            return cs + QStringLiteral("00.00");
        case 2:
            return cs + QStringLiteral(" 00.00");
        case 3:
            return QStringLiteral("00.00 ") + cs;
        default:
            return QStringLiteral("00.00") + cs;
        }
    };
    switch (Index) {
    case 0:
        return QStringLiteral("General");
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("0.00");
    case 3:
        return QStringLiteral("#,##0");
    case 4:
        return QStringLiteral("#,##0.00");
    case 5:
        return QStringLiteral("($#,##0_);($#,##0)");
    case 6:
        return QStringLiteral("($#,##0_);[Red]($#,##0)");
    case 7:
        return currency();
    case 8:
        return QStringLiteral("$#,##0.00_);[Red]($#,##0.00)");
    case 9:
        return QStringLiteral("0%");
    case 10:
        return QStringLiteral("0.00%");
    case 11:
        return QStringLiteral("0.00E+00");
    case 12:
        return QStringLiteral("# ?/?");
    case 13:
        return QStringLiteral("# ?\?/?\?");
    case 14:
        return FrameworkToSheetFormat(FS.ShortDateFormat);
    case 15:
        return QStringLiteral("d-mmm-yy");
    case 16:
        return QStringLiteral("d-mmm");
    case 17:
        return QStringLiteral("mmm-yy");
    case 18: {
        QString t = FrameworkToSheetFormat(FS.ShortTimeFormat);
        // The framework's AMPM needs a slash in a sheet format: "h:nn AMPM" ends as "h:mm AM/PM".
        // The search runs on an upper-case copy, so the letters keep their case.
        const qsizetype p = t.toUpper().indexOf(u"AMPM");
        if (p >= 0) t.insert(p + 2, u'/');
        return t;
    }
    case 19:
        return QStringLiteral("h:mm:ss AM/PM");
    case 20:
        return QStringLiteral("h:mm");
    case 21:
        return QStringLiteral("h:mm:ss");
    case 22:
        // Without a custom format the short date format is used alone.
        return FrameworkToSheetFormat(CustomDateTimeFormat.isEmpty() ? FS.ShortDateFormat
                                                                     : CustomDateTimeFormat);
    case 37:
        return QStringLiteral("(#,##0_);(#,##0)");
    case 38:
        return QStringLiteral("(#,##0_);[Red](#,##0)");
    case 39:
        return QStringLiteral("(#,##0.00_);(#,##0.00)");
    case 40:
        return QStringLiteral("(#,##0.00_);[Red](#,##0.00)");
    case 41:
        return QStringLiteral("_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)");
    case 42:
        return QStringLiteral("_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)");
    case 43:
        return QStringLiteral("_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)");
    case 44:
        return QStringLiteral("_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)");
    case 45:
        return QStringLiteral("mm:ss");
    case 46:
        return QStringLiteral("[h]:mm:ss");
    case 47:
        return QStringLiteral("mm:ss.0");
    case 48:
        return QStringLiteral("##0.0E+0");
    case 49:
        return QStringLiteral("@");
    default:
        return {};
    }
}

} // namespace QVX
