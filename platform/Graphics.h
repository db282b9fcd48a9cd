// Colours (0x00BBGGRR, system colours with the high byte set), fonts as
// values, and text alignment.
#pragma once

#include <QString>
#include <cstdint>

namespace QVX {

using TColor = uint32_t;

// A high byte of exactly 0xFF marks a system colour, and the low byte is its index in the table of
// ColorToRGB, so these numbers and the order of that table must stay in step. clBtnFace is
// 0xFF00000F, index 15, and resolves to 0xC8D0D4.
constexpr TColor clSystemColor = 0xFF000000u;
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;

// Blue is the highest byte and red the lowest, the reverse of HTML notation: clMaroon 0x000080 is
// written 800000 by ColorToHtmlHex.
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
// The high bytes of clNone and clDefault are not 0xFF, so ColorToRGB returns both unchanged. Test
// for them before reading channels, which would give white for clNone and black for clDefault.
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// Resolves system colours to their RGB value (classic desktop scheme);
// other colours are returned unchanged.
TColor ColorToRGB(TColor c);
// The channel functions expect a resolved colour: for clBtnFace this returns the index 15, while
// after ColorToRGB it returns 0xD4.
inline int GetRValue(TColor c) {
    return int(c & 0xFF);
}
inline int GetGValue(TColor c) {
    return int((c >> 8) & 0xFF);
}
inline int GetBValue(TColor c) {
    return int((c >> 16) & 0xFF);
}
// Masking wraps values outside 0 to 255, so 256 becomes 0 and -1 becomes 255. The high byte stays
// 0, so the result is never taken for a system colour.
inline TColor RGBColor(int r, int g, int b) {
    return TColor(r & 0xFF) | (TColor(g & 0xFF) << 8) | (TColor(b & 0xFF) << 16);
}
// "RRGGBB" of a resolved colour, upper-case hex.
QString ColorToHtmlHex(TColor c);

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// Each style is a bit of its own, so bold and underline combine to 5.
enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = int; // bit set of TFontStyle

constexpr int DEFAULT_CHARSET = 1;

// Font attributes as a value.
struct TFont {
    QString Name = QStringLiteral("Tahoma");
    int Size = 8; // points
    TFontStyles Style = 0;
    // A system colour, to be resolved with ColorToRGB before its channels are read.
    TColor Color = clWindowText;
    int Charset = DEFAULT_CHARSET;

    bool Bold() const { return Style & fsBold; }
    bool Italic() const { return Style & fsItalic; }
    bool Underline() const { return Style & fsUnderline; }
    bool StrikeOut() const { return Style & fsStrikeOut; }
    void Assign(const TFont& f) { *this = f; }
    // Compares the stored values, so fonts with clWindowText and clBlack differ although both
    // resolve to 0x000000.
    bool operator==(const TFont&) const = default;
};

} // namespace QVX
