// The one way the system shows a dialog or a message box. Every modal form
// runs through DialogService().Exec, so an application or a test can drive
// it (click, type, answer) instead of a person; without a QApplication no
// form is shown and each dialog answers "cancelled".
#pragma once

#include <QVExport/platform/Hooks.h>

#include <QDialog>
#include <QStringList>
#include <deque>
#include <functional>

namespace QVX {

struct TQVXDialogService {
    // Runs a dialog modally and returns its result (QDialog::Accepted,
    // Rejected, or a button's modal result). The default calls exec().
    std::function<int(QDialog& Dialog)> Exec;
};

TQVXDialogService& DialogService();

// Runs Dialog through the service; Rejected without a QApplication.
int ExecDialog(QDialog& Dialog);

// A message box of the given kind and buttons (TMsgDlgBtn), answered with
// a TModalResult.
int DialogMessageBox(const QString& Text, const QString& Caption, TMsgDlgType Type, int Buttons);

// Qt filter ("Text (*.txt);;All files (*)") of a "description|patterns"
// list.
QString QtFileFilter(const QString& Filter);

// Installs the Qt dialogs: message boxes of PlatformHooks, the core's file,
// input and specification dialogs, and the export setup dialog. Does nothing
// without a QApplication.
void InstallDialogService();
void UninstallDialogService();

// Answers the dialogs the code under test shows, in order, with the given
// functions (each gets the dialog, may drive it, and returns its result);
// records each dialog's window title. Restores the previous Exec when
// destroyed. A dialog beyond the answers is rejected.
class TQVXScriptedDialogs {
public:
    using TAnswer = std::function<int(QDialog& Dialog)>;
    TQVXScriptedDialogs();
    ~TQVXScriptedDialogs();
    TQVXScriptedDialogs& Then(TAnswer Answer);
    QStringList Titles;
    // Texts of the message boxes shown.
    QStringList Messages;
    int Unanswered = 0;

private:
    std::deque<TAnswer> FAnswers;
    std::function<int(QDialog&)> FPrevious;
};

} // namespace QVX
