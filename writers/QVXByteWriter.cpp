#include "QVXByteWriter.h"

#include "platform/Classes.h"

#include <QBuffer>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace QVX {

unsigned char UnicodeToAnsi(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return (unsigned char)c;
    switch (c) {
    case 0x20AC:
        return 0x80;
    case 0x201A:
        return 0x82;
    case 0x0192:
        return 0x83;
    case 0x201E:
        return 0x84;
    case 0x2026:
        return 0x85;
    case 0x2020:
        return 0x86;
    case 0x2021:
        return 0x87;
    case 0x02C6:
        return 0x88;
    case 0x2030:
        return 0x89;
    case 0x0160:
        return 0x8A;
    case 0x2039:
        return 0x8B;
    case 0x0152:
        return 0x8C;
    case 0x017D:
        return 0x8E;
    case 0x2018:
        return 0x91;
    case 0x2019:
        return 0x92;
    case 0x201C:
        return 0x93;
    case 0x201D:
        return 0x94;
    case 0x2022:
        return 0x95;
    case 0x2013:
        return 0x96;
    case 0x2014:
        return 0x97;
    case 0x02DC:
        return 0x98;
    case 0x2122:
        return 0x99;
    case 0x0161:
        return 0x9A;
    case 0x203A:
        return 0x9B;
    case 0x0153:
        return 0x9C;
    case 0x017E:
        return 0x9E;
    case 0x0178:
        return 0x9F;
    default:
        return '?';
    }
}

void TQVXByteWriter::Flush() {
    if (FPos == 0) return;
    const size_t n = FPos;
    FPos = 0;
    if (FDevice) WriteDirect(FBuf.data(), n);
}

void TQVXByteWriter::WriteDirect(const char* p, size_t n) {
    if (!FDevice) return;
    while (n > 0) {
        const qint64 w = FDevice->write(p, qint64(n));
        if (w <= 0)
            throw EWriteError(QStringLiteral("Cannot write to the output: ") +
                              FDevice->errorString());
        p += w;
        n -= size_t(w);
    }
}

QByteArray EncodedBytes(QStringView s, TByteEncoding e) {
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    TQVXByteWriter w(size_t(s.size()) * 4 + 16);
    w.SetDevice(&device);
    w.PutText(s, e);
    w.Flush();
    return bytes;
}

void TQVXByteWriter::PutTextAny(QStringView s, TByteEncoding e) {
    const qsizetype len = s.size();
    if (len == 0) return;
    const char16_t* src = reinterpret_cast<const char16_t*>(s.utf16());
    switch (e) {
    case TByteEncoding::Utf16LE: {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        Put(reinterpret_cast<const char*>(src), size_t(len) * 2);
#else
        for (qsizetype i = 0; i < len; ++i) {
            Put(char(src[i] & 0xFF));
            Put(char(src[i] >> 8));
        }
#endif
        return;
    }
    case TByteEncoding::Utf8: {
        qsizetype i = 0;
        // Short ASCII texts (most cells and markup) straight into the buffer.
        if (size_t(len) <= FBuf.size() - FPos) {
            char* out = FBuf.data() + FPos;
#ifdef __SSE2__
            // Eight units at a time while they are all ASCII.
            const __m128i high = _mm_set1_epi16(short(0xFF80));
            while (i + 8 <= len) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
                if (_mm_movemask_epi8(
                        _mm_cmpeq_epi16(_mm_and_si128(v, high), _mm_setzero_si128())) != 0xFFFF)
                    break;
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(v, v));
                i += 8;
            }
#endif
            while (i < len && src[i] < 0x80) {
                out[i] = char(src[i]);
                ++i;
            }
            FPos += size_t(i);
            if (i == len) return;
        }
        // Encode in chunks that fit the buffer (4 bytes per unit at most).
        while (i < len) {
            qsizetype room = qsizetype(FBuf.size() - FPos) / 4;
            if (room < 2) {
                Flush();
                room = qsizetype(FBuf.size() / 4);
            }
            const qsizetype end = std::min(len, i + room);
            unsigned char* out = reinterpret_cast<unsigned char*>(FBuf.data() + FPos);
            unsigned char* const start = out;
            for (; i < end; ++i) {
                // Runs of ASCII four units at a time.
                while (i + 4 <= end) {
                    uint64_t w;
                    std::memcpy(&w, src + i, 8);
                    if (w & 0xFF80FF80FF80FF80ull) break;
                    out[0] = (unsigned char)src[i];
                    out[1] = (unsigned char)src[i + 1];
                    out[2] = (unsigned char)src[i + 2];
                    out[3] = (unsigned char)src[i + 3];
                    out += 4;
                    i += 4;
                }
                if (i >= end) break;
                const char16_t c = src[i];
                if (c < 0x80) {
                    *out++ = (unsigned char)c;
                } else if (c < 0x800) {
                    *out++ = (unsigned char)(0xC0 | (c >> 6));
                    *out++ = (unsigned char)(0x80 | (c & 0x3F));
                } else if (QChar::isHighSurrogate(c) && i + 1 < len &&
                           QChar::isLowSurrogate(src[i + 1])) {
                    const char32_t cp = QChar::surrogateToUcs4(c, src[i + 1]);
                    ++i;
                    *out++ = (unsigned char)(0xF0 | (cp >> 18));
                    *out++ = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
                    *out++ = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
                    *out++ = (unsigned char)(0x80 | (cp & 0x3F));
                } else {
                    // A lone surrogate becomes U+FFFD.
                    const char16_t u = QChar::isSurrogate(c) ? char16_t(0xFFFD) : c;
                    *out++ = (unsigned char)(0xE0 | (u >> 12));
                    *out++ = (unsigned char)(0x80 | ((u >> 6) & 0x3F));
                    *out++ = (unsigned char)(0x80 | (u & 0x3F));
                }
            }
            FPos += size_t(out - start);
        }
        return;
    }
    case TByteEncoding::Ansi:
    case TByteEncoding::Latin1: {
        qsizetype i = 0;
        while (i < len) {
            if (FPos == FBuf.size()) Flush();
            const qsizetype end = std::min(len, i + qsizetype(FBuf.size() - FPos));
            char* out = FBuf.data() + FPos;
            char* const start = out;
            qsizetype k = i;
            if (e == TByteEncoding::Ansi) {
                for (; k < end; ++k) {
                    // A surrogate pair has no byte: one '?' for the character
                    // (low surrogates are lone units here and also give '?').
                    if (QChar::isHighSurrogate(src[k]) && k + 1 < len &&
                        QChar::isLowSurrogate(src[k + 1]))
                        ++k;
                    *out++ = src[k] < 0x80 ? char(src[k]) : char(UnicodeToAnsi(src[k]));
                }
            } else {
                for (; k < end; ++k) *out++ = char(src[k] & 0xFF);
            }
            i = k;
            FPos += size_t(out - start);
        }
        return;
    }
    }
}

} // namespace QVX
