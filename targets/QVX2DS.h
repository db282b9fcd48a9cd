// The dataset target: copies the exported rows into another dataset.
#pragma once

#include <QVExport/core/ExportDS.h>

#include <QPointer>

namespace QVX {

enum TQVExportMode { emAppend, emCopy };

using TErrorEvent = std::function<void(QObject* Sender, const Exception& Error, bool& Abort)>;

// Appends one record to Destination per accepted source record and sets
// its fields by Mappings: "DestinationField=SourceFieldName" per line (with
// no mapping, every destination field takes the source column of its own
// name). A value that cannot be stored, or a record the destination does
// not post, goes to OnErrorEvent; without a handler, or when it sets Abort,
// the record is cancelled and the run fails with the error. Errors counted
// in Statistic.TotalErrors.
class TQVExportToDataset : public TQVExportBaseComponent {
    Q_OBJECT
    Q_PROPERTY(QStringList Mappings MEMBER Mappings)
    Q_PROPERTY(QVX::TQVExportToDataset::TMode Mode READ ModeValue WRITE SetModeValue)
public:
    enum TMode { emAppend = QVX::emAppend, emCopy = QVX::emCopy };
    Q_ENUM(TMode)
    explicit TQVExportToDataset(QObject* AOwner = nullptr);

    TDataSet* Destination() const { return FDestination; }
    void SetDestination(TDataSet* v) { FDestination = v; }
    QStringList Mappings;
    TQVExportMode Mode = QVX::emAppend;
    TErrorEvent OnErrorEvent;

    void Prepare() override;
    QString Extension() const override { return {}; }

private:
    TMode ModeValue() const { return TMode(Mode); }
    void SetModeValue(TMode v) { Mode = TQVExportMode(v); }
    void EmptyDestination();
    QPointer<TDataSet> FDestination;
};

} // namespace QVX
