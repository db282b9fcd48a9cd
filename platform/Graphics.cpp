#include <QVExport/platform/Graphics.h>

namespace QVX {

TColor ColorToRGB(TColor c) {
    if ((c & 0xFF000000u) != clSystemColor) return c;
    // Classic desktop colour scheme, indexed by system colour number.
    static const TColor table[] = {
        0xC8D0D4, // scroll bar
        0xA56E3A, // background
        0x6A240A, // active caption
        0x808080, // inactive caption
        0xC8D0D4, // menu
        0xFFFFFF, // window
        0x000000, // window frame
        0x000000, // menu text
        0x000000, // window text
        0xFFFFFF, // caption text
        0xC8D0D4, // active border
        0xC8D0D4, // inactive border
        0x808080, // application workspace
        0x6A240A, // highlight
        0xFFFFFF, // highlight text
        0xC8D0D4, // button face
        0x808080, // button shadow
        0x808080, // gray text
        0x000000, // button text
        0xC8D0D4, // inactive caption text
        0xFFFFFF, // button highlight
        0x404040, // 3-D dark shadow
        0xC8D0D4, // 3-D light
        0x000000, // info text
        0xE1FFFF, // info background
    };
    unsigned idx = c & 0xFFu;
    return idx < sizeof(table) / sizeof(table[0]) ? table[idx] : 0x000000;
}

QString ColorToHtmlHex(TColor c) {
    c = ColorToRGB(c);
    return QStringLiteral("%1%2%3")
        .arg(GetRValue(c), 2, 16, QLatin1Char('0'))
        .arg(GetGValue(c), 2, 16, QLatin1Char('0'))
        .arg(GetBValue(c), 2, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace QVX
