/*
 * Exports the rows of a TDBGrid's dataset, or only its selected rows, and registers the factory
 * that picks an engine for each grid source. With SelectedRecords off, moving and counting are
 * left to the base class. With it on, First copies the grid's bookmarks, and Next, Eof and
 * RecordCount work on that copy while GotoSelected moves the dataset. SavePosition drops the claim
 * on the copy, so a count asked before First reflects the grid's present selection.
 */
#include <QVExport/sources/widgets/QVXEngDBGrid.h>

#include <QVExport/core/ExportDS.h>
#include <QVExport/core/QVXSourceEngines.h>
#include <QVExport/platform/widgets/DBGrids.h>
#include <QVExport/sources/QVXEngWW.h>

namespace QVX {

QObject* TQVXDBGridDataEngine::DBGridObject() const {
    return FDBGrid.data();
}

void TQVXDBGridDataEngine::SetDBGridObject(QObject* v) {
    // An object that is not a TDBGrid becomes null here, which detaches the engine without
    // raising.
    FDBGrid = qobject_cast<TDBGrid*>(v);
}

TDataSet* TQVXDBGridDataEngine::GetDataset() const {
    return FDBGrid ? FDBGrid->DataSet() : nullptr;
}

void TQVXDBGridDataEngine::SavePosition() {
    TQVXCustomDBDataEngine::SavePosition();
    FTaken = false;
}

void TQVXDBGridDataEngine::FillColumns(TQVXColumns* Columns, TQVXColumnBands* Bands,
                                       bool RightToLeft) {
    if (Columns) Columns->Clear();
    if (Bands) Bands->Clear();
    if (!Columns || !FDBGrid) return;
    TDBGridColumns* gc = FDBGrid->Columns();
    const int n = gc->Count();
    for (int k = 0; k < n; ++k) {
        const TColumn* g = (*gc)[RightToLeft ? n - 1 - k : k];
        TQVXColumn* c = Columns->Add();
        if (TField* f = g->Field()) {
            // Runs before the assignments below, so the grid column's own settings win wherever
            // both supply a value.
            FillColumnFromField(c, f); // width, precision and type
        } else {
            c->Width = 10;
            c->DataType = ctString;
        }
        c->FieldName = g->FieldName();
        c->Alignment = g->Alignment();
        c->Color = g->Color();
        c->Font = g->Font();
        c->Visible = g->Visible();
        c->Title.Caption = g->Title()->Caption();
        c->Title.Alignment = g->Title()->Alignment();
        c->Title.Font = g->Title()->Font();
        c->Title.Color = g->Title()->Color();
    }
}

// Index must lie within FSelected; First tests for an empty list and Next tests Eof before
// calling. Messages count from one, so Index 0 reads "Selected row 1 of" and the grid's name.
void TQVXDBGridDataEngine::GotoSelected(int Index) {
    TDataSet* ds = GetDataset();
    if (!ds) return;
    const TBookmark& b = FSelected[Index];
    const QString where = QStringLiteral("Selected row %1 of %2")
                              .arg(Index + 1)
                              .arg(FDBGrid ? FDBGrid->objectName() : QString());
    if (!ds->BookmarkValid(b))
        throw EDatabaseError(where + QStringLiteral(" is no longer a record of its dataset"));
    // Errors from the jump are raised again with the row's position in front, so the user can tell
    // which selected row failed.
    try {
        ds->GotoBookmark(b);
    } catch (const Exception& e) {
        throw EDatabaseError(where + QStringLiteral(": ") + e.Message());
    }
}

bool TQVXDBGridDataEngine::Eof() const {
    if (!SelectedRecords) return TQVXCustomDBDataEngine::Eof();
    return FIndex >= int(FSelected.size());
}

void TQVXDBGridDataEngine::First() {
    if (!SelectedRecords) return TQVXCustomDBDataEngine::First();
    // Calls the more distant base class and so bypasses the dataset engine's own First, because
    // here the bookmarks decide the dataset's position.
    TQVXCustomDataEngine::First();
    // The copy fixes the rows for the whole pass, whatever happens to the grid's selection
    // meanwhile.
    FSelected = FDBGrid ? FDBGrid->SelectedRows().List() : QList<TBookmark>();
    FTaken = true;
    FIndex = 0;
    if (!FSelected.isEmpty()) GotoSelected(0);
}

void TQVXDBGridDataEngine::Next() {
    if (!SelectedRecords) return TQVXCustomDBDataEngine::Next();
    TQVXCustomDataEngine::Next();
    ++FIndex;
    // With three selected rows the third call brings FIndex to 3, Eof turns true and the dataset
    // stays on the last selected row.
    if (!Eof()) GotoSelected(FIndex);
}

int TQVXDBGridDataEngine::RecordCount() const {
    if (!SelectedRecords) return TQVXCustomDBDataEngine::RecordCount();
    if (FTaken) return int(FSelected.size());
    return FDBGrid ? FDBGrid->SelectedRows().Count() : 0;
}

void RegisterGridEngines() {
    RegisterSourceEngine(csDBGrid,
                         [](const TQVXSourceRequest& r) -> std::unique_ptr<TQVXCustomDataEngine> {
                             if (r.IsWW) {
                                 auto e = std::make_unique<TQVXwwDBGridDataEngine>();
                                 e->SetDBGrid(r.Grid);
                                 return e;
                             }
                             if (r.IsTMS) {
                                 auto e = std::make_unique<TQVXDBAdvStringGridDataEngine>();
                                 e->SetDBGrid(r.Grid);
                                 return e;
                             }
                             // The flags are tested first, then the real TDBGrid class; what is
                             // left must pass PropIsDBGrid again, which admits grids with
                             // published columns. A null or unrecognised grid gets no engine.
                             if (auto* g = qobject_cast<TDBGrid*>(r.Grid)) {
                                 auto e = std::make_unique<TQVXDBGridDataEngine>();
                                 e->SetDBGrid(g);
                                 return e;
                             }
                             bool ww = false, tms = false;
                             if (!PropIsDBGrid(r.Grid, ww, tms)) return nullptr;
                             auto e = std::make_unique<TQVXDBAdvStringGridDataEngine>();
                             e->SetPublishedGrid(r.Grid);
                             return e;
                         });
}

namespace {

// The comma expression gives the void call a value, so registration happens while this variable is
// initialised.
const bool kRegistered = (RegisterGridEngines(), true);

} // namespace

} // namespace QVX

// kRegistered is private to this unit, so this exported function gives the linker a name to ask
// for; pulling it in brings the initialiser along.
extern "C" const bool* QVXGridEnginesAnchor() {
    return &QVX::kRegistered;
}
