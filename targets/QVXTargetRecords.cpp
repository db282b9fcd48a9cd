#include <QVExport/targets/QVXTargetRecords.h>

namespace QVX {

bool StoresTypedValues(const TQVExportBaseComponent& Target) {
    return !Target.OnGetCellParams && !Target.BlankIfZero && !Target.Has(soFieldMask) &&
           (Target.CharacterSet == csUTF8 || Target.CharacterSet == csUnicode);
}

TTargetRecord StartTargetRecord(TQVExportBaseComponent& Target, int& N, int Count) {
    if (Target.AnimatedStatus) Target.UpdateProgressDlg(Target.TitleStatus, N);
    bool Accept = true;
    if (Target.OnBeforeRecord) Target.OnBeforeRecord(&Target, Accept);
    if (!Accept) return TTargetRecord::Skip;
    if (Target.OnProgress) {
        bool Abort = false;
        Target.OnProgress(&Target, N, Count, Abort);
        if (Abort) {
            Target.SetProgressCanceled(true);
            return TTargetRecord::Stop;
        }
    }
    ++N;
    ++Target.Statistic.TotalCount;
    return TTargetRecord::Export;
}

void EndTargetRecord(TQVExportBaseComponent& Target) {
    bool Abort = false;
    if (Target.OnAfterRecord) Target.OnAfterRecord(&Target, Abort);
    if (Abort) Target.SetProgressCanceled(true);
}

} // namespace QVX
