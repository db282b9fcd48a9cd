// Qt implementations of the platform hooks for applications with widgets.
#pragma once

namespace QVX {

// Installs message boxes, the wait cursor, the shell's open verb, the
// clipboard, message processing and the progress window. Does nothing
// without a QApplication.
void InstallQtHooks();
// Restores the headless defaults and any wait cursor still set.
void UninstallQtHooks();

} // namespace QVX
