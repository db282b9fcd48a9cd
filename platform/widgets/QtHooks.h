// Qt implementations of the platform hooks for applications with widgets.
// ui/QVXQtHooks.h installs these together with the progress window.
#pragma once

namespace QVX {

// Installs message boxes, the wait cursor, the shell's open verb, the
// clipboard and message processing. Does nothing without a QApplication.
void InstallQtPlatformHooks();
// Restores the headless defaults and any wait cursor still set.
void UninstallQtPlatformHooks();

} // namespace QVX
