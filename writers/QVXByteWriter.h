// Buffered byte output with the encoders of the output character sets.
// Encodes straight into its buffer: no allocation once the buffer exists.
#pragma once

#include <QIODevice>
#include <QString>
#include <QStringView>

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

private:
    void PutTextAny(QStringView s, TByteEncoding e);
    void WriteDirect(const char* p, size_t n);

    QIODevice* FDevice = nullptr;
    std::vector<char> FBuf;
    size_t FPos = 0;
};

} // namespace QVX
