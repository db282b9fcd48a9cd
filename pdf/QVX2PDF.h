// PDF writer: a grid of text lines on pages, object by object.
#pragma once

#include <QVExport/platform/Fonts.h>
#include <QVExport/writers/QVX2Cell.h>

#include <QHash>

#include <string>
#include <vector>

namespace QVX {

class TQVExportToPDF : public TQVExportToCellFile {
    Q_OBJECT
public:
    enum TQVXViewerPreference {
        evpHideToolBar = 1 << 0,
        evpHideMenuBar = 1 << 1,
        evpHideWindowUI = 1 << 2,
        evpFitWindow = 1 << 3,
        evpCenterWindow = 1 << 4,
    };
    Q_DECLARE_FLAGS(TQVXViewerPreferences, TQVXViewerPreference)
    Q_FLAG(TQVXViewerPreferences)
    enum TQVXPDFPageLayout {
        eplDefault,
        eplSinglePage,
        eplOneColumn,
        eplTwoColumnLeft,
        eplTwoColumnRight,
        eplTwoPageLeft,
        eplTwoPageRight
    };
    Q_ENUM(TQVXPDFPageLayout)
    enum TPDFCompressionMethod { cmFastest, cmNormal, cmMaxCompress };
    Q_ENUM(TPDFCompressionMethod)
    enum TPDFFilterDecode { fdASCIIHex, fdASCII85, fdLZW, fdDCT, fdFlate };
    Q_ENUM(TPDFFilterDecode)

private:
    Q_PROPERTY(TQVXViewerPreferences ViewerPreferences READ GetViewerPreferences WRITE
                   SetViewerPreferences)
    Q_PROPERTY(TQVXPDFPageLayout PageLayout MEMBER PageLayout)
    Q_PROPERTY(TPDFCompressionMethod CompressionMethod MEMBER CompressionMethod)
    Q_PROPERTY(TPDFFilterDecode FontDecode MEMBER FontDecode)
    Q_PROPERTY(TPDFFilterDecode ImageDecode MEMBER ImageDecode)

public:
    explicit TQVExportToPDF(QObject* AOwner = nullptr);
    ~TQVExportToPDF() override;

    TQVXViewerPreferences ViewerPreferences;
    TQVXViewerPreferences GetViewerPreferences() const { return ViewerPreferences; }
    void SetViewerPreferences(TQVXViewerPreferences v) { ViewerPreferences = v; }
    TQVXPDFPageLayout PageLayout = eplDefault;
    TPDFCompressionMethod CompressionMethod = cmNormal;
    TPDFFilterDecode FontDecode = fdASCIIHex;
    TPDFFilterDecode ImageDecode = fdFlate;

    QString Extension() const override { return QStringLiteral(".PDF"); }
    bool MergeIsSupported() const override { return false; }
    void WriteHeader() override;
    void WriteString(const QString& s) override;
    void WriteFileBegin() override;
    void WriteFileEnd() override;
    void WriteDimensions(int intRowCount, int intColCount) override;
    void WriteColWidth(int intCurColumn, int intColWidth) override;
    void WriteRowStart() override;
    void WriteRowEnd() override;
    void WriteData(TQVXCell& Cell) override;
    void WriteMergeData(TQVXCell& Cell, int MergeCols) override;
    virtual void WritePageBegin();
    virtual void WritePageEnd();

    // With AutoFitColumns the table is fitted to the page: paper of the
    // locale, landscape when the table needs it, margins of 15 mm, columns
    // as wide as their texts, never wider than the text width.
    bool MeasuresColumns() const override { return AutoFitColumns; }
    // The page and column widths of the fitted layout of the last file.
    const TQVXTableFit& TableFit() const { return FFit; }

    // "r g b RG" (stroke) or "r g b rg" of a colour, three decimals.
    static QString PDFColor(TColor Color, bool Stroke);
    static QString DateToPDFString(const QDateTime& DT);
    // Text as a PDF string: a literal string with escapes, or a UTF-16 hex
    // string when it holds characters outside ASCII.
    static QByteArray PDFTextString(const QString& S);
    static int Occurs(const QString& Text, QChar Ch) { return int(Text.count(Ch)); }
    static QString ReplaceChar(const QString& Text, QChar From, QChar To) {
        QString r = Text;
        return r.replace(From, To);
    }

    // Pages written in the last run.
    int PageCount() const { return FTotalPages; }
    // Widest page possible; wider tables continue on pages to the right.
    static constexpr double MaxPageWidth = 14400;

    struct TFontGroup;
    struct TPdfFontEntry;

private:
    struct TCell {
        int Col = 0, Span = 1;
        QString Text;
        TAlignment Al = taLeftJustify;
        int Group = 0;
        double Size = 8;
        TColor FontColor = clBlack, Back = clWhite;
        bool HasFont = true, Cid = false, FullWidth = false;
        int Image = -1, ImgW = 0, ImgH = 0;
        double FixedTop = -1;
        int LineStart = 0, LineCount = 0;
    };
    struct TColumnPos {
        int Panel = 0;
        double X = 0, W = 0;
    };
    struct TLine {
        int Start, End;
        double Width;
    };
    struct TImage {
        int Obj;
        int W, H;
    };

    // Bytes of the file.
    void Emit(const char* p, size_t n);
    void Emit(std::string_view s) { Emit(s.data(), s.size()); }
    void EmitObjStart(int obj);
    void EmitStream(int obj, const std::string& dict, const QByteArray& data);
    int NewObj() {
        FOffsets.push_back(-1);
        return int(FOffsets.size()) - 1;
    }
    QByteArray Deflate(const char* p, size_t n, int level) const;
    int ZLevel() const;
    QByteArray EncodeFilter(const QByteArray& data, TPDFFilterDecode f,
                            QByteArray& filterName) const;

    void LayoutColumns();
    void Geometry(const TCell& c, int& panel, double& left, double& right) const;
    int GroupFor(const TFont& f);
    double CharWidth(TFontGroup& g, bool cid, char32_t c);
    void WrapCell(TCell& c, double width);
    void DrawRow(double top, double height, int firstLine, int lines, bool firstSlice);
    // The text object of a row in one panel: open, and where its last line
    // starts (hundredths of a point).
    struct TTextObject {
        bool Open = false;
        long long X = 0, Y = 0;
    };
    struct TCellGeometry {
        int Panel = 0;
        double Left = 0, Right = 0, Top = 0, Bottom = 0;
    };
    void MoveText(std::string& out, TTextObject& t, double x, double y);
    void DrawText(std::string& out, TTextObject& t, TCell& c, int line, double x, double y);
    std::vector<TCellGeometry> FRowGeometry;
    std::vector<TTextObject> FRowText;
    std::vector<bool> FRowRules;
    int AddImage(const QByteArray& bytes, int& w, int& h);
    void WriteFonts();
    int CidFontFor(const TFontFacePtr& face);
    void BeginPageIfNeeded();
    std::vector<TQVXFitColumn> FitColumns();
    void FitPage();

    // Document state.
    qint64 FFilePos = 0;
    std::vector<qint64> FOffsets;
    std::vector<std::string> FPanelBuf;
    std::vector<std::pair<int, double>> FPanelFont; // font and size set in each page content
    int FDrawPanel = 0;
    std::vector<std::pair<int, std::vector<int>>> FNodes;
    std::vector<double> FColWidths; // in points, per column position
    std::vector<TColumnPos> FColPos;
    int FPanels = 1;
    int FTotalPages = 0;
    bool FPageOpen = false;
    double FPageWidth = 612, FPageHeight = 792, FOneSheetWidth = 612;
    double FMarginL = 10, FMarginT = 10, FMarginR = 10, FMarginB = 10;
    double FCurYPos = 10;
    int FCurY = 0;
    int FLastMergeCol = -1;
    int FResourcesObj = 4;
    bool FFitted = false; // this file has the fitted layout
    TQVXTableFit FFit;

    // Fonts and images.
    std::vector<std::unique_ptr<TFontGroup>> FGroups;
    std::vector<std::unique_ptr<TPdfFontEntry>> FFonts;
    std::vector<TImage> FImages;
    QString FLastFontName;
    int FLastFontStyle = -1, FLastGroup = -1;

    // The row being collected.
    std::vector<TCell> FRow;
    size_t FRowCount = 0;
    std::vector<TLine> FLines;
    std::string FNum;
};

} // namespace QVX

Q_DECLARE_OPERATORS_FOR_FLAGS(QVX::TQVExportToPDF::TQVXViewerPreferences)
