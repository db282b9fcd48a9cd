// Spreadsheet writer base (fonts, cell formats, number formats, shared
// strings, pictures, row and column limits) and the BIFF writers: the XLS
// export component and the workbook writer.
//
// Subclasses of TQVExportToCustomXLS:
//  - set Version; exvExcel12 and later switch off every BIFF record this
//    class emits, so XML-based writers keep WriteBuffer/WriteRecordHeader/
//    WriteFormat empty and build their parts from lstFonts, lstFormats,
//    lstObjects and lstSST (read them before WriteFileEnd empties them);
//  - call GetXF(font, colour, number format, alignment, wrap) for the
//    position of a cell's format, GetFontFromTable for a font's position and
//    lstSST.AddString for shared texts;
//  - keep their bulk data in a TTemporaryFileStream.
// The tables exist from InternalBeforeProcess to InternalAfterProcess; once
// handed out, positions never change during a run.
#pragma once

#include "QVX2Cell.h"
#include "QVXByteWriter.h"

#include <QBuffer>
#include <QStringList>
#include <QTemporaryFile>

#include <memory>
#include <vector>

namespace QVX {

// Raised when a run starts a row beyond the format's row limit.
class EQVXMaxRowCountException : public Exception {
    using Exception::Exception;
};
// Raised by the workbook writer for an unsuitable version.
class EQVXExcelException : public Exception {
    using Exception::Exception;
};

// File generations; writers compare them by order.
enum TQVExportXLSVersion {
    exvExcel2,
    exvExcel3,
    exvExcel4,
    exvExcel5,
    exvExcel7,
    exvExcel8,
    exvExcel9,
    exvExcel12,
    exvExcel12Bin
};

enum TXLSObjectKind {
    okUnknown,
    okHyperlink,
    okNote,
    okPicture,
    okImage,
    okGraphic,
    okMergedCells
};

// A positioned sheet object.
class TXLSObject {
public:
    virtual ~TXLSObject() = default;
    TXLSObjectKind ObjectKind = okUnknown;
    quint16 FromCol = 0, FromRow = 0, ToCol = 0, ToRow = 0;
};

// A picture taken from a graphic cell. Picture holds the file image (a
// bitmap file with its 14-byte header, or a metafile); Size is its byte size.
class TXLSPicture : public TXLSObject {
public:
    enum TKind { pkNone, pkBitmap, pkEnhMetafile, pkMetafile };
    QByteArray Picture;
    TKind Kind = pkNone;
    qint32 Size = 0;

    // Recognises a bitmap or metafile file image; False when it is neither.
    bool LoadFromBytes(const QByteArray& Data);
    // 7 bitmap, 3 enhanced metafile, 2 metafile, 0 none.
    int GetPictureType() const;
    QString GetPictureExt() const;
    // Bytes that WriteToStream writes: the bitmap less its file header.
    qint32 GetPictureSize() const;
    void WriteToStream(QIODevice* Strm) const;
    // The complete file image; empty when ConvertToJpeg.
    QByteArray GetAsString(bool ConvertToJpeg) const;
};

class TXLSMergeCells : public TXLSObject {};

// One cell format of the format table.
struct TXLSFormat {
    TColor Color = 0;
    int FontIndex = 0;  // position in lstFonts, -1 when the table was full
    int NumFormat = -1; // number-format index, -1 none
    TAlignment Alignment = taLeftJustify;
    bool WrapText = false;
};

class TQVExportToCustomXLS;

// Shared string table: texts in order of first use, one entry per use.
// BlockSizes holds the byte size of the SST record body and of each CONTINUE
// record body as WriteSST will write them.
class TQVXXLSSST {
public:
    explicit TQVXXLSSST(TQVExportToCustomXLS* AOwner) : FOwner(AOwner) { Clear(); }
    QStringList Strings;
    std::vector<qint32> BlockSizes;
    qint64 CurPosInSSTBlock = 8;

    void Clear();
    // Appends the text and returns its index.
    int AddString(const QString& Value);
    int Count() const { return int(Strings.size()); }
    // Bytes of an entry's character data: 1 for 8-bit texts, 2 for UTF-16.
    static int CharWidth(QStringView Text, bool Unicode);
    // Places an entry of Chars characters of width W (header H bytes) into
    // records of at most B bytes, as the SST writer splits it. P is the fill
    // of the current record; closed record sizes are appended to Sizes.
    static void PlaceEntry(qint64& P, int H, qint64 Chars, int W, int B,
                           std::vector<qint32>* Sizes);

private:
    TQVExportToCustomXLS* FOwner;
};

// Read/write stream over a new temporary file that disappears when the
// stream is freed.
class TTemporaryFileStream : public QTemporaryFile {
public:
    TTemporaryFileStream();
};

class TQVExportToCustomXLS : public TQVExportToCellFile {
    Q_OBJECT
    Q_PROPERTY(QString UserName MEMBER UserName)
    Q_PROPERTY(QStringList PageHeader READ GetPageHeader WRITE SetPageHeader)
    Q_PROPERTY(QStringList PageFooter READ GetPageFooter WRITE SetPageFooter)
public:
    explicit TQVExportToCustomXLS(QObject* AOwner = nullptr);
    ~TQVExportToCustomXLS() override;

    QString UserName;
    TQVExportXLSVersion Version = exvExcel4;
    QStringList PageHeader, PageFooter;
    QStringList GetPageHeader() const { return PageHeader; }
    QStringList GetPageFooter() const { return PageFooter; }
    void SetPageHeader(const QStringList& v) { PageHeader = v; }
    void SetPageFooter(const QStringList& v) { PageFooter = v; }

    // Records that follow all cell records (SST); created on first use.
    QBuffer* TempFontStream();

    QString Extension() override { return QStringLiteral(".XLS"); }
    void InternalBeforeProcess() override;
    void InternalAfterProcess() override;
    void ApplyDefaultFont(TFont& AFont, bool ReadOwner) override;
    void WriteFileEnd() override;
    void WriteRowStart() override;
    void WriteData(TField* fld, TCellType& CellType, int ARow, int ACol, QString& AString,
                   TAlignment& al, TFont* font, TColor& color) override;

    // Record output; nothing in this class.
    virtual void WriteBuffer(const void* /*Bytes*/, qint32 /*Count*/) {}
    virtual void WriteStringValue(const QString& /*Text*/, bool /*WithLength*/) {}
    virtual quint16 GetDefaultNumFormat(TCellType CellType);
    virtual int GetMaxFontCount() { return 4; }
    virtual int GetMaxRowCount() { return 0x10000; }
    virtual int GetMaxColCount() { return 255; }
    // Stream nullptr or OutputStream: the writer's record output.
    virtual void WriteRecordHeader(QIODevice* /*Stream*/, qint64 /*RecType*/, qint64 /*Size*/) {}
    virtual void WriteFontStream() {}
    virtual void WriteFont(const TFont& fn);
    virtual void WriteFormat(int /*Index*/, const QString& /*Format*/, bool /*IsFormat*/) {}
    virtual void WriteXF(const TXLSFormat& fmt, int AIndex);

    int GetMaxBuffSize() const { return Version < exvExcel8 ? 2080 : 8224; }
    int GetFontFromTable(const TFont* font);
    int GetXF(const TFont* font, TColor color, int NumFormat, TAlignment al, bool WrapText);
    bool AddPicture(TField* fld, TCellType CellType, int ACol, int ARow, const QString& Value);
    QString ApplyDataFormat(const QString& Format, bool Flag) const;
    static int GetXLSIndexByColor(TColor RGB);
    // The built-in number format code of an index (empty for 23-36).
    QString BuiltInFormat(int Index) const;

    void WriteFormats();
    void WriteStyles();
    void WriteStyle(const QByteArray& Style);
    void WriteFontFormats();
    void WriteXF5s();
    void WriteSST();

    // Tables of a run.
    std::unique_ptr<std::vector<TFont>> lstFonts;
    std::unique_ptr<std::vector<TXLSFormat>> lstFormats;
    std::unique_ptr<std::vector<std::unique_ptr<TXLSObject>>> lstObjects;
    std::unique_ptr<TQVXXLSSST> lstSST;

protected:
    // A detail level with dloShowCaption gets a row holding its caption
    // (writers that show levels as rows of the sheet).
    void WriteLevelCaptionRow();
    // A BIFF record header: to Stream when it is another stream than the
    // output, else through WriteBuffer.
    void PutRecordHeader(QIODevice* Stream, qint64 RecType, qint64 Size);
    // Whether texts go out as UTF-16 (BIFF8 and later).
    bool UnicodeStrings() const { return Version >= exvExcel8 && Version < exvExcel12; }
    bool Biff5Plus() const { return Version >= exvExcel5; }
    // Appends a BIFF string: 8-bit characters, or from BIFF8 on the flag byte
    // and compressed or UTF-16 characters. LenBytes 1 or 2 (0: none).
    void AppendString(QByteArray& To, QStringView Text, int LenBytes, int MaxChars) const;
    // Byte of a character for 8-bit records.
    uchar ByteOf(char16_t c) const;
    // Writes one record through WriteRecordHeader/WriteBuffer.
    void Record(quint16 Type, const void* Body, int Size);
    void Record(quint16 Type, const QByteArray& Body) {
        Record(Type, Body.constData(), int(Body.size()));
    }
    void Record16(quint16 Type, quint16 v) { Record(Type, &v, 2); }
    // Numbers of the cell being written.
    static bool TextToInteger(const QString& S, qint64& V);
    TFont FPlainFont; // font of cells without soColorsFonts
    QByteArray FTmp;

private:
    std::unique_ptr<QBuffer> FTempFontStream;
};

// XLS export component: BIFF2-4 as a bare record stream (fonts and XF
// records before the cells), BIFF5 and later as a workbook (globals and one
// worksheet) in a compound file.
class TQVExportToXLS : public TQVExportToCustomXLS {
    Q_OBJECT
    Q_PROPERTY(QString SheetName MEMBER SheetName)
public:
    explicit TQVExportToXLS(QObject* AOwner = nullptr);
    ~TQVExportToXLS() override;

    // Name of the sheet of workbook files (from exvExcel5); characters
    // sheet names cannot hold become "_", and it is cut to 31.
    QString SheetName = QStringLiteral("Sheet1");

    // Doubles from the source value (every digit), the rest from its text.
    bool TakesTypedCells() const override { return true; }

    void WriteFileBegin() override;
    void WriteFileEnd() override;
    void WriteDimensions(int Rows, int Cols) override;
    void WriteColWidth(int Col, int Width) override;
    void WriteBuffer(const void* Bytes, qint32 Count) override;
    void WriteStringValue(const QString& Text, bool WithLength) override;
    void WriteRecordHeader(QIODevice* Stream, qint64 RecType, qint64 Size) override;
    void WriteFontStream() override;
    void WriteFormat(int Index, const QString& Format, bool IsFormat) override;
    void CloseFileStream() override;
    void WriteData(TField* fld, TCellType& CellType, int ARow, int ACol, QString& AString,
                   TAlignment& al, TFont* font, TColor& color) override;

private:
    void WriteHeaderFooter();
    QByteArray FittedColumnInfo() const;
    TQVXByteWriter& Target() { return FSheet && !FDirect ? *FSheetOut : Out(); }
    std::unique_ptr<TTemporaryFileStream> FSheet; // worksheet substream (BIFF5+)
    std::unique_ptr<TQVXByteWriter> FSheetOut;
    QByteArray FGlobals; // workbook globals being built at the file end
    bool FToGlobals = false;
    bool FDirect = false; // records of a BIFF2-4 stream around the cells
    // AutoFitColumns (BIFF5+): the cells go to a stream of their own so that
    // the column widths, known at the end, can stand before them.
    std::unique_ptr<TTemporaryFileStream> FSheetCells;
    std::vector<int> FFitWidths;
    bool FAutoFit = false;
};

// Workbook writer: a compound file with a globals substream and one empty
// worksheet, written by SaveToWorkbook.
class TQVExportToXLSWorkBook : public TQVExportToCustomXLS {
    Q_OBJECT
public:
    explicit TQVExportToXLSWorkBook(QObject* AOwner = nullptr);
    void SaveToWorkbook();

    void WriteDimensions(int Rows, int Cols) override;
    void WriteBuffer(const void* Bytes, qint32 Count) override;
    void WriteStringValue(const QString& Text, bool WithLength) override;
    quint16 GetDefaultNumFormat(TCellType) override { return 15; }
    void WriteRecordHeader(QIODevice* Stream, qint64 RecType, qint64 Size) override;
    void WriteFontStream() override;
    void WriteFormat(int Index, const QString& Format, bool IsFormat) override;

private:
    QByteArray* OStream = nullptr;
};

} // namespace QVX
