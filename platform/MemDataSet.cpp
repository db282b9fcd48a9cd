/*
 * Keeps the rows of a table in a vector and moves the cursor FCur over them, while changes gather
 * in FBuffer. FState decides what the field functions read: the current row when browsing, the
 * buffer when inserting or editing. Append or Edit fills the buffer, SetFieldData changes it, and
 * Post stores it or Cancel drops it; moving the cursor posts a pending buffer first. New rows go
 * to the end with rising Ids, which keeps FRows sorted for the bookmark search.
 */
#include <QVExport/platform/MemDataSet.h>

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace QVX {

namespace {
constexpr char kBookmarkMagic[4] = {'Q', 'V', 'X', 'M'};
// Magic at offset 0, dataset identity at 4 and row Id at 12, 20 bytes in all.
constexpr int kBookmarkSize = 4 + 8 + 8;
} // namespace

TMemDataSet::TMemDataSet(QObject* AOwner) : TDataSet(AOwner), FIdentity(NewDataSetIdentity()) {}

TField* TMemDataSet::AddFieldDef(const QString& Name, TFieldType Type, int Size) {
    if (FActive) throw EDatabaseError(QStringLiteral("Cannot add a field to an open dataset"));
    if (Name.isEmpty() || FindField(Name))
        throw EDatabaseError(QStringLiteral("Duplicate or empty field name '%1'").arg(Name));
    // Rows outlive Close, and each must hold one value per field because the readers check an
    // index against FieldCount only.
    for (TRow& r : FRows) r.Values.push_back(VarNull());
    return AddField(std::make_unique<TField>(this, Name, Type, Size));
}

void TMemDataSet::CheckActive() const {
    if (!FActive)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TMemDataSet::CheckBrowse() {
    if (FState != dsBrowse) Post();
}

void TMemDataSet::Open() {
    if (FActive) return;
    FActive = true;
    FState = dsBrowse;
    FCur = FRows.empty() ? -1 : 0;
    FEof = FRows.empty();
    Changed();
}

void TMemDataSet::Close() {
    if (!FActive) return;
    FState = dsBrowse;
    // A pending edit is dropped, not posted; the rows stay for the next Open.
    FBuffer.clear();
    FActive = false;
    FCur = -1;
    FEof = true;
    Changed();
}

void TMemDataSet::EmptyDataSet() {
    FState = dsBrowse;
    FBuffer.clear();
    FRows.clear();
    FCur = -1;
    FEof = true;
    Changed();
}

void TMemDataSet::First() {
    CheckActive();
    CheckBrowse();
    FCur = FRows.empty() ? -1 : 0;
    FEof = FRows.empty();
    Changed();
}

void TMemDataSet::Next() {
    CheckActive();
    CheckBrowse();
    if (FEof) return;
    // On the last row only FEof changes. With three rows FCur runs 0, 1, 2, and the third Next
    // sets FEof while row 2 stays current and readable.
    if (size_t(FCur + 1) < FRows.size())
        ++FCur;
    else
        FEof = true;
    Changed();
}

TBookmark TMemDataSet::GetBookmark() const {
    if (!FActive || FCur < 0) return {};
    TBookmark b(kBookmarkSize, Qt::Uninitialized);
    std::memcpy(b.data(), kBookmarkMagic, 4);
    qToLittleEndian<quint64>(FIdentity, b.data() + 4);
    qToLittleEndian<quint64>(FRows[size_t(FCur)].Id, b.data() + 12);
    return b;
}

int TMemDataSet::FindBookmark(const TBookmark& B) const {
    if (B.size() != kBookmarkSize || std::memcmp(B.constData(), kBookmarkMagic, 4) != 0 ||
        qFromLittleEndian<quint64>(B.constData() + 4) != FIdentity)
        return -2;
    const quint64 id = qFromLittleEndian<quint64>(B.constData() + 12);
    // Relies on ascending Ids. With Ids 1, 2 and 4, a search for 3 stops at 4 and gives -1, while
    // 4 gives index 2.
    const auto it = std::lower_bound(FRows.begin(), FRows.end(), id,
                                     [](const TRow& r, quint64 v) { return r.Id < v; });
    if (it == FRows.end() || it->Id != id) return -1;
    return int(it - FRows.begin());
}

bool TMemDataSet::BookmarkValid(const TBookmark& B) const {
    return FActive && FindBookmark(B) >= 0;
}

void TMemDataSet::GotoBookmark(const TBookmark& B) {
    CheckActive();
    // Must run before FCur moves, because Post writes an edit into the row at FCur.
    CheckBrowse();
    const int i = FindBookmark(B);
    if (i == -2) throw EDatabaseError(QStringLiteral("Bookmark is not of this dataset"));
    if (i < 0) throw EDatabaseError(QStringLiteral("Record not found"));
    FCur = i;
    FEof = false;
    Changed();
}

void TMemDataSet::Append() {
    CheckActive();
    CheckBrowse();
    // The new record has no Id or row until Post, and FCur stays put, so Cancel returns to the
    // earlier row.
    FBuffer.assign(size_t(FieldCount()), VarNull());
    FState = dsInsert;
    Changed();
}

void TMemDataSet::Edit() {
    CheckActive();
    // A pending insert or edit keeps its buffer and the values set so far.
    if (FState != dsBrowse) return;
    if (FCur < 0)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    FBuffer = FRows[size_t(FCur)].Values;
    FState = dsEdit;
}

void TMemDataSet::Post() {
    CheckActive();
    if (FState == dsInsert) {
        // FNextId is never set back, not even by EmptyDataSet, so an old bookmark cannot match a
        // newer row.
        FRows.push_back(TRow{FNextId++, std::move(FBuffer)});
        FCur = int(FRows.size()) - 1;
        FEof = false;
    } else if (FState == dsEdit) {
        FRows[size_t(FCur)].Values = std::move(FBuffer);
    } else {
        return;
    }
    FBuffer.clear();
    FState = dsBrowse;
    Changed();
}

void TMemDataSet::Cancel() {
    if (FState == dsBrowse) return;
    FState = dsBrowse;
    FBuffer.clear();
    Changed();
}

void TMemDataSet::Delete() {
    CheckActive();
    // An insert has no row yet, so dropping the buffer is the whole deletion.
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    Cancel();
    if (FCur < 0)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    FRows.erase(FRows.begin() + FCur);
    // The next row takes the deleted one's place; deleting the last row
    // leaves the new last row current with Eof set.
    if (size_t(FCur) >= FRows.size()) {
        // Deleting the only row gives 0 - 1 = -1, the value for no current row.
        FCur = int(FRows.size()) - 1;
        FEof = true;
    }
    Changed();
}

void TMemDataSet::AppendRecord(const QVariantList& Values) {
    // Checked before Append, so a list that is too long leaves the dataset as it was. With a
    // shorter list the remaining fields stay Null.
    if (Values.size() > FieldCount())
        throw EDatabaseError(QStringLiteral("More values than fields"));
    Append();
    for (qsizetype i = 0; i < Values.size(); ++i) SetFieldData(int(i), Values[i]);
    Post();
}

QVariant TMemDataSet::GetFieldData(int i) const {
    if (i < 0 || i >= FieldCount()) return VarNull();
    // Tested before FCur, which is -1 during an insert into an empty table.
    if (FState != dsBrowse) return FBuffer[size_t(i)];
    if (!FActive || FCur < 0) return VarNull();
    return FRows[size_t(FCur)].Values[size_t(i)];
}

const QVariant* TMemDataSet::FieldDataRef(int i) const {
    if (i < 0 || i >= FieldCount()) return nullptr;
    // Points into the buffer itself, so the pointer must not be kept past Post or Cancel.
    if (FState != dsBrowse) return &FBuffer[size_t(i)];
    if (!FActive || FCur < 0) return nullptr;
    return &FRows[size_t(FCur)].Values[size_t(i)];
}

void TMemDataSet::SetFieldData(int i, const QVariant& v) {
    if (FState == dsBrowse)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    if (i < 0 || i >= FieldCount())
        throw EDatabaseError(QStringLiteral("Field index out of range"));
    // Only the buffer changes here; the row keeps its old values until Post.
    FBuffer[size_t(i)] = ConvertFieldValue(Fields(i)->DataType(), v);
}

} // namespace QVX
