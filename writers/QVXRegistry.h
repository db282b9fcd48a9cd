// Export components by output format, over the format table
// (core/QVXFormats.h).
#pragma once

#include <QVExport/core/ExportDS.h>
#include <QVExport/core/QVXFormats.h>

namespace QVX {

// A new export component writing format t, or none when no writer of t is
// registered or this machine cannot write t now. The caller (or Owner, as
// the Qt parent) owns it.
TQVExportBaseComponent* CreateExportComponent(TTableTypeExport t, QObject* Owner = nullptr);
std::unique_ptr<TQVExportBaseComponent> MakeExportComponent(TTableTypeExport t,
                                                            QObject* Owner = nullptr);
// Whether a writer of t is registered and available.
bool CanWriteFormat(TTableTypeExport t);
// The format a file extension names (csv, tsv, xlsx, ...; any case, with or
// without its dot).
bool FormatOfExtension(QStringView Extension, TTableTypeExport& Format);
// A format by value name, with or without "te" (Text, teXLS, excel2007), in
// any case, or by extension.
bool FormatOfName(QStringView Name, TTableTypeExport& Format);
// The name shown to users: the entry's display name, else language string
// 29 + ordinal.
QString FormatDisplayName(TTableTypeExport t);

} // namespace QVX
