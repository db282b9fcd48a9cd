// dBase-family tables: a DBF file with fixed-length records and a memo file
// (DBT, FPT or SMT) for memo and BLOB values.
#pragma once

#include <QVExport/writers/QVX2Cell.h>

#include <QByteArrayView>
#include <QDateTime>
#include <QFile>
#include <QStringView>

#include <memory>
#include <vector>

namespace QVX {

// One field descriptor of a table header.
struct TDBFFieldInfo {
    QByteArray Name; // without the terminating zero
    char Type = 'C';
    int Length = 0;
    int Decimals = 0;
};

// What an existing table's header declares.
struct TDBFHeaderInfo {
    quint8 Version = 0;
    quint32 RecordCount = 0;
    int HeaderSize = 0;
    int RecordSize = 0;
    int DescriptorSize = 32;
    std::vector<TDBFFieldInfo> Fields;
    qint64 DataEnd = 0; // HeaderSize + RecordCount * RecordSize
};

// Reads the header of a table from its first bytes; fileSize is the size of
// the whole file. Raises EReadError with the reason when the bytes are not a
// complete table header or the file is shorter than its records.
TDBFHeaderInfo ReadDBFHeader(QByteArrayView data, qint64 fileSize);

class TQVExportToDBF : public TQVExportToCellFile {
    Q_OBJECT
public:
    enum TDBFVersion {
        dBase3,
        dBase3Memo,
        dBase3Plus,
        dBase3PlusMemo,
        FoxPro,
        FoxProMemo,
        dBase4,
        dBase4Memo,
        VFP3,
        dBase5,
        dBase7,
        dBase7Memo,
        FoxBASE1,
        FoxBASE2,
        VFP3AutoIncrement,
        HyperSix,
        VFP3Binary,
        dBase4SQL,
        dBase4SQLSys,
        FoxPro2
    };
    Q_ENUM(TDBFVersion)
    enum TDBFMemoType { dmDBT, dmFPT, dmSMT };
    Q_ENUM(TDBFMemoType)

private:
    Q_PROPERTY(TDBFVersion DBFVersion MEMBER DBFVersion)
    Q_PROPERTY(TDBFMemoType DBFMemoType MEMBER DBFMemoType)
    Q_PROPERTY(uchar LanguageID MEMBER LanguageID)
    Q_PROPERTY(QVX::TQVXBLOBEncoding BLOBEncoding MEMBER BLOBEncoding)

public:
    explicit TQVExportToDBF(QObject* AOwner = nullptr);
    ~TQVExportToDBF() override;

    TDBFVersion DBFVersion = dBase3;
    TDBFMemoType DBFMemoType = dmDBT;
    uchar LanguageID = 0;
    // beEncode64: BLOB and picture memos hold the Base64 text of their bytes
    // (readers then take them as text like every other memo).
    TQVXBLOBEncoding BLOBEncoding = beNone;

    // Language driver written for UTF-8 texts when LanguageID is 0.
    static constexpr uchar UTF8LanguageID = 0xF0;
    // Longest text of a character field.
    static constexpr int MaxCharWidth = 254;
    // Length of the numeric field of a float of unknown precision.
    static constexpr int FloatWidth = 20;

    static quint8 VersionByte(TDBFVersion v);
    // Name of the memo file beside a table file.
    QString MemoFileName(const QString& TableFileName) const;

    QString Extension() const override { return QStringLiteral(".DBF"); }
    void InternalBeforeProcess() override;
    bool MergeIsSupported() const override { return true; }
    bool TitleIsSupported() const override { return false; }
    void InternalFileCreate(const QString& AFileName) override;
    void InternalFileClose() override;
    void WriteString(const QString& s) override;
    void WriteDimensions(int intRowCount, int intColCount) override;
    void WriteColWidth(int intCurColumn, int intColWidth) override;
    void WriteDataBegin() override;
    void WriteRowStart() override;
    void WriteRowEnd() override;
    void WriteData(TQVXCell& Cell) override;
    // Cell texts are converted to OEM or EBCDIC bytes here, after numbers,
    // dates and logicals have been read from them.
    bool ConvertsCellCharset() const override { return false; }
    // Texts of unknown width are measured for the width of their fields.
    bool MeasuresColumns() const override;
    // Floats of unknown precision are written from their values.
    bool TakesTypedCells() const override { return true; }

    void Assign(const TQVExportBaseComponent& Source);

private:
    enum TMemoBlocks { mbDBase3, mbDBase4, mbFPT };
    struct TField_ {
        QByteArray Name;
        char Type = 'C';
        int Length = 0;
        int Decimals = 0;
        int Offset = 0;
        bool BinaryMemo = false; // 4-byte block number (Visual FoxPro)
        bool FloatText = false;  // shortest text that reads back as the same double
        QString Caption;
    };

    void BuildFields();
    void EncodeText(QStringView s, std::vector<char>& out) const;
    int DescriptorSize() const;
    bool IsVFP() const;
    void WriteTableHeader();
    void CheckAppendTarget(const QString& AFileName);
    void OpenMemoFile(const QString& AFileName);
    void WriteMemo(const char* p, size_t n, quint32& Block);
    void FinishMemo(bool Commit);
    [[noreturn]] void NumberDoesNotFit(const TField_& f, QStringView text) const;
    void PutNumber(const TField_& f, char* dst, const QString& text);
    void PutFloat(const TField_& f, char* dst, double v);

    std::vector<TField_> FFields;
    int FRecordSize = 1;
    int FHeaderSize = 0;
    bool FHasMemo = false;
    bool FFPTForm = false;
    TMemoBlocks FBlocks = mbDBase3;
    int FBlockSize = 512;
    quint8 FVersionByte = 0x03;
    quint8 FLanguage = 0;

    bool FHeaderWritten = false;
    bool FInRecord = false;
    quint32 FRecordsWritten = 0;
    quint32 FBaseRecords = 0; // records of an appended table before the run
    qint64 FDataStart = 0;    // where this run's records begin
    qint64 FStartPos = 0;     // where the table starts in the output
    bool FHadEofMark = false;
    QByteArray FTail; // bytes after the records of an appended table
    bool FOpen = false;
    int FAnnounced = 0;
    QString FTableName;

    std::unique_ptr<QFileDevice> FMemo;
    QString FMemoName;
    quint32 FNextBlock = 1;
    qint64 FMemoStartSize = 0;
    QByteArray FMemoStartHeader;

    std::vector<char> FRecord, FBytes, FChunk;
};

} // namespace QVX
