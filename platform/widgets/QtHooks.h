// Qt implementations of the platform hooks for applications with widgets.
// ui/QVXQtHooks.h installs these together with the progress window.
#pragma once

#include <QVExport/platform/Hooks.h>

#include <QMessageBox>

namespace QVX {

// The message box icon of a message type.
QMessageBox::Icon MessageBoxIcon(TMsgDlgType Type);

// Installs message boxes, the wait cursor, the shell's open verb, the
// clipboard and message processing. Does nothing without a QApplication.
void InstallQtPlatformHooks();
// Restores the headless defaults and any wait cursor still set.
void UninstallQtPlatformHooks();

} // namespace QVX
