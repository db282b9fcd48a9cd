#include "QVXQtHooks.h"

#include "QVXDialogService.h"
#include "QVXProcess.h"
#include "platform/Hooks.h"
#include "platform/widgets/QtHooks.h"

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
