/*
 * Sends message boxes, clipboard text and event processing through one process-wide set of
 * replaceable functions, and falls back to in-process behaviour where a function is not set.
 */
#include <QVExport/platform/Hooks.h>

#include <QCoreApplication>

namespace QVX {

TPlatformHooks& PlatformHooks() {
    static TPlatformHooks hooks;
    return hooks;
}

int ShowMessageBox(const QString& Text, const QString& Caption, TMsgDlgType Type, int Buttons) {
    auto& h = PlatformHooks();
    if (h.MessageBox) return h.MessageBox(Text, Caption, Type, Buttons);
    if (h.MessageSink) h.MessageSink(Text, Type);
    // OK wins over Yes, so mbYes | mbNo answers mrYes, and mbCancel alone still answers mrOk.
    return (Buttons & mbOK) ? mrOk : (Buttons & mbYes) ? mrYes : mrOk;
}

static QString& LocalClipboard() {
    static QString text;
    return text;
}

void SetClipboardText(const QString& Text) {
    auto& h = PlatformHooks();
    // Setting and getting each test their own hook, so install both together or they work on
    // different texts.
    if (h.SetClipboardText)
        h.SetClipboardText(Text);
    else
        LocalClipboard() = Text;
}

QString GetClipboardText() {
    auto& h = PlatformHooks();
    return h.GetClipboardText ? h.GetClipboardText() : LocalClipboard();
}

void ProcessMessages() {
    auto& h = PlatformHooks();
    if (h.ProcessMessages)
        h.ProcessMessages();
    else if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

TProgressFormFactory& ProgressFormFactory() {
    static TProgressFormFactory factory;
    return factory;
}

} // namespace QVX
