/*
 * Encodes texts into the records of a shared string table while they are being added. AddString
 * fills the open record body FRec, and CloseRecord moves a full one to FFirst or, through PutRest,
 * to memory and later a temporary file. Share puts a lookup in front of AddString so that repeated
 * texts reuse an entry. Finish closes the last record and fills in the totals, so FirstRecord and
 * Rest are complete only after it.
 */
#include <QVExport/writers/sheet/QVXSharedStrings.h>

#include <QVExport/platform/Classes.h>

#include <algorithm>

namespace QVX {

namespace {

constexpr quint16 SstType = 0x00FC, ContinueType = 0x003C;

void Put16(std::vector<char>& b, quint16 v) {
    b.push_back(char(v));
    b.push_back(char(v >> 8));
}
void Set32(char* p, quint32 v) {
    for (int i = 0; i < 4; ++i) p[i] = char(v >> (8 * i));
}

} // namespace

TQVXXLSSST::TQVXXLSSST(bool Unicode, int MaxRecord, bool RawBytes)
    : FUnicode(Unicode), FRawBytes(RawBytes), FMaxRecord(MaxRecord) {
    Clear();
}

TQVXXLSSST::~TQVXXLSSST() = default;

// Resets everything but the spill size. FMemDevice is closed before its buffer FMem is emptied,
// and FFileOut goes before FFile because it writes to that stream.
void TQVXXLSSST::Clear() {
    BlockSizes.clear();
    CurPosInSSTBlock = 8;
    FCount = 0;
    FReferences = 0;
    FFinished = false;
    FIndex.clear();
    FRec.assign(8, '\0'); // references and entries, known at the end
    FRec.reserve(size_t(FMaxRecord));
    FFirst.clear();
    FMemDevice.close();
    FMem.clear();
    FFileOut.reset();
    FFile.reset();
    FRestSize = 0;
}

int TQVXXLSSST::CharWidth(QStringView Text, bool Unicode) {
    if (!Unicode) return 1;
    for (QChar c : Text)
        if (c.unicode() > 0xFF) return 2;
    return 1;
}

// Does the arithmetic of AddString without writing, so the two must split alike. With B 8224, P
// 8220, H 3, W 1 and 10 characters, one character fills the record, 8224 is appended to Sizes, and
// the other nine behind a flag byte leave P at 10.
void TQVXXLSSST::PlaceEntry(qint64& P, int H, qint64 Chars, int W, int B,
                            std::vector<qint32>* Sizes) {
    // The header and the first character stay together; character data may
    // continue in the next record behind a flag byte.
    const qint64 s = H + Chars * W;
    if (P + s <= B) {
        P += s;
        return;
    }
    if (P + H + W > B) {
        if (Sizes) Sizes->push_back(qint32(P));
        P = 0;
        if (s <= B) {
            P = s;
            return;
        }
    }
    qint64 room = (B - P - H) / W;
    P += H + room * W;
    Chars -= room;
    while (Chars > 0) {
        if (Sizes) Sizes->push_back(qint32(P));
        // One byte of each further record goes to the flag. At width 2 and B 8224 that leaves 8223
        // / 2 = 4111 characters, so a character is never cut in half.
        room = std::min<qint64>(Chars, (B - 1) / W);
        P = 1 + room * W;
        Chars -= room;
    }
}

int TQVXXLSSST::Share(const QString& Value) {
    const auto it = FIndex.constFind(Value);
    if (it != FIndex.constEnd()) {
        // Only a hit is counted here, as AddString counts its own reference.
        ++FReferences;
        return *it;
    }
    const int i = AddString(Value);
    if (FIndex.size() < MaxShared) FIndex.insert(Value, i);
    return i;
}

void TQVXXLSSST::PutRest(const char* Bytes, qsizetype N) {
    FRestSize += N;
    if (!FFile && FMem.size() + N <= FSpillSize) {
        FMem.append(Bytes, N);
        return;
    }
    // The first overflow creates the file and copies the bytes held so far into it, which keeps
    // the records in order. From then on all bytes go to the file.
    if (!FFile) {
        FFile = std::make_unique<TTemporaryFileStream>();
        FFileOut = std::make_unique<TQVXByteWriter>(64 * 1024);
        FFileOut->SetDevice(FFile.get());
        FFileOut->Put(FMem);
        FMem.clear();
        FMem.squeeze();
    }
    FFileOut->Put(Bytes, size_t(N));
}

// An empty BlockSizes marks the first record, which becomes the SST record; the size is therefore
// appended only after the tests. Type and length are stored low byte first.
void TQVXXLSSST::CloseRecord() {
    char h[4];
    const quint16 n = quint16(FRec.size());
    h[0] = char(BlockSizes.empty() ? SstType : ContinueType);
    h[1] = char((BlockSizes.empty() ? SstType : ContinueType) >> 8);
    h[2] = char(n);
    h[3] = char(n >> 8);
    if (BlockSizes.empty()) {
        FFirst.append(h, 4).append(FRec.data(), qsizetype(FRec.size()));
    } else {
        PutRest(h, 4);
        PutRest(FRec.data(), qsizetype(FRec.size()));
    }
    BlockSizes.push_back(qint32(FRec.size()));
    FRec.clear();
}

void TQVXXLSSST::PutChars(QStringView Text, qsizetype From, qsizetype N, int W) {
    for (qsizetype i = From; i < From + N; ++i) {
        const char16_t c = Text[i].unicode();
        if (W == 2)
            Put16(FRec, c);
        else
            FRec.push_back(char(FUnicode || FRawBytes ? uchar(c) : UnicodeToAnsi(c)));
    }
}

int TQVXXLSSST::AddString(const QString& Value) {
    if (FFinished) throw EWriteError(QStringLiteral("The shared string table is closed"));
    ++FReferences;
    ++FCount;
    // The header (length, flags) and the first character stay in one record;
    // the characters may continue in the next records, each time behind a
    // flag byte.
    const QStringView t = QStringView(Value).mid(Value.startsWith(QChar(0)) ? 1 : 0);
    const int w = CharWidth(t, FUnicode);
    const qint64 B = FMaxRecord;
    const qint64 s = 3 + t.size() * w;
    auto header = [&]() {
        Put16(FRec, quint16(t.size()));
        FRec.push_back(char(w == 2 ? 1 : 0));
    };
    if (qint64(FRec.size()) + s <= B) {
        header();
        PutChars(t, 0, t.size(), w);
    } else {
        bool done = false;
        // When not even the header and one character fit, the record is closed early. A text too
        // long for an empty record as well is then split below.
        if (qint64(FRec.size()) + 3 + w > B) {
            CloseRecord();
            if (s <= B) {
                header();
                PutChars(t, 0, t.size(), w);
                done = true;
            }
        }
        if (!done) {
            qsizetype n = qsizetype((B - qint64(FRec.size()) - 3) / w);
            header();
            PutChars(t, 0, n, w);
            while (n < t.size()) {
                CloseRecord();
                const qsizetype m = std::min<qsizetype>(t.size() - n, qsizetype((B - 1) / w));
                // The flag byte is repeated at the start of each continuation, with the same width
                // as in the header.
                FRec.push_back(char(w == 2 ? 1 : 0));
                PutChars(t, n, m, w);
                n += m;
            }
        }
    }
    CurPosInSSTBlock = qint64(FRec.size());
    return FCount - 1;
}

// A second call does nothing. An empty table ends with an empty FFirst, so not even the reserved
// counts are output.
void TQVXXLSSST::Finish() {
    if (FFinished) return;
    FFinished = true;
    FIndex.clear();
    FIndex.squeeze();
    if (FCount == 0) {
        FFirst.clear();
        return;
    }
    CloseRecord();
    // The totals go behind the four-byte record header, references at offset 4 and entries at 8,
    // into the space Clear reserved.
    Set32(FFirst.data() + 4, quint32(FReferences));
    Set32(FFirst.data() + 8, quint32(FCount));
    if (FFileOut) FFileOut->Flush();
}

// Call this after Finish, because the open record reaches the file or FMem only when it is closed.
// The table keeps ownership of the device.
QIODevice* TQVXXLSSST::Rest() {
    if (FFile) return FFile.get();
    if (!FMemDevice.isOpen()) {
        FMemDevice.setBuffer(&FMem);
        FMemDevice.open(QIODevice::ReadOnly);
    }
    return &FMemDevice;
}

} // namespace QVX
