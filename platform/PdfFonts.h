// Metrics and programs of the TrueType fonts installed on the machine, for
// writers that lay out and embed text (FreeType and fontconfig).
#pragma once

#include "core/QVXTypes.h"

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <memory>
#include <vector>

// The build defines QVX_WITH_FREETYPE when it links FreeType and fontconfig.
#if defined(QVX_WITH_FREETYPE) && __has_include(<ft2build.h>) &&                                  \
    __has_include(<fontconfig/fontconfig.h>)
#define QVX_HAVE_FREETYPE 1
#endif

namespace QVX {

struct TPdfFaceMetrics {
    QByteArray PostScriptName; // without blanks
    QString FamilyName;
    // All in 1/1000 em.
    int Ascent = 800, Descent = -200, CapHeight = 700;
    int BBox[4] = {0, -200, 1000, 800};
    int ItalicAngle = 0;
    int StemV = 80;
    int Flags = 32; // PDF font flags
    bool Embeddable = false;
    bool FixedPitch = false;
};

// One face of an installed font file.
class TPdfFace {
public:
    virtual ~TPdfFace() = default;
    const TPdfFaceMetrics& Metrics() const { return FMetrics; }
    const QString& FileName() const { return FFile; }
    int FaceIndex() const { return FIndex; }
    // Glyph of a code point, 0 when the face has none.
    virtual unsigned GlyphIndex(char32_t cp) const = 0;
    // Advance width of a glyph in 1/1000 em.
    virtual int Advance(unsigned gid) const = 0;
    virtual unsigned GlyphCount() const = 0;
    // A TrueType program holding only the given glyphs, their components
    // and glyph 0, numbered from 0 in the order of their numbers in the face.
    // NewGlyphs[i] receives the number of Glyphs[i] in the program. Empty
    // when the face cannot be subset.
    virtual QByteArray SubsetProgram(const std::vector<unsigned>& Glyphs,
                                     std::vector<unsigned>& NewGlyphs) const = 0;

protected:
    TPdfFaceMetrics FMetrics;
    QString FFile;
    int FIndex = 0;
};

using TPdfFacePtr = std::shared_ptr<TPdfFace>;

// Finds installed faces; faces are opened once and shared.
class TPdfFontCatalog {
public:
    static TPdfFontCatalog& Instance();
    // True when installed fonts can be read at all.
    bool Available() const;
    // The installed TrueType face that best matches a family and style.
    TPdfFacePtr FindFace(const QString& Family, bool Bold, bool Italic);
    // An installed TrueType face that has a glyph for cp, preferring the
    // style; none when no font has it.
    TPdfFacePtr FindFaceFor(char32_t cp, bool Bold, bool Italic);

    struct TImpl;

private:
    TPdfFontCatalog();
    ~TPdfFontCatalog();
    std::unique_ptr<TImpl> D;
};

// ---- tables fitted to the page -------------------------------------------------
// Document writers with AutoFitColumns size each column by its longest text
// and choose paper, orientation and margins so that the table takes no more
// than the text width of the page. Widths are estimated from character
// counts with generous per-character widths, so a text that had room for one
// line keeps it; longer texts wrap inside their cells.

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
