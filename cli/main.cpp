// qvexport: exports a database table, a query or a CSV file to any format
// this build can write.
#include "CliOptions.h"

#include "core/ExportDS.h"
#include "core/QVXLang.h"
#include "platform/Hooks.h"
#include "platform/MemDataSet.h"
#include "platform/SqlDataSet.h"
#include "writers/QVX2Cell.h"
#include "writers/QVX2XLS.h"
#include "writers/QVXRegistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaEnum>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>

#include <csignal>
#include <cstdio>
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
    "  qvexport --list-formats\n"
    "  qvexport (--db FILE_OR_URL (--table NAME | --query SQL) | --csv FILE)\n"
    "           [--format NAME] --output FILE [--spec FILE] [--set Property=Value ...]\n"
    "           [--xls-version V] [--save-spec FILE] [--quiet]\n"
    "\n"
    "Sources:\n"
    "  --db FILE_OR_URL   a SQLite database file, or a connection URL:\n"
    "                     postgresql://user@host:port/database (password from the\n"
    "                     URL or the usual PG* variables; ?host=/dir for a unix\n"
    "                     socket folder), odbc:CONNECTION-STRING\n"
    "  --table NAME       export a whole table\n"
    "  --query SQL        export the rows of a query\n"
    "  --csv FILE         a UTF-8 CSV file whose first line names the columns\n"
    "\n"
    "Output:\n"
    "  --format NAME      a format name with or without its \"te\" prefix, any case\n"
    "                     (Text, XLS, teExcel2007 ...); by default the output file's\n"
    "                     extension chooses\n"
    "  --output FILE      the file to write (\"-\" prints clipboard text to stdout)\n"
    "  --spec FILE        load a specification file before the --set options\n"
    "  --set P=V          set a published property of the writer: enumerations by\n"
    "                     value name, sets as comma lists, booleans, numbers, strings\n"
    "                     with C escapes (\\t \\n \\r \\\\ \\xHH \\uHHHH); settings\n"
    "                     objects with a dot: DataFormats.DecimalSeparator=,\n"
    "  --xls-version V    the XLS file generation: 2, 3, 4 (default; one sheet,\n"
    "                     Windows-1252 texts), 5, 7, 8 (Unicode texts) or 9\n"
    "  --save-spec FILE   save the settings as a specification file\n"
    "  --quiet            no progress bar\n"
    "  --no-row-sync      do not force written rows to disk every 1025 rows\n"
    "  --list-formats     list every format: ordinal, name, extension, display name,\n"
    "                     and whether this build writes it\n"
    "  --help             this text\n"
    "\n"
    "Exit status: 0 completed, 1 failed, 2 usage error, 3 cancelled.\n";

int ListFormats() {
    const QMetaEnum e = QMetaEnum::fromType<TTableTypeExport>();
    for (int i = 0; i < e.keyCount(); ++i) {
        const auto t = TTableTypeExport(e.value(i));
        const QString line =
            QStringLiteral("%1\t%2\t%3\t%4\t%5")
                .arg(int(t))
                .arg(QString::fromLatin1(e.key(i)), TQVExportBaseComponent::GetDefExt(t),
                     DefaultLanguageString(29 + int(t)),
                     CanWriteFormat(t) ? QStringLiteral("yes") : QStringLiteral("no"));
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

TTableTypeExport FormatFromExtension(const QString& file) {
    const QString ext = QFileInfo(file).suffix().toUpper();
    static const struct {
        const char* ext;
        TTableTypeExport t;
    } map[] = {{"CSV", teText},       {"TXT", teText},    {"TSV", teText},      {"HTM", teHTML},
               {"HTML", teHTML},      {"XLS", teXLS},     {"SLK", teSYLK},      {"DIF", teDIF},
               {"WK1", teWKS},        {"WQ1", teQuattro}, {"SQL", teSQL},       {"XML", teXML},
               {"RTF", teRTF},        {"SAV", teSPSS},    {"PDF", tePDF},       {"LDIF", teLDIF},
               {"XLSX", teExcel2007}, {"JSON", teJSON},   {"DOCX", teWord2007}, {"DBF", teDBase}};
    for (const auto& m : map)
        if (ext == QLatin1String(m.ext)) return m.t;
    throw TUsageError(
        QStringLiteral("Cannot tell the format from the extension of \"%1\"; use --format.")
            .arg(file));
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

int Run(const TCliOptions& o) {
    if (o.ListFormats) return ListFormats();
    if (o.NoRowSync) TQVExportToCellFile_SyncOnRowBatches = false;

    TTableTypeExport format =
        o.Format.isEmpty() ? FormatFromExtension(o.Output) : ParseFormat(o.Format);
    std::unique_ptr<TQVExportBaseComponent> writer(CreateExportComponent(format));
    if (!writer)
        throw Exception(
            QStringLiteral("This build cannot write the format %1.").arg(TableTypeName(format)));
    writer->Options &= ~TQVOptions(soShowMessage);
    writer->AnimatedStatus = false;
    if (o.XlsVersion >= 0) {
        auto* xls = dynamic_cast<TQVExportToXLS*>(writer.get());
        if (!xls) throw TUsageError(QStringLiteral("--xls-version goes with the XLS format."));
        xls->Version = TQVExportXLSVersion(o.XlsVersion);
    }

    std::unique_ptr<TDataSet> dataset;
    if (!o.Csv.isEmpty()) {
        dataset = LoadCsv(o.Csv);
        if (writer->TableName.isEmpty()) writer->TableName = QFileInfo(o.Csv).completeBaseName();
    } else {
        QSqlDatabase db = OpenDatabase(o.Db);
        auto sql = std::make_unique<TSQLDataSet>(db);
        if (!o.Table.isEmpty()) {
            sql->SetTableName(o.Table);
            writer->TableName = o.Table;
        } else {
            sql->SetSQL(o.Query);
            writer->TableName = QFileInfo(o.Output).completeBaseName();
        }
        sql->Open();
        dataset = std::move(sql);
    }
    writer->ColumnSource = csDataSet;
    writer->SetDataSet(dataset.get());

    if (!o.Spec.isEmpty()) {
        if (!QFileInfo::exists(o.Spec))
            throw Exception(
                QStringLiteral("Specification file \"%1\" does not exist.").arg(o.Spec));
        writer->LoadSpecification(o.Spec);
    }
    for (const auto& [name, value] : o.Sets) SetPublishedProperty(*writer, name, value);
    const bool toStdout = format == teClipboard && (o.Output.isEmpty() || o.Output == u"-");
    if (!toStdout) writer->SetFileName(QFileInfo(o.Output).absoluteFilePath());
    if (!o.SaveSpec.isEmpty())
        writer->SaveSpecification(QFileInfo(o.SaveSpec).completeBaseName(), o.SaveSpec, false);

    TProgressBar bar(!o.Quiet && ::isatty(STDERR_FILENO));
    writer->OnProgress = [&](QObject*, int cur, int max, bool& Abort) {
        bar.Update(cur, max);
        if (gInterrupted) Abort = true;
    };
    try {
        writer->Execute();
    } catch (...) {
        bar.Finish();
        throw;
    }
    bar.Finish();
    if (toStdout) {
        const QByteArray text = GetClipboardText().toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    }
    switch (writer->ExportResult()) {
    case erCompleted:
        if (!o.Quiet && !toStdout)
            PrintErr(QStringLiteral("%1 records written to %2")
                         .arg(writer->ExportedRecordCount())
                         .arg(writer->FileName()));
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
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qvexport"));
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
