// The Qt user interface of the components: the platform hooks of the
// widgets (message boxes, wait cursor, shell, clipboard) and the progress
// window.
#pragma once

namespace QVX {

// Installs the Qt platform hooks and the progress window. Does nothing
// without a QApplication.
void InstallQtHooks();
// Restores the headless defaults and any wait cursor still set.
void UninstallQtHooks();

} // namespace QVX
