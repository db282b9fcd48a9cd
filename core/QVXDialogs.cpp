/*
 * Passes the export core's requests for a file, a specification or a line of text to functions a
 * user interface has installed. All requests go through one shared set of hooks, and a hook that
 * is not set counts as a cancelled dialog. Each function hands the hook a copy of the caller's
 * values and writes them back only after confirmation.
 */
#include <QVExport/core/QVXDialogs.h>

#include <QVExport/core/ExportDS.h>

#include <QCoreApplication>
#include <QDir>

namespace QVX {

// The set is built on the first call and returned by reference, so a hook installed here is seen
// by all later requests.
TQVXDialogHooks& DialogHooks() {
    static TQVXDialogHooks hooks;
    return hooks;
}

bool QVXOpenSaveFileDialog(QObject* Owner, const QString& Filter, bool OpenDialog,
                           QString& FileName, const QString& Title, const QString& InitialFolder) {
    QString proposed = FileName;
    if (proposed.endsWith(u'/') || proposed.endsWith(u'\\') || proposed.endsWith(u':'))
        proposed += QStringLiteral("default");
    auto& h = DialogHooks();
    if (!h.OpenSaveFile) return false;
    if (!h.OpenSaveFile(Owner, Filter, OpenDialog, proposed, Title, InitialFolder)) return false;
    FileName = proposed;
    return true;
}

bool QVXInputQuery(const QString& Caption, const QString& Prompt, QString& Value) {
    auto& h = DialogHooks();
    QString v = Value;
    if (!h.InputQuery || !h.InputQuery(Caption, Prompt, v)) return false;
    Value = v;
    return true;
}

QString QVXSpecificationFilter(TQVExportBaseComponent&) {
    return QStringLiteral("Export specification") + QStringLiteral("|*.QVX|") +
           QStringLiteral("All files (*.*)|*.*");
}

bool QVXSaveSpecificationDialog(TQVExportBaseComponent& C, QString& SpecName, QString& FileName) {
    TQVXSaveSpecDialogData d;
    d.Caption = QStringLiteral("Export specification");
    d.NameCaption = QStringLiteral("Export specification");
    d.FileCaption = QStringLiteral("Export to a File:");
    d.OkCaption = QStringLiteral("&OK");
    d.CancelCaption = QStringLiteral("&Cancel");
    d.Filter = QVXSpecificationFilter(C);
    d.SpecName = SpecName.isEmpty() ? QStringLiteral("Export specification") : SpecName;
    d.FileName = FileName;
    // With the folder "/opt/app" the proposal is "/opt/app/.qvx". Without a specification folder
    // and an application object it is just ".qvx".
    if (d.FileName.isEmpty()) {
        QString dir = C.SpecificationDir();
        if (dir.isEmpty() && QCoreApplication::instance())
            dir = QCoreApplication::applicationDirPath();
        if (!dir.isEmpty() && !dir.endsWith(u'/') && !dir.endsWith(u'\\')) dir += u'/';
        d.FileName = dir + QStringLiteral(".qvx");
    }
    auto& h = DialogHooks();
    if (!h.SaveSpecification || !h.SaveSpecification(d)) return false;
    SpecName = d.SpecName;
    FileName = d.FileName;
    return true;
}

bool QVXLoadSpecificationDialog(TQVExportBaseComponent& C, QString& FileName) {
    QString name = FileName;
    if (!QVXOpenSaveFileDialog(&C, QVXSpecificationFilter(C), true, name,
                               QStringLiteral("Export specification"), C.SpecificationDir())) {
        // Unlike the other dialogs, this one empties the caller's name on cancel, so the old name
        // must not be expected to survive.
        FileName.clear();
        return false;
    }
    FileName = name;
    return true;
}

} // namespace QVX
