// Message boxes, the wait cursor, the shell's open verb, the clipboard and
// the progress window. Each hook has a headless default; the widgets library
// installs Qt implementations when a GUI application exists.
#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace QVX {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

struct TPlatformHooks {
    // Shows a message and returns the button pressed. The headless default
    // hands the text to MessageSink (when set) and answers mrOk.
    std::function<int(const QString& Text, const QString& Caption, TMsgDlgType Type, int Buttons)>
        MessageBox;
    // Receives messages in a run without a user interface.
    std::function<void(const QString& Text, TMsgDlgType Type)> MessageSink;
    std::function<void(bool Wait)> SetWaitCursor;
    // Opens a file with its associated program; returns false on failure.
    std::function<bool(const QString& FileName)> ShellOpen;
    std::function<void(const QString& Text)> SetClipboardText;
    std::function<QString()> GetClipboardText;
    // Lets pending window messages run.
    std::function<void()> ProcessMessages;
};

TPlatformHooks& PlatformHooks();

// The clipboard through the hooks; without them an in-process text.
void SetClipboardText(const QString& Text);
QString GetClipboardText();

int ShowMessageBox(const QString& Text, const QString& Caption, TMsgDlgType Type, int Buttons);
void ProcessMessages();

// What an export run needs of its progress window.
class IQVXProgressForm {
public:
    virtual ~IQVXProgressForm() = default;
    virtual void SetCaption(const QString& s) = 0;
    virtual void SetStatus(const QString& s) = 0;
    virtual QString Status() const = 0;
    virtual void SetButtonCaption(const QString& s) = 0;
    virtual QString ButtonCaption() const = 0;
    virtual void SetRange(int Min, int Max) = 0;
    virtual int Minimum() const = 0;
    virtual int Maximum() const = 0;
    virtual void SetPosition(int v) = 0;
    virtual int Position() const = 0;
    virtual void SetBarVisible(bool v) = 0;
    virtual void SetAnimationActive(bool v) = 0;
    virtual void Show() = 0;
    virtual void Repaint() = 0;
    virtual bool CancelPressed() const = 0;
    virtual void SetCancelPressed(bool v) = 0;
};

// Creates the progress window; empty when no GUI exists (runs are then
// silent but still cancellable through their events).
using TProgressFormFactory = std::function<std::unique_ptr<IQVXProgressForm>()>;
TProgressFormFactory& ProgressFormFactory();

} // namespace QVX
