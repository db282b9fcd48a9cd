// libFuzzer target: the header reader used before appending to a DBF table.
// Arbitrary bytes either give a header whose fields, record size and data
// end agree with each other and with the file, or raise EReadError.
//
// The first input byte picks a mode: raw bytes, or a valid table header (32-
// or 48-byte descriptors) with the rest of the input laid over it, so the
// fuzzer starts from deep inside the format without a seed corpus.
#include <QVExport/writers/QVX2DBF.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

QByteArray ValidHeader(bool form48, int fields) {
    const int F = form48 ? 48 : 32;
    const int start = form48 ? 68 : 32;
    const int hs = start + F * fields + 1;
    QByteArray h(hs, '\0');
    h[0] = char(form48 ? 0x8C : 0x83);
    h[1] = 126, h[2] = 3, h[3] = 5;
    h[4] = 2; // two records
    h[8] = char(hs & 0xFF), h[9] = char(hs >> 8);
    int rec = 1;
    for (int i = 0; i < fields; ++i) {
        char* d = h.data() + start + F * i;
        d[0] = 'F', d[1] = char('A' + i);
        const int len = 3 + i;
        if (form48) {
            d[32] = "CNDLM"[i % 5];
            d[33] = char(len);
        } else {
            d[11] = "CNDLM"[i % 5];
            d[16] = char(len);
        }
        rec += len;
    }
    h[10] = char(rec & 0xFF), h[11] = char(rec >> 8);
    h[hs - 1] = 0x0D;
    return h + QByteArray(2 * rec, ' ');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size == 0) return 0;
    const uint8_t mode = Data[0];
    QByteArray bytes;
    if (mode < 128) {
        bytes = QByteArray(reinterpret_cast<const char*>(Data + 1), qsizetype(Size - 1));
    } else {
        bytes = ValidHeader(mode & 1, 1 + (mode >> 1) % 6);
        // Pairs of (position, value) from the input overwrite the header.
        for (size_t i = 1; i + 1 < Size; i += 2) {
            const size_t pos = Data[i] % size_t(bytes.size());
            bytes[qsizetype(pos)] = char(Data[i + 1]);
        }
        if (Size % 3 == 0) bytes.truncate(qsizetype(Data[Size - 1]) % (bytes.size() + 1));
    }
    // The file may be longer than the bytes read (the reader gets a prefix).
    const qint64 fileSize = bytes.size() + ((mode & 2) ? (mode & 0x70) : 0);
    try {
        const QVX::TDBFHeaderInfo h = QVX::ReadDBFHeader(QByteArrayView(bytes), fileSize);
        int sum = 1;
        for (const auto& f : h.Fields) {
            if (f.Name.isEmpty() || f.Length <= 0) std::abort();
            sum += f.Length;
        }
        if (h.Fields.empty() || sum != h.RecordSize || h.HeaderSize > bytes.size() ||
            h.DataEnd > fileSize ||
            h.DataEnd != qint64(h.HeaderSize) + qint64(h.RecordCount) * h.RecordSize)
            std::abort();
    } catch (const QVX::EReadError& e) {
        if (e.Message().isEmpty()) std::abort();
    }
    return 0;
}
