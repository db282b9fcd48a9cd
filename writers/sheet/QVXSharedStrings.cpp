#include <QVExport/writers/sheet/QVXSharedStrings.h>

#include <algorithm>

namespace QVX {

void TQVXXLSSST::Clear() {
    Strings.clear();
    BlockSizes.clear();
    CurPosInSSTBlock = 8;
    FReferences = 0;
    FIndex.clear();
}

int TQVXXLSSST::CharWidth(QStringView Text, bool Unicode) {
    if (!Unicode) return 1;
    for (QChar c : Text)
        if (c.unicode() > 0xFF) return 2;
    return 1;
}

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
        room = std::min<qint64>(Chars, (B - 1) / W);
        P = 1 + room * W;
        Chars -= room;
    }
}

int TQVXXLSSST::Share(const QString& Value) {
    const auto it = FIndex.constFind(Value);
    if (it != FIndex.constEnd()) {
        ++FReferences;
        return *it;
    }
    const int i = AddString(Value);
    if (FIndex.size() < MaxShared) FIndex.insert(Value, i);
    return i;
}

int TQVXXLSSST::AddString(const QString& Value) {
    ++FReferences;
    Strings.append(Value);
    // An entry is a zero character followed by the text (the writer's marker).
    const QStringView Text = QStringView(Value).mid(Value.startsWith(QChar(0)) ? 1 : 0);
    PlaceEntry(CurPosInSSTBlock, 3, Text.size(), CharWidth(Text, FUnicode), FMaxRecord,
               &BlockSizes);
    return int(Strings.size()) - 1;
}

} // namespace QVX
