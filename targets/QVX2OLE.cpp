/*
 * Copies the records of a data engine into a database table. Prepare runs the whole export: it
 * connects, opens the database, keeps or recreates the table, then sends each exported record as a
 * new row, one UpdateField per exported column and a post. TQVExportToSqlTarget carries out these
 * steps through the writer in FWriter, and TQVExportToAccess adds the driver lookup and the
 * opening of the file. The order matters: OpenDatabase makes FWriter, and TableExists sets
 * FTarget, on which dropping, creating and inserting depend.
 */
#include <QVExport/targets/QVX2OLE.h>

#include <QVExport/core/QVXLang.h>
#include <QVExport/targets/QVXTargetRecords.h>

#include <QFileInfo>
#include <QSqlRecord>

namespace QVX {

namespace {

// Language string 0 has a %s where the property name goes; a text without it comes out unchanged.
QString NotSpecified(TQVXCustomBaseComponent* c, const QString& Name) {
    return c->GetLanguageString(0).replace(QStringLiteral("%s"), Name);
}

} // namespace

TQVExportToADODOA::TQVExportToADODOA(QObject* AOwner) : TQVExportBaseComponent(AOwner) {
    AddDefaultExtension = false;
}

// Skips columns by the same IsExported test as the value loop in Prepare, so a position in this
// list is the index UpdateField gets. The list is built anew on each call: a run that creates its
// table calls this for the table and again for the insert, and a heading handler must give the
// same names both times.
std::vector<TQVXSqlTableWriter::TColumnDef> TQVExportToADODOA::ColumnDefs() {
    std::vector<TQVXSqlTableWriter::TColumnDef> defs;
    TQVXCustomDataEngine* engine = FSourceDataEngine;
    for (const auto& cp : Columns) {
        TQVXColumn* c = cp.get();
        if (!IsExported(c)) continue;
        TQVXSqlTableWriter::TColumnDef d;
        d.Name = Has(soUseFieldNameAsCaption) ? c->FieldName : c->Title.Caption;
        if (d.Name.isEmpty()) d.Name = c->FieldName;
        TField* f = c->ColumnKind == ckField && engine ? engine->FindFieldByColumn(c) : nullptr;
        // The null field tells the handler that this is a heading. Only the name it changes is
        // kept; font, alignment, color and cell type are locals that end here.
        if (OnGetCellParams) {
            TFont font = c->Title.Font;
            TAlignment al = c->Title.Alignment;
            TColor color = c->Title.Color;
            TCellType ct = ctString;
            OnGetCellParams(this, nullptr, d.Name, font, al, color, ct);
        }
        // The first source that applies decides the type: masked fields are text, then the field's
        // declared type, then the engine's type for a field column without a field, and last the
        // cell type, as for constants and system values.
        if (Has(soFieldMask))
            d.Type = ftString;
        else if (f)
            d.Type = f->DeclaredType();
        else if (engine && c->ColumnKind == ckField)
            d.Type = engine->DataTypeByColumn(c);
        else
            d.Type = CellType2FieldType(c->DataType);
        if (c->DataType == ctMEMO && IsStringType(d.Type)) d.Type = ftMemo;
        d.Size = f && IsStringType(d.Type) ? f->Size() : 0;
        if (f && (d.Type == ftBCD || d.Type == ftFMTBcd)) {
            d.Size = f->Size();
            d.Precision = f->Precision();
        }
        d.Required = engine && c->ColumnKind == ckField && engine->RequiredByColumn(c);
        defs.push_back(d);
    }
    return defs;
}

QStringList TQVExportToADODOA::ColumnNames() {
    QStringList names;
    for (const auto& d : ColumnDefs()) names << d.Name;
    return names;
}

void TQVExportToADODOA::Prepare() {
    if (TableName.isEmpty())
        throw EQVXInvalidPropertyException(NotSpecified(this, QStringLiteral("TableName")));
    TQVXCustomDataEngine* Engine = FSourceDataEngine;
    // Stands before the try, so an error here reaches the caller without AbortRecords or
    // FinilizeConnection; an override has to clean up after itself before it throws.
    InitializeConnection();
    fontUser = DefaultFont;
    try {
        QString name = FileName();
        if (OnGetFileName) OnGetFileName(this, 0, name);
        OpenDatabase(name);
        // False means either that there is no such table or that it is to be replaced; DeleteTable
        // tells the two apart by FTarget. For an Access file without soMergeData, an existing
        // Orders is dropped and created again; with it the table is kept and appended to.
        if (!TableExists(TableName)) {
            DeleteTable(TableName);
            CreateNewTable();
        }
        OpenRecordset();

        if (Has(soDisableControls)) Engine->DisableControls();
        Engine->SavePosition();
        Engine->First();
        Statistic.TotalCount = 0;
        Statistic.CurrentRow = 0;
        Statistic.CurrentSection = esData;
        // Values go to the database as they are typed unless a handler or a
        // narrow character set makes texts of them.
        const bool typed = StoresTypedValues(*this);
        int N = 0;
        while (!ProgressCanceled() && !Engine->Eof()) {
            // A result other than Stop and Export falls through to Next, so the record is not
            // written but still counts in CurrentRow.
            const TTargetRecord record = StartTargetRecord(*this, N, FRecordCountOfRun);
            if (record == TTargetRecord::Stop) break;
            if (record == TTargetRecord::Export) {
                AddNewRecord();
                int k = 0;
                for (const auto& cp : Columns) {
                    TQVXColumn* c = cp.get();
                    if (!IsExported(c)) continue;
                    // k counts exported columns only: of A, B and C with B left out, A gets 0 and
                    // C gets 1, the places they have in ColumnNames.
                    FColNo = k;
                    TColor color = c->Color;
                    fontUser = c->Font;
                    TAlignment al = c->Alignment;
                    TField* field = nullptr;
                    if (c->ColumnKind == ckField && Engine->IsDataRow(N - 1)) {
                        // Looked up once and kept on the column for the following records.
                        if (!c->Field) c->Field = Engine->FindFieldByColumn(c);
                        field = c->Field;
                    }
                    QVariant value;
                    TCellType ct = c->DataType;
                    if (field) {
                        if (OnGetCellParams) ct = GetFieldType(field, BlankIfZero);
                        // Typed values as they are (Null included); bytes stay
                        // bytes whatever the text settings.
                        if (typed || IsBytesType(field->DataType()))
                            value = field->Value();
                        else
                            value = GetFieldStr(field);
                    } else if (c->ColumnKind == ckConstant) {
                        value = c->FieldName;
                    } else if (c->ColumnKind == ckSysVar) {
                        value = GetSysValue(c->FieldName);
                        if (!typed) value = value.toString();
                    } else {
                        value = Engine->GetFieldValue(c);
                        // Null stays Null here, as its text would be an empty string.
                        if (!typed && !value.isNull() && value.typeId() != QMetaType::QByteArray)
                            value = value.toString();
                    }
                    if (OnGetCellParams) {
                        // Latin-1 turns each byte into one character, so the handler can see bytes
                        // as text. The value is replaced only if the text was changed: bytes 41 42
                        // appear as AB and stay bytes when left alone, while ABC would be stored
                        // as a string.
                        QString text = value.typeId() == QMetaType::QByteArray
                                           ? QString::fromLatin1(value.toByteArray())
                                           : value.toString();
                        const QString before = text;
                        OnGetCellParams(this, field, text, fontUser, al, color, ct);
                        if (text != before) value = text;
                    }
                    // Comes after the handler so that its texts are converted too.
                    if (value.typeId() == QMetaType::QString)
                        value = TextInCharacterSet(value.toString(), CharacterSet);
                    UpdateField(k, field, value);
                    ++k;
                }
                PostRecord();
            }
            Engine->Next();
            ++Statistic.CurrentRow;
            EndTargetRecord(*this);
        }
        Engine->RestorePosition();
        if (Has(soDisableControls)) Engine->EnableControls();
        // Still inside the try, so that a failing last write or commit also goes through the
        // cleanup below.
        FinishRecords();
    } catch (...) {
        // Rows are dropped before the connection goes, as AbortRecords needs the writer. Each step
        // has its own try: a failing abort does not keep the connection open, and the rethrow
        // below reports the first error rather than one from the cleanup.
        try {
            AbortRecords();
        } catch (...) {
        }
        try {
            FinilizeConnection();
        } catch (...) {
        }
        throw;
    }
    FinilizeConnection();
}

// ---- Qt SQL operations --------------------------------------------------

void TQVExportToSqlTarget::FinilizeConnection() {
    // FTarget is left alone, so TargetTable still answers after the run.
    if (FWriter) FWriter->Close();
    FWriter.reset();
}

bool TQVExportToSqlTarget::TableExists(const QString& Name) {
    if (Name.startsWith(u"SELECT ", Qt::CaseInsensitive))
        throw EQVXInvalidPropertyException(
            QStringLiteral("Rows cannot be inserted into a query; TableName names a table."));
    // Kept even when the answer is false, since DeleteTable drops the table named here. It is
    // empty when FindTable finds nothing or cannot decide between two spellings.
    FTarget = FWriter->FindTable(Name);
    return !FTarget.isEmpty() && AppendsToExisting();
}

void TQVExportToSqlTarget::DeleteTable(const QString&) {
    if (!FTarget.isEmpty()) FWriter->DropTable(FTarget);
    FTarget.clear();
}

void TQVExportToSqlTarget::CreateNewTable() {
    const auto defs = ColumnDefs();
    if (defs.empty()) throw EQVXInvalidPropertyException(QStringLiteral("No column is exported."));
    FWriter->CreateTable(TableName, defs);
    // The database may store the name in another case than it was given, and the insert has to use
    // the stored spelling.
    FTarget = FWriter->FindTable(TableName);
    if (FTarget.isEmpty()) FTarget = TableName;
}

void TQVExportToSqlTarget::OpenRecordset() {
    FWriter->CommitEvery = CommitEvery;
    FWriter->BeginInsert(FTarget, ColumnNames());
}

void TQVExportToSqlTarget::AddNewRecord() {
    FWriter->NewRow();
}

void TQVExportToSqlTarget::UpdateField(int Index, TField*, const QVariant& Value) {
    FWriter->SetValue(Index, Value);
}

void TQVExportToSqlTarget::PostRecord() {
    FWriter->PostRow();
}

void TQVExportToSqlTarget::FinishRecords() {
    if (FWriter) FWriter->Finish();
}

void TQVExportToSqlTarget::AbortRecords() {
    // FWriter is still null when the run failed before OpenDatabase made it, as with a missing
    // database file.
    if (FWriter) FWriter->Abort();
}

// ---- Access ---------------------------------------------------------------

TQVExportToAccess::TMSAccessVersion& TQVExportToAccess::DefaultVersion() {
    // Returned by reference so that callers can assign it. The constructor copies the value, so a
    // change affects only targets made later.
    static TMSAccessVersion v = avAuto;
    return v;
}

TQVExportToAccess::TQVExportToAccess(QObject* AOwner)
    : TQVExportToSqlTarget(AOwner), MSAccessVersion(DefaultVersion()) {
    SetTableType(teAccess);
}

QString AccessOdbcDriver() {
    for (const QString& d : OdbcDriverNames()) {
        // Upper case serves the comparison only; the name is returned as it was listed, because it
        // goes into the connection string.
        const QString u = d.toUpper();
        // Read-only readers of the file format do not count.
        if ((u.contains(u"ACCESS") || u.contains(u"*.MDB")) && !u.contains(u"MDBTOOLS")) return d;
    }
    return {};
}

bool MSAccessIsInstalled() {
    return !AccessOdbcDriver().isEmpty();
}

bool MSJETIsInstalled() {
    return MSAccessIsInstalled();
}

void TQVExportToAccess::InitializeConnection() {
    FDriver = AccessOdbcDriver();
    if (FDriver.isEmpty())
        throw Exception(QStringLiteral("No Access database driver is installed: unixODBC has no "
                                       "ODBC driver for Access files."));
    FIsNewestCom = true;
}

void TQVExportToAccess::OpenDatabase(const QString& Name) {
    // Checked before connecting, so a mistyped name is reported as a missing file and not as a
    // driver error.
    if (!QFileInfo::exists(Name))
        throw EDatabaseError(QStringLiteral("Database file \"%1\" does not exist.").arg(Name));
    const QString spec = QStringLiteral("odbc:DRIVER=") + OdbcAttributeValue(FDriver) +
                         QStringLiteral(";DBQ=") + OdbcAttributeValue(Name) + u';';
    FWriter = std::make_unique<TQVXSqlTableWriter>();
    FWriter->Open(ParseConnectionSpec(spec, UserName, Password), false);
}

bool TQVExportToAccess::TableExists(const QString& Name) {
    return TQVExportToSqlTarget::TableExists(Name);
}

void GetAccessTableNames(QStringList& List, const QString& DatabaseName) {
    if (DatabaseName.isEmpty())
        throw EQVXInvalidPropertyException(
            DefaultLanguageString(0).replace(QStringLiteral("%s"), QStringLiteral("DatabaseName")));
    List.clear();
    const QString driver = AccessOdbcDriver();
    // A missing driver or file gives an empty list without an error, so an empty result does not
    // prove that the file has no tables.
    if (driver.isEmpty() || !QFileInfo::exists(DatabaseName)) return;
    try {
        TQVXSqlTableWriter w;
        w.Open(ParseConnectionSpec(QStringLiteral("odbc:DRIVER=") + OdbcAttributeValue(driver) +
                                   QStringLiteral(";DBQ=") + OdbcAttributeValue(DatabaseName) +
                                   u';'),
               false);
        for (const QString& t : w.Database().tables(QSql::Tables))
            if (!t.startsWith(u"MSys", Qt::CaseInsensitive)) List << t;
    } catch (const Exception&) {
    }
}

} // namespace QVX
