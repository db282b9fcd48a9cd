// Buffered byte output with the encoders of the output character sets.
// Encodes straight into its buffer: no allocation once the buffer exists.
#pragma once

#include <QFile>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <charconv>
#include <cstring>
#include <vector>

namespace QVX {

enum class TByteEncoding {
    Utf16LE,
    Utf8,
    Ansi,   // Windows-1252; characters without a byte become '?'
    Latin1, // low byte of each character (texts already converted to OEM/EBCDIC bytes)
};

// Windows-1252 byte of a character, '?' when it has none.
unsigned char UnicodeToAnsi(char16_t c);

// Appends the decimal digits of v (with a leading '-') to Dest.
inline void AppendInt(QString& Dest, qint64 v) {
    char b[24];
    const auto r = std::to_chars(b, b + sizeof b, v);
    Dest.append(QLatin1StringView(b, r.ptr - b));
}

// The bytes TQVXByteWriter::PutText writes for s.
QByteArray EncodedBytes(QStringView s, TByteEncoding e);

class TQVXByteWriter {
public:
    explicit TQVXByteWriter(size_t capacity = 64 * 1024) { SetCapacity(capacity); }
    ~TQVXByteWriter() = default;

    void SetCapacity(size_t capacity) {
        if (capacity < 16) capacity = 16;
        Flush();
        FBuf.resize(capacity);
    }
    size_t Capacity() const { return FBuf.size(); }
    void SetDevice(QIODevice* d) { FDevice = d; }
    QIODevice* Device() const { return FDevice; }
    size_t Pending() const { return FPos; }
    // Characters PutText wrote as '?' because the encoding has no byte for
    // them, since the writer was made.
    size_t Replaced() const { return FReplaced; }
    // Drops what is buffered without writing it.
    void Discard() { FPos = 0; }

    // Writes the buffer to the device; raises EWriteError when the device
    // does not take all bytes.
    void Flush();

    void Put(const char* p, size_t n) {
        if (n > FBuf.size() - FPos) {
            Flush();
            if (n >= FBuf.size()) return WriteDirect(p, n);
        }
        std::memcpy(FBuf.data() + FPos, p, n);
        FPos += n;
    }
    // Room for n bytes at the end of the buffer (flushed where they do not
    // fit), to be written in place and taken with Advance; none where n
    // exceeds the capacity.
    char* Room(size_t n) {
        if (n > FBuf.size() - FPos) {
            if (n > FBuf.size()) return nullptr;
            Flush();
        }
        return FBuf.data() + FPos;
    }
    void Advance(size_t n) { FPos += n; }
    void Put(char c) {
        if (FPos == FBuf.size()) Flush();
        FBuf[FPos++] = c;
    }
    void Put(const QByteArray& b) { Put(b.constData(), size_t(b.size())); }
    void PutText(QStringView s, TByteEncoding e) {
        // Short ASCII pieces (separators, quotes, names) inline: their bytes
        // are the same in every 8-bit encoding.
        const qsizetype n = s.size();
        if (e != TByteEncoding::Utf16LE && n <= 16 && size_t(n) <= FBuf.size() - FPos) {
            const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
            char* o = FBuf.data() + FPos;
            qsizetype i = 0;
            while (i < n && p[i] < 0x80) {
                o[i] = char(p[i]);
                ++i;
            }
            if (i == n) {
                FPos += size_t(n);
                return;
            }
        }
        PutTextAny(s, e);
    }
    // ASCII bytes as PutText writes their characters.
    void PutAscii(const char* p, size_t n, TByteEncoding e) {
        if (e != TByteEncoding::Utf16LE) return Put(p, n);
        PutAsciiWide(p, n);
    }
    // UTF-8 bytes as PutText writes the text QString::fromUtf8 makes of
    // them, where that needs no decoding: valid UTF-8 into UTF-8, ASCII into
    // the other encodings. False (nothing written) otherwise.
    bool PutUtf8(const char* p, size_t n, TByteEncoding e) {
        if (!Utf8Writable(p, n, e)) return false;
        PutAscii(p, n, e);
        return true;
    }
    // Whether PutUtf8 writes p.
    static bool Utf8Writable(const char* p, size_t n, TByteEncoding e) {
        size_t i = 0;
        while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
        if (i == n) return true;
        // (QString::fromUtf8 drops a leading byte order mark)
        return e == TByteEncoding::Utf8 && IsValidUtf8(p + i, n - i) &&
               !(i == 0 && n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0);
    }
    // Whether p holds well-formed UTF-8 (no overlong forms, surrogates or
    // code points beyond U+10FFFF).
    static bool IsValidUtf8(const char* p, size_t n);
    // The decimal digits of v (with a leading '-'), as PutText writes them.
    void PutInt(qint64 v, TByteEncoding e) {
        char16_t w[24];
        PutText(IntText(v, w), e);
    }
    // The decimal text of v in Buf (24 characters), for writers that convert
    // texts themselves.
    static QStringView IntText(qint64 v, char16_t (&Buf)[24]) {
        char b[24];
        const auto r = std::to_chars(b, b + sizeof b, v);
        const int n = int(r.ptr - b);
        for (int i = 0; i < n; ++i) Buf[i] = char16_t(b[i]);
        return QStringView(Buf, n);
    }

private:
    void PutTextAny(QStringView s, TByteEncoding e);
    void PutAsciiWide(const char* p, size_t n);
    void WriteDirect(const char* p, size_t n);

    QIODevice* FDevice = nullptr;
    size_t FReplaced = 0;
    std::vector<char> FBuf;
    size_t FPos = 0;
};

// Operations of the output files that a test can make fail.
enum class TQVXFileOp : unsigned {
    Write = 1,  // a write, or a piece of copying a file
    Flush = 2,  // handing buffered bytes to the system, or a sync to disk
    Resize = 4, // cutting or growing a file
    Rename = 8, // moving a finished file into place
};

// Test hook of the output files (TQVXSafeFile): counts their operations and
// fails the chosen one with an error number as the system would report it
// (ENOSPC: "No space left on device").
class TQVXFaultInjection {
public:
    // Counts operations of the kinds in Ops from now on; operation number
    // FailAt (from 1; 0: none) fails with Error. With Persist every later
    // write, flush and resize fails too, as on a full disk.
    static void Arm(int FailAt, int Error, bool Persist = true, unsigned Ops = 15);
    static void Disarm();
    // Operations counted since Arm.
    static int Operations();
    // Whether the chosen operation has failed.
    static bool Fired();
    // Called by the file layer before an operation: 0, or the error number
    // the operation fails with.
    static int Check(TQVXFileOp Op);
};

// An output file written under a temporary name beside its target
// ("<name>.qvx-XXXXXX") and moved into place by Commit; until then the
// target keeps its bytes. For an append the temporary file starts as a copy
// of the target (sharing its blocks where the file system can clone them).
// Destroyed without Commit, it removes the temporary file. A device or a
// pipe is written directly. Errors raise
// EFCreateError or EWriteError with the system's message.
class TQVXSafeFile : public QFile {
public:
    explicit TQVXSafeFile(const QString& Target);
    ~TQVXSafeFile() override;

    // Creates the temporary file (and the folder when missing); with
    // CopyTarget it holds the target's bytes and is positioned at its end.
    void Create(bool CopyTarget);
    const QString& Target() const { return FTarget; }
    // Hands what is buffered to the system.
    void FlushBuffer();
    // FlushBuffer, then a sync of the file to disk.
    void Sync();
    // Sync, then the rename over the target.
    void Commit();
    // Closes and removes the temporary file.
    void Cancel();
    bool resize(qint64 Size) override;

    // Moves several finished files into place as one step: the companions
    // first, the main file (Files.back()) last; a record beside the main
    // target names the pairs until all are in place, so that Recover
    // completes a step a crash interrupted. RemoveAfter lists files deleted
    // once the step is done.
    static void CommitTogether(const std::vector<TQVXSafeFile*>& Files,
                               const QStringList& RemoveAfter = {});
    // Completes an interrupted CommitTogether for Target and removes
    // temporary files beside it that no living writer holds.
    static void Recover(const QString& Target);
    // Whether files are synced to disk before they are moved into place
    // (tests that run many small exports switch it off).
    static bool SyncToDisk;

protected:
    qint64 writeData(const char* Data, qint64 Len) override;

private:
    [[noreturn]] void Fail(const QString& What, int Error);
    void Rename();

    QString FTarget;
    bool FCreated = false;
    bool FDirect = false; // a device or pipe, written in place
};

} // namespace QVX
