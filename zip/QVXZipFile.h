// In-memory ZIP archive for packaged documents (XLSX, DOCX).
//
// Entries are kept in order of addition with their local and central header
// fields and their deflated bytes. Content is compressed when it is set:
//   int i = zip.AddFile("xl/workbook.xml", 0);
//   zip.SetUncompressed(i, bytes);                  // whole content in memory
// or, for a large entry, streamed through an entry writer that deflates
// incrementally into a temporary file (optionally on several cores):
//   auto w = zip.OpenEntryWriter(i);                // a write-only QIODevice
//   w->write(...); ...; w->Finish();
// SaveToStream then writes a standard single-disk archive in one pass (local
// headers, data, central directory, end record; ZIP64 records only for
// sizes, offsets or counts that do not fit the 16/32-bit fields).
//
// Loading reads archives from outside: damaged, truncated or hostile input
// (unsafe entry names, sizes beyond the stream, entries that inflate past
// their size or the archive's limit) raises EZipFileError, checksum
// mismatches EZipFileCRCError. A stream without an end record in its last
// 22 bytes loads as an empty archive.
#pragma once

#include <QVExport/platform/Classes.h>

#include <QByteArray>
#include <QIODevice>
#include <QStringList>

#include <memory>

QT_FORWARD_DECLARE_CLASS(QFile)

namespace QVX {

// Damaged, truncated or unsafe archive, or a limit of the format exceeded.
class EZipFileError : public Exception {
    using Exception::Exception;
};
// Checksum of an entry's content differs from its headers.
class EZipFileCRCError : public EZipFileError {
    using EZipFileError::EZipFileError;
};

constexpr quint32 ZipLocalFileHeaderSignature = 0x04034B50;
constexpr quint32 ZipCentralFileHeaderSignature = 0x02014B50;
constexpr quint32 ZipEndOfCentralDirSignature = 0x06054B50;
constexpr quint32 ZipDirectoryAttribute = 16;

// Fields shared by the local header and the central record (26 bytes).
struct TCommonFileHeader {
    quint16 VersionNeededToExtract = 0;
    quint16 GeneralPurposeBitFlag = 0;
    quint16 CompressionMethod = 0;
    quint32 LastModFileTimeDate = 0; // DOS time low 16 bits, date high 16 bits
    quint32 Crc32 = 0;
    quint32 CompressedSize = 0;
    quint32 UncompressedSize = 0;
    quint16 FilenameLength = 0;
    quint16 ExtraFieldLength = 0;
    bool operator==(const TCommonFileHeader&) const = default;
};

struct TEndOfCentralDir {
    quint32 EndOfCentralDirSignature = 0;
    quint16 NumberOfThisDisk = 0;
    quint16 NumberOfTheDiskWithTheStart = 0;
    quint16 TotalNumberOfEntriesOnThisDisk = 0;
    quint16 TotalNumberOfEntries = 0;
    quint32 SizeOfTheCentralDirectory = 0;
    quint32 OffsetOfStartOfCentralDirectory = 0;
    quint16 ZipfileCommentLength = 0;
};

// CRC-32 of ZIP (reflected 0xEDB88320); Crc continues a running value.
quint32 ZipCrc32(const char* Data, qint64 Size, quint32 Crc = 0);
inline quint32 ZipCrc32(const QByteArray& Data) {
    return ZipCrc32(Data.constData(), Data.size());
}
// CRC-32 of a stream from its current position to its end, in 32 KB blocks.
quint32 ZipCrc32(QIODevice* Stream);

class TLocalFile : public TCollectionItem {
public:
    explicit TLocalFile(TCollectionBase* ACollection);
    ~TLocalFile() override;

    quint32 LocalFileHeaderSignature = 0;
    TCommonFileHeader CommonFileHeader;
    QByteArray FileName;
    QByteArray ExtraField;
    // Deflated bytes held in memory; empty for an entry whose data lives in
    // a temporary file (HasFileData).
    QByteArray CompressedData;
    quint32 CentralFileHeaderSignature = 0;
    quint16 CentralVersionMadeBy = 0;
    TCommonFileHeader CentralCommonFileHeader;
    quint16 CentralFileCommentLength = 0;
    quint16 CentralDiskNumberStart = 0;
    quint16 CentralInternalFileAttributes = 0;
    quint32 CentralExternalFileAttributes = 0;
    quint32 CentralRelativeOffsetOfLocalHeader = 0;
    QByteArray CentralFileName, CentralExtraField, CentralFileComment;

    // Sizes as numbers (header fields saturate at 0xFFFFFFFF).
    quint64 CompressedLength() const;
    quint64 UncompressedLength() const { return FUncompressedSize; }
    bool HasFileData() const { return bool(FDataFile); }

    void Assign(const TPersistent& Source) override;

protected:
    bool FHeaderRead = false;

private:
    friend class TZipArchive;
    friend class TZipEntryWriter;
    quint64 FUncompressedSize = 0;
    quint64 FLocalOffset = 0;         // of the last save
    std::shared_ptr<QFile> FDataFile; // deflated bytes from offset 0
    quint64 FDataSize = 0;
};

class TLocalFiles : public TCollection<TLocalFile> {
public:
    using TCollection::TCollection;
    QObject* OwnerControl() const { return GetOwner(); }
};

class TZipArchive;

// Streams one entry's content into the archive: deflates what is written
// into a temporary file or memory, as one stream (Threads 0) or in blocks of
// BlockSize bytes (Threads >= 1: at most that many blocks compress at once,
// on worker threads when more than one; the blocks form one standard deflate
// stream whose bytes do not depend on Threads). Finish() sets
// the entry's CRC, sizes and headers; an entry writer destroyed without
// Finish leaves the entry empty. Only the calling thread touches the
// archive.
class TZipEntryWriter : public QIODevice {
    Q_OBJECT
public:
    ~TZipEntryWriter() override;
    // Completes the entry; raises EWriteError when the temporary file
    // cannot be written.
    void Finish();
    bool isSequential() const override { return true; }
    quint64 UncompressedSize() const { return FTotalIn; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* Data, qint64 Size) override;

private:
    friend class TZipArchive;
    struct TImpl;
    TZipEntryWriter(TZipArchive* Archive, int Index, int Level, int Threads, bool ToTempFile);
    void Fail(const QString& Message);
    std::unique_ptr<TImpl> d;
    TZipArchive* FArchive;
    int FIndex;
    quint64 FTotalIn = 0;
    bool FFinished = false;
    bool FFailed = false;
};

class TZipArchive : public TComponent {
    Q_OBJECT
public:
    explicit TZipArchive(QObject* AOwner = nullptr);
    ~TZipArchive() override;

    TLocalFiles Files;
    TEndOfCentralDir EndOfCentralDirectory;
    QString ZipFileComment; // always empty
    int Count() const { return Files.Count(); }

    // zlib level used for new content (6 = zlib's default).
    int CompressionLevel = 6;
    // Largest content GetUncompressed/ProcessFile inflate for one entry.
    qint64 MaxUncompressedSize = qint64(1) << 30;

    void ClearContent();
    // Adds an entry or resets the existing one of that name (ASCII letters
    // compared case-insensitively); returns its index. FAttribute 16 marks
    // a folder (no content, name without trailing slash).
    int AddFile(const QString& AName, quint32 FAttribute);
    void SetUncompressed(int i, const QByteArray& AValue);
    // Content from the stream's position to its end; the position is
    // restored afterwards.
    void WriteUncompressedStreamToFile(int i, QIODevice* AUncompressedStream);
    // Streaming writer for entry i; Threads 0 deflates one stream on the
    // calling thread, Threads >= 1 blocks of BlockSize bytes on up to that
    // many cores; ToTempFile keeps the deflated bytes in a temporary file
    // until the archive is saved.
    std::unique_ptr<TZipEntryWriter> OpenEntryWriter(int i, int Threads = 0, bool ToTempFile = true,
                                                     int Level = -1);
    // Deflates entry i again (as OpenEntryWriter with Threads and ToTempFile)
    // with the first Head.size() bytes of its content replaced by Head.
    void RewriteHead(int i, const QByteArray& Head, int Threads, bool ToTempFile);
    static constexpr qint64 BlockSize = 1 << 20;

    // Inflated content of entry i, CRC checked.
    QByteArray GetUncompressed(int i);
    // A stream over entry i's deflated bytes and an inflating stream over
    // it (bounded by the expected size), and that size; caller owns both.
    void ProcessFile(int i, std::unique_ptr<QIODevice>& Compressed,
                     std::unique_ptr<QIODevice>& Decompressed, qint64& UncompressedSize);
    qint64 GetFileSize(int i, bool IsUncompressed) const;
    int GetIndexByFileName(const QString& AFileName) const;
    // Content of the named entry, one character per byte; empty when absent.
    QString DecompressFileName(const QString& AFileName);
    void DeleteFile(const QString& AFileName);
    void GetFileNames(QStringList& lstFiles) const;

    void SaveToStream(QIODevice* ZipFileStream);
    void SaveToFile(const QString& FileName);
    void LoadFromStream(QIODevice* ZipFileStream);
    void LoadFromFile(const QString& FileName);

    // Whether a stored entry name is safe: not empty, relative, no ".."
    // component, no drive letter, no NUL.
    static bool IsSafeEntryName(const QByteArray& Name);

private:
    friend class TZipEntryWriter;
    TLocalFile* Item(int i) const;
    static quint32 DosNow();
    void RefreshHeaders(TLocalFile* f, quint32 Crc, quint64 Size);
};

} // namespace QVX
