// qvexport: exports a database table, a query or a CSV file to any format
// this build can write.
#include <QVExport/cli/CliOptions.h>

#include <QVExport/core/ExportDS.h>
#include <QVExport/core/QVXLang.h>
#include <QVExport/front/QVXMonitor.h>
#include <QVExport/platform/Hooks.h>
#include <QVExport/platform/MemDataSet.h>
#include <QVExport/platform/SqlDataSet.h>
#include <QVExport/targets/QVX2ADO.h>
#include <QVExport/targets/QVX2Pump.h>
#include <QVExport/targets/QVXTargetFormats.h>
#ifdef QVX_CLI_WIZARD
#include <QVExport/ui/QVXWizardCli.h>
#endif
#ifdef QVX_WITH_OFFICE
#include <QVExport/office/QVXOfficeFormats.h>
#endif
#include <QVExport/writers/QVX2Cell.h>
#include <QVExport/writers/QVXRegistry.h>
#include <QVExport/writers/QVXToolDefaults.h>
#include <QVExport/writers/xls/QVX2XLS.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaEnum>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace QVX;

namespace {

enum ExitCode { exitCompleted = 0, exitFailed = 1, exitUsage = 2, exitCanceled = 3 };

volatile std::sig_atomic_t gInterrupted = 0;
void OnSignal(int) {
    gInterrupted = 1;
}

void PrintErr(const QString& s) {
    std::fputs(s.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

const char* kUsage =
    "Usage:\n"
    "  qvexport (--db FILE_OR_URL (--table NAME | --query SQL) | --csv FILE)\n"
    "           --output FILE [--format NAME] [options]\n"
    "  qvexport (--db FILE_OR_URL (--table NAME | --query SQL) | --csv FILE)\n"
    "           --to-db FILE_OR_URL [--target-table NAME] [options]\n"
    "  qvexport --db FILE_OR_URL --all-tables --output-dir DIR --format NAME\n"
    "           [--tables-like MASK] [options]\n"
    "  qvexport --wizard (--db FILE_OR_URL (--table NAME | --query SQL) | --csv FILE)\n"
    "           [--save-spec FILE]   (the export wizard; a display is needed)\n"
    "  qvexport --list-formats\n"
    "  qvexport --list-properties FORMAT\n"
    "\n"
    "  qvexport --db shop.db --table orders --output orders.csv\n"
    "  qvexport --db shop.db --query 'SELECT * FROM orders' --output - | head\n"
    "\n"
    "Sources:\n"
    "  --db FILE_OR_URL   a SQLite database file, or a connection URL:\n"
    "                     postgresql://user@host:port/database (password from the\n"
    "                     URL or the usual PG* variables; ?host=/dir for a unix\n"
    "                     socket folder), odbc:CONNECTION-STRING\n"
    "  --table NAME       export a whole table\n"
    "  --query SQL        export the rows of a query\n"
    "  --csv FILE         a UTF-8 CSV file whose first line names the columns\n"
    "                     (\"-\" reads standard input)\n"
    "\n"
    "Output:\n"
    "  --output FILE      the file to write, named exactly so; \"-\" writes to\n"
    "                     standard output (CSV unless --format says otherwise)\n"
    "  --format NAME      a format name with or without its \"te\" prefix, any case\n"
    "                     (Text, XLS, teExcel2007 ...); by default the output file's\n"
    "                     extension chooses: csv, tsv, txt, htm(l), xml, sql, json,\n"
    "                     ldif, rtf, xls, xlsx, docx, pdf, slk, dif, wk1, wq1, dbf, sav\n"
    "\n"
    "Into a database:\n"
    "  --to-db FILE_OR_URL  copy the rows into a table of another database (a\n"
    "                     SQLite file, created when missing; a postgresql:// URL;\n"
    "                     odbc:CONNECTION-STRING); an existing table is appended\n"
    "                     to, its columns found by name; a missing one is created\n"
    "  --target-table NAME  the table to fill (default: the --table name, or\n"
    "                     \"query\")\n"
    "\n"
    "Every table:\n"
    "  --all-tables       export each table of --db into a file of its own\n"
    "  --output-dir DIR   the folder of those files (named after the tables,\n"
    "                     made safe: no file leaves the folder)\n"
    "  --tables-like MASK only tables whose names match (* and ?, any case)\n"
    "\n"
    "Settings (later ones win):\n"
    "  Files are written with today's defaults: UTF-8 without byte-order mark, a\n"
    "  header row of the column names, ISO 8601 dates, CSV as RFC 4180 (.tsv and\n"
    "  .txt tab-separated), XLS in the Excel 97 generation, SQL that runs in\n"
    "  sqlite3 and psql; --list-properties shows them beside the components' own.\n"
    "  --classic          the components' own defaults instead\n"
    "  --spec FILE        load a specification file\n"
    "  --encoding NAME    utf-8, utf-16, windows-1252, cp437 or ebcdic\n"
    "  --delimiter C      the separator of delimited text (\"tab\" or \\t for a tab)\n"
    "  --no-header        no row of column names (the AddTitle property)\n"
    "  --formula-guard    delimited text: a text starting with = + - @, a tab or a\n"
    "                     carriage return gets a leading apostrophe, so that\n"
    "                     spreadsheets show it as text instead of running it as a\n"
    "                     formula (the FormulaGuard property)\n"
    "  --strict-types     fail on a value that does not fit its column's declared\n"
    "                     type (a text in a DATETIME column of SQLite); without it\n"
    "                     such values are written as the text they hold, with a\n"
    "                     warning\n"
    "  --set P=V          set a published property of the writer: enumerations by\n"
    "                     value name, sets as comma lists, booleans, numbers, strings\n"
    "                     with C escapes (\\t \\n \\r \\\\ \\xHH \\uHHHH); settings\n"
    "                     objects with a dot: DataFormats.DecimalSeparator=,\n"
    "  --xls-version V    the XLS file generation: 2, 3, 4 (one sheet, Windows-1252\n"
    "                     texts), 5, 7, 8 (Unicode texts; the default) or 9\n"
    "  --save-spec FILE   save the settings as a specification file\n"
    "\n"
    "Other:\n"
    "  --quiet            no progress bar and no completion message\n"
    "  --no-row-sync      do not force written rows to disk every 1025 rows\n"
    "  --list-formats     list every format: ordinal, name, extension, display name,\n"
    "                     and whether this build writes it\n"
    "  --list-properties FORMAT\n"
    "                     every property --set takes for a format (a name or an\n"
    "                     extension): type, value with today's defaults, value in\n"
    "                     the component, allowed values\n"
    "  --help             this text\n"
    "\n"
    "Exit status: 0 completed, 1 failed, 2 usage error, 3 cancelled.\n";

// One line per format: ordinal, value name, extension, display name, and
// "yes" (written with --output; "yes (through LibreOffice)" for the office
// automation formats), "database" (written with --to-db) or "no",
// with what it needs when this machine cannot write it: "no (needs ...)".
int ListFormats() {
    const QMetaEnum e = QMetaEnum::fromType<TTableTypeExport>();
    for (int i = 0; i < e.keyCount(); ++i) {
        const auto t = TTableTypeExport(e.value(i));
        const auto entry = FindFormat(t);
        const bool database = t == teADO || t == teAccess;
        const bool office = t == teExcel || t == teWord || t == teOpenOffice;
        QString state = !CanWriteFormat(t) ? QStringLiteral("no")
                        : database         ? QStringLiteral("database")
                        : office           ? QStringLiteral("yes (through LibreOffice)")
                                           : QStringLiteral("yes");
        if (state == u"no" && entry && !entry->Requires.isEmpty())
            state += QStringLiteral(" (%1)").arg(entry->Requires);
        const QString line =
            QStringLiteral("%1\t%2\t%3\t%4\t%5")
                .arg(int(t))
                .arg(QString::fromLatin1(e.key(i)), TQVExportBaseComponent::GetDefExt(t),
                     FormatDisplayName(t), state);
        std::puts(line.toUtf8().constData());
    }
    return exitCompleted;
}

// Opens the connection named by --db.
QSqlDatabase OpenDatabase(const QString& spec) {
    const QString name = QStringLiteral("qvexport");
    QSqlDatabase db;
    const QUrl url(spec);
    const QString scheme = url.scheme().toLower();
    if (scheme == u"postgresql" || scheme == u"postgres") {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        // A unix socket folder is given as ?host=/path (as libpq takes it).
        const QString socketDir = QUrlQuery(url).queryItemValue(QStringLiteral("host"));
        db.setHostName(socketDir.isEmpty() ? url.host() : socketDir);
        if (url.port() > 0) db.setPort(url.port());
        db.setDatabaseName(url.path().mid(1));
        db.setUserName(url.userName());
        db.setPassword(url.password());
    } else if (spec.startsWith(QLatin1String("odbc:"), Qt::CaseInsensitive)) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        db.setDatabaseName(spec.mid(5));
    } else {
        if (!QFileInfo::exists(spec))
            throw Exception(QStringLiteral("Database file \"%1\" does not exist.").arg(spec));
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(spec);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    }
    if (!db.isValid())
        throw Exception(QStringLiteral("No database driver for \"%1\".").arg(scheme));
    if (!db.open())
        // The error text of the driver; the URL (with its password) is not shown.
        throw Exception(QStringLiteral("Cannot open the database: ") + db.lastError().text());
    return db;
}

// Draws a progress bar on standard error.
class TProgressBar {
public:
    explicit TProgressBar(bool enabled) : FEnabled(enabled) { FTimer.start(); }
    void Update(int cur, int max) {
        if (!FEnabled || FTimer.elapsed() < FNext) return;
        FNext = FTimer.elapsed() + 100;
        if (FTimer.elapsed() < 500) return; // short runs draw nothing
        const int width = 40;
        const int filled = max > 0 ? int(qint64(cur) * width / max) : 0;
        std::fprintf(stderr, "\r[%s%s] %d/%d", QByteArray(filled, '#').constData(),
                     QByteArray(width - std::min(filled, width), ' ').constData(), cur, max);
        FDrawn = true;
    }
    void Finish() {
        if (FDrawn) std::fputs("\r\033[K", stderr);
    }

private:
    bool FEnabled;
    bool FDrawn = false;
    qint64 FNext = 0;
    QElapsedTimer FTimer;
};

// The writer for a format; the profile of today's defaults applied unless
// Classic, for a file named OutputName.
std::unique_ptr<TQVExportBaseComponent> NewWriter(TTableTypeExport format, bool Classic,
                                                  const QString& OutputName,
                                                  const QString& SourceName = {}) {
    std::unique_ptr<TQVExportBaseComponent> writer(CreateExportComponent(format));
    if (!writer)
        throw Exception(
            QStringLiteral("This build cannot write the format %1.").arg(TableTypeName(format)));
    if (!Classic) ApplyToolDefaults(*writer, OutputName, SourceName);
    return writer;
}

// --list-properties: every property --set takes, its value in the profile and
// in the component, and the names an enumeration or set takes.
int ListProperties(const QString& name) {
    // An extension (tsv) chooses the variant of its format.
    const TTableTypeExport format = ParseFormat(name);
    QString file = QStringLiteral("export.") + name.trimmed().toLower();
    try {
        FormatFromExtension(file);
    } catch (const TUsageError&) {
        file = QStringLiteral("export") + TQVExportBaseComponent::GetDefExt(format).toLower();
    }
    auto tool = NewWriter(format, false, file);
    auto classic = NewWriter(format, true, file);
    const auto props = PublishedProperties(*classic);
    struct Line {
        QString Cells[5];
    };
    std::vector<Line> lines{
        {{QStringLiteral("PROPERTY"), QStringLiteral("TYPE"), QStringLiteral("PROFILE"),
          QStringLiteral("COMPONENT"), QStringLiteral("VALUES")}}};
    for (const auto& p : props) {
        // What the command line sets itself.
        if (p.Name == u"TableType" || p.Name == u"FileName" || p.Name == u"ColumnSource" ||
            p.Name.startsWith(u"Statistic."))
            continue;
        lines.push_back({{p.Name, p.Type, PublishedPropertyText(*tool, p.Name),
                          PublishedPropertyText(*classic, p.Name),
                          p.Values.join(p.Type == u"set" ? u',' : u'|')}});
    }
    int width[4] = {};
    for (const auto& l : lines)
        for (int c = 0; c < 4; ++c) width[c] = std::max(width[c], int(l.Cells[c].size()));
    for (const auto& l : lines) {
        QString out;
        for (int c = 0; c < 4; ++c)
            out += l.Cells[c].leftJustified(std::min(width[c], 40)) + QStringLiteral("  ");
        out += l.Cells[4];
        std::puts(out.trimmed().toUtf8().constData());
    }
    return exitCompleted;
}

// Copies a finished file to an output that is not a regular file (standard
// output, a pipe, a device).
void CopyToOutput(const QString& from, const QString& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot read \"%1\": %2").arg(from, in.errorString()));
    QFile out;
    const bool ok = to == u"-" ? out.open(stdout, QIODevice::WriteOnly)
                               : (out.setFileName(to), out.open(QIODevice::WriteOnly));
    if (!ok) throw Exception(QStringLiteral("Cannot write \"%1\": %2").arg(to, out.errorString()));
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        if (out.write(chunk) != chunk.size())
            throw Exception(QStringLiteral("Cannot write \"%1\": %2").arg(to, out.errorString()));
    }
    if (!out.flush())
        throw Exception(QStringLiteral("Cannot write \"%1\": %2").arg(to, out.errorString()));
}

// Standard output, a pipe or a device: written through a temporary file.
bool IsStreamOutput(const QString& output) {
    if (output == u"-") return true;
    const QFileInfo fi(output);
    return fi.exists() && !QFileInfo(fi.canonicalFilePath()).isFile() && !fi.isDir();
}

// --spec, --encoding, --delimiter, --no-header, --formula-guard, --set, and
// no message boxes or progress window.
void ApplySettings(const TCliOptions& o, TQVExportBaseComponent& writer) {
    if (!o.Spec.isEmpty()) {
        if (!QFileInfo::exists(o.Spec))
            throw Exception(
                QStringLiteral("Specification file \"%1\" does not exist.").arg(o.Spec));
        writer.LoadSpecification(o.Spec);
    }
    if (!o.Encoding.isEmpty()) writer.CharacterSet = ParseEncoding(o.Encoding);
    if (!o.Delimiter.isEmpty()) {
        const QString d = o.Delimiter.compare(u"tab", Qt::CaseInsensitive) == 0
                              ? QStringLiteral("\t")
                              : UnescapeC(o.Delimiter);
        SetPublishedProperty(writer, QStringLiteral("Separator"), d == u"\t" ? u"\\t"_qs : d);
    }
    if (o.NoHeader) writer.AddTitle = false;
    if (o.FormulaGuard) {
        if (writer.metaObject()->indexOfProperty("FormulaGuard") < 0)
            throw TUsageError(QStringLiteral("--formula-guard goes with delimited text."));
        SetPublishedProperty(writer, QStringLiteral("FormulaGuard"), QStringLiteral("true"));
    }
    for (const auto& [name, value] : o.Sets) SetPublishedProperty(writer, name, value);
    writer.Options &= ~TQVOptions(soShowMessage);
    writer.AnimatedStatus = false;
}

std::unique_ptr<TDataSet> OpenSource(const TCliOptions& o) {
    if (!o.Csv.isEmpty()) return LoadCsv(o.Csv);
    QSqlDatabase db = OpenDatabase(o.Db);
    auto sql = std::make_unique<TSQLDataSet>(db);
    if (!o.Table.isEmpty()) {
        // A table is read front to back once: a small page cache does (256 KB
        // instead of 2 MB); a query may sort or join and keeps the default.
        if (db.driverName() == u"QSQLITE")
            QSqlQuery(db).exec(QStringLiteral("PRAGMA cache_size = -256"));
        sql->SetTableName(o.Table);
    } else {
        sql->SetSQL(o.Query);
    }
    sql->Open();
    return sql;
}

void WarnOddValues(const TDataSet& dataset) {
    if (const TOddValues& odd = dataset.OddValues(); odd.Count > 0)
        PrintErr(QStringLiteral("qvexport: warning: %1 values did not fit their columns' types "
                                "and were written as they are; the first in record %2, column "
                                "\"%3\" (%4): '%5'. --strict-types fails instead.")
                     .arg(odd.Count)
                     .arg(odd.RecNo)
                     .arg(odd.FieldName, odd.DeclaredType, odd.Text));
}

// --to-db: the rows into a table of another database.
int RunToDatabase(const TCliOptions& o) {
    std::unique_ptr<TDataSet> dataset = OpenSource(o);
    TQVExportToADO writer;
    const QString table = !o.TargetTable.isEmpty() ? o.TargetTable
                          : !o.Table.isEmpty()     ? o.Table
                          : !o.Csv.isEmpty()       ? (o.Csv == u"-" ? QStringLiteral("stdin")
                                                                    : QFileInfo(o.Csv).completeBaseName())
                                                   : QStringLiteral("query");
    writer.ColumnSource = csDataSet;
    writer.SetDataSet(dataset.get());
    // Column names as the source has them, not display captions.
    if (!o.Classic) writer.Options |= soUseFieldNameAsCaption;
    ApplySettings(o, writer);
    writer.TableName = table;
    writer.SetFileName(o.ToDb);
    // One transaction: a run that fails leaves the table as it was.
    writer.CommitEvery = 0;
    dataset->StrictFieldTypes = o.StrictTypes;
    if (!o.SaveSpec.isEmpty())
        writer.SaveSpecification(QFileInfo(o.SaveSpec).completeBaseName(), o.SaveSpec, false);
    TProgressBar bar(!o.Quiet && ::isatty(STDERR_FILENO));
    int records = 0;
    writer.OnProgress = [&](QObject*, int cur, int max, bool& Abort) {
        bar.Update(cur, max);
        if (gInterrupted) Abort = true;
    };
    writer.OnAfterRecord = [&](QObject*, bool&) { ++records; };
    try {
        writer.Execute();
    } catch (...) {
        bar.Finish();
        throw;
    }
    bar.Finish();
    WarnOddValues(*dataset);
    switch (writer.ExportResult()) {
    case erCompleted:
        if (!o.Quiet)
            PrintErr(QStringLiteral("%1 records written to table %2")
                         .arg(writer.ExportedRecordCount())
                         .arg(writer.TargetTable()));
        return exitCompleted;
    case erCanceled:
        PrintErr(DefaultLanguageString(16));
        return exitCanceled;
    default:
        return exitFailed;
    }
}

// --all-tables: one file per table into --output-dir.
int RunAllTables(const TCliOptions& o) {
    const TTableTypeExport format = ParseFormat(o.Format);
    TTableTypeExport byExt;
    const QString ext = FormatOfExtension(o.Format.trimmed(), byExt) && byExt == format
                            ? u'.' + o.Format.trimmed().toLower()
                            : TQVExportBaseComponent::GetDefExt(format).toLower();
    TQVXDataPumpFromSQL pump;
    pump.DatabaseName = o.Db;
    pump.Directory = o.OutputDir;
    pump.SetTableType(format);
    pump.FileExtension = ext;
    if (!o.TablesLike.isEmpty()) pump.TableMask = o.TablesLike;
    pump.AnimatedStatus = false;
    pump.Options &= ~TQVOptions(soShowMessage);
    TProgressBar bar(!o.Quiet && ::isatty(STDERR_FILENO));
    pump.OnBeforeTableExport = [&](QObject*, const QString& table, TQVExportBaseComponent& w) {
        if (!o.Classic) ApplyToolDefaults(w, QStringLiteral("export") + ext, table);
        ApplySettings(o, w);
        if (TDataSet* ds = w.DataEngine() ? w.DataEngine()->GetDataset() : nullptr)
            ds->StrictFieldTypes = o.StrictTypes;
        w.OnProgress = [&](QObject*, int cur, int max, bool& Abort) {
            bar.Update(cur, max);
            if (gInterrupted) Abort = true;
        };
    };
    pump.OnTableChanged = [&](QObject*, const QString&, bool& Abort) {
        if (gInterrupted) Abort = true;
    };
    try {
        pump.Execute();
    } catch (...) {
        bar.Finish();
        throw;
    }
    bar.Finish();
    if (pump.Statistic.Result == erCanceled || gInterrupted) {
        PrintErr(DefaultLanguageString(16));
        return exitCanceled;
    }
    if (!o.Quiet)
        for (const QString& f : pump.WrittenFiles()) PrintErr(QStringLiteral("written: ") + f);
    return exitCompleted;
}

int Run(const TCliOptions& o) {
    if (o.ListFormats) return ListFormats();
    if (o.AllTables) return RunAllTables(o);
    if (!o.ToDb.isEmpty()) return RunToDatabase(o);
    if (!o.ListProperties.isEmpty()) return ListProperties(o.ListProperties);
    if (o.NoRowSync) TQVExportToCellFile_SyncOnRowBatches = false;

    const TTableTypeExport format = !o.Format.isEmpty() ? ParseFormat(o.Format)
                                    : o.Output == u"-"  ? teText
                                                        : FormatFromExtension(o.Output);
    const bool clipboardText = format == teClipboard && (o.Output.isEmpty() || o.Output == u"-");
    const bool streamOutput = !clipboardText && IsStreamOutput(o.Output);
    // The profile chooses variants by the extension; standard output is CSV.
    QString profileName = o.Output;
    if (streamOutput || clipboardText) {
        // Standard output: the variant --format names (tsv), else CSV.
        const QString f = o.Format.trimmed().toLower();
        profileName = QStringLiteral("stdout.") +
                      (f == u"tsv" || f == u"tab" || f == u"txt" ? f : QStringLiteral("csv"));
    }
    const QString tableName =
        !o.Csv.isEmpty()
            ? (o.Csv == u"-" ? QStringLiteral("stdin") : QFileInfo(o.Csv).completeBaseName())
        : !o.Table.isEmpty() ? o.Table
        : streamOutput       ? QStringLiteral("query")
                             : QFileInfo(o.Output).completeBaseName();
    std::unique_ptr<TQVExportBaseComponent> writer =
        NewWriter(format, o.Classic, profileName, tableName);
    if (o.XlsVersion >= 0) {
        auto* xls = dynamic_cast<TQVExportToXLS*>(writer.get());
        if (!xls) throw TUsageError(QStringLiteral("--xls-version goes with the XLS format."));
        xls->Version = TQVExportXLSVersion(o.XlsVersion);
    }

    std::unique_ptr<TDataSet> dataset = OpenSource(o);
    writer->TableName = tableName;
    writer->ColumnSource = csDataSet;
    writer->SetDataSet(dataset.get());

    if (!o.Spec.isEmpty()) {
        if (!QFileInfo::exists(o.Spec))
            throw Exception(
                QStringLiteral("Specification file \"%1\" does not exist.").arg(o.Spec));
        writer->LoadSpecification(o.Spec);
    }
    if (!o.Encoding.isEmpty()) writer->CharacterSet = ParseEncoding(o.Encoding);
    if (!o.Delimiter.isEmpty()) {
        const QString d = o.Delimiter.compare(u"tab", Qt::CaseInsensitive) == 0
                              ? QStringLiteral("\t")
                              : UnescapeC(o.Delimiter);
        SetPublishedProperty(*writer, QStringLiteral("Separator"), d == u"\t" ? u"\\t"_qs : d);
    }
    if (o.NoHeader) writer->AddTitle = false;
    if (o.FormulaGuard) {
        if (writer->metaObject()->indexOfProperty("FormulaGuard") < 0)
            throw TUsageError(QStringLiteral("--formula-guard goes with delimited text."));
        SetPublishedProperty(*writer, QStringLiteral("FormulaGuard"), QStringLiteral("true"));
    }
    dataset->StrictFieldTypes = o.StrictTypes;
    for (const auto& [name, value] : o.Sets) SetPublishedProperty(*writer, name, value);
    // No message boxes or progress window in a terminal, whatever a
    // specification file says.
    writer->Options &= ~TQVOptions(soShowMessage);
    writer->AnimatedStatus = false;

    // An explicit path is written as it is named.
    std::unique_ptr<QTemporaryDir> temp;
    QString target;
    if (streamOutput) {
        temp = std::make_unique<QTemporaryDir>();
        if (!temp->isValid())
            throw Exception(QStringLiteral("Cannot create a temporary folder: ") +
                            temp->errorString());
        target = temp->filePath(QStringLiteral("export") +
                                TQVExportBaseComponent::GetDefExt(format).toLower());
    } else if (!clipboardText) {
        target = QFileInfo(o.Output).absoluteFilePath();
        writer->AddDefaultExtension = false;
        // The writer creates a missing folder; a mistyped path shows here.
        const QString folder = QFileInfo(target).absolutePath();
        if (!QFileInfo::exists(folder))
            PrintErr(QStringLiteral("qvexport: creating the folder \"%1\"").arg(folder));
    }
    if (!target.isEmpty()) writer->SetFileName(target);
    if (!o.SaveSpec.isEmpty())
        writer->SaveSpecification(QFileInfo(o.SaveSpec).completeBaseName(), o.SaveSpec, false);

    TProgressBar bar(!o.Quiet && ::isatty(STDERR_FILENO));
    int records = 0;
    writer->OnProgress = [&](QObject*, int cur, int max, bool& Abort) {
        bar.Update(cur, max);
        if (gInterrupted) Abort = true;
    };
    writer->OnAfterRecord = [&](QObject*, bool&) { ++records; };
    // Every format runs through the monitor, which makes the format's writer
    // from the settings prepared here.
    TQVExportMonitor monitor;
    monitor.Assign(*writer);
    monitor.OnCreateWriter = [&](TQVExportMonitor& M, TQVExportBaseComponent& W) {
        AssignWriterSettings(*writer, W);
        W.SetFileName(M.FileName());
        W.OnProgress = writer->OnProgress;
        W.OnAfterRecord = writer->OnAfterRecord;
    };
    try {
        struct TTakeBack {
            TQVExportBaseComponent& To;
            TQVExportMonitor& From;
            ~TTakeBack() { To.Statistic.Assign(From.Statistic); }
        } back{*writer, monitor};
        monitor.Execute(false);
    } catch (...) {
        bar.Finish();
        throw;
    }
    bar.Finish();
    if (const TOddValues& odd = dataset->OddValues(); odd.Count > 0)
        PrintErr(QStringLiteral("qvexport: warning: %1 values did not fit their columns' types "
                                "and were written as they are; the first in record %2, column "
                                "\"%3\" (%4): '%5'. --strict-types fails instead.")
                     .arg(odd.Count)
                     .arg(odd.RecNo)
                     .arg(odd.FieldName, odd.DeclaredType, odd.Text));
    if (clipboardText) {
        const QByteArray text = GetClipboardText().toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    }
    if (writer->Statistic.TruncatedValues > 0)
        PrintErr(QStringLiteral("qvexport: warning: %1 values were written cut or replaced: "
                                "the %2 format cannot hold them whole.")
                     .arg(writer->Statistic.TruncatedValues)
                     .arg(TableTypeName(format).mid(2)));
    if (writer->Statistic.ReplacedValues > 0)
        PrintErr(QStringLiteral("qvexport: warning: %1 values hold characters the output's code "
                                "page cannot hold: they were written with '?'.")
                     .arg(writer->Statistic.ReplacedValues));
    switch (writer->ExportResult()) {
    case erCompleted:
        if (streamOutput) CopyToOutput(writer->FileName(), o.Output);
        if (!o.Quiet && !clipboardText && o.Output != u"-")
            PrintErr(QStringLiteral("%1 records written to %2")
                         .arg(records)
                         .arg(streamOutput ? o.Output : writer->FileName()));
        return exitCompleted;
    case erCanceled:
        PrintErr(DefaultLanguageString(16));
        return exitCanceled;
    default:
        return exitFailed;
    }
}

} // namespace

int main(int argc, char** argv) {
#ifndef QVX_CLI_WIZARD
    // The wizard runs in qvexport-wizard beside this program, which links
    // the widgets; everything else runs here without them.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--wizard") == 0) {
            char self[4096];
            const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
            std::string wizard = n > 0 ? std::string(self, size_t(n)) : std::string(argv[0]);
            wizard = wizard.substr(0, wizard.find_last_of('/') + 1) + "qvexport-wizard";
            argv[0] = wizard.data();
            ::execv(wizard.c_str(), argv);
            std::fprintf(stderr, "qvexport: cannot start the wizard \"%s\": %s\n", wizard.c_str(),
                         std::strerror(errno));
            return exitFailed;
        }
#else
    // The wizard needs a display; it is asked for before any application
    // exists, and everything else runs without one.
    if (WizardRequested(argc, argv)) {
        RegisterTargetFormats();
#ifdef QVX_WITH_OFFICE
        RegisterOfficeWriters();
#endif
        return RunWizardFromCommandLine(argc, argv, [](const TQVXWizardSource& s) {
            TCliOptions o;
            o.Db = s.Db;
            o.Table = s.Table;
            o.Query = s.Query;
            o.Csv = s.Csv;
            return OpenSource(o);
        });
    }
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qvexport"));
    RegisterTargetFormats();
#ifdef QVX_WITH_OFFICE
    RegisterOfficeWriters();
#endif
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    TCliOptions o;
    try {
        o = ParseArguments(QCoreApplication::arguments());
    } catch (const TUsageError& e) {
        PrintErr(QStringLiteral("qvexport: ") + e.Message());
        PrintErr(QStringLiteral("Try 'qvexport --help'."));
        return exitUsage;
    }
    if (o.Help) {
        std::fputs(kUsage, stdout);
        return exitCompleted;
    }
    try {
        return Run(o);
    } catch (const TUsageError& e) {
        PrintErr(QStringLiteral("qvexport: ") + e.Message());
        return exitUsage;
    } catch (const Exception& e) {
        PrintErr(QStringLiteral("qvexport: ") + e.Message());
        return exitFailed;
    } catch (const std::exception& e) {
        PrintErr(QStringLiteral("qvexport: ") + QString::fromLocal8Bit(e.what()));
        return exitFailed;
    }
}
