// Export components by output format.
#pragma once

#include "core/ExportDS.h"

namespace QVX {

// A new export component writing format t, or none when this build has no
// writer for it.
TQVExportBaseComponent* CreateExportComponent(TTableTypeExport t, QObject* Owner = nullptr);
bool CanWriteFormat(TTableTypeExport t);
// The format a file extension names (csv, tsv, xlsx, ...; any case, with or
// without its dot).
bool FormatOfExtension(QStringView Extension, TTableTypeExport& Format);
// A format by value name, with or without "te" (Text, teXLS, excel2007), in
// any case, or by extension.
bool FormatOfName(QStringView Name, TTableTypeExport& Format);

} // namespace QVX
