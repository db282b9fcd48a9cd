/*
 * Feeds an export from a dataset: columns are built from its fields, and First, Next and Eof walk
 * its records while GetFieldValue reads the current one. Overrides that move or prepare the
 * dataset run the base engine's version first, and a missing dataset is allowed for. The second
 * engine holds the dataset itself and, when SelectedRecords is set, replaces the walk with a
 * single pass over the current record. SavePosition and RestorePosition work as a pair around a
 * walk.
 */
#include <QVExport/sources/QVXEngDB.h>

#include <QVExport/platform/SqlDataSet.h>

namespace QVX {

void TQVXCustomDBDataEngine::EnableControls() {
    TQVXCustomDataEngine::EnableControls();
    if (TDataSet* ds = GetDataset()) ds->EnableControls();
}

void TQVXCustomDBDataEngine::DisableControls() {
    TQVXCustomDataEngine::DisableControls();
    if (TDataSet* ds = GetDataset()) ds->DisableControls();
}

void TQVXCustomDBDataEngine::SavePosition() {
    TQVXCustomDataEngine::SavePosition();
    // Clears the flag of an older bookmark first, so that RestorePosition can't jump to it when no
    // record is current now.
    FHasBookmark = false;
    if (TDataSet* ds = GetDataset(); ds && ds->Active() && ds->RecNo() > 0) {
        FBookmark = ds->GetBookmark();
        FHasBookmark = true;
    }
}

void TQVXCustomDBDataEngine::RestorePosition() {
    TQVXCustomDataEngine::RestorePosition();
    TDataSet* ds = GetDataset();
    // The bookmark may have become invalid since it was saved; then the dataset stays where it is.
    // Either way it is used up, and a second call moves nothing.
    if (ds && FHasBookmark && ds->BookmarkValid(FBookmark)) ds->GotoBookmark(FBookmark);
    FBookmark.clear();
    FHasBookmark = false;
}

void TQVXCustomDBDataEngine::FillColumnFromField(TQVXColumn* c, TField* f) {
    c->Alignment = f->Alignment();
    c->FieldName = f->FieldName();
    c->Color = clWhite;
    c->Width = f->DisplayWidth();
    c->Visible = f->Visible();
    const TFieldType t = f->DeclaredType();
    c->Precision = 0;
    // Other types keep 0. A field precision of 15 is also stored as 0, while 10 stays 10.
    if (t == ftFloat || t == ftCurrency || t == ftBCD || t == ftFMTBcd)
        c->Precision = f->Precision() == 15 ? 0 : f->Precision();
    switch (t) {
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
        c->DataType = ctBLOB;
        break;
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
    case ftWideMemo:
        c->DataType = ctMEMO;
        break;
    case ftGraphic:
        c->DataType = ctGraphic;
        break;
    default:
        // Remaining types are worked out from the declared type and the current value; without a
        // dataset or a current record a null stands in for the value.
        c->DataType = GetValueType(
            t, f->DataSet() && f->DataSet()->RecNo() > 0 ? f->Value() : VarNull(), false);
    }
    c->Title.Caption = f->DisplayLabel();
    c->Title.Alignment = f->Alignment();
    c->Title.Font = c->Font;
    c->Title.Font.Style |= fsBold;
    c->Title.Color = clSilver;
}

void TQVXCustomDBDataEngine::FillColumns(TQVXColumns* Columns, TQVXColumnBands* Bands,
                                         bool RightToLeft) {
    TQVXCustomDataEngine::FillColumns(Columns, Bands, RightToLeft);
    TDataSet* ds = GetDataset();
    if (!ds || !Columns) return;
    const int n = ds->FieldCount();
    for (int k = 0; k < n; ++k) {
        // Right to left adds the fields in reverse: with 3 fields the order is 2, 1, 0.
        TField* f = ds->Fields(RightToLeft ? n - 1 - k : k);
        FillColumnFromField(Columns->Add(), f);
    }
}

bool TQVXCustomDBDataEngine::Eof() const {
    TDataSet* ds = GetDataset();
    return !ds || ds->Eof();
}

void TQVXCustomDBDataEngine::First() {
    TQVXCustomDataEngine::First();
    if (TDataSet* ds = GetDataset()) ds->First();
}

void TQVXCustomDBDataEngine::Next() {
    TQVXCustomDataEngine::Next();
    if (TDataSet* ds = GetDataset()) ds->Next();
}

QVariant TQVXCustomDBDataEngine::GetFieldValue(TQVXColumn* Column) {
    TDataSet* ds = GetDataset();
    TField* f = ds && Column ? ds->FindField(Column->FieldName) : nullptr;
    return f ? f->Value() : VarNull();
}

int TQVXCustomDBDataEngine::RecordCount() const {
    // 0 also means not asked yet, so an empty dataset is asked again on each call, while another
    // count is kept.
    if (FRecordCount != 0) return FRecordCount;
    TDataSet* ds = GetDataset();
    if (!ds) return 0;
    FRecordCount = ds->RecordCount();
    return FRecordCount;
}

bool TQVXCustomDBDataEngine::RequiredByColumn(TQVXColumn* Column) const {
    TField* f = FindFieldByColumn(Column);
    return f && f->Required();
}

bool TQVXCustomDBDataEngine::ReadOnlyByColumn(TQVXColumn* Column) const {
    TField* f = FindFieldByColumn(Column);
    return f && f->ReadOnly();
}

namespace {

// Types whose accessors cannot read every value a database may hold.
bool MayHoldOddValues(TFieldType t) {
    return IsNumericFieldType(t) || t == ftBoolean || IsDateTimeType(t);
}

} // namespace

TField* TQVXCustomDBDataEngine::FindFieldByColumn(TQVXColumn* Column) const {
    TDataSet* ds = GetDataset();
    if (!ds || !Column) return nullptr;
    TField* f = ds->FindField(Column->FieldName);
    // A missing field gives null and types outside the check give the plain field, so callers test
    // for null before using the result.
    if (!f || !MayHoldOddValues(f->DeclaredType())) return f;
    return ds->RecordTypedField(f);
}

std::vector<TQVXTextExtent>
TQVXCustomDBDataEngine::MeasureTexts(const std::vector<TQVXColumn*>& Columns) {
    std::vector<TQVXTextExtent> r(Columns.size());
    std::vector<size_t> at;      // positions in Columns of the field columns
    std::vector<int> fields;     // their field indexes
    std::vector<TQVXColumn*> cs; // and the columns
    for (size_t k = 0; k < Columns.size(); ++k) {
        TQVXColumn* c = Columns[k];
        if (!c || c->ColumnKind != ckField) continue;
        if (TField* f = FindFieldByColumn(c)) {
            at.push_back(k);
            // FieldNo counts from 1, the field indexes from 0.
            fields.push_back(f->FieldNo() - 1);
            cs.push_back(c);
        }
    }
    if (cs.empty()) return r;
    std::vector<TSQLDataSet::TTextExtent> asked;
    auto* sql = qobject_cast<TSQLDataSet*>(GetDataset());
    // The database would count all records, so it isn't asked when selected records are exported.
    const bool all = !(SelectedRecords && SelectedRecordIsSupported());
    // Refills asked with one default entry per field when the query wasn't made or failed, since
    // the loop below reads asked[m] for each.
    if (!(all && sql && sql->MeasureFieldTexts(fields, asked)))
        asked.assign(fields.size(), TSQLDataSet::TTextExtent{});
    std::vector<size_t> walkAt;
    std::vector<TQVXColumn*> walk;
    for (size_t m = 0; m < cs.size(); ++m) {
        if (asked[m].Measured)
            r[at[m]] = {asked[m].Chars, asked[m].Utf8Bytes};
        else {
            // Remembers where the walked result belongs. For columns constant, A, B with only A
            // measured, at is 1, 2 and walkAt is 2, so w[0] goes to r[2] and r[0] keeps its
            // default.
            walkAt.push_back(at[m]);
            walk.push_back(cs[m]);
        }
    }
    if (!walk.empty()) {
        const std::vector<TQVXTextExtent> w = TQVXCustomDataEngine::MeasureTexts(walk);
        for (size_t m = 0; m < walk.size(); ++m) r[walkAt[m]] = w[m];
    }
    return r;
}

void TQVXDatasetDataEngine::SetDataset(TDataSet* v) {
    FDataset = v;
    if (v) v->ResetOddValues();
}

void TQVXDatasetDataEngine::First() {
    // With selected records the dataset isn't moved. First clears FProcessed, Next sets it and Eof
    // returns it, so a loop runs once on the current record; a further pass needs First again.
    if (!SelectedRecords) return TQVXCustomDBDataEngine::First();
    TQVXCustomDataEngine::First();
    FProcessed = false;
}

void TQVXDatasetDataEngine::Next() {
    if (!SelectedRecords) return TQVXCustomDBDataEngine::Next();
    TQVXCustomDataEngine::Next();
    FProcessed = true;
}

bool TQVXDatasetDataEngine::Eof() const {
    if (!SelectedRecords) return TQVXCustomDBDataEngine::Eof();
    return FProcessed;
}

int TQVXDatasetDataEngine::RecordCount() const {
    if (!SelectedRecords) return TQVXCustomDBDataEngine::RecordCount();
    return 1;
}

} // namespace QVX
