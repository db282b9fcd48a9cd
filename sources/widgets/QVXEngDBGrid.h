// Engine over the data-aware grid, and the registration of the grid engines
// with the export components.
#pragma once

#include <QVExport/platform/widgets/DBGrids.h>
#include <QVExport/sources/QVXEngDB.h>

#include <QPointer>

namespace QVX {

// Rows of the grid's dataset (or only its selected rows); columns from the
// grid's columns.
class TQVXDBGridDataEngine : public TQVXCustomDBDataEngine {
    Q_OBJECT
    Q_PROPERTY(QObject* DBGrid READ DBGridObject WRITE SetDBGridObject)
public:
    using TQVXCustomDBDataEngine::TQVXCustomDBDataEngine;

    TDBGrid* DBGrid() const { return FDBGrid; }
    void SetDBGrid(TDBGrid* v) { FDBGrid = v; }
    QObject* DBGridObject() const;
    void SetDBGridObject(QObject* v);

    TDataSet* GetDataset() const override;
    bool SelectedRecordIsSupported() const override { return true; }
    void SavePosition() override;
    void FillColumns(TQVXColumns* Columns, TQVXColumnBands* Bands, bool RightToLeft) override;
    bool Eof() const override;
    void First() override;
    void Next() override;
    int RecordCount() const override;

private:
    // Moves the dataset to the selected row at Index; raises EDatabaseError
    // naming the row when its bookmark is stale or of another dataset.
    void GotoSelected(int Index);
    QPointer<TDBGrid> FDBGrid;
    QList<TBookmark> FSelected; // the grid's list at the start of the pass
    bool FTaken = false;
    int FIndex = 0;
};

// Installs the engine factory used by export components for grid sources:
// TDBGrid widgets get TQVXDBGridDataEngine, InfoPower-style grids
// TQVXwwDBGridDataEngine, TMS-style grids and other grids with published
// columns TQVXDBAdvStringGridDataEngine. Runs when the program starts (the
// build keeps this unit in every program that links the widgets library);
// calling it again restores this factory.
void RegisterGridEngines();

} // namespace QVX
