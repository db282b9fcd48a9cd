/*
 * Holds the column, band and grouping model of an export and the engines that feed it with
 * records. A run walks an engine with First, then Eof, GetFieldValue and Next, as MeasureTexts
 * does. The base engine turns these calls into events and reports no records by itself; the
 * virtual engine adds a row counter that it checks against RecordCount. New columns, bands and
 * groupings take their fonts from the owner of their collection.
 */
#include <QVExport/core/QVXEngine.h>

#include <QVExport/platform/SysUtils.h>

#include <algorithm>

namespace QVX {

// A null Owner, or one that does not implement the interface, leaves f as it is.
void ApplyOwnerDefaultFont(QObject* Owner, TFont& f) {
    if (auto* src = dynamic_cast<IQVXDefaultFontSource*>(Owner)) src->ApplyDefaultFont(f, false);
}

void TQVXColumnTitle::Assign(const TPersistent& Source) {
    auto* s = dynamic_cast<const TQVXColumnTitle*>(&Source);
    // s is used right after this check, so AssignError must not return. The other Assign methods
    // rely on the same.
    if (!s) AssignError(Source);
    Caption = s->Caption;
    Alignment = s->Alignment;
    Font = s->Font;
    Color = s->Color;
}

TQVXColumn::TQVXColumn(TCollectionBase* ACollection) : TCollectionItem(ACollection) {
    QObject* owner = ACollection ? ACollection->GetOwner() : nullptr;
    ApplyOwnerDefaultFont(owner, Font);
    ApplyOwnerDefaultFont(owner, Title.Font);
}

QString TQVXColumn::GetItemCaption(TQVXFieldDisplayFormat FieldDisplayFormat) const {
    switch (FieldDisplayFormat) {
    // A field "ID" titled "Customer" reads "ID  :  Customer"; when both texts are equal the name
    // is shown once.
    case dfFull:
        return FieldName == Title.Caption ? FieldName
                                          : FieldName + QStringLiteral("  :  ") + Title.Caption;
    case dfFieldCaption:
        return Title.Caption;
    case dfFieldName:
        return FieldName;
    }
    return FieldName;
}

// Copies the settings between BeginUpdate and EndUpdate of the target's collection, if it has one.
// Field is left out, so the target keeps its own cached pointer. A new setting must be added here
// or it is lost in copies.
void TQVXColumn::Assign(const TPersistent& Source) {
    auto* s = dynamic_cast<const TQVXColumn*>(&Source);
    if (!s) AssignError(Source);
    if (Collection()) Collection()->BeginUpdate();
    FieldName = s->FieldName;
    Font = s->Font;
    Color = s->Color;
    Width = s->Width;
    Precision = s->Precision;
    Alignment = s->Alignment;
    Visible = s->Visible;
    DataType = s->DataType;
    ColumnKind = s->ColumnKind;
    BandIndex = s->BandIndex;
    Title.Assign(s->Title);
    if (Collection()) Collection()->EndUpdate();
}

// Compares with case and returns the first match, or -1 when there is none.
int TQVXColumns::ColumnByFieldName(const QString& AFieldName) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->FieldName == AFieldName) return i;
    return -1;
}

// The columns do not own their fields, so the pointers are only reset and nothing is deleted.
void TQVXColumns::ClearFields() {
    for (const auto& c : *this) c->Field = nullptr;
}

int TQVXColumns::MergedColStart(int BandIndex) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Visible && Items(i)->BandIndex == BandIndex) return i;
    return -1;
}

// Counts neighbouring visible columns of one band; a hidden column or another band ends the run.
// For the bands 0, 0, 1, 0 the count for band 0 from column 0 is 2. The -1 that MergedColStart
// gives for a missing band is raised to 0 and yields 0.
int TQVXColumns::MergedColCount(int BandIndex, int StartColIndex) const {
    int n = 0;
    for (int i = std::max(StartColIndex, 0); i < Count(); ++i) {
        const TQVXColumn* c = Items(i);
        if (!c->Visible || c->BandIndex != BandIndex) break;
        ++n;
    }
    return n;
}

TQVXColumnBand::TQVXColumnBand(TCollectionBase* ACollection) : TCollectionItem(ACollection) {
    ApplyOwnerDefaultFont(ACollection ? ACollection->GetOwner() : nullptr, Font);
}

void TQVXColumnBand::Assign(const TPersistent& Source) {
    auto* s = dynamic_cast<const TQVXColumnBand*>(&Source);
    if (!s) AssignError(Source);
    if (Collection()) Collection()->BeginUpdate();
    Alignment = s->Alignment;
    Caption = s->Caption;
    Visible = s->Visible;
    Font = s->Font;
    Color = s->Color;
    if (Collection()) Collection()->EndUpdate();
}

TQVXGrouping::TQVXGrouping(TCollectionBase* ACollection) : TCollectionItem(ACollection) {
    ApplyOwnerDefaultFont(ACollection ? ACollection->GetOwner() : nullptr, Font);
}

// Without an expression there is no group to change. While either value is still empty the answer
// is true, so a comparison takes place only when both have been set.
bool TQVXGrouping::GroupIsChanged() const {
    if (Expression.isEmpty()) return false;
    if (VarIsEmpty(FCurrValue) || VarIsEmpty(FPrevValue)) return true;
    return !VarEquals(FPrevValue, FCurrValue);
}

void TQVXGrouping::Assign(const TPersistent& Source) {
    auto* s = dynamic_cast<const TQVXGrouping*>(&Source);
    if (!s) AssignError(Source);
    if (Collection()) Collection()->BeginUpdate();
    Caption = s->Caption;
    Expression = s->Expression;
    Font = s->Font;
    Color = s->Color;
    if (Collection()) Collection()->EndUpdate();
}

// Replaces what an earlier run may have left as previous value; the current values stay untouched.
void TQVXGroupings::InitPrevDataValues() {
    for (const auto& g : *this) g->SetPrevValue(VarNull());
}

void TQVXPageSetup::Assign(const TPersistent& Source) {
    auto* s = dynamic_cast<const TQVXPageSetup*>(&Source);
    if (!s) AssignError(Source);
    *this = *s;
}

// Empty and null values count as zero here, so GetValueType makes them blank as well when
// BlankIfZero is set.
static bool IsZeroValue(const QVariant& v) {
    if (VarIsEmptyOrNull(v)) return true;
    return VarEquals(v, QVariant(QStringLiteral("0")));
}

TCellType GetValueType(TFieldType FieldType, const QVariant& Value, bool BlankIfZero) {
    switch (FieldType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return BlankIfZero && IsZeroValue(Value) ? ctBlank : ctInteger;
    case ftBoolean:
        return ctBoolean;
    case ftFloat:
    case ftBCD:
    case ftFMTBcd:
        return BlankIfZero && IsZeroValue(Value) ? ctBlank : ctDouble;
    case ftCurrency:
        return BlankIfZero && IsZeroValue(Value) ? ctBlank : ctCurrency;
    case ftDate:
        // With BlankIfZero a date is never ctDate: a zero or null value is ctBlank and any other
        // is ctString. Times and date-times below follow the same rule.
        return !BlankIfZero ? ctDate : IsZeroValue(Value) ? ctBlank : ctString;
    case ftTime:
        return !BlankIfZero ? ctTime : IsZeroValue(Value) ? ctBlank : ctString;
    case ftDateTime:
        return !BlankIfZero ? ctDateTime : IsZeroValue(Value) ? ctBlank : ctString;
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
        return ctBLOB;
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
    case ftWideMemo:
        return ctMEMO;
    case ftGraphic:
        return ctGraphic;
    default:
        return ctString;
    }
}

// Does not fully undo GetValueType, since several field types share a cell type: ftFMTBcd becomes
// ctDouble and comes back as ftFloat. ctBlank has no type of its own and gives ftString.
TFieldType CellType2FieldType(TCellType CellType) {
    switch (CellType) {
    case ctInteger:
        return ftInteger;
    case ctDouble:
        return ftFloat;
    case ctDateTime:
        return ftDateTime;
    case ctDate:
        return ftDate;
    case ctCurrency:
        return ftCurrency;
    case ctTime:
        return ftTime;
    case ctMEMO:
        return ftMemo;
    case ctGraphic:
        return ftGraphic;
    case ctBoolean:
        return ftBoolean;
    case ctBLOB:
        return ftBlob;
    case ctBlank:
    case ctString:
        return ftString;
    }
    return ftString;
}

void TQVXCustomDataEngine::SavePosition() {
    if (OnBeforeExecute) OnBeforeExecute(this);
}

void TQVXCustomDataEngine::RestorePosition() {
    if (OnAfterExecute) OnAfterExecute(this);
}

// Both collections are emptied before the event, so the handler starts with no columns. It
// receives Columns even when that is null.
void TQVXCustomDataEngine::FillColumns(TQVXColumns* Columns, TQVXColumnBands* Bands, bool) {
    if (Columns) Columns->Clear();
    if (Bands) Bands->Clear();
    if (OnFillColumns) OnFillColumns(Columns);
}

void TQVXCustomDataEngine::First() {
    if (OnFirst) OnFirst(this);
}

void TQVXCustomDataEngine::Next() {
    // IsCanceled is passed by reference, which lets the handler request an abort.
    if (OnNext) OnNext(this, IsCanceled);
}

std::vector<TQVXTextExtent>
TQVXCustomDataEngine::MeasureTexts(const std::vector<TQVXColumn*>& Columns) {
    std::vector<TQVXTextExtent> r(Columns.size());
    // Columns left out (nullptr) are not measured.
    if (std::all_of(Columns.begin(), Columns.end(), [](TQVXColumn* c) { return !c; })) return r;
    // Moves the engine's own position to the end, so any row the caller was on is lost.
    First();
    while (!Eof()) {
        for (size_t i = 0; i < Columns.size(); ++i) {
            if (!Columns[i]) continue;
            TQVXTextExtent e;
            ValueTextLength(GetFieldValue(Columns[i]), e.Chars, e.Utf8Bytes);
            // The two maxima are kept apart and may come from different records: "aaaa" (4 units,
            // 4 bytes) and "ééé" (3 units, 6 bytes) give 4 and 6.
            r[i].Chars = qMax(r[i].Chars, e.Chars);
            r[i].Utf8Bytes = qMax(r[i].Utf8Bytes, e.Utf8Bytes);
        }
        Next();
    }
    return r;
}

QVariant TQVXCustomDataEngine::GetFieldValue(TQVXColumn*) {
    return VarNull();
}

// Without a handler the count stays 0, which makes the virtual engine end at once.
int TQVXCustomDataEngine::RecordCount() const {
    int count = 0;
    // The event's sender is the engine as the application holds it.
    if (OnCount) OnCount(const_cast<TQVXCustomDataEngine*>(this), count);
    return count;
}

TFieldType TQVXCustomDataEngine::DataTypeByColumn(TQVXColumn* Column) const {
    return CellType2FieldType(Column ? Column->DataType : ctString);
}

// The event fires before the counter is reset, so its handler still sees the old CurrentRow. Next
// likewise fires first, while the counter shows the row being left.
void TQVXVirtualDataEngine::First() {
    TQVXCustomDataEngine::First();
    FRow = 0;
}

void TQVXVirtualDataEngine::Next() {
    TQVXCustomDataEngine::Next();
    ++FRow;
}

// Rows run from 0, so a count of 3 ends the walk when FRow reaches 3. Each check asks RecordCount
// again and so fires OnCount once per row or more.
bool TQVXVirtualDataEngine::Eof() const {
    return FRow >= RecordCount();
}

// A handler that sets nothing, or no handler, leaves the value null. The base engine never fires
// OnGetValue; this override does.
QVariant TQVXVirtualDataEngine::GetFieldValue(TQVXColumn* Column) {
    QVariant v = VarNull();
    if (OnGetValue) OnGetValue(this, Column, v);
    return v;
}

} // namespace QVX
