/*
 * Runs an export through a writer that is created for one run and then destroyed. Execute settles
 * the parameters, with or without the setup dialog, stores them in the component's properties and
 * switches on the table type to one of the ExportTo methods, which all end in RunWriter. RunWriter
 * copies the properties into the new writer, so they have to be final before the switch. The rest
 * keeps settings portable: the SQL options travel as a section of the specification text, and
 * AssignWriterSettings copies between two components by matching property names.
 */
#include <QVExport/front/QVXMonitor.h>

#include <QVExport/writers/QVXRegistry.h>
#include <QVExport/writers/xls/QVX2XLS.h>

#include <QMetaProperty>

namespace QVX {

// The static is built on the first call, so the dialog can be installed from another source file's
// static initialisation. Assigning through the returned reference installs it; until then the
// function is empty and tests false.
TQVXExportSetupDialog& ExportSetupDialog() {
    static TQVXExportSetupDialog dialog;
    return dialog;
}

TQVExportMonitor::TQVExportMonitor(QObject* AOwner) : TQVExportBaseComponent(AOwner) {
    SetTableType(teText);
}

TQVExportMonitor::~TQVExportMonitor() = default;

void TQVExportMonitor::Execute(bool withSetParam) {
    // 0: all records, 1: the selected ones, 2: a grid of the kind whose
    // selection is not offered here.
    int mode = !SelectedRecord ? 0 : IsWWDBGrid() ? 2 : 1;
    // The dialog edits this copy, so leaving early needs no undo: the properties are first touched
    // after the dialog has answered true.
    TQVXExportParams p;
    p.FileName = FileName();
    p.TableName = TableName.isEmpty() ? TblName(GetDS()) : TableName;
    p.TableType = TableType();
    p.CharacterSet = CharacterSet;
    p.Separator = Separator;
    p.AddTitle = AddTitle;
    p.Fixed = Fixed;
    p.BlankIfZero = BlankIfZero;
    p.SelectedRecord = mode;
    if (withSetParam) {
        auto& dialog = ExportSetupDialog();
        // The order matters: calling an empty std::function throws, so the test for an installed
        // dialog comes before the call.
        if (Formats == 0 || !dialog || !dialog(this, p, Formats)) return;
    }
    SetTableType(p.TableType);
    SetFileName(p.FileName);
    TableName = p.TableName;
    CharacterSet = p.CharacterSet;
    Separator = p.Separator;
    AddTitle = p.AddTitle;
    Fixed = p.Fixed;
    BlankIfZero = p.BlankIfZero;
    // Mode 2 becomes false here, so a grid of that kind exports all records even when
    // SelectedRecord was set before.
    SelectedRecord = p.SelectedRecord == 1;

    // The cell file formats share one method because it passes TableType() on; the other methods
    // name their format themselves. A type not listed goes the Paradox way.
    switch (TableType()) {
    case teDBase:
        ExportToDBF();
        break;
    case teText:
    case teClipboard:
        ExportToText();
        break;
    case teExcel:
        ExportToExcel();
        break;
    case teWord:
        ExportToWord();
        break;
    case teAccess:
        ExportToAccess();
        break;
    case teADO:
        ExportToADO();
        break;
    case teOpenOffice:
        ExportToOpenOffice();
        break;
    case teHTML:
    case teXLS:
    case teSYLK:
    case teDIF:
    case teWKS:
    case teQuattro:
    case teSQL:
    case teXML:
    case teRTF:
    case teSPSS:
    case tePDF:
    case teLDIF:
    case teExcel2007:
    case teJSON:
    case teWord2007:
    case teExcelXML:
        ExportToCellFile();
        break;
    case teParadox:
    default:
        ExportDataSet();
        break;
    }
}

void TQVExportMonitor::ExportDataSet() {
    RunWriter(teParadox);
}
void TQVExportMonitor::ExportToDBF() {
    RunWriter(teDBase);
}
void TQVExportMonitor::ExportToText() {
    RunWriter(TableType() == teClipboard ? teClipboard : teText);
}
void TQVExportMonitor::ExportToExcel() {
    RunWriter(teExcel);
}
void TQVExportMonitor::ExportToWord() {
    RunWriter(teWord);
}
void TQVExportMonitor::ExportToCellFile() {
    RunWriter(TableType());
}
void TQVExportMonitor::ExportToAccess() {
    RunWriter(teAccess);
}
void TQVExportMonitor::ExportToADO() {
    RunWriter(teADO);
}
void TQVExportMonitor::ExportToOpenOffice() {
    RunWriter(teOpenOffice);
}

// The unique_ptr destroys the writer on return and on a throw alike. A format without a writer
// raises the exception before anything is run, and mid(2) cuts the first two characters off the
// type name for the message.
void TQVExportMonitor::RunWriter(TTableTypeExport Format) {
    std::unique_ptr<TQVExportBaseComponent> writer(CreateExportComponent(Format, this));
    if (!writer)
        throw EQVXNotSupportedClassException(
            QStringLiteral("This build has no writer for the format %1.")
                .arg(TableTypeName(Format).mid(2)));
    writer->Assign(*this);
    writer->ByteOrderMark = ByteOrderMark;
    writer->Groupings.Assign(Groupings);
    writer->DetailSources.Assign(DetailSources);
    if (!SpecificationDir().isEmpty()) writer->SetSpecificationDir(SpecificationDir());
    if (auto* sql = dynamic_cast<TQVExportToSQL*>(writer.get()))
        sql->SQLOptions.Assign(FSQLOptions);
    // Asked of the meta-object first, because setProperty with an undeclared name would add a
    // dynamic property to the writer instead of failing.
    if (writer->metaObject()->indexOfProperty("FilterName") >= 0)
        writer->setProperty("FilterName", FilterName);
    // Called after the copying, so what the handler sets on the writer wins over the monitor's
    // settings.
    if (OnCreateWriter) OnCreateWriter(*this, *writer);
    // The statistics come back also from a failed run; the writer goes
    // either way.
    struct TTakeBack {
        TQVExportMonitor* M;
        TQVExportBaseComponent* W;
        ~TTakeBack() { M->Statistic.Assign(W->Statistic); }
    };
    {
        // Declared after the writer and before Execute, so that during unwinding the statistics
        // are copied while the writer still exists.
        TTakeBack back{this, writer.get()};
        writer->Execute();
    }
}

// A source that is no monitor leaves Formats, the SQL options and FilterName as they are.
// OnCreateWriter is not copied in either case.
void TQVExportMonitor::Assign(const TQVExportBaseComponent& Source) {
    TQVExportBaseComponent::Assign(Source);
    if (const auto* m = dynamic_cast<const TQVExportMonitor*>(&Source)) {
        Formats = m->Formats;
        FSQLOptions.Assign(m->FSQLOptions);
        FilterName = m->FilterName;
    }
}

void TQVExportMonitor::SaveSpecificationToStringList(QStringList& List, const QString& SpecName) {
    TQVExportBaseComponent::SaveSpecificationToStringList(List, SpecName);
    List.append(QString());
    FSQLOptions.SaveToStrings(List);
}

void TQVExportMonitor::SaveSpecificationToStream(QIODevice* Stream, const QString& SpecName) {
    // The base writes the lines of SaveSpecificationToStringList.
    TQVExportBaseComponent::SaveSpecificationToStream(Stream, SpecName);
}

void TQVExportMonitor::LoadSpecificationFromStrings(const QStringList& List) {
    TQVExportBaseComponent::LoadSpecificationFromStrings(List);
    // The last one: the base names the section of a component's own
    // properties after its format, which is [SQL] too for teSQL.
    const qsizetype at = List.lastIndexOf(QStringLiteral("[SQL]"));
    if (at < 0) return;
    QStringList section;
    for (qsizetype i = at + 1; i < List.size() && !List[i].startsWith(u'['); ++i)
        section.append(List[i]);
    FSQLOptions.LoadFromStrings(section);
}

namespace {

// Copies from property index First upwards. Qt numbers inherited properties first, so the base's
// propertyCount() is the index of the first property a derived class adds. The target is looked up
// by name, since the same property can have another index there, and a differing type is skipped
// rather than converted.
void CopyProperties(const QObject& From, QObject& To, int First) {
    const QMetaObject* mf = From.metaObject();
    const QMetaObject* mt = To.metaObject();
    for (int i = First; i < mf->propertyCount(); ++i) {
        const QMetaProperty pf = mf->property(i);
        if (!pf.isReadable() || !pf.isWritable() || !pf.isStored()) continue;
        const int j = mt->indexOfProperty(pf.name());
        if (j < 0) continue;
        const QMetaProperty pt = mt->property(j);
        if (!pt.isWritable() || pt.metaType() != pf.metaType()) continue;
        pt.write(&To, pf.read(&From));
    }
}

} // namespace

void AssignWriterSettings(TQVExportBaseComponent& From, TQVExportBaseComponent& To) {
    To.Assign(From);
    To.ByteOrderMark = From.ByteOrderMark;
    To.DefaultFont = From.DefaultFont;
    To.Groupings.Assign(From.Groupings);
    To.DetailSources.Assign(From.DetailSources);
    // The format's own published properties (those of the base are set).
    CopyProperties(From, To, TQVExportBaseComponent::staticMetaObject.propertyCount());
    for (const QString& name : From.PublishedGadgetNames()) {
        // Statistics are the result of a run, not a setting.
        if (name == u"Statistic") continue;
        const auto f = From.PublishedGadget(name);
        const auto t = To.PublishedGadget(name);
        // Both sides must share one meta-object, because the loop below uses the same property
        // index to read from one and write to the other.
        if (!f.Object || !t.Object || f.Meta != t.Meta) continue;
        for (int i = 0; i < f.Meta->propertyCount(); ++i) {
            const QMetaProperty p = f.Meta->property(i);
            if (p.isReadable() && p.isWritable())
                p.writeOnGadget(t.Object, p.readOnGadget(f.Object));
        }
    }
    // The spreadsheet version is no published property.
    if (auto* fx = dynamic_cast<TQVExportToCustomXLS*>(&From))
        if (auto* tx = dynamic_cast<TQVExportToCustomXLS*>(&To)) tx->Version = fx->Version;
    if (auto* fs = dynamic_cast<TQVExportToSQL*>(&From))
        if (auto* ts = dynamic_cast<TQVExportToSQL*>(&To)) ts->SQLOptions.Assign(fs->SQLOptions);
}

} // namespace QVX
