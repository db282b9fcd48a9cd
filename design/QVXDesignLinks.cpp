// The design hooks the widgets library serves: the export monitor and its
// setup dialog, the export wizard, the columns editor and the data-link
// prompt.
#include <QVExport/design/QVXColumnsEditor.h>
#include <QVExport/design/QVXReg.h>

#include <QVExport/front/QVXMonitor.h>
#include <QVExport/targets/QVX2ADO.h>
#include <QVExport/ui/QVXWizard.h>

namespace QVX {

namespace {

bool EditMonitorSettings(TQVExportBaseComponent& C) {
    auto* m = qobject_cast<TQVExportMonitor*>(&C);
    if (!m) throw EQVXDesignError(QStringLiteral("%1 is no export monitor").arg(C.Name()));
    TQVXExportParams p;
    p.FileName = m->FileName();
    p.TableName = m->TableName;
    p.TableType = m->TableType();
    p.CharacterSet = m->CharacterSet;
    p.Separator = m->Separator;
    p.AddTitle = m->AddTitle;
    p.Fixed = m->Fixed;
    p.BlankIfZero = m->BlankIfZero;
    p.SelectedRecord = !m->SelectedRecord ? 0 : m->IsWWDBGrid() ? 2 : 1;
    const auto& dialog = ExportSetupDialog();
    if (!dialog || !dialog(m, p, m->Formats)) return false;
    m->SetTableType(p.TableType);
    m->SetFileName(p.FileName);
    m->TableName = p.TableName;
    m->CharacterSet = p.CharacterSet;
    m->Separator = p.Separator;
    m->AddTitle = p.AddTitle;
    m->Fixed = p.Fixed;
    m->BlankIfZero = p.BlankIfZero;
    // A grid whose selection the dialog does not offer (2) keeps exporting
    // its selected records.
    m->SelectedRecord = p.SelectedRecord != 0;
    return true;
}

} // namespace

void InstallDesignLinks() {
    TQVXDesignHooks& h = DesignHooks();
    h.CreateMonitor = [](QObject* Owner) -> QObject* { return new TQVExportMonitor(Owner); };
    h.ExecuteMonitor = [](TQVExportBaseComponent& C) {
        auto* m = qobject_cast<TQVExportMonitor*>(&C);
        if (!m) throw EQVXDesignError(QStringLiteral("%1 is no export monitor").arg(C.Name()));
        m->Execute(false);
    };
    h.EditMonitor = EditMonitorSettings;
    h.CreateWizard = [](QObject* Owner) -> QObject* { return new TQVXWizardDlg(Owner); };
    h.ExecuteWizard = [](QObject& W) {
        auto* w = qobject_cast<TQVXWizardDlg*>(&W);
        if (!w) throw EQVXDesignError(QStringLiteral("%1 is no export wizard").arg(W.objectName()));
        w->Execute();
    };
    h.EditColumns = EditColumnsDialog;
    h.PromptDataSource = [](QObject* Parent, const QString& Connection, bool& Accepted) {
        // Cancelling answers the old text, which changes nothing.
        Accepted = true;
        return PromptDataSource(Parent, Connection);
    };
}

} // namespace QVX
