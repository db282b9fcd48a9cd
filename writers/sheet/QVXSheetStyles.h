// Fonts, cell formats and number formats of a sheet.
#pragma once

#include <QVExport/core/QVXTypes.h>
#include <QVExport/platform/Graphics.h>

#include <QString>

#include <vector>

namespace QVX {

// One cell format of the format table.
struct TXLSFormat {
    TColor Color = 0;
    int FontIndex = 0;  // position in the font table, -1 when the table was full
    int NumFormat = -1; // number-format index, -1 none
    TAlignment Alignment = taLeftJustify;
    bool WrapText = false;
};

// The font and format tables of a run: positions, once handed out, never
// change. Font 0 is the writer's default font.
class TQVXSheetStyles {
public:
    TQVXSheetStyles(const TFont& ADefaultFont, int AMaxFonts);

    // Position of a font equal in name, style, size and colour; new fonts are
    // added while the table holds fewer than MaxFonts, else -1.
    int FontIndex(const TFont* font);
    // Position of the cell format, added when new.
    int FormatIndex(const TFont* font, TColor color, int NumFormat, TAlignment al, bool WrapText);

    std::vector<TFont> Fonts;
    std::vector<TXLSFormat> Formats;
    const TFont DefaultFont;
    const int MaxFonts;
};

// Palette index of a colour (8, black, for colours outside the palette).
int PaletteIndex(TColor RGB);
// The built-in number format of a cell type in BIFF files.
quint16 DefaultNumFormat(TCellType CellType);
// As DefaultNumFormat, currency in the accounting format (44): XML sheets.
quint16 XmlDefaultNumFormat(TCellType CellType);
// The built-in number format code of an index in the run's formats (empty
// for 23-36); CustomDateTimeFormat replaces the short date and time of 22.
QString BuiltInFormat(int Index, const QString& CustomDateTimeFormat);

} // namespace QVX
