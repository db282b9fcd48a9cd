/*
 * Refuses to run the legacy desktop database target and builds the bit set of available export
 * formats, where ordinal 3 contributes the value 8.
 */
#include <QVExport/targets/QVX2BDE.h>

namespace QVX {

TQVExportToBDE::TQVExportToBDE(QObject* AOwner) : TQVExportBaseComponent(AOwner) {
    AddDefaultExtension = false;
}

void TQVExportToBDE::Prepare() {
    throw Exception(QStringLiteral("QVExport compiled with disabled BDE_SUPPORT directive"));
}

TExportFormatTypes GetAvailableExportFormats() {
    TExportFormatTypes set = 0;
    for (int t = 0; t < TableTypeCount; ++t)
        if (t != teParadox) set |= TExportFormatTypes(1) << t;
    return set;
}

} // namespace QVX
