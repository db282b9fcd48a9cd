/*
 * Exports the tables of a database one after the other, each into its own file in one folder.
 * Execute takes the names from FillTableNames, lets a handler change them, and for each table sets
 * up a fresh writer with the pump's settings and an engine from CreateDataEngine.
 * TQVXDataPumpFromSQL supplies names and engines over the connection in FDb, which Connect opens
 * when it is needed. TQVXDataPumpFromAccess supplies names only.
 */
#include <QVExport/targets/QVX2Pump.h>

#include <QVExport/platform/SqlDataSet.h>
#include <QVExport/sources/QVXEngDB.h>
#include <QVExport/targets/QVX2OLE.h>
#include <QVExport/targets/QVXTargetSql.h>
#include <QVExport/writers/QVXRegistry.h>

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

namespace QVX {

TQVXCustomDataPump::TQVXCustomDataPump(QObject* AOwner) : TQVXCustomBaseComponent(AOwner) {}

// Replaces characters file names cannot hold, then makes the result unique among the names in
// Used. After a table a/b has become a_b, a table A/B becomes A_B_2, because names are compared in
// lower case for file systems that ignore case.
QString TQVXCustomDataPump::SafeFileName(const QString& TableName, QStringList& Used) {
    static const QString bad = QStringLiteral("/\\:*?\"<>|");
    QString r;
    r.reserve(TableName.size() + 1);
    for (QChar c : TableName)
        r += (bad.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7F) ? QChar(u'_') : c;
    r = r.trimmed();
    if (r.isEmpty()) r = QStringLiteral("_");
    // ".", ".." and hidden files; a leading "-" reads as an option.
    if (r.startsWith(u'.') || r.startsWith(u'-')) r.prepend(u'_');
    // File names are limited to 255 bytes; room for a number and extension.
    while (r.toUtf8().size() > 200) r.chop(1);
    QString name = r;
    // Numbered names are checked as well: if a_2 is already taken, the next a becomes a_3.
    for (int n = 2; Used.contains(name.toLower()); ++n) name = r + u'_' + QString::number(n);
    Used << name.toLower();
    return name;
}

bool TQVXCustomDataPump::MatchesMask(const QString& Name) const {
    const QString mask = TableMask.trimmed();
    // Read as a pattern, *.* would ask for a dot in the name, so it is handled apart.
    if (mask.isEmpty() || mask == u"*" || mask == u"*.*") return true;
    // "*" and "?" match any characters, "/" included.
    QString pattern;
    // Other characters are escaped and stand for themselves. The mask ord* becomes ord.* and,
    // being anchored, matches Orders but not old_orders.
    for (QChar c : mask)
        pattern += c == u'*'   ? QStringLiteral(".*")
                   : c == u'?' ? QStringLiteral(".")
                               : QRegularExpression::escape(QString(c));
    const QRegularExpression whole(QRegularExpression::anchoredPattern(pattern),
                                   QRegularExpression::CaseInsensitiveOption |
                                       QRegularExpression::DotMatchesEverythingOption);
    return whole.match(Name).hasMatch();
}

void TQVXCustomDataPump::Execute() {
    FWritten.clear();
    if (OnBeforeExecute) OnBeforeExecute(this);
    QStringList names;
    FillTableNames(names);
    // Names the handler adds are not checked against TableMask again.
    if (OnGetTableNames) OnGetTableNames(this, names);
    // Made absolute so that it can be compared with the folder of each file below.
    const QString dir = QDir(Directory.isEmpty() ? QStringLiteral(".") : Directory).absolutePath();
    if (!QDir().mkpath(dir))
        throw EQVXInvalidFileNameException(
            QStringLiteral("Cannot create the folder \"%1\".").arg(dir));
    QStringList used;
    for (const QString& table : names) {
        // A skipped table takes no file name, but OnTableChanged still runs for it and can end the
        // pump.
        bool Skip = false;
        if (OnTableChanging) OnTableChanging(this, table, Skip);
        if (!Skip) {
            std::unique_ptr<TQVExportBaseComponent> w(CreateExportComponent(TableType()));
            if (!w)
                throw Exception(QStringLiteral("This build cannot write the format %1.")
                                    .arg(TableTypeName(TableType())));
            w->Separator = Separator;
            w->TextQualifier = TextQualifier;
            w->RecordSeparator = RecordSeparator;
            w->Fixed = Fixed;
            w->AnimatedStatus = AnimatedStatus;
            w->KeyGenerator = KeyGenerator;
            // Belongs to this pass of the loop and is freed at its end; the writer is only pointed
            // at it.
            std::unique_ptr<TQVXCustomDataEngine> engine(CreateDataEngine(table));
            w->ColumnSource = csDataEngine;
            w->SetDataEngine(engine.get());
            w->BlankIfZero = BlankIfZero;
            w->AddTitle = AddTitle;
            w->SelectedRecord = SelectedRecord;
            w->CharacterSet = CharacterSet;
            w->ByteOrderMark = ByteOrderMark;
            w->OnGetCellParams = OnGetCellParams;
            const QString file =
                dir + u'/' + SafeFileName(table, used) +
                (FileExtension.isEmpty() ? TQVExportBaseComponent::GetDefExt(TableType())
                                         : FileExtension);
            // The name is built so; this holds whatever the table is called.
            if (QFileInfo(file).absolutePath() != dir)
                throw EQVXInvalidFileNameException(
                    QStringLiteral("The file of table \"%1\" would leave the folder.").arg(table));
            w->SetFileName(file);
            // The name already has its extension.
            w->AddDefaultExtension = false;
            w->TableName = table;
            w->Options = Options;
            w->ExportStyle.Assign(ExportStyle);
            // Runs after the pump's settings have been copied, so what the handler sets on the
            // writer wins.
            if (OnBeforeTableExport) OnBeforeTableExport(this, table, *w);
            w->Execute();
            // The error leaves Execute at once: later tables are not exported and OnAfterExecute
            // does not run. Files finished before stay in FWritten.
            if (w->ExportResult() == erFailed)
                throw Exception(QStringLiteral("The export of table \"%1\" failed.").arg(table));
            FWritten << w->FileName();
            Statistic.TotalCount += w->ExportedRecordCount();
            // Leaves the loop without OnTableChanged for this table, though OnAfterExecute still
            // runs. The file of the cancelled export is already listed in FWritten.
            if (w->ExportResult() == erCanceled) {
                Statistic.Result = erCanceled;
                break;
            }
        }
        bool Abort = false;
        if (OnTableChanged) OnTableChanged(this, table, Abort);
        if (Abort) break;
    }
    if (OnAfterExecute) OnAfterExecute(this);
}

// ---- Qt SQL ---------------------------------------------------------------

namespace {
// Qt keeps connections by name for the whole process, so each pump needs a number of its own;
// atomic because pumps may live in different threads.
QAtomicInt gPumpConnections;
}

TQVXDataPumpFromSQL::~TQVXDataPumpFromSQL() {
    // A connection handed in by SetDatabase has no name here and is left to the application. For
    // the pump's own, FDb must let go first, as Qt warns about removing a connection still in use.
    if (!FOwnConnection.isEmpty()) {
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FOwnConnection);
    }
}

void TQVXDataPumpFromSQL::Connect() {
    // An open connection is used as it is, whether from SetDatabase or an earlier call, so both
    // overrides can call this freely.
    if (FDb.isValid() && FDb.isOpen()) return;
    if (DatabaseName.isEmpty())
        throw EQVXInvalidPropertyException(
            GetLanguageString(0).replace(QStringLiteral("%s"), QStringLiteral("DatabaseName")));
    if (FOwnConnection.isEmpty())
        FOwnConnection = QStringLiteral("qvx-pump-%1").arg(gPumpConnections.fetchAndAddRelaxed(1));
    // A closed connection may still be registered under this name; it is released and removed
    // before the name is used again.
    FDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(FOwnConnection);
    FDb = OpenConnection(ParseConnectionSpec(DatabaseName), FOwnConnection, false);
}

void TQVXDataPumpFromSQL::FillTableNames(QStringList& Names) {
    Names.clear();
    Connect();
    QStringList all = FDb.tables(QSql::Tables);
    if (SystemItems) all << FDb.tables(QSql::SystemTables);
    for (const QString& t : all)
        if (MatchesMask(t)) Names << t;
}

TQVXCustomDataEngine* TQVXDataPumpFromSQL::CreateDataEngine(const QString& TableName) {
    Connect();
    // Held by the unique_ptr until the dataset is open, so an error on the way frees the engine
    // and its dataset. Afterwards the caller owns it.
    auto engine = std::make_unique<TQVXDatasetDataEngine>();
    auto* ds = new TSQLDataSet(FDb, engine.get()); // freed with the engine
    ds->SetTableName(TableName);
    ds->Open();
    engine->SetDataset(ds);
    return engine.release();
}

void TQVXDataPumpFromAccess::FillTableNames(QStringList& Names) {
    GetAccessTableNames(Names, DatabaseName);
    QStringList kept;
    for (const QString& t : Names)
        if (MatchesMask(t)) kept << t;
    Names = kept;
}

} // namespace QVX
