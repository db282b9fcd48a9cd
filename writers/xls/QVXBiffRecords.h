// BIFF record base of the XLS writers: records of fonts, cell formats,
// number formats, styles, shared strings and cells, the row and column
// limits, and the little-endian byte helpers of the records.
//
// Subclasses set Version and route the records (WriteBuffer,
// WriteRecordHeader, WriteFormat). Cells take their format's position from
// GetXF, long texts go to lstSST. The tables (Styles, lstObjects, lstSST)
// exist from InternalBeforeProcess to InternalAfterProcess; once handed
// out, positions never change during a run.
#pragma once

#include <QVExport/writers/QVX2Cell.h>
#include <QVExport/writers/sheet/QVXCellDates.h>
#include <QVExport/writers/sheet/QVXSharedStrings.h>
#include <QVExport/writers/sheet/QVXSheetContinuation.h>
#include <QVExport/writers/sheet/QVXSheetErrors.h>
#include <QVExport/writers/sheet/QVXSheetObjects.h>
#include <QVExport/writers/sheet/QVXSheetStyles.h>
#include <QVExport/writers/sheet/QVXSheetVersion.h>

#include <QBuffer>
#include <QStringList>

#include <cstring>
#include <memory>
#include <vector>

namespace QVX {

namespace Biff {

inline void Put16(std::vector<char>& b, quint16 v) {
    b.push_back(char(v));
    b.push_back(char(v >> 8));
}
inline void Put32(std::vector<char>& b, quint32 v) {
    for (int i = 0; i < 4; ++i) b.push_back(char(v >> (8 * i)));
}
inline void Set16(char* p, quint16 v) {
    p[0] = char(v);
    p[1] = char(v >> 8);
}
inline void Set32(char* p, quint32 v) {
    for (int i = 0; i < 4; ++i) p[i] = char(v >> (8 * i));
}
inline void SetDouble(char* p, double v) {
    quint64 u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) p[i] = char(u >> (8 * i));
}

} // namespace Biff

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
    // A full sheet continues on a new one ("Name", "Name (2)", ...) with the
    // title rows repeated, where the writer can; else the run fails at the
    // row limit.
    bool ContinueOnNewSheet = false;
    // Rows of a sheet before the next one starts (0: the format's limit);
    // small limits let tests fill sheets quickly.
    void SetSheetRowLimit(int Rows) { FSheetRowLimit = Rows; }
    int SheetRowLimit() { return FSheetRowLimit > 0 ? FSheetRowLimit : GetMaxRowCount(); }
    // Bytes of shared-string records kept in memory before the rest go to a
    // temporary file (the file's bytes are the same either way).
    void SetSharedStringMemory(qint64 Bytes) { FSstSpillSize = Bytes; }
    QStringList GetPageHeader() const { return PageHeader; }
    QStringList GetPageFooter() const { return PageFooter; }
    void SetPageHeader(const QStringList& v) { PageHeader = v; }
    void SetPageFooter(const QStringList& v) { PageFooter = v; }

    // Records that follow all cell records (SST); created on first use.
    QBuffer* TempFontStream();

    QString Extension() const override { return QStringLiteral(".XLS"); }
    void InternalBeforeProcess() override;
    void InternalAfterProcess() override;
    void ApplyDefaultFont(TFont& AFont, bool ReadOwner) override;
    void WriteFileEnd() override;
    void WriteRowStart() override;
    void WriteDataBegin() override;
    void WriteData(TQVXCell& Cell) override;

    // Record output; nothing in this class.
    virtual void WriteBuffer(const void* /*Bytes*/, qint32 /*Count*/) {}
    // A text of at most 255 8-bit characters through WriteBuffer, with its
    // length byte first when WithLength.
    void WriteStringValue(const QString& Text, bool WithLength);
    virtual quint16 GetDefaultNumFormat(TCellType CellType) { return DefaultNumFormat(CellType); }
    virtual int GetMaxFontCount() { return 4; }
    virtual int GetMaxRowCount() { return 0x10000; }
    virtual int GetMaxColCount() { return 255; }
    // Stream nullptr or OutputStream: the writer's record output.
    virtual void WriteRecordHeader(QIODevice* /*Stream*/, qint64 /*RecType*/, qint64 /*Size*/) {}
    // Writes the records held back for the end (TempFontStream) and empties them.
    void WriteFontStream();
    virtual void WriteFont(const TFont& fn);
    virtual void WriteFormat(int /*Index*/, const QString& /*Format*/, bool /*IsFormat*/) {}
    virtual void WriteXF(const TXLSFormat& fmt, int AIndex);

    int GetMaxBuffSize() const { return Version < exvExcel8 ? 2080 : 8224; }
    int GetFontFromTable(const TFont* font) { return Styles ? Styles->FontIndex(font) : -1; }
    int GetXF(const TFont* font, TColor color, int NumFormat, TAlignment al, bool WrapText) {
        return Styles ? Styles->FormatIndex(font, color, NumFormat, al, WrapText) : -1;
    }
    bool AddPicture(TField* fld, TCellType CellType, int ACol, int ARow, const QString& Value);
    QString ApplyDataFormat(const QString& Format, bool Flag) const;
    static int GetXLSIndexByColor(TColor RGB) { return PaletteIndex(RGB); }
    // The built-in number format code of an index (empty for 23-36).
    QString BuiltInFormat(int Index) const {
        return QVX::BuiltInFormat(Index, DataFormats.CustomDateTimeFormat);
    }

    void WriteFormats();
    void WriteStyles();
    void WriteStyle(const QByteArray& Style);
    void WriteFontFormats();
    void WriteXF5s();
    void WriteSST();

    // Tables of a run.
    std::unique_ptr<TQVXSheetStyles> Styles;
    std::unique_ptr<TXLSObjects> lstObjects;
    std::unique_ptr<TQVXXLSSST> lstSST;

protected:
    void WriteOneRow(TQVXCustomDataEngine* Engine, TQVXColumns* Cols, TQVXDataLevels* Levels,
                     TQVXGroupings* Groupings, int ARecNo, int& ARow) override;
    // Closes the full sheet and opens the next one; false where the writer
    // cannot (the run then fails at the limit).
    virtual bool StartNextSheet() { return false; }
    // Row of the current sheet (from 0) of a row of the run.
    int SheetRow(int RunRow) const { return RunRow - FRowShift; }
    // Sheets begun so far (1 for the first).
    int SheetCount() const { return FSheetCount; }
    // Rows the title takes at the top of each continued sheet.
    int TitleRowCount() const { return FTitle.RowCount(); }
    // Back to the first sheet (at the end of a file).
    void ResetSheets();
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
    // Texts already converted to OEM or EBCDIC carry their bytes.
    bool RawCharBytes() const { return CharacterSet == csASCII_MSDOS || CharacterSet == csEBCDIC; }
    // Writes one record through WriteRecordHeader/WriteBuffer.
    void Record(quint16 Type, const void* Body, int Size);
    void Record(quint16 Type, const QByteArray& Body) {
        Record(Type, Body.constData(), int(Body.size()));
    }
    void Record16(quint16 Type, quint16 v) { Record(Type, &v, 2); }
    // The RK form of a number (BIFF3 on): a 30-bit integer or the upper 30
    // bits of the double, either divided by 100; false where none gives the
    // number back exactly.
    static bool ToRK(double v, quint32& rk);
    // Writes the numbers of adjacent cells held for one MULRK (BIFF5 on),
    // a single one as an RK record.
    void FlushRk();
    TFont FPlainFont; // font of cells without soColorsFonts
    QByteArray FTmp;

private:
    std::unique_ptr<QBuffer> FTempFontStream;
    // Adjacent RK cells of one row waiting for their MULRK record.
    int FRkRow = -1, FRkCol = 0;
    std::vector<std::pair<quint16, quint32>> FRk; // XF index, RK value
    std::vector<char> FRkBody;
    void RepeatTitle();
    TQVXCellDates FDates;
    TQVXSheetTitle FTitle;
    int FRowShift = 0;
    int FSheetRowLimit = 0;
    qint64 FSstSpillSize = TQVXXLSSST::DefaultSpillSize;
    int FSheetCount = 1;
};

} // namespace QVX
