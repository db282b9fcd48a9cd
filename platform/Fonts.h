// Metrics and programs of the TrueType fonts installed on the machine, for
// writers that lay out and embed text (FreeType and fontconfig).
#pragma once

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

struct TFontFaceMetrics {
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
class TFontFace {
public:
    virtual ~TFontFace() = default;
    const TFontFaceMetrics& Metrics() const { return FMetrics; }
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
    TFontFaceMetrics FMetrics;
    QString FFile;
    int FIndex = 0;
};

using TFontFacePtr = std::shared_ptr<TFontFace>;

// Finds installed faces; faces are opened once and shared.
class TFontCatalog {
public:
    static TFontCatalog& Instance();
    // True when installed fonts can be read at all.
    bool Available() const;
    // The installed TrueType face that best matches a family and style.
    TFontFacePtr FindFace(const QString& Family, bool Bold, bool Italic);
    // An installed TrueType face that has a glyph for cp, preferring the
    // style; none when no font has it.
    TFontFacePtr FindFaceFor(char32_t cp, bool Bold, bool Italic);

    struct TImpl;

private:
    TFontCatalog();
    ~TFontCatalog();
    std::unique_ptr<TImpl> D;
};

} // namespace QVX
