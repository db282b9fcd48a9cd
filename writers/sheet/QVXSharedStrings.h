// The shared string table of BIFF8 workbooks.
#pragma once

#include <QVExport/writers/QVXByteWriter.h>
#include <QVExport/writers/sheet/QVXTemporaryFile.h>

#include <QBuffer>
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace QVX {

// Shared string table: texts in order of first use. AddString adds an entry
// per use; Share gives a text that is already there its entry again (up to
// MaxShared distinct texts are looked up, later ones take entries of their
// own). Each entry is encoded into the SST and CONTINUE records as it is
// added, so only the looked-up texts stay in memory: the records after the
// first move to a temporary file once they exceed SpillSize bytes.
// BlockSizes holds the byte size of each closed record body (the SST record
// first, then the CONTINUE records); CurPosInSSTBlock the fill of the open one.
class TQVXXLSSST {
public:
    // Unicode: entries of characters above U+00FF take UTF-16 (BIFF8 on);
    // MaxRecord: the largest record body (2080 before BIFF8, 8224 from it);
    // RawBytes: 8-bit entries carry the low byte of each character (texts
    // already converted to OEM or EBCDIC), else their Windows-1252 byte.
    TQVXXLSSST(bool Unicode, int MaxRecord, bool RawBytes = false);
    ~TQVXXLSSST();
    std::vector<qint32> BlockSizes;
    qint64 CurPosInSSTBlock = 8;

    // Distinct texts that Share looks up.
    static constexpr int MaxShared = 1 << 20;
    // Record bytes kept in memory before they go to a temporary file.
    static constexpr qint64 DefaultSpillSize = 1 << 20;
    void SetSpillSize(qint64 Bytes) { FSpillSize = Bytes; }

    void Clear();
    // Appends the text and returns its index. A leading zero character (the
    // writer's marker) is not part of the entry.
    int AddString(const QString& Value);
    // The index of an entry with the text (the writer's marker first),
    // appended on first use.
    int Share(const QString& Value);
    int Count() const { return FCount; }
    // Cells that refer to an entry.
    qint64 References() const { return FReferences; }
    // Bytes of an entry's character data: 1 for 8-bit texts, 2 for UTF-16.
    static int CharWidth(QStringView Text, bool Unicode);
    // Places an entry of Chars characters of width W (header H bytes) into
    // records of at most B bytes, as the SST writer splits it. P is the fill
    // of the current record; closed record sizes are appended to Sizes.
    static void PlaceEntry(qint64& P, int H, qint64 Chars, int W, int B,
                           std::vector<qint32>* Sizes);

    // Closes the table (no entries may follow): its records are then
    // FirstRecord() followed by the bytes of Rest(), nothing where Count()
    // is 0. Clear starts a new table.
    void Finish();
    // The SST record with its header.
    const QByteArray& FirstRecord() const { return FFirst; }
    // The CONTINUE records, open for reading; valid until Clear.
    QIODevice* Rest();
    qint64 Size() const { return FFirst.size() + FRestSize; }
    // Whether records went to the temporary file.
    bool Spilled() const { return FFile != nullptr; }

private:
    void PutChars(QStringView Text, qsizetype From, qsizetype N, int W);
    void CloseRecord();
    void PutRest(const char* Bytes, qsizetype N);

    bool FUnicode, FRawBytes;
    int FMaxRecord;
    int FCount = 0;
    qint64 FReferences = 0;
    qint64 FSpillSize = DefaultSpillSize;
    bool FFinished = false;
    QHash<QString, int> FIndex;
    std::vector<char> FRec; // body of the open record
    QByteArray FFirst;      // SST record, complete once the first record closes
    // CONTINUE records: in memory up to FSpillSize, then in FFile.
    QByteArray FMem;
    QBuffer FMemDevice;
    std::unique_ptr<TTemporaryFileStream> FFile;
    std::unique_ptr<TQVXByteWriter> FFileOut;
    qint64 FRestSize = 0;
};

} // namespace QVX
