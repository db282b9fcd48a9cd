/*
 * Installs the platform hooks, the progress window and the dialog service together, and removes
 * all three together; each call of the factory hands its caller a new window without a parent.
 */
#include <QVExport/ui/QVXQtHooks.h>

#include <QVExport/platform/Hooks.h>
#include <QVExport/platform/widgets/QtHooks.h>
#include <QVExport/ui/QVXDialogService.h>
#include <QVExport/ui/QVXProcess.h>

#include <QApplication>

namespace QVX {

void InstallQtHooks() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    InstallQtPlatformHooks();
    ProgressFormFactory() = []() -> std::unique_ptr<IQVXProgressForm> {
        return std::make_unique<TfrmQVXProcess>();
    };
    InstallDialogService();
}

void UninstallQtHooks() {
    UninstallQtPlatformHooks();
    ProgressFormFactory() = {};
    UninstallDialogService();
}

} // namespace QVX
