// Command line of qvexport.
#pragma once

#include <QVExport/core/QVXProperties.h>
#include <QVExport/platform/DB.h>

#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

namespace QVX {

class TUsageError : public Exception {
    using Exception::Exception;
};

struct TCliOptions {
    bool Help = false, ListFormats = false, Quiet = false, NoRowSync = false;
    // No profile of today's defaults: the components' own defaults.
    bool Classic = false;
    bool NoHeader = false;
    // Delimited text: texts that start like a formula get a leading apostrophe.
    bool FormulaGuard = false;
    // A value that does not fit its column's declared type fails the run.
    bool StrictTypes = false;
    QString Db, Table, Query, Csv, Format, Output, Spec, SaveSpec;
    // Into a table of another database instead of a file.
    QString ToDb, TargetTable;
    // Every table of --db (or those --tables-like matches), one file each.
    bool AllTables = false;
    QString OutputDir, TablesLike;
    QString ListProperties; // a format or an extension
    QString Encoding, Delimiter;
    int XlsVersion = -1; // a TQVExportXLSVersion; -1: the writer's default
    std::vector<std::pair<QString, QString>> Sets;
};

TCliOptions ParseArguments(const QStringList& args);
// An XLS generation: 2, 3, 4, 5, 7, 8 (the Excel version whose file it is)
// or a value name such as exvExcel8.
int ParseXlsVersion(const QString& text);
// A format by value name, with or without "te", case-insensitive.
TTableTypeExport ParseFormat(const QString& name);
// The format of a file by its extension (csv, txt, tsv: text; xlsx ...).
TTableTypeExport FormatFromExtension(const QString& file);
// A character set by the names people use (utf-8, utf-16, windows-1252,
// cp437, ebcdic) or by value name (csUTF8).
TCharacterSet ParseEncoding(const QString& name);
// A dataset over a UTF-8 CSV file (first line: column names; "-" standard
// input, copied to a temporary file), read record by record as it is walked:
// memory does not grow with the file. Column types are integers, floats or
// dates when every value of the column is one. A record with more fields
// than the header names, invalid UTF-8 and an unterminated quoted field
// raise Exception naming the line; missing trailing fields are empty.
std::unique_ptr<TDataSet> LoadCsv(const QString& file);

} // namespace QVX
