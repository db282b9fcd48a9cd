/*
 * Shows dialogs and message boxes through one replaceable function, the Exec of the shared
 * DialogService. InstallDialogService puts the functions here into the hook tables the rest of the
 * system calls, and UninstallDialogService clears those tables. Without a QApplication ExecDialog
 * rejects, and DialogMessageBox picks an answer from the offered buttons. TQVXScriptedDialogs
 * replaces Exec for as long as it lives and answers from a queue.
 */
#include <QVExport/ui/QVXDialogService.h>

#include <QVExport/core/QVXDialogs.h>
#include <QVExport/platform/widgets/QtHooks.h>
#include <QVExport/ui/QVXMonitor.h>
#include <QVExport/ui/QVXSetupDialog.h>
#include <QVExport/ui/QVXSpecDialogs.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

namespace QVX {

TQVXDialogService& DialogService() {
    static TQVXDialogService service;
    return service;
}

int ExecDialog(QDialog& Dialog) {
    // The cast also fails for a plain QCoreApplication, which cannot carry widgets.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return QDialog::Rejected;
    auto& s = DialogService();
    return s.Exec ? s.Exec(Dialog) : Dialog.exec();
}

namespace {

QWidget* ActiveWindow() {
    return QApplication::activeWindow();
}

} // namespace

int DialogMessageBox(const QString& Text, const QString& Caption, TMsgDlgType Type, int Buttons) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (PlatformHooks().MessageSink) PlatformHooks().MessageSink(Text, Type);
        // OK wins here even when Cancel is offered too; Yes with No gives mrNo.
        return (Buttons & mbOK) ? mrOk : (Buttons & mbCancel) ? mrCancel : mrNo;
    }
    QMessageBox box(MessageBoxIcon(Type), Caption, Text, QMessageBox::NoButton, ActiveWindow());
    box.setObjectName(QStringLiteral("QVXMessageBox"));
    // Texts come from data and exceptions: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    QMessageBox::StandardButtons std;
    if (Buttons & mbYes) std |= QMessageBox::Yes;
    if (Buttons & mbNo) std |= QMessageBox::No;
    if (Buttons & mbOK) std |= QMessageBox::Ok;
    if (Buttons & mbCancel) std |= QMessageBox::Cancel;
    // With none of the four known buttons the box still gets OK, so it can be answered.
    if (!std) std = QMessageBox::Ok;
    box.setStandardButtons(std);
    const int r = ExecDialog(box);
    // Exec has to return a QMessageBox button value for a message box. QDialog::Rejected from a
    // scripted answer is 0, matches no case and ends in the default: mrNo for Yes with No.
    switch (r) {
    case QMessageBox::Yes:
        return mrYes;
    case QMessageBox::No:
        return mrNo;
    case QMessageBox::Ok:
        return mrOk;
    case QMessageBox::Cancel:
        return mrCancel;
    default:
        // Closed without a button: the cancelling answer.
        return (Buttons & mbCancel) ? mrCancel : (Buttons & mbNo) ? mrNo : mrOk;
    }
}

// Takes the parts in pairs: "Text|*.txt;*.csv|All|*.*" becomes "Text (*.txt *.csv);;All (*)".
QString QtFileFilter(const QString& Filter) {
    const QStringList parts = Filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        // "*.*" means every file here.
        if (patterns.trimmed() == u"*.*") patterns = QStringLiteral("*");
        out.append(parts[i].trimmed() + QStringLiteral(" (") + patterns.trimmed() + u')');
    }
    // An odd last part has no partner and is passed on as it stands; the empty part after a
    // trailing bar is dropped.
    if (parts.size() % 2 == 1 && !parts.back().isEmpty()) out.append(parts.back());
    return out.join(QStringLiteral(";;"));
}

namespace {

bool QtOpenSaveFile(QObject* Owner, const QString& Filter, bool Open, QString& FileName,
                    const QString& Title, const QString& InitialFolder) {
    QWidget* parent = qobject_cast<QWidget*>(Owner);
    if (!parent) parent = ActiveWindow();
    QFileDialog d(parent, Title);
    d.setObjectName(QStringLiteral("QVXFileDialog"));
    // Qt's own dialog: the same on every desktop, and one that the service
    // can drive.
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setAcceptMode(Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    d.setFileMode(Open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!Filter.isEmpty()) d.setNameFilter(QtFileFilter(Filter));
    const QFileInfo fi(FileName);
    // InitialFolder wins over the folder of FileName, which is used only if it exists. The
    // directory is set before the file is selected, because a bare name is looked up in the
    // current directory of the dialog.
    if (!InitialFolder.isEmpty())
        d.setDirectory(InitialFolder);
    else if (!FileName.isEmpty() && fi.absoluteDir().exists())
        d.setDirectory(fi.absolutePath());
    if (!fi.fileName().isEmpty()) d.selectFile(fi.fileName());
    if (ExecDialog(d) != QDialog::Accepted) return false;
    const QStringList files = d.selectedFiles();
    if (files.isEmpty()) return false;
    // FileName is written only here, so a cancelled dialog leaves the caller's value alone.
    FileName = files.first();
    return true;
}

bool QtInputQuery(const QString& Caption, const QString& Prompt, QString& Value) {
    QInputDialog d(ActiveWindow());
    d.setObjectName(QStringLiteral("QVXInputQuery"));
    d.setWindowTitle(Caption);
    d.setLabelText(Prompt);
    d.setTextValue(Value);
    d.setInputMode(QInputDialog::TextInput);
    if (ExecDialog(d) != QDialog::Accepted) return false;
    Value = d.textValue();
    return true;
}

} // namespace

void InstallDialogService() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    PlatformHooks().MessageBox = DialogMessageBox;
    auto& h = DialogHooks();
    h.OpenSaveFile = QtOpenSaveFile;
    h.InputQuery = QtInputQuery;
    h.SaveSpecification = ShowSaveSpecDialog;
    // SetExportParam is overloaded; the lambda picks the form that takes TQVXExportParams.
    ExportSetupDialog() = [](TQVXCustomBaseComponent* Sender, TQVXExportParams& P,
                             TExportFormatTypes Formats) {
        return SetExportParam(Sender, P, Formats);
    };
}

void UninstallDialogService() {
    if (PlatformHooks().MessageBox) PlatformHooks().MessageBox = {};
    DialogHooks() = {};
    ExportSetupDialog() = {};
}

// The lambda holds this, so the object must stay in place while its Exec is installed. Nested
// instances have to be destroyed in reverse order, as each puts back the Exec it found.
TQVXScriptedDialogs::TQVXScriptedDialogs() : FPrevious(DialogService().Exec) {
    DialogService().Exec = [this](QDialog& d) -> int {
        Titles.append(d.windowTitle());
        if (auto* box = qobject_cast<QMessageBox*>(&d)) Messages.append(box->text());
        if (FAnswers.empty()) {
            ++Unanswered;
            return QDialog::Rejected;
        }
        // The answer leaves the queue before it runs, so a dialog opened from within it takes the
        // next answer.
        TAnswer a = std::move(FAnswers.front());
        FAnswers.pop_front();
        return a(d);
    };
}

TQVXScriptedDialogs::~TQVXScriptedDialogs() {
    DialogService().Exec = FPrevious;
}

TQVXScriptedDialogs& TQVXScriptedDialogs::Then(TAnswer Answer) {
    FAnswers.push_back(std::move(Answer));
    return *this;
}

} // namespace QVX
