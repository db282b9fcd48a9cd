// HTML page: template, header paragraphs, the data as a table, footer.
#pragma once

#include <QVExport/writers/QVX2Cell.h>

#include <QBuffer>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

namespace QVX {

// A picture cell whose bytes are no known picture format.
class EInvalidGraphic : public Exception {
    using Exception::Exception;
};

// Kind and size of a picture held as bytes (bitmap file or bare DIB, PNG,
// JPEG, GIF).
struct TQVXPictureInfo {
    enum TKind { pkUnknown, pkBMP, pkDIB, pkPNG, pkJPEG, pkGIF } Kind = pkUnknown;
    int Width = 0, Height = 0;
    const char* Mime() const;
    const char* Ext() const;
};
TQVXPictureInfo QVXPictureInfo(const QByteArray& Bytes);
// Whether the cell is written as a picture: a non-null graphic field, or a
// graphic cell holding bytes.
bool IsPictureCell(TField* fld, TCellType CellType, const QString& Text);
// Picture bytes of such a cell.
QByteArray PictureCellBytes(TField* fld, const QString& Text);

using TQVXGetExtHTMLTableParamsEvent = std::function<void(QObject* Sender, QString& ExtTableText)>;
using TQVXGetExtHTMLRowParamsEvent = std::function<void(QObject* Sender, QString& ExtRowText)>;
using TQVXGetExtHTMLCellParamsEvent = std::function<void(QObject* Sender, TQVXColumn* Column,
                                                         QString& TDTagName, QString& ExtTDText)>;

class TQVExportToHTML : public TQVExportToCellBufferedFile {
    Q_OBJECT
    Q_PROPERTY(bool EmbeddedImages MEMBER EmbeddedImages)
    Q_PROPERTY(bool HeaderFooterWithHTML MEMBER HeaderFooterWithHTML)
    Q_PROPERTY(QStringList HTMLPattern MEMBER HTMLPattern)
public:
    explicit TQVExportToHTML(QObject* AOwner = nullptr);

    bool EmbeddedImages = false;
    // Header and footer lines are markup, written bare.
    bool HeaderFooterWithHTML = false;
    QStringList HTMLPattern;

    TQVXGetExtHTMLTableParamsEvent OnGetExtHTMLTableParamsEvent;
    TQVXGetExtHTMLRowParamsEvent OnGetExtHTMLRowParamsEvent;
    TQVXGetExtHTMLCellParamsEvent OnGetExtHTMLCellParamsEvent;

    QString Extension() const override { return QStringLiteral(".HTM"); }
    QString GetFieldStr(TField* Field) override;
    // The page declares its encoding; the whole file is written in it.
    bool ConvertsCellCharset() const override { return false; }

    void WriteFileBegin() override;
    void WriteFileEnd() override;
    void InternalFileClose() override;
    void WriteDimensions(int intRowCount, int intColCount) override;
    void WriteColWidth(int intCurColumn, int intColWidth) override;
    void WriteDataBegin() override;
    void WriteDataEnd() override;
    void WriteRowStart() override;
    void WriteRowEnd() override;
    void WriteData(TQVXCell& Cell) override;
    bool TakesRawCells() const override { return true; }
    void WriteMergeData(TQVXCell& Cell, int MergeCols) override;

    void Assign(const TQVExportBaseComponent& Source);

    // "color=\"#rrggbb\"" (with "bg" for a background); empty for black.
    static QString GetHTMLColor(TColor Color, bool Background);
    // Size code of the font tag for a point size; "-1" for none.
    static QString GetHTMLFontSize(int Points);
    QString GetHTMLTextWithFont(const QString& Text, const TFont* Font) const;
    // "charset=..." of the page for the character set.
    QString GetDefaultCodePage() const;

protected:
    void WriteDataSourceHeaders(TQVXCustomDataEngine* Engine, TQVXColumns* Cols,
                                bool IsReprint) override;

private:
    void Put(QStringView s);
    void PutInt(qint64 v);
    // Cell text escaped for markup (numeric references for characters the
    // output code page lacks), appended to Dest.
    void AppendEscaped(QString& Dest, QStringView s) const;
    void AppendFontMarkup(QString& Dest, QStringView Text, const TFont& Font) const;
    void AppendFontOpen(QString& Dest, const TFont& Font) const;
    static void AppendFontClose(QString& Dest, const TFont& Font);
    // Whether AppendEscaped would change the text.
    bool NeedsEscape(QStringView s) const;
    void AppendColor(QString& Dest, TColor Color, bool Background) const;
    void WriteTableStart();
    void WriteTableEnd();
    void WritePicture(const QByteArray& Bytes, const QString& Tag, const QString& Attrs);
    TQVXColumn* CellColumn(int ACol) const;

    // Markup around the text of a data cell, kept per column as output bytes:
    // what decides it (tag, widths, alignment, background and font) is
    // compared for every cell, the markup is built only when it changed.
    struct TCellMarkup {
        bool Valid = false;
        bool Th = false;
        bool HasFont = false;
        TAlignment Align = taLeftJustify;
        TColor Background = 0;
        int Width = 0;
        TFont Font;
        QByteArray Open, Close;
    };
    struct TColumnMarkup {
        std::array<TCellMarkup, 2> Slots; // two for rows of alternating colours
        int Next = 0;
    };
    const TCellMarkup& CellMarkup(int ACol, bool Th, const TFont* Font, TColor Background,
                                  TAlignment Align, int Width);
    // The markup of a data cell written through the cache.
    const TCellMarkup& CachedCellMarkup(const TQVXCell& Cell);
    // Whether a data cell is written through the markup cache.
    bool CellIsCached(const TQVXCell& Cell) const;
    // A raw cell whose bytes need no escape, written through the cache;
    // False (nothing written) where WriteData's general path must write it.
    bool WriteRawData(TQVXCell& Cell);
    void EncodeMarkup(QStringView s, QByteArray& Dest);

    std::vector<TColumnMarkup> FMarkup;
    QByteArray FEncBytes;
    QBuffer FEncDevice{&FEncBytes};
    TQVXByteWriter FEnc{4096};
    // Output encoding of cells written through the markup cache; no cache
    // for code pages converted as whole texts.
    bool FMarkupCache = false;

    int FPatternLine = 0;
    int FBodyPos = -1;
    bool FGeneratedPattern = false;
    int FPictureNo = 1;
    // Picture files of the current file: removed again when its run fails.
    QStringList FPictureFiles;
    QString FMergeAttr;
    bool FBodyOpened = false;
    std::vector<int> FWidths;
    // Reused per cell.
    QString FText, FAttr, FTag, FTmp, FCell;
    // Dates are written as ISO texts (yyyy-mm-dd) in this run: raw ISO
    // dates as they are. -1: not known yet.
    int FIsoDates = -1;
};

} // namespace QVX
