/*
 * Builds, loads and saves ZIP archives whose entries stay in compressed form, in memory or in a
 * temporary file. New content is deflated by SetUncompressed in one go or by a TZipEntryWriter
 * piece by piece, and both end in RefreshHeaders, which derives the header fields from the stored
 * data. Reading runs the other way, from ProcessFile through an inflating device to the size and
 * CRC checks of GetUncompressed. SaveToStream writes the local records first and the central
 * directory after them, because the directory needs the offsets noted on the way; LoadFromStream
 * starts from the end record and follows the directory back.
 */
#include <QVExport/zip/QVXZipFile.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <future>
#include <semaphore>
#include <vector>

namespace QVX {

namespace {

constexpr quint32 Zip64EndSignature = 0x06064B50;
constexpr quint32 Zip64LocatorSignature = 0x07064B50;
// The largest value of a 32-bit field is also the ZIP marker for a real value kept in ZIP64 data,
// so sizes and offsets are compared with >=, not >. Max16 plays the same part for the entry count.
constexpr quint32 Max32 = 0xFFFFFFFFu;
constexpr quint16 Max16 = 0xFFFF;
// Negative window bits make zlib leave out its own header and checksum, since a ZIP entry carries
// its CRC in the headers. Compressors and the inflater have to use the same setting.
constexpr int DeflateWindow = -15; // raw deflate, 32 KB window
constexpr qint64 CopyChunk = 1 << 20;

// ---- little-endian fields ---------------------------------------------

void Put16(QByteArray& b, quint16 v) {
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
void Put32(QByteArray& b, quint32 v) {
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}
void Put64(QByteArray& b, quint64 v) {
    for (int i = 0; i < 8; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}
// The field order is the one TReader::Common reads back; the two have to change together. The
// signature before these fields and whatever follows them are written by the caller.
void PutCommon(QByteArray& b, const TCommonFileHeader& h) {
    Put16(b, h.VersionNeededToExtract);
    Put16(b, h.GeneralPurposeBitFlag);
    Put16(b, h.CompressionMethod);
    Put32(b, h.LastModFileTimeDate);
    Put32(b, h.Crc32);
    Put32(b, h.CompressedSize);
    Put32(b, h.UncompressedSize);
    Put16(b, h.FilenameLength);
    Put16(b, h.ExtraFieldLength);
}

// Bounds-checked reader over a byte buffer.
class TReader {
public:
    // The bytes are not copied, so the buffer has to outlive the reader. They are viewed as
    // unsigned, because a plain char of 0xFF could be widened to -1 and spoil the shifts below.
    TReader(const char* p, qint64 n) : FP(reinterpret_cast<const uchar*>(p)), FN(n) {}
    // Compares with the bytes left instead of adding n to the position, so a huge n cannot
    // overflow; a negative n is refused too.
    bool Has(qint64 n) const { return n >= 0 && FN - FPos >= n; }
    quint16 U16() {
        Need(2);
        const quint16 v = quint16(FP[FPos] | (FP[FPos + 1] << 8));
        FPos += 2;
        return v;
    }
    quint32 U32() {
        Need(4);
        quint32 v = 0;
        // Goes from the highest byte down: 01 02 03 04 becomes 04, 0403, 040302 and at last
        // 0x04030201.
        for (int i = 3; i >= 0; --i) v = (v << 8) | FP[FPos + i];
        FPos += 4;
        return v;
    }
    quint64 U64() {
        // The low half is read in a statement of its own, because C++ does not fix which operand
        // of the | would be evaluated first.
        const quint64 lo = U32();
        return lo | (quint64(U32()) << 32);
    }
    QByteArray Bytes(qint64 n) {
        Need(n);
        QByteArray b(reinterpret_cast<const char*>(FP + FPos), n);
        FPos += n;
        return b;
    }
    // Reads the 26 bytes that local and central records have in common; each read moves the
    // position, so the statements must keep this order.
    TCommonFileHeader Common() {
        TCommonFileHeader h;
        h.VersionNeededToExtract = U16();
        h.GeneralPurposeBitFlag = U16();
        h.CompressionMethod = U16();
        h.LastModFileTimeDate = U32();
        h.Crc32 = U32();
        h.CompressedSize = U32();
        h.UncompressedSize = U32();
        h.FilenameLength = U16();
        h.ExtraFieldLength = U16();
        return h;
    }
    qint64 Pos() const { return FPos; }

private:
    // Every read goes through this check before it touches the buffer, so a length field that is
    // too large ends in an exception and leaves the position where it was.
    void Need(qint64 n) const {
        if (!Has(n))
            throw EZipFileError(QStringLiteral("The ZIP archive is truncated or damaged."));
    }
    const uchar* FP;
    qint64 FN, FPos = 0;
};

[[noreturn]] void Damaged(const QString& why) {
    throw EZipFileError(QStringLiteral("The ZIP archive is damaged: %1").arg(why));
}

QString EntryName(const QByteArray& n) {
    return QString::fromLatin1(n);
}

// Folds only A to Z; bytes above ASCII have to be equal. Thus "XL/Styles.xml" matches
// "xl/styles.xml", independent of the locale.
bool SameNameAscii(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x + 32);
        if (y >= 'A' && y <= 'Z') y = char(y + 32);
        if (x != y) return false;
    }
    return true;
}

// A device may take fewer bytes than offered, so the rest is offered again. The position grows by
// what was really taken, and SaveToStream uses it for the offsets it records.
void WriteAll(QIODevice* d, const char* p, qint64 n, quint64& pos) {
    while (n > 0) {
        const qint64 w = d->write(p, n);
        if (w <= 0)
            throw EWriteError(
                QStringLiteral("Cannot write the ZIP archive. %1").arg(d->errorString()));
        p += w;
        n -= w;
        pos += quint64(w);
    }
}
void WriteAll(QIODevice* d, const QByteArray& b, quint64& pos) {
    WriteAll(d, b.constData(), b.size(), pos);
}

// Returns exactly n bytes or throws. The buffer is allocated before anything is read, so callers
// must check a length that comes from the archive against the archive's size first.
QByteArray ReadExactly(QIODevice* d, qint64 n) {
    QByteArray b;
    b.resize(n);
    qint64 got = 0;
    while (got < n) {
        const qint64 r = d->read(b.data() + got, n - got);
        if (r <= 0) throw EZipFileError(QStringLiteral("The ZIP archive is truncated or damaged."));
        got += r;
    }
    return b;
}

// Values of a ZIP64 extended-information field (id 1) for the header fields
// that hold 0xFFFFFFFF, in the order the format gives them.
void ReadZip64Extra(const QByteArray& extra, quint64* uncomp, quint64* comp, quint64* offset) {
    TReader r(extra.constData(), extra.size());
    // Each block has a two-byte id and a two-byte length; fewer than four bytes at the end cannot
    // form one and are ignored.
    while (r.Has(4)) {
        const quint16 id = r.U16(), len = r.U16();
        if (!r.Has(len)) Damaged(QStringLiteral("extra field too short"));
        const QByteArray body = r.Bytes(len);
        if (id != 1) continue;
        TReader z(body.constData(), body.size());
        for (quint64* v : {uncomp, comp, offset}) {
            // Only saturated header fields have a value here. With the uncompressed size and the
            // offset at 0xFFFFFFFF but a compressed size of 1000, the first eight bytes are the
            // uncompressed size and the next eight the offset. A null pointer stands for a field
            // the record does not have.
            if (!v || *v != Max32) continue;
            if (!z.Has(8)) Damaged(QStringLiteral("ZIP64 field too short"));
            *v = z.U64();
        }
        return;
    }
}

// Raw deflate of a whole buffer.
QByteArray DeflateAll(const char* p, qint64 n, int level) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, DeflateWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EZipFileError(QStringLiteral("Cannot start deflate compression."));
    QByteArray out;
    // The estimate covers input up to 1 GB, which usually spares any growth; longer input relies
    // on the enlargement in the loop.
    out.resize(qsizetype(deflateBound(&z, uLong(std::min<qint64>(n, 1 << 30)))) + 64);
    qint64 done = 0;
    int rc = Z_OK;
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    while (rc != Z_STREAM_END) {
        // zlib counts available input in a uInt, so a longer buffer is handed over in pieces of at
        // most 1 GB.
        if (z.avail_in == 0 && done < n) {
            const qint64 chunk = std::min<qint64>(n - done, 1 << 30);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p + done));
            z.avail_in = uInt(chunk);
            done += chunk;
        }
        if (z.avail_out == 0) {
            // With no output space left the whole buffer is in use, so its size is also the write
            // position. A full buffer of 100000 bytes grows to 100000 + 50000 + 65536 = 215536.
            // The pointer is set anew because resize may move the data.
            const qsizetype used = out.size();
            out.resize(used + used / 2 + 65536);
            z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
            z.avail_out = uInt(out.size() - used);
        }
        // Z_FINISH is passed only after the last piece has been consumed, and then until
        // Z_STREAM_END. Empty input goes straight to Z_FINISH and still yields a valid, empty
        // deflate stream.
        rc = deflate(&z, done == n && z.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_ERROR) {
            deflateEnd(&z);
            throw EZipFileError(QStringLiteral("Deflate compression failed."));
        }
    }
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// Reads entry data: from memory or from the entry's temporary file.
std::unique_ptr<QIODevice> OpenCompressed(const TLocalFile* f, const QByteArray& mem,
                                          const QString& fileName, qint64 len) {
    // A file is opened again by name, which gives each reader its own position, so the caller has
    // to keep the temporary file alive meanwhile. The length limits the in-memory data only; in a
    // file the end of the deflate stream ends the reading.
    if (!fileName.isEmpty()) {
        auto file = std::make_unique<QFile>(fileName);
        if (!file->open(QIODevice::ReadOnly))
            throw EReadError(
                QStringLiteral("Cannot read \"%1\". %2").arg(fileName, file->errorString()));
        return file;
    }
    Q_UNUSED(f);
    auto b = std::make_unique<QBuffer>();
    b->setData(mem.left(len));
    b->open(QIODevice::ReadOnly);
    return b;
}

// Inflates a raw deflate stream from a device; never yields more than the
// expected size.
class TZipInflateDevice : public QIODevice {
public:
    // The source is borrowed: it must stay open for as long as this device is read. A failed start
    // of zlib is remembered and reported by the first read, as a constructor has no return value.
    TZipInflateDevice(QIODevice* Source, qint64 Expected) : FSource(Source), FExpected(Expected) {
        FOk = inflateInit2(&FZ, DeflateWindow) == Z_OK;
        FIn.resize(64 * 1024);
        open(QIODevice::ReadOnly);
    }
    ~TZipInflateDevice() override {
        if (FOk) inflateEnd(&FZ);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        // What is still to be inflated, plus what readData has delivered but QIODevice still holds
        // in its read buffer.
        return FExpected - FProduced + QIODevice::bytesAvailable();
    }
    bool StreamEnded() const { return FEnded; }

protected:
    qint64 writeData(const char*, qint64) override { return -1; }
    qint64 readData(char* data, qint64 max) override {
        if (!FOk) return Fail(QStringLiteral("Cannot start inflate."));
        // Caps the request at what remains of the expected size, so a stream that inflates to more
        // is cut off there and the caller's CRC check has to notice it.
        max = std::min(max, FExpected - FProduced);
        if (max <= 0 || FEnded) return 0;
        FZ.next_out = reinterpret_cast<Bytef*>(data);
        FZ.avail_out = uInt(std::min<qint64>(max, 1 << 30));
        while (FZ.avail_out > 0 && !FEnded) {
            if (FZ.avail_in == 0) {
                const qint64 r = FSource->read(FIn.data(), FIn.size());
                if (r < 0) return Fail(FSource->errorString());
                // Input that stops early is no error here: the bytes inflated so far are returned,
                // later reads give 0, and the caller finds the shortfall by comparing the count
                // with the expected size.
                if (r == 0) break; // input exhausted
                FZ.next_in = reinterpret_cast<Bytef*>(FIn.data());
                FZ.avail_in = uInt(r);
            }
            const int rc = inflate(&FZ, Z_NO_FLUSH);
            if (rc == Z_STREAM_END)
                FEnded = true;
            else if (rc != Z_OK && rc != Z_BUF_ERROR)
                return Fail(QString::fromLatin1(FZ.msg ? FZ.msg : "invalid deflate data"));
        }
        const qint64 n = qint64(reinterpret_cast<char*>(FZ.next_out) - data);
        FProduced += n;
        return n;
    }

private:
    qint64 Fail(const QString& s) {
        setErrorString(s);
        return -1;
    }
    QIODevice* FSource;
    qint64 FExpected, FProduced = 0;
    z_stream FZ{};
    bool FOk = false, FEnded = false;
    QByteArray FIn;
};

} // namespace

// Crc is the checksum of the data before this piece, 0 at the start, so a long text can be summed
// in parts: the CRC of A followed by B is that of B started with the CRC of A.
quint32 ZipCrc32(const char* Data, qint64 Size, quint32 Crc) {
    // zlib's crc32 computes the same checksum with wider tables.
    uLong c = Crc;
    while (Size > 0) {
        const uInt n = uInt(std::min<qint64>(Size, 1 << 30));
        c = crc32(c, reinterpret_cast<const Bytef*>(Data), n);
        Data += n;
        Size -= n;
    }
    return quint32(c);
}

// Sums from the current position on and does not move the stream back afterwards.
quint32 ZipCrc32(QIODevice* Stream) {
    quint32 c = 0;
    char buf[32768];
    for (;;) {
        const qint64 r = Stream->read(buf, sizeof buf);
        if (r <= 0) break;
        c = ZipCrc32(buf, r, c);
    }
    return c;
}

// ---- TLocalFile -----------------------------------------------------------

TLocalFile::TLocalFile(TCollectionBase* ACollection) : TCollectionItem(ACollection) {}
TLocalFile::~TLocalFile() = default;

quint64 TLocalFile::CompressedLength() const {
    // The temporary file decides where the content lives; CompressedData counts only when there is
    // none. Code that stores new content therefore has to set or reset FDataFile before
    // RefreshHeaders asks for this length.
    return FDataFile ? FDataSize : quint64(CompressedData.size());
}

// The copy shares the temporary file instead of duplicating it, so the file exists until the last
// entry holding it lets go. A source of another type is left to the base class.
void TLocalFile::Assign(const TPersistent& Source) {
    auto* s = dynamic_cast<const TLocalFile*>(&Source);
    if (!s) return TPersistent::Assign(Source);
    if (Collection()) Collection()->BeginUpdate();
    LocalFileHeaderSignature = s->LocalFileHeaderSignature;
    CommonFileHeader = s->CommonFileHeader;
    FileName = s->FileName;
    ExtraField = s->ExtraField;
    CompressedData = s->CompressedData;
    CentralFileHeaderSignature = s->CentralFileHeaderSignature;
    CentralVersionMadeBy = s->CentralVersionMadeBy;
    CentralCommonFileHeader = s->CentralCommonFileHeader;
    CentralFileCommentLength = s->CentralFileCommentLength;
    CentralDiskNumberStart = s->CentralDiskNumberStart;
    CentralInternalFileAttributes = s->CentralInternalFileAttributes;
    CentralExternalFileAttributes = s->CentralExternalFileAttributes;
    CentralRelativeOffsetOfLocalHeader = s->CentralRelativeOffsetOfLocalHeader;
    CentralFileName = s->CentralFileName;
    CentralExtraField = s->CentralExtraField;
    CentralFileComment = s->CentralFileComment;
    FHeaderRead = s->FHeaderRead;
    FUncompressedSize = s->FUncompressedSize;
    FLocalOffset = s->FLocalOffset;
    FDataFile = s->FDataFile;
    FDataSize = s->FDataSize;
    if (Collection()) Collection()->EndUpdate();
}

// ---- entry writer -----------------------------------------------------------

struct TZipEntryWriter::TImpl {
    int Level = 6;
    int Threads = 1;
    std::shared_ptr<QFile> File;
    QByteArray Mem;
    quint64 TotalOut = 0;
    quint32 Crc = 0;
    // one stream
    z_stream Z{};
    bool ZInit = false;
    std::vector<char> Out;
    // blocks
    struct TBlock {
        QByteArray Data;
        quint32 Crc = 0;
        qint64 InLen = 0;
        QString Error;
    };
    QByteArray Block, Dict;
    std::deque<std::future<TBlock>> Pending;
    // Compressions that may run at once (Threads of them).
    std::unique_ptr<std::counting_semaphore<>> Slots;

    ~TImpl() {
        // Workers release a slot of the semaphore when they end, and Slots, declared last, would
        // be destroyed before Pending. Waiting here keeps the semaphore alive until every started
        // block is done, also when a writer is dropped after an error.
        for (auto& f : Pending)
            if (f.valid()) f.wait();
        if (ZInit) deflateEnd(&Z);
    }

    // Takes deflated bytes in their final order and adds them to the temporary file or to Mem.
    // TotalOut becomes the entry's compressed size when a file is used.
    void Emit(const char* p, qint64 n) {
        if (n <= 0) return;
        TotalOut += quint64(n);
        if (!File) {
            Mem.append(p, n);
            return;
        }
        while (n > 0) {
            const qint64 w = File->write(p, n);
            if (w <= 0)
                throw EWriteError(QStringLiteral("Cannot write the temporary file \"%1\". %2")
                                      .arg(File->fileName(), File->errorString()));
            p += w;
            n -= w;
        }
    }

    // Feeds one piece to the lasting stream. The length must fit a uInt, for which writeData cuts
    // its input into pieces of 1 GB at most.
    void DeflateStream(const char* p, qint64 n, int flush) {
        Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
        Z.avail_in = uInt(n);
        for (;;) {
            Z.next_out = reinterpret_cast<Bytef*>(Out.data());
            Z.avail_out = uInt(Out.size());
            const int rc = deflate(&Z, flush);
            if (rc == Z_STREAM_ERROR)
                throw EZipFileError(QStringLiteral("Deflate compression failed."));
            Emit(Out.data(), qint64(Out.size() - Z.avail_out));
            // When input is used up but the output buffer came back full, zlib may hold more, so
            // another round is needed. When finishing, only Z_STREAM_END shows that the tail has
            // been delivered.
            if (flush == Z_FINISH ? rc == Z_STREAM_END : (Z.avail_in == 0 && Z.avail_out != 0))
                break;
        }
    }

    // Takes its buffers by value and touches no member, so it can run on any thread. zlib failures
    // come back in Error and are thrown by Emit on the writer's thread.
    static TBlock CompressBlock(QByteArray data, QByteArray dict, int level, bool last) {
        TBlock b;
        b.InLen = data.size();
        b.Crc = ZipCrc32(data.constData(), data.size());
        z_stream z{};
        if (deflateInit2(&z, level, Z_DEFLATED, DeflateWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            b.Error = QStringLiteral("Cannot start deflate compression.");
            return b;
        }
        if (!dict.isEmpty())
            deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dict.constData()),
                                 uInt(dict.size()));
        b.Data.resize(qsizetype(deflateBound(&z, uLong(data.size()))) + 64);
        z.next_in = reinterpret_cast<Bytef*>(data.data());
        z.avail_in = uInt(data.size());
        z.next_out = reinterpret_cast<Bytef*>(b.Data.data());
        z.avail_out = uInt(b.Data.size());
        // A block that is not the last ends byte-aligned without the final
        // bit, so the blocks concatenate into one deflate stream.
        const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            const int rc = deflate(&z, flush);
            if (rc == Z_STREAM_ERROR) {
                b.Error = QStringLiteral("Deflate compression failed.");
                break;
            }
            // A sync flush is complete only when the input is consumed and output space is left;
            // with a full buffer part of the flush may still be inside zlib, so the buffer is
            // doubled and the call repeated.
            if (last ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) break;
            const qsizetype used = b.Data.size() - qsizetype(z.avail_out);
            b.Data.resize(b.Data.size() * 2);
            z.next_out = reinterpret_cast<Bytef*>(b.Data.data() + used);
            z.avail_out = uInt(b.Data.size() - used);
        }
        b.Data.resize(b.Data.size() - qsizetype(z.avail_out));
        // A block waiting for its turn holds its deflated bytes only.
        b.Data.squeeze();
        deflateEnd(&z);
        return b;
    }

    void Collect(std::future<TBlock>& f) { Emit(f.get()); }

    void Emit(const TBlock& b) {
        if (!b.Error.isEmpty()) throw EZipFileError(b.Error);
        Emit(b.Data.constData(), b.Data.size());
        // Joins the checksum of this block to that of the data before it, using the block's
        // uncompressed length. For blocks A, B, C this gives combine(combine(A, B), C), so blocks
        // have to arrive here in order.
        Crc = quint32(crc32_combine(Crc, b.Crc, z_off_t(b.InLen)));
    }

    // Hands the gathered block to compression and starts a new one. Cuts fall at multiples of
    // BlockSize and each dictionary comes from the source text, so the output is the same for one
    // thread or many; only the single stream of Threads 0 differs.
    void Submit(bool last) {
        // The last 32 KB before a block prime its compressor.
        QByteArray dict = Dict;
        // The old dictionary was copied above, since this block needs the text before it, while
        // the next one needs this block's tail. A short block of 10000 bytes keeps the last 22768
        // bytes of the older text. This has to happen before Block is moved away.
        Dict = Block.size() >= 32768 ? Block.right(32768) : (Dict + Block).right(32768);
        if (Threads == 1) {
            Emit(CompressBlock(std::move(Block), std::move(dict), Level, last));
        } else {
            // Blocks are written in order as they are done; at most Threads
            // compress at once, and a few done ones wait for an earlier one.
            auto ready = [](std::future<TBlock>& f) {
                return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            };
            // Collects finished blocks from the front and waits for the front when too many are
            // queued. With 4 threads and 8 blocks pending, the next Submit waits for the oldest,
            // which bounds the memory held by blocks that are done but not yet written.
            while (!Pending.empty() &&
                   (int(Pending.size()) >= 2 * Threads || ready(Pending.front()))) {
                Collect(Pending.front());
                Pending.pop_front();
            }
            // The slot is taken on the calling thread before the task is started, so a caller that
            // is faster than the compressors waits here instead of starting more threads.
            Slots->acquire();
            // Gives the slot back when the task ends, also by an exception; otherwise a later
            // acquire could wait forever.
            struct TRelease {
                std::counting_semaphore<>* S;
                ~TRelease() { S->release(); }
            };
            Pending.push_back(std::async(
                std::launch::async, [sem = Slots.get(), data = std::move(Block),
                                     dict = std::move(dict), level = Level, last]() mutable {
                    const TRelease release{sem};
                    return CompressBlock(std::move(data), std::move(dict), level, last);
                }));
        }
        // The block was moved from, so it is set to a known empty state before it is filled again.
        // The reserve spares regrowth while the next block gathers.
        Block = QByteArray();
        if (!last) Block.reserve(TZipArchive::BlockSize);
        // After the last block everything pending is written out, so Finish finds the byte count
        // and the checksum complete.
        while (last && !Pending.empty()) {
            Collect(Pending.front());
            Pending.pop_front();
        }
    }
};

// Threads selects the mode: 0 or less for one continuous stream, 1 for blocks on the calling
// thread, more for blocks on workers. Only the index of the entry is kept and it is looked up
// again in Finish, so no entry before it may be deleted while the writer is open.
TZipEntryWriter::TZipEntryWriter(TZipArchive* Archive, int Index, int Level, int Threads,
                                 bool ToTempFile)
    : d(std::make_unique<TImpl>()), FArchive(Archive), FIndex(Index) {
    d->Level = Level;
    d->Threads = std::max(0, Threads);
    if (ToTempFile) {
        auto t =
            std::make_shared<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/qvxzipXXXXXX"));
        if (!t->open())
            throw EFCreateError(
                QStringLiteral("Cannot create a temporary file. %1").arg(t->errorString()));
        d->File = t;
    }
    if (d->Threads == 0) {
        if (deflateInit2(&d->Z, Level, Z_DEFLATED, DeflateWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw EZipFileError(QStringLiteral("Cannot start deflate compression."));
        d->ZInit = true;
        d->Out.resize(256 * 1024);
    } else {
        d->Block.reserve(TZipArchive::BlockSize);
        if (d->Threads > 1) d->Slots = std::make_unique<std::counting_semaphore<>>(d->Threads);
    }
    open(QIODevice::WriteOnly);
}

TZipEntryWriter::~TZipEntryWriter() = default;

void TZipEntryWriter::Fail(const QString& Message) {
    FFailed = true;
    setErrorString(Message);
}

// Exceptions are turned into -1 and an error string, as callers of a QIODevice expect. The failure
// is remembered, and Finish throws it for a caller that did not look at the result.
qint64 TZipEntryWriter::writeData(const char* Data, qint64 Size) {
    if (FFinished) {
        Fail(QStringLiteral("The entry is finished."));
        return -1;
    }
    try {
        const qint64 total = Size;
        if (d->ZInit) {
            d->Crc = ZipCrc32(Data, Size, d->Crc);
            while (Size > 0) {
                const qint64 n = std::min<qint64>(Size, 1 << 30);
                d->DeflateStream(Data, n, Z_NO_FLUSH);
                Data += n;
                Size -= n;
            }
        } else {
            while (Size > 0) {
                // Fills the block up to BlockSize exactly. A full block is submitted at once, so
                // there is room at the start of each round and the loop moves on.
                const qint64 n = std::min<qint64>(Size, TZipArchive::BlockSize - d->Block.size());
                d->Block.append(Data, n);
                Data += n;
                Size -= n;
                if (d->Block.size() >= TZipArchive::BlockSize) d->Submit(false);
            }
        }
        FTotalIn += quint64(total);
        return total;
    } catch (const Exception& e) {
        Fail(e.Message());
        return -1;
    }
}

// Ends the stream and hands the content to the entry; without this call the entry stays empty. A
// second call does nothing.
void TZipEntryWriter::Finish() {
    if (FFinished) return;
    if (FFailed) throw EWriteError(errorString());
    if (d->ZInit)
        d->DeflateStream(nullptr, 0, Z_FINISH);
    else
        d->Submit(true);
    // Readers open the temporary file by name through a handle of their own, so bytes left in this
    // handle's buffer would be lost to them.
    if (d->File && !d->File->flush())
        throw EWriteError(QStringLiteral("Cannot write the temporary file \"%1\". %2")
                              .arg(d->File->fileName(), d->File->errorString()));
    FFinished = true;
    close();
    TLocalFile* f = FArchive->Item(FIndex);
    if (d->File) {
        f->CompressedData.clear();
        f->FDataFile = d->File;
        f->FDataSize = d->TotalOut;
    } else {
        f->FDataFile.reset();
        f->FDataSize = 0;
        f->CompressedData = std::move(d->Mem);
    }
    // Has to come after the content is in place, because the compressed size is taken from it.
    FArchive->RefreshHeaders(f, d->Crc, FTotalIn);
}

// ---- archive ------------------------------------------------------------------

TZipArchive::TZipArchive(QObject* AOwner) : TComponent(AOwner), Files(this) {}
TZipArchive::~TZipArchive() = default;

void TZipArchive::ClearContent() {
    Files.Clear();
}

// The range check most index-based methods rely on; they call it before they change anything.
TLocalFile* TZipArchive::Item(int i) const {
    if (i < 0 || i >= Files.Count()) throw Exception(QStringLiteral("Index out of bounds"));
    return Files.Items(i);
}

// Packs the local time into the ZIP format, date in the high half and time in the low half.
// 13:45:30 gives 26624 + 1440 + 15 = 28079; seconds are stored halved. The year has seven bits
// counted from 1980, hence the limit of 2107.
quint32 TZipArchive::DosNow() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    const int year = std::clamp(d.year(), 1980, 2107);
    const quint32 date = quint32(((year - 1980) << 9) | (d.month() << 5) | d.day());
    const quint32 time = quint32((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
    return (date << 16) | time;
}

bool TZipArchive::IsSafeEntryName(const QByteArray& Name) {
    if (Name.isEmpty() || Name.contains('\0')) return false;
    if (Name[0] == '/' || Name[0] == '\\') return false;
    if (Name.size() >= 2 && Name[1] == ':') return false; // drive letter
    qsizetype start = 0;
    // Runs one step past the end so that the last component is tested like the others. "a/../b"
    // and "a/.." are refused, while "a..b" passes, because only a component of exactly two dots
    // counts. Backslashes separate too.
    for (qsizetype i = 0; i <= Name.size(); ++i) {
        if (i == Name.size() || Name[i] == '/' || Name[i] == '\\') {
            if (i - start == 2 && Name[start] == '.' && Name[start + 1] == '.') return false;
            start = i + 1;
        }
    }
    return true;
}

// Returns the index of an empty entry for the name. An existing entry, found without regard to
// ASCII case, is emptied and reused, so it keeps its place in the archive but takes the new
// spelling.
int TZipArchive::AddFile(const QString& AName, quint32 FAttribute) {
    const QByteArray name = AName.toLatin1();
    // The name length is a 16-bit field in both headers; a longer name would be recorded with a
    // wrong length.
    if (name.size() > Max16)
        throw EZipFileError(QStringLiteral("The entry name \"%1...\" is longer than 65535 bytes.")
                                .arg(AName.left(40)));
    int i = GetIndexByFileName(AName);
    TLocalFile* f;
    if (i >= 0) {
        f = Files.Items(i);
        f->CommonFileHeader = TCommonFileHeader();
        f->CentralCommonFileHeader = TCommonFileHeader();
    } else {
        f = Files.Add();
        i = Files.Count() - 1;
    }
    f->FileName = name;
    f->CompressedData.clear();
    f->ExtraField.clear();
    f->FDataFile.reset();
    f->FDataSize = 0;
    RefreshHeaders(f, 0, 0);
    // RefreshHeaders leaves the attributes alone, so the value set here survives when content is
    // stored later.
    f->CentralExternalFileAttributes = FAttribute;
    return i;
}

// Rebuilds both headers from the content, the checksum and the uncompressed size. Content and
// FileName have to be set before, since lengths are read from them. The offset stays 0 until
// SaveToStream knows it.
void TZipArchive::RefreshHeaders(TLocalFile* f, quint32 Crc, quint64 Size) {
    f->FUncompressedSize = Size;
    f->LocalFileHeaderSignature = ZipLocalFileHeaderSignature;
    TCommonFileHeader& h = f->CommonFileHeader;
    h.VersionNeededToExtract = 20;
    h.GeneralPurposeBitFlag = 0;
    h.CompressionMethod = 8;
    h.LastModFileTimeDate = DosNow();
    h.Crc32 = Crc;
    // Sizes that do not fit are stored as 0xFFFFFFFF. The true ones remain available from
    // CompressedLength and FUncompressedSize, from which saving builds the ZIP64 fields.
    h.CompressedSize = quint32(std::min<quint64>(f->CompressedLength(), Max32));
    h.UncompressedSize = quint32(std::min<quint64>(Size, Max32));
    h.FilenameLength = quint16(f->FileName.size());
    h.ExtraFieldLength = quint16(f->ExtraField.size());
    f->CentralFileHeaderSignature = ZipCentralFileHeaderSignature;
    f->CentralVersionMadeBy = 20;
    f->CentralCommonFileHeader = h;
    f->CentralFileCommentLength = 0;
    f->CentralDiskNumberStart = 0;
    f->CentralInternalFileAttributes = 0;
    f->CentralRelativeOffsetOfLocalHeader = 0;
    f->CentralFileName = f->FileName;
    f->CentralExtraField = f->ExtraField;
    f->CentralFileComment.clear();
}

void TZipArchive::SetUncompressed(int i, const QByteArray& AValue) {
    TLocalFile* f = Item(i);
    // Compressed before the entry is touched, so a failure here leaves the old content in place.
    QByteArray packed = DeflateAll(AValue.constData(), AValue.size(), CompressionLevel);
    f->FDataFile.reset();
    f->FDataSize = 0;
    f->CompressedData = std::move(packed);
    RefreshHeaders(f, ZipCrc32(AValue), quint64(AValue.size()));
}

void TZipArchive::WriteUncompressedStreamToFile(int i, QIODevice* AUncompressedStream) {
    // Called only for its range check, before the stream is read.
    Item(i);
    // Reads from the current position to the end and returns to that position, on failure as well.
    // If reading or writing fails, the unfinished writer is dropped and the entry is left empty.
    const qint64 p = AUncompressedStream->pos();
    auto w = OpenEntryWriter(i, 0, false);
    QByteArray buf;
    buf.resize(256 * 1024);
    for (;;) {
        const qint64 r = AUncompressedStream->read(buf.data(), buf.size());
        if (r < 0) {
            AUncompressedStream->seek(p);
            throw EReadError(AUncompressedStream->errorString());
        }
        if (r == 0) break;
        if (w->write(buf.constData(), r) != r) {
            AUncompressedStream->seek(p);
            throw EWriteError(w->errorString());
        }
    }
    w->Finish();
    AUncompressedStream->seek(p);
}

std::unique_ptr<TZipEntryWriter> TZipArchive::OpenEntryWriter(int i, int Threads, bool ToTempFile,
                                                              int Level) {
    TLocalFile* f = Item(i);
    // Until it is finished, the entry holds no content.
    f->CompressedData.clear();
    f->FDataFile.reset();
    f->FDataSize = 0;
    RefreshHeaders(f, 0, 0);
    return std::unique_ptr<TZipEntryWriter>(
        new TZipEntryWriter(this, i, Level < 0 ? CompressionLevel : Level, Threads, ToTempFile));
}

// Replaces the first Head.size() bytes of an entry, whose length does not change. Deflated data
// cannot be patched in place, so the entry is inflated and compressed again. An entry of 5000000
// bytes with a head of 300 drops its first 300 bytes, writes the new ones and copies the other
// 4999700 in five pieces of up to 1 MB.
void TZipArchive::RewriteHead(int i, const QByteArray& Head, int Threads, bool ToTempFile) {
    TLocalFile* f = Item(i);
    // The old content stays readable while the new one is written.
    const std::shared_ptr<QFile> file = f->FDataFile;
    const QByteArray mem = f->CompressedData;
    const qint64 size = qint64(f->FUncompressedSize);
    if (size < Head.size())
        throw EZipFileError(QStringLiteral("The entry \"%1\" is shorter than its new head.")
                                .arg(EntryName(f->FileName)));
    auto in =
        OpenCompressed(f, mem, file ? file->fileName() : QString(), qint64(f->CompressedLength()));
    TZipInflateDevice z(in.get(), size);
    std::vector<char> buf(std::max<size_t>(size_t(Head.size()), 1 << 20));
    // A read may return less than asked, so it is repeated until n bytes are there or the data
    // ends. The count tells the caller which it was.
    auto readFull = [&](qint64 n) {
        qint64 got = 0;
        while (got < n) {
            const qint64 r = z.read(buf.data() + got, n - got);
            if (r <= 0) break;
            got += r;
        }
        return got;
    };
    // Skips the old head; the device then stands at the first byte that is kept.
    if (readFull(Head.size()) != Head.size())
        throw EZipFileError(QStringLiteral("Data error in \"%1\": %2")
                                .arg(EntryName(f->FileName), z.errorString()));
    auto w = OpenEntryWriter(i, Threads, ToTempFile);
    if (w->write(Head) != Head.size()) throw EWriteError(w->errorString());
    for (qint64 done = Head.size(); done < size;) {
        const qint64 n = readFull(std::min<qint64>(size - done, qint64(buf.size())));
        if (n <= 0)
            throw EZipFileError(QStringLiteral("Data error in \"%1\": %2")
                                    .arg(EntryName(f->FileName), z.errorString()));
        if (w->write(buf.data(), n) != n) throw EWriteError(w->errorString());
        done += n;
    }
    w->Finish();
}

// Opens an entry for reading. Decompressed draws its input from Compressed, so the caller must
// keep both until it has finished reading.
void TZipArchive::ProcessFile(int i, std::unique_ptr<QIODevice>& Compressed,
                              std::unique_ptr<QIODevice>& Decompressed, qint64& UncompressedSize) {
    TLocalFile* f = Item(i);
    quint64 len = f->CommonFileHeader.CompressedSize;
    // A record written with a data descriptor has zeros in its local header; the central one then
    // holds the sizes. The final minimum keeps a size from the headers within the data really
    // held.
    if (len == 0) len = f->CentralCommonFileHeader.CompressedSize;
    len = std::min<quint64>(len == Max32 || f->FDataFile ? f->CompressedLength() : len,
                            f->CompressedLength());
    quint64 size = f->CommonFileHeader.UncompressedSize;
    if (size == 0) size = f->CentralCommonFileHeader.UncompressedSize;
    if (size == Max32 || (f->FUncompressedSize > 0 && size == 0)) size = f->FUncompressedSize;
    if (size > quint64(MaxUncompressedSize))
        throw EZipFileError(
            QStringLiteral("The entry \"%1\" is larger than %2 bytes when inflated.")
                .arg(EntryName(f->FileName))
                .arg(MaxUncompressedSize));
    Compressed = OpenCompressed(f, f->CompressedData,
                                f->FDataFile ? f->FDataFile->fileName() : QString(), qint64(len));
    Decompressed = std::make_unique<TZipInflateDevice>(Compressed.get(), qint64(size));
    UncompressedSize = qint64(size);
}

QByteArray TZipArchive::GetUncompressed(int i) {
    TLocalFile* f = Item(i);
    std::unique_ptr<QIODevice> in, z;
    qint64 size = 0;
    ProcessFile(i, in, z, size);
    QByteArray out;
    if (size > 0) {
        // Grows with what really comes, so a size that lies costs nothing.
        out.resize(
            qsizetype(std::min<qint64>(size, std::max<quint64>(f->CompressedLength() * 4, 65536))));
        qint64 got = 0;
        for (;;) {
            if (got == out.size()) {
                // Reaching the declared size ends the loop; a smaller buffer that is full only
                // means it has to grow.
                if (got == size) break;
                out.resize(qsizetype(std::min<qint64>(size, got * 2)));
            }
            const qint64 r = z->read(out.data() + got, out.size() - got);
            if (r < 0)
                throw EZipFileError(QStringLiteral("Data error in \"%1\": %2")
                                        .arg(EntryName(f->FileName), z->errorString()));
            if (r == 0) break;
            got += r;
        }
        if (got < size)
            throw EZipFileError(
                QStringLiteral("Data error in \"%1\": the data ends before %2 bytes.")
                    .arg(EntryName(f->FileName))
                    .arg(size));
        out.resize(qsizetype(got));
    }
    const quint32 crc = ZipCrc32(out);
    // Either header may supply the checksum, because the local one is zero when a data descriptor
    // was used. An entry without content has the CRC 0 that RefreshHeaders stored for it.
    if (crc != f->CommonFileHeader.Crc32 && crc != f->CentralCommonFileHeader.Crc32)
        throw EZipFileCRCError(QStringLiteral("CRC Error in \"%1\".").arg(EntryName(f->FileName)));
    return out;
}

qint64 TZipArchive::GetFileSize(int i, bool IsUncompressed) const {
    const TLocalFile* f = Item(i);
    const quint32 v =
        IsUncompressed ? f->CommonFileHeader.UncompressedSize : f->CommonFileHeader.CompressedSize;
    if (v != Max32) return qint64(v);
    return qint64(IsUncompressed ? f->FUncompressedSize : f->CompressedLength());
}

int TZipArchive::GetIndexByFileName(const QString& AFileName) const {
    const QByteArray name = AFileName.toLatin1();
    for (int i = 0; i < Files.Count(); ++i)
        if (SameNameAscii(Files.Items(i)->FileName, name)) return i;
    return -1;
}

// Each byte becomes one character, so UTF-8 text is not decoded here; toLatin1 gives the original
// bytes back. A name that is not found gives an empty string, not an exception.
QString TZipArchive::DecompressFileName(const QString& AFileName) {
    const int i = GetIndexByFileName(AFileName);
    if (i < 0) return {};
    return QString::fromLatin1(GetUncompressed(i));
}

void TZipArchive::DeleteFile(const QString& AFileName) {
    const int i = GetIndexByFileName(AFileName);
    if (i >= 0) Files.Delete(i);
}

void TZipArchive::GetFileNames(QStringList& lstFiles) const {
    for (const auto& f : Files) lstFiles.append(EntryName(f->FileName));
}

// ---- saving ---------------------------------------------------------------------

void TZipArchive::SaveToStream(QIODevice* ZipFileStream) {
    QIODevice* d = ZipFileStream;
    // Offsets count from the start of the stream, not from where the archive begins, and
    // LoadFromStream seeks to them as such. A sequential device has no position, so there the
    // count starts at 0.
    quint64 pos = d->isSequential() ? 0 : quint64(d->pos());
    QByteArray h;
    std::vector<char> copy;
    for (const auto& fp : Files) {
        TLocalFile* f = fp.get();
        f->FLocalOffset = pos;
        f->CentralRelativeOffsetOfLocalHeader = quint32(std::min<quint64>(pos, Max32));
        h.clear();
        Put32(h, f->LocalFileHeaderSignature);
        if (f->LocalFileHeaderSignature != ZipLocalFileHeaderSignature) {
            WriteAll(d, h, pos);
            continue;
        }
        const quint64 clen = f->CompressedLength();
        // Works on a copy, so the adjustments for writing do not change the stored header.
        TCommonFileHeader lh = f->CommonFileHeader;
        if (lh.GeneralPurposeBitFlag & 8) {
            // Loaded with a data descriptor: write the sizes in the header.
            lh.GeneralPurposeBitFlag &= quint16(~8);
            if (lh.Crc32 == 0) lh.Crc32 = f->CentralCommonFileHeader.Crc32;
            lh.UncompressedSize = quint32(std::min<quint64>(f->FUncompressedSize, Max32));
        }
        QByteArray extra = f->ExtraField;
        const bool big = clen >= Max32 || f->FUncompressedSize >= Max32;
        lh.CompressedSize = quint32(std::min<quint64>(clen, Max32));
        if (big) {
            QByteArray z;
            Put16(z, 1);
            Put16(z, 16);
            Put64(z, f->FUncompressedSize);
            Put64(z, clen);
            // A local record carries both sizes in its ZIP64 field even if only one is too large,
            // so the field is 4 + 16 = 20 bytes. It goes in front, so that the cut at 65535 bytes
            // below would hit older extra data first.
            extra = z + extra;
            lh.VersionNeededToExtract = std::max<quint16>(lh.VersionNeededToExtract, 45);
            lh.CompressedSize = Max32;
            lh.UncompressedSize = Max32;
        }
        lh.FilenameLength = quint16(f->FileName.size());
        lh.ExtraFieldLength = quint16(std::min<qsizetype>(extra.size(), Max16));
        PutCommon(h, lh);
        h += f->FileName;
        h += extra.left(lh.ExtraFieldLength);
        WriteAll(d, h, pos);
        if (f->FDataFile) {
            QFile in(f->FDataFile->fileName());
            if (!in.open(QIODevice::ReadOnly))
                throw EReadError(
                    QStringLiteral("Cannot read \"%1\". %2").arg(in.fileName(), in.errorString()));
            copy.resize(size_t(CopyChunk));
            quint64 left = clen;
            // Copies exactly the recorded length; a file that ends sooner raises an error, since
            // the header with that length is already written.
            while (left > 0) {
                const qint64 r =
                    in.read(copy.data(), qint64(std::min<quint64>(left, quint64(CopyChunk))));
                if (r <= 0)
                    throw EReadError(QStringLiteral("Cannot read \"%1\".").arg(in.fileName()));
                WriteAll(d, copy.data(), r, pos);
                left -= quint64(r);
            }
        } else {
            WriteAll(d, f->CompressedData, pos);
        }
    }
    const quint64 cdStart = pos;
    for (const auto& fp : Files) {
        TLocalFile* f = fp.get();
        const quint64 clen = f->CompressedLength();
        TCommonFileHeader ch = f->CentralCommonFileHeader;
        // No data descriptor is written after the entries, so the flag has to be cleared here just
        // as in the local header.
        ch.GeneralPurposeBitFlag &= quint16(~8);
        ch.CompressedSize = quint32(std::min<quint64>(clen, Max32));
        ch.UncompressedSize = quint32(std::min<quint64>(f->FUncompressedSize, Max32));
        QByteArray z;
        // Unlike the local field, this one holds only the values that are saturated, in the order
        // ReadZip64Extra takes them. A small entry that starts beyond 4 GB gets the offset alone:
        // 8 bytes, 12 with id and length.
        if (ch.UncompressedSize == Max32) Put64(z, f->FUncompressedSize);
        if (ch.CompressedSize == Max32) Put64(z, clen);
        if (f->FLocalOffset >= Max32) Put64(z, f->FLocalOffset);
        QByteArray extra = f->CentralExtraField;
        if (!z.isEmpty()) {
            QByteArray t;
            Put16(t, 1);
            Put16(t, quint16(z.size()));
            extra = t + z + extra;
            ch.VersionNeededToExtract = std::max<quint16>(ch.VersionNeededToExtract, 45);
        }
        ch.FilenameLength = quint16(f->CentralFileName.size());
        ch.ExtraFieldLength = quint16(std::min<qsizetype>(extra.size(), Max16));
        h.clear();
        Put32(h, f->CentralFileHeaderSignature);
        Put16(h, z.isEmpty() ? f->CentralVersionMadeBy
                             : std::max<quint16>(f->CentralVersionMadeBy, 45));
        PutCommon(h, ch);
        Put16(h, quint16(f->CentralFileComment.size()));
        Put16(h, f->CentralDiskNumberStart);
        Put16(h, f->CentralInternalFileAttributes);
        Put32(h, f->CentralExternalFileAttributes);
        Put32(h, f->CentralRelativeOffsetOfLocalHeader);
        h += f->CentralFileName;
        h += extra.left(ch.ExtraFieldLength);
        h += f->CentralFileComment;
        WriteAll(d, h, pos);
    }
    const quint64 cdSize = pos - cdStart;
    const quint64 count = quint64(Files.Count());
    h.clear();
    // One value at its limit is enough to need the ZIP64 records, which stand between the central
    // directory and the ordinary end record.
    if (count >= Max16 || cdStart >= Max32 || cdSize >= Max32) {
        const quint64 z64 = pos;
        Put32(h, Zip64EndSignature);
        // The record's size without its signature and this field itself: 56 - 12 = 44 bytes.
        // LoadFromStream expects the full 56.
        Put64(h, 44);
        Put16(h, 45);
        Put16(h, 45);
        Put32(h, 0);
        Put32(h, 0);
        Put64(h, count);
        Put64(h, count);
        Put64(h, cdSize);
        Put64(h, cdStart);
        Put32(h, Zip64LocatorSignature);
        Put32(h, 0);
        // The locator points to the start of the ZIP64 end record, noted in z64 before the buffer
        // was written.
        Put64(h, z64);
        Put32(h, 1);
    }
    TEndOfCentralDir& e = EndOfCentralDirectory;
    e.EndOfCentralDirSignature = ZipEndOfCentralDirSignature;
    e.NumberOfThisDisk = 0;
    e.NumberOfTheDiskWithTheStart = 0;
    e.TotalNumberOfEntriesOnThisDisk = quint16(std::min<quint64>(count, Max16));
    e.TotalNumberOfEntries = e.TotalNumberOfEntriesOnThisDisk;
    e.SizeOfTheCentralDirectory = quint32(std::min<quint64>(cdSize, Max32));
    e.OffsetOfStartOfCentralDirectory = quint32(std::min<quint64>(cdStart, Max32));
    // Without a comment the end record is exactly the last 22 bytes, which is where LoadFromStream
    // looks for it.
    e.ZipfileCommentLength = 0;
    Put32(h, e.EndOfCentralDirSignature);
    Put16(h, e.NumberOfThisDisk);
    Put16(h, e.NumberOfTheDiskWithTheStart);
    Put16(h, e.TotalNumberOfEntriesOnThisDisk);
    Put16(h, e.TotalNumberOfEntries);
    Put32(h, e.SizeOfTheCentralDirectory);
    Put32(h, e.OffsetOfStartOfCentralDirectory);
    Put16(h, e.ZipfileCommentLength);
    WriteAll(d, h, pos);
}

// An existing file is emptied before saving starts, so a failure midway does not leave its old
// content. The flush brings late write errors to light while they can still be thrown.
void TZipArchive::SaveToFile(const QString& FileName) {
    QFile f(FileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(QDir::toNativeSeparators(FileName), f.errorString()));
    SaveToStream(&f);
    if (!f.flush())
        throw EWriteError(QStringLiteral("Cannot write file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(FileName), f.errorString()));
}

// ---- loading --------------------------------------------------------------------

void TZipArchive::LoadFromStream(QIODevice* ZipFileStream) {
    // The old entries go first, so a load that fails does not bring them back.
    ClearContent();
    EndOfCentralDirectory = TEndOfCentralDir();
    QIODevice* d = ZipFileStream;
    QBuffer whole;
    // Loading jumps between the end, the directory and the local records; a stream that cannot
    // seek is therefore read into memory first.
    if (d->isSequential()) {
        whole.setData(d->readAll());
        whole.open(QIODevice::ReadOnly);
        d = &whole;
    }
    const qint64 P = d->pos();
    const qint64 size = d->size();
    // Data too short for an end record, or without its signature in the last 22 bytes, leaves the
    // archive empty without an exception. Damage found after that point throws.
    if (size - P < 22) return;
    const qint64 eocdPos = size - 22;
    if (!d->seek(eocdPos)) return;
    const QByteArray raw = d->read(22);
    d->seek(P);
    if (raw.size() != 22) return;
    TReader er(raw.constData(), raw.size());
    TEndOfCentralDir e;
    e.EndOfCentralDirSignature = er.U32();
    if (e.EndOfCentralDirSignature != ZipEndOfCentralDirSignature) {
        EndOfCentralDirectory.OffsetOfStartOfCentralDirectory = quint32(P);
        return;
    }
    e.NumberOfThisDisk = er.U16();
    e.NumberOfTheDiskWithTheStart = er.U16();
    e.TotalNumberOfEntriesOnThisDisk = er.U16();
    e.TotalNumberOfEntries = er.U16();
    e.SizeOfTheCentralDirectory = er.U32();
    e.OffsetOfStartOfCentralDirectory = er.U32();
    e.ZipfileCommentLength = er.U16();
    EndOfCentralDirectory = e;

    quint64 count = e.TotalNumberOfEntries, cdSize = e.SizeOfTheCentralDirectory,
            cdStart = e.OffsetOfStartOfCentralDirectory;
    qint64 cdLimit = eocdPos; // the central directory ends before this
    // A saturated field sends the reader to the ZIP64 locator, 20 bytes before the end record. If
    // none is there, the plain values stand, as in an archive of exactly 65535 entries written
    // without ZIP64.
    if (count == Max16 || cdSize == Max32 || cdStart == Max32) {
        if (eocdPos - 20 >= P && d->seek(eocdPos - 20)) {
            const QByteArray loc = d->read(20);
            TReader lr(loc.constData(), loc.size());
            if (loc.size() == 20 && lr.U32() == Zip64LocatorSignature) {
                lr.U32();
                const quint64 z64 = lr.U64();
                // The 56-byte record has to end before the locator begins. The first comparison
                // also makes sure that the offset fits a qint64 before it is converted.
                if (z64 > quint64(eocdPos - 20) || qint64(z64) + 56 > eocdPos - 20 ||
                    !d->seek(qint64(z64)))
                    Damaged(QStringLiteral("bad ZIP64 end record"));
                const QByteArray rec = ReadExactly(d, 56);
                TReader zr(rec.constData(), rec.size());
                if (zr.U32() != Zip64EndSignature) Damaged(QStringLiteral("bad ZIP64 end record"));
                zr.U64();
                zr.U16();
                zr.U16();
                if (zr.U32() != 0 || zr.U32() != 0) Damaged(QStringLiteral("multi-disk archive"));
                zr.U64();
                count = zr.U64();
                cdSize = zr.U64();
                cdStart = zr.U64();
                // The ZIP64 end record follows the directory, so the directory has to end before
                // it and not merely before the ordinary end record.
                cdLimit = qint64(z64);
            }
        }
        d->seek(P);
    }
    if (e.NumberOfThisDisk != 0 || e.NumberOfTheDiskWithTheStart != 0)
        Damaged(QStringLiteral("multi-disk archives are not supported"));
    // Subtracts after checking the start rather than adding the two, as a sum of 64-bit values
    // from the archive could wrap around. Passing this check also bounds the memory ReadExactly
    // allocates for the directory.
    if (cdStart > quint64(cdLimit) || cdSize > quint64(cdLimit) - cdStart)
        Damaged(QStringLiteral("the central directory lies outside the archive"));
    // A central record takes at least 46 bytes, so 460 bytes of directory cannot hold more than 10
    // entries.
    if (count > cdSize / 46)
        Damaged(QStringLiteral("more entries than the central directory holds"));
    if (!d->seek(qint64(cdStart))) Damaged(QStringLiteral("cannot seek to the central directory"));
    const QByteArray cd = ReadExactly(d, qint64(cdSize));
    TReader r(cd.constData(), cd.size());
    quint64 loaded = 0; // bytes of local records taken, at most the archive's
    for (quint64 n = 0; n < count; ++n) {
        if (r.U32() != ZipCentralFileHeaderSignature) Damaged(QStringLiteral("bad central record"));
        TLocalFile* f = Files.Add();
        f->CentralFileHeaderSignature = ZipCentralFileHeaderSignature;
        f->CentralVersionMadeBy = r.U16();
        f->CentralCommonFileHeader = r.Common();
        f->CentralFileCommentLength = r.U16();
        f->CentralDiskNumberStart = r.U16();
        f->CentralInternalFileAttributes = r.U16();
        f->CentralExternalFileAttributes = r.U32();
        f->CentralRelativeOffsetOfLocalHeader = r.U32();
        f->CentralFileName = r.Bytes(f->CentralCommonFileHeader.FilenameLength);
        f->CentralExtraField = r.Bytes(f->CentralCommonFileHeader.ExtraFieldLength);
        f->CentralFileComment = r.Bytes(f->CentralFileCommentLength);
        if (!IsSafeEntryName(f->CentralFileName))
            throw EZipFileError(QStringLiteral("The ZIP archive holds an unsafe entry name \"%1\".")
                                    .arg(EntryName(f->CentralFileName.left(200))));
        // The 32-bit values are widened and replaced by ZIP64 ones where they are saturated; the
        // stored header keeps what the archive says.
        quint64 cUncomp = f->CentralCommonFileHeader.UncompressedSize;
        quint64 cComp = f->CentralCommonFileHeader.CompressedSize;
        quint64 offset = f->CentralRelativeOffsetOfLocalHeader;
        ReadZip64Extra(f->CentralExtraField, &cUncomp, &cComp, &offset);
        if (f->FHeaderRead) continue;
        // The local header has 30 fixed bytes, all of which must lie before the central directory.
        if (offset > quint64(cdStart) || quint64(cdStart) - offset < 30)
            Damaged(QStringLiteral("local header of \"%1\" outside the archive")
                        .arg(EntryName(f->CentralFileName)));
        if (!d->seek(qint64(offset))) Damaged(QStringLiteral("cannot seek to a local header"));
        const QByteArray lh = ReadExactly(d, 30);
        TReader l(lh.constData(), lh.size());
        if (l.U32() != ZipLocalFileHeaderSignature)
            Damaged(
                QStringLiteral("bad local header of \"%1\"").arg(EntryName(f->CentralFileName)));
        f->LocalFileHeaderSignature = ZipLocalFileHeaderSignature;
        f->CommonFileHeader = l.Common();
        const quint64 dataStart =
            offset + 30 + f->CommonFileHeader.FilenameLength + f->CommonFileHeader.ExtraFieldLength;
        if (dataStart > quint64(cdStart)) Damaged(QStringLiteral("truncated local header"));
        const QByteArray names = ReadExactly(d, f->CommonFileHeader.FilenameLength +
                                                    f->CommonFileHeader.ExtraFieldLength);
        // This is the name that lookups and GetFileNames use; the central one is written back on
        // saving. The two may differ in an archive, so each is checked.
        f->FileName = names.left(f->CommonFileHeader.FilenameLength);
        f->ExtraField = names.mid(f->CommonFileHeader.FilenameLength);
        if (!IsSafeEntryName(f->FileName))
            throw EZipFileError(QStringLiteral("The ZIP archive holds an unsafe entry name \"%1\".")
                                    .arg(EntryName(f->FileName.left(200))));
        quint64 lUncomp = f->CommonFileHeader.UncompressedSize;
        quint64 lComp = f->CommonFileHeader.CompressedSize;
        ReadZip64Extra(f->ExtraField, &lUncomp, &lComp, nullptr);
        // A zero in the local header, as with a data descriptor, gives way to the central value.
        const quint64 clen = lComp != 0 ? lComp : cComp;
        f->FUncompressedSize = lUncomp != 0 ? lUncomp : cUncomp;
        if (clen > quint64(cdStart) - dataStart)
            Damaged(
                QStringLiteral("the data of \"%1\" runs past the end").arg(EntryName(f->FileName)));
        // Several directory records could name the same local data, and each would get its own
        // copy in memory. With 1000 bytes before the directory, two records for one stretch of 600
        // bytes add up to 1200 and are refused.
        loaded += dataStart - offset + clen;
        if (loaded > quint64(cdStart - quint64(P))) Damaged(QStringLiteral("entries overlap"));
        // The data is kept as it was compressed; it is inflated and its checksum tested only when
        // the entry is read.
        f->CompressedData = ReadExactly(d, qint64(clen));
        f->FHeaderRead = true;
    }
    // Puts the stream back where the archive began, so the caller sees it unmoved after a complete
    // load.
    d->seek(P);
}

void TZipArchive::LoadFromFile(const QString& FileName) {
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(FileName), f.errorString()));
    LoadFromStream(&f);
}

} // namespace QVX
