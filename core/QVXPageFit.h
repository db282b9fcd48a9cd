// Tables fitted to the page. Document writers with AutoFitColumns size each column by its longest
// text and choose paper, orientation and margins so that the table takes no more than the text
// width of the page. Widths are estimated from character counts with generous per-character widths,
// so a text that had room for one line keeps it; longer texts wrap inside their cells.
#pragma once

#include <QVExport/core/QVXTypes.h>

#include <QLocale>
#include <QString>

#include <vector>

namespace QVX {

// One output column of the table.
struct TQVXFitColumn {
    TCellType Type = ctString;
    int Chars = 0;      // longest value text, in characters
    int TitleChars = 0; // title text, 0 without titles
    QString FontName;   // font of the values
    double FontSize = 8;
    double TitleFontSize = 8;
};

// Paper in points, portrait: Letter where the locale measures in US units,
// A4 elsewhere.
struct TQVXPaper {
    double Width = 595.28, Height = 841.89;
    bool IsLetter() const { return Width > 600; }
};
TQVXPaper QVXLocalePaper(const QLocale& Locale = QLocale());

struct TQVXFitPage {
    TQVXPaper Paper;
    TQVXOrientation Orientation = emDefault; // emDefault: landscape when needed
    double Left = 42.52, Top = 42.52, Right = 42.52, Bottom = 42.52; // 15 mm
    double CellPadding = 4; // points a cell takes besides its text
};

struct TQVXTableFit {
    double PageWidth = 0, PageHeight = 0; // oriented
    bool Landscape = false;
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    std::vector<double> Widths; // per output column, adding up to at most TextWidth
    double TextWidth() const { return PageWidth - Left - Right; }
    double TableWidth() const;
};

// Points that Chars characters of a cell take in a font (without padding).
double QVXEstimateTextWidth(int Chars, TCellType Type, const QString& FontName, double FontSize);
// Length of the text of dates, times and Booleans, whose values all show
// with about the same length: that of a wide sample; 0 for other types.
int QVXFixedTextLength(TCellType Type, const QString& BooleanTrue, const QString& BooleanFalse);
// Page and widths for the columns: each column gets the width of its longest
// text and title; portrait unless that is too wide (with emDefault); when the
// text width is still too small, the widest columns share what the others
// leave, each getting no less than the narrowest of them wants.
TQVXTableFit QVXFitTable(const std::vector<TQVXFitColumn>& Columns, const TQVXFitPage& Page);
// Columns of the reversed and tabular layouts: the first HeaderColumns
// output columns hold titles (the widest of them), the others values (the
// widest of any column).
std::vector<TQVXFitColumn> QVXFoldFitColumns(const std::vector<TQVXFitColumn>& Columns,
                                             int HeaderColumns, int OutputColumns);

} // namespace QVX
