// The record loop the database and dataset targets share.
#pragma once

#include <QVExport/core/ExportDS.h>

namespace QVX {

// Whether a target stores the source values as they are typed: no handler
// and no mask makes texts of them, and the character set holds every text.
bool StoresTypedValues(const TQVExportBaseComponent& Target);

// What becomes of one source record of a target's run.
enum class TTargetRecord {
    Export, // stored; N and Statistic.TotalCount counted it
    Skip,   // OnBeforeRecord left it out
    Stop,   // OnProgress aborted: the run is canceled, the loop ends here
};

// The opening of one source record: the progress window, OnBeforeRecord,
// then OnProgress with N (the records stored so far) of Count.
TTargetRecord StartTargetRecord(TQVExportBaseComponent& Target, int& N, int Count);

// After the source moved past a record: OnAfterRecord, which may cancel the
// run.
void EndTargetRecord(TQVExportBaseComponent& Target);

} // namespace QVX
