// Engines over datasets and the data-aware grid.
#pragma once

#include <QVExport/core/QVXEngine.h>

#include <QPointer>

#include <memory>
#include <vector>

namespace QVX {

class TQVXCustomDBDataEngine : public TQVXCustomDataEngine {
    Q_OBJECT
public:
    using TQVXCustomDataEngine::TQVXCustomDataEngine;
    TDataSet* Dataset() const { return GetDataset(); }

    void EnableControls() override;
    void DisableControls() override;
    void SavePosition() override;
    void RestorePosition() override;
    void FillColumns(TQVXColumns* Columns, TQVXColumnBands* Bands, bool RightToLeft) override;
    bool Eof() const override;
    void First() override;
    void Next() override;
    QVariant GetFieldValue(TQVXColumn* Column) override;
    int RecordCount() const override;
    bool RequiredByColumn(TQVXColumn* Column) const override;
    bool ReadOnlyByColumn(TQVXColumn* Column) const override;
    // Fields of types a value can fail to fit (numbers, Booleans, dates) are
    // answered as their record-typed stand-ins (TDataSet::RecordTypedField):
    // a value the column's type cannot read is written as what it holds and
    // counted in the dataset's OddValues.
    TField* FindFieldByColumn(TQVXColumn* Column) const override;
    // Asks the database of a query dataset for the longest texts of field
    // columns and walks the records only for what it cannot count (and for
    // selected records); columns without a field (constants, system
    // variables) measure 0.
    std::vector<TQVXTextExtent> MeasureTexts(const std::vector<TQVXColumn*>& Columns) override;

    // Fills one column from a field (also used by grid engines).
    static void FillColumnFromField(TQVXColumn* c, TField* f);

protected:
    TBookmark FBookmark;
    bool FHasBookmark = false;
    mutable int FRecordCount = 0; // the dataset's count, asked once
};

class TQVXDatasetDataEngine : public TQVXCustomDBDataEngine {
    Q_OBJECT
public:
    using TQVXCustomDBDataEngine::TQVXCustomDBDataEngine;
    TDataSet* GetDataset() const override { return FDataset; }
    // A new dataset starts its count of odd values again.
    void SetDataset(TDataSet* v);

    bool SelectedRecordIsSupported() const override { return true; }
    void First() override;
    void Next() override;
    bool Eof() const override;
    int RecordCount() const override;

private:
    QPointer<TDataSet> FDataset;
    bool FProcessed = false;
};

} // namespace QVX
