#include <QVExport/writers/QVXToolDefaults.h>

#include <QVExport/core/QVXProperties.h>
#include <QVExport/writers/xls/QVX2XLS.h>

#include <QFileInfo>

namespace QVX {

namespace {

struct TToolSetting {
    const char* Name;
    const char* Value; // as --set takes it
};

// Every format: UTF-8 without mark, a header row, ISO 8601 dates and times,
// a point as decimal separator, no thousands separator.
constexpr TToolSetting kCommon[] = {
    {"CharacterSet", "csUTF8"},
    {"ByteOrderMark", "false"},
    {"AddTitle", "true"},
    {"DataFormats.UseRegionalSettings", "false"},
    {"DataFormats.DateOrder", "doYMD"},
    {"DataFormats.DateSeparator", "-"},
    {"DataFormats.TimeSeparator", ":"},
    {"DataFormats.FourDigitYear", "true"},
    {"DataFormats.LeadingZerosInDate", "true"},
    {"DataFormats.DecimalSeparator", "."},
    {"DataFormats.ThousandSeparator", ""},
    {"DataFormats.CurrencyString", ""},
    {"DataFormats.CustomDateTimeFormat", ""},
    {"DataFormats.ReplaceDateFormats", "true"},
};

// RFC 4180: comma, texts quoted (and every value that holds a comma, quote
// or line break), CRLF; binary values as Base64.
constexpr TToolSetting kCsv[] = {
    {"Separator", ","},
    {"TextQualifier", "\""},
    {"RecordSeparator", "\\r\\n"},
    {"BLOBEncoding", "beEncode64"},
};

// Tab-separated values, quoted as in CSV where a value needs it.
constexpr TToolSetting kTsv[] = {
    {"Separator", "\\t"},
    {"TextQualifier", "\""},
    {"RecordSeparator", "\\r\\n"},
    {"BLOBEncoding", "beEncode64"},
};

// A script that runs as written in sqlite3 and psql: its table created, text
// in standard quotes, one balanced transaction. Binary values as PostgreSQL
// takes them (SQLite keeps their hexadecimal text; sdSQLite keeps the bytes
// there but does not run in psql).
constexpr TToolSetting kSql[] = {
    {"SQLDialect", "sdPostgreSQL"}, {"SQLQuote", "'"},         {"AddCreateTable", "true"},
    {"BeginTerm", "BEGIN;"},        {"CommitTerm", "COMMIT;"},
};

constexpr TToolSetting kJson[] = {
    {"ISODateTimes", "true"},
};

constexpr TToolSetting kLdif[] = {
    {"ISODateTimes", "true"},
};

// XML: dates and date-times in the XML Schema form.
constexpr TToolSetting kXml[] = {
    {"XMLDateTimes", "true"},
};

// DBF: binary values as Base64 texts (raw bytes break the readers' text
// decoding); UTF-8 tables carry the UTF-8 language driver.
constexpr TToolSetting kDbf[] = {
    {"BLOBEncoding", "beEncode64"},
};

// Documents: the table fitted to the page of the locale's paper, columns
// sized to their texts, long texts wrapped.
constexpr TToolSetting kDocument[] = {
    {"AutoFitColumns", "true"},
};

struct TFormatSettings {
    TTableTypeExport Format;
    const char* Extension; // nullptr: any extension
    const TToolSetting* Settings;
    size_t Count;
};

template <size_t N>
constexpr TFormatSettings Entry(TTableTypeExport t, const char* ext, const TToolSetting (&s)[N]) {
    return {t, ext, s, N};
}

const TFormatSettings kFormats[] = {
    Entry(teText, "tsv", kTsv),
    Entry(teText, "tab", kTsv),
    Entry(teText, "txt", kTsv),
    Entry(teText, nullptr, kCsv),
    Entry(teSQL, nullptr, kSql),
    Entry(teJSON, nullptr, kJson),
    Entry(teLDIF, nullptr, kLdif),
    Entry(teRTF, nullptr, kDocument),
    Entry(teWord2007, nullptr, kDocument),
    Entry(tePDF, nullptr, kDocument),
    Entry(teDBase, nullptr, kDbf),
    Entry(teXML, nullptr, kXml),
};

void Apply(TQVExportBaseComponent& W, const TToolSetting* s, size_t n) {
    for (size_t i = 0; i < n; ++i)
        SetPublishedProperty(W, QString::fromLatin1(s[i].Name), QString::fromUtf8(s[i].Value));
}

} // namespace

void ApplyToolDefaults(TQVExportBaseComponent& Writer, const QString& OutputFileName,
                       const QString& SourceName) {
    Apply(Writer, kCommon, std::size(kCommon));
    const QString ext = QFileInfo(OutputFileName).suffix().toLower();
    for (const auto& f : kFormats) {
        if (f.Format != Writer.TableType()) continue;
        if (f.Extension && ext != QLatin1StringView(f.Extension)) continue;
        Apply(Writer, f.Settings, f.Count);
        break;
    }
    if (!SourceName.isEmpty()) ApplyToolNames(Writer, SourceName);
    // JSON writes NULL values as null instead of leaving their keys out.
    if (Writer.TableType() == teJSON) Writer.Options |= soExportBlankValues;
    // XLS in its first generation of Unicode texts and long texts whole.
    if (auto* xls = dynamic_cast<TQVExportToXLS*>(&Writer)) xls->Version = exvExcel8;
    // Workbooks take rows beyond a full sheet on the next sheets.
    if (Writer.metaObject()->indexOfProperty("ContinueOnNewSheet") >= 0)
        Writer.setProperty("ContinueOnNewSheet", true);
}

void ApplyToolNames(TQVExportBaseComponent& Writer, const QString& SourceName) {
    Writer.TableName = SourceName;
    // The workbook writers name their sheet after KeyGenerator.
    if (Writer.TableType() == teExcel2007 || Writer.TableType() == teExcelXML)
        Writer.KeyGenerator = SourceName;
    if (auto* xls = dynamic_cast<TQVExportToXLS*>(&Writer)) xls->SheetName = SourceName;
}

} // namespace QVX
