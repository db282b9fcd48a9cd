// The shared string table of BIFF8 workbooks.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace QVX {

// Shared string table: texts in order of first use. AddString adds an entry
// per use; Share gives a text that is already there its entry again (up to
// MaxShared distinct texts are looked up, later ones take entries of their
// own). BlockSizes holds the byte size of the SST record body and of each CONTINUE
// record body as WriteSST will write them.
class TQVXXLSSST {
public:
    // Unicode: entries of characters above U+00FF take UTF-16 (BIFF8 on);
    // MaxRecord: the largest record body (2080 before BIFF8, 8224 from it).
    TQVXXLSSST(bool Unicode, int MaxRecord) : FUnicode(Unicode), FMaxRecord(MaxRecord) { Clear(); }
    QStringList Strings;
    std::vector<qint32> BlockSizes;
    qint64 CurPosInSSTBlock = 8;

    // Distinct texts that Share looks up.
    static constexpr int MaxShared = 1 << 20;

    void Clear();
    // Appends the text and returns its index.
    int AddString(const QString& Value);
    // The index of an entry with the text (the writer's marker first),
    // appended on first use.
    int Share(const QString& Value);
    int Count() const { return int(Strings.size()); }
    // Cells that refer to an entry.
    qint64 References() const { return FReferences; }
    // Bytes of an entry's character data: 1 for 8-bit texts, 2 for UTF-16.
    static int CharWidth(QStringView Text, bool Unicode);
    // Places an entry of Chars characters of width W (header H bytes) into
    // records of at most B bytes, as the SST writer splits it. P is the fill
    // of the current record; closed record sizes are appended to Sizes.
    static void PlaceEntry(qint64& P, int H, qint64 Chars, int W, int B,
                           std::vector<qint32>* Sizes);

private:
    bool FUnicode;
    int FMaxRecord;
    qint64 FReferences = 0;
    QHash<QString, int> FIndex;
};

} // namespace QVX
