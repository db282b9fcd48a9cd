// An action that exports the control with the focus through the export
// wizard; disabled while no control the engines accept has the focus.
#pragma once

#include <QVExport/core/QVXEngine.h>

#include <QAction>
#include <functional>
#include <memory>

namespace QVX {

class TQVXWizardDlg;

// The data engine for a control: grids recognised by their published
// properties, list views, data-aware grids, string grids, and the lines of
// a memo, list box or combo box; none for anything else.
std::unique_ptr<TQVXCustomDataEngine> CreateEngineForControl(QObject* Control);

class TQVExportAction : public QAction {
    Q_OBJECT
public:
    explicit TQVExportAction(QObject* Parent = nullptr);
    ~TQVExportAction() override;

    // Enabled exactly when an engine can be made for the focused control.
    void UpdateTarget();
    // Runs the wizard over the focused control; returns its result (0 when
    // there was nothing to export).
    int ExecuteTarget();
    // Called with the wizard before it is shown (an application may set
    // its properties there).
    std::function<void(TQVXWizardDlg& Wizard)> OnPrepareWizard;

private:
    QMetaObject::Connection FFocus;
};

} // namespace QVX
