// Today's defaults for people who run exports: what the everyday reader of
// each format expects. The command line applies them before a specification
// file and its --set options; the components keep their own defaults, which
// stored specification files and callers rely on.
#pragma once

#include <QVExport/core/ExportDS.h>

namespace QVX {

// Sets Writer up for OutputFileName (its extension chooses between variants
// of a format, such as .csv and .tsv): UTF-8 without byte-order mark, a
// header row, ISO 8601 dates, and each format's own choices. SourceName (a
// table name) names the table of SQL scripts and the sheet of spreadsheets.
void ApplyToolDefaults(TQVExportBaseComponent& Writer, const QString& OutputFileName,
                       const QString& SourceName = {});

// The table and sheet names of today's defaults: TableName, and the sheet of
// XLS, XLSX and Excel XML files, become SourceName.
void ApplyToolNames(TQVExportBaseComponent& Writer, const QString& SourceName);

} // namespace QVX
