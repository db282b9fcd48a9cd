// Writer base: walks the engine row by row and cell by cell and owns the
// output file.
#pragma once

#include <QVExport/core/ExportDS.h>
#include <QVExport/platform/Fonts.h>
#include <QVExport/writers/QVXByteWriter.h>

#include <QFile>
#include <memory>
#include <optional>

namespace QVX {

// Start writing the file to disk every 1025 rows; benchmarks switch it off
// to measure its cost.
extern bool TQVExportToCellFile_SyncOnRowBatches;

// Raised when the file to append to cannot take the new data (damaged, of
// another kind, or of a format that cannot be appended to).
class EQVXMergeError : public Exception {
    using Exception::Exception;
};

class TQVExportToCellFile;

// One cell as a writer gets it, filled once per cell by the run.
struct TQVXCell {
    // The source field of data cells of dataset columns; nullptr otherwise.
    TField* Field = nullptr;
    TCellType Type = ctString;
    int Row = 0;
    int Col = 0;
    QString Text;
    // The source value of a data cell (of the field's type for fields; the
    // engine's value otherwise); nullptr for other cells and where
    // OnGetCellParams changed the text. Binary writers take numbers and dates
    // from it instead of parsing the text back.
    const QVariant* Value = nullptr;
    TAlignment Alignment = taLeftJustify;
    // nullptr for cells without a font of their own (blank rows).
    TFont* Font = nullptr;
    TColor Color = clWhite;
    // For writers that take typed cells: Text was not made because Value
    // holds a plain number or date; MakeText makes it where it is needed.
    bool TextSkipped = false;
    // For writers that take raw cells (TakesRawCells): the value as the
    // source holds it (Raw.Kind is not rvNone), with Text empty and
    // TextSkipped True; MakeText makes the text and drops it.
    TRawFieldValue Raw;

    bool HasRaw() const { return Raw.Kind != TRawFieldValue::rvNone; }
    void MakeText();

private:
    friend class TQVExportToCellFile;
    TQVExportToCellFile* FWriter = nullptr;
};

class TQVExportToCellFile : public TQVExportBaseComponent {
    Q_OBJECT
    friend struct TQVXCell;

public:
    explicit TQVExportToCellFile(QObject* AOwner = nullptr);
    ~TQVExportToCellFile() override;

    TNotifyEvent OnDataLevelBegin, OnDataLevelEnd;

    // Where WriteString writes; none when no file is open.
    QIODevice* OutputStream = nullptr;

    // Runs the whole export into Stream (an application stream).
    void SaveToStream(QIODevice* Stream);

    void Prepare() override;
    void InternalBeforeProcess() override;
    void InternalAfterProcess() override;
    void CreateSourceDataEngine() override;
    void DestroySourceDataEngine() override;

    // Writer operations, in call order of a run.
    virtual void WriteDetailLevels(TQVXCustomDataEngine* Engine, TQVXDataLevels* Levels, int& ARow);
    virtual bool MergeIsSupported() const { return false; }
    virtual bool TitleIsSupported() const { return true; }
    virtual void InternalFileCreate(const QString& AFileName);
    virtual void InternalFileClose() {}
    virtual void WriteHeader();
    virtual void WriteFooter();
    virtual void WriteString(const QString& s);
    virtual void WriteFileBegin();
    virtual void WriteFileEnd() {}
    virtual void WriteDimensions(int /*intRowCount*/, int /*intColCount*/) {}
    virtual void WriteColWidth(int /*intCurColumn*/, int /*intColWidth*/) {}
    virtual void WriteDataBegin();
    virtual void WriteDataEnd();
    virtual void WriteRowStart();
    virtual void WriteRowEnd();
    virtual void WriteDataLevelStart() {}
    virtual void WriteDataLevelEnd() {}
    // One cell. Overrides start with PrepareCell(Cell); by default the cell
    // is prepared and not written.
    virtual void WriteData(TQVXCell& Cell);
    // A cell spanning MergeCols columns (band captions of the columnar
    // layout); by default one cell.
    virtual void WriteMergeData(TQVXCell& Cell, int MergeCols);
    virtual void CreateFileStream(const QString& AFileName, int intCurFileNum);
    virtual void CloseFileStream();

    // Name of file number n of a split run (n = 0: AFileName itself).
    static QString SplitFileName(const QString& AFileName, int n);
    // Whether WriteData converts cell texts to OEM or EBCDIC bytes; writers of
    // markup that declare their encoding answer False.
    virtual bool ConvertsCellCharset() const { return true; }
    // How texts are encoded for the character set.
    TByteEncoding OutputEncoding() const {
        switch (CharacterSet) {
        case csUnicode:
            return TByteEncoding::Utf16LE;
        case csUTF8:
            return TByteEncoding::Utf8;
        case csANSI_WINDOWS:
            return TByteEncoding::Ansi;
        default:
            return TByteEncoding::Latin1;
        }
    }
    TQVXByteWriter& Out() { return FOut; }
    const TQVXByteWriter& Out() const { return FOut; }
    bool IsMergedFile() const { return FIsMergedFile; }
    bool RunFailed() const { return FRunFailed; }
    // The name of the file currently written (after OnGetFileName).
    const QString& CurrentFileName() const { return FCurrentFileName; }
    // Number of the record being written, from 1, for messages.
    int RecordInProgress() const { return FRecordInProgress; }

protected:
    virtual void WriteDataSourceHeaders(TQVXCustomDataEngine* Engine, TQVXColumns* Cols,
                                        bool IsReprint);
    virtual void WriteOneRow(TQVXCustomDataEngine* Engine, TQVXColumns* Cols,
                             TQVXDataLevels* Levels, TQVXGroupings* Groups, int ARecNo, int& ARow);
    // Characters of the cell being written that became '?' in an encoder of
    // the writer's own (those of the byte writer count themselves): a data
    // cell with any counts in Statistic.ReplacedValues.
    void NoteReplacedCharacters(int n) { FReplacedInCell += n; }
    // Writes a data cell of column c (output column k) in the layout.
    void WriteCellAt(TQVXCell& cell, TQVXColumn* c, TQVXLayout layout, int k, int& ARow);
    TQVXLayout CurrentLayout() const;
    // Rows of header and footer lines are being written.
    bool InHeaderOrFooter() const {
        return Statistic.CurrentSection == esHeader || Statistic.CurrentSection == esFooter;
    }
    bool TitlesWanted() const;
    // Text of a value without a field, into a reused buffer.
    void ValueToText(const QVariant& v, QString& out);
    // Applies OnGetCellParams (which may change the text, the font, the
    // alignment, the colour and the type; a changed text drops the cell's
    // Value) and converts the text to OEM or EBCDIC where the writer asks
    // for it (ConvertsCellCharset).
    void PrepareCell(TQVXCell& Cell);
    // Writers that answer True get data cells holding plain numbers and dates
    // without their text where nothing needs it (no OnGetCellParams, no
    // BlankIfZero, no OEM or EBCDIC conversion): the cell's Text is empty and
    // TextSkipped is True; they write its Value, or call MakeText.
    virtual bool TakesTypedCells() const { return false; }
    // Writers of text formats that answer True get data cells of fields
    // whose value the dataset holds unconverted (integers, doubles, UTF-8
    // texts, ISO dates) as raw cells where nothing can change their text (no
    // OnGetCellParams, no BlankIfZero, no soFieldMask, no OEM or EBCDIC
    // conversion): they write the value's bytes (RawNumberChars, PutRawText)
    // where they can tell the text needs nothing of theirs, and call
    // MakeText for the rest.
    virtual bool TakesRawCells() const { return false; }
    // Whether the writer writes raw cells (and the cells its WriteData makes
    // of them when it cannot write their bytes) without their alignment,
    // font, colour or style: WriteOneRow then spends nothing on them.
    virtual bool RawCellsUnstyled() const { return false; }
    // The text GetFieldStr gives a raw integer or double (the run's decimal
    // separator where it is ASCII), as ASCII bytes in Buf (40 bytes): its
    // length, or 0 where the general path makes it.
    int RawNumberChars(const TQVXCell& Cell, char* Buf) const;
    // Copies a text made for a raw cell (a date in the run's format) into Buf
    // (40 bytes) as ASCII: its length, or -1 where it holds other characters
    // or does not fit.
    static int RawAsciiChars(const QString& Text, char* Buf);
    // Writes a raw UTF-8 text in the output encoding; False (nothing
    // written) where it must go through a QString.
    bool PutRawText(const TQVXCell& Cell) {
        return FOut.PutUtf8(Cell.Raw.Text, size_t(Cell.Raw.Bytes), OutputEncoding());
    }
    // Writes ASCII bytes in the output encoding (not for OEM or EBCDIC).
    void PutAscii(const char* p, size_t n) { FOut.PutAscii(p, n, OutputEncoding()); }
    // The title shown for a column: its caption, which soUseFieldNameAsCaption
    // replaces by its field name (title rows, widths of titles).
    const QString& CaptionUsingFieldName(const TQVXColumn* c) const {
        return Has(soUseFieldNameAsCaption) ? c->FieldName : c->Title.Caption;
    }
    // The name a column's values go by in formats that name them (JSON
    // members, SQL columns, XML elements): its field name, which
    // soUseFieldNameAsCaption replaces by its caption — the other way round
    // from CaptionUsingFieldName, as stored specification files expect.
    const QString& NameUsingCaption(const TQVXColumn* c) const {
        return Has(soUseFieldNameAsCaption) ? c->Title.Caption : c->FieldName;
    }
    // The caption row of the current detail level where it shows its caption
    // (dloShowCaption, a caption that is not empty): one row with one string
    // cell in column 0, in the current font. Writers call it where a level's
    // table starts (after WriteDataBegin).
    void WriteLevelCaptionRow();
    // Writers of one record per object, entry or statement answer True: a run
    // writes them in the columnar layout and gives Layout back after it.
    virtual bool ColumnarOnly() const { return false; }
    // Writers that size their columns before the first row answer True: the
    // run then measures the longest text of every column first.
    virtual bool MeasuresColumns() const { return false; }
    // Of the columns of a writer that measures them, those whose longest
    // text it uses; the others are not measured (ColumnExtent zero).
    virtual bool MeasuresColumn(TQVXColumn*) const { return true; }
    // The longest text of column ColumnIndex (an index into Columns) in this
    // run; zero when the writer does not measure or the run has no records.
    TQVXTextExtent ColumnExtent(int ColumnIndex) const {
        return ColumnIndex >= 0 && size_t(ColumnIndex) < FExtents.size()
                   ? FExtents[size_t(ColumnIndex)]
                   : TQVXTextExtent{};
    }
    // The exported columns of the table with their longest texts (dates and
    // Booleans by their text) and titles, for writers that fit a table to
    // its page; ColumnFonts False: in the default font.
    std::vector<TQVXFitColumn> TableFitColumns(bool ColumnFonts) const;
    // A text cell of the current style (al, fontUser, colorUser).
    TQVXCell TextCell(int ARow, int ACol, const QString& AText);
    // Flushes buffered bytes to OutputStream (before seeking in it).
    void FlushOutput() { FOut.Flush(); }
    // A file that belongs to the output file (a memo file): it is moved into
    // place in one step with the output when the file is closed normally, and
    // removed with it after a failure.
    void AddCompanionFile(std::unique_ptr<QFileDevice> File);
    // A file deleted in the same step (a companion that no longer belongs).
    void RemoveWithCommit(const QString& AFileName) { FRemoveWithCommit << AFileName; }

    int FRecordCount = 0;
    int FCurInBatch = 0;
    TAlignment al = taLeftJustify;
    TCellType ct = ctString;
    TFont fontUser;
    TColor colorUser = clWhite;
    int FReplacedInCell = 0;
    bool IsMyFileStream = false;
    int AdditionalHeaderCount = 0;
    bool IsDataArea = false;
    bool FIsMergedFile = false;
    bool FUsesAppStream = false;

private:
    void CreateLevelEngines(TQVXDataLevels* Levels);
    void DestroyLevelEngines(TQVXDataLevels* Levels);
    void FinishFile(bool Commit);
    int FileRowCount(int fileNo) const;

    TQVXByteWriter FOut;
    std::unique_ptr<TQVXSafeFile> FFile;
    std::vector<std::unique_ptr<TQVXSafeFile>> FCompanions;
    QStringList FRemoveWithCommit;
    bool FRunFailed = false;
    std::optional<TQVXLayout> FSavedLayout; // the caller's, while a run forces columnar
    QString FCurrentFileName;
    int FRecordInProgress = 0;
    QString FNumBuf;
    TQVXCell FCell; // the data cell, reused
    std::vector<TQVXTextExtent> FExtents;
};

class TQVExportToCellBufferedFile : public TQVExportToCellFile {
    Q_OBJECT
public:
    using TQVExportToCellFile::TQVExportToCellFile;
    int BufferSize = 4096;

    void InternalFileCreate(const QString& AFileName) override;
    void InternalFileClose() override;
    void WriteString(const QString& s) override;

protected:
    int posInBuffer() const { return int(Out().Pending()); }
};

} // namespace QVX
