// Rich Text Format document: the data as one table, header and footer lines
// as paragraphs, pictures as embedded bitmaps.
#pragma once

#include <QVExport/platform/Fonts.h>
#include <QVExport/writers/QVX2Cell.h>

#include <QStringList>
#include <QTemporaryFile>
#include <array>
#include <memory>
#include <vector>

namespace QVX {

class TQVXRTFOptions : public TPersistent {
    Q_GADGET
    Q_PROPERTY(bool ConvertPictureToJPEG MEMBER ConvertPictureToJPEG)
    Q_PROPERTY(bool CreateUnlikedPictureType MEMBER CreateUnlikedPictureType)
public:
    // Kept with the settings; does not change the output.
    bool ConvertPictureToJPEG = true;
    // Adds a metafile copy of each bitmap for readers without shape support.
    bool CreateUnlikedPictureType = false;
    void Assign(const TPersistent& Source) override;
};

class TQVExportToRTF : public TQVExportToCellFile {
    Q_OBJECT
public:
    explicit TQVExportToRTF(QObject* AOwner = nullptr);
    ~TQVExportToRTF() override;

    TQVXRTFOptions RTFOptions;

    QString Extension() const override { return QStringLiteral(".RTF"); }
    bool MergeIsSupported() const override { return false; }
    // RTF carries its own encoding (code page bytes and \u escapes).
    bool ConvertsCellCharset() const override { return false; }
    TGadgetRef PublishedGadget(const QString& Name) override;
    QStringList PublishedGadgetNames() const override;

    void WriteString(const QString& s) override;
    void WriteFileBegin() override;
    void WriteHeader() override;
    void WriteFileEnd() override;
    void InternalFileClose() override;
    void WriteDimensions(int intRowCount, int intColCount) override;
    void WriteColWidth(int intCurColumn, int intColWidth) override;
    void WriteDataBegin() override;
    void WriteDataEnd() override;
    void WriteRowEnd() override;
    void WriteData(TQVXCell& Cell) override;

    void Assign(const TQVExportBaseComponent& Source);

    // With AutoFitColumns the table is fitted to the page: paper of the
    // locale, landscape when the table needs it, columns as wide as their
    // texts, never wider than the text width.
    bool MeasuresColumns() const override { return AutoFitColumns; }
    // The page and column widths of the fitted layout of the last file.
    const TQVXTableFit& TableFit() const { return FFit; }

    // A margin in twips: rounded to a whole number (half to even), then
    // scaled by the page setup's measure.
    int GetTwips(double Value) const;
    static QString DateTimeToRTF(const QDateTime& DT);
    // Text as RTF: \ { } escaped, tabs and line breaks as control words,
    // characters outside the code page as \uN with a fallback "?".
    static void AppendRTFText(QString& Dest, QStringView Text);
    // Picture group of a bitmap file, bare DIB, PNG or JPEG.
    QByteArray BitmapContent(const QByteArray& Bytes) const;

private:
    void Put(QStringView s);
    // Text known to be 7-bit (as AppendRTFText makes it).
    void PutAscii(QStringView s);
    void PutBytes(const QByteArray& b);
    void PutInt(qint64 v);
    int FontNo(const QString& Name);
    int ColorNo(TColor c);
    void DropBody();
    std::vector<TQVXFitColumn> FitColumns();
    void PutFittedPage();

    std::unique_ptr<QTemporaryFile> FBodyFile;
    TQVXByteWriter FBody{64 * 1024};
    bool FToBody = false;
    QStringList FFonts;
    int FLastFont = -1;
    std::vector<TColor> FColors;
    std::vector<int> FWidths;
    std::vector<bool> FWidthSet;
    QString FText;

    // Control words that open a data cell, per column: built when the
    // alignment, font or background of the column's cell changes.
    struct TCellStart {
        bool Valid = false;
        bool HasFont = false;
        bool Styles = false;
        TAlignment Align = taLeftJustify;
        TColor Background = 0;
        TFont Font;
        QByteArray Bytes;
    };
    struct TColumnStart {
        std::array<TCellStart, 2> Slots; // two for rows of alternating colours
        int Next = 0;
    };
    // Styles: the font's style and colour too, else only its name and size.
    const QByteArray& CellStart(int ACol, TAlignment Align, const TFont* Font, TColor Background,
                                bool Styles);
    std::vector<TColumnStart> FCellStarts;

    bool FFitted = false; // this file has the fitted layout
    TQVXTableFit FFit;
};

} // namespace QVX
