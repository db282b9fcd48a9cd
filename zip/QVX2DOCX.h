// DOCX writer: header and footer lines as paragraphs, the data rows as a
// WordprocessingML table, detail levels as tables after or inside their
// parent rows; the package is built in a TZipArchive.
#pragma once

#include <QVExport/platform/Fonts.h>
#include <QVExport/writers/QVX2Cell.h>
#include <QVExport/zip/QVXZipFile.h>

#include <QSize>

#include <memory>
#include <vector>

namespace QVX {

class EQVXWordException : public Exception {
    using Exception::Exception;
};

enum TDOCObjectKind {
    dokUnknown,
    dokHyperlink,
    dokNote,
    dokPicture,
    dokImage,
    dokGraphic,
    dokRTF,
    dokHTML,
    dokBookmark
};

class TDOCObject {
public:
    virtual ~TDOCObject() = default;
    TDOCObjectKind ObjectKind = dokUnknown;
    quint16 FromCol = 0, FromRow = 0, ToCol = 0, ToRow = 0;
    // Relationship id of the object at position index of the document's list.
    virtual QString GetID(int index) const { return QStringLiteral("rId%1").arg(index + 1); }
};

class TDOCPicture : public TDOCObject {
public:
    TDOCPicture() { ObjectKind = dokPicture; }
    QByteArray Picture; // file bytes of a bitmap, enhanced metafile or metafile
    QSize Size;
    // Recognises the picture; False for bytes of no known kind.
    bool LoadFromBytes(const QByteArray& Data);
    QString GetPictureExt() const;
    int GetPictureType() const; // 0 empty, 7 bitmap, 3 enhanced metafile, 2 metafile
    qint64 GetPictureSize() const { return Picture.size(); }
    QByteArray GetAsString() const { return Picture; }
};

class TDOCChunk : public TDOCObject {
public:
    QByteArray Data;
    virtual QString FileName(int index) const = 0;
};

class TDOCRTF : public TDOCChunk {
public:
    TDOCRTF() { ObjectKind = dokRTF; }
    QString GetID(int index) const override { return QStringLiteral("rRTFId%1").arg(index + 1); }
    QString FileName(int index) const override {
        return QStringLiteral("rtf%1.rtf").arg(index + 1);
    }
};

class TDOCHTML : public TDOCChunk {
public:
    TDOCHTML() { ObjectKind = dokHTML; }
    QString GetID(int index) const override { return QStringLiteral("rHTMLId%1").arg(index + 1); }
    QString FileName(int index) const override {
        return QStringLiteral("html%1.html").arg(index + 1);
    }
};

class TDOCBookmark : public TDOCObject {
public:
    TDOCBookmark() { ObjectKind = dokBookmark; }
    int TocID = 0;
    QString Name, Title;
    QString GetName() const { return QStringLiteral("_TOC") + Name; }
};

// Handler may replace the bytes of word/document.xml before they are stored.
using TBeforeWriteStreamEvent = std::function<void(QObject* Sender, QByteArray& AStream)>;

class TQVExportToWordX : public TQVExportToCellFile {
    Q_OBJECT
public:
    explicit TQVExportToWordX(QObject* AOwner = nullptr);
    ~TQVExportToWordX() override;

    TBeforeWriteStreamEvent OnBeforeWriteStream;

    // Adds a document object (takes ownership) and returns its index. A cell
    // text "<w:altChunk r:id="ID"/>" naming a registered RTF or HTML chunk
    // embeds that chunk; "<w:bookmarkStart w:id="N" w:name="_TOCname"/>text"
    // naming a registered bookmark marks the text. Any other text is text.
    int AddObjectToDocument(TDOCObject* obj);
    const std::vector<std::unique_ptr<TDOCObject>>& Objects() const { return lstObjects; }

    QString Extension() const override { return QStringLiteral(".DOCX"); }
    bool ConvertsCellCharset() const override { return false; }
    void InternalBeforeProcess() override;
    void InternalAfterProcess() override;
    void ApplyDefaultFont(TFont& AFont, bool ReadOwner) override;
    void InternalFileCreate(const QString& AFileName) override;
    void InternalFileClose() override;
    void WriteFileBegin() override;
    void WriteHeader() override;
    void WriteDimensions(int intRowCount, int intColCount) override;
    void WriteColWidth(int intCurColumn, int intColWidth) override;
    void WriteDataBegin() override;
    void WriteDataEnd() override;
    void WriteRowStart() override;
    void WriteRowEnd() override;
    void WriteData(TQVXCell& Cell) override;

    // With AutoFitColumns the table is fitted to the page: paper of the
    // locale, landscape when the table needs it, columns as wide as their
    // texts in fixed widths, never wider than the text width.
    bool MeasuresColumns() const override { return AutoFitColumns; }
    // The page and column widths of the fitted layout of the last file.
    const TQVXTableFit& TableFit() const { return FFit; }

private:
    void Doc(const char* s);
    void Doc(const QByteArray& s) { FDoc += s; }
    void DocText(QStringView s); // escaped, UTF-8
    // Cell text with its line breaks and tabs.
    void DocRunText(QStringView s);
    void FlushDoc(bool force);
    void ShiftRow(int n);
    void ColSpan(int n);
    void TableStart(const TQVXDataLevel* level);
    void TableFinish();
    void CloseOpenRow();
    int GridColumnCount(const TQVXDataLevel* level) const;
    std::vector<TQVXFitColumn> FitColumns();
    void SetSection(double Width, double Height, bool Landscape, const double Margins[4]);
    bool WriteMarkup(const QString& text, bool inCell, const QByteArray& pOpen,
                     const QByteArray& rPr);

    std::unique_ptr<TZipArchive> fsDOCX;
    std::unique_ptr<TZipEntryWriter> FDocWriter;
    std::vector<TFont> lstFonts;
    std::vector<std::unique_ptr<TDOCObject>> lstObjects;
    QByteArray FDoc; // pending bytes of word/document.xml
    QByteArray FRunProps;
    QString strColumnWidths;
    std::vector<int> arrColWidths;
    std::vector<const TQVXDataLevel*> FLevels; // open detail levels, innermost last
    int OpenedTRtagCount = 0;
    int FGridCount = 0; // columns given widths for the main grid
    bool FFileOpen = false;
    bool FFitted = false; // this file has the fitted layout
    TQVXTableFit FFit;
    std::vector<int> FFitTwips; // master table columns in twips
    QByteArray FSectPr;         // section properties, last in the body
};

} // namespace QVX
