/*
 * Exports a data set or a data engine to a file or device and reports the outcome as a bool plus
 * an error text. A setSource() call replaces the source, and setFormat() or the file's extension
 * picks the writer, which writerFor() creates and keeps for later runs. Both write() overloads end
 * in run(), which connects source and writer, executes the export and turns exceptions into error
 * texts. The writer holds plain pointers to the source, so it has to let go of them before the
 * source is deleted.
 */
#include <QVExport/front/QVXExporter.h>

#include <QVExport/platform/SqlDataSet.h>
#include <QVExport/sources/QVXEngStrings.h>
#include <QVExport/writers/QVXRegistry.h>
#include <QVExport/writers/QVXToolDefaults.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QMetaEnum>
#include <QTemporaryDir>

namespace QVX {

namespace {

// Cuts off the two-character prefix, so that teJSON reads as JSON in messages and in format().
QString FormatName(TTableTypeExport t) {
    return TableTypeName(t).mid(2);
}

// Maps the type a variant holds to a column type. Whatever isn't listed, an empty variant
// included, counts as text.
TCellType CellTypeOfValue(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool:
        return ctBoolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return ctInteger;
    case QMetaType::Float:
    case QMetaType::Double:
        return ctDouble;
    case QMetaType::QDate:
        return ctDate;
    case QMetaType::QTime:
        return ctTime;
    case QMetaType::QDateTime:
        return ctDateTime;
    case QMetaType::QByteArray:
        return ctBLOB;
    default:
        return ctString;
    }
}

// Rows from a function, one call per row.
class TRowFunctionEngine : public TQVXCustomDataEngine {
public:
    // A negative row count becomes 0. The index maps each name to its position, and a name given
    // twice maps to its last position.
    TRowFunctionEngine(QStringList Names, int Rows, Exporter::RowFunction Fill)
        : FNames(std::move(Names)), FRows(qMax(0, Rows)), FFill(std::move(Fill)) {
        for (int i = 0; i < FNames.size(); ++i) FIndex.insert(FNames[i], i);
    }

    // Asks the row function for row 0 before the export starts, because the columns need their
    // types first. A column for which that row has no value, or a source without rows, gets
    // ctString.
    void FillColumns(TQVXColumns* Columns, TQVXColumnBands* Bands, bool RightToLeft) override {
        TQVXCustomDataEngine::FillColumns(Columns, Bands, RightToLeft);
        if (!Columns) return;
        // Column types from the values of the first row.
        QVariantList first;
        if (FRows > 0) {
            Load(0);
            first = FValues;
        }
        const int n = int(FNames.size());
        for (int k = 0; k < n; ++k) {
            // Right to left only reverses the order in which columns are added: of three names, 2,
            // 1 and 0. The values still match, as they are looked up by field name.
            const int i = RightToLeft ? n - 1 - k : k;
            TQVXColumn* c = Columns->Add();
            c->FieldName = FNames[i];
            c->Title.Caption = FNames[i];
            c->DataType = i < first.size() ? CellTypeOfValue(first[i]) : ctString;
            c->Width = 12;
            c->Visible = true;
        }
    }
    bool Eof() const override { return FRow >= FRows; }
    void First() override {
        TQVXCustomDataEngine::First();
        FRow = 0;
    }
    void Next() override {
        TQVXCustomDataEngine::Next();
        ++FRow;
    }
    int RecordCount() const override { return FRows; }
    // Finds the value by the column's field name, so columns may be reordered or left out. An
    // unknown name, a position past the end of a short row and a null value all give VarNull().
    QVariant GetFieldValue(TQVXColumn* Column) override {
        if (!Column || FRow >= FRows) return VarNull();
        const auto it = FIndex.constFind(Column->FieldName);
        if (it == FIndex.constEnd()) return VarNull();
        Load(FRow);
        const QVariant& v = it.value() < FValues.size() ? FValues[it.value()] : QVariant();
        return v.isNull() ? VarNull() : v;
    }

private:
    // Keeps the last row, so the row function runs once for a row however many columns read it.
    // The function counts rows from 0 and the error message from 1.
    void Load(int Row) {
        if (Row == FLoaded) return;
        FValues.clear();
        // Reset before the call, so that a row function that fails or throws leaves no half-filled
        // row marked as loaded.
        FLoaded = -1;
        if (!FFill(Row, FValues))
            throw Exception(
                QStringLiteral("The row function stopped the export at row %1.").arg(Row + 1));
        FLoaded = Row;
    }

    QStringList FNames;
    QHash<QString, int> FIndex;
    int FRows;
    Exporter::RowFunction FFill;
    int FRow = 0;
    int FLoaded = -1;
    QVariantList FValues;
};

// Gives Column1, Column2 and Column3 for 3, and an empty list for 0 or less.
QStringList NumberedNames(int n) {
    QStringList names;
    for (int i = 1; i <= n; ++i) names << QStringLiteral("Column%1").arg(i);
    return names;
}

} // namespace

Exporter::Exporter(QObject* parent) : QObject(parent) {}

Exporter::~Exporter() {
    // The writer lets go of the sources before they go.
    FWriter.reset();
}

// Detaches the writer before the owned engine and data set are deleted, as it would otherwise keep
// dangling pointers. The writer and the chosen format stay. FDataSet and FEngine don't own
// anything: they point to the owned objects or to the caller's.
void Exporter::clearSource() {
    if (FWriter) {
        FWriter->SetDataSet(nullptr);
        FWriter->SetDataEngine(nullptr);
    }
    FDataSet = nullptr;
    FEngine = nullptr;
    FOwnEngine.reset();
    FOwnDataSet.reset();
    FSelectedOnly = false;
    FModelSource = false;
    FSourceName.clear();
}

// Takes over an engine and marks it as a model source, which makes run() set SelectedRecord and,
// for some formats, use the captions as names. Callers with another kind of engine clear
// FModelSource afterwards.
void Exporter::setEngineSource(std::unique_ptr<TQVXCustomDataEngine> engine, bool selectedOnly) {
    clearSource();
    FOwnEngine = std::move(engine);
    FEngine = FOwnEngine.get();
    FSelectedOnly = selectedOnly;
    FModelSource = true;
}

// A null model leaves the exporter without a source, and the next write() fails with "No source is
// set."
void Exporter::setSource(QSqlQueryModel* model) {
    clearSource();
    if (!model) return;
    FOwnDataSet = std::make_unique<TSQLDataSet>(model);
    FDataSet = FOwnDataSet.get();
}

void Exporter::setSource(const QSqlQuery& query) {
    clearSource();
    FOwnDataSet = std::make_unique<TSQLDataSet>(query);
    FDataSet = FOwnDataSet.get();
}

void Exporter::setSource(QSqlQuery&& query) {
    clearSource();
    FOwnDataSet = std::make_unique<TSQLDataSet>(std::move(query));
    FDataSet = FOwnDataSet.get();
}

// The table isn't opened here but in run(), so an error in opening it is reported by write(). The
// table's name also becomes the default name in the output.
void Exporter::setSource(const QSqlDatabase& database, const QString& table) {
    clearSource();
    auto ds = std::make_unique<TSQLDataSet>(database);
    ds->SetTableName(table);
    FOwnDataSet = std::move(ds);
    FDataSet = FOwnDataSet.get();
    FSourceName = table;
}

// The data set stays the caller's and has to live until the source is replaced or the exporter is
// gone.
void Exporter::setSource(TDataSet* dataSet) {
    clearSource();
    FDataSet = dataSet;
    if (dataSet && !dataSet->TableName().isEmpty()) FSourceName = dataSet->TableName();
}

void Exporter::setSource(const QStringList& lines, const QString& columnName) {
    auto e = std::make_unique<TQVXStringsDataEngine>();
    e->SetStrings(lines);
    e->SetName(columnName);
    setEngineSource(std::move(e), false);
    // Has to follow setEngineSource(), which sets the flag to true.
    FModelSource = false;
}

void Exporter::setSource(const QStringList& columnNames, int rowCount, RowFunction rows) {
    setEngineSource(std::make_unique<TRowFunctionEngine>(columnNames, rowCount, std::move(rows)),
                    false);
    FModelSource = false;
}

void Exporter::setSource(int columnCount, int rowCount, RowFunction rows) {
    setSource(NumberedNames(columnCount), rowCount, std::move(rows));
}

// The engine stays the caller's. FModelSource remains false, so run() doesn't touch the
// SelectedRecord set on the writer.
void Exporter::setSource(TQVXCustomDataEngine* engine) {
    clearSource();
    FEngine = engine;
}

// An empty name goes back to choosing the format by extension. An unknown or unwritable format
// fails before anything is changed, so the former choice stays.
bool Exporter::setFormat(const QString& name) {
    if (name.trimmed().isEmpty()) {
        FHasFormat = false;
        return true;
    }
    TTableTypeExport t;
    if (!FormatOfName(name, t))
        return fail(QStringLiteral("There is no format named \"%1\".").arg(name));
    if (!CanWriteFormat(t))
        return fail(QStringLiteral("This build cannot write the format %1.").arg(FormatName(t)));
    // An extension (tsv) chooses the variant of the profile.
    QString n = name.trimmed().toLower();
    if (n.startsWith(u'.')) n.remove(0, 1);
    TTableTypeExport byExt;
    // The profile is a made-up file name that only passes on an extension: ".tsv" loses its dot
    // and gives "export.tsv". A name that is no extension gets the default extension of its
    // format.
    const QString profile =
        FormatOfExtension(n, byExt)
            ? QStringLiteral("export.") + n
            : QStringLiteral("export") + TQVExportBaseComponent::GetDefExt(t).toLower();
    // Set before writerFor(), which reads FHasFormat to decide whether the present writer can
    // stay.
    FHasFormat = true;
    FFormat = t;
    if (!writerFor(t, profile)) return false;
    FError.clear();
    return true;
}

QString Exporter::format() const {
    return FHasFormat ? FormatName(FFormat) : QString();
}

void Exporter::setClassicDefaults(bool classic) {
    if (classic == FClassic) return;
    FClassic = classic;
    // The writer starts again from the other defaults.
    FWriter.reset();
    // With a chosen format the new writer is made at once; otherwise the next write() makes it.
    // Settings made on the former writer are gone either way.
    if (FHasFormat) writerFor(FFormat, FProfileName);
}

// Only sets a flag, which the progress handler in run() passes on to the writer. run() clears it
// at the start, so a call before write() has no effect.
void Exporter::cancel() {
    FCancel = true;
}

bool Exporter::fail(const QString& message) {
    FError = message;
    return false;
}

// The writer of format; a new one, set up for fileName, unless the present
// one writes that format and was made with the same defaults.
TQVExportBaseComponent* Exporter::writerFor(TTableTypeExport format, const QString& fileName) {
    // Without a chosen format the extension has to match too, since the defaults depend on it:
    // a.csv and then b.CSV share a writer, a.csv and then b.tsv don't. With a chosen format the
    // extension doesn't count.
    if (FWriter && FWriter->TableType() == format &&
        (FHasFormat || QFileInfo(FProfileName)
                               .suffix()
                               .compare(QFileInfo(fileName).suffix(), Qt::CaseInsensitive) == 0))
        return FWriter.get();
    std::unique_ptr<TQVExportBaseComponent> w(CreateExportComponent(format));
    if (!w) {
        fail(QStringLiteral("This build cannot write the format %1.").arg(FormatName(format)));
        return nullptr;
    }
    if (!FClassic) ApplyToolDefaults(*w, fileName);
    // Replaced only now, so a format that can't be created leaves the former writer in place.
    FWriter = std::move(w);
    FProfileName = fileName;
    // The new writer hasn't been given a name by run() yet.
    FAppliedName.clear();
    return FWriter.get();
}

// Error, cancel flag and row count are cleared first, so they tell about the latest call only. A
// format found by extension holds for this call and isn't stored as the chosen one.
bool Exporter::write(const QString& fileName) {
    FError.clear();
    FCanceled = false;
    FRows = 0;
    if (fileName.trimmed().isEmpty()) return fail(QStringLiteral("No file name is given."));
    TTableTypeExport format = FFormat;
    if (!FHasFormat && !FormatOfExtension(QFileInfo(fileName).suffix(), format))
        return fail(QStringLiteral("Cannot tell the format from the extension of \"%1\"; "
                                   "call setFormat().")
                        .arg(fileName));
    if (!writerFor(format, fileName)) return false;
    return run(QFileInfo(fileName).absoluteFilePath());
}

// The writer works on a file name, so the export goes to a temporary file that is then copied to
// the device. Nothing reaches the device when the export itself fails. The temporary folder is
// removed on return.
bool Exporter::write(QIODevice* device) {
    FError.clear();
    FCanceled = false;
    FRows = 0;
    if (!device) return fail(QStringLiteral("No device is given."));
    if (!device->isOpen() || !device->isWritable())
        return fail(QStringLiteral("The device is not open for writing."));
    TTableTypeExport format = FFormat;
    QString ext;
    if (!FHasFormat) {
        // Only a QFile has a name to take the extension from; other devices need setFormat().
        const auto* file = qobject_cast<QFile*>(device);
        ext = file ? QFileInfo(file->fileName()).suffix() : QString();
        if (!FormatOfExtension(ext, format))
            return fail(QStringLiteral("Call setFormat() to write into a device."));
    }
    QTemporaryDir temp;
    if (!temp.isValid())
        return fail(QStringLiteral("Cannot create a temporary folder: ") + temp.errorString());
    const QString name =
        temp.filePath(QStringLiteral("export") +
                      (ext.isEmpty() ? TQVExportBaseComponent::GetDefExt(format).toLower()
                                     : QStringLiteral(".") + ext));
    // With a chosen format the profile name is passed again, so a writer made here gets the same
    // defaults as one made by setFormat().
    if (!writerFor(format, FHasFormat ? FProfileName : name)) return false;
    if (!run(name)) return false;
    QFile in(name);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot read \"%1\": %2").arg(name, in.errorString()));
    while (!in.atEnd()) {
        // Copies in blocks of 65536 bytes, so a large export isn't held in memory as a whole. A
        // block written only in part counts as a failure.
        const QByteArray chunk = in.read(1 << 16);
        if (device->write(chunk) != chunk.size())
            return fail(QStringLiteral("Cannot write to the device: ") + device->errorString());
    }
    return true;
}

bool Exporter::run(const QString& fileName) {
    TQVExportBaseComponent* w = FWriter.get();
    if (!FDataSet && !FEngine) return fail(QStringLiteral("No source is set."));
    // Errors come back from write(): no message boxes, progress window or
    // wait cursor, whatever a specification file or the caller set.
    w->Options &= ~TQVOptions(soShowMessage);
    w->Options &= ~TQVOptions(soWaitCursor);
    w->AnimatedStatus = false;
    w->AddDefaultExtension = false;
    w->SetFileName(fileName);
    // The side not in use is set to null, so that nothing is left from a run with the other kind
    // of source.
    if (FDataSet) {
        w->ColumnSource = csDataSet;
        w->SetDataSet(FDataSet);
        w->SetDataEngine(nullptr);
    } else {
        w->ColumnSource = csDataEngine;
        w->SetDataEngine(FEngine);
        w->SetDataSet(nullptr);
    }
    if (FModelSource) w->SelectedRecord = FSelectedOnly;
    // A model's columns are "Field0", "Field1"... by the engines' naming;
    // writers that name values by field (JSON keys, XML elements, SQL and
    // LDIF attributes) take the model's header texts instead.
    const TQVOptions callerOptions = w->Options;
    const TTableTypeExport t = w->TableType();
    if (FModelSource && (t == teJSON || t == teXML || t == teSQL || t == teLDIF))
        w->Options |= TQVOptions(soUseFieldNameAsCaption);
    // Today's defaults name the table (SQL, sheets) after the source, or
    // after the file; a name the caller gave stays.
    if (!FClassic && (w->TableName.isEmpty() || w->TableName == FAppliedName)) {
        // For march.csv without a source name the table is called "march". When april.csv follows
        // with the same writer, TableName still equals FAppliedName and is replaced; a name set by
        // the caller differs and stays.
        const QString name =
            !FSourceName.isEmpty() ? FSourceName : QFileInfo(fileName).completeBaseName();
        ApplyToolNames(*w, name);
        FAppliedName = name;
    }

    FCancel = false;
    qint64 step = 1, last = -1;
    w->OnProgress = [&](QObject*, int cur, int max, bool& Abort) {
        if (FCancel) {
            Abort = true;
            return;
        }
        // The completion step reports the full count also after a failure.
        if (w->ExportResult() == erFailed) return;
        // About a thousand signals over a run, and the first and last.
        if (cur == 0) step = qMax<qint64>(1, max / 1000);
        if (cur == 0 || cur >= max || cur - last >= step) {
            last = cur;
            emit progress(cur, max);
        }
        // Checked again because a slot connected to progress() may just have called cancel().
        if (FCancel) Abort = true;
    };
    w->OnAfterRecord = [&](QObject*, bool&) { ++FRows; };
    bool ok = false;
    try {
        // Inside the try, so that a source that can't be opened is reported like a failed export.
        if (FDataSet && !FDataSet->Active()) FDataSet->Open();
        w->Execute();
        ok = true;
    } catch (const Exception& e) {
        FError = e.Message();
    } catch (const std::exception& e) {
        FError = QString::fromLocal8Bit(e.what());
    } catch (...) {
        FError = QStringLiteral("Unknown error");
    }
    // The handlers refer to step and last, locals of this run, while the writer outlives it.
    w->OnProgress = nullptr;
    w->OnAfterRecord = nullptr;
    w->Options = callerOptions;
    if (!ok) {
        if (FError.isEmpty()) FError = w->GetLanguageString(3);
        return false;
    }
    // Execute() can also return normally after a cancelled or failed run, so the result decides. A
    // cancelled run gives false too, with FCanceled telling it apart from an error.
    switch (w->ExportResult()) {
    case erCompleted:
        return true;
    case erCanceled:
        FCanceled = true;
        return fail(w->GetLanguageString(16));
    default:
        return fail(w->GetLanguageString(3));
    }
}

} // namespace QVX
