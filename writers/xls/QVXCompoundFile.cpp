/*
 * Writes a structured storage container with a root entry and one stream, in a single forward pass
 * over the output. The layout is worked out first from the sizes of the input devices: data, mini
 * FAT, directory, FAT and DIFAT sectors follow one another, so each start sector is the sum of the
 * counts before it. The header goes out first and already holds these positions, so the sectors
 * must follow in exactly that order.
 */
#include <QVExport/writers/xls/QVXCompoundFile.h>

#include <QVExport/platform/Classes.h>

#include <algorithm>
#include <cstring>

namespace QVX {

namespace {

constexpr quint32 FreeSect = 0xFFFFFFFF, EndOfChain = 0xFFFFFFFE, FatSect = 0xFFFFFFFD,
                  DifSect = 0xFFFFFFFC, NoStream = 0xFFFFFFFF;
constexpr int SectorSize = 512, MiniSectorSize = 64, MiniCutoff = 4096;
constexpr int IdsPerSector = SectorSize / 4;

void Put16(char* p, quint16 v) {
    p[0] = char(v);
    p[1] = char(v >> 8);
}
void Put32(char* p, quint32 v) {
    for (int i = 0; i < 4; ++i) p[i] = char(v >> (8 * i));
}
void Put64(char* p, quint64 v) {
    for (int i = 0; i < 8; ++i) p[i] = char(v >> (8 * i));
}

// 128-byte directory entry.
void DirEntry(char* e, QStringView Name, quint8 Type, quint32 Child, quint32 Start, quint64 Size) {
    std::memset(e, 0, 128);
    // The 64-byte name field holds 31 characters and a closing zero, which the memset has left
    // there. The length counts bytes with that zero: "Root Entry" gives (10 + 1) * 2 = 22.
    const qsizetype n = std::min<qsizetype>(Name.size(), 31);
    for (qsizetype i = 0; i < n; ++i) Put16(e + 2 * i, Name[i].unicode());
    Put16(e + 64, quint16((n + 1) * 2));
    e[66] = char(Type);
    e[67] = 1; // black
    Put32(e + 68, NoStream);
    Put32(e + 72, NoStream);
    Put32(e + 76, Child);
    Put32(e + 116, Start);
    Put64(e + 120, Size);
}

void CopyParts(TQVXByteWriter& Out, const std::vector<QIODevice*>& Parts) {
    char buf[16384];
    for (QIODevice* d : Parts) {
        // The chains are sized from size() of the devices, so each has to deliver exactly that
        // many bytes here.
        if (!d->seek(0)) throw EReadError(QStringLiteral("Cannot read the stream data"));
        for (;;) {
            const qint64 n = d->read(buf, sizeof buf);
            if (n < 0) throw EReadError(QStringLiteral("Cannot read the stream data"));
            if (n == 0) break;
            Out.Put(buf, size_t(n));
        }
    }
}

void Pad(TQVXByteWriter& Out, qint64 Written, int Unit) {
    static const char zeros[SectorSize] = {};
    // Unit may be at most SectorSize, the length of zeros. A full last unit gets no padding.
    const qint64 r = Written % Unit;
    if (r) Out.Put(zeros, size_t(Unit - r));
}

} // namespace

void WriteCompoundFile(TQVXByteWriter& Out, const QString& StreamName,
                       const std::vector<QIODevice*>& Parts) {
    qint64 Size = 0;
    for (QIODevice* d : Parts) Size += d->size();
    const bool Mini = Size > 0 && Size < MiniCutoff;

    // Sectors in file order: data (the stream, or the mini stream), mini FAT,
    // directory, FAT, DIFAT.
    const qint64 MiniCount = Mini ? (Size + MiniSectorSize - 1) / MiniSectorSize : 0;
    // 1000 bytes take 16 mini sectors, so DataBytes is 1024 and D is 2; with M = 1 the directory
    // is sector 3 and the FAT starts at sector 4.
    const qint64 DataBytes = Mini ? MiniCount * MiniSectorSize : Size;
    const qint64 D = (DataBytes + SectorSize - 1) / SectorSize;
    const qint64 M = Mini ? 1 : 0;
    // FAT and DIFAT sectors need FAT entries themselves, so the counts grow until they fit. D =
    // 127 starts with 129 sectors, which need F = 2; the next pass has 130 and stops.
    qint64 F = 1, X = 0;
    for (;;) {
        const qint64 Total = D + M + 1 + F + X;
        const qint64 NeedF = (Total + IdsPerSector - 1) / IdsPerSector;
        const qint64 NeedX = NeedF > 109 ? (NeedF - 109 + 126) / 127 : 0;
        if (NeedF <= F && NeedX <= X) break;
        F = std::max(F, NeedF);
        X = std::max(X, NeedX);
    }
    // Higher sector ids would run into the marker values above, and the casts below rely on this
    // limit.
    if (D + M + 1 + F + X >= qint64(0xFFFFFFF0))
        throw EWriteError(QStringLiteral("The stream is too large for a compound file"));
    const quint32 MiniFatStart = quint32(D), DirStart = quint32(D + M),
                  FatStart = quint32(D + M + 1), DifStart = quint32(D + M + 1 + F);

    char h[SectorSize];
    std::memset(h, 0, sizeof h);
    static const unsigned char Sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(h, Sig, 8);
    Put16(h + 24, 0x003E);
    Put16(h + 26, 0x0003);
    Put16(h + 28, 0xFFFE);
    Put16(h + 30, 9);
    Put16(h + 32, 6);
    Put32(h + 44, quint32(F));
    Put32(h + 48, DirStart);
    Put32(h + 56, MiniCutoff);
    Put32(h + 60, Mini ? MiniFatStart : EndOfChain);
    Put32(h + 64, quint32(M));
    Put32(h + 68, X ? DifStart : EndOfChain);
    Put32(h + 72, quint32(X));
    for (int i = 0; i < 109; ++i) Put32(h + 76 + 4 * i, i < F ? FatStart + quint32(i) : FreeSect);
    Out.Put(h, SectorSize);

    CopyParts(Out, Parts);
    if (Mini) Pad(Out, Size, MiniSectorSize);
    Pad(Out, DataBytes, SectorSize);

    char s[SectorSize];
    if (Mini) {
        // The fill bytes equal FreeSect, so unused entries are free. One sector is enough: 4095
        // bytes make 64 mini sectors, and it has 128 entries.
        std::memset(s, 0xFF, sizeof s);
        for (qint64 i = 0; i < MiniCount; ++i)
            Put32(s + 4 * i, i + 1 < MiniCount ? quint32(i + 1) : EndOfChain);
        Out.Put(s, SectorSize);
    }

    std::memset(s, 0, sizeof s);
    const quint32 RootStart = Mini ? 0 : EndOfChain;
    // The root entry owns the mini stream, so its size is the padded DataBytes; child 1 is the
    // entry of the stream.
    DirEntry(s, u"Root Entry", 5, 1, RootStart, Mini ? quint64(DataBytes) : 0);
    DirEntry(s + 128, StreamName, 2, NoStream, Size == 0 ? EndOfChain : (Mini ? 0 : 0),
             quint64(Size));
    for (int i = 2; i < 4; ++i) {
        char* e = s + 128 * i;
        std::memset(e, 0, 128);
        Put32(e + 68, NoStream);
        Put32(e + 72, NoStream);
        Put32(e + 76, NoStream);
    }
    Out.Put(s, SectorSize);

    // FAT: the data chain, mini FAT, directory, FAT and DIFAT sectors.
    const qint64 Total = D + M + 1 + F + X;
    for (qint64 f = 0; f < F; ++f) {
        for (int i = 0; i < IdsPerSector; ++i) {
            const qint64 id = f * IdsPerSector + i;
            quint32 v = FreeSect;
            if (id < D)
                v = id + 1 < D ? quint32(id + 1) : EndOfChain;
            else if (id < D + M)
                v = EndOfChain;
            else if (id == D + M)
                v = EndOfChain;
            else if (id < D + M + 1 + F)
                v = FatSect;
            else if (id < Total)
                v = DifSect;
            Put32(s + 4 * i, v);
        }
        Out.Put(s, SectorSize);
    }
    // The header lists the first 109 FAT sectors. Each DIFAT sector lists 127 more and ends with
    // the id of the next one.
    for (qint64 x = 0; x < X; ++x) {
        std::memset(s, 0xFF, sizeof s);
        for (int i = 0; i < 127; ++i) {
            const qint64 f = 109 + x * 127 + i;
            if (f < F) Put32(s + 4 * i, FatStart + quint32(f));
        }
        Put32(s + 508, x + 1 < X ? DifStart + quint32(x + 1) : EndOfChain);
        Out.Put(s, SectorSize);
    }
}

} // namespace QVX
