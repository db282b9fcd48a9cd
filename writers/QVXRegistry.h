// Export components by output format.
#pragma once

#include "core/ExportDS.h"

namespace QVX {

// A new export component writing format t, or none when this build has no
// writer for it.
TQVExportBaseComponent* CreateExportComponent(TTableTypeExport t, QObject* Owner = nullptr);
bool CanWriteFormat(TTableTypeExport t);

} // namespace QVX
